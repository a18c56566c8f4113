// Writes the source of checker::ShippedStamp(): the sums of the player
// program file and the data file as this build made them, scrambled as the
// checker stores them.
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

bool SumFile(const char* path, std::string& digits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::uint16_t sum = 0;
    std::vector<std::uint8_t> block(checker::Checksum::kBlockBytes);
    while (in) {
        in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
        const auto got = std::size_t(in.gcount());
        sum = checker::SumBytes(sum, block, got);
    }
    if (in.bad()) return false;
    digits = checker::WordToHex(sum);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_checker_stamp OUTPUT.cpp PROGRAM DATAFILE\n";
        return 2;
    }
    std::array<std::uint8_t, 8> digits{};
    for (int file = 0; file < 2; ++file) {
        std::string sum;
        if (!SumFile(argv[2 + file], sum)) {
            std::cerr << "make_checker_stamp: cannot read " << argv[2 + file] << "\n";
            return 1;
        }
        for (int i = 0; i < 4; ++i) digits[std::size_t(file * 4 + i)] = std::uint8_t(sum[std::size_t(i)]);
    }
    const checker::StoredStamp stored = checker::ScrambleStamp(digits);

    std::ostringstream source;
    source << "// Generated at build time from the built player program and data file.\n"
           << "// Sums: " << std::string(digits.begin(), digits.begin() + 4) << " "
           << std::string(digits.begin() + 4, digits.end()) << "\n"
           << "#include \"checker/stamp.h\"\n\n"
           << "namespace checker {\n\nStoredStamp ShippedStamp() {\n    return {";
    for (std::size_t i = 0; i < stored.size(); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", stored[i]);
        source << (i ? ", " : "") << byte;
    }
    source << "};\n}\n\n}  // namespace checker\n";

    std::ofstream out(argv[1], std::ios::trunc);
    out << source.str();
    if (!out.flush()) {
        std::cerr << "make_checker_stamp: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
