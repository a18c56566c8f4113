/*
 * Runs the machine in a text terminal. ncurses sets the modes and reads the keys, while cells are
 * drawn through screen_ and pixel pictures beside it, both written straight to standard output by
 * Show. Open has to succeed before the other calls are of use. Each Frame then checks for a stop
 * signal, reads keys, waits while paused, draws, and lets the audio pace the machine. Draw picks
 * text, picture or message, and showing_ remembers which is up, so that a change of kind erases
 * the screen first. Restore, reached from Stop and from the destructor, puts the terminal back.
 */
#include "host/frontends/terminal.h"

// Has to stand before the curses header, which declares get_wch and the other wide-character calls
// only when it is set.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frontends/sdl_audio.h"
#include "host/frontends/terminal_graphics.h"
#include "host/frontends/terminal_keys.h"
#include "host/frontends/terminal_picture.h"
#include "host/frontends/terminal_rescue.h"
#include "host/frontends/terminal_screen.h"
#include "host/output/cp437.h"
#include "host/output/vga_render.h"
#include "host/run/song_info.h"
#include "host/run/stop_signals.h"

namespace host {

namespace {

// The terminfo string `name`, or "".
std::string Capability(const char* name) {
    // tigetstr has two failures: null for a capability the terminal lacks and -1 for a name that
    // is no string capability. It needs terminfo loaded, so Capability is of use only after
    // newterm.
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
    return value;
}

struct TerminalSizeNow {
    int columns = 0;
    int rows = 0;
    int cellWidth = 0;  // pixels, 0 when the terminal does not say
    int cellHeight = 0;
};

std::optional<TerminalSizeNow> TerminalSize() {
    winsize size{};
    // A terminal that reports 0 columns or rows counts as unknown, which also keeps the divisions
    // below from dividing by zero. 800 pixels over 80 columns make a cell 10 wide; no pixel size
    // gives 0.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    TerminalSizeNow now;
    now.columns = size.ws_col;
    now.rows = size.ws_row;
    now.cellWidth = size.ws_xpixel / size.ws_col;
    now.cellHeight = size.ws_ypixel / size.ws_row;
    return now;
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

// Asks the terminal for its primary device attributes (every terminal of
// the VT100 line answers) and waits a little for the answer, before
// ncurses reads the keyboard. Empty when none came.
std::string AskDeviceAttributes(const termios& saved) {
    termios raw = saved;
    // The answer ends without a newline, so line mode would hold it back, and echo would print it.
    // VMIN and VTIME 0 leave the waiting to poll.
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return "";
    std::string answer;
    static constexpr char kQuery[] = "\x1b[c";
    if (write(STDOUT_FILENO, kQuery, sizeof kQuery - 1) == ssize_t(sizeof kQuery - 1)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        // A complete answer looks like Esc [?62;4c. The search for the closing c starts at "[?",
        // so a c typed by the user before it does not end the wait; until "[?" is there, the
        // search starts at the end and finds nothing.
        while (answer.find('c', answer.find("[?") == std::string::npos ? answer.size() : answer.find("[?")) ==
               std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // 300 ms in all, not for each read, and little more than 256 bytes, so a silent
            // terminal or a stream of typing cannot hold up the start.
            if (left.count() <= 0 || answer.size() > 256) break;
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, int(left.count())) <= 0) break;
            char buffer[64];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) break;
            answer.append(buffer, std::size_t(got));
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return answer;
}

// write may take just part of the bytes, so the rest is sent again from `done`. When interrupted,
// or when the terminal is full, it waits up to 100 ms for room and retries; another error gives up
// with false.
bool WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += std::size_t(wrote);
        } else if (wrote < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd output{STDOUT_FILENO, POLLOUT, 0};
            poll(&output, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// What the screen holds now. Nothing means that the next drawing must start from an erased screen,
// as after a resize or a pause.
enum class Showing { Nothing, Text, Graphics, Message };

class TerminalFrontEnd : public FrontEnd {
public:
    TerminalFrontEnd(const HostOptions& options, const ProgramInfo& program)
        : options_(options),
          programName_(program.name),
          programTitle_(program.title.empty() ? program.name : program.title),
          screen_(TerminalColours::Ansi16) {}
    // Covers the runs that do not reach Stop, such as a failed Open or an exception.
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
    std::string StatusLine() const;
    void InstallHandlers();
    void RemoveHandlers();
    void Restore();
    void ChooseDrawing(const std::string& deviceAttributes);

    void ReadKeys(pc::Machine& machine);
    void Resized();
    void Draw(const pc::Machine& machine);
    void DrawText(const pc::Machine& machine);
    void DrawGraphics(const pc::Machine& machine);
    void DrawMessage(const std::string& text);
    void Show(const std::string& pixels = "");

    HostOptions options_;
    std::string programName_;
    std::string programTitle_;
    std::unique_ptr<SdlAudio> audio_;
    SCREEN* terminal_ = nullptr;
    // True from a successful newterm until Restore, so that ncurses is ended once.
    bool open_ = false;
    bool ascii_ = false;
    TerminalDrawing drawing_;
    TerminalScreen screen_;
    TerminalSizeNow size_;
    Showing showing_ = Showing::Nothing;
    std::string shownMessage_;
    // The picture: the module's drawing, where it goes, what was drawn last.
    std::unique_ptr<TerminalPicture> picture_;
    // Set at the first try, so a picture module that failed to load is not asked for again at each
    // frame.
    bool pictureTried_ = false;
    std::string pictureWhyNot_;
    PictureArea area_;
    // Two copies for two tests: the unscaled one tells whether anything changed at all, the scaled
    // one which cell rows did.
    RgbImage drawnImage_;
    RgbImage drawnScaled_;
    std::vector<TerminalCell> cells_;
    std::string drawnStatus_;
    std::chrono::steady_clock::time_point lastPicture_{};
    std::unique_ptr<StopSignals> stopSignals_;
    TerminalRescue rescue_;
    std::optional<SongStatus> song_;
    bool frozen_ = false;
};

bool TerminalFrontEnd::Open(std::string& whyNot) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        whyNot = "the terminal front end needs a terminal on standard input and output; use --headless or --window";
        return false;
    }
    if (auto size = TerminalSize(); size && (size->columns < kTerminalMinColumns || size->rows < kTerminalMinRows)) {
        whyNot = TooSmallMessage(size->columns, size->rows) + "; make it larger, or use --window or --headless";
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

    const TerminalGraphics asked = TerminalGraphicsNamed(options_.terminalGraphics).value_or(TerminalGraphics::Auto);
    std::string deviceAttributes;
    if (asked == TerminalGraphics::Auto && WorthAskingForSixels(TraitsFromEnvironment(0))) {
        deviceAttributes = AskDeviceAttributes(modes);
    }

    // Installed before ncurses starts, so that it keeps its hands off them.
    InstallHandlers();
    // newterm returns null for an unusable TERM, where initscr would end the program, so the
    // caller can still be given a reason.
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) {
        RemoveHandlers();
        whyNot = "cannot use this terminal (TERM=" + std::string(getenv("TERM") ? getenv("TERM") : "") +
                 "); use --headless or --window";
        return false;
    }
    open_ = true;
    ChooseDrawing(deviceAttributes);
    // Put together now, while terminfo can be asked, and handed over before Arm: attributes off,
    // Kitty pictures deleted, cursor shown, keypad mode off, alternate screen left.
    std::string reset = "\x1b[0m";
    if (drawing_.graphics == TerminalGraphics::Kitty) reset += "\x1b_Ga=d,d=A\x1b\\";
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) reset += Capability(name);
    TerminalRescue::SetResetSequence(reset.data(), reset.size());
    TerminalRescue::Arm();

