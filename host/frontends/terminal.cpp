#include "host/frontends/terminal.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/output/cp437.h"
#include "host/frontends/sdl_audio.h"
#include "host/run/stop_signals.h"
#include "host/frontends/terminal_keys.h"
#include "host/frontends/terminal_rescue.h"
#include "host/output/vga_render.h"


namespace host {

namespace {

// The terminfo string `name` added to `sequence` (the rescue's reset).
void AppendCapability(std::string& sequence, const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    sequence += value;
}

bool TerminalSize(int& columns, int& rows) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

bool Utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::string TooSmallMessage(int columns, int rows) {
    return "the terminal is " + std::to_string(columns) + " x " + std::to_string(rows) +
           " characters; the text screen needs at least " + std::to_string(kTerminalMinColumns) + " x " +
           std::to_string(kTerminalMinRows);
}

// One cell as it was last put on the terminal.
struct DrawnCell {
    char32_t glyph = 0;
    short pair = -1;
    bool bold = false;
    friend bool operator==(const DrawnCell&, const DrawnCell&) = default;
};

enum class Showing { Nothing, Text, Graphics, TooSmall };

class TerminalFrontEnd : public FrontEnd {
public:
    TerminalFrontEnd(const HostOptions& options, const ProgramInfo& program)
        : options_(options), programName_(program.name),
          programTitle_(program.title.empty() ? program.name : program.title) {}
    ~TerminalFrontEnd() override { Restore(); }

    bool Open(std::string& whyNot);
    void Start(pc::Machine& machine) override;
    void Frame(pc::Machine& machine) override;
    void Stop(pc::Machine& machine) override;
    pc::AudioSink* Audio() override { return audio_.get(); }
    void ShowSong(const SongStatus& song) override { song_ = song; }

private:
    bool HostKey(pc::Machine& machine, std::uint32_t controlCharacter);
    void WaitWhileFrozen(pc::Machine& machine);
    std::string GraphicsLine() const;
    void InstallHandlers();
    void RemoveHandlers();
    void Restore();
    void SetUpColours();
    short PairFor(int foreground, int background, bool& bold) const;

    void ReadKeys(pc::Machine& machine);
    void Resized();
    void Draw(const pc::Machine& machine);
    void DrawText(const TextScreen& screen, std::uint64_t frame, bool blockCursor);
    void DrawMessage(Showing showing, const std::string& text);
    void PutCell(int row, int column, const DrawnCell& cell);
    void SetCursor(bool visible, int row, int column, bool block);

    HostOptions options_;
    std::string programName_;
    std::string programTitle_;
    std::unique_ptr<SdlAudio> audio_;
    SCREEN* screen_ = nullptr;
    bool open_ = false;
    bool ascii_ = false;
    bool wideColours_ = false;  // 16 colours and 256 pairs
    bool colours_ = false;
    Showing showing_ = Showing::Nothing;
    std::vector<DrawnCell> drawn_;
    int cursorMode_ = -1;
    int cursorRow_ = -1;
    int cursorColumn_ = -1;
    std::unique_ptr<StopSignals> stopSignals_;
    TerminalRescue rescue_;
    std::string shownMessage_;
    std::optional<SongStatus> song_;
    bool frozen_ = false;
};

bool TerminalFrontEnd::Open(std::string& whyNot) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        whyNot = "the terminal front end needs a terminal on standard input and output; use --headless or --window";
        return false;
    }
    int columns = 0;
    int rows = 0;
    if (TerminalSize(columns, rows) && (columns < kTerminalMinColumns || rows < kTerminalMinRows)) {
        whyNot = TooSmallMessage(columns, rows) + "; make it larger, or use --window or --headless";
        return false;
    }
    // Sound first, so that its one line about a missing device is printed
    // before the screen is taken over. SDL must not take SIGINT for itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    audio_ = std::make_unique<SdlAudio>(options_, programName_);

    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    TerminalRescue::Prepare(modes);
    std::setlocale(LC_CTYPE, "");
    if (!Utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    ascii_ = options_.ascii || !Utf8Locale();

    // Installed before ncurses starts, so that it keeps its hands off them.
    InstallHandlers();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        RemoveHandlers();
        whyNot = "cannot use this terminal (TERM=" + std::string(getenv("TERM") ? getenv("TERM") : "") +
                 "); use --headless or --window";
        return false;
    }
    open_ = true;
    std::string reset;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(reset, name);
    TerminalRescue::SetResetSequence(reset.data(), reset.size());
    TerminalRescue::Arm();

    cbreak();  // Ctrl+C stays a signal: the host's way to end the run
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    // A lone Esc is Esc after this long without the rest of a sequence.
    set_escdelay(25);
    SetUpColours();
    return true;
}

void TerminalFrontEnd::InstallHandlers() {
    stopSignals_ = std::make_unique<StopSignals>(TerminalRescue::RestoreNow);
    rescue_.InstallHandlers();
}

void TerminalFrontEnd::RemoveHandlers() {
    stopSignals_.reset();
    rescue_.RemoveHandlers();
}

