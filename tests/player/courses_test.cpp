// The player end to end on a fresh virtual PC: file play with a real module
// and with small ones, the fatal exit, the nothing-to-play course, keys, and
// the hardware handed back after every course.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "player/screen/built_in_picture.h"
#include "player/program_image.h"
#include "tests/player/mod_writer.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

// A looping note on every voice, at a different pitch each, changing pitch
// on every row of the pattern so the boxes stay busy.
void WriteBusyModule(const std::filesystem::path& file) {
    ModWriter writer(1024);
    writer.LoopWhole();
    const int periods[4] = {428, 339, 285, 214};
    // Neighbouring rows always differ in period: channel 0 runs 428, 436, 444, 452 and then starts
    // over at 428.
    for (int row = 0; row < 64; ++row)
        for (int channel = 0; channel < 4; ++channel)
            writer.SetCell(0, row, channel, {1, periods[channel] + (row % 4) * 8, 0, 0});
    writer.Write(file);
}

// Takes a second snapshot of the machine and compares it with the one from before the run, so
// run.before must have been filled by then. The program object is still needed after its run for
// the two hook flags.
void ExpectHandedBack(const PlayerRun& run) {
    Resources after = Resources::Take(*run.machine);
    EXPECT_EQ(after.vectors, run.before.vectors);
    EXPECT_EQ(after.picMask, run.before.picMask);
    EXPECT_EQ(after.timer0Count, run.before.timer0Count);
    // Only the two bits that gate timer 2 and drive the speaker are compared; the rest of the port
    // is not part of what is handed back.
    EXPECT_EQ(after.port61 & 0x03, run.before.port61 & 0x03);
    EXPECT_EQ(run.program->engine.timerHooked, 0);
    EXPECT_EQ(run.program->keyboard.KeyboardHandlerInstalled, 0);
}

// ASSERT_EQ stops at the first coloured entry but returns only from this helper; the calling test
// carries on.
void ExpectAllBlack(const std::array<pc::Vga::DacEntry, 256>& dac) {
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(dac[std::size_t(entry)], (pc::Vga::DacEntry{0, 0, 0})) << entry;
}

TEST(FilePlay, RealModulePlaysUnderThePlayerScreen) {
    std::filesystem::path module = RealModule();
    if (module.empty()) GTEST_SKIP() << "tecnoballz-data is not installed";
    PlayerRun run;
    std::filesystem::copy_file(module, run.directory / "AREA1.MOD");
    // The checks run inside a callback. If the run ended before its time came, they would be
    // skipped silently, and this flag turns that into a failure.
    bool checked = false;
    run.At(3.0, [&](player::Program& program) {
        checked = true;
        pc::Machine& machine = program.machine;
        // A failing ASSERT here leaves only the callback. The run goes on to the Esc key and ends
        // normally.
        ASSERT_TRUE(machine.vga.GraphicsMode());
        auto picture = player::BuiltInPicture();
        auto video = machine.memory.Bytes(0xA000, 0, 64000);
        int dots = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                std::uint8_t shown = video[std::size_t(y * 320 + x)];
                if (shown == picture[std::size_t(y * 320 + x)]) continue;
                // Only the trace differs from the picture: white, in its rows.
                ASSERT_EQ(shown, 1) << x << "," << y;
                ASSERT_TRUE(y >= 35 && y <= 162 && x <= 318) << x << "," << y;
                ++dots;
            }
        }
        // Without this a screen with no trace at all would pass, since the loop only judges the
        // pixels that differ.
        EXPECT_GT(dots, 100);
        const auto& dac = machine.vga.Dac();
        EXPECT_EQ(dac[117], dac[127]);
        EXPECT_EQ(program.engine.timerHooked, 1);
    });
    run.Key(4.0, kEscPress);
    run.Key(4.05, kEscRelease);
    EXPECT_EQ(run.Run(" AREA1"), 0);
    EXPECT_TRUE(checked);
    // Has to be an ASSERT, as front() and back() below are undefined on an empty list.
    ASSERT_FALSE(run.sound.dac.empty());
    // Sound runs from the start of playback until the Esc frame, at the
    // timer's sample rate of about 12300 a second.
    double seconds = double(run.sound.dac.back().time - run.sound.dac.front().time) / pc::kPitHz;
    // The timer divides its clock by 97, and 1193180 / 97 is about 12300.8 samples a second.
    EXPECT_NEAR(double(run.sound.dac.size()) / seconds, 1193180.0 / 97, 20);
    ExpectAllBlack(run.dacSpy->lastGraphicsDac);
    ExpectHandedBack(run);
}

