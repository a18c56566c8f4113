// golden_trace OUTPUT_DIR [MODULE_DIR]: writes the golden files (.trace and
// .sound) of every .mod file in MODULE_DIR (default: the installed corpus)
// into OUTPUT_DIR.
// Run it (the golden-traces build target does) when a change of the
// engine's behaviour is intended, and name that change in the commit.
#include <fstream>
#include <iostream>

#include "tests/support/module_corpus.h"
#include "tests/golden/golden_trace.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: golden_trace OUTPUT_DIR [MODULE_DIR]\n";
        return argc == 2 ? 0 : 2;
    }
    const std::filesystem::path output = argv[1];
    const std::filesystem::path modules = argc == 3 ? argv[2] : korvan_test::kModuleDirectory;
    std::vector<std::string> names = korvan_test::ModulesIn(modules);
    if (names.empty()) {
        std::cerr << "golden_trace: no .mod files in " << modules << "\n";
        return 1;
    }
    std::filesystem::create_directories(output);
    for (const std::string& name : names) {
        const std::pair<const char*, std::string> files[] = {
            {".trace", korvan_test::TraceModule(modules / name)},
            {".sound", korvan_test::SoundOfModule(modules / name)},
        };
        for (const auto& [extension, text] : files) {
            const std::filesystem::path file = korvan_test::GoldenFile(output, name, extension);
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            if (!out) {
                std::cerr << "golden_trace: cannot write " << file << "\n";
                return 1;
            }
            std::cout << file.string() << "\n";
        }
    }
    return 0;
}
