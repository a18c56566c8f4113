// Sentrel in the page: it checks the program and data file the page serves
// (the worker puts them on the page's drive as KORVAN2.EXE and KORVAN2.DAT)
// against the sums the native build stamped into it.
#include "checker/program.h"
#include "checker/program_image.h"
#include "checker/stamp.h"
#include <sys/stat.h>

#include "host/run/program.h"
#include "korvan_version.h"
#include "web/web_drive.h"

int main(int argc, char** argv) {
    // Emscripten starts with a umask of 0777: every file made would be unreadable.
    ::umask(022);
    host::ProgramInfo info;
    info.name = "sentrel";
    info.title = "Sentrel";
    info.version = host::kKorvanVersion;
    info.summary = "Sentrel: checks the Korvan II program and data file";
    info.preferred = host::ProgramInfo::Preferred::Terminal;
    info.prepare = [](host::HostOptions& options) {
        web::UsePageDrive(options);
        // The page is its screen (a terminal would be asked of standard output).
        if (options.frontEnd == host::FrontEndKind::Default) options.frontEnd = host::FrontEndKind::Window;
    };
    info.image = [] { return checker::BuildProgramImage(checker::ShippedStamp()); };
    info.entry = [](pc::Machine& machine, const pc::LoadedProgram& loaded) { checker::RunSentrel(machine, loaded); };
    return host::RunProgram(info, argc, argv);
}
