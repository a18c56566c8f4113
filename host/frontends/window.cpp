/*
 * Shows a running machine in an SDL window and feeds the keyboard back to it. Each Frame takes
 * events, updates the picture from video memory, draws and presents only if something changed, and
 * then lets the sound clock hold the machine back. The picture reaches the window by one of two
 * paths: a streaming texture with a renderer, or scaled rows written straight into the window's
 * surface. Both live on changedRows_, whose marks stay until the texture or the surface has taken
 * the rows. A null window_ means the window is closed, and the drawing and event methods then
 * return early.
 */
#include "host/frontends/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "host/output/png_writer.h"
#include "host/frontends/sdl_keys.h"

namespace host {

namespace {

// The window's starting client area per --scale step: 320 x 240, the 4:3
// shape of both picture sizes.
constexpr int kBaseWidth = 320;
constexpr int kBaseHeight = 240;
constexpr int kMaxScale = 16;
// The width of a message over the picture, in cells.
constexpr int kMessageColumns = 70;

// True for a renderer that the CPU draws: SDL's software renderer, or an
// OpenGL whose GL is a CPU rasteriser (Mesa's llvmpipe under Xvfb).
bool DrawnByTheCpu(SDL_Renderer* renderer) {
    // Whenever the answer cannot be found out, this returns false and the renderer is kept.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    // Matches every SDL renderer whose name begins so, \"opengles2\" among them. Creating the
    // renderer made its GL context current, which glGetString needs.
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const char* name = reinterpret_cast<const char*>(getString(kGlRenderer));
    if (name == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software) != nullptr) return true;
    return false;
}

// The picture pixel that output pixel `at` of `outputSize` shows: nearest
// neighbour by pixel centres.
int SourceOf(int at, int outputSize, int pictureSize) {
    // With 320 pixels shown on 960, outputs 0 to 2 give 0, output 3 gives 7 * 320 / 1920 = 1 and
    // output 959 gives 319. For `at` below `outputSize` the result stays inside the picture;
    // `outputSize` must not be 0.
    return int(std::int64_t(2 * at + 1) * pictureSize / (2 * std::int64_t(outputSize)));
}

void AppendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::filesystem::path FreeScreenshotName(const std::filesystem::path& directory, const std::string& stem) {
    return FreeNumberedName(directory, stem, ".png");
}

// ---------------------------------------------------------------------------

WindowFrontEnd::WindowFrontEnd(const HostOptions& options, const ProgramInfo& program)
    : options_(options),
      programName_(program.name),
      title_(program.title.empty() ? program.name : program.title),
      programTitle_(title_),
      recording_(program.openRecording, program.name, options.recordWidth, options.recordHeight) {}

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::Open(const HostOptions& options, const ProgramInfo& program,
                                                     std::string& whyNot) {
    std::unique_ptr<WindowFrontEnd> front(new WindowFrontEnd(options, program));
    // The window comes first, so a failure returns before a sound device is opened.
    if (!front->OpenWindow(whyNot)) return nullptr;
    front->audio_ = std::make_unique<SdlAudio>(options, program.name);
    front->recording_.SetFirst(front->audio_.get());
    return front;
}

WindowFrontEnd::~WindowFrontEnd() { CloseWindow(); }

bool WindowFrontEnd::OpenWindow(std::string& whyNot) {
    auto fail = [this, &whyNot](const char* what) {
        // The message is put together before CloseWindow, which may shut SDL down and with it the
        // error text.
        whyNot = std::string("cannot open a window: ") + what + " (" + SDL_GetError() +
                 "); run with --headless for no window at all, or --terminal to use this terminal";
        CloseWindow();
        return false;
    };
    // SIGINT and SIGTERM are ours (see StopSignals), not SDL's quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a Wayland session, asking for one only makes its library
    // complain on stderr; try the others.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("WAYLAND_DISPLAY")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display");
    // Noted at once, so that a later failure makes CloseWindow give the subsystem back.
    videoSubsystem_ = true;
    // With no display SDL falls back to drivers that show nobody anything;
    // only take them when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        // The start itself succeeded, so SDL has no error of its own; this gives fail() a reason
        // to print.
        SDL_SetError("only SDL's %s video driver could start", driver);
        return fail("no display");
    }
    stopSignals_ = std::make_unique<StopSignals>();
    // Crisp pixels: nearest neighbour, never a blur.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    int scale = std::clamp(options_.scale, 1, kMaxScale);
    // A size larger than the screen would open half off it: the largest that fits.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Only ever lowers the scale. A usable area of 1920 x 1050 with a scale of 5 gives min(6,
        // 4) = 4, a window of 1280 x 960; a screen smaller than one step still gets 1.
        scale = std::clamp(std::min(usable.w / kBaseWidth, usable.h / kBaseHeight), 1, scale);
    }
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * scale,
                               kBaseHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) return fail("no window");
    SDL_SetWindowMinimumSize(window_, kBaseWidth, kBaseHeight);
    // No vsync: the sound clock paces the machine, a second clock would fight it.
    const bool rendererChosen = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    // A renderer named in the environment is kept even if the CPU draws it; only SDL's own choice
    // is given up for the surface path below.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!rendererChosen && (renderer_ == nullptr || DrawnByTheCpu(renderer_))) {
        // Without a GPU (Xvfb, a remote X), SDL's renderers do on the CPU what
        // the window surface and a row-repeating scaler do for a fraction.
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        // Without this hint SDL may put a renderer of its own behind the window surface, which is
        // the cost to be avoided here.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        // The row scalers write 32-bit pixels, so a surface of any other depth goes to SDL's
        // software renderer instead.
        surfaceMode_ = surface != nullptr && surface->format->BytesPerPixel == 4;
        if (!surfaceMode_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!surfaceMode_ && renderer_ == nullptr) return fail("no renderer");
    redraw_ = true;
    // The window is shown black at once, before the first picture has been made.
    Draw();
    Present();
    return true;
}

