// replay_chroma [--seconds N] [--probes] [MODULE_DIR | MODULE...]: for every
// module of the installed corpus (or those named; with --probes also our
// probe modules of short loops and sample swaps), the engine's sound beside
// libopenmpt's, second by second: the agreement of their chroma (pitch
// classes) as a table, worst first. The engine plays through the timer
// interrupt on the virtual PC at its fixed tick of 50.41 Hz; libopenmpt plays
// at a tempo factor that gives the same tick, so the seconds line up as long
// as a song sets no tempo (Fxx of 20h and more, which the engine ignores by
// design: such rows are named in the notes).
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/replay/chroma.h"
#include "bench/replay/probe_modules.h"
#include "engine/engine.h"
#include "engine/module_format.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;
using replay_bench::Chroma;

const fs::path kCorpus = "/usr/share/games/tecnoballz/musics";
constexpr double kDefaultSeconds = 120.0;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the DAC bytes in the order they arrive and drops their ticks; PlayOnTheEngine treats them
// as evenly spaced at the timer's rate.
class DacSamples : public pc::AudioSink {
public:
    void DacByte(pc::Tick, std::uint8_t value, pc::DacSource) override { bytes.push_back(value); }
    void SpeakerChanged(pc::Tick, const pc::SpeakerState&) override {}
    std::vector<std::uint8_t> bytes;
};

// `samples` lie between -1 and 1 at `rate` Hz. `ok` stays false when DOS memory runs short or the
// module does not load, and the other fields are then not to be used.
struct EngineSound {
    std::vector<float> samples;
    double rate = 0;
    bool ok = false;
};

// `seconds` of the song from its first row, through the timer interrupt.
EngineSound PlayOnTheEngine(const fs::path& module, double seconds) {
    EngineSound sound;
    pc::MachineConfig config;
    // The engine gets only the bare file name, so the module's own folder has to be the DOS
    // directory.
    config.dosDirectory = module.parent_path();
    pc::Machine machine(config);
    const auto data = machine.dos.Allocate(engine::Engine::kDataParagraphs);
    // Sixteen paragraphs are 256 bytes, enough for a name of 255 characters and its closing zero.
    const auto names = machine.dos.Allocate(16);
    if (!data.Ok() || !names.Ok()) return sound;
    const auto image = engine::Engine::EngineDataImage();
    auto target = machine.memory.Bytes(data.segment, 0, image.size());
    std::copy(image.begin(), image.end(), target.begin());
    const std::string name = module.filename().string();
    auto nameBytes = machine.memory.Bytes(names.segment, 0, name.size() + 1);
    std::copy(name.begin(), name.end(), nameBytes.begin());
    nameBytes[name.size()] = 0;
    engine::Engine player(machine, data.segment);
    player.InitEngine(engine::Engine::kAutoDevice);
    if (player.LoadModule({0, names.segment}, 0) != engine::load_error::kNone) return sound;
    DacSamples sink;
    // Attached only after InitEngine and LoadModule, so that no byte they may cause is recorded
    // and `lead` counts from the start of playback.
    machine.SetAudioSink(&sink);
    // One sample goes out per timer interrupt, so the sample rate is the timer's clock divided by
    // its divisor.
    sound.rate = double(pc::kPitHz) / double(player.pitDivisor);
    // Row 0 is read on the sixth tick: the five before it are skipped.
    const std::size_t lead = std::size_t(5) * player.samplesPerTick;
    player.StartPlayback();
    // The extra second makes up for the lead cut off below, five ticks or about a tenth of a
    // second.
    machine.Elapse(pc::Tick((seconds + 1.0) * double(pc::kPitHz)));
    player.StopPlayback();
    // `sink` is destroyed before `player` and `machine`, so the machine must let go of it first.
    machine.SetAudioSink(nullptr);
    const auto wanted = std::size_t(seconds * sound.rate);
    for (std::size_t i = lead; i < sink.bytes.size() && sound.samples.size() < wanted; ++i) {
        // Unsigned 8-bit sound has its middle at 128: byte 0 becomes -1 and byte 255 about 0.992.
        sound.samples.push_back((float(sink.bytes[i]) - 128.0f) / 128.0f);
    }
    sound.ok = true;
    return sound;
}