    cbreak();  // Ctrl+C stays a signal: the host's way to end the run
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // get_wch returns ERR at once when no key waits; ReadKeys ends on that, and without it Frame
    // would block.
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    // A lone Esc is Esc after this long without the rest of a sequence.
    set_escdelay(25);
    // ncurses clears the screen once; from then on the screen is drawn here
    // and ncurses only reads the keys (its own window stays untouched).
    refresh();
    return true;
}

// Runs after newterm, since the colour count and the cursor strings come from terminfo. A terminal
// that gives no colour count is taken to have 8.
void TerminalFrontEnd::ChooseDrawing(const std::string& deviceAttributes) {
    const int colours = tigetnum("colors");
    TerminalTraits traits = TraitsFromEnvironment(colours > 0 ? colours : 8);
    traits.deviceAttributes = deviceAttributes;
    drawing_ = ChooseTerminalDrawing(traits,
                                     TerminalGraphicsNamed(options_.terminalGraphics).value_or(TerminalGraphics::Auto));
    TerminalScreen::CursorStrings cursor;
    cursor.hide = Capability("civis");
    cursor.normal = Capability("cnorm");
    cursor.block = Capability("cvvis");
    if (cursor.block.empty()) cursor.block = cursor.normal;
    screen_ = TerminalScreen(drawing_.colours, cursor);
    size_ = TerminalSize().value_or(TerminalSizeNow{COLS, LINES, 0, 0});
    screen_.Resize(size_.columns, size_.rows);
}

