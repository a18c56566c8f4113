#include "tests/golden/own_modules.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/module_builder.h"

#ifndef KORVAN2_DEMO_SONG
#error "KORVAN2_DEMO_SONG must name the built demo song"
#endif

// Hand-laid tables: kept as written.
// clang-format off
namespace korvan_test {
namespace {

constexpr int kC2 = 428, kD2 = 381, kG2 = 285, kC3 = 214, kC1 = 856, kA1 = 508;

// A one-cycle saw of `words` words, looped whole.
SampleDef Saw(std::uint16_t words, std::uint8_t volume, std::uint8_t finetune = 0) {
    SampleDef sample{.length = words, .finetune = finetune, .volume = volume, .loopStart = 0, .loopLength = words,
                     .data = {}};
    for (int i = 0; i < 2 * words; ++i) sample.data.push_back(std::uint8_t(i * 256 / (2 * words) - 128));
    return sample;
}

// The samples both builder modules use: loops long and short, a one-shot,
// a loop of three words, a finetuned one.
void Samples(ModuleBuilder& b) {
    b.Sample(1, Saw(32, 64))
        .Sample(2, {.length = 600, .finetune = 0, .volume = 48, .loopStart = 0, .loopLength = 0, .data = {}})
        .Sample(3, {.length = 40, .finetune = 0, .volume = 56, .loopStart = 37, .loopLength = 3, .data = {}})
        .Sample(4, Saw(8, 40, 5))
        .Sample(5, {.length = 300, .finetune = 15, .volume = 64, .loopStart = 100, .loopLength = 150, .data = {}});
}

CellDef Note(int sample, int period, int effect = 0, int parameter = 0) { return {sample, period, effect, parameter}; }
CellDef Fx(int effect, int parameter) { return {0, 0, effect, parameter}; }

// Every effect and extended command on channel 0, rows of pattern 0 and 1;
// the other channels keep notes sounding beneath, with effects of their own.
ModuleBuilder EveryEffect() {
    ModuleBuilder b;
    b.Title("every effect");
    Samples(b);
    b.Orders({0, 1, 2}, 3);
    const std::vector<CellDef> lead = {
        Note(1, kC2),             Fx(0x0, 0x37),           Fx(0x1, 0x08),           Fx(0x2, 0x10),
        Note(1, kG2, 0x3, 0x10),  Fx(0x3, 0x00),           Fx(0x4, 0x48),           Fx(0x5, 0x02),
        Fx(0x6, 0x20),            Fx(0x7, 0x4C),           Fx(0x0, 0x00),           Note(2, kC2, 0x9, 0x02),
        Fx(0xA, 0x04),            Fx(0xC, 0x30),           Fx(0xE, 0x13),           Fx(0xE, 0x22),
        Fx(0xE, 0x31),            Note(1, kC1, 0x3, 0x08), Fx(0x3, 0x00),           Fx(0xE, 0x30),
        Fx(0xE, 0x42),            Fx(0x4, 0x88),           Note(1, kC2, 0xE, 0x52), Fx(0xE, 0x71),
        Fx(0x7, 0x44),            Note(4, kA1, 0xE, 0x93), Fx(0xE, 0xC3),           Note(1, kC3, 0xE, 0xD2),
        Fx(0xE, 0xE1),            Fx(0xE, 0xF5),           Fx(0xE, 0x00),           Fx(0x8, 0x00),
        Note(3, kC2),             Fx(0x0, 0x00),           Note(4, 0),              Fx(0x9, 0x10),
        Fx(0xF, 0x03),            Note(5, kD2),            Fx(0xE, 0x44),           Note(5, kC2, 0x4, 0x36),
        Note(5, kD2, 0x7, 0x36),  Fx(0xF, 0x06),           Fx(0xE, 0xF0),           Fx(0xE, 0xA4),
        Fx(0xE, 0xB8),            Note(1, 200, 0x1, 0xFF), Note(1, kC2, 0x2, 0xFF), Fx(0xE, 0x9F),
        Fx(0xE, 0xCF),            Note(2, kC2, 0xE, 0xDF), Fx(0xA, 0x40),           Fx(0xA, 0x0F),
        Fx(0xC, 0x50),            Fx(0xF, 0x1F),           Fx(0xF, 0x40),           Fx(0xF, 0x02),
    };
    for (std::size_t row = 0; row < lead.size() && row < 64; ++row) b.Cell(0, int(row), 0, lead[row]);
    b.Cell(0, 63, 0, Fx(0xD, 0x05));
    // Beneath: a bass line, a chord on the finetuned loop, a one-shot drum.
    for (int row = 0; row < 64; row += 8) {
        b.Cell(0, row, 1, Note(4, row % 16 ? kC1 : kA1));
        b.Cell(0, row + 4, 2, Note(2, kC2, 0xC, 0x20));
    }
    b.Cell(0, 0, 3, Note(5, kC2, 0x0, 0x47)).Cell(0, 32, 3, Fx(0x6, 0x01));
    // Pattern 1 from row 5: a pattern loop on one channel and a delay on
    // another in the same rows, then a jump past the song's end with a
    // break on a later channel: row 32 of position 0.
    b.Cell(1, 5, 1, Note(1, kC2)).Cell(1, 6, 1, Fx(0xE, 0x60)).Cell(1, 9, 2, Fx(0xE, 0xE2));
    b.Cell(1, 10, 1, Fx(0xE, 0x62)).Cell(1, 12, 0, Fx(0xB, 0x05));
    b.Cell(1, 12, 3, Fx(0xD, 0x32));
    return b;
}

// The turns of the order list in the 15-sample layout: a break into the
// middle of a position, a pattern loop that ends, a break past row 63, and
// B7F as the song's end.
ModuleBuilder SongFlow15() {
    ModuleBuilder b(15);
    b.Title("song flow");
    Samples(b);
    b.Orders({0, 1, 2, 3}, 4);
    b.Cell(0, 0, 0, Note(1, kC2)).Cell(0, 3, 1, Fx(0xD, 0x10));
    b.Cell(1, 0, 0, Note(4, kD2)).Cell(1, 10, 0, Note(4, kG2)).Cell(1, 20, 2, Fx(0xD, 0x99));
    b.Cell(2, 0, 0, Note(1, kC3)).Cell(2, 2, 3, Fx(0xE, 0x60)).Cell(2, 4, 3, Fx(0xE, 0x63));
    b.Cell(2, 6, 0, Fx(0xD, 0x00));
    b.Cell(3, 0, 0, Note(2, kC2)).Cell(3, 1, 1, Fx(0xE, 0xE3)).Cell(3, 40, 0, Fx(0xB, 0x7F));
    return b;
}

std::vector<std::uint8_t> DemoSong() {
    std::ifstream in(KORVAN2_DEMO_SONG, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<OwnModule> OwnModules() {
    std::vector<OwnModule> modules;
    if (std::vector<std::uint8_t> song = DemoSong(); !song.empty()) modules.push_back({"korvan2-demo.mod", song});
    modules.push_back({"every-effect.mod", EveryEffect().Build()});
    modules.push_back({"song-flow-15.mod", SongFlow15().Build()});
    return modules;
}

std::vector<std::string> OwnModuleNames() {
    std::vector<std::string> names;
    for (const OwnModule& module : OwnModules()) names.push_back(module.name);
    return names;
}

std::filesystem::path WriteOwnModule(const std::filesystem::path& directory, const std::string& name) {
    for (const OwnModule& module : OwnModules()) {
        if (module.name != name) continue;
        const std::filesystem::path file = directory / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(module.bytes.data()), std::streamsize(module.bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return file;
    }
    throw std::runtime_error("no own module " + name);
}

}  // namespace korvan_test
// clang-format on
