// The voice boxes follow the voices' steps and volumes frame by frame, and
// the file-play frame rotates the band's colours.
#include <gtest/gtest.h>

#include "demoutil/palette.h"
#include "engine/engine.h"
#include "pc/machine.h"
#include "player/screen/built_in_picture.h"
#include "player/screen/player_screen.h"

namespace {

// The two segments are 0x1000 paragraphs, or 64 KB, apart, which keeps the engine's data clear of
// the screen buffer. The buffer itself needs 64000 bytes.
constexpr std::uint16_t kEngineData = 0x2000;
constexpr std::uint16_t kScreenBuffer = 0x3000;

class PlayerScreenTest : public ::testing::Test {
protected:
    // The members below are built before this body runs, so the engine object exists by the time
    // its data image is copied into memory.
    PlayerScreenTest() {
        auto image = engine::Engine::EngineDataImage();
        std::copy(image.begin(), image.end(), machine.memory.Bytes(kEngineData, 0, image.size()).begin());
        machine.bios.SetVideoMode(0x13);
    }
    int Blue(int voice) const { return machine.vga.Dac()[std::size_t(252 + voice)][2]; }

    // Declaration order matters: the engine and the palette are built on the machine, and the
    // screen on all three.
    pc::Machine machine;
    engine::Engine engine{machine, kEngineData};
    demoutil::Palette palette{machine};
    std::uint16_t screenBuffer = kScreenBuffer;
    player::PlayerScreen screen{machine, engine, palette, screenBuffer};
};

// One frame of one voice: what the engine shows, and the level expected.
struct Frame {
    std::uint16_t step;
    std::uint8_t volume;
    // Expected ChannelFlash level after the update; it can be 64, one more than the DAC can show.
    int flash;
};

struct FlashCase {
    const char* label;
    std::vector<Frame> frames;
};
void PrintTo(const FlashCase& c, std::ostream* out) { *out << c.label; }

class FlashSequence : public PlayerScreenTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashSequence, BoxFollowsTheVoice) {
    for (int voice = 0; voice < 4; ++voice) {
        // A new screen for each voice starts with no remembered steps or levels, so the sequence
        // begins the same way four times.
        player::PlayerScreen fresh{machine, engine, palette, screenBuffer};
        int frameNumber = 0;
        for (const Frame& frame : GetParam().frames) {
            engine.voices[std::size_t(voice)].step = frame.step;
            engine.voices[std::size_t(voice)].volume = frame.volume;
            fresh.UpdateChannelFlashes();
            EXPECT_EQ(fresh.ChannelFlash[std::size_t(voice)], frame.flash)
                << "voice " << voice << " frame " << frameNumber;
            // A DAC component has six bits, so level 64 appears as 63 and the first decay step
            // from full volume cannot be seen.
            EXPECT_EQ(Blue(voice), std::min(frame.flash, 63)) << "voice " << voice << " frame " << frameNumber;
            for (int other = 0; other < 4; ++other) {
                if (other == voice) continue;
                EXPECT_EQ(fresh.ChannelFlash[std::size_t(other)], 0);
            }
            ++frameNumber;
        }
        // Silences this voice again; otherwise the next round would find it lit among the voices
        // expected to stay at 0.
        engine.voices[std::size_t(voice)] = {};
    }
}

