// The terminal front end in a real pseudo-terminal: the front-end test
// program runs in a private tmux server; its screen is read back with the
// colours (capture-pane -e), keys are typed with send-keys, and the terminal
// modes (stty -g) are compared before and after the run, also when it ends
// through SIGINT or SIGTERM.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/output/cp437.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    return output;
}

// One cell of the captured pane.
struct Cell {
    char32_t glyph = U' ';
    int foreground = -1;  // -1: the terminal's default; 0-255 a colour number; Rgb() a 24-bit colour
    int background = -1;
};
constexpr int Rgb(int rgb) { return 1 << 24 | rgb; }
using Screen = std::vector<std::vector<Cell>>;

// Reads the SGR colour codes and UTF-8 text that capture-pane -e gives.
Screen ParseCapture(const std::string& text) {
    Screen screen(1);
    int foreground = -1;
    int background = -1;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            screen.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = text.find_first_of("mABCDHJK", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') {
                std::vector<int> numbers;
                std::stringstream parameters(text.substr(i + 2, end - i - 2));
                for (std::string item; std::getline(parameters, item, ';');)
                    numbers.push_back(item.empty() ? 0 : std::stoi(item));
                if (numbers.empty()) numbers.push_back(0);
                for (std::size_t k = 0; k < numbers.size(); ++k) {
                    const int n = numbers[k];
                    if (n == 0)
                        foreground = background = -1;
                    else if (n >= 30 && n <= 37)
                        foreground = n - 30;
                    else if (n >= 90 && n <= 97)
                        foreground = n - 90 + 8;
                    else if (n >= 40 && n <= 47)
                        background = n - 40;
                    else if (n >= 100 && n <= 107)
                        background = n - 100 + 8;
                    else if (n == 39)
                        foreground = -1;
                    else if (n == 49)
                        background = -1;
                    else if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
                        (n == 38 ? foreground : background) = numbers[k + 2];
                        k += 2;
                    } else if ((n == 38 || n == 48) && k + 4 < numbers.size() && numbers[k + 1] == 2) {
                        (n == 38 ? foreground : background) =
                            Rgb(numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4]);
                        k += 4;
                    }
                }
            }
            i = end + 1;
        } else {
            // UTF-8
            char32_t glyph = c;
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (more > 0) glyph = c & (0x3F >> more);
            ++i;
            for (; more > 0 && i < text.size(); --more, ++i)
                glyph = glyph << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
            screen.back().push_back(Cell{glyph, foreground, background});
        }
    }
    return screen;
}

std::u32string RowText(const Screen& screen, std::size_t row) {
    std::u32string text;
    if (row < screen.size())
        for (const Cell& cell : screen[row]) text += cell.glyph;
    return text;
}

