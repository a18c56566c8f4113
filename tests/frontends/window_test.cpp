// The window front end under a real X display (Xvfb in CI) with SDL's dummy
// audio driver: what it presents is the renderer's picture, pixel for pixel,
// keys reach the machine as scan codes, host keys do not, closing switches off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <string>

#include "host/output/png_writer.h"
#include "host/frontends/window.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// The tests look for both strings literally: the title in the window's caption, the name at the
// front of screenshot and recording files such as windowtest-0001.png. Change one here and those
// expectations change with it.
host::ProgramInfo TestProgram() {
    host::ProgramInfo program;
    program.name = "windowtest";
    program.title = "Korvan II window test";
    return program;
}

// Fills mode 0x13's screen, one byte a pixel, with x ^ y cut to eight bits, so neighbouring pixels
// differ and a shifted or smeared picture is caught. The pixel at (3, 5) gets 6; the one at (319,
// 0) gets 319 & 0xFF = 63.
void DrawGraphics(pc::Machine& m) {
    m.bios.SetVideoMode(0x13);
    auto screen = m.memory.Bytes(0xA000, 0, 64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[std::size_t(y * 320 + x)] = std::uint8_t((x ^ y) & 0xFF);
    // A colour of our own through the DAC ports.
    m.Out(0x3C8, 0x55);
    // The DAC takes red, green and blue in this order, six bits each (0 to 63), for the index
    // written just before. Pixels whose x ^ y comes to 0x55, such as (0x55, 0), show this colour,
    // so a window using a fixed palette would fail.
    m.Out(0x3C9, 63);
    m.Out(0x3C9, 20);
    m.Out(0x3C9, 1);
}

// Fills all 80 x 25 = 2000 cells, each a character byte followed by an attribute byte. Cell 100
// gets character 0x64 and attribute 700 & 0x7F = 0x3C. The mask keeps bit 7, the blink bit, clear
// in each attribute.
void DrawText(pc::Machine& m) {
    m.bios.SetVideoMode(0x03);
    auto text = m.memory.Bytes(0xB800, 0, 4000);
    for (int i = 0; i < 2000; ++i) {
        text[std::size_t(i * 2)] = std::uint8_t(i & 0xFF);
        text[std::size_t(i * 2 + 1)] = std::uint8_t((i * 7) & 0x7F);
    }
    m.bios.SetCursorPosition(0, 3, 10);
}

// Each test gets a fresh machine and a scratch directory as its working directory, which is where
// the front end's screenshots land. The front end itself is made by the test, through Open or by
// hand, since some tests need other options or another program.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this when it opens its audio, so it has to be set before the front end exists.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under Xvfb (tests/frontends/run_xvfb.sh)";
        previous_ = fs::current_path();
        fs::current_path(directory_);
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow. The front end goes first, while the machine it was started with still exists.
    void TearDown() override {
        front_.reset();
        fs::current_path(previous_);
    }
    // Opens the window and hands it the fixture's machine. The defaults ask for a window of 640 by
    // 480. It returns void because gtest's ASSERT macros can only be used in such functions.
    void Open(int scale = 2, bool integerScale = false) {
        host::HostOptions options;
        options.scale = scale;
        options.integerScale = integerScale;
        std::string why;
        front_ = host::WindowFrontEnd::Open(options, TestProgram(), why);
        ASSERT_NE(front_, nullptr) << why;
        front_->Start(machine_);
    }
    // Runs the machine to the next retrace and lets the window take it.
    void NextFrame() {
        // One past the current frame, so time moves forward even when the machine stands exactly
        // on a frame's start: from anywhere in frame 7 it runs to the start of frame 8. Events
        // queued beforehand are handled inside Frame, and its exceptions (PowerOff, PlaylistJump)
        // come out through here.
        const std::uint64_t frame = machine_.vga.FrameAt(machine_.Now()) + 1;
        machine_.ElapseUntil(pc::Vga::FrameStart(frame));
        front_->Frame(machine_);
    }
    // Only queues the event; nothing reacts until the next NextFrame. The modifiers travel in the
    // event itself, not in SDL's own keyboard state, so Ctrl or Alt need no key events of their
    // own. The key symbol stays zero, leaving the scancode to identify the key.
    void Push(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.type = event.type;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        event.key.keysym.mod = mod;
        event.key.windowID = SDL_GetWindowID(front_->Window());
        // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on failure, so anything but 1 means the test's key was lost.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // Compares two things with a fresh render: the picture the front end says it shows, and the
    // one recovered from the window's own pixels. Call it straight after NextFrame, because the
    // render is made for the machine's present time and a cursor phase could change if the machine
    // ran on.
    void ExpectShownIsRendered() {
        const host::RgbImage rendered = host::RenderPicture(machine_);
        ASSERT_GT(rendered.width, 0);
        EXPECT_TRUE(front_->ShownPicture() == rendered);
        const host::RgbImage back = front_->ReadBackPicture();
        // Equal sizes are required before the loop, which uses the read-back picture's coordinates
        // to index the rendered one.
        ASSERT_EQ(back.width, rendered.width);
        ASSERT_EQ(back.height, rendered.height);
        // Mismatches are counted and checked once, so a bad picture gives one message with a total
        // instead of one failure for each of its thousands of pixels.
        int differing = 0;
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x)
                if (back.Pixel(x, y) != rendered.Pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0) << "of " << back.width * back.height << " pixels";
    }

    pc::Machine machine_;
    std::unique_ptr<host::WindowFrontEnd> front_;
    korvan_test::ScratchDirectory scratch_{"frontends-window"};
    // Members are initialised in the order they are declared, so this must stay below scratch_,
    // which it reads.
    const fs::path directory_ = scratch_.Path();
    fs::path previous_;
};

