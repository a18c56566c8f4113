// A host program for the runner's tests: names and a terminal preference
// filled in, the image and the entry the test's own.
#pragma once

#include <string>
#include <utility>

#include "host/run/program.h"

namespace host {

inline ProgramInfo TestProgram(std::string name, std::string title, std::function<pc::ProgramImage()> image,
                               std::function<void(pc::Machine&, const pc::LoadedProgram&)> entry) {
    ProgramInfo program;
    program.name = std::move(name);
    program.title = std::move(title);
    program.version = "0.1";
    program.summary = "A test program";
    program.preferred = ProgramInfo::Preferred::Terminal;
    program.image = std::move(image);
    program.entry = std::move(entry);
    return program;
}

}  // namespace host
