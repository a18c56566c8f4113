// Writes the source of checker::ShippedStamp(): the sums of the player
// program file and the data file as this build made them, scrambled as the
// checker stores them, and the two files' lengths.
//
//   make_checker_stamp OUTPUT.cpp PROGRAM DATAFILE
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "checker/checksum.h"
#include "checker/program_image.h"

namespace {

// The sum carries over from block to block, SumBytes taking the previous value each time, and both
// outputs are set only once the whole file has been read.
bool SumFile(const char* path, std::string& digits, std::uint32_t& length) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::uint16_t sum = 0;
    // Counted in 64 bits so that a file past 4 GB is noticed below instead of wrapping round to a
    // small length.
    std::uint64_t total = 0;
    std::vector<std::uint8_t> block(checker::Checksum::kBlockBytes);
    // The last read usually comes up short and sets eof and fail together, which ends the loop;
    // gcount() still gives the bytes that did arrive, so they are summed first. That is why only
    // bad() marks a read error afterwards.
    while (in) {
        in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
        const auto got = std::size_t(in.gcount());
        sum = checker::SumBytes(sum, block, got);
        total += got;
    }
    // DOS gives a file's length in 32 bits: a longer file cannot be stamped.
    if (in.bad() || total > 0xFFFFFFFFu) return false;
    digits = checker::WordToHex(sum);
    length = std::uint32_t(total);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_checker_stamp OUTPUT.cpp PROGRAM DATAFILE\n";
        return 2;
    }
    std::array<std::uint8_t, 8> digits{};
    std::array<std::uint32_t, 2> lengths{};
    for (int file = 0; file < 2; ++file) {
        std::string sum;
        if (!SumFile(argv[2 + file], sum, lengths[std::size_t(file)])) {
            std::cerr << "make_checker_stamp: cannot read " << argv[2 + file] << "\n";
            return 1;
        }
        // The program's four digits take places 0 to 3 and the data file's 4 to 7, the same order
        // as the lengths.
        for (int i = 0; i < 4; ++i) digits[std::size_t(file * 4 + i)] = std::uint8_t(sum[std::size_t(i)]);
    }
    const checker::StoredStamp stored = checker::ScrambleStamp(digits, lengths);

    // Built in memory first, so the output file is opened only after both inputs were read.
    std::ostringstream source;
    source << "// Generated at build time from the built player program and data file.\n"
           << "// Sums: " << std::string(digits.begin(), digits.begin() + 4) << " "
           << std::string(digits.begin() + 4, digits.end()) << ", lengths: " << lengths[0] << " " << lengths[1] << "\n"
           << "#include \"checker/stamp.h\"\n\n"
           << "namespace checker {\n\nStoredStamp ShippedStamp() {\n    return {{";
    for (std::size_t i = 0; i < stored.sums.size(); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", stored.sums[i]);
        source << (i ? ", " : "") << byte;
    }
    source << "}, {" << lengths[0] << "u, " << lengths[1] << "u}};\n}\n\n}  // namespace checker\n";

    std::ofstream out(argv[1], std::ios::trunc);
    out << source.str();
    // A failed open leaves the stream failed as well, so this one test covers opening, writing and
    // flushing.
    if (!out.flush()) {
        std::cerr << "make_checker_stamp: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
