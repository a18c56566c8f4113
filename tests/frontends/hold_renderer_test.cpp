// The hold renderer against the plain computation it stands for: every
// sample the mean level over its ticks, found by dividing out each sample's
// bounds and sampling the speaker wave at every point. Both must give the
// same floats, bit for bit, for the streams the machine makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "host/frontends/sdl_audio.h"
#include "pc/pit.h"

namespace {

using host::ZeroOrderHoldRenderer;

// The straightforward renderer, kept as the measure.
class PlainHold {
public:
    explicit PlainHold(int rate)
        : rate_(rate),
          pole_(std::exp(-2.0 * 3.14159265358979323846 * ZeroOrderHoldRenderer::kSpeakerCutoffHz / rate)) {}
    // Computed afresh from the sample number, so the truncation never accumulates. At 48000 Hz the
    // first samples start at ticks 0, 24, 49 and 74, so their lengths vary between 24 and 25
    // ticks.
    pc::Tick Start(std::uint64_t n) const { return n * pc::kPitHz / std::uint64_t(rate_); }
    void Dac(pc::Tick t, std::uint8_t v, int source) { Add(t, Change{0, false, source, v, {}}); }
    void Speaker(pc::Tick t, const pc::SpeakerState& s) { Add(t, Change{0, true, 0, 0, s}); }
    void RenderUntil(pc::Tick time, std::vector<float>& out) {
        for (;;) {
            const pc::Tick start = Start(next_), end = Start(next_ + 1);
            // Only samples that are complete by the given time are made; a later change may still
            // fall inside this one.
            if (end > time) break;
            double dac = 0, speaker = 0;
            pc::Tick at = start;
            // A change stamped exactly at the end belongs to the next sample.
            while (done_ < pending_.size() && pending_[done_].time < end) {
                const Change& c = pending_[done_++];
                // The old levels are summed up to the change before it takes effect.
                Area(at, c.time, dac, speaker);
                at = std::max(at, c.time);
                if (c.speaker)
                    state_ = c.state;
                else
                    level_[c.source & 1] = int(c.value) - 0x80;
            }
            Area(at, end, dac, speaker);
            const double length = double(end - start);
            const double in = speaker / length;
            // One-pole high-pass, for the speaker only. A step from 0 to 1 gives 1, then pole_,
            // then pole_ squared, so a held level fades to silence.
            const double filtered = in - lastIn_ + pole_ * lastOut_;
            lastIn_ = in;
            // Stored before the clamp, so clipping does not feed back into the filter.
            lastOut_ = filtered;
            out.push_back(float(std::clamp(dac / length + filtered, -1.0, 1.0)));
            ++next_;
        }
    }

private:
    struct Change {
        pc::Tick time;
        bool speaker;
        int source;
        std::uint8_t value;
        pc::SpeakerState state;
    };
    // Keeps pending_ in time order, which the loop in RenderUntil relies on. A stamp earlier than
    // the previous change or the first unrendered sample moves up to the later of the two: with
    // samples up to tick 49 rendered, stamp 5 becomes 49.
    void Add(pc::Tick t, Change c) {
        last_ = std::max({t, last_, Start(next_)});
        c.time = last_;
        pending_.push_back(c);
    }
    // Adds level times ticks to both sums; RenderUntil divides by the sample length to get the
    // mean.
    void Area(pc::Tick from, pc::Tick to, double& dac, double& speaker) const {
        // An empty span would give zero points and a division by zero below.
        if (to <= from) return;
        const double length = double(to - from);
        dac += double(level_[0] + level_[1]) / 128.0 * length;
        if (!state_.data) return;
        const pc::Tick span = to - from;
        const int points = int(std::min<pc::Tick>(span, ZeroOrderHoldRenderer::kSpeakerPoints));
        int high = 0;
        // Samples the middle of each equal part: a span of 24 ticks with 4 points looks at offsets
        // 3, 9, 15 and 21.
        for (int i = 0; i < points; ++i)
            if (pc::Pit::Channel2OutputAt(state_, from + (span * pc::Tick(2 * i + 1)) / pc::Tick(2 * points))) ++high;
        // Maps the share of high points to -1 to 1: 3 high out of 4 gives 0.5.
        speaker += double(ZeroOrderHoldRenderer::kSpeakerLevel) * length * double(2 * high - points) / double(points);
    }
    int rate_;
    double pole_;
    std::uint64_t next_ = 0;
    pc::Tick last_ = 0;
    std::vector<Change> pending_;
    std::size_t done_ = 0;
    int level_[2] = {0, 0};
    pc::SpeakerState state_{};
    double lastIn_ = 0, lastOut_ = 0;
};

struct HoldCase {
    const char* name;
    int rate;
    int mode;       // timer 2's mode while the speaker is on
    bool counting;  // a count loaded
    bool gate;
};
// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes.
void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class HoldRenderer : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldRenderer, GivesThePlainComputationsSamplesBitForBit) {
    const HoldCase& c = GetParam();
    ZeroOrderHoldRenderer fast(c.rate);
    PlainHold plain(c.rate);
    // The fixed seed repeats the same stream on every run. Each number is drawn once and handed to
    // both renderers.
    std::mt19937 random(1234);
    std::vector<float> a, b;
    pc::Tick t = 0;
    // A DAC at the player's 12301 Hz with a jittered clock, the speaker
    // switched now and then, rendered in pieces as a front end does.
    for (int step = 0; step < 200000; ++step) {
        t += 97 + random() % 3;
        const auto value = std::uint8_t(random());
        fast.DacByte(t, value, pc::DacSource(step & 1));
        plain.Dac(t, value, step & 1);
        if (step % 5000 == 0) {
            pc::SpeakerState s;
            s.gate = c.gate;
            // Off for every third setting, starting with the first, so the switch between silence
            // and wave is covered too.
            s.data = (step / 5000) % 3 != 0;
            s.mode = std::uint8_t(c.mode);
            s.counting = c.counting;
            s.count = 1 + random() % 3000;
            // Loaded up to 499 ticks ago, so the wave can be part way through its period.
            s.loadTime = t - random() % 500;
            fast.SpeakerChanged(t, s);
            plain.Speaker(t, s);
        }
        if (step % 97 == 0) {
            fast.RenderUntil(t, a);
            plain.RenderUntil(t, b);
        }
    }
    // Must hold before the memcmp, which reads a.size() floats from both buffers.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 100000u);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(fast.SampleStart(fast.SamplesRendered()), plain.Start(a.size()));
}

// Samples last from about 54 ticks at 22050 Hz down to about 12 at 96000 Hz, all shorter than the
// 97 ticks between DAC bytes. The case names become test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, HoldRenderer,
                         ::testing::Values(HoldCase{"IdleTimer48000", 48000, 3, false, true},
                                           HoldCase{"SquareWave48000", 48000, 3, true, true},
                                           HoldCase{"RateGenerator44100", 44100, 2, true, true},
                                           HoldCase{"GateOff48000", 48000, 3, true, false},
                                           HoldCase{"OneShot22050", 22050, 0, true, true},
                                           HoldCase{"HighModes96000", 96000, 4, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
