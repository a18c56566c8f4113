// The runner end to end, headless, with a small program of the test's own:
// it writes to video memory, prints through DOS, plays DAC bytes through the
// Sound Blaster at divisor 97, and exits with the number on its command line.
#include "host/run/program.h"

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/engine_state.h"
#include "host/output/png_writer.h"
#include "host/output/wav_writer.h"
#include "tests/host/test_program.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

// Base port of the emulated card; the reset port is at + 6 and the command port at + 0x0C.
constexpr std::uint16_t kSb = 0x220;
// DOS prints up to the '$' and does not print the '$' itself.
constexpr char kMessage[] = "Tiny says hi$";

// The factor 37 is odd, so the first 256 samples take every byte value once (11, 48, 85, ...). A
// byte that is lost, doubled or changed on its way to the recording therefore shows up in a
// comparison.
std::vector<std::uint8_t> TinySamples() {
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 300; ++i) samples.push_back(std::uint8_t(i * 37 + 11));
    return samples;
}

void WriteText(pc::Machine& machine, int row, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A text cell is two bytes, the character and then its colour, so only even offsets are
        // written and the colours stay as they were. Column 4 of row 0 is at offset 8.
        machine.memory.Write8(0xB800, std::uint16_t((row * 80 + int(i)) * 2), std::uint8_t(text[i]));
    }
}

void SbWrite(pc::Machine& machine, std::uint8_t value) {
    // Bit 7 of this port is set while the card cannot take a byte; commands and their data both
    // have to wait for it.
    while (machine.In(kSb + 0x0C) & 0x80) {}
    machine.Out(kSb + 0x0C, value);
}

// Reads the exit code from the command tail (" 42" -> 42).
std::uint8_t TailNumber(pc::Machine& machine, const pc::LoadedProgram& loaded) {
    // DOS keeps the length of the command tail at offset 0x80 of the program's PSP and its text
    // from 0x81.
    const int length = machine.memory.Read8(loaded.pspSegment, 0x80);
    int value = 0;
    for (int i = 0; i < length; ++i) {
        const char c = char(machine.memory.Read8(loaded.pspSegment, std::uint16_t(0x81 + i)));
        // Characters that are not digits are skipped, so the leading blank does no harm and an
        // empty tail gives 0.
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    }
    return std::uint8_t(value);
}

// The default program of these tests. Its times are what they rely on: the message is on the
// screen and the sound has been played well before 0.5 s, "World" appears at 1 s, and the program
// exits at 2 s of virtual time.
void TinyEntry(pc::Machine& machine, const pc::LoadedProgram& loaded) {
    WriteText(machine, 0, "Hello");
    // The image holds nothing but the message, so it starts at offset 0 of the image segment.
    machine.dos.PrintString({0, loaded.imageSegment});
    // Sound Blaster reset and speaker on, timer 0 at divisor 97.
    machine.Out(kSb + 6, 1);
    // Time is counted in timer ticks; 4 of them are about 3.4 microseconds, and the card wants its
    // reset line held for at least 3.
    machine.Elapse(4);
    machine.Out(kSb + 6, 0);
    SbWrite(machine, 0xD1);
    // Selects timer 0 with the low byte of the divisor first, then the high byte, so 97 and 0 make
    // 97.
    machine.Out(0x43, 0x34);
    machine.Out(0x40, 97);
    machine.Out(0x40, 0);
    for (const std::uint8_t sample : TinySamples()) {
        // 0x10 is the command for one direct DAC byte, so it is sent again before each sample.
        // Waiting 97 ticks after each one plays them at the timer's rate; all 300 take 29100
        // ticks, about 24 ms.
        SbWrite(machine, 0x10);
        SbWrite(machine, sample);
        machine.Elapse(97);
    }
    machine.Out(0x43, 0x34);
    // A divisor of 0 counts as 65536, the rate a PC starts with.
    machine.Out(0x40, 0);
    machine.Out(0x40, 0);
    machine.ElapseUntil(pc::kPitHz);  // one second
    WriteText(machine, 0, "World");
    machine.ElapseUntil(2 * pc::kPitHz);
    machine.dos.Exit(TailNumber(machine, loaded));
}