std::string Narrow(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) host::AppendUtf8(out, c);
    return out;
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunCommand("command -v tmux").empty()) GTEST_FAIL() << "tmux is missing (Debian package tmux)";
        // A socket's path must be short: not in the scratch folder, which is
        // named after the test.
        static int sessions = 0;
        socket_ = "/tmp/korvan2-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
        std::ofstream(work_ / "tmux.conf") << "set -g default-terminal tmux-256color\nset -g status off\n"
                                              "set -g remain-on-exit on\n";
    }
    void TearDown() override {
        Tmux("kill-server");
        std::filesystem::remove(socket_);
    }
    std::string Tmux(const std::string& arguments) {
        return RunCommand("tmux -S " + Quote(socket_) + " -f " + Quote((work_ / "tmux.conf").string()) + " " +
                          arguments + " 2>&1");
    }
    // Starts the program in a pane of `columns` x `rows`, between two stty
    // records of the terminal's modes.
    // `environment` (NAME=value ...) is the program's only.
    void Start(const std::string& options, int columns = 80, int rows = 25, const std::string& environment = "") {
        const std::string w = Quote(work_.string());
        const std::string script =
            "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER COLORTERM XTERM_VERSION VTE_VERSION; cd " + w +
            " && stty -g > before && sh -c 'echo $$ > pid; exec env " + environment + " " +
            std::string(FRONTENDS_TESTPROG) + " " + options +
            "'; echo $? > rc.tmp; stty -g > after; mv rc.tmp rc; sleep 600";
        Tmux("new-session -d -s run -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " -e LANG=C.UTF-8 -e SDL_AUDIODRIVER=dummy " + Quote(script));
    }
    Screen Capture() { return ParseCapture(Tmux("capture-pane -p -e -N -t run")); }
    std::string Plain() { return Tmux("capture-pane -p -t run"); }
    // Waits (up to a generous limit, for slow machines) until the pane shows `text`.
    bool WaitFor(const std::string& text) {
        for (int i = 0; i < 1200; ++i) {  // 30 s
            if (Plain().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    int WaitForExit() {
        for (int i = 0; i < 1200; ++i) {  // 30 s
            if (fs::exists(work_ / "rc")) return std::stoi(ReadFile(work_ / "rc"));
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return -1;
    }
    void ExpectModesRestored() {
        EXPECT_FALSE(ReadFile(work_ / "before").empty());
        EXPECT_EQ(ReadFile(work_ / "before"), ReadFile(work_ / "after"));
        EXPECT_EQ(Tmux("display -p -t run '#{alternate_on}'"), "0\n");
        EXPECT_EQ(Tmux("display -p -t run '#{cursor_flag}'"), "1\n");
    }
    pid_t ProgramPid() { return pid_t(std::stoi(ReadFile(work_ / "pid"))); }

    korvan_test::ScratchDirectory scratch_{"frontends-terminal"};
    const fs::path work_ = scratch_.Path();
    std::string socket_;
};

// The text screen's colours in each colour depth: the DAC's own in 24-bit,
// the nearest fixed ones of 256, the terminal's 16 only where that is all.
struct ColourDepthCase {
    const char* name;
    const char* environment;
    int yellow, blue, lightRed, black, lightGrey;  // VGA 14, 1, 12, 0, 7 as the terminal gets them
};
void PrintTo(const ColourDepthCase& c, std::ostream* out) { *out << c.name; }

class TerminalColourDepth : public Terminal, public ::testing::WithParamInterface<ColourDepthCase> {};

TEST_P(TerminalColourDepth, ShowsTheTextScreenTakesAKeyAndRestoresTheTerminal) {
    const ColourDepthCase& depth = GetParam();
    Start("--terminal", 80, 25, depth.environment);
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    const Screen screen = Capture();
    ASSERT_GE(screen.size(), 5u);
    EXPECT_EQ(Narrow(RowText(screen, 0).substr(0, 24)), "Korvan II front-end test");
    // Yellow (VGA 14) on blue (VGA 1).
    EXPECT_EQ(screen[0][0].foreground, depth.yellow);
    EXPECT_EQ(screen[0][0].background, depth.blue);
    // A blank is a space on its background.
    EXPECT_EQ(screen[0][6].glyph, U' ');
    EXPECT_EQ(screen[0][6].background, depth.blue);
    // Code page 437 glyphs, not control codes; light red (VGA 12) on black.
    EXPECT_EQ(Narrow(RowText(screen, 2).substr(0, 7)), "☺♪■√╔═╗");
    EXPECT_EQ(screen[2][0].foreground, depth.lightRed);
    EXPECT_EQ(screen[2][0].background, depth.black);
    EXPECT_EQ(screen[4][0].foreground, depth.lightGrey);
    // The hardware cursor, where the program put it.
    EXPECT_EQ(Tmux("display -p -t run '#{cursor_flag} #{cursor_x},#{cursor_y}'"), "1 12,4\n");

    Tmux("send-keys -t run x");
    EXPECT_TRUE(WaitFor("Key 2D78")) << Plain();
    EXPECT_EQ(WaitForExit(), 0);
    ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Depth, TerminalColourDepth,
    ::testing::Values(ColourDepthCase{"Direct", "COLORTERM=truecolor", Rgb(0xFFFF55), Rgb(0x0000AA), Rgb(0xFF5555),
                                      Rgb(0x000000), Rgb(0xAAAAAA)},
                      // 255,255,85 -> cube 5,5,1; 0,0,170 -> 0,0,3; 255,85,85 -> 5,1,1; 170 grey -> 171
                      ColourDepthCase{"Palette256", "", 227, 19, 203, 16, 248},
                      ColourDepthCase{"Ansi16", "TERM=xterm", 11, 4, 9, 0, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Terminal, AsciiShowsStandIns) {
    Start("--terminal --ascii");
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    const std::u32string row = RowText(Capture(), 2);
    for (char32_t c : row) EXPECT_LT(c, 0x80u) << Narrow(row);
    Tmux("send-keys -t run Escape");
    EXPECT_TRUE(WaitFor("Key 01")) << Plain();
    EXPECT_EQ(WaitForExit(), 0);
    ExpectModesRestored();
}

TEST_F(Terminal, EscFollowedByAKeyIsAlt) {
    Start("--terminal");
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    Tmux("send-keys -t run M-x");
    EXPECT_TRUE(WaitFor("Key 2D00")) << Plain();
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Terminal, GraphicsModeNoneSaysItIsNotShown) {
    Start("--terminal --terminal-graphics none");
    ASSERT_TRUE(WaitFor("Graphics mode")) << Plain();
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    Tmux("send-keys -t run Enter");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Terminal, CtrlCEndsTheRunAndRestoresTheTerminal) {
    Start("--terminal");
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    Tmux("send-keys -t run C-c");
    EXPECT_EQ(WaitForExit(), 128 + SIGINT);
    ExpectModesRestored();
}

TEST_F(Terminal, SigtermEndsTheRunAndRestoresTheTerminal) {
    Start("--terminal");
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    ASSERT_EQ(kill(ProgramPid(), SIGTERM), 0);
    EXPECT_EQ(WaitForExit(), 128 + SIGTERM);
    ExpectModesRestored();
}

TEST_F(Terminal, ResizingRedrawsAndTooSmallSaysSo) {
    Start("--terminal");
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    Tmux("resize-window -t run -x 70 -y 20");
    EXPECT_TRUE(WaitFor("70 x 20 characters")) << Plain();
    EXPECT_TRUE(WaitFor("make it larger")) << Plain();
    Tmux("resize-window -t run -x 100 -y 30");
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    const Screen screen = Capture();
    EXPECT_EQ(Narrow(RowText(screen, 0).substr(0, 24)), "Korvan II front-end test");
    EXPECT_EQ(Narrow(RowText(screen, 2).substr(0, 7)), "☺♪■√╔═╗");
    Tmux("send-keys -t run Enter");
    EXPECT_TRUE(WaitFor("Key 1C")) << Plain();
    EXPECT_EQ(WaitForExit(), 0);
    ExpectModesRestored();
}

// Every signal whose default action ends the process: a crash, Ctrl+\ and
// the others a user or a script may send.
struct FatalSignalCase {
    const char* name;
    int number;
};
void PrintTo(const FatalSignalCase& c, std::ostream* out) { *out << c.name; }

class TerminalSignal : public Terminal, public ::testing::WithParamInterface<FatalSignalCase> {};

TEST_P(TerminalSignal, Restores) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer takes the crash signals for its own report.
    if (GetParam().number == SIGSEGV) GTEST_SKIP() << "AddressSanitizer handles SIGSEGV";
#endif
    Start("--terminal");
    ASSERT_TRUE(WaitFor("Press a key.")) << Plain();
    // The keypad mode (smkx) is on while the program runs.
    EXPECT_EQ(Tmux("display -p -t run '#{keypad_flag}'"), "1\n");
    if (GetParam().number == SIGQUIT) {
        Tmux("send-keys -t run 'C-\\'");
    } else {
        ASSERT_EQ(kill(ProgramPid(), GetParam().number), 0);
    }
    EXPECT_EQ(WaitForExit(), 128 + GetParam().number);
    ExpectModesRestored();
    EXPECT_EQ(Tmux("display -p -t run '#{keypad_flag}'"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Fatal, TerminalSignal,
                         ::testing::Values(FatalSignalCase{"SIGSEGV", SIGSEGV}, FatalSignalCase{"SIGQUIT", SIGQUIT},
                                           FatalSignalCase{"SIGUSR1", SIGUSR1}, FatalSignalCase{"SIGUSR2", SIGUSR2},
                                           FatalSignalCase{"SIGALRM", SIGALRM}, FatalSignalCase{"SIGPIPE", SIGPIPE},
                                           FatalSignalCase{"SIGVTALRM", SIGVTALRM},
                                           FatalSignalCase{"SIGRTMIN", SIGRTMIN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Terminal, TooSmallATerminalGetsAClearMessage) {
    Start("--terminal", 60, 20);
    EXPECT_TRUE(WaitFor("80 x 25")) << Plain();
    EXPECT_EQ(WaitForExit(), 2);
    ExpectModesRestored();
    // The way out is said once.
    std::string said = Plain();
    said.erase(std::remove(said.begin(), said.end(), '\n'), said.end());
    std::size_t advice = 0;
    for (std::size_t at = said.find("--headless"); at != std::string::npos; at = said.find("--headless", at + 1))
        ++advice;
    EXPECT_EQ(advice, 1u) << said;
}

TEST_F(Terminal, NoDisplayAndTooSmallATerminalSayBothAtOnce) {
    // No display, so the window is refused; the terminal would be the way
    // out but is too small: one line says what is needed and what to do.
    Start("", 60, 20);
    EXPECT_EQ(WaitForExit(), 2);
    std::string said = Tmux("capture-pane -p -J -t run");
    said.erase(std::remove(said.begin(), said.end(), '\n'), said.end());
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_NE(said.find("this terminal is 60 x 20 characters and --terminal needs at least 80 x 25: make it larger"),
              std::string::npos)
        << said;
}

}  // namespace