TEST(FilePlay, FlashBoxesFollowTheVoicesOfARealModule) {
    std::filesystem::path module = RealModule();
    if (module.empty()) GTEST_SKIP() << "tecnoballz-data is not installed";
    PlayerRun run;
    std::filesystem::copy_file(module, run.directory / "SONG.MOD");
    // The steps of a run are taken by hand from here, so that the test can look at the voices
    // between two frames. Their order counts: the module has to be loaded before playback starts,
    // and the picture needs mode 13h.
    run.Load(" SONG");
    player::Program& program = *run.program;
    program.StartUp();
    player::CommandLine line = player::ReadCommandTail(program.machine.memory, program.pspSegment);
    ASSERT_EQ(program.engine.LoadModule({line.nameOffset, program.pspSegment}, 0), 0);
    program.machine.bios.SetVideoMode(0x13);
    program.playerScreen.ShowBuiltInPicture();
    ASSERT_TRUE(program.engine.StartPlayback());
    std::array<std::uint16_t, 4> seen{};
    std::array<int, 4> flash{};
    int relit = 0;
    for (int frame = 0; frame < 300; ++frame) {
        // Program code between machine calls takes no time: these are the
        // values the frame reads.
        std::array<engine::Voice, 4> voices = program.engine.voices;
        // Its port accesses take virtual time, in which the engine's timer may move the voices on.
        // That is why the copy is made before the call.
        program.playerScreen.UpdateChannelFlashes();
        for (int v = 0; v < 4; ++v) {
            const engine::Voice& voice = voices[std::size_t(v)];
            // A changed step means a new pitch and lights the box again at volume + 1. Otherwise
            // the value counts down by one per frame and rests at 0.
            if (voice.step != seen[std::size_t(v)]) {
                seen[std::size_t(v)] = voice.step;
                flash[std::size_t(v)] = std::uint8_t(voice.volume + 1);
                ++relit;
            } else if (flash[std::size_t(v)] > 0) {
                --flash[std::size_t(v)];
            }
            ASSERT_EQ(program.playerScreen.ChannelFlash[std::size_t(v)], flash[std::size_t(v)]) << frame;
            // The boxes are DAC entries 252 to 255, in blue only. A voice at volume 64 starts at
            // 65, and the DAC shows 63 until the count falls below that.
            ASSERT_EQ(program.machine.vga.Dac()[std::size_t(252 + v)],
                      (pc::Vga::DacEntry{0, 0, std::uint8_t(std::min(flash[std::size_t(v)], 63))}))
                << frame;
        }
        program.palette.CyclePalette(117, 10);
    }
    // Makes sure notes really changed; in a silent run the loop would only compare zeros.
    EXPECT_GT(relit, 20);
    // No Run call ends this show, so the test has to unhook the engine itself.
    program.engine.StopPlayback();
}