void TerminalFrontEnd::Restore() {
    if (open_) {
        TerminalRescue::Disarm();
        curs_set(1);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        open_ = false;
        TerminalRescue::RestoreModes();
    }
    RemoveHandlers();
}

void TerminalFrontEnd::SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    colours_ = true;
    wideColours_ = COLORS >= 16 && COLOR_PAIRS >= 257;
    const int count = wideColours_ ? 16 : 8;
    for (int background = 0; background < count; ++background)
        for (int foreground = 0; foreground < count; ++foreground) {
            const int pair = background * count + foreground + 1;
            if (pair < COLOR_PAIRS) init_pair(short(pair), short(foreground), short(background));
        }
}

short TerminalFrontEnd::PairFor(int foreground, int background, bool& bold) const {
    bold = false;
    if (!colours_) return 0;
    const int fg = TerminalColour(foreground);
    const int bg = TerminalColour(background);
    if (wideColours_) return short(bg * 16 + fg + 1);
    // Eight colours: bright foregrounds become bold, bright backgrounds dim.
    bold = (fg & 8) != 0;
    const int pair = (bg & 7) * 8 + (fg & 7) + 1;
    return short(pair < COLOR_PAIRS ? pair : 0);
}

void TerminalFrontEnd::Start(pc::Machine& machine) {
    showing_ = Showing::Nothing;
    Draw(machine);
}

void TerminalFrontEnd::Frame(pc::Machine& machine) {
    if (!open_) return;
    stopSignals_->ThrowIfReceived();
    ReadKeys(machine);
    if (frozen_) WaitWhileFrozen(machine);
    Draw(machine);
    if (audio_) audio_->Pace(machine.Now());
}

bool TerminalFrontEnd::HostKey(pc::Machine& /*machine*/, std::uint32_t controlCharacter) {
    const HostKeyAction action = HostKeyForCtrlAltLetter(char('a' + controlCharacter - 1));
    if (action == HostKeyAction::None) return false;
    ApplyHostKeyAction(action, frozen_, audio_.get());
    return true;
}

void TerminalFrontEnd::WaitWhileFrozen(pc::Machine& machine) {
    if (audio_) audio_->SetFrozen(true, machine.Now());
    showing_ = Showing::Nothing;
    DrawMessage(Showing::Graphics, "Paused: Ctrl+Alt+P goes on.");
    doupdate();
    // Only host keys count while the machine stands still.
    while (frozen_) {
        if (stopSignals_ && stopSignals_->Received() != 0) break;
        wint_t key = 0;
        const int result = get_wch(&key);
        if (result == ERR) {
            napms(50);
        } else if (result == OK && key == 0x1B) {
            wint_t following = 0;
            if (get_wch(&following) == OK && following >= 0x01 && following <= 0x1A) {
                HostKey(machine, std::uint32_t(following));
            }
        } else if (result == KEY_CODE_YES && key == KEY_RESIZE) {
            Resized();
        }
    }
    showing_ = Showing::Nothing;
    if (audio_) audio_->SetFrozen(false, machine.Now());
}

std::string TerminalFrontEnd::GraphicsLine() const {
    if (!song_) return "Graphics mode: a terminal cannot show it. The program goes on (--window shows it).";
    std::string line = programTitle_;
    if (!song_->title.empty()) line += " - " + song_->title;
    char time[64];
    const long seconds = long(song_->elapsed);
    std::snprintf(time, sizeof time, "  %ld:%02ld", seconds / 60, seconds % 60);
    line += time;
    if (song_->order >= 0 && song_->positions > 0) {
        line += "  position " + std::to_string(song_->order + 1) + " of " + std::to_string(song_->positions);
    }
    return line + "  (graphics: --window shows the picture)";
}

void TerminalFrontEnd::Stop(pc::Machine& /*machine*/) {
    if (audio_) audio_->Close();
    Restore();
}

void TerminalFrontEnd::ReadKeys(pc::Machine& machine) {
    wint_t key = 0;
    int result = get_wch(&key);
    while (result != ERR) {
        std::vector<std::uint8_t> codes;
        int next = ERR;
        wint_t following = 0;
        if (result == KEY_CODE_YES) {
            if (key == KEY_RESIZE) Resized();
            else codes = ScanCodesForTerminalKeyCode(int(key));
        } else if (key == 0x1B && (next = get_wch(&following)) == OK && following >= 0x20 && following != 0x7F) {
            // Esc with a character right behind it (ncurses waited for it): Alt.
            codes = ScanCodesForTerminalAltCharacter(std::uint32_t(following));
            next = ERR;
        } else if (key == 0x1B && next == OK && following >= 0x01 && following <= 0x1A &&
                   HostKey(machine, std::uint32_t(following))) {
            // Esc with a control character behind it: Ctrl+Alt+letter, the host's.
            next = ERR;
        } else {
            codes = ScanCodesForTerminalCharacter(std::uint32_t(key));
        }
        for (std::uint8_t code : codes) machine.keyboard.Queue(machine.Now(), code);
        if (next != ERR) {
            // What followed a lone Esc is a key of its own.
            result = next;
            key = following;
        } else {
            result = get_wch(&key);
        }
    }
}

