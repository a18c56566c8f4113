/*
 * Runs the checker inside the test process on a virtual PC and compares its text screens with
 * files. Keys, snapshots and the time limit are queued as events in virtual time, so a test sets
 * them up before it calls Run. Run loads the program image built from the stamp and turns each way
 * of ending into an exit code or nullopt. Screens are compared as printable characters and
 * attribute letters, with the same mapping for writing a file and for checking against it.
 */
#include "tests/checker/checker_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "checker/program.h"

namespace checker_test {
namespace {

// The release code is the press code with bit 7 set.
constexpr std::uint8_t kSpacePress = 0x39, kSpaceRelease = 0xB9;

// Takes the configuration by value, so the caller's copy keeps its own directory.
pc::MachineConfig OnDirectory(pc::MachineConfig config, const std::filesystem::path& directory) {
    config.dosDirectory = directory;
    return config;
}

// The characters of the screens as the files write them.
char Shown(std::uint8_t character) {
    // '#' and '~' stand for the bytes DBh and FBh; the real '#' and '~' therefore fall through to
    // '?' and cannot be mistaken for them.
    if (character == 0xDB) return '#';
    if (character == 0xFB) return '~';
    if (character >= 0x20 && character < 0x7F && character != '#' && character != '~') return char(character);
    return '?';
}

// The high four bits of an attribute are the background and the low four the foreground. Each
// letter must stay unique, or two colours would compare as equal.
const std::map<std::uint8_t, char>& AttributeLetters() {
    static const std::map<std::uint8_t, char> letters = {
        {0x07, '.'}, {0x19, 'b'}, {0x7F, 'w'}, {0x7E, 'y'}, {0xFF, 'W'}, {0xF4, 'R'},
        {0x08, 's'}, {0x4F, 'r'}, {0x4E, 'o'}, {0x2F, 'g'}, {0x2E, 'h'},
    };
    return letters;
}

char AttributeLetter(std::uint8_t attribute) {
    const auto found = AttributeLetters().find(attribute);
    // An attribute without a letter becomes '?', so a new colour on a screen needs an entry in the
    // table.
    return found == AttributeLetters().end() ? '?' : found->second;
}

}  // namespace

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Repeated(std::size_t count, std::uint8_t value) {
    return std::vector<std::uint8_t>(count, value);
}

// The four digits of the program come first, then the four of the data file: "0126" and "00FF"
// fill the array as 012600FF. A sum shorter than four characters makes at() throw.
checker::StoredStamp StampOf(std::string_view programSum, std::uint32_t programLength, std::string_view dataSum,
                             std::uint32_t dataLength) {
    std::array<std::uint8_t, 8> digits{};
    for (std::size_t i = 0; i < 4; ++i) {
        digits[i] = std::uint8_t(programSum.at(i));
        digits[4 + i] = std::uint8_t(dataSum.at(i));
    }
    return checker::ScrambleStamp(digits, {programLength, dataLength});
}

// Columns and rows count from 1, and a cell is a character byte followed by its attribute. Column
// 24 of row 13 is cell 12 * 80 + 23 = 983, at byte 1966. A count that passes column 80 runs on
// into the next row.
std::string Screen::Text(int column, int row, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int cell = (row - 1) * 80 + column - 1 + i;
        text.push_back(char(cells[std::size_t(cell * 2)]));
    }
    return text;
}

// The result owns its 4000 bytes, so it keeps that moment while the machine runs on.
Screen TakeScreen(const pc::Machine& machine, std::uint16_t segment) {
    Screen screen;
    const auto bytes = machine.memory.Bytes(segment, 0, screen.cells.size());
    std::copy(bytes.begin(), bytes.end(), screen.cells.begin());
    return screen;
}

