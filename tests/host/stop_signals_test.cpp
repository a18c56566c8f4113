// Runs cut short by a signal, in a child process each: the WAV must be one
// that libsndfile reads, holding the samples up to the cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/run/program.h"
#include "host/run/stop_signals.h"
#include "tests/host/test_program.h"
#include "tests/support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDivisor = 97;  // 12301 Hz
constexpr std::uint32_t kRate = 12301;
constexpr int kSeconds = 3;

std::uint8_t SampleAt(std::uint64_t index) { return std::uint8_t(index * 7 + 3); }

// Three virtual seconds of printer-port DAC bytes; at `cutAt` seconds the
// program raises `signal` on itself, as the terminal, the kernel or a user
// would.
int g_signal = 0;
double g_cutAt = 0;

void StreamingEntry(pc::Machine& machine, const pc::LoadedProgram&) {
    machine.Out(0x43, 0x34);
    machine.Out(0x40, kDivisor);
    machine.Out(0x40, 0);
    const std::uint64_t total = std::uint64_t(kSeconds) * kRate;
    const auto cut = std::uint64_t(g_cutAt * kRate);
    for (std::uint64_t i = 0; i < total; ++i) {
        if (i == cut && g_signal != 0) std::raise(g_signal);
        machine.Out(0x378, SampleAt(i));
        machine.Elapse(kDivisor);
    }
    machine.dos.Exit(0);
}

ProgramInfo Streaming() {
    return TestProgram(
        "stream", "Stream",
        [] {
            pc::ProgramImage image;
            image.bytes.assign(16, 0x90);
            return image;
        },
        StreamingEntry);
}

class CutRunTest : public testing::Test {
protected:
    // The run in a child process with `signal` raised at `cutAt` seconds and
    // the file size limit `sizeLimit` (0: none). The wait status.
    int RunCut(int signal, double cutAt, rlim_t sizeLimit = 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            if (sizeLimit != 0) {
                struct rlimit limit {
                    sizeLimit, sizeLimit
                };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            g_signal = signal;
            g_cutAt = cutAt;
            std::string words[] = {"stream", "--headless", "--wav", (dir_ / "cut.wav").string()};
            char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
            ::_exit(RunProgram(Streaming(), 4, argv));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    // The one file the run left: the WAV, or what was written of it.
    fs::path OnlyFile() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? fs::path() : files.front();
    }

    // Reads `file` with libsndfile: every sample must be the program's, in
    // order; the count of samples.
    static std::uint64_t ReadBack(const fs::path& file) {
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        EXPECT_NE(sound, nullptr) << file << ": " << sf_strerror(nullptr);
        if (!sound) return 0;
        EXPECT_EQ(info.samplerate, int(kRate));
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
        std::vector<short> samples(std::size_t(info.frames));
        EXPECT_EQ(sf_read_short(sound, samples.data(), info.frames), info.frames);
        sf_close(sound);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const short expected = short((int(SampleAt(i)) - 128) * 256);
            if (samples[i] != expected) {
                ADD_FAILURE() << file << ": sample " << i << " is " << samples[i] << ", not " << expected;
                break;
            }
        }
        return samples.size();
    }

    korvan_test::ScratchDirectory scratch_{"korvan-cut"};
    const fs::path dir_ = scratch_.Path();
};

TEST_F(CutRunTest, HangUpEndsTheRunWithTheWavComplete) {
    const int status = RunCut(SIGHUP, 2.0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
    const fs::path file = OnlyFile();
    EXPECT_EQ(file.filename(), "cut.wav");
    const std::uint64_t samples = ReadBack(file);
    // Up to the frame after the signal: a little past 2 s, far from the end.
    EXPECT_GE(samples, 2u * kRate);
    EXPECT_LT(samples, 2u * kRate + kRate / 10);
}

TEST_F(CutRunTest, FileSizeLimitKeepsWhatFitsReadable) {
    constexpr rlim_t kLimit = 44 + 20000;  // the header and 1.6 s of sound
    const int status = RunCut(0, 0, kLimit);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGXFSZ);
    // The recording is incomplete, so it does not take the WAV's name.
    const fs::path file = OnlyFile();
    EXPECT_EQ(file.extension(), ".part");
    EXPECT_EQ(ReadBack(file), 20000u);
}

TEST_F(CutRunTest, KillLeavesAWavReadableUpToTheLastSecond) {
    const int status = RunCut(SIGKILL, 2.5);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    const std::uint64_t samples = ReadBack(OnlyFile());
    // The header was refreshed within the last virtual second.
    EXPECT_GE(samples, std::uint64_t(1.5 * kRate));
    EXPECT_LE(samples, std::uint64_t(2.5 * kRate));
}

TEST(StopSignals, EachEndsTheRunWithItsOwnCodeAndReason) {
    const struct {
        int number;
        const char* reason;
    } cases[] = {{SIGINT, "interrupted"}, {SIGTERM, "terminated"}, {SIGHUP, "closed"}, {SIGXFSZ, "size limit"}};
    for (const auto& c : cases) {
        StopSignals signals;
        std::raise(c.number);
        EXPECT_EQ(signals.Received(), c.number);
        try {
            signals.ThrowIfReceived();
            ADD_FAILURE() << c.number << " did not end the run";
        } catch (const pc::PowerOff& off) {
            EXPECT_EQ(off.exitCode, 128 + c.number);
            EXPECT_NE(off.reason.find(c.reason), std::string::npos) << off.reason;
        }
    }
}

}  // namespace
}  // namespace host
