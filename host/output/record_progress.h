// What a headless recording tells while it runs: on a terminal a bar that
// redraws itself a few times a second (percent of the song's pass, frames
// encoded, speed against real time, time left), elsewhere nothing until one
// summary line at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "pc/types.h"

namespace host {

// "3:07.4" for ticks of virtual time.
std::string MinutesSeconds(pc::Tick ticks);

struct RecordStatus {
    pc::Tick virtualTime = 0;
    std::uint64_t frames = 0;
    // Share of the song's pass played (0-1), when known; the exit screen
    // comes after 1.
    std::optional<double> pass;
    bool exitScreen = false;
};

class RecordProgress {
public:
    // `bar`: draw the bar (stderr is a terminal).
    RecordProgress(std::FILE* out, bool bar);
    void Update(const RecordStatus& status);
    // Ends the bar; then the summary line, e.g. "recorded show.mp4: 3:12.4,
    // 13468 frames of 1440x1080, H.264 + AAC, in 0:41 (4.7x real time)".
    void Done(const std::string& summary);

    // The bar's text for `status` after `wallSeconds` (pure, for tests).
    static std::string BarText(const RecordStatus& status, double wallSeconds, int width);

private:
    std::FILE* out_;
    bool bar_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace host
