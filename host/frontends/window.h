// The SDL2 window front end: the VGA picture at 4:3 with nearest-neighbour
// scaling, keys as set-1 scan codes, sound through SDL audio, which also
// paces the machine. Only the picture rows that changed are converted: in
// the graphics mode straight from video memory and the DAC. With a GPU they
// go to a streaming texture at the picture's own size that the renderer
// scales; without one (Xvfb, a remote X, where SDL's renderers draw on the
// CPU at ten times the cost) the changed rows are scaled into the window
// surface.
//
// The window starts at 320N x 240N for --scale N and can be resized; the
// picture keeps 4:3 in it, black bars filling the rest.
//
// Host keys that never reach the program: Alt+Enter (fullscreen), F12 and
// Ctrl+F5 (PNG screenshot of the picture at the mode's own resolution into
// the current directory), Alt+Pause and Ctrl+Alt+P (freeze the machine and
// its sound), Ctrl+Alt+N / B (next / previous module of the list), Ctrl+Alt+U
// / D (sound volume up / down), Ctrl+Alt+Right / Left (10 s ahead / back),
// Ctrl+Alt+R (start or stop recording the show into a numbered .mp4 there),
// F1 (the help over the picture).
// One window lasts a whole list: Stop ends a run, the window and the sound
// device stay for the next. Closing the window switches the PC off: the run
// ends at once with exit code 0, the code every run of these programs ends
// with, and the list with it.
#pragma once

#include <SDL2/SDL.h>
#include <signal.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/frontends/front_end.h"
#include "host/frontends/window_overlay.h"
#include "host/output/live_recording.h"
#include "host/run/stop_signals.h"
#include "host/frontends/sdl_audio.h"
#include "host/output/vga_render.h"

namespace host {

// Where a picture of `pictureWidth` x `pictureHeight` goes in an output of
// `outputWidth` x `outputHeight`: centred, shown at 4:3. With `integerScale`
// every picture pixel becomes a whole number of output pixels in each
// direction (the pair closest to 4:3, then the largest); when not even 1 x 1
// fits, it falls back to the plain 4:3 fit.
SDL_Rect PictureRect(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight, bool integerScale);

// The first free name `<stem>-NNNN.png` (0001 on) in `directory`.
std::filesystem::path FreeScreenshotName(const std::filesystem::path& directory, const std::string& stem);

class WindowFrontEnd : public FrontEnd {
public:
    // Opens the window and the sound; nullptr with `whyNot` when no display.
    static std::unique_ptr<WindowFrontEnd> Open(const HostOptions& options, const ProgramInfo& program,
                                                std::string& whyNot);
    ~WindowFrontEnd() override;

    void Start(pc::Machine& machine) override;
    void Frame(pc::Machine& machine) override;
    void Stop(pc::Machine& machine) override;
    // The sound device, and the recording while one runs.
    pc::AudioSink* Audio() override { return recording_.Sound(); }
    void ShowSong(const SongStatus& song) override;
    void FastFrame(pc::Machine& machine) override;
    int Linger(const pc::Machine* machine, const std::string& message, double limitSeconds) override;
    bool LastsTheList() const override { return true; }
    const std::string& Title() const { return title_; }

    // How far a seek goes (Ctrl+Alt+Right / Left), in virtual seconds.
    static constexpr double kSeekSeconds = 10.0;
    // How long the song line stays after what showed it, in milliseconds.
    static constexpr std::uint64_t kSongLineMs = 4000;
    // What is drawn over the picture now.
    const OverlayContent& Overlay() const { return overlayShown_; }
    // True while the machine runs unseen to a seek's target.
    bool Seeking() const { return seekUntil_.has_value(); }

    // The picture last shown, at the mode's own resolution.
    const RgbImage& ShownPicture() const { return Shown(); }
    // True when the picture goes straight into the window surface (no GPU).
    bool SurfaceMode() const { return surfaceMode_; }
    // What the window holds now, read back and sampled down to the mode's
    // resolution (the centre of each picture pixel's area).
    RgbImage ReadBackPicture();
    bool Frozen() const { return frozen_; }
    SDL_Window* Window() const { return window_; }
    SdlAudio* Sound() const { return audio_.get(); }
    const LiveRecording& Recordings() const { return recording_; }

private:
    WindowFrontEnd(const HostOptions& options, const ProgramInfo& program);
    bool OpenWindow(std::string& whyNot);
    void CloseWindow();

