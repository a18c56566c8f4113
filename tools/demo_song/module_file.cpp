/*
 * Writes a song as a four-channel tracker module and measures a finished module by walking through
 * it. CompileModule fills a fixed header, then appends the patterns and the sample data in the
 * order the format expects. MeasureModule takes only the bytes and follows the orders row by row,
 * obeying the effects that change the flow or the timing, until it comes back to an order position
 * it has already entered. StatisticsLine turns the resulting facts into one line of text.
 */
#include "tools/demo_song/module_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace song {
namespace {

constexpr std::size_t kHeaderSize = 1084;
constexpr std::size_t kPatternSize = 1024;
constexpr std::size_t kOrderCount = 950;  // song length byte
constexpr std::size_t kOrderList = 952;

// Module words are stored high byte first, unlike the font block's offsets: 856 is 0x0358 and
// becomes 0x03, 0x58. Word reads them back.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
    bytes[at] = std::uint8_t(value >> 8);
    bytes[at + 1] = std::uint8_t(value & 0xFF);
}

int Word(const std::vector<std::uint8_t>& bytes, std::size_t at) { return (bytes[at] << 8) | bytes[at + 1]; }

// Writes no terminator and cuts text longer than the field; the rest of a field keeps the header's
// zeros.
void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size && i < text.size(); ++i) bytes[at + i] = std::uint8_t(text[i]);
}

// The sample number is split over two bytes, its high half beside the period and its low half
// beside the effect. Sample 17, period 428, effect 0xC with 0x40 gives 0x11, 0xAC, 0x1C, 0x40.
std::array<std::uint8_t, 4> EncodeCell(const Cell& cell) {
    return {std::uint8_t((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F)), std::uint8_t(cell.period & 0xFF),
            std::uint8_t(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)), std::uint8_t(cell.parameter)};
}

std::string EffectName(int effect, int parameter) {
    static const char kHex[] = "0123456789ABCDEF";
    // Effect 0xE is a family chosen by the upper half of its parameter, so 0xE with 0x93 is named
    // E9.
    if (effect == 0xE) return std::string("E") + kHex[parameter >> 4];
    return std::string(1, kHex[effect]);
}

}  // namespace

bool CompileModule(const SongText& text, Module& module, std::string& error) {
    module = Module{};
    std::vector<std::uint8_t>& bytes = module.bytes;
    bytes.assign(kHeaderSize, 0);
    PutText(bytes, 0, text.title, 20);
    for (int slot = 0; slot < kSamples; ++slot) {
        const std::size_t header = 20 + 30 * std::size_t(slot);
        const SampleUse& use = text.samples[std::size_t(slot)];
        Instrument instrument;
        // A slot without an instrument keeps the default one, which gives an empty name and length
        // 0, so the later slots keep their numbers.
        if (!use.instrument.empty() && !SynthesiseInstrument(use.instrument, instrument)) {
            error = "unknown instrument '" + use.instrument + "' (known: " + InstrumentNames() + ")";
            return false;
        }
        PutText(bytes, header, instrument.name, 22);
        // Lengths and loop points are counted in words of two bytes, which is why instrument data
        // and loops must be even.
        PutWord(bytes, header + 22, int(instrument.data.size() / 2));
        bytes[header + 25] = std::uint8_t(use.volume);
        PutWord(bytes, header + 26, instrument.loopStart / 2);
        // A loop length of one word is the usual mark of a sample that does not loop.
        PutWord(bytes, header + 28, instrument.loopLength ? instrument.loopLength / 2 : 1);
        module.instruments.push_back(std::move(instrument));
    }
    bytes[kOrderCount] = std::uint8_t(text.orders.size());
    bytes[kOrderCount + 1] = 0x7F;
    // The list has room for 128 positions, bytes 952 to 1079, just ahead of the tag at 1080.
    for (std::size_t i = 0; i < text.orders.size(); ++i) bytes[kOrderList + i] = std::uint8_t(text.orders[i]);
    PutText(bytes, 1080, "M.K.", 4);
    for (const Pattern& pattern : text.patterns)
        for (const Row& row : pattern.rows)
            for (const Cell& cell : row) {
                const auto encoded = EncodeCell(cell);
                bytes.insert(bytes.end(), encoded.begin(), encoded.end());
            }
    // The headers hold lengths but no positions, so the data must follow in slot order.
    for (const Instrument& instrument : module.instruments)
        for (std::int8_t value : instrument.data) bytes.push_back(std::uint8_t(value));
    return true;
}