TEST(FilePlay, SoundIsTheEnginesOwnOutput) {
    std::filesystem::path module = RealModule();
    if (module.empty()) GTEST_SKIP() << "tecnoballz-data is not installed";
    PlayerRun run;
    std::filesystem::copy_file(module, run.directory / "SONG.MOD");
    run.Key(2.5, kEscPress);
    ASSERT_EQ(run.Run(" SONG"), 0);

    // The engine alone on another machine, from the same load, for as many
    // samples as the player produced.
    pc::Machine bare({.dosDirectory = run.directory});
    SoundRecorder sound;
    bare.SetAudioSink(&sound);
    pc::LoadedProgram loaded = bare.dos.LoadProgram(player::BuildProgramImage(), "");
    // The engine's data lies inside the program image, so its segment follows from where DOS
    // loaded the image.
    std::uint16_t data = std::uint16_t(loaded.imageSegment + player::Layout().engineDataParagraph);
    // Shrinks the block to the 256-byte prefix (10h paragraphs) plus the image, which leaves free
    // memory for the module's blocks.
    ASSERT_TRUE(bare.dos.Resize(loaded.pspSegment, std::uint16_t(0x10 + player::Layout().imageParagraphs)).Ok());
    engine::Engine engine(bare, data);
    engine.InitEngine(255);
    const char name[] = "SONG.MOD";
    // sizeof counts the terminating NUL, so the loop copies it too and the name is complete at
    // 81h.
    for (std::size_t i = 0; i < sizeof name; ++i)
        bare.memory.Write8(loaded.pspSegment, std::uint16_t(0x81 + i), std::uint8_t(name[i]));
    ASSERT_EQ(engine.LoadModule({0x81, loaded.pspSegment}, 0), 0);
    ASSERT_TRUE(engine.StartPlayback());
    while (sound.dac.size() < run.sound.dac.size()) bare.Elapse(pc::kPitHz / 100);
    engine.StopPlayback();
    // A little less than one second at 12300 samples a second, so the comparison cannot pass on a
    // handful of samples.
    ASSERT_GT(run.sound.dac.size(), 12000u);
    // The bare machine advances in steps of a hundredth of a second and may have run further. Only
    // as many samples as the player produced are compared.
    for (std::size_t i = 0; i < run.sound.dac.size(); ++i)
        ASSERT_EQ(run.sound.dac[i].value, sound.dac[i].value) << "sample " << i;
}

TEST(FilePlay, EscEndsPlaybackWithinOneFrame) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    run.Key(1.5, kEscPress);
    ASSERT_EQ(run.Run(" BUSY.MOD"), 0);
    ASSERT_FALSE(run.sound.dac.empty());
    pc::Tick last = run.sound.dac.back().time;
    // An earlier end would mean that something other than the key stopped the sound.
    EXPECT_GE(last, Seconds(1.5));
    // One file-play frame is two refreshes; the key itself takes a moment.
    EXPECT_LE(last, Seconds(1.5) + 2 * kFrameTicks + kFrameTicks / 4);
    ExpectHandedBack(run);
}

TEST(FilePlay, OtherKeysAreSwallowed) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    // Press and release pairs 0.05 s apart. Should rounding of the sum add a pass at about 1.6,
    // its release at 1.65 still comes before the check at 1.7.
    for (double t = 0.8; t < 1.6; t += 0.1) {
        run.Key(t, kAPress);
        run.Key(t + 0.05, kARelease);
    }
    run.Key(1.0, 0x1C);  // Enter
    // A release code is the press code with bit 7 set: 1Ch becomes 9Ch.
    run.Key(1.05, 0x9C);
    bool bufferEmpty = false;
    // Looked at during the show, since the buffer's state after the run would not tell whether
    // these keys had ever got into it.
    run.At(1.7, [&](player::Program& program) { bufferEmpty = program.keyboard.NoKeyWaiting() == 1; });
    run.Key(2.0, kEscPress);
    run.Key(2.05, kEscRelease);
    ASSERT_EQ(run.Run(" BUSY"), 0);
    EXPECT_TRUE(bufferEmpty);
    ASSERT_FALSE(run.sound.dac.empty());
    // Sound up to the Esc key proves that none of the earlier keys ended the show.
    EXPECT_GE(run.sound.dac.back().time, Seconds(2.0));
}

TEST(FilePlay, KeyTypedBeforeTheHandlerEndsAfterTheFirstFrame) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    // During the start-up pause, long before the keyboard handler.
    run.Key(0.002, kAPress);
    run.Key(0.004, kARelease);
    // No Esc is scheduled: the early key alone has to end the run. It waits in the BIOS buffer,
    // because the player's own handler is not in place yet to swallow it.
    ASSERT_EQ(run.Run(" BUSY"), 0);
    EXPECT_TRUE(run.sawGraphics);
    ASSERT_FALSE(run.sound.dac.empty());
    pc::Tick played = run.sound.dac.back().time - run.sound.dac.front().time;
    // One file-play frame of two refreshes, plus a quarter for the way out.
    EXPECT_LE(played, 2 * kFrameTicks + kFrameTicks / 4);
    ExpectHandedBack(run);
}