ProgramInfo Tiny() {
    return TestProgram(
        "tiny", "Tiny",
        [] {
            pc::ProgramImage image;
            // The - 1 drops the closing zero of the C string but keeps the '$' that DOS needs.
            image.bytes.assign(kMessage, kMessage + sizeof kMessage - 1);
            image.extraParagraphs = 16;
            return image;
        },
        TinyEntry);
}

class RunProgramTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs a whole program in this process as if started from a shell, and returns its exit code.
    // What it printed replaces out_ and err_, so a test has to look at them before the next Run.
    int Run(std::vector<std::string> words, const ProgramInfo& program = Tiny()) {
        words.insert(words.begin(), program.name);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = RunProgram(program, int(words.size()), argv.data());
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    static std::string ReadText(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    korvan_test::ScratchDirectory scratch_{"korvan-run"};
    // Declared after scratch_, from which it is initialized.
    const std::filesystem::path dir_ = scratch_.Path();
    std::string out_, err_;
};

TEST_F(RunProgramTest, ExitCodeAndTailPassThrough) {
    // The number is not an option, so it goes to the program as its command tail and comes back as
    // the exit code. With no tail, TailNumber gives 0.
    EXPECT_EQ(Run({"--headless", "42"}), 42);
    EXPECT_EQ(Run({"--headless"}), 0);
    EXPECT_EQ(Run({"--headless", "--", "7"}), 7);
}

TEST_F(RunProgramTest, LastTextScreenIsPrintedAtExit) {
    ASSERT_EQ(Run({"--headless"}), 0);
    // The DOS message went through the teletype over "Hello" on row 0, and
    // "World" was written over its start later; the cursor is on row 0.
    EXPECT_EQ(out_, "Worldsays hi\n");
    EXPECT_EQ(out_.find('\x1b'), std::string::npos);  // not a terminal: no colours
}

TEST_F(RunProgramTest, UntilStopsTheRunWithCode124) {
    // The limit falls before the program's own exit at 2 s, so 124 takes the place of 42, and
    // before 1 s, so the screen still shows the whole message.
    EXPECT_EQ(Run({"--headless", "--until", "0.5", "42"}), 124);
    EXPECT_NE(err_.find("time limit"), std::string::npos) << err_;
    EXPECT_NE(err_.find("0.500"), std::string::npos) << err_;
    EXPECT_EQ(out_, "Tiny says hi\n");
}

TEST_F(RunProgramTest, UntilZeroStopsBeforeTheProgramRuns) {
    EXPECT_EQ(Run({"--headless", "--until", "0", "42"}), 124);
    EXPECT_NE(err_.find("time limit"), std::string::npos) << err_;
    EXPECT_EQ(out_, "");  // the screen as the BIOS cleared it
}

TEST_F(RunProgramTest, CapturesAreTakenAtTheirVirtualTimes) {
    // The captures at 0.5 s and 1.5 s lie on either side of the moment "World" is written. The one
    // at 9 s is never reached, because the program ends at 2 s: it is reported, but the run still
    // ends with 0.
    ASSERT_EQ(Run({"--headless", "--capture", "0.5:" + Path("early.txt"), "--capture", "1.5:" + Path("late.txt"),
                   "--capture", "0.5:" + Path("early.png"), "--capture", "9:" + Path("never.txt")}),
              0);
    EXPECT_EQ(ReadText(Path("early.txt")).substr(0, 13), "Tiny says hi ");
    EXPECT_EQ(ReadText(Path("late.txt")).substr(0, 13), "Worldsays hi ");
    const std::string late = ReadText(Path("late.txt"));
    // One line for each of the 25 rows, blank ones included.
    EXPECT_EQ(std::count(late.begin(), late.end(), '\n'), 25);
    std::string why;
    const RgbImage picture = ReadPng(Path("early.png"), why);
    // 80 columns of 9 pixels by 25 rows of 16.
    ASSERT_EQ(picture.width, 720) << why;
    ASSERT_EQ(picture.height, 400);
    // The T of "Tiny": its stem is grey on black.
    bool lit = false;
    // Searches the 16 lines of the first character cell at x = 3 instead of fixing one line, so
    // the exact shape of the letter does not matter.
    for (int y = 0; y < 16; ++y) lit = lit || picture.Pixel(3, y) == RgbImage::Rgb{170, 170, 170};
    EXPECT_TRUE(lit);
    EXPECT_FALSE(std::filesystem::exists(Path("never.txt")));
    EXPECT_NE(err_.find("never.txt"), std::string::npos) << err_;
}

TEST_F(RunProgramTest, TextCaptureInGraphicsModeWritesNothing) {
    ProgramInfo program = Tiny();
    program.entry = [](pc::Machine& machine, const pc::LoadedProgram&) {
        // Mode 0x13 is 320 by 200 with no text cells, so only the picture can be captured. The run
        // still ends with 0, and the entry may simply return without calling DOS to exit.
        machine.bios.SetVideoMode(0x13);
        machine.ElapseUntil(pc::kPitHz);
    };
    ASSERT_EQ(Run({"--headless", "--capture", "0.5:" + Path("g.txt"), "--capture", "0.5:" + Path("g.png")}, program),
              0);
    EXPECT_FALSE(std::filesystem::exists(Path("g.txt")));
    EXPECT_NE(err_.find("graphics mode"), std::string::npos) << err_;
    std::string why;
    EXPECT_EQ(ReadPng(Path("g.png"), why).width, 320) << why;
    EXPECT_EQ(out_, "");  // no text screen to leave behind
}

TEST_F(RunProgramTest, WavHoldsEveryDacByteBitExact) {
    ASSERT_EQ(Run({"--headless", "--wav", Path("out.wav")}), 0);
    const std::string bytes = ReadText(Path("out.wav"));
    const auto samples = TinySamples();
    // 1193182 / 97 is 12300.845, which the header holds rounded to 12301. The 300 samples are an
    // even number, so no padding byte follows them.
    std::vector<std::uint8_t> expected = WavHeader(12301, std::uint32_t(samples.size()));
    expected.insert(expected.end(), samples.begin(), samples.end());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST_F(RunProgramTest, WavHeaderIsCompleteAfterATimeLimit) {
    // 0.001 s is about 1193 ticks, room for some 12 samples at 97 ticks each, so the recording is
    // cut off inside the sound.
    ASSERT_EQ(Run({"--headless", "--until", "0.001", "--wav", Path("cut.wav")}), 124);
    const std::string bytes = ReadText(Path("cut.wav"));
    ASSERT_GE(bytes.size(), 44u);
    // The data size is a little-endian number at offset 40. Its two low bytes are enough here, as
    // fewer than 300 samples are expected.
    const std::uint32_t count = std::uint8_t(bytes[40]) | std::uint8_t(bytes[41]) << 8;
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, TinySamples().size());
    // A RIFF chunk is padded to an even length: 11 samples would take 12 bytes, while the header
    // still says 11.
    EXPECT_EQ(bytes.size(), 44u + count + (count & 1));
    const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 44);
    EXPECT_EQ(header, WavHeader(12301, count));
}

