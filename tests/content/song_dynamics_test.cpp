// The demo song as a listener hears it: as loud as real modules, quieter in
// its breakdown, building into the chorus, and ending on silence.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <map>

#include "tests/content/content_fixture.h"
#include "tests/content/loudness.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/audio_capture.h"

namespace {

// Notes where each order position starts, in DAC samples written so far.
class PositionClock : public engine::RowObserver {
public:
    explicit PositionClock(const korvan_test::AudioCapture& sink) : sink_(sink) {}
    void RowTick(int, int, int) override {}
    void PositionEntered(int position) override {
        if (!repeated && !starts.empty() && seen_.count(position)) {
            repeated = true;
            passEnd = sink_.dac.size();
        }
        seen_.insert({position, 0});
        if (!repeated) starts.emplace_back(position, sink_.dac.size());
    }
    void SequencerHalted() override {}
    std::vector<std::pair<int, std::size_t>> starts;  // position, first sample
    bool repeated = false;
    std::size_t passEnd = 0;

private:
    const korvan_test::AudioCapture& sink_;
    std::map<int, int> seen_;
};

class DemoSongDynamics : public korvan_test::EngineFixture {
protected:
    static constexpr double kRate = double(pc::kPitHz) / 97.0;

    void SetUp() override {
        EngineFixture::SetUp();
        machine->SetAudioSink(&sink);
        engine->InitEngine(engine::Engine::kAutoDevice);
        ASSERT_EQ(Load(content_test::DemoSong()), engine::load_error::kNone);
        engine->SetRowObserver(&clock);
        ASSERT_TRUE(engine->StartPlayback());
        // The first pass lasts 105 s; play on until the song comes round.
        for (int second = 0; second < 130 && !clock.repeated; ++second) machine->Elapse(pc::kPitHz);
        engine->StopPlayback();
        engine->SetRowObserver(nullptr);
        machine->SetAudioSink(nullptr);
        ASSERT_TRUE(clock.repeated);
        for (std::size_t i = 0; i < clock.passEnd; ++i) pass.push_back((int(sink.dac[i].value) - 128) / 128.0);
    }

    // Integrated loudness of samples `from` to `to` of the first pass.
    double LoudnessOf(std::size_t from, std::size_t to) const {
        return content_test::MeasureLoudness({pass.begin() + std::ptrdiff_t(from), pass.begin() + std::ptrdiff_t(to)},
                                             kRate)
            .integrated;
    }
    // Loudness of every stretch of the pass that plays order `pattern`.
    double LoudnessOfPattern(int pattern) const {
        std::vector<double> joined;
        for (std::size_t i = 0; i < clock.starts.size(); ++i) {
            if (engine->HeaderByte(952 + clock.starts[i].first) != pattern) continue;
            const std::size_t end = i + 1 < clock.starts.size() ? clock.starts[i + 1].second : clock.passEnd;
            joined.insert(joined.end(), pass.begin() + std::ptrdiff_t(clock.starts[i].second),
                          pass.begin() + std::ptrdiff_t(end));
        }
        return content_test::MeasureLoudness(joined, kRate).integrated;
    }
    std::size_t StartOf(int position) const {
        for (const auto& [p, sample] : clock.starts)
            if (p == position) return sample;
        return 0;
    }

    korvan_test::AudioCapture sink;
    PositionClock clock{sink};
    std::vector<double> pass;
};

// Order positions of the song: 2 verse2 (its first time), 3 chorus, 6 and 7
// the breakdown, 13 the last chorus.
constexpr int kBuild = 2, kChorus = 3, kBreakdown = 6, kLast = 13;

TEST_F(DemoSongDynamics, IsAsLoudAsRealModules) {
    const double loudness = content_test::MeasureLoudness(pass, kRate).integrated;
    EXPECT_GE(loudness, -21.0);
    EXPECT_LE(loudness, -18.0);
}

TEST_F(DemoSongDynamics, BreakdownIsQuieterThanTheChorus) {
    const int chorus = engine->HeaderByte(952 + kChorus), breakdown = engine->HeaderByte(952 + kBreakdown);
    EXPECT_LE(LoudnessOfPattern(breakdown), LoudnessOfPattern(chorus) - 4.0);
}

TEST_F(DemoSongDynamics, BuildsIntoTheChorus) {
    // The pattern before the chorus: its first half quieter than its second,
    // and the chorus at least as loud as that.
    const std::size_t from = StartOf(kBuild), middle = (StartOf(kBuild) + StartOf(kChorus)) / 2;
    const double first = LoudnessOf(from, middle), second = LoudnessOf(middle, StartOf(kChorus));
    EXPECT_GE(second - first, 2.0);
    EXPECT_GE(LoudnessOf(StartOf(kChorus), StartOf(kChorus + 1)), second - 0.5);
}

TEST_F(DemoSongDynamics, LoudnessRangesOverSixLoudnessUnits) {
    const auto shortTerm = content_test::MeasureLoudness(pass, kRate).shortTerm;
    ASSERT_FALSE(shortTerm.empty());
    std::vector<double> sorted = shortTerm;
    std::sort(sorted.begin(), sorted.end());
    // From the 10th to the 95th percentile, as loudness range is read.
    EXPECT_GE(sorted[sorted.size() * 95 / 100] - sorted[sorted.size() / 10], 6.0);
}

TEST_F(DemoSongDynamics, EndsOnSilence) {
    // The last fifth of a second of the pass rests at the DAC's middle, the
    // last chorus's final bar fading down to it.
    ASSERT_GT(pass.size(), std::size_t(kRate));
    const std::size_t tail = std::size_t(kRate / 5);
    for (std::size_t i = pass.size() - tail; i < pass.size(); ++i)
        ASSERT_LE(std::abs(pass[i]), 1.0 / 128) << "sample " << i << " of " << pass.size();
    const double lastChorus = LoudnessOf(StartOf(kLast), (StartOf(kLast) + pass.size()) / 2);
    EXPECT_GT(lastChorus, -21.0);  // it fades from full level, not from quiet
}

}  // namespace
