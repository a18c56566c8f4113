// The player KORVAN2 in the page: the native program's image and entry, on
// the page's drive; the page is its window (web_front_end.h).
#include <sys/stat.h>

#include "host/run/program.h"
#include "player/program.h"
#include "player/program_image.h"
#include "korvan_version.h"
#include "web/web_drive.h"

int main(int argc, char** argv) {
    // Emscripten starts with a umask of 0777: every file made would be unreadable.
    ::umask(022);
    host::ProgramInfo info;
    info.name = "korvan2";
    info.title = "Korvan II";
    info.version = host::kKorvanVersion;
    info.summary = "Korvan II: plays a four-channel music module under its player screen";
    info.preferred = host::ProgramInfo::Preferred::Window;
    info.playsModules = true;
    info.prepare = web::UsePageDrive;
    info.image = [] { return player::BuildProgramImage(); };
    info.entry = [](pc::Machine& machine, const pc::LoadedProgram& loaded) { player::RunKorvan2(machine, loaded); };
    return host::RunProgram(info, argc, argv);
}
