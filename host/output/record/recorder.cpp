/*
 * Records a running machine's picture and sound into a video file. Frame and End gather sound from
 * track_ into heldSound_, render a picture and pack both into an Item for Hand. Hand encodes it at
 * once, or in live mode queues it for the worker thread, which alone uses file_ from then on;
 * mutex_ guards the queue and the results the worker publishes. The tail of the sound is held back
 * until End, which fades it. End must come before Finish, as its last item is what lets the worker
 * stop.
 */
#include "host/output/record/recorder.h"

#include <cstdio>

#include "host/output/record_progress.h"
#include "host/run/exit_codes.h"

namespace host {
namespace {

// Multiplying before dividing keeps rounding from adding up: at, say, 48,000 samples and 70 frames
// a second, 7 frames make 4,800 samples, where 7 times a rounded 685 would make 4,795.
std::uint64_t SamplesOfFrames(std::uint64_t frames, int sampleRate) {
    return frames * std::uint64_t(sampleRate) / pc::Vga::kRefreshHz;
}

VideoSettings VideoSettingsOf(const RecordSettings& settings) {
    VideoSettings video;
    video.width = settings.width;
    video.height = settings.height;
    video.frameRate = int(pc::Vga::kRefreshHz);
    video.live = settings.live;
    return video;
}

}  // namespace

// The sound delay is silence placed in heldSound_ ahead of the track: 100 ms at 48,000 samples a
// second is 4,800 zeros. A negative delay counts as none.
Recorder::Recorder(const RecordSettings& settings, const pc::Machine& machine)
    : settings_(settings),
      video_(VideoSettingsOf(settings)),
      firstFrame_(machine.vga.FrameAt(machine.Now())),
      nextFrame_(firstFrame_),
      // The sound starts with the first frame, so both share one clock; the
      // part of that frame before the recording began is silent.
      track_(pc::Vga::FrameStart(firstFrame_), video_.sampleRate, [&machine] { return machine.pit.Channel0Period(); }),
      heldSound_(std::size_t(std::max(0, settings.soundDelayMilliseconds)) * std::size_t(video_.sampleRate) / 1000,
                 0.0f) {}

std::unique_ptr<Recorder> Recorder::Open(const RecordSettings& settings, const pc::Machine& machine, std::string& why) {
    std::unique_ptr<Recorder> recorder(new Recorder(settings, machine));
    if (VideoFormatOf(settings.file) == nullptr) {
        why = settings.file.string() + ": unknown video format (use .mp4, .webm or .mkv)";
        return nullptr;
    }
    if (!settings.live) {
        if (!recorder->file_.Open(settings.file, recorder->video_, why)) return nullptr;
        return recorder;
    }
    // Starting the encoders takes a moment the sound cannot spare: the
    // worker does it, and says on stderr if it failed.
    recorder->worker_ = std::thread([raw = recorder.get()] { raw->Work(); });
    // Returned before the encoders are known to work. If opening fails, Work sets failed_ and a
    // later Frame call reports it.
    return recorder;
}

Recorder::~Recorder() {
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            // Without End no last item is queued, and the join below would wait forever. After End
            // one is already there.
            if (!ended_) {
                Item end;
                end.end = true;
                queue_.push_back(std::move(end));
            }
        }
        wake_.notify_all();
        worker_.join();
    }
}

void Recorder::ReportFailure(const std::string& why) {
    if (toldFailure_) return;
    toldFailure_ = true;
    std::fprintf(stderr, "%s: recording %s stopped: %s\n", settings_.programName.c_str(),
                 settings_.file.string().c_str(), why.c_str());
}

void Recorder::Frame(const pc::Machine& machine) {
    if (ended_) return;
    if (settings_.live) {
        std::string failure;
        {
            std::lock_guard lock(mutex_);
            if (failed_) failure = failure_;
        }
        if (!failure.empty()) {
            ReportFailure(failure);
            return;
        }
    }
    const std::uint64_t frame = machine.vga.FrameAt(machine.Now());
    // A frame is taken once the next has begun. With nextFrame_ at 10, FrameAt giving 11 takes
    // frame 10, and further calls during 11 return here; FrameAt giving 14 takes 13 alone, and its
    // pts leaves the gap. The zero test keeps frame - 1 from wrapping.
    if (frame == 0 || frame - 1 < nextFrame_) return;
    Take(machine, frame - 1);
}

