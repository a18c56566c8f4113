// The engine's constant tables: finetune periods, the vibrato half sine and
// the invert-loop speeds.
#pragma once

#include <array>
#include <cstdint>

namespace engine {

inline constexpr int kFinetuneRows = 16;
inline constexpr int kNotesPerRow = 36;
// Zero entries behind the last row: an arpeggio of up to 15 notes past the
// highest note of row 15, and the "no period small enough" index 36, land on
// them and give step 0 instead of reading beyond the table.
inline constexpr int kPeriodTablePadding = 16;
inline constexpr int kPeriodTableSize = kFinetuneRows * kNotesPerRow + kPeriodTablePadding;

extern const std::array<std::uint16_t, kPeriodTableSize> kPeriodTable;
extern const std::array<std::uint8_t, 32> kVibratoTable;
extern const std::array<std::uint8_t, 16> kInvertLoopTable;

// Index in the row of `finetune` of the first period <= `period`, or
// kNotesPerRow when none is that small.
int FindPeriodIndex(std::uint8_t finetune, std::uint16_t period);

}  // namespace engine