// The cases pin down one rule: a step that differs from the frame before sets the level to volume
// + 1, and an unchanged step lowers it by one, not below 0. Volume 40 thus gives 41, 40, 39, 38.
// Volume counts only at a change, so raising it from 20 to 30 on a held step still gives 19. The
// first frame is compared with step 0, which is why a volume without a step stays dark. Labels
// become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Player, FlashSequence,
    ::testing::Values(
        FlashCase{"silent_voices_stay_black", {{0, 0, 0}, {0, 0, 0}, {0, 40, 0}}},
        FlashCase{"new_pitch_lights_then_decays",
                  {{0x0180, 40, 41}, {0x0180, 40, 40}, {0x0180, 40, 39}, {0x0180, 40, 38}}},
        FlashCase{"same_pitch_again_does_not_relight", {{0x0200, 20, 21}, {0x0200, 20, 20}, {0x0200, 30, 19}}},
        FlashCase{"vibrato_keeps_it_lit", {{0x0200, 30, 31}, {0x0204, 30, 31}, {0x01FC, 30, 31}, {0x0200, 30, 31}}},
        FlashCase{"volume_zero_lights_level_one", {{0x0300, 0, 1}, {0x0300, 0, 0}, {0x0300, 0, 0}}},
        FlashCase{"full_volume_shows_brightest_blue", {{0x0300, 63, 64}, {0x0300, 63, 63}, {0x0300, 63, 62}}},
        FlashCase{"back_to_zero_step_is_a_change", {{0x0100, 10, 11}, {0, 10, 11}, {0, 10, 10}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlayerScreenTest, FlashesDecayOneLevelPerFrame) {
    engine.voices[2].step = 0x0123;
    engine.voices[2].volume = 63;
    screen.UpdateChannelFlashes();
    // The first update set the level to 64, so 64 more with the same step bring it exactly to 0;
    // one fewer would leave 1.
    for (int frame = 0; frame < 64; ++frame) screen.UpdateChannelFlashes();
    EXPECT_EQ(screen.ChannelFlash[2], 0);
    EXPECT_EQ(Blue(2), 0);
}

TEST_F(PlayerScreenTest, FlashEntriesChangeRightAfterOneRetrace) {
    engine.voices[0].step = 0x0100;
    engine.voices[0].volume = 10;
    pc::Tick start = machine.Now();
    screen.UpdateChannelFlashes();
    // At most one refresh period plus the port accesses of the four entries.
    EXPECT_LE(machine.Now() - start, pc::kPitHz / 70 + 100);
    // Still being in retrace after the last write shows that the entries changed while the beam
    // drew nothing.
    EXPECT_TRUE(machine.vga.InRetrace(machine.Now()));
}

TEST_F(PlayerScreenTest, ShowBuiltInPictureFillsScreenPaletteAndBuffer) {
    screen.ShowBuiltInPicture();
    auto picture = player::BuiltInPicture();
    auto video = machine.memory.Bytes(0xA000, 0, 64000);
    auto buffer = machine.memory.Bytes(kScreenBuffer, 0, 64000);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), video.begin()));
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), buffer.begin()));
    auto builtIn = player::BuiltInPalette();
    for (int entry = 0; entry < 256; ++entry)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(machine.vga.Dac()[std::size_t(entry)][std::size_t(c)], builtIn[std::size_t(entry * 3 + c)]);
    // The palette object must agree with the DAC as well.
    EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), palette.CurrentPalette.begin()));
}

TEST_F(PlayerScreenTest, FilePlayFrameMovesTheBandOutwards) {
    screen.ShowBuiltInPicture();
    auto builtIn = player::BuiltInPalette();
    auto colour = [&builtIn](int entry) {
        return pc::Vga::DacEntry{builtIn[std::size_t(entry * 3)], builtIn[std::size_t(entry * 3 + 1)],
                                 builtIn[std::size_t(entry * 3 + 2)]};
    };
    // Ten entries, 117 to 126, take part in the cycle, so the tenth frame brings them back to
    // their starting colours. After frame 1, entry 118 shows the colour of 117, and 117 that of
    // 126. Higher indices lie further from the middle of the band, so the colours move outwards.
    for (int frame = 1; frame <= 10; ++frame) {
        screen.FilePlayFrame();
        const auto& dac = machine.vga.Dac();
        // Entry 127 repeats 117 instead of being an eleventh step, so its own built-in colour is
        // gone after the first frame.
        EXPECT_EQ(dac[117], dac[127]) << frame;
        // Entry 117 + i shows the colour that started at 117 + (i - frame) mod 10.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(dac[std::size_t(117 + i)], colour(117 + ((i - frame) % 10 + 10) % 10)) << frame;
        // The rest of the palette stays put.
        EXPECT_EQ(dac[116], colour(116));
        // With 116 above, this is the direct neighbour of the band's range, where a rotation one
        // entry too long would show.
        EXPECT_EQ(dac[128], colour(128));
    }
}

}  // namespace