void Recorder::Take(const pc::Machine& machine, std::optional<std::uint64_t> frame) {
    Item item;
    track_.Take(machine.Now(), heldSound_);
    ReleaseSound(item.sound);
    if (frame) {
        item.hasPicture = true;
        // The blink phase of the frame shown, as the window would show it.
        item.picture = RenderPicture(machine.vga, machine.memory, *frame);
        item.pts = std::int64_t(*frame - firstFrame_);
        nextFrame_ = *frame + 1;
    }
    Hand(std::move(item));
}

void Recorder::ReleaseSound(std::vector<float>& out) {
    // Sound handed out can no longer be changed, so the newest stretch, as long as the end fade,
    // stays behind for ReleaseLastSound. With a fade of 480 samples and 2,000 held, 1,520 go out.
    const std::size_t fade = std::size_t(video_.sampleRate) * kEndFadeMilliseconds / 1000;
    if (heldSound_.size() <= fade) return;
    const auto until = heldSound_.end() - std::ptrdiff_t(fade);
    out.insert(out.end(), heldSound_.begin(), until);
    soundHandedOut_ += std::uint64_t(until - heldSound_.begin());
    heldSound_.erase(heldSound_.begin(), until);
}

void Recorder::ReleaseLastSound(std::uint64_t totalSamples, std::vector<float>& out) {
    const std::uint64_t wanted = totalSamples > soundHandedOut_ ? totalSamples - soundHandedOut_ : 0;
    // Past the machine's end the DAC holds its last value.
    const float held = heldSound_.empty() ? (out.empty() ? 0.0f : out.back()) : heldSound_.back();
    // Cuts surplus sound or pads it with the held value, so the sound ends with the last picture.
    heldSound_.resize(std::size_t(wanted), held);
    const std::size_t fade = std::min(heldSound_.size(), std::size_t(video_.sampleRate) * kEndFadeMilliseconds / 1000);
    const std::size_t from = heldSound_.size() - fade;
    // Falls evenly to exact silence: a fade of 4 samples scales by 0.75, 0.5, 0.25 and 0. With no
    // samples the loop does not run, so nothing is divided by zero.
    for (std::size_t i = 0; i < fade; ++i) heldSound_[from + i] *= float(fade - 1 - i) / float(fade);
    out.insert(out.end(), heldSound_.begin(), heldSound_.end());
    soundHandedOut_ += heldSound_.size();
    heldSound_.clear();
}

void Recorder::End(const pc::Machine& machine, int holdFrames) {
    if (ended_) return;
    // The frame the run ended in (or at the end of) is shown as it stood.
    const pc::Tick now = machine.Now();
    Item item;
    track_.Finish(now, heldSound_);
    // A run that stops exactly on a frame boundary belongs to the frame before it, hence now - 1;
    // the first test keeps that from reaching back before the recording. The second skips a frame
    // that Frame already took.
    if (now > pc::Vga::FrameStart(firstFrame_) && machine.vga.FrameAt(now - 1) >= nextFrame_) {
        const std::uint64_t frame = machine.vga.FrameAt(now - 1);
        item.hasPicture = true;
        item.picture = RenderPicture(machine.vga, machine.memory, frame);
        item.pts = std::int64_t(frame - firstFrame_);
        nextFrame_ = frame + 1;
    }
    const std::uint64_t frames = nextFrame_ - firstFrame_;
    if (frames > 0) {
        // The hold repeats the last picture, and the sound is stretched to match: 100 frames and a
        // hold of 70 get the sound of 170.
        item.repeats = std::max(0, holdFrames);
        nextFrame_ += std::uint64_t(item.repeats);
        ReleaseLastSound(SamplesOfFrames(frames + std::uint64_t(item.repeats), video_.sampleRate), item.sound);
    } else {
        // Not one frame: the sound as it is, faded.
        ReleaseLastSound(soundHandedOut_ + heldSound_.size(), item.sound);
    }
    item.end = true;
    Hand(std::move(item));
    // Set once the end item is handed over, since the destructor takes it to mean that the worker
    // will stop.
    ended_ = true;
    end_ = now;
}

std::string Recorder::Summary() const {
    const VideoFormat* format = VideoFormatOf(settings_.file);
    // The file's length: its pictures, the end's hold included.
    const pc::Tick length = pc::Vga::FrameStart(nextFrame_) - pc::Vga::FrameStart(firstFrame_);
    std::string text = "recorded " + settings_.file.string() + ": " + MinutesSeconds(length) + ", " +
                       std::to_string(FramesEncoded()) + " frames of " + std::to_string(settings_.width) + "x" +
                       std::to_string(settings_.height) + " at " + std::to_string(pc::Vga::kRefreshHz) +
                       " per second, " + (format ? format->codecs : "");
    if (dropped_ > 0) text += ", " + std::to_string(dropped_) + " dropped";
    return text;
}

