// The real korvan2 executable in demo mode, headless, with the real data
// file: what a person would see, hear and leave in the guest book. The
// paths come from the build: KORVAN2_EXE, KORVAN2_DAT.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "demo/comment_screen.h"
#include "player/screen/built_in_picture.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<std::uint8_t, 3> At(int x, int y) const {
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

Picture ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    picture.width = int(image.width);
    picture.height = int(image.height);
    return picture;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The built-in palette's colour of `index` as the captures show it.
std::array<std::uint8_t, 3> PaletteColour(int index) {
    auto palette = player::BuiltInPalette();
    std::array<std::uint8_t, 3> colour{};
    for (int part = 0; part < 3; ++part) {
        const std::uint8_t v = palette[std::size_t(index * 3 + part)] & 0x3F;
        colour[std::size_t(part)] = std::uint8_t((v << 2) | (v >> 4));
    }
    return colour;
}

// 8-bit mono WAV: its rate and samples.
struct Wav {
    std::uint32_t rate = 0;
    std::vector<std::uint8_t> samples;
    // How far the sound moves in [from, to) seconds: the mean absolute step.
    double Activity(double from, double to) const {
        const std::size_t a = std::size_t(from * rate), b = std::min(samples.size(), std::size_t(to * rate));
        if (b <= a + 1) return 0;
        double sum = 0;
        for (std::size_t i = a + 1; i < b; ++i) sum += std::abs(int(samples[i]) - int(samples[i - 1]));
        return sum / double(b - a - 1);
    }
};