TEST_F(Window, TitleIsTheProgramsName) {
    Open();
    EXPECT_STREQ(SDL_GetWindowTitle(front_->Window()), "Korvan II window test");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(front_->Window(), &width, &height);
    // Scale 2 counts in units of 320 by 240, giving 2 x 320 by 2 x 240. That is the 4:3 shape of a
    // monitor, not the 320 by 200 of the graphics mode.
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

struct SizeCase {
    int width;
    int height;
    bool integerScale;
};

// The same window is resized through the list, so a picture left over from an earlier size would
// show up as a mismatch. Graphics are drawn anew each round because the round before may have
// ended in text mode.
TEST_F(Window, PresentedPixelsScaledBackAreTheRenderersPicture) {
    Open();
    const SizeCase sizes[] = {
        {640, 480, false}, {960, 720, false}, {1000, 700, false}, {1456, 1200, true}, {800, 600, true}};
    for (const SizeCase& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        SDL_SetWindowSize(front_->Window(), size.width, size.height);
        DrawGraphics(machine_);
        NextFrame();
        ExpectShownIsRendered();
        // Text mode's 720 columns need a window at least that wide to show
        // every one of them.
        const SDL_Rect rect = host::PictureRect(size.width, size.height, 720, 400, size.integerScale);
        // In the 640 wide window, for example, 720 columns cannot each have a pixel of their own,
        // so the picture could not be read back exactly and the text half is left out.
        if (rect.w < 720) continue;
        DrawText(machine_);
        NextFrame();
        ExpectShownIsRendered();
        // Cursor and blink phases change the picture on their own.
        for (int i = 0; i < 9; ++i) NextFrame();
        // Nine retraces later the reference is rendered again for the new time, so a window that
        // kept presenting its first text picture would fail once a phase had flipped.
        ExpectShownIsRendered();
    }
}

// The choice between renderer and surface is already made when Open returns, so no frame is
// needed. SDL_RENDER_DRIVER names a renderer explicitly, which would make the expectation
// meaningless.
TEST_F(Window, WithoutAGpuThePictureGoesStraightToTheSurface) {
    if (std::getenv("SDL_RENDER_DRIVER") != nullptr) GTEST_SKIP() << "a renderer was asked for";
    Open();
    // Xvfb has no GPU: its OpenGL, if any, is drawn by the CPU.
    EXPECT_TRUE(front_->SurfaceMode());
}

TEST_F(Window, IntegerScalingKeepsWholePixels) {
    Open(3, true);
    DrawGraphics(machine_);
    NextFrame();
    ExpectShownIsRendered();
}

// Follows a key the whole way: SDL event, Frame, the emulated keyboard, the interrupt 9 handler
// and the BIOS key buffer.
TEST_F(Window, KeysReachTheMachineAsScanCodes) {
    Open();
    DrawText(machine_);
    Push(SDL_SCANCODE_A, true);
    Push(SDL_SCANCODE_A, false);
    NextFrame();
    // Elapse counts in ticks of which kPitHz make one virtual second, so this is 20 milliseconds.
    // The tests that expect no key wait just as long, so that a code still on its way would be
    // noticed.
    machine_.Elapse(pc::kPitHz / 50);  // let the codes arrive and int 9 take them
    const std::optional<std::uint16_t> key = machine_.bios.CheckKey();
    ASSERT_TRUE(key.has_value());
    // The BIOS packs the scan code into the high byte and the character into the low one: 0x1E is
    // the A key, 0x61 a lower-case 'a'.
    EXPECT_EQ(*key, 0x1E61);
}

// F12 and Ctrl+F5 both take a screenshot. Each is handled in a frame of its own and the file
// number counts up, so the first gives 0001 and the second 0002.
TEST_F(Window, ScreenshotKeysWriteThePictureAndNeverReachTheProgram) {
    Open();
    DrawGraphics(machine_);
    NextFrame();
    Push(SDL_SCANCODE_F12, true);
    Push(SDL_SCANCODE_F12, false);
    // Capturing has to begin before the frame that handles the key, since that is when the file's
    // name is reported on stderr.
    testing::internal::CaptureStderr();
    NextFrame();
    Push(SDL_SCANCODE_F5, true, KMOD_LCTRL);
    Push(SDL_SCANCODE_F5, false, KMOD_LCTRL);
    NextFrame();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("windowtest-0001.png"), std::string::npos) << said;
    EXPECT_NE(said.find("windowtest-0002.png"), std::string::npos) << said;
    std::string why;
    const host::RgbImage shot = host::ReadPng(directory_ / "windowtest-0001.png", why);
    // The render is made two frames after the first shot, yet must equal it: nothing draws in
    // between, and this graphics mode has no text cursor to blink.
    EXPECT_TRUE(shot == host::RenderPicture(machine_)) << why;
    // The file holds the machine's own 320 by 200 pixels, not the 640 by 480 the window scales
    // them to.
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
    EXPECT_TRUE(fs::exists(directory_ / "windowtest-0002.png"));
    machine_.Elapse(pc::kPitHz / 50);
    EXPECT_FALSE(machine_.bios.CheckKey().has_value());
    // An empty key buffer alone would not rule out a scan code still waiting in the keyboard, so
    // that is checked as well.
    EXPECT_FALSE(machine_.keyboard.Busy());
}

