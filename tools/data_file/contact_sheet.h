// A PNG for people to judge the content by: both fonts enlarged, the guest
// book with a sample entry, and the player screen with the scroller running.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/picture/canvas.h"

namespace content {

struct SheetInput {
    std::vector<std::uint8_t> scrollFont, smallFont;
    picture::Pixels commentPicture{};
    picture::Pixels playerScreen{};
    std::vector<std::uint8_t> palette;  // 768 bytes, components 0-63
    std::string_view scrollText;
};

// The player screen after `frames` scroller steps: band cleared, then the
// message scrolled in from the right exactly as the demo does it.
picture::Pixels ScrollerFrame(const picture::Pixels& playerScreen, const std::vector<std::uint8_t>& scrollFont,
                              std::string_view scrollText, int frames);

bool WriteContactSheet(const SheetInput& input, const std::string& path, std::string& error);

}  // namespace content