void WindowFrontEnd::CheckStopSignal() const {
    // Does nothing once CloseWindow has dropped the object.
    if (stopSignals_) stopSignals_->ThrowIfReceived();
}

// Can run more than once: every pointer is cleared after its release, and the destructor calls it
// again after a close. Textures go before their renderer and the renderer before its window,
// because destroying an owner also frees what hangs on it.
void WindowFrontEnd::CloseWindow() {
    stopSignals_.reset();
    if (overlayTexture_ != nullptr) SDL_DestroyTexture(overlayTexture_);
    overlayTexture_ = nullptr;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    // Zero sizes tell the other methods that no picture is there.
    textureWidth_ = textureHeight_ = 0;
    if (videoSubsystem_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoSubsystem_ = false;
    // The last user of SDL also gives back what SDL keeps for the whole
    // process (its D-Bus connection, its hints).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void WindowFrontEnd::Start(pc::Machine& machine) {
    // Every module of a list has a machine of its own, its clock from 0.
    redraw_ = true;
    // An empty signature matches nothing, so the first text screen is rendered even if it equals
    // the last module's.
    signature_.clear();
    seekUntil_.reset();
    ranUnseen_ = false;
    if (audio_) audio_->Restart(machine.Now());
    if (window_ == nullptr) return;
    UpdatePicture(machine, machine.vga.FrameAt(machine.Now()));
    Draw();
    Present();
}

void WindowFrontEnd::Frame(pc::Machine& machine) {
    if (window_ == nullptr) return;
    if (seekUntil_) {
        // While a seek is pending the frame is run without drawing or pacing; the first frame at
        // or past the target carries on as a normal one.
        if (machine.Now() < *seekUntil_) {
            FastFrame(machine);
            return;
        }
        seekUntil_.reset();
        ShowSongLine();
    }
    CheckStopSignal();
    HandleEvents(machine);
    // Events come before this, so a pause key pressed now takes hold before the frame is shown.
    if (frozen_) WaitWhileFrozen(machine);
    if (ranUnseen_) {
        // After unseen frames the machine's clock has run ahead of the sound, which has to jump
        // along before Pace compares the two.
        if (audio_) audio_->Skip(machine.Now());
        ranUnseen_ = false;
    }
    recording_.Frame(machine);
    if (recording_.TakeTitleChange()) SetTitle();
    RefreshOverlay();
    const std::uint64_t frame = machine.vga.FrameAt(machine.Now());
    // UpdatePicture stands first so that it runs even when redraw_ is set; the other way round the
    // old picture would be drawn again.
    if (UpdatePicture(machine, frame) || redraw_) {
        Draw();
        Present();
    }
    // Comes last, so that the time spent drawing is part of the frame's time and not added to it.
    if (audio_) audio_->Pace(machine.Now());
}

void WindowFrontEnd::FastFrame(pc::Machine& machine) {
    if (window_ == nullptr) return;
    CheckStopSignal();
    HandleEvents(machine);
    if (frozen_) WaitWhileFrozen(machine);
    // A recording that runs keeps every frame: it shows what the machine did.
    recording_.Frame(machine);
    // Tells the next normal Frame that the sound must skip ahead.
    ranUnseen_ = true;
}

void WindowFrontEnd::ShowSong(const SongStatus& song) {
    // The window title names the program and the song; it changes only
    // with the song, not with its position. The song line shows when the
    // song starts.
    const bool starts = !song_ || song_->title != song.title || (song_->order < 0 && song.order >= 0);
    song_ = song;
    if (starts) ShowSongLine();
    std::string title = programTitle_;
    if (!song.title.empty()) title += " - " + song.title;
    if (song.positions > 0) title += " (" + std::to_string(song.positions) + " positions)";
    // ShowSong may come with every change of position; the window system is asked only when the
    // text differs.
    if (title == title_) return;
    title_ = title;
    SetTitle();
}

void WindowFrontEnd::SetTitle() {
    // The title is made of three parts kept apart: the song's, a passing note such as the pause,
    // and the recording's. Each can change without the others being rebuilt.
    if (window_ != nullptr) SDL_SetWindowTitle(window_, (title_ + titleNote_ + recording_.TitleSuffix()).c_str());
}

void WindowFrontEnd::Stop(pc::Machine& machine) {
    // The window and the sound device stay for the list's next module.
    ReleaseHeldKeys(machine);
    recording_.Stop(machine);
    seekUntil_.reset();
    help_ = false;
    // An exception thrown inside WaitWhileFrozen skips that method's own clean-up, so the pause
    // can still be in force here and is taken back.
    if (frozen_) {
        frozen_ = false;
        titleNote_.clear();
        SetTitle();
        if (audio_) audio_->SetFrozen(false, machine.Now());
    }
}

// Returns 1 to go on, -1 to go back, and 0 when the window is closed or was not there. A limit of
// 0 or less waits without end; without a machine the last picture stays.
int WindowFrontEnd::Linger(const pc::Machine* machine, const std::string& message, double limitSeconds) {
    if (window_ == nullptr) return 0;
    if (machine != nullptr) {
        const std::uint64_t frame = machine->vga.FrameAt(machine->Now());
        UpdatePicture(*machine, frame);
    }
    message_ = WrapText(message, kMessageColumns);
    if (!message_.empty()) message_.push_back("");
    if (!message_.empty())
        message_.push_back(limitSeconds > 0 ? "A key goes on to the next module."
                                            : "A key, a click or closing the window ends.");
    songLineUntil_ = 0;
    help_ = false;
    titleNote_ = limitSeconds > 0 ? " - finished: a key goes on" : " - finished: a key closes";
    SetTitle();
    redraw_ = true;
    // 2.5 seconds become 2500 ms from now; without a limit the deadline is the largest value,
    // which the clock does not reach.
    const std::uint64_t deadline =
        limitSeconds > 0 ? SDL_GetTicks64() + std::uint64_t(limitSeconds * 1000.0) : ~std::uint64_t(0);
    int step = 1;
    for (;;) {
        CheckStopSignal();
        RefreshOverlay();
        if (redraw_) {
            Draw();
            Present();
        }
        const std::uint64_t now = SDL_GetTicks64();
        if (now >= deadline) break;
        SDL_Event event;
        // The wait is cut to 100 ms at most, so that a stop signal is noticed even when no event
        // arrives.
        if (SDL_WaitEventTimeout(&event, int(std::min<std::uint64_t>(deadline - now, 100))) == 0) continue;
        if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            CloseWindow();
            return 0;
        }
        if (event.type == SDL_WINDOWEVENT) redraw_ = true;
        if (event.type == SDL_MOUSEBUTTONDOWN) break;
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            step = LingerKey(event.key);
            if (step != 2) break;
            // The window's own key has done its work. The step goes back to 1, so that a click or
            // the deadline later still means going on.
            step = 1;
        }
    }
    message_.clear();
    titleNote_.clear();
    SetTitle();
    redraw_ = true;
    return step;
}

