/*
 * Collects a module's parts through chained setters and lays them out as bytes in Build: header,
 * patterns, then sample data. The setters only store what they are given, so they may come in any
 * order and Build can be called repeatedly. Unless a pattern count is set, the order list decides
 * how many patterns are written, and cells placed in later patterns stay out of the file.
 */
#include "tests/support/module_builder.h"

#include <algorithm>

namespace korvan_test {

namespace {
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = std::uint8_t(value >> 8);  // big-endian, as in the file
    bytes[at + 1] = std::uint8_t(value);
}
}  // namespace

// The sample number is split around the 12-bit period: sample 0x11, period 0x1AC, effect 0xC,
// parameter 0x20 give 11 AC 1C 20 in hex.
std::array<std::uint8_t, 4> EncodeCell(const CellDef& cell) {
    return {std::uint8_t((cell.sample & 0xF0) | (cell.period >> 8 & 0x0F)), std::uint8_t(cell.period),
            std::uint8_t((cell.sample & 0x0F) << 4 | (cell.effect & 0x0F)), std::uint8_t(cell.parameter)};
}

ModuleBuilder::ModuleBuilder(int sampleCount) : sampleCount_(sampleCount == 15 ? 15 : 31) {}

ModuleBuilder& ModuleBuilder::Title(const std::string& text) {
    title_ = text.substr(0, 20);
    return *this;
}

ModuleBuilder& ModuleBuilder::Signature(const std::string& text) {
    signature_ = text;
    return *this;
}

ModuleBuilder& ModuleBuilder::Orders(const std::vector<std::uint8_t>& orders, int songLength) {
    orders_.fill(0);
    std::copy_n(orders.begin(), std::min<std::size_t>(orders.size(), 128), orders_.begin());
    songLength_ = songLength;
    return *this;
}

ModuleBuilder& ModuleBuilder::Restart(std::uint8_t value) {
    restart_ = value;
    return *this;
}

ModuleBuilder& ModuleBuilder::Sample(int number, SampleDef sample) {
    samples_[std::size_t(number - 1)] = std::move(sample);
    sampleSet_[std::size_t(number - 1)] = true;
    return *this;
}

ModuleBuilder& ModuleBuilder::Cell(int pattern, int row, int channel, CellDef cell) {
    if (patterns_.size() <= std::size_t(pattern)) patterns_.resize(std::size_t(pattern) + 1, {});
    auto bytes = EncodeCell(cell);
    // A row is four cells of 4 bytes, so row 2, channel 3 starts at 32 + 12 = 44. Rows stay below
    // 64 and channels below 4 to fit the 1024 bytes.
    std::copy(bytes.begin(), bytes.end(), patterns_[std::size_t(pattern)].begin() + 16 * row + 4 * channel);
    return *this;
}

ModuleBuilder& ModuleBuilder::PatternsWritten(int count) {
    patternsWritten_ = count;
    return *this;
}

int ModuleBuilder::PatternsInFile() const {
    if (patternsWritten_ >= 0) return patternsWritten_;
    int largest = 0;
    // Entries from 0x80 up turn negative and cannot raise the count: orders 0, 5, 0xFF give 6
    // patterns. Entries past the song length count too.
    for (std::uint8_t entry : orders_) largest = std::max(largest, int(std::int8_t(entry)));
    return largest + 1;
}

std::vector<std::uint8_t> ModuleBuilder::Build() const {
    std::vector<std::uint8_t> bytes(std::size_t(HeaderSize()), 0);
    std::copy(title_.begin(), title_.end(), bytes.begin());
    for (int i = 0; i < sampleCount_; ++i) {
        if (!sampleSet_[std::size_t(i)]) continue;
        const SampleDef& sample = samples_[std::size_t(i)];
        const std::size_t at = 20 + 30 * std::size_t(i);
        PutWord(bytes, at + 22, sample.length);
        bytes[at + 24] = sample.finetune;
        bytes[at + 25] = sample.volume;
        PutWord(bytes, at + 26, sample.loopStart);
        PutWord(bytes, at + 28, sample.loopLength);
    }
    // Title, sample headers, song length and restart byte come first: 20 + 31 * 30 + 2 = 952, or
    // 20 + 15 * 30 + 2 = 472.
    const std::size_t orderList = sampleCount_ == 31 ? 952 : 472;
    bytes[orderList - 2] = std::uint8_t(songLength_);
    bytes[orderList - 1] = restart_;
    std::copy(orders_.begin(), orders_.end(), bytes.begin() + std::ptrdiff_t(orderList));
    if (sampleCount_ == 31) {
        for (std::size_t i = 0; i < 4 && i < signature_.size(); ++i) bytes[1080 + i] = std::uint8_t(signature_[i]);
    }
    for (int p = 0; p < PatternsInFile(); ++p) {
        if (std::size_t(p) < patterns_.size()) {
            bytes.insert(bytes.end(), patterns_[std::size_t(p)].begin(), patterns_[std::size_t(p)].end());
        } else {
            bytes.insert(bytes.end(), 1024, 0);
        }
    }
    for (int i = 0; i < sampleCount_; ++i) {
        const SampleDef& sample = samples_[std::size_t(i)];
        const std::size_t size = 2 * std::size_t(sample.length);
        for (std::size_t b = 0; b < size; ++b) {
            // Data shorter than the length is filled up by byte index, longer data is cut: length
            // 2 with the single byte 9 gives 9, 1, 2, 3.
            bytes.push_back(b < sample.data.size() ? sample.data[b] : std::uint8_t(b & 0x7F));
        }
    }
    return bytes;
}

}  // namespace korvan_test
