// golden_trace OUTPUT_DIR [MODULE_DIR]: writes the golden files (.trace and
// .sound) of every .mod file in MODULE_DIR (default: the installed corpus,
// if there is one) into OUTPUT_DIR, and without MODULE_DIR also those of our
// own modules (the demo song, the builder modules) into OUTPUT_DIR/own.
// Run it (the golden-traces build target does) when a change of the
// engine's behaviour is intended, and name that change in the commit.
#include <fstream>
#include <iostream>

#include "tests/golden/golden_trace.h"
#include "tests/golden/own_modules.h"
#include "tests/support/module_corpus.h"
#include "tests/support/scratch_directory.h"

namespace {

// Both golden files of `module` into `output`; false when one cannot be written.
bool WriteGoldens(const std::filesystem::path& module, const std::filesystem::path& output) {
    const std::string name = module.filename().string();
    const std::pair<const char*, std::string> files[] = {
        {".trace", korvan_test::TraceModule(module)},
        {".sound", korvan_test::SoundOfModule(module)},
    };
    for (const auto& [extension, text] : files) {
        const std::filesystem::path file = korvan_test::GoldenFile(output, name, extension);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::cerr << "golden_trace: cannot write " << file << "\n";
            return false;
        }
        std::cout << file.string() << "\n";
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: golden_trace OUTPUT_DIR [MODULE_DIR]\n";
        return argc == 2 ? 0 : 2;
    }
    const std::filesystem::path output = argv[1];
    const bool corpus = argc == 2;
    const std::filesystem::path modules = corpus ? korvan_test::kModuleDirectory : argv[2];
    const std::vector<std::string> names = korvan_test::ModulesIn(modules);
    if (names.empty() && !corpus) {
        std::cerr << "golden_trace: no .mod files in " << modules << "\n";
        return 1;
    }
    if (names.empty()) std::cerr << "golden_trace: no corpus in " << modules << "; only our own modules\n";
    std::filesystem::create_directories(output);
    for (const std::string& name : names) {
        if (!WriteGoldens(modules / name, output)) return 1;
    }
    if (!corpus) return 0;
    std::filesystem::create_directories(output / "own");
    korvan_test::ScratchDirectory scratch("korvan-golden");
    for (const std::string& name : korvan_test::OwnModuleNames()) {
        if (!WriteGoldens(korvan_test::WriteOwnModule(scratch.Path(), name), output / "own")) return 1;
    }
    return 0;
}