TEST_F(RunProgramTest, RunsAreRepeatable) {
    ASSERT_EQ(Run({"--headless", "--wav", Path("a.wav"), "--capture", "0.5:" + Path("a.png")}), 0);
    ASSERT_EQ(Run({"--headless", "--wav", Path("b.wav"), "--capture", "0.5:" + Path("b.png")}), 0);
    // Virtual time does not depend on the host's speed, so two runs must agree byte for byte and
    // not just roughly.
    EXPECT_EQ(ReadText(Path("a.wav")), ReadText(Path("b.wav")));
    EXPECT_EQ(ReadText(Path("a.png")), ReadText(Path("b.png")));
}

TEST_F(RunProgramTest, ScriptedKeysReachTheProgram) {
    ProgramInfo program = Tiny();
    program.entry = [](pc::Machine& machine, const pc::LoadedProgram&) {
        // A key has its ASCII code in the low byte and its scan code in the high one; 0x011B is
        // Esc. The program exits with 5 only if both keys and the time are right.
        const std::uint16_t first = machine.bios.WaitKey();
        const std::uint16_t second = machine.bios.WaitKey();
        // 'A' typed with Shift at 0.25 s, then Esc at 1 s.
        machine.dos.Exit(
            std::uint8_t((first & 0xFF) == 'A' && second == 0x011B && machine.Now() >= pc::kPitHz ? 5 : 1));
    };
    // The keys are given out of order on purpose: they must arrive by their times, not by their
    // places in the list.
    EXPECT_EQ(Run({"--headless", "--keys", "1:esc,0.25:\"A\""}, program), 5);
}