static void WriteScreenFile(const Screen& screen, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::trunc);
    // The leading semicolon makes CompareWithFile skip this line when it counts to 50.
    out << "; " << file.stem().string() << ": 25 rows of characters, then 25 rows of attributes (see README)\n";
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) out << Shown(screen.Character(column, row));
        out << "\n";
    }
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) out << AttributeLetter(screen.Attribute(column, row));
        out << "\n";
    }
}

std::string CompareWithFile(const Screen& screen, const std::filesystem::path& file) {
    // Only the exact value "1" writes the file. The comparison then goes on and reads back what
    // was just written.
    if (const char* write = std::getenv("KORVAN_WRITE_SCREENS"); write && std::string(write) == "1") {
        WriteScreenFile(screen, file);
    }
    std::ifstream in(file);
    if (!in) return "cannot read " + file.string();
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == ';') continue;  // a comment
        lines.push_back(line);
    }
    if (lines.size() != 50) return file.string() + ": " + std::to_string(lines.size()) + " lines, not 25 + 25";
    std::ostringstream differences;
    int count = 0;
    for (int row = 1; row <= 25; ++row) {
        const std::string& characters = lines[std::size_t(row - 1)];
        // Attribute lines follow the 25 character lines, so row 1 has its attributes at index 25.
        const std::string& attributes = lines[std::size_t(row + 24)];
        for (int column = 1; column <= 80; ++column) {
            // A character line that is too short counts as filled with spaces, so trailing blanks
            // may be missing from the file. A missing attribute counts as '?' instead and differs
            // from every colour in the table.
            const char wantCharacter =
                std::size_t(column) <= characters.size() ? characters[std::size_t(column - 1)] : ' ';
            const char wantAttribute =
                std::size_t(column) <= attributes.size() ? attributes[std::size_t(column - 1)] : '?';
            const char gotCharacter = Shown(screen.Character(column, row));
            const char gotAttribute = AttributeLetter(screen.Attribute(column, row));
            if (gotCharacter != wantCharacter || gotAttribute != wantAttribute) {
                // Every differing cell is counted but only the first 20 are listed, which keeps
                // the message of a wholly different screen readable.
                if (++count <= 20) {
                    differences << "(" << column << ", " << row << "): '" << gotCharacter << "' " << gotAttribute
                                << ", expected '" << wantCharacter << "' " << wantAttribute << "\n";
                }
            }
        }
    }
    if (count > 20) differences << "... " << count << " cells differ in all\n";
    return differences.str();
}

CheckerRun::CheckerRun(const std::filesystem::path& directory, const checker::StoredStamp& stamp,
                       pc::MachineConfig config)
    : machine(OnDirectory(config, directory)), stamp_(stamp) {}

// The release follows 0.05 virtual seconds after the press.
void CheckerRun::Key(double seconds) {
    machine.keyboard.Queue(pc::SecondsToTicks(seconds), kSpacePress);
    machine.keyboard.Queue(pc::SecondsToTicks(seconds + 0.05), kSpaceRelease);
}

void CheckerRun::SnapshotAt(double seconds) {
    // The event holds a pointer to this object, which must stay in place until the event has run.
    machine.events.Add(pc::SecondsToTicks(seconds), [this](pc::Tick) { snapshots.push_back(TakeScreen(machine)); });
}

std::optional<int> CheckerRun::Run(double limitSeconds) {
    // The limit is an exception thrown from the event, which unwinds the running program and is
    // caught below.
    machine.events.Add(pc::SecondsToTicks(limitSeconds), [](pc::Tick) { throw pc::PowerOff{124, "time limit"}; });
    const pc::LoadedProgram loaded = machine.dos.LoadProgram(checker::BuildProgramImage(stamp_), "", "SENTREL");
    try {
        checker::RunSentrel(machine, loaded);
        // A program that simply returns counts as exit code 0; ProgramExit carries any other
        // ending with a code.
        return 0;
    } catch (const pc::ProgramExit& exit) {
        return exit.code;
    } catch (const pc::PowerOff&) {
        return std::nullopt;
    }
}

}  // namespace checker_test
