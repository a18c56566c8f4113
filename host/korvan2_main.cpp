// The player KORVAN2 as a host program: its image and entry on the virtual PC.
#include "host/run/player_drive.h"
#include "host/run/program.h"
#include "host/run/modules.h"
#include "player/program.h"
#include "player/program_image.h"
#include "korvan_version.h"

// Describes the program in a ProgramInfo and leaves the run to RunProgram, whose result is the
// process's exit code.
int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "korvan2";
    info.title = "Korvan II";
    info.version = host::kKorvanVersion;
    info.summary = "Korvan II: plays a four-channel music module under its player screen";
    info.preferred = host::ProgramInfo::Preferred::Window;
    info.playsModules = true;
    info.prepare = host::PreparePlayerDrive;
    info.helpNote = host::kPlayerDriveHelp;
    info.driveFiles = {"KORVAN2.DAT", "KORVAN2.CMT"};
    // Stored as a function, like the entry below, so nothing is built or started until the holder
    // of info calls it. Neither captures anything from main.
    info.image = [] { return player::BuildProgramImage(); };
    info.openRecording = host::OpenRecordingModule;
    info.entry = [](pc::Machine& machine, const pc::LoadedProgram& loaded) { player::RunKorvan2(machine, loaded); };
    return host::RunProgram(info, argc, argv);
}