TEST_F(RunProgramTest, CtrlCEndsAHeadlessRunWithItsSoundKept) {
    ProgramInfo program = Tiny();
    program.entry = [](pc::Machine& machine, const pc::LoadedProgram&) {
        machine.Out(0x43, 0x34);  // the sample rate of the recording: divisor 97
        machine.Out(0x40, 97);
        machine.Out(0x40, 0);
        // Writes 100 bytes to the parallel port, whose data bytes are recorded like those of the
        // Sound Blaster. No time passes between them, so the count alone decides the size of the
        // file.
        for (int i = 0; i < 100; ++i) machine.Out(0x378, std::uint8_t(i));
        // The signal is raised in the test's own process, so the runner must have its handler in
        // place while the program runs. The run then ends inside ElapseUntil with 130, which is
        // 128 plus the signal's number 2, and not with the 0 below.
        std::raise(SIGINT);                    // the user presses Ctrl+C
        machine.ElapseUntil(60 * pc::kPitHz);  // a run that would go on for a minute
        machine.dos.Exit(0);
    };
    EXPECT_EQ(Run({"--headless", "--wav", Path("int.wav")}, program), 130);
    EXPECT_NE(err_.find("interrupted"), std::string::npos) << err_;
    const std::string bytes = ReadText(Path("int.wav"));
    ASSERT_EQ(bytes.size(), 44u + 100u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 44), WavHeader(12301, 100));
}

TEST_F(RunProgramTest, MachineFaultEndsWithCode3) {
    ProgramInfo program = Tiny();
    // A far call to an address where this program has no routine.
    program.entry = [](pc::Machine& machine, const pc::LoadedProgram&) { machine.CallRoutine({0x1234, 0x5678}); };
    EXPECT_EQ(Run({"--headless"}, program), 3);
    EXPECT_NE(err_.find("machine fault"), std::string::npos) << err_;
}