// A recording that only notes what it was told, for the window's key.
class NotedRecording : public host::Recording {
public:
    // The front end owns the recording, so the test sees its calls only through this log. It is
    // held by reference and must outlive the last call made on the recording.
    explicit NotedRecording(std::vector<std::string>& log) : log_(log) {}
    void Frame(const pc::Machine&) override { log_.push_back("frame"); }
    pc::AudioSink& Sound() override { return sound_; }
    void End(const pc::Machine&, int) override { log_.push_back("end"); }
    // Reports the output as written from the start, so the window has nothing to wait for after
    // End and can call Finish at the same retrace.
    bool Written() const override { return true; }
    bool Finish(std::string&) override {
        log_.push_back("finish");
        return true;
    }
    bool Failed() const override { return false; }
    std::uint64_t FramesEncoded() const override { return 0; }
    std::uint64_t FramesDropped() const override { return 0; }
    std::string Summary() const override { return "recorded"; }

private:
    // Sound() returns a reference, so there must be a real sink behind it; this one drops what it
    // is given.
    struct Silent : pc::AudioSink {
        void DacByte(pc::Tick, std::uint8_t, pc::DacSource) override {}
        void SpeakerChanged(pc::Tick, const pc::SpeakerState&) override {}
    } sound_;
    std::vector<std::string>& log_;
};

