// Writes the fuzzer's seed corpus: small modules of both layouts that use
// every effect, loops, jumps and odd headers, made with the tests' builder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/module_builder.h"

using korvan_test::ModuleBuilder;

namespace {

void Write(const std::filesystem::path& directory, const std::string& name, const ModuleBuilder& builder) {
    const auto bytes = builder.Build();
    // Binary mode keeps a 0x0A byte from being translated, and truncation lets a rerun replace a
    // longer old seed whole.
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ModuleBuilder EveryEffect(int samples) {
    ModuleBuilder builder(samples);
    builder.Orders({0, 1, 0}, 3);
    builder.Sample(1, {.length = 64, .finetune = 3, .volume = 64, .loopStart = 8, .loopLength = 40});
    builder.Sample(2, {.length = 30, .finetune = 14, .volume = 40});
    const int periods[] = {856, 428, 214, 113, 907, 120};
    // Counts cells across both loops: 16 effects by 4 parameters give 64, so the cells fill rows 0
    // to 63 of pattern 0, moving one channel along each row.
    int row = 0;
    for (int effect = 0; effect < 16; ++effect) {
        for (int parameter : {0x00, 0x37, 0xF1, 0x1F}) {
            // Effect 0xE takes its subcommand from the high nibble, so it varies by row: rows 56
            // to 59 give 0x83, 0x93, 0xA3 and 0xB3.
            const int p = effect == 0xE ? (row % 16) << 4 | 3 : parameter;
            builder.Cell(row / 64, row % 64, row % 4,
                         {.sample = 1 + row % 2, .period = periods[row % 6], .effect = effect, .parameter = p});
            ++row;
        }
    }
    return builder;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    Write(directory, "every-effect-31.mod", EveryEffect(31));
    Write(directory, "every-effect-15.mod", EveryEffect(15));
    ModuleBuilder loops;
    // The sample loop ends at 45, past its length of 20. E60 and E63 share channel 0 because
    // pattern loops are kept per channel, and the jump to order 0x7F lies far beyond the single
    // order.
    loops.Orders({0}, 1)
        .Sample(1, {.length = 20, .loopStart = 15, .loopLength = 30})
        .Cell(0, 0, 0, {.sample = 1, .period = 113, .effect = 0xE, .parameter = 0x60})
        .Cell(0, 1, 1, {.sample = 1, .period = 1, .effect = 0x2, .parameter = 0xFF})
        .Cell(0, 2, 0, {.effect = 0xE, .parameter = 0x63})
        .Cell(0, 3, 2, {.effect = 0xE, .parameter = 0xEF})
        .Cell(0, 4, 3, {.effect = 0xB, .parameter = 0x7F});
    Write(directory, "loops-and-jumps.mod", loops);
    ModuleBuilder odd;
    // Out-of-range header values: 0x90 (144) against three orders, pattern 200, and a volume of
    // 0xFF where 64 is full.
    odd.Signature("FLT8").Orders({0, 200, 1}, 0x90).Sample(31, {.length = 4, .finetune = 0xFF, .volume = 0xFF});
    Write(directory, "odd-header.mod", odd);
    return 0;
}