TEST_F(RunProgramTest, UsageErrorsAndHelp) {
    // Refused while the command line is read, so --headless is not needed: no machine is started.
    EXPECT_EQ(Run({"--keys", "1:nokey"}), 2);
    EXPECT_NE(err_.find("nokey"), std::string::npos) << err_;
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out_.find("--capture"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(out_, "tiny 0.1\n");
}

// What the player does at a row tick: tells the row observer the host
// attached, if any.
void RowTick(pc::Machine& machine, int order, int row, int speed) {
    // The cast gives null both when there is no observer and when the observer does not watch
    // rows; in either case nothing is reported.
    if (auto* rows = dynamic_cast<engine::RowObserver*>(machine.GetDebugObserver())) rows->RowTick(order, row, speed);
}

TEST_F(RunProgramTest, TraceRowsFileIsWritten) {
    ProgramInfo program = Tiny();
    program.entry = [](pc::Machine& machine, const pc::LoadedProgram&) {
        RowTick(machine, 0, 0, 6);
        RowTick(machine, 0, 1, 6);
    };
    ASSERT_EQ(Run({"--headless", "--trace-rows", Path("rows.txt")}, program), 0);
    EXPECT_EQ(ReadText(Path("rows.txt")), "0 0 6\n0 1 6\n");
}

// The length 12 is passed because a plain C string would end at the first zero. 12 + 1068 puts
// "M.K." at offset 1080, where a module has its signature.
const std::string kModuleBytes = std::string("a module\0\0\0\0", 12) + std::string(1068, '\x01') + "M.K.";

TEST_F(RunProgramTest, OutputsNeverReplaceTheModule) {
    const std::string module = Path("song.mod");
    std::ofstream(module, std::ios::binary) << kModuleBytes;
    const struct {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"wav_named_after_the_module", {"--headless", "--wav", module, module}},
        {"trace_named_after_the_module", {"--headless", "--trace-rows", module, module}},
        {"forced", {"--headless", "--force", "--wav", module, module}},
        {"module_by_its_drive_c_name", {"--headless", "--dir", dir_.string(), "--wav", module, "SONG.MOD"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.words), 2) << c.name;
        EXPECT_NE(err_.find("this run reads"), std::string::npos) << c.name << ": " << err_;
        // One line and no more: the refusal must come before anything else is reported.
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << c.name << ": " << err_;
        EXPECT_EQ(ReadText(module), kModuleBytes) << c.name;
        // Counts the folder's entries; the module must be the only one, with no partial or
        // temporary output beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1)
            << c.name << ": a file was left beside the module";
    }
}

TEST_F(RunProgramTest, OutputOverAFileOfAnotherKindNeedsForce) {
    const std::string notes = Path("notes.wav");
    std::ofstream(notes) << "not a recording\n";
    // Refused because the content is not a recording, although the name ends in .wav; the file
    // must be left as it was.
    EXPECT_EQ(Run({"--headless", "--wav", notes}), 2);
    EXPECT_NE(err_.find("--force"), std::string::npos) << err_;
    EXPECT_EQ(ReadText(notes), "not a recording\n");
    EXPECT_EQ(Run({"--headless", "--force", "--wav", notes}), 0);
    EXPECT_EQ(ReadText(notes).substr(0, 4), "RIFF");
    EXPECT_EQ(Run({"--headless", "--wav", notes}), 0);  // a WAV now: replaced without asking
}

TEST_F(RunProgramTest, FailedOutputsEndWithCode4AndALineNamingTheFile) {
    ProgramInfo program = Tiny();
    program.entry = [](pc::Machine& machine, const pc::LoadedProgram& loaded) {
        // Reports one row so that the row trace has something to write; Tiny by itself reports
        // none.
        RowTick(machine, 0, 0, 6);
        TinyEntry(machine, loaded);
    };
    // Writes to /dev/full fail for want of space. The links give it names ending in .png and .txt,
    // which choose the kind of capture.
    std::filesystem::create_symlink("/dev/full", Path("full.png"));
    std::filesystem::create_symlink("/dev/full", Path("full.txt"));
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string file;
    } cases[] = {
        {"wav", {"--wav", "/dev/full"}, "/dev/full"},
        {"row_trace", {"--trace-rows", "/dev/full"}, "/dev/full"},
        {"picture_capture", {"--capture", "0.5:" + Path("full.png")}, "full.png"},
        {"text_capture", {"--capture", "0.5:" + Path("full.txt")}, "full.txt"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "--headless");
        EXPECT_EQ(Run(words, program), 4) << c.name;
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << c.name << ": " << err_;
        EXPECT_NE(err_.find("cannot write"), std::string::npos) << c.name << ": " << err_;
        EXPECT_NE(err_.find(c.file), std::string::npos) << c.name << ": " << err_;
        EXPECT_NE(err_.find("No space left on device"), std::string::npos) << c.name << ": " << err_;
    }
    // The time limit is a normal end: a lost output still fails it.
    EXPECT_EQ(Run({"--headless", "--until", "1", "--wav", "/dev/full"}, program), 4);
}

}  // namespace
}  // namespace host