// A key while a finished screen stays: the window's own keys do their work
// (2: stay), Ctrl+Alt+B goes back (-1), any other goes on (1).
int WindowFrontEnd::LingerKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    if (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
        ToggleFullscreen();
        return 2;
    }
    if (code == SDL_SCANCODE_F12 || (ctrl && code == SDL_SCANCODE_F5)) {
        TakeScreenshot();
        return 2;
    }
    // Modifiers alone are half of a key still to come.
    switch (code) {
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI: return 2;
        default: break;
    }
    // The letter is taken from the keyboard layout, not from the key's position.
    if (ctrl && alt && key.keysym.sym == SDLK_b) return -1;
    return 1;
}

// --- events ----------------------------------------------------------------

void WindowFrontEnd::HandleEvents(pc::Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) HandleEvent(machine, event);
}

void WindowFrontEnd::HandleEvent(pc::Machine& machine, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            // The desktop asks every program to quit (a log-out, a quit key).
            throw pc::PowerOff{0, "asked to quit"};
        case SDL_WINDOWEVENT:
            // Like the power switch: no shutdown, no last word from the program.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                // The window goes before the exception leaves, so a later Frame or Linger finds
                // window_ null and returns.
                CloseWindow();
                throw pc::PowerOff{0, "the window was closed"};
            }
            // The releases will go to another window, and the program would otherwise see the keys
            // held down for good.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeldKeys(machine);
            // Any window event may mean that the contents were lost or the size changed, so the
            // whole window is drawn again.
            redraw_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(machine, event.key); break;
        default: break;
    }
}

void WindowFrontEnd::HandleKey(pc::Machine& machine, const SDL_KeyboardEvent& key) {
    if (HostKey(machine, key)) return;
    // A frozen PC hears nothing; keys pressed meanwhile are not kept for later.
    if (frozen_) return;
    const SDL_Scancode code = key.keysym.scancode;
    if (key.type == SDL_KEYDOWN) {
        // Auto-repeat inserts the same code again without effect, yet its scan codes are queued
        // each time, as a real keyboard sends them.
        heldKeys_.insert(code);
    } else if (heldKeys_.erase(code) == 0) {
        return;  // a release whose press the program never saw
    }
    for (std::uint8_t byte : ScanCodesForKeyEvent(key)) machine.keyboard.Queue(machine.Now(), byte);
}

