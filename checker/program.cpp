/*
 * Checks two files against the sums and lengths stored in the program image and reports the result
 * on screen and as an exit code. Run decodes the stored values before CheckFile compares against
 * them; CheckFile draws one row per file and sets errorFound, from which ShowVerdict picks its
 * panel and Run the exit code. All drawing shares the screen's currentAttr, so a method that
 * changes it has to leave the colour that the next one expects.
 */
#include "checker/program.h"

#include "checker/program_image.h"

namespace checker {
namespace {

// Rows are absolute screen rows and must lie inside the panel that ShowVerdict draws, 11 to 22 for
// errors and 11 to 16 for success. Rows missing from a table, such as 16 and 20, stay blank as
// spacing.
struct PanelLine {
    std::uint8_t row;
    std::string_view text;
};
constexpr std::uint8_t kVerdictColumn = 11;
constexpr PanelLine kErrorLines[] = {
    {13, "Sentrel has diagnosed these files as"},   {14, "having been tampered with and are"},
    {15, "therefore deemed unsafe to run."},        {17, "Please report this to Mirelith Software"},
    {18, "along with information as to where you"}, {19, "obtained this copy."},
    {21, "Thank you for your co-operation."},
};
constexpr PanelLine kSuccessLines[] = {
    {13, "All files seem intact and can be run with"},
    {14, "confidence that they are uninfected by"},
    {15, "virii or trojans."},
};

// A file row: the mark, the name, the checksum.
constexpr std::uint8_t kMarkColumn = 6;
constexpr std::uint8_t kNameColumn = 8;
constexpr std::uint8_t kSumColumn = 24;
constexpr std::uint8_t kFirstFileRow = 12;
constexpr std::string_view kSumBlanks = "        ";

}  // namespace

// The members are built in the order the class declares them: both segments must come before files
// and checksum, which take addresses in them, and console before screen, which keeps a reference
// to it.
Program::Program(pc::Machine& machine_, const pc::LoadedProgram& loaded)
    : dataSegment(loaded.imageSegment),
      stackSegment(std::uint16_t(loaded.imageSegment + ImageLayout::kStackParagraph)),
      machine(machine_),
      console(machine_),
      files(machine_, {ImageLayout::kReportArea, dataSegment}),
      screen(machine_, console),
      checksum(machine_, files, {ImageLayout::kChecksumFrame, stackSegment}) {}

// Must run just once per loaded image: each digit is written back decoded, so a second pass would
// subtract the offset again and spoil the sums. A stored CDh, for example, becomes 30h, the
// character 0.
void Program::UnscrambleSums() {
    pc::Memory& memory = machine.memory;
    for (int file = 0; file < kFileCount; ++file) {
        std::string& sum = expectedSums[std::size_t(file)];
        sum.clear();
        for (int i = 0; i < 4; ++i) {
            const auto offset = std::uint16_t(ImageLayout::kStoredSums + file * 4 + i);
            const auto digit = std::uint8_t(memory.Read8(dataSegment, offset) - kStampOffset);
            memory.Write8(dataSegment, offset, digit);
            sum.push_back(char(digit));
        }
        std::uint32_t length = 0;
        // Going from the last byte to the first rebuilds the little-endian value: 34 12 00 00
        // gives 1234h.
        for (int i = 3; i >= 0; --i) {
            length = length << 8 | memory.Read8(dataSegment, std::uint16_t(ImageLayout::kStoredLengths + file * 4 + i));
        }
        expectedLengths[std::size_t(file)] = length;
    }
}

// The bar and title take whatever attribute the caller left, so kPanel should be current on entry.
// It is current again on return, which is why ShowVerdict picks its panel colour after this call.
void Program::ShowStatus(std::string_view message) {
    screen.ClearArea(1, 25, 80, 25);
    screen.WriteAt(2, 25, kTitle);
    screen.currentAttr = attr::kHighlight;
    screen.WriteAt(30, 25, message);
    screen.currentAttr = attr::kPanel;
}

void Program::WaitKey() {
    screen.FlushKeys();
    // The observer is told only after the flush, since a key it supplied earlier would be thrown
    // away. Without an observer of this type the cast gives null and the loop simply waits.
    if (auto* observer = dynamic_cast<KeyWaitObserver*>(machine.GetDebugObserver())) observer->WaitingForKey();
    while (!screen.KeyWaiting()) {}
    screen.FlushKeys();
}

void Program::CheckFile(int index) {
    const auto row = std::uint8_t(kFirstFileRow + index);
    const std::string_view name = fileNames[std::size_t(index)];
    screen.WriteAt(kNameColumn, row, name);
    screen.currentAttr = attr::kChecking;
    screen.WriteAt(kSumColumn, row, "Checking");
    screen.currentAttr = attr::kPanel;
    const FileSum sum = checksum.FileChecksum(name);
    foundSums[std::size_t(index)] = sum;
    heldValue = sum.digits;
    // Eight blanks cover the whole of "Checking"; the four digits alone would leave "king"
    // standing after them.
    screen.WriteAt(kSumColumn, row, kSumBlanks);
    // A file that cannot be read fails even if its expected sum were FFFF,
    // and a genuine FFFF that matches passes: the mark follows the comparison.
    // Zero bytes appended leave the sum as it was: the length tells them.
    const bool failed = !sum.readable || heldValue != expectedSums[std::size_t(index)] ||
                        sum.length != expectedLengths[std::size_t(index)];
    if (failed) {
        screen.currentAttr = attr::kHighlight;
        screen.WriteAt(kSumColumn, row, heldValue);
        screen.currentAttr = attr::kPanel;
        // Nothing clears this again, so one bad file decides the verdict even when the next one
        // passes.
        errorFound = 1;
        screen.currentAttr = attr::kFailMark;
        screen.WriteAt(kMarkColumn, row, "X");
        screen.currentAttr = attr::kPanel;
    } else {
        screen.WriteAt(kSumColumn, row, heldValue);
        screen.WriteAt(kMarkColumn, row, std::string_view(&kCheckMark, 1));
    }
}

void Program::ShowVerdict() {
    // The screen is saved after the status line is written but before the panel is drawn, so
    // restoring it uncovers the file rows with their marks. The first key press removes the panel,
    // the second leaves for the closing screen.
    const pc::FarPtr buffer = Data(ImageLayout::kScreenBuffer);
    if (errorFound == 1) {
        ShowStatus(kReportedErrors);
        screen.SaveScreen(buffer);
        screen.currentAttr = attr::kErrorPanel;
        screen.DrawPanel(10, 11, 55, 22, kErrorTitle);
        for (const PanelLine& line : kErrorLines) screen.WriteAt(kVerdictColumn, line.row, line.text);
    } else {
        ShowStatus(kAllIntact);
        screen.PlayChime();
        screen.SaveScreen(buffer);
        screen.currentAttr = attr::kGoodPanel;
        screen.DrawPanel(10, 11, 55, 16, kSuccessTitle);
        for (const PanelLine& line : kSuccessLines) screen.WriteAt(kVerdictColumn, line.row, line.text);
    }
    WaitKey();
    screen.RestoreScreen(buffer);
    screen.currentAttr = attr::kPanel;
    ShowStatus(kPressAnyKey);
    WaitKey();
}

void Program::Run() {
    // This comes first because it fills the row table that positioned writes depend on. The cursor
    // is hidden only after the mode is set, as setting a mode gives it its default shape back.
    screen.InitScreenUnit();
    machine.bios.SetVideoMode(ScreenUnit::kColourTextMode);
    UnscrambleSums();
    screen.SetCursorVisible(false);
    screen.FillScreen(kFullBlock, attr::kBackground);
    screen.currentAttr = attr::kPanel;
    ShowStatus(kPleaseWait);
    screen.DrawPanel(5, 5, 45, 7, kHeaderTitle);
    screen.WriteAt(7, 6, kHeaderNotice);
    screen.DrawPanel(5, 10, 45, 14, "Validating");
    for (int index = 0; index < kFileCount; ++index) CheckFile(index);
    ShowVerdict();
    // A script can tell the verdict from the exit code; the screens say it too.
    screen.ClosingScreen(kTitle, kAuthor, kYear, errorFound == 1 ? kExitErrors : kExitIntact);
}

void RunSentrel(pc::Machine& machine, const pc::LoadedProgram& loaded) {
    Program program(machine, loaded);
    program.Run();
}

}  // namespace checker
