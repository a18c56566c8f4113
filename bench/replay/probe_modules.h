// Probe modules of our own for the replay benchmark, made with the module
// builder: what the corpus hardly has and real songs do, short one-cycle
// loops carrying a melody, and chip-style sample swaps without notes.
#pragma once

#include <filesystem>
#include <vector>

namespace replay_bench {

// Writes the probe modules into `directory`; returns their paths.
std::vector<std::filesystem::path> WriteProbeModules(const std::filesystem::path& directory);

}  // namespace replay_bench
