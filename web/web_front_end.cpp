/*
 * Connects the emulated PC to the page: input comes in through one shared ring, sound goes out
 * through another, pictures through a shared buffer, and status and guest book as messages. Frame
 * drives it, taking input, drawing, saving the guest book and then waiting in Pace until the sound
 * queue has drained far enough. Start must run before the first Frame, as it sets the wall clock
 * and tick that Pace counts from and the drive state that SaveGuestBook compares with.
 */
#include "web/web_front_end.h"

#include <emscripten.h>

#include <algorithm>

#include "host/frontends/scan_codes.h"
#include "host/output/vga_render.h"
#include "pc/pit.h"

// The page's side of the shared memory (web/site/worker.js sets up
// Module.korvan before main runs).
EM_JS(void, korvan_web_frame, (const std::uint8_t* rgba, int width, int height), {
    const shared = Module.korvan.frame;
    shared.pixels.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    Atomics.store(shared.header, 1, width);
    Atomics.store(shared.header, 2, height);
    Atomics.add(shared.header, 0, 1);
});
// Both counters only count up and the remainder finds the slot: with 64 entries, read count 70 is
// entry 6, at index 8. The entry is fetched before the count moves on, because after that the
// writer may reuse the slot. -1 means the ring is empty.
EM_JS(int, korvan_web_next_input, (), {
    const ring = Module.korvan.keys;  // [written, read, entries...]
    const read = Atomics.load(ring, 1);
    if (read == Atomics.load(ring, 0)) return -1;
    const entry = ring[2 + (read % (ring.length - 2))];
    Atomics.store(ring, 1, read + 1);
    return entry;
});
// Samples in the ring the worklet has not played yet; its read count.
EM_JS(int, korvan_web_audio_queued, (), {
    const ring = Module.korvan.audio;
    return (Atomics.load(ring.counts, 0) - Atomics.load(ring.counts, 1)) | 0;
});
EM_JS(int, korvan_web_audio_played, (), { return Atomics.load(Module.korvan.audio.counts, 1); });
// Samples that find no room are dropped rather than waited for. The new count is stored after the
// samples, so the worklet does not see a count that covers data not yet written. The shift turns a
// byte address into an index of four-byte floats.
EM_JS(void, korvan_web_audio_push, (const float* samples, int count), {
    const ring = Module.korvan.audio;
    let written = Atomics.load(ring.counts, 0);
    const room = ring.data.length - ((written - Atomics.load(ring.counts, 1)) | 0);
    const n = Math.min(count, room);
    const from = samples >> 2;
    for (let i = 0; i < n; ++i) ring.data[(written + i) % ring.data.length] = HEAPF32[from + i];
    Atomics.store(ring.counts, 0, written + n);
});
EM_JS(int, korvan_web_rate, (), { return Module.korvan.rate; });
EM_JS(double, korvan_web_now_ms, (), { return performance.now(); });
// Blocks the thread until the time is up, as long as the shared cell holds 0.
EM_JS(void, korvan_web_sleep_ms, (double ms), { Atomics.wait(Module.korvan.sleep, 0, 0, ms); });
EM_JS(void, korvan_web_status, (const char* title, int order, int positions, double elapsed), {
    postMessage({status : {title : UTF8ToString(title), order : order, positions : positions, elapsed : elapsed}});
});
// slice makes a copy, so the message does not depend on the caller's buffer, which is freed soon
// after.
EM_JS(void, korvan_web_save_book, (const std::uint8_t* bytes, int length),
      { postMessage({book : HEAPU8.slice(bytes, bytes + length)}); });

