// The web page's front end: the machine runs in a Worker, and the page shows
// what this front end leaves in memory shared with it (web/site/worker.js):
// the picture of every frame, the sound in a ring an AudioWorklet plays, and
// the page's keys and buttons in a ring this front end empties every frame.
// Pacing is the window's: the machine runs only as far ahead as the sound
// ring's latency, or by the wall clock while the worklet takes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/frontends/front_end.h"
#include "host/output/zero_order_hold.h"
#include "pc/drive_memory.h"

namespace web {

// Keys and buttons in the page's ring (web/site/keys.js writes them).
inline constexpr std::uint32_t kKeyRelease = 0x10000;  // with a USB usage: the key goes up
inline constexpr std::uint32_t kButton = 0x20000;      // with a HostKeyAction, or a kButton* below
inline constexpr std::uint32_t kButtonStop = 0x100;    // the page asks the run to end

class WebFrontEnd final : public host::FrontEnd, public pc::AudioSink {
public:
    // `drive` is drive C: of the run (its guest book is saved from it);
    // `rate` the page's sound rate.
    WebFrontEnd(std::shared_ptr<pc::MemoryDrive> drive, int rate);

    void Start(pc::Machine& machine) override;
    void Frame(pc::Machine& machine) override;
    void Stop(pc::Machine& machine) override;
    pc::AudioSink* Audio() override { return this; }
    void ShowSong(const host::SongStatus& song) override;

    void DacByte(pc::Tick time, std::uint8_t value, pc::DacSource source) override;
    void SpeakerChanged(pc::Tick time, const pc::SpeakerState& state) override;

private:
    void TakeInput(pc::Machine& machine);
    void Draw(const pc::Machine& machine);
    void Pace(pc::Tick now);
    void SaveGuestBook();

    std::shared_ptr<pc::MemoryDrive> drive_;
    host::ZeroOrderHoldRenderer renderer_;
    std::vector<float> samples_;
    std::vector<std::uint8_t> rgba_;
    std::uint64_t frame_ = 0;
    std::uint64_t savedChanges_ = 0;
    bool frozen_ = false;
    float gain_ = 1.0f;
    // The wall clock's stand-in while the worklet plays nothing.
    double wallStartMs_ = -1;
    pc::Tick wallStartTick_ = 0;
};

}  // namespace web