void TerminalFrontEnd::InstallHandlers() {
    stopSignals_ = std::make_unique<StopSignals>(TerminalRescue::RestoreNow);
    rescue_.InstallHandlers();
}

void TerminalFrontEnd::RemoveHandlers() {
    stopSignals_.reset();
    rescue_.RemoveHandlers();
}

// Can run twice, from Stop and again from the destructor; open_ makes the second time skip the
// terminal.
void TerminalFrontEnd::Restore() {
    if (open_) {
        TerminalRescue::Disarm();
        // The colours and pictures of the run go; ncurses ends its mode.
        std::string reset = "\x1b[0m";
        if (drawing_.graphics == TerminalGraphics::Kitty) reset += "\x1b_Ga=d,d=A\x1b\\";
        reset += Capability("cnorm");
        WriteAll(reset);
        endwin();
        delscreen(terminal_);
        terminal_ = nullptr;
        open_ = false;
        // After endwin, so that the modes saved before the run have the last word.
        TerminalRescue::RestoreModes();
    }
    RemoveHandlers();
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
    // The control character must be 1 to 26: Ctrl+P is 10h, and 'a' + 16 - 1 is 'p'. False lets
    // ReadKeys pass the key on to the machine. A pause just flips frozen_; Frame acts on it once
    // the waiting keys are read.
    const HostKeyAction action = HostKeyForCtrlAltLetter(char('a' + controlCharacter - 1));
    if (action == HostKeyAction::None) return false;
    ApplyHostKeyAction(action, frozen_, audio_.get());
    return true;
}

void TerminalFrontEnd::WaitWhileFrozen(pc::Machine& machine) {
    if (audio_) audio_->SetFrozen(true, machine.Now());
    DrawMessage("Paused: Ctrl+Alt+P goes on.");
    // Only host keys count while the machine stands still.
    while (frozen_) {
        // Leaves the wait without throwing; ThrowIfReceived at the next Frame ends the run.
        if (stopSignals_ && stopSignals_->Received() != 0) break;
        wint_t key = 0;
        const int result = get_wch(&key);
        if (result == ERR) {
            // get_wch does not block, so this rest keeps the loop from using up the processor
            // while paused; a key waits about 50 ms at most.
            napms(50);
        } else if (result == OK && key == 0x1B) {
            wint_t following = 0;
            if (get_wch(&following) == OK && following >= 0x01 && following <= 0x1A) {
                HostKey(machine, std::uint32_t(following));
            }
        } else if (result == KEY_CODE_YES && key == KEY_RESIZE) {
            Resized();
            shownMessage_.clear();
            DrawMessage("Paused: Ctrl+Alt+P goes on.");
        }
    }
    showing_ = Showing::Nothing;
    if (audio_) audio_->SetFrozen(false, machine.Now());
}

std::string TerminalFrontEnd::StatusLine() const {
    const bool shown = drawing_.graphics != TerminalGraphics::None && picture_;
    if (!song_) {
        if (shown) return programTitle_;
        if (!pictureWhyNot_.empty()) return "Graphics mode: no picture (" + pictureWhyNot_ + "). The program goes on.";
        return "Graphics mode: a terminal cannot show it. The program goes on (--window shows it).";
    }
    std::string line = programTitle_;
    if (!song_->title.empty()) line += " - " + song_->title;
    // Elapsed time is cut down to whole seconds, the length rounded: 75.9 s shows as 1:15, a
    // length of 179.6 s as 3:00.
    const long seconds = long(song_->elapsed);
    char time[64];
    std::snprintf(time, sizeof time, "  %ld:%02ld", seconds / 60, seconds % 60);
    line += time;
    if (song_->length > 0) {
        const long length = long(song_->length + 0.5);
        std::snprintf(time, sizeof time, " / %ld:%02ld", length / 60, length % 60);
        line += time;
    }
    if (song_->order >= 0 && song_->positions > 0) {
        line += "  position " + std::to_string(song_->order + 1) + " of " + std::to_string(song_->positions);
    }
    return shown ? line : line + "  (graphics: --window shows the picture)";
}

void TerminalFrontEnd::Stop(pc::Machine& /*machine*/) {
    if (audio_) audio_->Close();
    Restore();
}