// Returns true when the key is the host's and must not reach the program. A key once taken stays
// in hostKeys_ until it is let go, so its repeats and its release are swallowed too, even if Ctrl
// or Alt was released first.
bool WindowFrontEnd::HostKey(pc::Machine& machine, const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    if (hostKeys_.count(code) != 0) {
        if (key.type == SDL_KEYUP) hostKeys_.erase(code);
        return true;
    }
    if (key.type != SDL_KEYDOWN || key.repeat != 0) return false;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    if (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
        ToggleFullscreen();
    } else if (code == SDL_SCANCODE_F12 || (ctrl && code == SDL_SCANCODE_F5)) {
        TakeScreenshot();
    } else if (alt && code == SDL_SCANCODE_PAUSE) {
        frozen_ = !frozen_;
        ShowSongLine();
    } else if (code == SDL_SCANCODE_F1) {
        help_ = !help_;
    } else if (ctrl && alt && code == SDL_SCANCODE_RIGHT) {
        // The seek only sets a target; Frame does the running.
        SeekAhead(machine);
    } else if (ctrl && alt && code == SDL_SCANCODE_LEFT) {
        hostKeys_.insert(code);  // its release belongs to the host in the next run too
        SeekBack();
    } else if (ctrl && alt && code == SDL_SCANCODE_R) {
        recording_.Toggle(machine, std::filesystem::current_path());
    } else if (const HostKeyAction action = ctrl && alt && key.keysym.sym >= SDLK_a && key.keysym.sym <= SDLK_z
                                                ? HostKeyForCtrlAltLetter(char(key.keysym.sym))
                                                : HostKeyAction::None;
               action != HostKeyAction::None) {
        hostKeys_.insert(code);
        ApplyHostKeyAction(action, frozen_, audio_.get());
        ShowSongLine();
    } else {
        // Not a host key: it is not remembered, and HandleKey passes it on to the program.
        return false;
    }
    hostKeys_.insert(code);
    return true;
}

void WindowFrontEnd::ReleaseHeldKeys(pc::Machine& machine) {
    for (SDL_Scancode code : heldKeys_) {
        // A made-up release needs only its type and scan code; it takes the same translation as a
        // real one, so the program sees an ordinary key-up.
        SDL_KeyboardEvent release{};
        release.type = SDL_KEYUP;
        release.keysym.scancode = code;
        for (std::uint8_t byte : ScanCodesForKeyEvent(release)) machine.keyboard.Queue(machine.Now(), byte);
    }
    heldKeys_.clear();
}

void WindowFrontEnd::WaitWhileFrozen(pc::Machine& machine) {
    if (audio_) audio_->SetFrozen(true, machine.Now());
    titleNote_ = " (paused: Alt+Pause or Ctrl+Alt+P goes on)";
    SetTitle();
    // HandleEvent ends the loop from inside, by clearing frozen_ through the pause key; closing
    // the window leaves by an exception instead.
    while (frozen_ && window_ != nullptr) {
        RefreshOverlay();
        if (redraw_) {
            Draw();
            Present();
        }
        SDL_Event event;
        // Waking every 250 ms lets a stop signal be noticed while no events come.
        if (SDL_WaitEventTimeout(&event, 250) != 0) HandleEvent(machine, event);
        CheckStopSignal();
    }
    titleNote_.clear();
    SetTitle();
    if (audio_) audio_->SetFrozen(false, machine.Now());
}

void WindowFrontEnd::SeekAhead(const pc::Machine& machine) {
    // A press during a running seek counts from the pending target, so two quick presses go two
    // steps ahead and not one.
    const pc::Tick from = seekUntil_.value_or(machine.Now());
    seekUntil_ = from + pc::Tick(kSeekSeconds * double(pc::kPitHz));
    ShowSongLine();
}

void WindowFrontEnd::SeekBack() const {
    // The machine cannot run backwards: the song again from its start, run
    // unseen to the moment asked for, so what shows is exactly what played.
    const double elapsed = song_ ? song_->elapsed : 0.0;
    // A song younger than one step starts over from 0; without a song the elapsed time counts as 0
    // too.
    throw PlaylistJump{0, std::max(0.0, elapsed - kSeekSeconds)};
}

// --- what is drawn over the picture ----------------------------------------

void WindowFrontEnd::ShowSongLine() { songLineUntil_ = SDL_GetTicks64() + kSongLineMs; }

OverlayContent WindowFrontEnd::OverlayNow() const {
    OverlayContent content;
    // The song line stays for as long as the pause lasts, otherwise until its time is up.
    if (song_ && (frozen_ || SDL_GetTicks64() < songLineUntil_)) {
        const int volume = audio_ ? int(std::lround(audio_->Gain() * 100.0f)) : 100;
        content.songLine = SongLine(*song_, frozen_, volume);
    }
    // One box at a time, and a message goes before the help.
    if (!message_.empty()) {
        content.box = message_;
    } else if (help_) {
        content.box = HelpLines();
    }
    return content;
}

void WindowFrontEnd::RefreshOverlay() {
    OverlayContent content = OverlayNow();
    // Called on every frame, so the text is drawn again only when the content differs from what is
    // shown.
    if (content == overlayShown_) return;
    overlayShown_ = std::move(content);
    overlay_ = DrawOverlay(overlayShown_);
    // The surface under the old overlay is the picture's again.
    redraw_ = true;
    // The surface path reads overlay_ itself and needs no texture.
    if (surfaceMode_ || renderer_ == nullptr) return;
    if (overlayTexture_ == nullptr) {
        overlayTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            kOverlayWidth, kOverlayHeight);
        // Without the texture Draw leaves the overlay out; the next change of content tries again.
        if (overlayTexture_ == nullptr) return;
        SDL_SetTextureBlendMode(overlayTexture_, SDL_BLENDMODE_BLEND);
    }
    SDL_UpdateTexture(overlayTexture_, nullptr, overlay_.pixels.data(), kOverlayWidth * 4);
}

