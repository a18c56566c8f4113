// The headless front end: no window, no sound device, no pacing. The
// machine runs as fast as the processor allows; scripted keys, captures,
// the WAV and the time limit are the runner's and work the same in every
// front end.
#pragma once

#include "host/front_end.h"

namespace host {

class HeadlessFrontEnd : public FrontEnd {
public:
    void Start(pc::Machine&) override {}
    void Frame(pc::Machine&) override { ++frames_; }
    void Stop(pc::Machine&) override {}
    // Frames seen so far (for tests).
    std::uint64_t Frames() const { return frames_; }

private:
    std::uint64_t frames_ = 0;
};

}  // namespace host
