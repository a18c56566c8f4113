// --info: what a module file holds, read from the file without playing it
// (title, positions, patterns, samples, the effects its song uses), as a
// block of text for a person or as JSON for a script. The length of one pass
// is the player's own, measured by the run (run.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct SampleInfo {
    int number = 0;    // 1-based, as a tracker numbers them
    std::string name;  // UTF-8, blanks trimmed
    std::uint32_t bytes = 0;
    int volume = 0;               // 0..64
    int finetune = 0;             // -8..7
    std::uint32_t loopStart = 0;  // bytes
    std::uint32_t loopBytes = 0;  // 0: no loop
};

// An effect the song uses: its code as a tracker shows it ("A", "E6").
struct EffectUse {
    std::string code;
    std::string name;
    int cells = 0;  // how many cells of the song's patterns use it
};

struct ModuleInfo {
    std::string file;   // as named on the command line
    std::string error;  // why it is no module to play; then only `file` is known
    std::string title;
    int sampleSlots = 31;  // 15 or 31
    int positions = 0;
    int patterns = 0;                 // patterns stored in the file
    std::vector<SampleInfo> samples;  // those with sound, in order
    std::vector<EffectUse> effects;   // in code order
    std::optional<double> seconds;    // one pass as the player plays it
};

// Reads `path` (named `file` in what is said).
ModuleInfo ReadModuleInfo(const std::string& file, const std::filesystem::path& path);

// The block for a person: a heading line with the file, then indented lines.
std::string InfoText(const ModuleInfo& info);
// All modules as one JSON array of objects.
std::string InfoJson(const std::vector<ModuleInfo>& infos);
// `text` as a JSON string, quotes included; bytes that are not UTF-8 become
// U+FFFD so the document stays valid.
std::string JsonString(std::string_view text);

}  // namespace host