TEST_F(Window, CtrlAltRStartsAndStopsARecordingNamedInTheTitle) {
    std::vector<std::string> log;
    std::vector<fs::path> files;
    host::ProgramInfo program = TestProgram();
    // Set before the front end is opened, because the program description is handed over there.
    // That is also why this test does not use the fixture's Open, which passes a plain
    // TestProgram().
    program.openRecording = [&](const host::RecordSettings& settings, const pc::Machine&, std::string&) {
        files.push_back(settings.file);
        EXPECT_TRUE(settings.live);
        return std::make_unique<NotedRecording>(log);
    };
    host::HostOptions options;
    std::string why;
    front_ = host::WindowFrontEnd::Open(options, program, why);
    ASSERT_NE(front_, nullptr) << why;
    front_->Start(machine_);
    DrawText(machine_);
    testing::internal::CaptureStderr();
    // The first frame takes this press, starts the recording and notes a picture; the second notes
    // another. The press after them is taken by the third frame, which ends the recording without
    // adding a picture, hence two "frame" entries for three retraces.
    Push(SDL_SCANCODE_R, true, KMOD_LCTRL | KMOD_LALT);
    Push(SDL_SCANCODE_R, false, KMOD_LCTRL | KMOD_LALT);
    NextFrame();
    NextFrame();
    // Must stop the test when it fails, since files[0] is read next. The release of R and the
    // second frame must not have opened another recording.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], directory_ / "windowtest-0001.mp4");
    EXPECT_STREQ(SDL_GetWindowTitle(front_->Window()), "Korvan II window test (recording windowtest-0001.mp4)");
    Push(SDL_SCANCODE_R, true, KMOD_LCTRL | KMOD_LALT);
    Push(SDL_SCANCODE_R, false, KMOD_LCTRL | KMOD_LALT);
    NextFrame();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("recording windowtest-0001.mp4"), std::string::npos) << said;
    EXPECT_STREQ(SDL_GetWindowTitle(front_->Window()), "Korvan II window test");
    // A frame each retrace it ran (the key's own included), then it ended and
    // was closed at the same retrace, its encoder being done.
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "frame", "end", "finish"}));
    // The key was the host's: the program saw nothing.
    machine_.Elapse(pc::kPitHz / 50);
    EXPECT_FALSE(machine_.bios.CheckKey().has_value());
}

TEST_F(Window, AltPauseFreezesUntilPressedAgain) {
    Open();
    DrawText(machine_);
    // Both presses are queued before the frame runs. A frozen window stays inside Frame until it
    // is thawed, so with the first press alone NextFrame would not come back.
    Push(SDL_SCANCODE_PAUSE, true, KMOD_LALT);
    Push(SDL_SCANCODE_PAUSE, false, KMOD_LALT);
    Push(SDL_SCANCODE_PAUSE, true, KMOD_LALT);
    Push(SDL_SCANCODE_PAUSE, false, KMOD_LALT);
    NextFrame();  // freezes and thaws inside
    EXPECT_FALSE(front_->Frozen());
    EXPECT_STREQ(SDL_GetWindowTitle(front_->Window()), "Korvan II window test");
    machine_.Elapse(pc::kPitHz / 50);
    EXPECT_FALSE(machine_.keyboard.Busy());
    EXPECT_FALSE(machine_.bios.CheckKey().has_value());
}

