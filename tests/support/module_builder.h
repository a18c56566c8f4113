// Builds module files in memory for the engine tests: a header of either
// layout, patterns cell by cell, and sample data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvan_test {

struct SampleDef {
    std::uint16_t length = 0;  // words
    std::uint8_t finetune = 0;
    std::uint8_t volume = 64;
    std::uint16_t loopStart = 0;   // words
    std::uint16_t loopLength = 0;  // words
    // 2 x length bytes; left empty, byte i of the sample is (i & 0x7F).
    std::vector<std::uint8_t> data;
};

struct CellDef {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int parameter = 0;
};

std::array<std::uint8_t, 4> EncodeCell(const CellDef& cell);

class ModuleBuilder {
public:
    explicit ModuleBuilder(int sampleCount = 31);

    ModuleBuilder& Title(const std::string& text);      // at most 20 characters
    ModuleBuilder& Signature(const std::string& text);  // 31-sample layout only
    ModuleBuilder& Orders(const std::vector<std::uint8_t>& orders, int songLength);
    ModuleBuilder& Restart(std::uint8_t value);
    ModuleBuilder& Sample(int number, SampleDef sample);
    ModuleBuilder& Cell(int pattern, int row, int channel, CellDef cell);
    // Writes exactly this many patterns (default: what the order list names).
    ModuleBuilder& PatternsWritten(int count);

    int HeaderSize() const { return sampleCount_ == 31 ? 1084 : 600; }
    int PatternsInFile() const;
    std::vector<std::uint8_t> Build() const;

private:
    int sampleCount_;
    std::string title_ = "korvan test";
    std::string signature_ = "M.K.";
    std::array<std::uint8_t, 128> orders_{};
    int songLength_ = 1;
    std::uint8_t restart_ = 0x7F;
    std::array<SampleDef, 31> samples_{};
    std::array<bool, 31> sampleSet_{};  // headers of unset samples stay all zero
    std::vector<std::array<std::uint8_t, 1024>> patterns_;
    int patternsWritten_ = -1;
};

}  // namespace korvan_test
