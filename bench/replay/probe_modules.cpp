/*
 * Generates two small modules from computed waveforms and note tables and saves them to disk.
 * ShortLoops and SampleSwaps each fill a ModuleBuilder with one-cycle samples, an order list and
 * the cells of pattern 0, which the orders repeat. WriteProbeModules builds both into bytes and
 * writes them under fixed names, replacing files already there.
 */
#include "bench/replay/probe_modules.h"

#include <fstream>
#include <stdexcept>

#include "tests/support/module_builder.h"

namespace replay_bench {
namespace {

using korvan_test::CellDef;
using korvan_test::ModuleBuilder;
using korvan_test::SampleDef;

// One cycle of `words` words, looped whole: a square (0) or a saw (1).
SampleDef Wave(std::uint16_t words, int kind, std::uint8_t volume = 64) {
    // Lengths count 16-bit words, so the cycle has 2 * words bytes. They are signed: the square
    // alternates +80 and -80, and a saw of 8 words climbs from -128 in steps of 16 to 112.
    SampleDef sample{.length = words, .finetune = 0, .volume = volume, .loopStart = 0, .loopLength = words, .data = {}};
    for (int i = 0; i < 2 * words; ++i) {
        sample.data.push_back(kind == 0 ? std::uint8_t(i < words ? 0x50 : 0xB0)
                                        : std::uint8_t(i * 256 / (2 * words) - 128));
    }
    return sample;
}

// Amiga periods: a smaller number is a higher note, and half the period is an octave up (428 to
// 214).
constexpr int kMelody[] = {428, 381, 339, 320, 285, 254, 226, 214, 240, 285, 339, 404, 214, 190, 170, 160};

// A period of 0 makes a cell with a sample number and no note, which SampleSwaps relies on.
CellDef Note(int sample, int period) { return {sample, period, 0, 0}; }

// A melody over loops of 6 to 32 words on all four channels.
ModuleBuilder ShortLoops() {
    ModuleBuilder b;
    b.Title("short loops");
    b.Sample(1, Wave(8, 0)).Sample(2, Wave(16, 1)).Sample(3, Wave(32, 0)).Sample(4, Wave(6, 1));
    b.Orders({0, 0, 0, 0}, 4);
    for (int row = 0; row < 64; row += 4) {
        const int step = row / 4;
        b.Cell(0, row, 0, Note(1, kMelody[step % 16]));
        // The second voice runs four steps ahead, an octave lower through the doubled period: step
        // 0 takes 285 and plays 570.
        b.Cell(0, row, 1, Note(2, std::min(856, 2 * kMelody[(step + 4) % 16])));
        if (row % 16 == 0) b.Cell(0, row, 2, Note(3, 856));
        if (row % 8 == 4) b.Cell(0, row, 3, Note(4, kMelody[(step + 8) % 16]));
    }
    return b;
}

// Notes every eighth row, and sample numbers without notes in between that
// swap the waveform under the playing note.
ModuleBuilder SampleSwaps() {
    ModuleBuilder b;
    b.Title("sample swaps");
    b.Sample(1, Wave(16, 0)).Sample(2, Wave(16, 1)).Sample(3, Wave(32, 1, 48));
    b.Orders({0, 0, 0}, 3);
    for (int row = 0; row < 64; ++row) {
        // Rows 0, 8, 16 and so on carry a note with sample 1. The rows between name samples 2 and
        // 1 in turn, so square and saw of equal length alternate on every row.
        b.Cell(0, row, 0, row % 8 == 0 ? Note(1, kMelody[(row / 8) % 16]) : Note(1 + row % 2, 0));
        if (row % 16 == 0) {
            b.Cell(0, row, 1, Note(3, 428));
        } else if (row % 4 == 2) {
            // Row 2 names sample 2, row 6 sample 3, row 10 sample 2 again. These two differ in
            // loop length and volume, not only in waveform.
            b.Cell(0, row, 1, Note(2 + (row / 4) % 2, 0));
        }
    }
    return b;
}

}  // namespace

std::vector<std::filesystem::path> WriteProbeModules(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    const std::pair<const char*, ModuleBuilder> probes[] = {{"probe-short-loops.mod", ShortLoops()},
                                                            {"probe-sample-swaps.mod", SampleSwaps()}};
    for (const auto& [name, builder] : probes) {
        const std::vector<std::uint8_t> bytes = builder.Build();
        const std::filesystem::path file = directory / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A stream that did not open fails here too, since writing to it sets the error state.
        if (!out) throw std::runtime_error("cannot write " + file.string());
        files.push_back(file);
    }
    return files;
}

}  // namespace replay_bench
