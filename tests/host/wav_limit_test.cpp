// A WAV's header counts its bytes in 32 bits: --wav and a WAV --render stop
// the run before they would pass what it can describe, the file whole, with
// a line saying so. Small limits stand in for the 4 GiB.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/output/render.h"
#include "host/output/wav_writer.h"
#include "host/run/exit_codes.h"
#include "pc/pit.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The size a RIFF chunk says it has.
std::uint32_t ChunkSize(const std::string& bytes, const std::string& id) {
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i) size = size << 8 | std::uint8_t(bytes[at + 4 + std::size_t(i)]);
        if (bytes.compare(at, 4, id) == 0) return size;
        at += 8 + size + (size & 1);
    }
    return 0;
}

constexpr pc::Tick kSample = 97;  // timer divisor of the player's rate

TEST(WavLimit, TheRawWavStopsTheRunTwoSecondsBeforeItsLimit) {
    korvan_test::ScratchDirectory scratch("korvan-wav-limit");
    const auto file = scratch.Path() / "full.wav";
    WavRecorder recorder([] { return std::uint32_t(97); });
    // Five seconds at 12301 Hz: the stop comes at a refresh once fewer than
    // two seconds fit.
    recorder.LimitSamples(5 * 12301);
    std::string why;
    ASSERT_TRUE(recorder.Open(file, why)) << why;
    pc::Tick t = 0;
    std::optional<pc::PowerOff> stop;
    try {
        for (; t < 10 * pc::kPitHz; t += kSample) recorder.DacByte(t, 0x80, pc::DacSource::SoundBlaster);
    } catch (const pc::PowerOff& off) {
        stop = off;
    }
    ASSERT_TRUE(stop.has_value()) << "the recording never stopped the run";
    EXPECT_EQ(stop->exitCode, kExitOutput);
    EXPECT_NE(stop->reason.find("--wav: a WAV holds at most 4 GiB"), std::string::npos) << stop->reason;
    ASSERT_TRUE(recorder.Finish(t, why)) << why;
    const std::string bytes = ReadAll(file);
    const std::uint32_t data = ChunkSize(bytes, "data");
    EXPECT_LE(data + 2 * 12301, 5u * 12301 + 12301) << "stopped late";
    EXPECT_GE(data + 2 * 12301, 5u * 12301) << "stopped early";
    // The header describes every byte of the file.
    EXPECT_EQ(bytes.size(), 44 + data + (data & 1));
}

TEST(WavLimit, AWavRenderStopsAtItsLimitAndAFlacGoesOn) {
    korvan_test::ScratchDirectory scratch("korvan-render-limit");
    for (const SoundFormat format : {SoundFormat::Wav, SoundFormat::Flac}) {
        const auto file = scratch.Path() / (format == SoundFormat::Wav ? "full.wav" : "full.flac");
        RenderRecorder render(file, format, 8000, [] { return std::uint32_t(97); });
        if (format == SoundFormat::Wav) render.LimitFrames(20000);
        std::optional<pc::PowerOff> stop;
        pc::Tick t = 0;
        try {
            for (; t < 6 * pc::kPitHz; t += kSample)
                render.DacByte(t, std::uint8_t(t / kSample), pc::DacSource::SoundBlaster);
        } catch (const pc::PowerOff& off) {
            stop = off;
        }
        std::string why;
        ASSERT_TRUE(render.Finish(t, why)) << why;
        if (format == SoundFormat::Wav) {
            ASSERT_TRUE(stop.has_value()) << "the WAV never stopped the run";
            EXPECT_EQ(stop->exitCode, kExitOutput);
            EXPECT_NE(stop->reason.find("full.wav: a WAV holds at most 4 GiB"), std::string::npos) << stop->reason;
            EXPECT_EQ(render.Frames(), 20000u);
            const std::string bytes = ReadAll(file);
            EXPECT_EQ(ChunkSize(bytes, "data"), 40000u);
        } else {
            EXPECT_FALSE(stop.has_value()) << stop->reason;
            EXPECT_GT(render.Frames(), 40000u);  // six seconds at 8000 Hz, less the resampler's delay
        }
    }
}

}  // namespace
}  // namespace host