namespace web {

namespace {

// Sound queued ahead of the worklet, as the window keeps it.
constexpr double kLatencyMs = 60;
// The worklet taking nothing for this long means no sound: the wall clock paces.
constexpr double kWatchdogMs = 250;
const char* const kGuestBook = "KORVAN2.CMT";

}  // namespace

WebFrontEnd::WebFrontEnd(std::shared_ptr<pc::MemoryDrive> drive, int rate)
    : drive_(std::move(drive)), renderer_(rate) {}

// Taking the drive's change count now keeps the files it was filled with from counting as
// something to save.
void WebFrontEnd::Start(pc::Machine& machine) {
    savedChanges_ = drive_ ? drive_->Changes() : 0;
    wallStartMs_ = korvan_web_now_ms();
    wallStartTick_ = machine.Now();
}

void WebFrontEnd::ShowSong(const host::SongStatus& song) {
    // A few times a second is all a status line needs.
    if (frame_ % 14 != 0) return;
    korvan_web_status(song.title.c_str(), song.order, song.positions, song.elapsed);
}

void WebFrontEnd::DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) {
    renderer_.DacByte(time, value, source);
}

void WebFrontEnd::SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) {
    renderer_.SpeakerChanged(time, state);
}

// Empties the ring on each call. Stop, Next and Previous leave by an exception, which passes
// through Frame to the runner; entries behind them stay in the ring.
void WebFrontEnd::TakeInput(pc::Machine& machine) {
    for (int entry = korvan_web_next_input(); entry >= 0; entry = korvan_web_next_input()) {
        const auto value = std::uint32_t(entry);
        // Buttons are handled ahead of the `frozen_` test below, or the Pause that ends a pause
        // would never be seen.
        if ((value & kButton) != 0) {
            const std::uint32_t button = value & 0xFFFF;
            if (button == kButtonStop) throw pc::PowerOff{0, "the page ended the run"};
            // What the window's Ctrl+Alt keys do (ApplyHostKeyAction), on the page's volume.
            switch (host::HostKeyAction(button)) {
                case host::HostKeyAction::Pause: frozen_ = !frozen_; break;
                case host::HostKeyAction::Next: throw host::PlaylistJump{1};
                case host::HostKeyAction::Previous: throw host::PlaylistJump{-1};
                case host::HostKeyAction::VolumeUp: gain_ = host::StepVolume(gain_, true); break;
                case host::HostKeyAction::VolumeDown: gain_ = host::StepVolume(gain_, false); break;
                case host::HostKeyAction::None: break;
            }
            continue;
        }
        // A paused PC hears nothing; keys pressed meanwhile are not kept.
        if (frozen_) continue;
        // The low 16 bits are the key's USB usage; a key with no counterpart on the PC is skipped.
        // One key can stand for several codes, which are queued in order at the same machine time.
        const std::optional<host::ScanKey> key = host::KeyForUsbUsage(std::uint16_t(value & 0xFFFF));
        if (!key) continue;
        const std::vector<std::uint8_t> codes =
            (value & kKeyRelease) != 0 ? host::BreakCodes(*key) : host::MakeCodes(*key);
        for (const std::uint8_t code : codes) machine.keyboard.Queue(machine.Now(), code);
    }
}