    void CheckStopSignal() const;
    void HandleEvents(pc::Machine& machine);
    void HandleEvent(pc::Machine& machine, const SDL_Event& event);
    void HandleKey(pc::Machine& machine, const SDL_KeyboardEvent& key);
    bool HostKey(pc::Machine& machine, const SDL_KeyboardEvent& key);
    void ReleaseHeldKeys(pc::Machine& machine);
    void WaitWhileFrozen(pc::Machine& machine);

    bool PictureChanged(const pc::Machine& machine, std::uint64_t frame);
    bool UpdatePicture(const pc::Machine& machine, std::uint64_t frame);
    bool UpdateGraphics(const pc::Machine& machine);
    void UploadChangedRows(int width, int height);
    RgbImage& Shown() const;
    void ConvertPicture();
    SDL_Rect OutputRect(int& width, int& height) const;
    void Draw();
    void DrawOnSurface();
    void ScaleChangedRows(SDL_Surface* surface, const SDL_Rect& rect, bool whole);
    void Present();
    void TakeScreenshot() const;
    void ToggleFullscreen();
    void SeekAhead(const pc::Machine& machine);
    void SeekBack() const;
    void ShowSongLine();
    OverlayContent OverlayNow() const;
    void RefreshOverlay();
    SDL_Rect OverlayRect(int width, int height) const;
    void DrawOverlayOnSurface(SDL_Surface* surface, const SDL_Rect& rect);
    int LingerKey(const SDL_KeyboardEvent& key);
    void SetTitle();

    HostOptions options_;
    std::string programName_;
    std::string title_;
    std::string programTitle_;
    bool videoSubsystem_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* overlayTexture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<StopSignals> stopSignals_;
    LiveRecording recording_;

    // The picture shown, made from the graphics mode's bytes when asked for.
    mutable RgbImage shown_;
    mutable bool shownStale_ = false;
    std::vector<std::uint32_t> pixels_;  // the picture in the texture's (or surface's) format
    // The graphics mode as last converted: its bytes and colours.
    bool graphics_ = false;
    std::vector<std::uint8_t> videoMemory_;
    std::array<std::uint32_t, 256> colours_{};
    std::array<pc::Vga::DacEntry, 256> dac_{};
    std::array<RgbImage::Rgb, 256> rgbColours_{};
    RgbImage previous_;                      // the picture shown before shown_
    std::vector<std::uint8_t> changedRows_;  // picture rows the surface lacks
    // Without a GPU the picture is scaled straight into the window surface.
    bool surfaceMode_ = false;
    SDL_Rect drawnRect_{0, 0, 0, 0};
    int drawnWidth_ = 0;  // the picture size the surface shows
    int drawnHeight_ = 0;
    std::vector<SDL_Rect> dirty_;
    std::vector<int> columnSource_;  // picture column of each output column
    int columnsFor_ = 0;             // the picture width columnSource_ is for
    std::vector<std::uint8_t> signature_;
    std::vector<std::uint8_t> nextSignature_;
    bool redraw_ = true;
    bool frozen_ = false;
    std::string titleNote_;  // after the title: paused, finished

    // The song and what is drawn over the picture.
    std::optional<SongStatus> song_;
    std::uint64_t songLineUntil_ = 0;  // SDL_GetTicks64 time; 0: not shown
    bool help_ = false;
    std::vector<std::string> message_;
    OverlayContent overlayShown_;
    OverlayCanvas overlay_;
    // A seek ahead: the machine runs unseen to this tick. After unseen
    // frames the sound made meanwhile is dropped.
    std::optional<pc::Tick> seekUntil_;
    bool ranUnseen_ = false;
    // Keys whose press was the host's: their repeats and releases are too.
    std::set<SDL_Scancode> hostKeys_;
    // Keys the program saw go down, released for it when focus is lost.
    std::set<SDL_Scancode> heldKeys_;
};

}  // namespace host
