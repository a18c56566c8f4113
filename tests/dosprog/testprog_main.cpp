// The machine's own test program as a host executable.
#include "host/run/program.h"
#include "tests/dosprog/test_program.h"

// Describes the program to the host runner and hands over its image builder and entry function as
// callbacks. RunProgram gets the command line untouched and supplies the exit code.
int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "testprog";
    info.title = "Korvan II machine test";
    info.version = "1.0";
    info.summary = "Exercises the virtual PC the way the player does: timer sound, retraces, a key, a file.";
    info.preferred = host::ProgramInfo::Preferred::Window;
    info.image = testprog::TestProgramImage;
    info.entry = testprog::TestProgramMain;
    return host::RunProgram(info, argc, argv);
}