SDL_Rect WindowFrontEnd::OverlayRect(int width, int height) const {
    // Over the picture; before there is one, where a text screen would be.
    const int pictureWidth = textureWidth_ > 0 ? textureWidth_ : kOverlayWidth;
    const int pictureHeight = textureHeight_ > 0 ? textureHeight_ : kOverlayHeight;
    // The overlay is fitted as if it were the picture, so it follows the same 4:3 shape and
    // whole-number scaling.
    return PictureRect(width, height, pictureWidth, pictureHeight, options_.integerScale);
}

// The overlay's drawn pixels over the surface's rows they cover, noted in
// dirty_. Its pixels are opaque: drawing them again over themselves is a no-op.
void WindowFrontEnd::DrawOverlayOnSurface(SDL_Surface* surface, const SDL_Rect& rect) {
    if (overlayShown_.Empty() || overlay_.pixels.empty() || rect.w <= 0 || rect.h <= 0) return;
    const bool native = surface->format->format == SDL_PIXELFORMAT_RGB888;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    std::vector<int> columns(std::size_t(rect.w));
    for (int x = 0; x < rect.w; ++x) columns[std::size_t(x)] = SourceOf(x, rect.w, kOverlayWidth);
    for (int y = 0; y < rect.h; ++y) {
        const int source = SourceOf(y, rect.h, kOverlayHeight);
        if (overlay_.rowUsed[std::size_t(source)] == 0) continue;
        const std::uint32_t* from = &overlay_.pixels[std::size_t(source) * kOverlayWidth];
        auto* row = reinterpret_cast<std::uint32_t*>(base + std::ptrdiff_t(rect.y + y) * surface->pitch) + rect.x;
        for (int x = 0; x < rect.w; ++x) {
            const std::uint32_t pixel = from[columns[std::size_t(x)]];
            // 0 marks a pixel the overlay does not draw, so the picture below shows through.
            if (pixel == 0) continue;
            row[x] = native ? pixel & 0xFFFFFF
                            : SDL_MapRGB(surface->format, std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8),
                                         std::uint8_t(pixel));
        }
        // A row directly below the last noted rectangle extends it, but only with the same left
        // edge and width, since the overlay and the picture may be placed differently.
        if (!dirty_.empty() && dirty_.back().y + dirty_.back().h == rect.y + y && dirty_.back().x == rect.x &&
            dirty_.back().w == rect.w) {
            ++dirty_.back().h;
        } else {
            dirty_.push_back(SDL_Rect{rect.x, rect.y + y, rect.w, 1});
        }
    }
}

// --- picture ---------------------------------------------------------------

bool WindowFrontEnd::PictureChanged(const pc::Machine& machine, std::uint64_t frame) {
    // Everything the picture is made of, so that an unchanged screen costs a
    // comparison instead of a render and a present.
    const pc::Vga& vga = machine.vga;
    // Built in a second buffer that is swapped with the kept one, so both keep their memory and a
    // frame normally allocates nothing. Whatever the renderer reads has to be in here, or a change
    // to it would not show.
    std::vector<std::uint8_t>& next = nextSignature_;
    next.clear();
    next.push_back(vga.Mode());
    next.push_back(std::uint8_t(vga.GetAdapter()));
    next.push_back(vga.BlinkEnabled() ? 1 : 0);
    for (std::uint8_t index = 0; index <= 0x18; ++index) next.push_back(vga.Crtc(index));
    for (int index = 0; index < 16; ++index) next.push_back(vga.AttributePalette(index));
    for (const pc::Vga::DacEntry& entry : vga.Dac()) AppendBytes(next, entry);
    if (vga.GraphicsMode()) {
        AppendBytes(next, machine.memory.Bytes(pc::Vga::kGraphicsSegment, 0, kGraphicsWidth * kGraphicsHeight));
    } else {
        // The blink phases belong to the signature, so the screen is rendered again when one flips
        // even though the memory is the same.
        next.push_back(CursorBlinkOn(frame) ? 1 : 0);
        next.push_back(CharacterBlinkOn(frame) ? 1 : 0);
        AppendBytes(next, machine.memory.Bytes(vga.TextSegment(), 0, 0x8000));
    }
    if (next == signature_) return false;
    signature_.swap(next);
    return true;
}

bool WindowFrontEnd::UpdatePicture(const pc::Machine& machine, std::uint64_t frame) {
    if (machine.vga.GraphicsMode()) return UpdateGraphics(machine);
    graphics_ = false;
    if (!PictureChanged(machine, frame)) return false;
    // The old picture is moved, not copied, into previous_, where ConvertPicture compares the new
    // one against it row by row.
    previous_ = std::move(Shown());
    shown_ = RenderPicture(machine.vga, machine.memory, frame);
    shownStale_ = false;
    if (shown_.width <= 0 || shown_.height <= 0) return false;
    ConvertPicture();
    UploadChangedRows(shown_.width, shown_.height);
    return true;
}