void TerminalFrontEnd::Resized() {
    // Everything again, on a cleared screen.
    showing_ = Showing::Nothing;
    drawn_.clear();
    cursorMode_ = cursorRow_ = cursorColumn_ = -1;
    clearok(curscr, TRUE);
    erase();
}

void TerminalFrontEnd::Draw(const pc::Machine& machine) {
    if (LINES < kTerminalMinRows || COLS < kTerminalMinColumns) {
        DrawMessage(Showing::TooSmall, TooSmallMessage(COLS, LINES) + "; make it larger to see it.");
    } else if (machine.vga.GraphicsMode()) {
        DrawMessage(Showing::Graphics, GraphicsLine());
    } else {
        if (showing_ != Showing::Text) {
            erase();
            drawn_.clear();
            showing_ = Showing::Text;
        }
        // A cursor over most of the cell is a block, else the usual underline.
        const int start = machine.vga.CursorStart() & 0x1F;
        const int end = machine.vga.CursorEnd() & 0x1F;
        const bool block = end >= start && (end - start + 1) * 2 > machine.vga.CellHeight();
        DrawText(ReadTextScreen(machine.vga, machine.memory), machine.vga.FrameAt(machine.Now()), block);
        return;
    }
    doupdate();
}

void TerminalFrontEnd::DrawMessage(Showing showing, const std::string& text) {
    if (showing_ == showing && shownMessage_ == text) return;
    showing_ = showing;
    shownMessage_ = text;
    drawn_.clear();
    erase();
    attrset(A_NORMAL);
    mvaddstr(0, 0, text.c_str());  // wraps on a narrow terminal
    SetCursor(false, 0, 0, false);
    wnoutrefresh(stdscr);
}

void TerminalFrontEnd::DrawText(const TextScreen& screen, std::uint64_t frame, bool blockCursor) {
    const int rows = std::min(screen.rows, kTerminalMinRows);
    const int columns = std::min(screen.columns, kTerminalMinColumns);
    drawn_.resize(std::size_t(kTerminalMinRows * kTerminalMinColumns));
    bool changed = false;
    for (int row = 0; row < kTerminalMinRows; ++row) {
        for (int column = 0; column < kTerminalMinColumns; ++column) {
            TextCell source{0x20, 0x07};
            if (row < rows && column < columns) source = screen.At(row, column);
            const int foreground = source.attribute & 0x0F;
            const bool blinking = screen.blinkEnabled && (source.attribute & 0x80) != 0;
            const int background = (source.attribute >> 4) & (screen.blinkEnabled ? 0x07 : 0x0F);
            // In the blink's off phase the VGA shows only the background.
            const bool hidden = blinking && !CharacterBlinkOn(frame);
            DrawnCell cell;
            cell.glyph = hidden ? U' '
                         : ascii_ ? char32_t(static_cast<unsigned char>(Cp437ToAscii(source.character)))
                                  : Cp437ToUnicode(source.character);
            cell.pair = PairFor(foreground, background, cell.bold);
            DrawnCell& previous = drawn_[std::size_t(row * kTerminalMinColumns + column)];
            if (previous == cell) continue;
            previous = cell;
            PutCell(row, column, cell);
            changed = true;
        }
    }
    const bool cursorOn = screen.cursorVisible && screen.cursorRow < rows && screen.cursorColumn < columns;
    const int cursorMode = cursorOn ? (blockCursor ? 2 : 1) : 0;
    if (changed || cursorMode != cursorMode_ || screen.cursorRow != cursorRow_ || screen.cursorColumn != cursorColumn_) {
        SetCursor(cursorOn, screen.cursorRow, screen.cursorColumn, blockCursor);
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void TerminalFrontEnd::PutCell(int row, int column, const DrawnCell& cell) {
    wchar_t text[2] = {wchar_t(cell.glyph), L'\0'};
    cchar_t character{};
    setcchar(&character, text, cell.bold ? A_BOLD : A_NORMAL, cell.pair, nullptr);
    // At the bottom right corner the add reports that the cursor cannot move
    // on; the cell is written all the same.
    mvadd_wch(row, column, &character);
}

void TerminalFrontEnd::SetCursor(bool visible, int row, int column, bool block) {
    const int mode = visible ? (block ? 2 : 1) : 0;
    if (mode != cursorMode_) {
        curs_set(mode);
        cursorMode_ = mode;
    }
    cursorRow_ = row;
    cursorColumn_ = column;
    if (visible) move(row, column);
    leaveok(stdscr, visible ? FALSE : TRUE);
}

}  // namespace

// The entry the program finds in the front-end module (front_end_module.cpp).
extern "C" FrontEnd* korvan2_terminal_front_end(const HostOptions& options, const ProgramInfo& program,
                                                std::string& whyNot) {
    auto front = std::make_unique<TerminalFrontEnd>(options, program);
    if (!front->Open(whyNot)) return nullptr;
    return front.release();
}

}  // namespace host
