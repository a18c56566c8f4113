#include "player/screen/player_screen.h"

#include <algorithm>

#include "player/screen/built_in_picture.h"

namespace player {

void PlayerScreen::ShowBuiltInPicture() {
    // The picture comes from the program's own copy: its memory in the
    // image was given back to DOS at start-up, and the screen buffer's
    // memory block header now sits inside it.
    auto picture = BuiltInPicture();
    auto screen = machine_.memory.Bytes(pc::Vga::kGraphicsSegment, 0, kPictureBytes);
    std::copy(picture.begin(), picture.end(), screen.begin());
    auto palette = BuiltInPalette();
    std::copy(palette.begin(), palette.end(), palette_.CurrentPalette.begin());
    palette_.SetPalette();
    auto buffer = machine_.memory.Bytes(screenBufferSegment_, 0, kPictureBytes);
    std::copy(screen.begin(), screen.end(), buffer.begin());
}

void PlayerScreen::UpdateChannelFlashes() {
    for (int voice = 0; voice < 4; ++voice) {
        // One read of each field: the interrupt may change them at any time.
        std::uint16_t step = engine_.voices[voice].step;
        std::uint8_t volume = engine_.voices[voice].volume;
        if (step != lastStep[voice]) {
            lastStep[voice] = step;
            ChannelFlash[voice] = std::uint8_t(volume + 1);
        } else if (ChannelFlash[voice] > 0) {
            --ChannelFlash[voice];
        }
    }
    // All four boxes change in the same frame, right after the retrace.
    palette_.WaitRetrace();
    for (int voice = 0; voice < 4; ++voice) {
        std::uint8_t blue = std::min(ChannelFlash[voice], kBrightestBlue);
        palette_.SetFlashEntry(std::uint8_t(kFirstFlashEntry + voice), blue);
    }
}

void PlayerScreen::FilePlayFrame() {
    UpdateChannelFlashes();
    palette_.CyclePalette(kBandFirstEntry, kBandCount);
}

}  // namespace player
