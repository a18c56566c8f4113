// libFuzzer target: the host command line. The input is the arguments,
// separated by NUL bytes; whatever they are, parsing ends in options or an
// exit code of 0 or 2, never in an exception or a crash.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/options.h"
#include "host/run/program.h"

namespace {

constexpr std::size_t kMaxArguments = 64;

host::ProgramInfo Program() {
    host::ProgramInfo program;
    program.name = "korvan2";
    program.version = "fuzz";
    program.summary = "the command line under the fuzzer";
    return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::string> words{"korvan2"};
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < kMaxArguments; ++i) {
        if (bytes[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(char(bytes[i]));
        }
    }
    if (words.size() < kMaxArguments) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // Help and errors go nowhere.
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    const host::ParseResult result = host::ParseCommandLine(Program(), int(words.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);

    if (!result.options && result.exitCode != 0 && result.exitCode != 2) __builtin_trap();
    return 0;
}