// The graphics mode straight from video memory and the DAC: only the rows
// whose bytes or colours changed are converted, and the picture as an image
// is made only when asked for (a screenshot).
bool WindowFrontEnd::UpdateGraphics(const pc::Machine& machine) {
    const pc::Vga& vga = machine.vga;
    SDL_Surface* surface = surfaceMode_ ? SDL_GetWindowSurface(window_) : nullptr;
    const bool native = surface == nullptr || surface->format->format == SDL_PIXELFORMAT_RGB888;
    // A working copy; colours_ keeps the last frame's values for the comparison until all rows are
    // done.
    std::array<std::uint32_t, 256> colours = colours_;
    std::array<bool, 256> colourChanged{};
    bool anyColour = false;
    // The DAC as the program left it: most frames change none of it.
    const bool dacChanged = !graphics_ || vga.Dac() != dac_;
    dac_ = vga.Dac();
    for (int i = 0; dacChanged && i < 256; ++i) {
        const RgbImage::Rgb rgb = DacColour(vga, std::uint8_t(i));
        rgbColours_[std::size_t(i)] = rgb;
        // Packed in the format the pixels end up in, so that the rows can be copied to the surface
        // without another conversion.
        colours[std::size_t(i)] = native ? std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2]
                                         : SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
        colourChanged[std::size_t(i)] = colours[std::size_t(i)] != colours_[std::size_t(i)];
        anyColour = anyColour || colourChanged[std::size_t(i)];
    }
    constexpr std::size_t kWidth = kGraphicsWidth;
    constexpr std::size_t kHeight = kGraphicsHeight;
    const auto vram = machine.memory.Bytes(pc::Vga::kGraphicsSegment, 0, kWidth * kHeight);
    // Everything is converted on coming from text mode, or when the buffers or the noted picture
    // size do not fit the graphics mode, as after CloseWindow.
    const bool all = !graphics_ || pixels_.size() != kWidth * kHeight || changedRows_.size() != kHeight ||
                     textureWidth_ != int(kWidth) || textureHeight_ != int(kHeight);
    if (all) {
        pixels_.resize(kWidth * kHeight);
        changedRows_.assign(kHeight, 1);
        videoMemory_.assign(vram.begin(), vram.end());
    }
    bool any = all;
    for (std::size_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = vram.data() + y * kWidth;
        std::uint8_t* kept = videoMemory_.data() + y * kWidth;
        bool changed = all || std::memcmp(row, kept, kWidth) != 0;
        // The same bytes can still look different. When only colour 5 changes in a fade, the rows
        // holding a byte of 5 are converted and the others left alone.
        for (std::size_t x = 0; !changed && anyColour && x < kWidth; ++x) changed = colourChanged[row[x]];
        if (!changed) continue;
        std::uint32_t* out = pixels_.data() + y * kWidth;
        for (std::size_t x = 0; x < kWidth; ++x) out[x] = colours[row[x]];
        std::memcpy(kept, row, kWidth);
        // Marks are only added here; a row marked earlier and not yet taken by the surface keeps
        // its mark.
        changedRows_[y] = 1;
        any = true;
    }
    colours_ = colours;
    graphics_ = true;
    signature_.clear();  // the text path starts afresh after this
    if (!any) return false;
    // shown_ is now behind the video memory; Shown rebuilds it when somebody asks.
    shownStale_ = true;
    UploadChangedRows(int(kWidth), int(kHeight));
    return true;
}

// The picture's size is the texture's; with a renderer, the rows changed
// since the last upload go to the streaming texture, span by span.
void WindowFrontEnd::UploadChangedRows(int width, int height) {
    const bool resized = textureWidth_ != width || textureHeight_ != height;
    textureWidth_ = width;
    textureHeight_ = height;
    // On the surface path the marks are left standing, because DrawOnSurface still needs them.
    if (surfaceMode_ || renderer_ == nullptr) return;
    if (texture_ == nullptr || resized) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        // 32-bit pixels: the format every renderer takes without converting.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (texture_ == nullptr) return;
        // A new texture has no defined contents, so every row has to be uploaded, changed or not.
        std::fill(changedRows_.begin(), changedRows_.end(), std::uint8_t(1));
    }
    for (int y = 0; y < height;) {
        if (changedRows_[std::size_t(y)] == 0) {
            ++y;
            continue;
        }
        // Neighbouring changed rows go up in one call: with rows 10 to 14 and 40 marked there are
        // two uploads, of five rows and of one.
        int end = y;
        while (end < height && changedRows_[std::size_t(end)] != 0) changedRows_[std::size_t(end++)] = 0;
        const SDL_Rect span{0, y, width, end - y};
        SDL_UpdateTexture(texture_, &span, pixels_.data() + std::size_t(y) * std::size_t(width), width * 4);
        y = end;
    }
}

RgbImage& WindowFrontEnd::Shown() const {
    // Built from the kept video memory and rgbColours_, not from pixels_, which may be packed in
    // the surface's own format.
    if (shownStale_ && graphics_) {
        shown_.width = kGraphicsWidth;
        shown_.height = kGraphicsHeight;
        shown_.rgb.resize(videoMemory_.size() * 3);
        std::uint8_t* out = shown_.rgb.data();
        for (const std::uint8_t index : videoMemory_) {
            const RgbImage::Rgb& rgb = rgbColours_[index];
            *out++ = rgb[0];
            *out++ = rgb[1];
            *out++ = rgb[2];
        }
    }
    shownStale_ = false;
    return shown_;
}