void Recorder::Hand(Item item) {
    if (!settings_.live) {
        const bool end = item.end;
        Encode(item);
        // An error on the last item is left for Finish to return. Earlier ones stop the run here,
        // and toldFailure_ keeps Finish from giving the reason twice.
        if (!end && !file_.Error().empty()) {
            toldFailure_ = true;
            throw pc::PowerOff{kExitOutput, "--record: " + file_.Error()};
        }
        return;
    }
    bool tell = false;
    {
        std::lock_guard lock(mutex_);
        // When the worker falls behind, the item loses its picture but is still queued, so the
        // sound has no gap. The end item is exempt, because its picture is the one the hold
        // repeats.
        if (item.hasPicture && !item.end && queuedPictures_ >= kQueuedPictures) {
            item.hasPicture = false;
            item.picture = {};
            ++dropped_;
            tell = !toldDropping_;
            toldDropping_ = true;
        }
        if (item.hasPicture) ++queuedPictures_;
        queue_.push_back(std::move(item));
    }
    wake_.notify_all();
    if (tell) {
        std::fprintf(stderr, "%s: the recording cannot keep up: video frames are dropped, the sound is kept\n",
                     settings_.programName.c_str());
    }
}

void Recorder::Encode(Item& item) {
    if (!file_.Error().empty()) return;
    if (!item.sound.empty()) file_.AddSound(item.sound);
    if (item.hasPicture) {
        file_.AddPicture(item.picture, item.pts);
        lastPicture_ = std::move(item.picture);
        lastPts_ = item.pts;
    }
    if (lastPts_ < 0) return;
    // The repeats carry on from the last pts: after 99, three of them get 100, 101 and 102.
    for (int i = 0; i < item.repeats && file_.Error().empty(); ++i) file_.AddPicture(lastPicture_, ++lastPts_);
}

void Recorder::Work() {
    std::string why;
    const bool opened = file_.Open(settings_.file, video_, why);
    {
        std::lock_guard lock(mutex_);
        opened_ = true;
        if (!opened) {
            failed_ = true;
            failure_ = why;
        }
    }
    // Runs even when opening failed: items are then taken off and thrown away, so the queue does
    // not grow, until the end item arrives.
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty(); });
            item = std::move(queue_.front());
            queue_.pop_front();
            // Counts waiting pictures only; the one being encoded no longer takes up room in the
            // queue.
            if (item.hasPicture) --queuedPictures_;
        }
        if (opened) {
            Encode(item);
            std::lock_guard lock(mutex_);
            encoded_ = file_.PicturesWritten();
            if (!file_.Error().empty() && !failed_) {
                failed_ = true;
                failure_ = file_.Error();
            }
        }
        if (item.end) break;
    }
    std::string finishWhy;
    const bool ok = opened && file_.Finish(finishWhy);
    std::lock_guard lock(mutex_);
    finishOk_ = ok;
    finishWhy_ = opened ? finishWhy : why;
    written_ = true;
}

bool Recorder::Written() const {
    if (!settings_.live) return ended_;
    std::lock_guard lock(mutex_);
    return written_;
}

// In live mode the worker may be using file_, so its published copy of the state is read instead.
// Errors from closing the file come through Finish.
bool Recorder::Failed() const {
    if (!settings_.live) return !file_.Error().empty();
    std::lock_guard lock(mutex_);
    return failed_;
}

std::uint64_t Recorder::FramesEncoded() const {
    if (!settings_.live) return file_.PicturesWritten();
    std::lock_guard lock(mutex_);
    return encoded_;
}

bool Recorder::Finish(std::string& why) {
    bool ok = false;
    if (settings_.live) {
        // Waits until the worker has written everything queued. A second call finds nothing to
        // join and returns the stored result.
        if (worker_.joinable()) worker_.join();
        std::lock_guard lock(mutex_);
        ok = finishOk_;
        why = finishWhy_;
    } else {
        ok = file_.Finish(why);
    }
    // Said already, when the run stopped for it.
    if (!ok && toldFailure_) why.clear();
    return ok;
}

std::unique_ptr<Recording> OpenVideoRecording(const RecordSettings& settings, const pc::Machine& machine,
                                              std::string& why) {
    return Recorder::Open(settings, machine, why);
}

}  // namespace host