// Reads until no key waits. Esc is ambiguous, so the key behind it is read ahead into `following`:
// a character makes Alt, a control character a host key if HostKey takes it. Otherwise Esc is sent
// alone and what was read ahead becomes the next key of the loop, so Esc followed by an arrow
// gives both. `next` other than ERR marks such a key still to be handled.
void TerminalFrontEnd::ReadKeys(pc::Machine& machine) {
    wint_t key = 0;
    int result = get_wch(&key);
    while (result != ERR) {
        std::vector<std::uint8_t> codes;
        int next = ERR;
        wint_t following = 0;
        if (result == KEY_CODE_YES) {
            if (key == KEY_RESIZE)
                Resized();
            else
                codes = ScanCodesForTerminalKeyCode(int(key));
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
        // The codes of one key are queued together at the same tick, in the order a keyboard sends
        // them.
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
    // ncurses redraws its own (empty) window for the new size now, so that
    // it has nothing left to do; then everything again, fitted anew.
    refresh();
    size_ = TerminalSize().value_or(TerminalSizeNow{COLS, LINES, 0, 0});
    screen_.Resize(size_.columns, size_.rows);
    // Makes DrawGraphics work out area_ again, which it does just when a picture is first put up.
    showing_ = Showing::Nothing;
    shownMessage_.clear();
}

void TerminalFrontEnd::Show(const std::string& pixels) {
    std::string bytes = screen_.Flush();
    if (!pixels.empty()) {
        bytes += pixels;
        // The pixel bytes bypass screen_, which therefore has to be told that the terminal was
        // changed without it.
        screen_.Disturbed();
    }
    if (bytes.empty()) return;
    std::fflush(stdout);
    WriteAll(bytes);
}

void TerminalFrontEnd::Draw(const pc::Machine& machine) {
    if (machine.vga.GraphicsMode()) {
        DrawGraphics(machine);
    } else if (size_.rows < kTerminalMinRows || size_.columns < kTerminalMinColumns) {
        DrawMessage(TooSmallMessage(size_.columns, size_.rows) + "; make it larger to see it.");
    } else {
        DrawText(machine);
    }
}

void TerminalFrontEnd::DrawMessage(const std::string& text) {
    if (showing_ == Showing::Message && shownMessage_ == text) return;
    showing_ = Showing::Message;
    shownMessage_ = text;
    screen_.EraseAll();
    // Wrapped at the edge, as a narrow terminal would.
    const int width = std::max(screen_.Columns(), 1);
    for (int row = 0; row * width < int(text.size()) && row < screen_.Rows(); ++row) {
        screen_.PutText(row, 0, text.substr(std::size_t(row * width), std::size_t(width)));
    }
    screen_.SetCursor(TerminalScreen::Cursor::Hidden);
    Show();
}

void TerminalFrontEnd::DrawText(const pc::Machine& machine) {
    if (showing_ != Showing::Text) {
        screen_.EraseAll();
        showing_ = Showing::Text;
    }
    const TextScreen text = ReadTextScreen(machine.vga, machine.memory);
    const bool blinkOn = CharacterBlinkOn(machine.vga.FrameAt(machine.Now()));
    // A text mode larger than the terminal shows its top left part.
    const int rows = std::min(text.rows, screen_.Rows());
    const int columns = std::min(text.columns, screen_.Columns());
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            screen_.Put(row, column,
                        TextCellOnTerminal(machine.vga, text.At(row, column), text.blinkEnabled, blinkOn, ascii_));
    // A cursor over most of the cell is a block, else the usual underline.
    const int start = machine.vga.CursorStart() & 0x1F;
    const int end = machine.vga.CursorEnd() & 0x1F;
    const bool block = end >= start && (end - start + 1) * 2 > machine.vga.CellHeight();
    const bool cursorOn = text.cursorVisible && text.cursorRow < rows && text.cursorColumn < columns;
    screen_.SetCursor(!cursorOn ? TerminalScreen::Cursor::Hidden
                      : block   ? TerminalScreen::Cursor::Block
                                : TerminalScreen::Cursor::Normal,
                      text.cursorRow, text.cursorColumn);
    Show();
}

void TerminalFrontEnd::DrawGraphics(const pc::Machine& machine) {
    // The picture module is looked for at the first graphics mode, so a program that stays in text
    // does not need it.
    if (drawing_.graphics != TerminalGraphics::None && !pictureTried_) {
        pictureTried_ = true;
        std::string why;
        if (TerminalPictureFactory factory = TerminalPictureModule(why)) {
            picture_.reset(factory(drawing_));
        }
        pictureWhyNot_ = why;
    }
    if (!picture_) {
        DrawMessage(StatusLine());
        return;
    }
    // The machine makes 70 frames a second; the terminal gets at most
    // --terminal-fps, and only those that changed.
    const auto now = std::chrono::steady_clock::now();
    // At 20 frames a second the gap is 50000 microseconds. The test comes before rendering, so
    // frames passed over cost no drawing; the first picture after another kind of screen is not
    // held back.
    if (showing_ == Showing::Graphics &&
        now - lastPicture_ < std::chrono::microseconds(1000000 / options_.terminalFps)) {
        return;
    }
    const std::string status = StatusLine();
    RgbImage image = RenderPicture(machine);
    // lastPicture_ is left alone here, so the next change after a still picture is shown without
    // delay.
    if (showing_ == Showing::Graphics && image == drawnImage_ && status == drawnStatus_) return;
    lastPicture_ = now;
    const bool pixels = drawing_.graphics != TerminalGraphics::Symbols;
    if (showing_ != Showing::Graphics) {
        showing_ = Showing::Graphics;
        screen_.EraseAll();
        screen_.SetCursor(TerminalScreen::Cursor::Hidden);
        // A cell is about twice as high as wide where the terminal does not say.
        const int cellWidth = size_.cellWidth > 0 ? size_.cellWidth : (pixels ? 10 : 1);
        const int cellHeight = size_.cellHeight > 0 ? size_.cellHeight : (pixels ? 20 : 2);
        // The status line below; a pixel picture leaves the last row free, so
        // that the terminal never scrolls under it.
        area_ = FitPicture(size_.columns, size_.rows - (pixels ? 2 : 1), cellWidth, cellHeight);
        drawnScaled_ = RgbImage{};
    }
    const PixelSize target = ScaledSize(drawing_.graphics, area_);
    RgbImage scaled = ScaleNearest(image, target.width, target.height);
    // The cell rows that changed since the last picture.
    int fromRow = 0;
    int toRow = area_.rows;
    // Kitty gets the whole picture each time, because the earlier ones are deleted before it is
    // placed; sending some rows would leave the rest blank.
    if (drawnScaled_.width == scaled.width && drawnScaled_.height == scaled.height &&
        drawing_.graphics != TerminalGraphics::Kitty) {
        const std::size_t rowBytes = std::size_t(scaled.width) * 3;
        auto bandChanged = [&](int row) {
            const std::size_t top = std::size_t(long(row) * scaled.height / area_.rows);
            const std::size_t bottom = std::size_t(long(row + 1) * scaled.height / area_.rows);
            return std::memcmp(scaled.rgb.data() + top * rowBytes, drawnScaled_.rgb.data() + top * rowBytes,
                               (bottom - top) * rowBytes) != 0;
        };
        while (fromRow < toRow && !bandChanged(fromRow)) ++fromRow;
        while (toRow > fromRow && !bandChanged(toRow - 1)) --toRow;
    }
    std::string bytes;
    if (fromRow < toRow) {
        bytes = picture_->Draw(scaled, area_, fromRow, toRow, cells_);
        // cells_ runs row by row from fromRow: with 80 columns, index 85 is the second row, column
        // 5.
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const int row = area_.row + fromRow + int(i) / area_.columns;
            screen_.Put(row, area_.column + int(i) % area_.columns, cells_[i]);
        }
        if (!bytes.empty()) {
            std::string placed =
                "\x1b[" + std::to_string(area_.row + fromRow + 1) + ";" + std::to_string(area_.column + 1) + "H";
            if (drawing_.graphics == TerminalGraphics::Kitty) placed += "\x1b_Ga=d,d=A\x1b\\";
            bytes = placed + bytes;
        }
    }
    const int statusRow = area_.row + area_.rows;
    // A shorter status would otherwise leave the end of the longer one before it.
    screen_.ClearRow(statusRow);
    screen_.PutText(statusRow, 0, status);
    Show(bytes);
    drawnImage_ = std::move(image);
    drawnScaled_ = std::move(scaled);
    drawnStatus_ = status;
}

}  // namespace

// The entry the program finds in the front-end module (front_end_module.cpp).
extern "C" FrontEnd* korvan2_terminal_front_end(const HostOptions& options, const ProgramInfo& program,
                                                std::string& whyNot) {
    auto front = std::make_unique<TerminalFrontEnd>(options, program);
    // On failure the unique_ptr destroys the front end, whose Restore undoes what Open had begun,
    // and whyNot holds the reason. On success the caller owns the pointer.
    if (!front->Open(whyNot)) return nullptr;
    return front.release();
}

}  // namespace host
