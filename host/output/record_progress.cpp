/*
 * Formats a recording's progress as one line of text and keeps that line current on a stream.
 * BarText works only from its arguments; Update feeds it the wall time since construction and
 * limits how often it draws. Done wipes a drawn bar before the summary, so no Update should follow
 * it.
 */
#include "host/output/record_progress.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr int kBarWidth = 24;
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

std::string Clock(double seconds) {
    const long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

std::string MinutesSeconds(pc::Tick ticks) {
    const double seconds = double(ticks) / double(pc::kPitHz);
    // Rounding to tenths before splitting lets the carry reach the minutes: 59.96 s becomes 600
    // tenths and prints as "1:00.0".
    const long tenths = std::lround(seconds * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, (tenths / 10) % 60, tenths % 10);
    return text;
}

RecordProgress::RecordProgress(std::FILE* out, bool bar)
    : out_(out), bar_(bar), started_(std::chrono::steady_clock::now()) {}

std::string RecordProgress::BarText(const RecordStatus& status, double wallSeconds, int width) {
    const double virtualSeconds = double(status.virtualTime) / double(pc::kPitHz);
    const double speed = wallSeconds > 0 ? virtualSeconds / wallSeconds : 0.0;
    // The clamp keeps `filled` within 0 to `width`; a larger share would make `width - filled`
    // negative and its size_t cast enormous.
    const double share = status.exitScreen ? 1.0 : std::clamp(status.pass.value_or(0.0), 0.0, 1.0);
    const int filled = int(share * width);
    std::string text =
        "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), '-') + "]";
    char numbers[160];
    if (status.exitScreen) {
        std::snprintf(numbers, sizeof numbers, " exit screen  %s  %llu frames  %.1fx",
                      MinutesSeconds(status.virtualTime).c_str(), static_cast<unsigned long long>(status.frames),
                      speed);
    } else if (status.pass && share > 0.0 && speed > 0.0) {
        // Assumes the rest of the pass runs at the average speed so far: 60 virtual seconds at
        // share 0.25 leave 180, which at 4x take 45 s. The branch's conditions keep both divisors
        // above zero.
        const double left = virtualSeconds * (1.0 - share) / share / speed;
        std::snprintf(numbers, sizeof numbers, " %3d%%  %s  %llu frames  %.1fx  %s left", int(share * 100),
                      MinutesSeconds(status.virtualTime).c_str(), static_cast<unsigned long long>(status.frames), speed,
                      Clock(left).c_str());
    } else {
        std::snprintf(numbers, sizeof numbers, " %s  %llu frames  %.1fx", MinutesSeconds(status.virtualTime).c_str(),
                      static_cast<unsigned long long>(status.frames), speed);
    }
    return text + numbers;
}

void RecordProgress::Update(const RecordStatus& status) {
    if (!bar_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once, whatever `lastDrawn_` holds.
    if (drawn_ && now - lastDrawn_ < kRedrawEvery) return;
    lastDrawn_ = now;
    drawn_ = true;
    const double wall = std::chrono::duration<double>(now - started_).count();
    // Carriage return and erase to the end of the line: the bar redraws in place.
    std::fprintf(out_, "\r%s\x1b[K", BarText(status, wall, kBarWidth).c_str());
    std::fflush(out_);
}

void RecordProgress::Done(const std::string& summary) {
    if (drawn_) std::fprintf(out_, "\r\x1b[K");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (!summary.empty()) std::fprintf(out_, "%s in %s\n", summary.c_str(), Clock(wall).c_str());
    std::fflush(out_);
}

}  // namespace host
