// Sentrel, the integrity checker, on the virtual PC: sums the player's
// program file and data file, compares each with the sum stored in the
// checker, shows the outcome per file and a verdict, and ends on its
// closing screen. Exit code 0 when both files are intact, 1 otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "checker/block_file.h"
#include "checker/checksum.h"
#include "checker/console.h"
#include "checker/screen_unit.h"
#include "pc/machine.h"

namespace checker {

// Attributes of the checker's screens.
namespace attr {
inline constexpr std::uint8_t kBackground = 0x19;  // bright blue on blue
inline constexpr std::uint8_t kPanel = 0x7F;       // bright white on grey
inline constexpr std::uint8_t kHighlight = 0x7E;   // yellow on grey
inline constexpr std::uint8_t kChecking = 0xFF;    // blinking bright white on grey
inline constexpr std::uint8_t kFailMark = 0xF4;    // blinking red on grey
inline constexpr std::uint8_t kErrorPanel = 0x4F;  // bright white on red
inline constexpr std::uint8_t kGoodPanel = 0x2F;   // bright white on green
}  // namespace attr

inline constexpr std::uint8_t kFullBlock = 0xDB;
inline constexpr char kCheckMark = '\xFB';
inline constexpr int kFileCount = 2;
inline constexpr std::array<std::string_view, kFileCount> fileNames = {"KORVAN2.EXE", "KORVAN2.DAT"};

inline constexpr std::string_view kTitle = "Sentrel V1.1";
inline constexpr std::string_view kAuthor = "Mirelith Software";
inline constexpr std::string_view kYear = "1993";
inline constexpr std::string_view kHeaderTitle = "Mirelith Software Integrity Check";
inline constexpr std::string_view kHeaderNotice = "Verifies your copy of Korvan II";
inline constexpr std::string_view kPleaseWait = "Checking files please wait ...";
inline constexpr std::string_view kReportedErrors = "Sentrel reported errors during file check!";
inline constexpr std::string_view kAllIntact = "Sentrel reports all files to be intact!";
inline constexpr std::string_view kPressAnyKey = "Press any key to return to DOS ...";
inline constexpr std::string_view kErrorTitle = "SENTREL VALIDATION ERROR!";
inline constexpr std::string_view kSuccessTitle = "SENTREL VALIDATION SUCCESSFUL";

inline constexpr std::uint8_t kExitIntact = 0;
inline constexpr std::uint8_t kExitErrors = 1;

// Told each time the checker starts to wait for a fresh key press, after
// the keys typed before are discarded: a host with nobody at the keyboard
// answers the wait then, however long the summing took. The host hands it to
// the checker as the machine's debug observer.
class KeyWaitObserver : public pc::DebugObserver {
public:
    virtual void WaitingForKey() = 0;
};

class Program {
public:
    Program(pc::Machine& machine, const pc::LoadedProgram& loaded);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The whole run; ends through DOS (pc::ProgramExit).
    [[noreturn]] void Run();

    // The expected sums (unscrambled in place) and lengths from the image.
    void UnscrambleSums();
    void ShowStatus(std::string_view message);
    // Waits for a fresh key press; keys typed before are discarded, and so
    // is the one pressed.
    void WaitKey();
    // Sums file `index` (0 or 1) and shows its row; a file of another
    // length than stamped fails like one of another sum.
    void CheckFile(int index);
    void ShowVerdict();

    pc::FarPtr Data(std::uint16_t offset) const { return {offset, dataSegment}; }

    std::uint16_t dataSegment;
    std::uint16_t stackSegment;
    std::array<std::string, kFileCount> expectedSums;
    std::array<std::uint32_t, kFileCount> expectedLengths{};
    std::array<FileSum, kFileCount> foundSums;  // as CheckFile found them
    std::string heldValue;
    std::uint8_t errorFound = 0;

    pc::Machine& machine;
    Console console;
    FileLibrary files;
    ScreenUnit screen;
    Checksum checksum;
};

// The entry the host calls once DOS has loaded BuildProgramImage().
void RunSentrel(pc::Machine& machine, const pc::LoadedProgram& loaded);

}  // namespace checker