// Rows the engine plays differently by design: tempo (Fxx >= 20h) and a
// pattern loop in a pattern that also breaks or jumps.
std::string DesignNotes(const std::vector<std::uint8_t>& bytes) {
    using namespace engine::module_format;
    if (bytes.size() < kHeaderSize31) return "";
    const int length = bytes[kOrderList31 - kSongLengthBeforeOrders];
    int patterns = 0;
    // The pattern count comes from the whole order list, also past the song's length. Read as
    // signed, entries of 80h and more are negative and do not raise it.
    for (int i = 0; i < kOrderListEntries; ++i)
        patterns = std::max(patterns, int(std::int8_t(bytes[kOrderList31 + i])) + 1);
    bool tempo = false, loopWithBreak = false;
    for (int i = 0; i < length && i < kOrderListEntries; ++i) {
        const int pattern = bytes[kOrderList31 + i];
        // The count is at most 128, so orders of 80h and more are passed over here.
        if (pattern >= patterns) continue;
        const std::size_t base = kHeaderSize31 + std::size_t(pattern) * kPatternBytes;
        // A pattern cut off by the end of the file is not examined.
        if (base + kPatternBytes > bytes.size()) continue;
        bool loop = false, breaks = false;
        for (std::size_t cell = 0; cell < kPatternBytes; cell += kCellBytes) {
            // The effect is the low half of a cell's third byte and the parameter is the fourth
            // byte: 0Fh, 7Dh is F7D, a tempo of 125. For the extended effect E the parameter's
            // high half selects the command, 6 being the pattern loop.
            const int effect = bytes[base + cell + 2] & 0x0F, parameter = bytes[base + cell + 3];
            if (effect == 0xF && parameter >= 0x20) tempo = true;
            if (effect == 0xE && (parameter >> 4) == 0x6) loop = true;
            if (effect == 0xD || effect == 0xB) breaks = true;
        }
        // Both flags start anew for each order, so a loop in one pattern and a break in another do
        // not count.
        loopWithBreak = loopWithBreak || (loop && breaks);
    }
    std::string notes;
    if (tempo) notes += "tempo (Fxx >= 20h)";
    if (loopWithBreak) notes += std::string(notes.empty() ? "" : ", ") + "pattern loop with break";
    return notes;
}

// One line of the table. `mean` and `worst` are agreements from 0 to 1 over the `seconds`
// compared.
struct Row {
    std::string module;
    int seconds = 0;
    double mean = 0, worst = 0;
    int below = 0;  // seconds under 0.8
    std::string notes;
};

}  // namespace

