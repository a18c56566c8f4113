// Sentrel, the integrity checker, as a host program: its image (with the
// sums of the player program and data file this build made) and its entry.
#include <unistd.h>

#include <iostream>

#include "checker/program.h"
#include "checker/program_image.h"
#include "checker/stamp.h"
#include "host/run/options.h"
#include "host/run/program.h"
#include "host/run/shipped_files.h"
#include "korvan_version.h"

namespace {

// Without --dir the checker checks the files it came with: drive C: is the
// data folder, and both files are shown there read only from where they
// were built or installed.
void CheckShippedFiles(host::HostOptions& options) {
    if (options.dirGiven) return;
    const std::optional<host::ShippedFolders> folders = host::FindShippedFolders();
    if (!folders) return;
    std::error_code error;
    options.machine.dosDirectory = std::filesystem::is_directory(folders->data, error) ? folders->data : folders->bin;
    options.machine.shippedFiles = {{"KORVAN2.EXE", folders->Program("korvan2")}, {"KORVAN2.DAT", folders->DataFile()}};
}

bool Unattended(const host::HostOptions& options) {
    const bool headless = options.frontEnd == host::FrontEndKind::Headless ||
                          (options.frontEnd == host::FrontEndKind::Default && !isatty(STDOUT_FILENO));
    return headless && options.keys.empty();
}

// Unattended, with nobody to press the two keys, a run would wait for ever:
// a headless run without scripted keys answers each wait itself when the
// checker starts it, however long the summing took, so its verdict reaches
// the caller as the exit status.
class KeyWaitAnswerer : public checker::KeyWaitObserver {
public:
    explicit KeyWaitAnswerer(pc::Machine& machine) : machine_(machine) {}
    void WaitingForKey() override {
        constexpr std::uint8_t kSpacePress = 0x39, kSpaceRelease = 0xB9;
        const pc::Tick now = machine_.Now();
        machine_.keyboard.Queue(now + pc::SecondsToTicks(0.1), kSpacePress);
        machine_.keyboard.Queue(now + pc::SecondsToTicks(0.15), kSpaceRelease);
    }

private:
    pc::Machine& machine_;
};

std::unique_ptr<pc::DebugObserver> AnswerKeyWaits(pc::Machine& machine, const host::HostOptions& options) {
    if (!Unattended(options)) return nullptr;
    return std::make_unique<KeyWaitAnswerer>(machine);
}

// With the screen going to a file, the verdict's rows are not seen: one line
// on stderr names each file that did not match.
void ReportMismatches(const checker::Program& program) {
    if (isatty(STDOUT_FILENO)) return;
    for (std::size_t i = 0; i < checker::fileNames.size(); ++i) {
        const checker::FileSum& found = program.foundSums[i];
        const std::string& expected = program.expectedSums[i];
        const std::uint32_t length = program.expectedLengths[i];
        if (found.readable && found.digits == expected && found.length == length) continue;
        std::string line = "sentrel: " + std::string(checker::fileNames[i]);
        if (const auto file = program.machine.dos.HostPath(std::string(checker::fileNames[i]), true)) {
            line += " (" + file->string() + ")";
        }
        if (!found.readable) {
            line += " cannot be read: missing or unreadable";
        } else if (found.digits != expected) {
            line += " does not match: its sum is " + found.digits + ", " + expected + " expected";
        } else {
            line +=
                " does not match: " + std::to_string(found.length) + " bytes, " + std::to_string(length) + " expected";
        }
        std::cerr << line << "\n";
    }
}

void Prepare(host::HostOptions& options) { CheckShippedFiles(options); }

constexpr const char* kManual =
    "NAME\n"
    "    sentrel - check that the Korvan II program and data file are unaltered\n"
    "\n"
    "SYNOPSIS\n"
    "    sentrel [--terminal | --window | --headless] [--dir DIR] [HOST OPTIONS]\n"
    "\n"
    "DESCRIPTION\n"
    "    Sentrel sums every byte of KORVAN2.EXE (the korvan2 program) and of\n"
    "    KORVAN2.DAT (its data file), shows each sum as four hexadecimal digits\n"
    "    and compares it, and the file's length, with those this build stamped\n"
    "    into the checker. A row marked with a tick matches; an X marks a file\n"
    "    that was changed (another sum or length) or could not be read, its sum\n"
    "    in yellow. A green panel with a chime says both files are intact, a red\n"
    "    one that they are not. Press a key to leave the verdict, then another to\n"
    "    return to the prompt, where the closing screen stays.\n"
    "\n"
    "    Without --dir the checker reads the files that came with it: korvan2\n"
    "    beside sentrel and KORVAN2.DAT in the share/korvan2 folder beside that\n"
    "    (in the build tree and in an installed tree alike), read only. With\n"
    "    --dir DIR it checks the copy in DIR, and only what DIR holds.\n"
    "\n"
    "    It runs in the terminal when standard output is one, else headless;\n"
    "    --window shows it in a window. The chime needs --window or --terminal\n"
    "    and a sound device. A headless run without --keys presses the two keys\n"
    "    itself, so it ends with the verdict as its exit status. When standard\n"
    "    output is not a terminal, one line on standard error names each file\n"
    "    that did not match.\n"
    "\n"
    "OPTIONS\n";

constexpr const char* kManualEnd =
    "\n"
    "EXIT STATUS\n"
    "    0    both files are intact\n"
    "    1    a file was changed, is missing or cannot be opened\n"
    "    2    a usage error, or no window or terminal to be had\n"
    "    3    the virtual machine or the host failed\n"
    "    124  the --until time limit ended the run\n"
    "    5, 6, 29, 30 ...  a DOS error number: reading an opened file failed;\n"
    "         the report line says which file\n"
    "\n"
    "EXAMPLES\n"
    "    sentrel                              check this build or installation\n"
    "    sentrel --dir ~/dos/korvan           check a copy in a folder\n"
    "    sentrel --dir D >screen.txt          check D unattended (exit status)\n";

}  // namespace

int main(int argc, char** argv) {
    host::ProgramInfo info;
    info.name = "sentrel";
    info.title = "Sentrel";
    info.version = host::kKorvanVersion;
    info.summary = "Sentrel: checks the Korvan II program and data file";
    info.manual = kManual;
    info.manualEnd = kManualEnd;
    info.preferred = host::ProgramInfo::Preferred::Terminal;
    info.prepare = Prepare;
    info.driveFiles = {"KORVAN2.EXE", "KORVAN2.DAT"};
    info.image = [] { return checker::BuildProgramImage(checker::ShippedStamp()); };
    info.entry = [](pc::Machine& machine, const pc::LoadedProgram& loaded) {
        checker::Program program(machine, loaded);
        try {
            program.Run();
        } catch (const pc::ProgramExit&) {
            ReportMismatches(program);
            throw;
        }
    };
    info.observer = AnswerKeyWaits;
    return host::RunProgram(info, argc, argv);
}