SongFacts MeasureModule(const std::vector<std::uint8_t>& bytes) {
    SongFacts facts;
    facts.bytes = bytes.size();
    if (bytes.size() < kHeaderSize) return facts;
    const int length = bytes[kOrderCount];
    facts.orders = length;
    int highest = 0;
    // The whole list is searched, also beyond the song length, because the number of stored
    // patterns follows from the highest entry.
    for (int i = 0; i < 128; ++i) highest = std::max<int>(highest, bytes[kOrderList + std::size_t(i)]);
    facts.patterns = highest + 1;
    for (int slot = 0; slot < kSamples; ++slot)
        if (Word(bytes, 20 + 30 * std::size_t(slot) + 22) > 0) ++facts.samples;
    // The walk below needs every listed pattern to be present in full; otherwise the facts are
    // returned without any timing.
    if (bytes.size() < kHeaderSize + kPatternSize * std::size_t(facts.patterns) || length == 0) return facts;
    // Undoes EncodeCell. Pattern 1, row 2, channel 3 lies at 1084 + 1024 + 32 + 12 = 2152.
    auto cellAt = [&](int pattern, int row, int channel) {
        const std::size_t at =
            kHeaderSize + kPatternSize * std::size_t(pattern) + 16 * std::size_t(row) + 4 * std::size_t(channel);
        return Cell{(bytes[at] & 0xF0) | (bytes[at + 2] >> 4), ((bytes[at] & 0x0F) << 8) | bytes[at + 1],
                    bytes[at + 2] & 0x0F, bytes[at + 3]};
    };
    std::array<bool, 128> visited{};
    auto enter = [&](int position) {
        if (visited[std::size_t(position)]) {
            facts.repeats = true;
            return false;
        }
        visited[std::size_t(position)] = true;
        return true;
    };
    // Each channel has its own loop start and counter, and both live on from one pattern to the
    // next.
    std::array<int, kChannels> loopRow{}, loopCount{};
    int position = 0, row = 0, speed = 6;
    enter(0);
    // Bounded, so a song that never comes back still ends the walk.
    for (int steps = 0; steps < 128 * 64 * 16; ++steps) {
        const int pattern = bytes[kOrderList + std::size_t(position)];
        int delay = 0, breakRow = 0, jump = -1, loopTo = -1;
        for (int channel = 0; channel < kChannels; ++channel) {
            const Cell cell = cellAt(pattern, row, channel);
            if (cell.effect != 0 || cell.parameter != 0) facts.effects.insert(EffectName(cell.effect, cell.parameter));
            const int x = cell.parameter & 0x0F;
            const std::size_t c = std::size_t(channel);
            switch (cell.effect) {
                case 0xB: jump = cell.parameter; break;
                case 0xD: {
                    // The row is written as two decimal digits, so parameter 0x12 means row 12.
                    // Targets past 63 become row 0.
                    const int target = (cell.parameter >> 4) * 10 + x;
                    breakRow = target > 63 ? 0 : target;
                    // A jump from a channel further left keeps its position, and one further right
                    // replaces this one. Either way the break still chooses the row.
                    if (jump < 0) jump = position + 1;
                    break;
                }
                case 0xF:
                    if (cell.parameter > 0 && cell.parameter < 32) speed = cell.parameter;
                    if (cell.parameter >= 32) facts.tempoCommands = true;
                    break;
                case 0xE:
                    // The first channel with a delay above zero decides for the row.
                    if ((cell.parameter >> 4) == 0xE && delay == 0) delay = x;
                    // With a count the loop runs that many extra times. E62 sets the counter to 2
                    // and goes back, goes back again at 1 and passes on at 0, so the rows play
                    // three times.
                    if ((cell.parameter >> 4) != 0x6) break;
                    if (x == 0) {
                        loopRow[c] = row;
                    } else if (loopCount[c] == 0) {
                        loopCount[c] = x;
                        loopTo = loopRow[c];
                    } else if (--loopCount[c] != 0) {
                        loopTo = loopRow[c];
                    }
                    break;
                default: break;
            }
        }
        // Added after all channels are read, so a speed change already counts in its own row.
        // Speed 6 with a delay of 2 gives 18 ticks.
        facts.ticks += speed * (delay + 1);
        // A pattern loop wins over a jump or break in the same row; those take effect once the
        // loop has run out.
        if (loopTo >= 0) {
            row = loopTo;
            continue;
        }
        // The row advances only when there is no jump; the code below is reached by a jump or
        // after row 63.
        if (jump < 0 && ++row < 64) continue;
        position = (jump < 0 ? position + 1 : jump) % 128;
        // Running off the end leads back to position 0, which was entered before the walk, so a
        // plain song ends here and counts as repeating.
        if (position == length) position = 0;
        row = jump < 0 ? 0 : breakRow;
        if (!enter(position)) break;
    }
    return facts;
}

std::string StatisticsLine(const SongFacts& facts) {
    std::string effects;
    for (const std::string& effect : facts.effects) effects += (effects.empty() ? "" : " ") + effect;
    char line[512];
    // A long list of effects is cut to fit the buffer, not written past it.
    std::snprintf(line, sizeof line,
                  "song: %.1f s at %.2f ticks/s, %d patterns, %d orders, %d samples, %zu bytes, %zu effects: %s",
                  facts.Seconds(), kTicksPerSecond, facts.patterns, facts.orders, facts.samples, facts.bytes,
                  facts.effects.size(), effects.c_str());
    return line;
}

}  // namespace song