int main(int argc, char** argv) {
    double cap = kDefaultSeconds;
    bool probes = false;
    std::vector<fs::path> modules;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help") {
            std::cout << "usage: replay_chroma [--seconds N] [--probes] [MODULE_DIR | MODULE...]\n"
                         "  per-second chroma agreement of the engine with libopenmpt, worst first\n"
                         "  --probes: also our probe modules (short loops, sample swaps)\n"
                         "  (default: every .mod of "
                      << kCorpus.string() << ", at most " << kDefaultSeconds << " s of each)\n";
            return 0;
        }
        if (word == "--probes") {
            probes = true;
        } else if (word == "--seconds" && i + 1 < argc) {
            cap = std::stod(argv[++i]);
        } else if (fs::is_directory(word)) {
            for (const auto& entry : fs::directory_iterator(word)) {
                if (entry.path().extension() == ".mod") modules.push_back(entry.path());
            }
        } else {
            // Made absolute because a bare file name has no parent path, and PlayOnTheEngine takes
            // its DOS directory from there.
            modules.push_back(fs::absolute(word));
        }
    }
    // The corpus stands in when the arguments gave no module. Probes are added afterwards, so
    // --probes alone plays the corpus and the probes.
    if (modules.empty() && fs::is_directory(kCorpus)) {
        for (const auto& entry : fs::directory_iterator(kCorpus)) {
            if (entry.path().extension() == ".mod") modules.push_back(entry.path());
        }
    }
    // The process number keeps runs at the same time out of each other's folder.
    const fs::path probeDirectory = fs::temp_directory_path() / ("replay-chroma-" + std::to_string(::getpid()));
    if (probes) {
        fs::create_directories(probeDirectory);
        for (const fs::path& file : replay_bench::WriteProbeModules(probeDirectory)) modules.push_back(file);
    }
    if (modules.empty()) {
        std::cerr << "replay_chroma: no modules (install tecnoballz-data or name some)\n";
        return 1;
    }
    // Directory iteration has no fixed order; sorting makes the order of work and of the skipped
    // list repeatable.
    std::sort(modules.begin(), modules.end());

    std::vector<Row> rows;
    std::vector<std::string> skipped;
    for (const fs::path& module : modules) {
        const std::vector<std::uint8_t> bytes = ReadFile(module);
        std::unique_ptr<openmpt::module> reference;
        try {
            reference = std::make_unique<openmpt::module>(bytes);
        } catch (const openmpt::exception& error) {
            skipped.push_back(module.filename().string() + ": libopenmpt: " + error.what());
            continue;
        }
        if (reference->get_metadata("type") != "mod") {
            skipped.push_back(module.filename().string() + ": not a four-channel module (" +
                              reference->get_metadata("type") + ")");
            continue;
        }
        // A trial of one second shows whether the engine loads the module and yields the rate,
        // which the tempo factor and the length below need.
        EngineSound ours = PlayOnTheEngine(module, 1.0);
        if (!ours.ok) {
            skipped.push_back(module.filename().string() + ": the engine cannot load it");
            continue;
        }
        // libopenmpt's tick is 50 Hz at tempo 125; the engine's is fixed.
        const double tickHz = ours.rate / engine::Engine::kSamplesPerTick;
        reference->set_repeat_count(0);
        // With the engine's tick of 50.41 Hz the factor is about 1.008.
        reference->ctl_set_floatingpoint("play.tempo_factor", tickHz / 50.0);
        // The duration is taken as at 50 ticks a second and scaled to the engine's: 100 s become
        // 99.19, cut to 99. Whole seconds suffice, as ChromaPerSecond ignores a remainder.
        const double seconds = std::min(cap, std::floor(reference->get_duration_seconds() * 50.0 / tickHz));
        if (seconds < 1.0) {
            skipped.push_back(module.filename().string() + ": its first pass lasts less than a second");
            continue;
        }
        // The second run starts over on a new machine, now for the full length.
        ours = PlayOnTheEngine(module, seconds);
        std::vector<float> theirs(std::size_t(seconds * ours.rate));
        const auto rendered = reference->read(std::int32_t(std::lround(ours.rate)), theirs.size(), theirs.data());
        // `read` returns fewer samples when the song ends early; without the cut the zeros left in
        // the buffer would be scored as silence.
        theirs.resize(rendered);

        const std::vector<Chroma> a = replay_bench::ChromaPerSecond(ours.samples, ours.rate);
        // libopenmpt takes a whole number as its rate, so its windows and bin frequencies are
        // worked out from the rounded value it rendered at.
        const std::vector<Chroma> b = replay_bench::ChromaPerSecond(theirs, std::round(ours.rate));
        // Only seconds that both sides have are compared. `worst` starts at 1, the highest
        // agreement, and `mean` holds the sum until it is divided below.
        Row row{module.filename().string(), int(std::min(a.size(), b.size())), 0, 1, 0, DesignNotes(bytes)};
        for (int s = 0; s < row.seconds; ++s) {
            const double agreement = replay_bench::Agreement(a[std::size_t(s)], b[std::size_t(s)]);
            row.mean += agreement;
            row.worst = std::min(row.worst, agreement);
            if (agreement < 0.8) ++row.below;
        }
        if (row.seconds > 0) row.mean /= row.seconds;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.mean < y.mean; });
    std::printf("%-34s %7s %6s %6s %6s  %s\n", "module", "seconds", "mean", "worst", "<0.8", "differs by design");
    double total = 0;
    for (const Row& row : rows) {
        std::printf("%-34s %7d %6.3f %6.3f %6d  %s\n", row.module.c_str(), row.seconds, row.mean, row.worst, row.below,
                    row.notes.c_str());
        total += row.mean;
    }
    // Each module weighs the same here, however many seconds it played.
    if (!rows.empty()) std::printf("%-34s %7s %6.3f\n", "mean of modules", "", total / double(rows.size()));
    for (const std::string& line : skipped) std::printf("skipped %s\n", line.c_str());
    if (probes) fs::remove_all(probeDirectory);
    return 0;
}