TEST_F(Window, AltEnterTogglesFullscreenAndSendsNoEnter) {
    Open();
    Push(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    Push(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    NextFrame();
    // SDL_WINDOW_FULLSCREEN_DESKTOP is made of two bits, one of them the plain fullscreen bit.
    // Non-zero here means at least one is set; the zero expected further down means both are
    // clear.
    EXPECT_NE(SDL_GetWindowFlags(front_->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    Push(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    Push(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    NextFrame();
    EXPECT_EQ(SDL_GetWindowFlags(front_->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    machine_.Elapse(pc::kPitHz / 50);
    EXPECT_FALSE(machine_.bios.CheckKey().has_value());
}

// Closing is reported as a PowerOff thrown out of Frame, with exit code 0 as for an ordinary end.
// Whoever catches it still calls Stop, and after that the window is gone, unlike after a Stop
// without a close.
TEST_F(Window, ClosingTheWindowSwitchesThePcOff) {
    Open();
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(front_->Window());
    SDL_PushEvent(&close);
    try {
        NextFrame();
        FAIL() << "no PowerOff";
    } catch (const pc::PowerOff& off) {
        EXPECT_EQ(off.exitCode, 0);
    }
    front_->Stop(machine_);
    EXPECT_EQ(front_->Window(), nullptr);
}

// The whole program in the window, as a person would run it: scripted keys
// and captures at virtual times give the same pictures as a headless run.
TEST_F(Window, ScenarioInTheWindowCapturesWhatHeadlessCaptures) {
    // The times are virtual seconds. Both captures come before the key at 1.0, so they do not
    // depend on it; the key is there for the program to report and for the output check at the
    // end.
    const std::string common = " --keys 1.0:x --capture 0.25:graphics.png --capture 0.75:text.png";
    for (const char* frontEnd : {"window", "headless"}) {
        // Each front end runs in a directory of its own, because both write the same file names.
        fs::create_directories(directory_ / frontEnd);
        // FRONTENDS_TESTPROG must be a string literal supplied by the build, since it is joined to
        // its neighbours by the compiler. The quotes around both paths let them contain spaces.
        const std::string command = "cd '" + (directory_ / frontEnd).string() + "' && '" FRONTENDS_TESTPROG "' --" +
                                    frontEnd + common + " > screen.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << frontEnd << ": " << status;
    }
    for (const char* file : {"graphics.png", "text.png"}) {
        std::string why;
        const host::RgbImage window = host::ReadPng(directory_ / "window" / file, why);
        // Without this, two unreadable files could compare as equal empty pictures and the test
        // would pass.
        ASSERT_GT(window.width, 0) << file << ": " << why;
        const host::RgbImage headless = host::ReadPng(directory_ / "headless" / file, why);
        EXPECT_TRUE(window == headless) << file;
    }
    std::ifstream screen(directory_ / "window" / "screen.txt");
    const std::string text((std::istreambuf_iterator<char>(screen)), std::istreambuf_iterator<char>());
    // 2D is the scan code of the X key, in hexadecimal, as printed by the program that ran in the
    // window.
    EXPECT_NE(text.find("Key 2D"), std::string::npos) << text;
}

// The signal is only noted when it arrives; the next Frame turns it into a PowerOff. The exit code
// follows the shell's convention of 128 plus the signal number, 143 for SIGTERM's 15. Unhandled,
// the signal would kill the test process itself.
TEST_F(Window, SigtermEndsTheRunWithItsNumber) {
    Open();
    NextFrame();
    raise(SIGTERM);
    try {
        NextFrame();
        FAIL() << "no PowerOff";
    } catch (const pc::PowerOff& off) {
        EXPECT_EQ(off.exitCode, 128 + SIGTERM);
    }
    front_->Stop(machine_);
}

// Only the elapsed time varies, because that is what the jump back is reckoned from; the rest is
// fixed so that a song line can be built again and compared.
host::SongStatus PlayingSong(double elapsed) {
    host::SongStatus song;
    song.title = "test tune";
    song.positions = 12;
    song.order = 3;
    song.elapsed = elapsed;
    return song;
}

// Stop without a close ends one machine's run but keeps the window, and Start attaches the next
// machine to it. Comparing the SDL_Window pointers shows it was not closed and opened again.
TEST_F(Window, LastsTheListWithItsSizeAndFullScreen) {
    Open();
    SDL_Window* window = front_->Window();
    Push(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    Push(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    DrawGraphics(machine_);
    NextFrame();
    front_->Stop(machine_);
    // The next module: a machine of its own, the same window.
    pc::Machine next;
    front_->Start(next);
    DrawText(next);
    // The same steps as NextFrame, written out because that one works on the fixture's machine_.
    const std::uint64_t frame = next.vga.FrameAt(next.Now()) + 1;
    next.ElapseUntil(pc::Vga::FrameStart(frame));
    front_->Frame(next);
    EXPECT_EQ(front_->Window(), window);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_TRUE(front_->ShownPicture() == host::RenderPicture(next));
}

TEST_F(Window, SongLineIsDrawnOverThePictureNeverIntoIt) {
    Open();
    DrawGraphics(machine_);
    front_->ShowSong(PlayingSong(5));
    NextFrame();
    EXPECT_EQ(front_->Overlay().songLine, host::SongLine(PlayingSong(5), false, 100));
    EXPECT_NE(std::string(SDL_GetWindowTitle(front_->Window())).find("test tune"), std::string::npos);
    // The machine's picture is whole; the window shows the line over its bottom.
    const host::RgbImage rendered = host::RenderPicture(machine_);
    EXPECT_TRUE(front_->ShownPicture() == rendered);
    const host::RgbImage back = front_->ReadBackPicture();
    ASSERT_EQ(back.height, rendered.height);
    int differingAbove = 0;
    int differingBottom = 0;
    // The song line takes the bottom one of kOverlayRows equal rows of the picture. The count
    // below allows one pixel row more above it, since the line's edge in the scaled window need
    // not fall on a picture row.
    const int lineTop = rendered.height - rendered.height / host::kOverlayRows;
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            if (back.Pixel(x, y) != rendered.Pixel(x, y)) ++(y < lineTop - 1 ? differingAbove : differingBottom);
    EXPECT_EQ(differingAbove, 0);
    // More than one full pixel row's worth of differences, 320 here, so a stray edge does not pass
    // for a drawn line.
    EXPECT_GT(differingBottom, back.width);
}

// Each press toggles the help box, and the release in between must not. The box is compared with
// HelpLines() itself, so changing the help text needs no change here.
TEST_F(Window, F1ShowsTheHelpAndNeverReachesTheProgram) {
    Open();
    DrawText(machine_);
    Push(SDL_SCANCODE_F1, true);
    Push(SDL_SCANCODE_F1, false);
    NextFrame();
    EXPECT_EQ(front_->Overlay().box, host::HelpLines());
    Push(SDL_SCANCODE_F1, true);
    Push(SDL_SCANCODE_F1, false);
    NextFrame();
    EXPECT_TRUE(front_->Overlay().box.empty());
    machine_.Elapse(pc::kPitHz / 50);
    EXPECT_FALSE(machine_.bios.CheckKey().has_value());
}

TEST_F(Window, CtrlAltRightRunsTenSecondsAheadUnseenAndUnpaced) {
    Open();
    front_->ShowSong(PlayingSong(20));
    NextFrame();
    // Read before the frame that takes the key, so the measured distance also includes the way to
    // that retrace. The upper limit leaves a tenth of a virtual second for this and for ending on
    // a whole frame.
    const pc::Tick from = machine_.Now();
    Push(SDL_SCANCODE_RIGHT, true, KMOD_LCTRL | KMOD_LALT);
    Push(SDL_SCANCODE_RIGHT, false, KMOD_LCTRL | KMOD_LALT);
    NextFrame();
    EXPECT_TRUE(front_->Seeking());
    const auto started = std::chrono::steady_clock::now();
    int frames = 0;
    // At VGA's usual 70 retraces a second, ten seconds are about 700 frames. The bound of 2000
    // only keeps a seek that does not end from hanging the test.
    while (front_->Seeking() && frames < 2000) {
        NextFrame();
        ++frames;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(front_->Seeking());
    EXPECT_GE(machine_.Now() - from, pc::Tick(10 * pc::kPitHz));
    EXPECT_LT(machine_.Now() - from, pc::Tick(10 * pc::kPitHz + pc::kPitHz / 10));
    // Paced, ten virtual seconds would take ten wall seconds.
    EXPECT_LT(wall, 5.0) << frames << " frames";
    machine_.Elapse(pc::kPitHz / 50);
    EXPECT_FALSE(machine_.bios.CheckKey().has_value());
}

// A song cannot be run backwards, so the front end throws a PlaylistJump: step 0 for the same
// entry and the second to start from. 25 seconds in gives 15; 4 seconds in would give -6 and is
// held at 0.
TEST_F(Window, CtrlAltLeftPlaysTheSongAgainToTenSecondsBack) {
    for (const double elapsed : {25.0, 4.0}) {
        // Destroys the first round's front end before Open makes the second, so that two do not
        // exist at once.
        front_.reset();
        Open();
        front_->ShowSong(PlayingSong(elapsed));
        Push(SDL_SCANCODE_LEFT, true, KMOD_LCTRL | KMOD_LALT);
        Push(SDL_SCANCODE_LEFT, false, KMOD_LCTRL | KMOD_LALT);
        try {
            NextFrame();
            FAIL() << "no jump at " << elapsed;
        } catch (const host::PlaylistJump& jump) {
            EXPECT_EQ(jump.step, 0);
            EXPECT_DOUBLE_EQ(jump.startSeconds, std::max(0.0, elapsed - 10.0));
        }
    }
}

// Scale 16 asks for 5120 by 3840 and is brought down to the largest whole scale that fits both
// ways. With 1280 by 1024 usable that is min(4, 4) = 4, a window 1280 wide. The bounds are asked
// for after Open because SDL's video must be running.
TEST_F(Window, ScaleLargerThanTheScreenFitsTheScreen) {
    SDL_Rect usable{};
    Open(16);
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(front_->Window(), &width, &height);
    EXPECT_LE(width, usable.w);
    EXPECT_LE(height, usable.h);
    const int fits = std::min(usable.w / 320, usable.h / 240);
    EXPECT_EQ(width, 320 * fits);
}

// How a finished screen is left: which event, and the list's next step.
struct LingerCase {
    const char* name;
    std::function<void(host::WindowFrontEnd&)> push;
    int step;
    bool windowStays;
};
// gtest finds this by argument-dependent lookup, so it must stay in LingerCase's namespace;
// failures then show the case's name instead of its raw bytes.
void PrintTo(const LingerCase& c, std::ostream* os) { *os << c.name; }

// A free function because the parameter lambdas have no fixture to call Push on. It also fills in
// the key symbol, and sends a press without a release.
void PushKey(host::WindowFrontEnd& front, SDL_Scancode code, SDL_Keycode sym, Uint16 mod) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    event.key.windowID = SDL_GetWindowID(front.Window());
    SDL_PushEvent(&event);
}

class WindowLinger : public Window, public ::testing::WithParamInterface<LingerCase> {};

TEST_P(WindowLinger, FinishedScreenStaysUntilSeen) {
    const LingerCase& c = GetParam();
    Open();
    DrawText(machine_);
    NextFrame();
    // Linger comes after Stop: the run is over, but its last picture is still in the window. All
    // events are queued before Linger is called, so a case that has one ends at once.
    front_->Stop(machine_);
    // The key that ended the program, still held: its repeats and release leave the screen standing.
    SDL_Event release{};
    release.type = SDL_KEYUP;
    release.key.type = SDL_KEYUP;
    release.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    release.key.windowID = SDL_GetWindowID(front_->Window());
    // Goes in ahead of the case's own event. If it counted as a key, the go-back and close cases
    // would return the wrong step and the case without an event would end too early.
    SDL_PushEvent(&release);
    c.push(*front_);
    const auto started = std::chrono::steady_clock::now();
    // A limit far longer than an event takes, even on a loaded machine.
    constexpr double kLimit = 2.0;
    EXPECT_EQ(front_->Linger(&machine_, "why it stopped", kLimit), c.step);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(front_->Window() != nullptr, c.windowStays);
    // Only the case without an event has to use up the whole limit. Its step is 1 as well, so
    // running out of time moves on just as a key does.
    if (c.step == 1 && std::string(c.name) == "NothingForItsTime") {
        EXPECT_GE(wall, kLimit - 0.01);  // SDL counts whole milliseconds
    } else {
        EXPECT_LT(wall, kLimit);
    }
    // The title can only be asked for while there is a window. Its "finished" mark belongs to the
    // waiting and must be gone once Linger returns.
    if (c.windowStays) {
        EXPECT_EQ(std::string(SDL_GetWindowTitle(front_->Window())).find("finished"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, WindowLinger,
                         ::testing::Values(LingerCase{"AKey",
                                                      [](host::WindowFrontEnd& f) {
                                                          PushKey(f, SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE);
                                                      },
                                                      1, true},
                                           LingerCase{"CtrlAltBGoesBack",
                                                      [](host::WindowFrontEnd& f) {
                                                          PushKey(f, SDL_SCANCODE_B, SDLK_b, KMOD_LCTRL | KMOD_LALT);
                                                      },
                                                      -1, true},
                                           LingerCase{"AClick",
                                                      [](host::WindowFrontEnd& f) {
                                                          SDL_Event click{};
                                                          click.type = SDL_MOUSEBUTTONDOWN;
                                                          click.button.windowID = SDL_GetWindowID(f.Window());
                                                          SDL_PushEvent(&click);
                                                      },
                                                      1, true},
                                           LingerCase{"TheClose",
                                                      [](host::WindowFrontEnd& f) {
                                                          SDL_Event close{};
                                                          close.type = SDL_WINDOWEVENT;
                                                          close.window.event = SDL_WINDOWEVENT_CLOSE;
                                                          close.window.windowID = SDL_GetWindowID(f.Window());
                                                          SDL_PushEvent(&close);
                                                      },
                                                      0, false},
                                           LingerCase{"NothingForItsTime", [](host::WindowFrontEnd&) {}, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, since the Window fixture's SetUp demands the very DISPLAY this one takes away.
// Opening must fail with a null pointer and a reason that names both front ends which need no
// display.
TEST(WindowWithoutDisplay, SaysWhatToUseInstead) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // environment is changed.
    const std::string kept = display != nullptr ? display : "";
    // Pins SDL to X11, so that it cannot fall back on another video driver and open a window after
    // all.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string why;
    auto front = host::MakeWindowFrontEnd(host::HostOptions{}, TestProgram(), why);
    EXPECT_EQ(front, nullptr);
    EXPECT_NE(why.find("--headless"), std::string::npos) << why;
    EXPECT_NE(why.find("--terminal"), std::string::npos) << why;
    // The tests after this one have their display again.
    unsetenv("SDL_VIDEODRIVER");
    // If there was no display to begin with, the variable stays unset rather than being set to an
    // empty string.
    if (!kept.empty()) setenv("DISPLAY", kept.c_str(), 1);
}

}  // namespace