void WebFrontEnd::Draw(const pc::Machine& machine) {
    const host::RgbImage picture = host::RenderPicture(machine.vga, machine.memory, frame_);
    // The renderer gives three bytes a pixel and the page takes four, so each pixel gets an opaque
    // alpha byte.
    rgba_.resize(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    for (std::size_t pixel = 0, from = 0; from < picture.rgb.size(); ++pixel, from += 3) {
        rgba_[pixel * 4] = picture.rgb[from];
        rgba_[pixel * 4 + 1] = picture.rgb[from + 1];
        rgba_[pixel * 4 + 2] = picture.rgb[from + 2];
        rgba_[pixel * 4 + 3] = 0xFF;
    }
    korvan_web_frame(rgba_.data(), picture.width, picture.height);
}

// Hands over the sound up to `now`, then holds the machine back until no more than the wanted
// latency is queued. Without sound being taken, it falls back on the time the wall clock says
// `now` is due.
void WebFrontEnd::Pace(pc::Tick now) {
    samples_.clear();
    renderer_.RenderUntil(now, samples_);
    // Volume can push samples beyond full scale, so the limit has to come after the gain.
    for (float& sample : samples_) sample = std::clamp(sample * gain_, -1.0f, 1.0f);
    korvan_web_audio_push(samples_.data(), int(samples_.size()));
    // At 48000 samples a second this is 2880.
    const int target = int(renderer_.Rate() * kLatencyMs / 1000);
    // Read before the loop, so that any change shows the worklet took samples during this wait.
    const int playedBefore = korvan_web_audio_played();
    const double waitStart = korvan_web_now_ms();
    bool heard = false;
    while (korvan_web_audio_queued() > target) {
        if (korvan_web_audio_played() != playedBefore) heard = true;
        if (!heard && korvan_web_now_ms() - waitStart > kWatchdogMs) break;
        korvan_web_sleep_ms(2);
    }
    const double nowMs = korvan_web_now_ms();
    // The second test covers a queue that was short enough from the start, when the loop never ran
    // and `heard` stayed false.
    if (heard || korvan_web_audio_queued() <= target) {
        // The worklet paces; the wall clock follows it for when it stops.
        wallStartMs_ = nowMs;
        // Tick and wall time are moved as a pair; moving only one would shift every later due
        // time.
        wallStartTick_ = now;
        return;
    }
    // kPitHz ticks make 1000 ms. If the due time has already passed, there is no sleep.
    const double due = wallStartMs_ + double(now - wallStartTick_) * 1000.0 / double(pc::kPitHz);
    if (due > nowMs) korvan_web_sleep_ms(due - nowMs);
}

void WebFrontEnd::SaveGuestBook() {
    // The count covers the whole drive, so a change to another file sends the book again too. This
    // keeps the check cheap enough for each frame, as the book is read only after a change.
    if (!drive_ || drive_->Changes() == savedChanges_) return;
    // Noted before the read, so a drive without a book is not searched again until something
    // changes.
    savedChanges_ = drive_->Changes();
    const std::optional<std::vector<std::uint8_t>> book = drive_->ReadWhole({pc::DrivePath::Place::Tree, kGuestBook});
    if (!book) return;
    korvan_web_save_book(book->data(), int(book->size()));
}

void WebFrontEnd::Frame(pc::Machine& machine) {
    ++frame_;
    TakeInput(machine);
    // The machine stands still because Frame does not return. Input is still polled every 50 ms,
    // so the buttons for stopping and jumping work during a pause.
    while (frozen_) {
        korvan_web_sleep_ms(50);
        TakeInput(machine);
        // Moving the clock along keeps the length of the pause from counting as time the machine
        // has to catch up.
        wallStartMs_ = korvan_web_now_ms();
        wallStartTick_ = machine.Now();
    }
    Draw(machine);
    SaveGuestBook();
    Pace(machine.Now());
}

// Sends the last picture and any guest book change made since the last Frame; there is nothing
// left to pace.
void WebFrontEnd::Stop(pc::Machine& machine) {
    Draw(machine);
    SaveGuestBook();
}

}  // namespace web

// The runner's window: in the page, the page is the window.
extern "C" host::FrontEnd* korvan2_window_front_end(const host::HostOptions& options, const host::ProgramInfo&,
                                                    std::string&) {
    // The cast gives null for a drive of another kind; Start and SaveGuestBook then do without
    // one. The object comes from new, so freeing it falls to the caller.
    return new web::WebFrontEnd(std::dynamic_pointer_cast<pc::MemoryDrive>(options.machine.drive), korvan_web_rate());
}
extern "C" host::FrontEnd* korvan2_terminal_front_end(const host::HostOptions& options,
                                                      const host::ProgramInfo& program, std::string& whyNot) {
    // A page has no terminal, so a request for one gets the same front end.
    return korvan2_window_front_end(options, program, whyNot);
}