TEST(FilePlay, ScreenBufferLandsInThePictureMemoryGivenBack) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    std::uint16_t programBlock = 0;
    run.At(1.0, [&](player::Program& program) {
        // The program's own block is the one that starts at its prefix. Its size is taken during
        // the show, after the program has shrunk it.
        for (const auto& block : program.machine.dos.Blocks())
            if (block.segment == program.pspSegment) programBlock = block.paragraphs;
    });
    run.Key(1.2, kEscPress);
    ASSERT_EQ(run.Run(" BUSY"), 0);
    const player::Program& program = *run.program;
    // The block keeps the first two paragraphs of the picture, so it ends at pictureSegment + 1.
    // The header follows at + 2 and the buffer itself begins at + 3.
    EXPECT_EQ(programBlock, program.pictureSegment - program.pspSegment + 2);
    // The buffer's block header takes the paragraph right behind the program's
    // block, inside the picture's former memory.
    EXPECT_EQ(program.screenBufferSegment, program.pictureSegment + 3);
    // The buffer's 4000 paragraphs are the 64000 bytes of a 320 by 200 screen. Starting at + 3 it
    // ends at pictureSegment + 4003, just below the bound of + 4004.
    EXPECT_LT(program.screenBufferSegment + 4000, program.pictureSegment + 1 + 4000 + 3);
}

TEST(FilePlay, TheExitScreenIsLeftWithTheCursorBelowIt) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    run.Key(1.0, kEscPress);
    ASSERT_EQ(run.Run(" BUSY"), 0);
    EXPECT_FALSE(run.machine->vga.GraphicsMode());
    EXPECT_EQ(run.TextRow(2).substr(34, 9), "Korvan II");
    auto cursor = run.machine->bios.GetCursor(0);
    EXPECT_EQ(cursor.row, 22);
    EXPECT_EQ(cursor.column, 0);
    // The cells are back at their full sixteen scan lines, so the text has been unfolded
    // completely.
    EXPECT_EQ(run.machine->vga.Crtc(9), 0x4F);
    ExpectAllBlack(run.dacSpy->lastGraphicsDac);
    // The keyboard buffer is empty: no Esc reaches DOS.
    EXPECT_EQ(run.machine->Peek16(0x40, 0x1A), run.machine->Peek16(0x40, 0x1C));
}

TEST(FatalExit, MissingModuleEndsInTextModeWithFailure) {
    PlayerRun run;
    EXPECT_EQ(run.Run(" NOSUCH"), 1);
    EXPECT_FALSE(run.sawGraphics);
    // The failure comes before any fade or picture, so the DAC has not been written in graphics
    // mode.
    EXPECT_EQ(run.dacSpy->graphicsWrites, 0);
    EXPECT_EQ(run.TextRow(1).substr(0, 53), "Unable to initialize music data - program terminated!");
    EXPECT_EQ(run.TextRow(2), std::string(80, ' '));
    // LF, CR twice: the cursor two rows down, at column 1.
    auto cursor = run.machine->bios.GetCursor(0);
    EXPECT_EQ(cursor.row, 2);
    EXPECT_EQ(cursor.column, 0);
    EXPECT_TRUE(run.sound.dac.empty());
    ExpectHandedBack(run);
}

TEST(FatalExit, WhilePlayingGivesBackTimerAndKeyboard) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    bool called = false;
    run.At(1.0, [&](player::Program& program) {
        called = true;
        // Both hooks must be in at this moment. Otherwise ExpectHandedBack would find nothing
        // hooked and pass without testing the exit.
        ASSERT_EQ(program.engine.timerHooked, 1);
        ASSERT_EQ(program.keyboard.KeyboardHandlerInstalled, 1);
        // Called in the middle of playback, with a text taken from the program image. The exit has
        // to unwind the whole run, and Run then returns its code 1.
        program.fatalExit.TextModeExit(program.CodeAddress(player::Layout().unableToInitializeText));
    });
    EXPECT_EQ(run.Run(" BUSY"), 1);
    EXPECT_TRUE(called);
    EXPECT_FALSE(run.machine->vga.GraphicsMode());
    EXPECT_EQ(run.TextRow(1).substr(0, 24), "Unable to initialize mus");
    ExpectHandedBack(run);
}

