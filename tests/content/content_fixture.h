// The built data file and demo song, read once per test binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "demo/scroll_text.h"

#ifndef KORVAN2_DATA_FILE
#error "KORVAN2_DATA_FILE must name the built data file"
#endif
#ifndef KORVAN2_DEMO_SONG
#error "KORVAN2_DEMO_SONG must name the built demo song"
#endif

namespace content_test {

// Gives the content tests shared access to the built files at the two paths set by the build. The
// whole files are held as static byte vectors, filled on first use, and callers get references to
// them or copies of a range. A file that cannot be opened reads as an empty vector, so tests check
// sizes before they index.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline const std::vector<std::uint8_t>& DataFile() {
    static const std::vector<std::uint8_t> bytes = ReadBytes(KORVAN2_DATA_FILE);
    return bytes;
}

inline const std::vector<std::uint8_t>& DemoSong() {
    static const std::vector<std::uint8_t> bytes = ReadBytes(KORVAN2_DEMO_SONG);
    return bytes;
}

// A range that runs past the end gives an empty vector, not a shortened one, so comparing sizes is
// enough to detect failure.
inline std::vector<std::uint8_t> Piece(std::size_t offset, std::size_t size) {
    const auto& file = DataFile();
    if (file.size() < offset + size) return {};
    return {file.begin() + std::ptrdiff_t(offset), file.begin() + std::ptrdiff_t(offset + size)};
}

// The message's characters, without the NUL.
inline std::string_view ScrollCharacters() {
    const std::string_view text = demo::ScrollText();
    return text.substr(0, text.size() - 1);
}

}  // namespace content_test
