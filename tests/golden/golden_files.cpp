/*
 * Finds golden files under the compiled-in directory and words the failure messages of the golden
 * tests. Reading and reporting a missing file build the path with the same GoldenFile call, so the
 * message names the very file that was tried. Comparison works on whole lines, split once for each
 * text.
 */
#include "tests/golden/golden_files.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/golden/golden_trace.h"

namespace korvan_test {
namespace {

const std::filesystem::path kGoldenDirectory = KORVAN_GOLDEN_TRACES;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string ReadGolden(const std::string& module, const std::string& extension) {
    std::ifstream in(GoldenFile(kGoldenDirectory, module, extension), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string MissingGolden(const std::string& module, const std::string& extension) {
    return "no golden file " + GoldenFile(kGoldenDirectory, module, extension).string() + " for " + module +
           kRegenerate;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(actual);
    std::size_t line = 0;
    while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
    std::ostringstream out;
    out << "the files part at line " << line + 1 << "\n";
    for (std::size_t i = line >= 2 ? line - 2 : 0; i < line; ++i) out << "    same: " << want[i] << "\n";
    out << "  golden: " << (line < want.size() ? want[line] : "(ends)") << "\n";
    out << "  played: " << (line < got.size() ? got[line] : "(ends)") << "\n";
    return out.str();
}

}  // namespace korvan_test
