/*
 * Checks the sound file writer by reading its files back with libsndfile. SoundFormatOfName picks
 * a format from a file's name, and a SoundFileWriter then goes through Open, any number of Write
 * calls and Close, with failures reported through a bool and a reason string. The tests compare a
 * mono tone with what comes back, and also cover clipping, a WAV streamed to standard output and
 * failing opens.
 */
#include "host/output/sound_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

namespace host {
namespace {

// The process id keeps test programs that run at the same time from writing to each other's files.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("korvan_sound_test_" + std::to_string(::getpid()) + "_" + name);
}

struct ReadBack {
    int rate = 0, channels = 0, major = 0;
    std::vector<float> samples;
};

// Takes over the open file and closes it, so the caller must not use the handle afterwards.
ReadBack ReadWithLibsndfile(SNDFILE* file, const SF_INFO& info) {
    ReadBack back;
    back.rate = info.samplerate;
    back.channels = info.channels;
    back.major = info.format & SF_FORMAT_TYPEMASK;
    float block[4096];
    sf_count_t n = 0;
    while ((n = sf_readf_float(file, block, 4096)) > 0) back.samples.insert(back.samples.end(), block, block + n);
    sf_close(file);
    return back;
}

ReadBack ReadFile(const std::filesystem::path& path) {
    // libsndfile wants the format field zero when it opens a file to read, so the struct is
    // cleared first.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
        // The failure is recorded but does not stop the caller, which gets rate 0 and no samples,
        // so its own checks fail too.
        return {};
    }
    return ReadWithLibsndfile(file, info);
}

// The peak of 0.6 stays well inside full scale, so clipping cannot account for a difference in the
// samples read back.
std::vector<float> Tone(int rate, std::size_t frames) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = float(0.6 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
    return samples;
}

TEST(SoundFile, FormatOfTheName) {
    // The extension is matched without regard to case and needs its dot, so "wav" alone has no
    // format. "-" stands for standard output and counts as WAV.
    const std::pair<const char*, std::optional<SoundFormat>> cases[] = {
        {"a.wav", SoundFormat::Wav},       {"A.WAV", SoundFormat::Wav},       {"-", SoundFormat::Wav},
        {"dir/b.flac", SoundFormat::Flac}, {"c.Ogg", SoundFormat::OggVorbis}, {"c.oga", SoundFormat::OggVorbis},
        {"song.mp3", std::nullopt},        {"noextension", std::nullopt},     {"wav", std::nullopt},
    };
    for (const auto& [name, format] : cases) EXPECT_EQ(SoundFormatOfName(name), format) << name;
}

// The tight tolerance used below, 1/16384, is two steps of a 16-bit sample, which leaves room for
// rounding.
struct FormatCase {
    const char* name;
    const char* file;
    int major;
    int rate;
    double tolerance;  // per sample; lossy Vorbis gets a loose one
};
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class SoundFileFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(SoundFileFormats, ReadsBackAtTheRateWritten) {
    const FormatCase& c = GetParam();
    const auto path = TempFile(c.file);
    const std::vector<float> tone = Tone(c.rate, std::size_t(c.rate) / 2);
    SoundFileWriter writer;
    std::string why;
    ASSERT_TRUE(writer.Open(path, *SoundFormatOfName(path), c.rate, why)) << why;
    // In pieces, as a run delivers them.
    for (std::size_t at = 0; at < tone.size(); at += 1000) {
        // The last piece may be shorter: 22050 samples end in one of 50. Without the minimum,
        // subspan would reach past the tone.
        writer.Write(std::span<const float>(tone).subspan(at, std::min<std::size_t>(1000, tone.size() - at)));
    }
    EXPECT_EQ(writer.Frames(), tone.size());
    // The file is read only after Close, since a sound file's lengths and last blocks may be
    // written no earlier than that.
    ASSERT_TRUE(writer.Close(why)) << why;

    const ReadBack back = ReadFile(path);
    EXPECT_EQ(back.major, c.major);
    EXPECT_EQ(back.rate, c.rate);
    EXPECT_EQ(back.channels, 1);
    ASSERT_EQ(back.samples.size(), tone.size());
    double worst = 0;
    for (std::size_t i = 0; i < tone.size(); ++i) worst = std::max(worst, double(std::fabs(back.samples[i] - tone[i])));
    EXPECT_LT(worst, c.tolerance);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFileFormats,
                         testing::Values(FormatCase{"Wav48k", "t.wav", SF_FORMAT_WAV, 48000, 1.0 / 16384},
                                         FormatCase{"Flac44k1", "t.flac", SF_FORMAT_FLAC, 44100, 1.0 / 16384},
                                         FormatCase{"Vorbis48k", "t.ogg", SF_FORMAT_OGG, 48000, 0.1}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(SoundFile, PastFullScaleIsClippedNotWrapped) {
    const auto path = TempFile("clip.wav");
    SoundFileWriter writer;
    std::string why;
    ASSERT_TRUE(writer.Open(path, SoundFormat::Wav, 8000, why)) << why;
    // Wrapped to 16 bits, 1.5 would come back near -0.5: 1.5 * 32768 = 49152, less 65536 is
    // -16384. The limits of 0.99 and -0.99 tell clipping from that.
    const float loud[] = {1.5f, -1.5f, 1.0f};
    writer.Write(loud);
    ASSERT_TRUE(writer.Close(why)) << why;
    const ReadBack back = ReadFile(path);
    ASSERT_EQ(back.samples.size(), 3u);
    EXPECT_GT(back.samples[0], 0.99f);
    EXPECT_LT(back.samples[1], -0.99f);
    std::filesystem::remove(path);
}

TEST(SoundFile, StandardOutputGetsAStreamingWav) {
    // Standard output is pointed at a file for the write, then read back.
    const auto path = TempFile("stdout.wav");
    // A copy of the real standard output is kept so it can be put back. Until then results go into
    // variables, because an assertion that returned early would leave the test program's output
    // going into the file.
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    SoundFileWriter writer;
    std::string why;
    const bool opened = writer.Open("-", SoundFormat::Wav, 22050, why);
    const std::vector<float> tone = Tone(22050, 3000);
    writer.Write(tone);
    const bool closed = writer.Close(why);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ASSERT_TRUE(opened && closed) << why;

    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The header takes 44 bytes and each sample two, so 3000 samples make 6044 bytes.
    ASSERT_EQ(bytes.size(), 44u + 2 * tone.size());
    // The header is made from the rate alone, because a stream cannot be rewound to fill in its
    // length. It must stand unchanged at the front of the finished file, and libsndfile must still
    // find all 3000 samples.
    const std::vector<std::uint8_t> header = StreamingWavHeader(22050);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    const ReadBack back = ReadFile(path);
    EXPECT_EQ(back.rate, 22050);
    ASSERT_EQ(back.samples.size(), tone.size());
    EXPECT_NEAR(back.samples[100], tone[100], 1.0 / 16384);
    std::filesystem::remove(path);
}

TEST(SoundFile, OpenFailsWithTheReason) {
    SoundFileWriter writer;
    std::string why;
    // The message has to name the path, so a user can see which file failed. The same writer is
    // then used for a second Open, which is refused because standard output is not offered for
    // FLAC.
    EXPECT_FALSE(writer.Open("/nonexistent-folder/x.wav", SoundFormat::Wav, 48000, why));
    EXPECT_NE(why.find("/nonexistent-folder/x.wav"), std::string::npos) << why;
    EXPECT_FALSE(writer.Open("-", SoundFormat::Flac, 48000, why));
}

}  // namespace
}  // namespace host