Wav ReadWav(const fs::path& file) {
    const std::string bytes = ReadText(file);
    Wav wav;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return wav;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ") wav.rate = u32(at + 12);
        if (id == "data") {
            const std::size_t end = std::min(bytes.size(), at + 8 + std::size_t(size));
            wav.samples.assign(bytes.begin() + std::ptrdiff_t(at + 8), bytes.begin() + std::ptrdiff_t(end));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

std::string Record(const std::string& name, const std::string& comment) {
    return name + std::string(21 - name.size(), '$') + comment + std::string(31 - comment.size(), '$');
}

// The pixel rows of the comment window that hold name text, as on/off
// patterns along the row: one name's glyph rows.
std::set<std::vector<bool>> NameRows(const Picture& picture) {
    std::set<std::vector<bool>> rows;
    for (int y = 139; y <= 191; ++y) {
        const auto ramp = PaletteColour(demo::CommentScreen::commentRamp[std::size_t(y - 139)]);
        std::vector<bool> row;
        for (int x = 140; x <= 311; ++x) row.push_back(picture.At(x, y) == ramp);
        if (std::find(row.begin(), row.end(), true) != row.end()) rows.insert(row);
    }
    return rows;
}

class DemoScenario : public ::testing::Test {
protected:
    DemoScenario() {
        std::random_device random;
        work = fs::temp_directory_path() / ("korvan-demo-scenario-" + std::to_string(random()));
        fs::create_directories(work);
    }
    ~DemoScenario() override {
        if (!std::getenv("KEEP")) fs::remove_all(work);
    }

    // Runs korvan2 in `work` with `arguments`; returns the exit code.
    int Run(const std::string& arguments, const std::string& environment = "") {
        const std::string command = "cd '" + work.string() + "' && " + environment + " '" KORVAN2_EXE "' --headless " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The whole tour: the demo, Esc, the entry typed, the comment screen.
    static std::string Tour(const std::string& name, const std::string& comment) {
        return "--keys '3:esc,4:\"" + name + "\",4.5:backspace,4.7:\"5" + name.substr(name.size() - 1) +
               "\",5:enter,5.5:\"" + comment +
               "\",7.5:enter,11:esc' --capture 0.05:line.txt --capture 1:scroll1.png "
               "--capture 1.5:scroll2.png --capture 7:entry.png --capture 10.5:window.png --wav demo.wav";
    }

    // The guest book's folder inside the test's own.
    std::string Xdg() const { return "XDG_DATA_HOME='" + work.string() + "/xdg'"; }

    fs::path work;
};

// Bytes of the band's rows 144-156 in a capture.
std::vector<std::uint8_t> Band(const Picture& picture) {
    return {picture.rgb.begin() + 144 * 320 * 3, picture.rgb.begin() + 157 * 320 * 3};
}

TEST_F(DemoScenario, TheDemoTheGuestBookAndTheCommentScreenEndToEnd) {
    fs::create_directories(work / "book");
    fs::copy_file(KORVAN2_DAT, work / "book" / "KORVAN2.DAT");
    ASSERT_EQ(Run("--dir book " + Tour("ab", "hello there")), 0) << ReadText(work / "err.txt");

    EXPECT_NE(ReadText(work / "line.txt").find("■ Demo mode activated!"), std::string::npos);
    // The scroller moves through the band between two captures.
    const Picture first = ReadPng(work / "scroll1.png"), second = ReadPng(work / "scroll2.png");
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(second.width, 320);
    EXPECT_NE(Band(first), Band(second));
    const auto black = std::array<std::uint8_t, 3>{0, 0, 0};
    int lit = 0;
    for (int x = 15; x <= 304; ++x)
        for (int y = 145; y <= 156; ++y) lit += second.At(x, y) != black;
    EXPECT_GT(lit, 50);

    // "ab", Backspace, a refused digit, then the last letter again.
    EXPECT_EQ(ReadText(work / "book" / "KORVAN2.CMT"), Record("AB", "HELLO THERE"));

    // The entry in the window in the two ramp runs, and nothing else there.
    const Picture window = ReadPng(work / "window.png");
    ASSERT_EQ(window.width, 320);
    std::set<std::array<std::uint8_t, 3>> names, comments;
    for (int i = 0x20; i <= 0x2F; ++i) names.insert(PaletteColour(i));
    for (int i = 0x60; i <= 0x6F; ++i) comments.insert(PaletteColour(i));
    int namePixels = 0, commentPixels = 0, other = 0;
    for (int y = 139; y <= 191; ++y) {
        for (int x = 140; x <= 311; ++x) {
            const auto pixel = window.At(x, y);
            if (pixel == black) continue;
            const auto ramp = PaletteColour(demo::CommentScreen::commentRamp[std::size_t(y - 139)]);
            const auto rampComment = PaletteColour(demo::CommentScreen::commentRamp[std::size_t(y - 139)] + 0x40);
            if (pixel == ramp)
                ++namePixels;
            else if (pixel == rampComment)
                ++commentPixels;
            else
                ++other;
        }
    }
    EXPECT_GT(namePixels, 20);
    EXPECT_GT(commentPixels, 50);
    EXPECT_EQ(other, 0);

    // The exit screen is what the run leaves on the console.
    EXPECT_NE(ReadText(work / "out.txt").find("Korvan II"), std::string::npos);
    EXPECT_NE(ReadText(work / "err.txt").find("the guest book is"), std::string::npos);

    // The song sounds under the scroller, the entry and the comment screen.
    const Wav wav = ReadWav(work / "demo.wav");
    ASSERT_GT(wav.rate, 10000u);
    EXPECT_GT(wav.Activity(0.5, 2.5), 1.0);
    EXPECT_GT(wav.Activity(4.0, 7.0), 1.0);
    EXPECT_GT(wav.Activity(8.0, 10.5), 1.0);

    // A second run adds its record behind the first and shows both.
    ASSERT_EQ(Run("--dir book " + Tour("cd", "once more")), 0) << ReadText(work / "err.txt");
    EXPECT_EQ(ReadText(work / "book" / "KORVAN2.CMT"), Record("AB", "HELLO THERE") + Record("CD", "ONCE MORE"));
    // The window now holds the second name beside the first: name rows of
    // the first run's window and others.
    const auto firstNames = NameRows(window), bothNames = NameRows(ReadPng(work / "window.png"));
    EXPECT_FALSE(firstNames.empty());
    EXPECT_TRUE(std::includes(bothNames.begin(), bothNames.end(), firstNames.begin(), firstNames.end()));
    EXPECT_GT(bothNames.size(), firstNames.size());
}

TEST_F(DemoScenario, WithoutDirTheGuestBookIsKeptInTheUsersDataFolder) {
    // The data file shipped beside the executable stands in for the
    // folder's own; nothing is copied there.
    ASSERT_EQ(
        Run("--keys '2:esc,3:\"ann\",3.5:enter,4:\"hi\",4.5:enter,6:esc'", "XDG_DATA_HOME='" + work.string() + "/xdg'"),
        0)
        << ReadText(work / "err.txt");
    const fs::path folder = work / "xdg" / "korvan2";
    EXPECT_EQ(ReadText(folder / "KORVAN2.CMT"), Record("ANN", "HI"));
    EXPECT_FALSE(fs::exists(folder / "KORVAN2.DAT"));
    EXPECT_NE(ReadText(work / "err.txt").find("the guest book is " + (folder / "KORVAN2.CMT").string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(work / "KORVAN2.CMT"));
}

// The frames of a 16-bit mono WAV's data chunk.
std::size_t WavFrames(const fs::path& file) {
    const std::string bytes = ReadText(file);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i) size = size << 8 | std::uint8_t(bytes[at + 4 + std::size_t(i)]);
        if (bytes.compare(at, 4, "data") == 0) return size / 2;
        at += 8 + size + (size & 1);
    }
    return 0;
}

// Headless demo runs that nobody ends by hand: each ends at a pass end of
// the demo's song, with a line that says why.
struct UnendedDemo {
    const char* name;
    const char* arguments;
    const char* line;
};

void PrintTo(const UnendedDemo& demo, std::ostream* out) { *out << demo.name << ": " << demo.arguments; }

class DemoEnds : public DemoScenario, public ::testing::WithParamInterface<UnendedDemo> {};

TEST_P(DemoEnds, AtAPassEndWithALine) {
    const UnendedDemo& demo = GetParam();
    ASSERT_EQ(Run(demo.arguments, Xdg()), 0) << ReadText(work / "err.txt");
    const std::string said = ReadText(work / "err.txt");
    EXPECT_NE(said.find(std::string("korvan2: ") + demo.line + "\n"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoEnds,
    ::testing::Values(
        UnendedDemo{"Plain", "",
                    "the demo's song has played once through: the run ends here (--until or --keys go on)"},
        UnendedDemo{"Once", "--once", "the demo's song has played once through (--once): the run ends here"},
        UnendedDemo{"LoopTwo", "--loop 2", "the demo's song has played 2 times through (--loop 2): the run ends here"},
        UnendedDemo{"Render", "--render demo.wav",
                    "the demo's song has played once through: the run ends here (--until or --keys go on)"},
        // The guest book waits for a name that never comes.
        UnendedDemo{"GuestBookWaits", "--keys 3:esc",
                    "stopped at the end of pass 1 of the song: the program waits for a key, and --keys types none "
                    "after 3.020 s"}),
    [](const ::testing::TestParamInfo<UnendedDemo>& info) { return std::string(info.param.name); });

TEST_F(DemoScenario, ARenderOfTheDemoHoldsOnePassAndLoopTwoTwo) {
    ASSERT_EQ(Run("--render once.wav", Xdg()), 0) << ReadText(work / "err.txt");
    ASSERT_EQ(Run("--loop 2 --render twice.wav", Xdg()), 0) << ReadText(work / "err.txt");
    const double once = double(WavFrames(work / "once.wav")) / 48000,
                 twice = double(WavFrames(work / "twice.wav")) / 48000;
    // The demo's song lasts at least 90 s; a second pass adds to it.
    EXPECT_GT(once, 90.0);
    EXPECT_LT(once, 300.0);
    EXPECT_GT(twice, once + 60.0);
    // The line names what was written, as long as one pass.
    EXPECT_NE(ReadText(work / "err.txt").find("wrote twice.wav: "), std::string::npos);
    // A limit or a key still ends a run as it did.
    EXPECT_EQ(Run("--until 2", Xdg()), 124);
}

}  // namespace