void WindowFrontEnd::ConvertPicture() {
    // Only the rows that differ from the last picture: a mostly still screen
    // costs a comparison per row. They stay marked until the surface has them.
    const std::size_t width = std::size_t(shown_.width);
    const std::size_t height = std::size_t(shown_.height);
    // An equal byte count and an equal width imply an equal height, so the rows can be compared
    // one to one. Otherwise all of them are converted.
    const bool all =
        previous_.rgb.size() != shown_.rgb.size() || previous_.width != shown_.width || changedRows_.size() != height;
    pixels_.resize(width * height);
    if (all) changedRows_.assign(height, 1);
    SDL_Surface* surface = surfaceMode_ ? SDL_GetWindowSurface(window_) : nullptr;
    const bool native = surface == nullptr || surface->format->format == SDL_PIXELFORMAT_RGB888;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t first = y * width;
        const std::uint8_t* rgb = shown_.rgb.data() + first * 3;
        if (!all && std::memcmp(rgb, previous_.rgb.data() + first * 3, width * 3) == 0) continue;
        changedRows_[y] = 1;
        std::uint32_t* out = pixels_.data() + first;
        if (native) {
            for (std::size_t x = 0; x < width; ++x, rgb += 3)
                out[x] = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
        } else {
            for (std::size_t x = 0; x < width; ++x, rgb += 3)
                out[x] = SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
        }
    }
}

SDL_Rect WindowFrontEnd::OutputRect(int& width, int& height) const {
    width = height = 0;
    if (surfaceMode_) {
        // Real pixels, which on a high-density display are more than the window's nominal size.
        SDL_GetWindowSizeInPixels(window_, &width, &height);
    } else {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
    }
    return PictureRect(width, height, textureWidth_, textureHeight_, options_.integerScale);
}

void WindowFrontEnd::Draw() {
    if (window_ == nullptr) return;
    if (surfaceMode_) {
        DrawOnSurface();
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int width = 0;
    int height = 0;
    if (texture_ != nullptr) {
        const SDL_Rect rect = OutputRect(width, height);
        SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    }
    // Drawn after the picture so that it lies on top. The texture keeps its old pixels when the
    // overlay becomes empty, hence the second test.
    if (overlayTexture_ != nullptr && !overlayShown_.Empty()) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        const SDL_Rect rect = OverlayRect(width, height);
        SDL_RenderCopy(renderer_, overlayTexture_, nullptr, &rect);
    }
}

void WindowFrontEnd::DrawOnSurface() {
    // Asked for on each draw, because SDL replaces the surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const SDL_Rect rect = PictureRect(surface->w, surface->h, textureWidth_, textureHeight_, options_.integerScale);
    // A moved or resized picture leaves old pixels in the borders, so the whole surface is
    // blackened and every row written. Otherwise the last frame is still there and only marked
    // rows are touched.
    const bool whole = redraw_ || rect.x != drawnRect_.x || rect.y != drawnRect_.y || rect.w != drawnRect_.w ||
                       rect.h != drawnRect_.h || drawnWidth_ != textureWidth_ || drawnHeight_ != textureHeight_ ||
                       changedRows_.size() != std::size_t(textureHeight_);
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    drawnRect_ = rect;
    dirty_.clear();
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (rect.w > 0 && rect.h > 0 && !pixels_.empty()) ScaleChangedRows(surface, rect, whole);
    // After the picture rows, which may have written over the overlay.
    DrawOverlayOnSurface(surface, OverlayRect(surface->w, surface->h));
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The surface has taken the rows, so on this path the marks end here and not in
    // UploadChangedRows.
    std::fill(changedRows_.begin(), changedRows_.end(), std::uint8_t(0));
    drawnWidth_ = textureWidth_;
    drawnHeight_ = textureHeight_;
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (!dirty_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, dirty_.data(), int(dirty_.size()));
    }
}

