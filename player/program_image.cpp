/*
 * Works out where each part of the player's memory image lies and fills the image to match.
 * ComputeLayout adds up the sizes of the parts, Layout keeps the result for the whole run, and
 * BuildProgramImage copies the parts to those places. The texts of the code segment are packed
 * byte after byte and found by offset, while the larger parts start on 16-byte paragraphs so that
 * a segment value can address them.
 */
#include "player/program_image.h"

#include <algorithm>
#include <string_view>

#include "demo/demo_data.h"
#include "demo/scroll_text.h"
#include "demoutil/data_blocks.h"
#include "engine/engine.h"
#include "player/screen/built_in_picture.h"
#include "player/exit_screen.h"
#include "player/messages.h"

namespace player {
namespace {

constexpr std::uint16_t kHandlerBytes = 16;
// A module name built at the very end of the command tail runs past the
// prefix by up to five bytes (".MOD" and its NUL): the first paragraph of
// the code segment takes them.
constexpr std::uint16_t kNameOverflowBytes = 16;
constexpr std::uint8_t kInterruptReturn = 0xCF;  // what the handler's entry would end with

// Rounds up: 16 bytes give 1 paragraph, 17 give 2 and none give 0.
std::uint16_t Paragraphs(std::size_t bytes) { return std::uint16_t((bytes + 15) / 16); }

// Each offset is the previous one plus the size of the part before it: the handler lands at 16 and
// the exit screen text at 32. A new text needs its size added here and its copy in
// BuildProgramImage.
ProgramLayout ComputeLayout() {
    ProgramLayout layout;
    std::size_t offset = kNameOverflowBytes;
    layout.keyboardHandler = std::uint16_t(offset);
    offset += kHandlerBytes;
    layout.exitScreenText = std::uint16_t(offset);
    offset += ExitScreenText().size();
    layout.insufficientMemoryText = std::uint16_t(offset);
    offset += kInsufficientMemoryText.size();
    layout.unableToInitializeText = std::uint16_t(offset);
    offset += kUnableToInitializeText.size();
    layout.demoActivatedText = std::uint16_t(offset);
    offset += kDemoActivatedText.size();
    // From here on positions count paragraphs; rounding up keeps the last text out of the next
    // part.
    layout.utilityTextParagraph = Paragraphs(offset);
    layout.demoDataParagraph = std::uint16_t(layout.utilityTextParagraph + demoutil::DataBlocks::kTextParagraphs);
    layout.engineDataParagraph =
        std::uint16_t(layout.demoDataParagraph + demo::DemoData::Paragraphs(demo::ScrollText()));
    layout.stackParagraph = std::uint16_t(layout.engineDataParagraph + engine::Engine::kDataParagraphs);
    layout.pictureParagraph = std::uint16_t(layout.stackParagraph + kStackBytes / 16);
    // The lead and picture take 64016 bytes, 4001 paragraphs.
    layout.imageParagraphs = std::uint16_t(layout.pictureParagraph + Paragraphs(kPictureLead + kPictureBytes));
    return layout;
}

// Overwrites bytes in place, so the image must have its full size first.
void Place(std::vector<std::uint8_t>& image, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), image.begin() + std::ptrdiff_t(offset));
}

}  // namespace

const ProgramLayout& Layout() {
    static const ProgramLayout layout = ComputeLayout();
    return layout;
}

pc::ProgramImage BuildProgramImage() {
    const ProgramLayout& layout = Layout();
    pc::ProgramImage image;
    // Parts that are not copied below, such as the stack and the picture's lead, stay zero.
    image.bytes.assign(std::size_t(layout.imageParagraphs) * 16u, 0);
    std::vector<std::uint8_t>& bytes = image.bytes;
    bytes[layout.keyboardHandler] = kInterruptReturn;
    Place(bytes, layout.exitScreenText, ExitScreenText());
    Place(bytes, layout.insufficientMemoryText, kInsufficientMemoryText);
    Place(bytes, layout.unableToInitializeText, kUnableToInitializeText);
    Place(bytes, layout.demoActivatedText, kDemoActivatedText);
    auto utilityTexts = demoutil::DataBlocks::TextImage();
    std::copy(utilityTexts.begin(), utilityTexts.end(), bytes.begin() + layout.utilityTextParagraph * 16);
    auto demoData = demo::DemoData::Image(demo::ScrollText());
    std::copy(demoData.begin(), demoData.end(), bytes.begin() + layout.demoDataParagraph * 16);
    auto engineData = engine::Engine::EngineDataImage();
    std::copy(engineData.begin(), engineData.end(), bytes.begin() + layout.engineDataParagraph * 16);
    auto picture = BuiltInPicture();
    std::copy(picture.begin(), picture.end(), bytes.begin() + layout.pictureParagraph * 16 + kPictureLead);
    return image;
}

}  // namespace player
