// The headless front end: no window, no sound device, no pacing. The
// machine runs as fast as the processor allows; scripted keys, captures,
// the WAV and the time limit are the runner's and work the same in every
// front end. Ctrl+C (or SIGTERM) ends the run at the next frame, so the WAV
// and the last screen are still written.
#pragma once

#include <memory>

#include "host/frontends/front_end.h"
#include "host/run/stop_signals.h"

namespace host {

class HeadlessFrontEnd : public FrontEnd {
public:
    void Start(pc::Machine&) override { stopSignals_ = std::make_unique<StopSignals>(); }
    void Frame(pc::Machine&) override {
        ++frames_;
        if (stopSignals_) stopSignals_->ThrowIfReceived();
    }
    void Stop(pc::Machine&) override { stopSignals_.reset(); }
    // Frames seen so far (for tests).
    std::uint64_t Frames() const { return frames_; }

private:
    std::uint64_t frames_ = 0;
    std::unique_ptr<StopSignals> stopSignals_;
};

}  // namespace host