// Writes the output rows of every picture row marked as changed since the
// surface last took them (all of them when `whole`), and notes them in dirty_: a
// picture with a changing strip costs that strip, not the window.
void WindowFrontEnd::ScaleChangedRows(SDL_Surface* surface, const SDL_Rect& rect, bool whole) {
    // The column table depends only on the two widths and is kept until one of them changes.
    if (columnSource_.size() != std::size_t(rect.w) || columnsFor_ != textureWidth_) {
        columnSource_.resize(std::size_t(rect.w));
        for (int x = 0; x < rect.w; ++x) columnSource_[std::size_t(x)] = SourceOf(x, rect.w, textureWidth_);
        columnsFor_ = textureWidth_;
    }
    const int* columns = columnSource_.data();
    // For a width that is an exact multiple each pixel is simply repeated: 960 over 320 gives 3.
    // Any other width gives 0 and goes through the column table.
    const int factor = rect.w % textureWidth_ == 0 ? rect.w / textureWidth_ : 0;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const std::uint32_t* previous = nullptr;
    int previousSource = -1;
    bool changed = false;
    for (int y = 0; y < rect.h; ++y) {
        const int source = SourceOf(y, rect.h, textureHeight_);
        const std::uint32_t* from = &pixels_[std::size_t(source) * std::size_t(textureWidth_)];
        if (source != previousSource) {
            changed = whole || changedRows_[std::size_t(source)] != 0;
        }
        if (!changed) {
            previousSource = source;
            continue;
        }
        auto* row = reinterpret_cast<std::uint32_t*>(base + std::ptrdiff_t(rect.y + y) * surface->pitch) + rect.x;
        // At three output rows per picture row, the first is scaled and the next two are copied.
        // The row above is sure to be written, as rows of one source are either all changed or all
        // skipped.
        if (source == previousSource && previous != nullptr) {
            // Rows that repeat a picture row are copies of the one above.
            std::memcpy(row, previous, std::size_t(rect.w) * 4);
        } else if (factor > 0) {
            for (int x = 0, out = 0; x < textureWidth_; ++x)
                for (int k = 0; k < factor; ++k) row[out++] = from[x];
        } else {
            for (int x = 0; x < rect.w; ++x) row[x] = from[columns[x]];
        }
        previous = row;
        previousSource = source;
        // Adjacent output rows grow the last rectangle, so a changed strip is handed to SDL as one
        // piece.
        if (!dirty_.empty() && dirty_.back().y + dirty_.back().h == rect.y + y) {
            ++dirty_.back().h;
        } else {
            dirty_.push_back(SDL_Rect{rect.x, rect.y + y, rect.w, 1});
        }
    }
}

void WindowFrontEnd::Present() {
    if (window_ == nullptr) return;
    // On the surface path DrawOnSurface has already updated the window, so only the flag is left
    // to clear.
    if (!surfaceMode_) SDL_RenderPresent(renderer_);
    redraw_ = false;
}

// Reads the picture back from what was really drawn, overlay included, and brings it down to the
// picture's own size. An empty image means there was no picture or the read failed.
RgbImage WindowFrontEnd::ReadBackPicture() {
    RgbImage picture;
    if (textureWidth_ <= 0 || textureHeight_ <= 0 || window_ == nullptr) return picture;
    // The read has to fall between Draw and Present, since a renderer's back buffer is undefined
    // once it has been presented.
    Draw();
    int width = 0;
    int height = 0;
    const SDL_Rect rect = OutputRect(width, height);
    std::vector<std::uint8_t> pixels(std::size_t(rect.w) * std::size_t(rect.h) * 3);
    bool read = false;
    if (surfaceMode_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface != nullptr) {
            SDL_LockSurface(surface);
            const auto* base = static_cast<const std::uint8_t*>(surface->pixels) +
                               std::ptrdiff_t(rect.y) * surface->pitch + std::ptrdiff_t(rect.x) * 4;
            read = SDL_ConvertPixels(rect.w, rect.h, surface->format->format, base, surface->pitch,
                                     SDL_PIXELFORMAT_RGB24, pixels.data(), rect.w * 3) == 0;
            SDL_UnlockSurface(surface);
        }
    } else {
        read = SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_RGB24, pixels.data(), rect.w * 3) == 0;
    }
    Present();
    if (!read) return picture;
    picture.width = textureWidth_;
    picture.height = textureHeight_;
    picture.rgb.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y) {
        const int sourceY = int((std::int64_t(2 * y + 1) * rect.h) / (2 * picture.height));
        for (int x = 0; x < picture.width; ++x) {
            // Takes the middle of each scaled pixel: with 320 shown on 960, x = 0 reads column 1
            // of the three and x = 1 reads column 4.
            const int sourceX = int((std::int64_t(2 * x + 1) * rect.w) / (2 * picture.width));
            const std::size_t from = (std::size_t(sourceY) * std::size_t(rect.w) + std::size_t(sourceX)) * 3;
            const std::size_t to = (std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3;
            std::copy_n(pixels.begin() + std::ptrdiff_t(from), 3, picture.rgb.begin() + std::ptrdiff_t(to));
        }
    }
    return picture;
}

void WindowFrontEnd::TakeScreenshot() const {
    const std::filesystem::path file = FreeScreenshotName(std::filesystem::current_path(), programName_);
    std::string why;
    if (file.empty()) {
        std::fprintf(stderr, "%s: no screenshot: no free name left in this directory\n", programName_.c_str());
    } else if (!WritePng(file, Shown(), why)) {
        std::fprintf(stderr, "%s: no screenshot: %s\n", programName_.c_str(), why.c_str());
    } else {
        std::fprintf(stderr, "%s: screenshot %s\n", programName_.c_str(), file.filename().string().c_str());
    }
}

void WindowFrontEnd::ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // The desktop variety keeps the display's mode and only stretches the window over it.
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The PC has no mouse here; its pointer only hides the picture.
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    redraw_ = true;
}

// The entry the program finds in the front-end module (front_end_module.cpp).
extern "C" FrontEnd* korvan2_window_front_end(const HostOptions& options, const ProgramInfo& program,
                                              std::string& whyNot) {
    // Ownership passes to the caller as a bare pointer; it is null when the window could not be
    // opened, with the reason in `whyNot`.
    return WindowFrontEnd::Open(options, program, whyNot).release();
}

}  // namespace host
