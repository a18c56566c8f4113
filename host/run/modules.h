// The program's optional parts, each a module in its lib/korvan2/modules folder
// loaded on first use: the window and terminal front ends (SDL, ncurses),
// the video recorder (FFmpeg) and the sound files, rate conversion and PNG
// pictures (libsndfile, libsoxr, libpng; host/output/media.h). A run that needs
// none of them maps none of their libraries. A program that links a part in
// (the tests do) uses it directly.
#pragma once

#include <memory>
#include <string>

#include "host/output/recording.h"

namespace host {

// The entry `name` of lib/korvan2/modules/<module>.so beside the running program;
// null with `why` when the module or the entry cannot be had.
void* ModuleEntry(const char* module, const char* name, std::string& why);

// ProgramInfo::openRecording for programs that record: the recorder module's.
std::unique_ptr<Recording> OpenRecordingModule(const RecordSettings& settings, const pc::Machine& machine,
                                               std::string& why);

}  // namespace host