TEST(FilePlay, NameWithABlankOpensExactlyThatFile) {
    PlayerRun run;
    // Lower case on the host, capitals in the tail: the DOS file lookup ignores case, but blank
    // and extension have to match.
    WriteBusyModule(run.directory / "song.mod extra");
    run.Key(1.0, kEscPress);
    EXPECT_EQ(run.Run(" SONG.MOD EXTRA"), 0);
    EXPECT_TRUE(run.sawGraphics);
    EXPECT_FALSE(run.sound.dac.empty());
}

TEST(FilePlay, NameWithAFullStopGetsNoExtension) {
    PlayerRun run;
    WriteBusyModule(run.directory / "SONG.MOD");  // there, but not what is asked for
    // The name is opened as typed, so the load fails although SONG.MOD is in the same directory.
    EXPECT_EQ(run.Run(" SONG.NST"), 1);
    EXPECT_FALSE(run.sawGraphics);
}

TEST(NothingToPlay, BlanksFadeTheTextScreenAndShowTheExitScreen) {
    PlayerRun run;
    EXPECT_EQ(run.Run("    "), 0);
    // This course stays in text mode from beginning to end.
    EXPECT_FALSE(run.sawGraphics);
    EXPECT_EQ(run.dacSpy->graphicsWrites, 0);
    // The fade wrote the text screen's table, 64 times from a white entry.
    EXPECT_EQ(run.dacSpy->textWrites, 64 * 768);
    EXPECT_EQ(run.TextRow(2).substr(34, 9), "Korvan II");
    EXPECT_TRUE(run.sound.dac.empty());
    ExpectHandedBack(run);
}

TEST(StartUp, SoundBlasterIsAnnouncedOnTheDefaultMachine) {
    PlayerRun run;
    run.before = Resources::Take(*run.machine);
    // Loaded by hand and taken only through StartUp, because the later parts of a run would
    // overwrite the line looked for here.
    run.loaded = run.machine->dos.LoadProgram(player::BuildProgramImage(), "    ");
    run.program = std::make_unique<player::Program>(*run.machine, run.loaded);
    run.program->StartUp();
    // FEh is the small square of the PC character set. The blank behind it also ends the hex
    // escape, which would otherwise swallow any hex digits that follow.
    EXPECT_EQ(run.TextRow(1).substr(0, 36), "\xFE SoundBlaster Detected on port 220h");
    EXPECT_EQ(run.TextRow(2), std::string(80, ' '));
}

TEST(StartUp, NoLineWithoutASoundBlaster) {
    PlayerRun run({.soundBlasterBase = std::nullopt});
    run.loaded = run.machine->dos.LoadProgram(player::BuildProgramImage(), "    ");
    run.program = std::make_unique<player::Program>(*run.machine, run.loaded);
    run.program->StartUp();
    // Every row is checked, so a message printed at another place would be noticed too.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(run.TextRow(row), std::string(80, ' ')) << row;
}

struct MemoryCase {
    const char* label;
    int spareParagraphs;  // free behind the picture once the program has shrunk
    int exitCode;
    const char* message;
};
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.label; }

class TooLittleMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(TooLittleMemory, ScreenBufferNeedsItsWholeBlock) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    run.Load(" BUSY");
    // The program gets just its image plus the spare paragraphs; the rest
    // of memory is taken by another owner.
    std::uint16_t needed = std::uint16_t(0x10 + player::Layout().imageParagraphs);
    // Behind the shrunk block: the picture's 4001 paragraphs less the two
    // kept, less the new block's header.
    std::uint16_t size = std::uint16_t(needed - 3998 + 4000 + GetParam().spareParagraphs);
    // Shrinking frees 3999 picture paragraphs, of which one becomes the new block's header. With
    // no spare that leaves exactly the 4000 the buffer needs; with -1 there are 3999 and the
    // allocation fails.
    ASSERT_TRUE(run.machine->dos.Resize(run.loaded.pspSegment, size).Ok());
    // Asks for more than can exist. The request fails but reports the largest free block, which
    // the next call then takes, so nothing is left outside the program's block.
    pc::DosMemoryResult rest = run.machine->dos.Allocate(0xFFFF);
    ASSERT_TRUE(run.machine->dos.Allocate(rest.largest).Ok());
    EXPECT_EQ(run.RunLoaded(), GetParam().exitCode);
    // Both cases exit with 1, and only the message tells which allocation failed.
    EXPECT_EQ(run.TextRow(1).substr(0, std::string(GetParam().message).size()), GetParam().message);
    EXPECT_FALSE(run.sawGraphics);
    ExpectHandedBack(run);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, TooLittleMemory,
    ::testing::Values(MemoryCase{"one_paragraph_short", -1, 1,
                                 "Insufficient memory to initialize animation kernel - program terminated!"},
                      // The buffer fits; the module then finds no memory for its blocks.
                      MemoryCase{"buffer_fits_module_does_not", 0, 1,
                                 "Unable to initialize music data - program terminated!"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

// Every value written to CRTC register 9 through the ports, with the mode
// at that moment.
class CellHeightRecorder : public pc::PortDevice {
public:
    // Takes the colour CRTC's index and data ports away from the VGA. It has to be set up before
    // the run, or the first writes go unrecorded.
    explicit CellHeightRecorder(pc::Machine& machine) : machine_(machine) { machine_.io.Claim(0x3D4, 2, this); }
    // Gives the ports back to the VGA. The machine must therefore outlive the recorder, which
    // holds when the recorder is declared after the PlayerRun.
    ~CellHeightRecorder() override { machine_.io.Claim(0x3D4, 2, &machine_.vga); }
    std::uint8_t In(std::uint16_t port) override { return machine_.vga.In(port); }
    void Out(std::uint16_t port, std::uint8_t value) override {
        // Everything is passed on first, so the adapter behaves as if the recorder were not there.
        machine_.vga.Out(port, value);
        if (port == 0x3D4) index_ = value;
        // A data write does not say which register it is for, so it counts only while the last
        // index written was 9.
        if (port == 0x3D5 && index_ == 9) writes.push_back(value);
    }
    // Values in order of writing, repeats included. A mode set changes register 9 too but adds
    // nothing here, as it does not pass through these ports.
    std::vector<int> writes;

private:
    pc::Machine& machine_;
    std::uint8_t index_ = 0;
};

TEST(FilePlay, TextScreenCollapsesBeforeAndUnfoldsAfterTheShow) {
    PlayerRun run;
    WriteBusyModule(run.directory / "BUSY.MOD");
    CellHeightRecorder recorder(*run.machine);
    run.Key(1.0, kEscPress);
    ASSERT_EQ(run.Run(" BUSY"), 0);
    std::vector<int> expected;
    // Fifteen writes take the cell height from 16 scan lines down to 2, one line at a time.
    for (int v = 0x4F; v >= 0x41; --v) expected.push_back(v);  // collapse
    expected.push_back(0x41);                                  // squash
    // Begins with 41h once more, so the value appears twice in a row. The whole show makes 15 + 1
    // + 15 = 31 writes.
    for (int v = 0x41; v <= 0x4F; ++v) expected.push_back(v);  // unfold
    EXPECT_EQ(recorder.writes, expected);
}

TEST(NothingToPlay, NoCollapseOnlySquashAndUnfold) {
    PlayerRun run;
    CellHeightRecorder recorder(*run.machine);
    ASSERT_EQ(run.Run("  "), 0);
    // The text screen is faded here and not collapsed, so the list starts with the single squash
    // and comes to 16 writes.
    std::vector<int> expected = {0x41};
    for (int v = 0x41; v <= 0x4F; ++v) expected.push_back(v);
    EXPECT_EQ(recorder.writes, expected);
}

}  // namespace
}  // namespace player_test
