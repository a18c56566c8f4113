// The program image: code segment with the texts DOS prints, the engine's
// data, the stack, and the picture segment last.
#include <gtest/gtest.h>

#include <iterator>
#include <string_view>
#include <utility>

#include "demo/demo_data.h"
#include "demo/scroll_text.h"
#include "demoutil/data_blocks.h"
#include "engine/engine.h"
#include "player/screen/built_in_picture.h"
#include "player/exit_screen.h"
#include "player/messages.h"
#include "player/program_image.h"

namespace {

// The view borrows the bytes without copying or checking the range: the vector must outlive it,
// and offset plus size must lie within it.
std::string_view TextAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes.data() + offset), size};
}

// Every part starts on a paragraph, in load order, and holds its bytes
// before the next part begins; the whole image is what DOS loads and fits
// in conventional memory with its prefix.
TEST(ProgramImage, PartsInLoadOrderOnParagraphs) {
    const player::ProgramLayout& layout = player::Layout();
    const pc::ProgramImage image = player::BuildProgramImage();
    // The size in bytes is unrounded, as the part's own builder gives it, while the position
    // counts 16-byte paragraphs from the start of the image.
    struct Part {
        const char* name;
        std::uint16_t paragraph;
        std::size_t bytes;
    };
    // The order of these rows is itself under test: each part is measured against the row after
    // it, so a new part belongs at its place in load order.
    const Part parts[] = {
        {"utility texts", layout.utilityTextParagraph, demoutil::DataBlocks::TextImage().size()},
        {"demo data", layout.demoDataParagraph, demo::DemoData::Image(demo::ScrollText()).size()},
        {"engine data", layout.engineDataParagraph, engine::Engine::EngineDataImage().size()},
        {"stack", layout.stackParagraph, player::kStackBytes},
        {"picture segment", layout.pictureParagraph, player::kPictureLead + player::BuiltInPicture().size()},
    };
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        SCOPED_TRACE(parts[i].name);
        // The last part has no successor, so the end of the image bounds it.
        const std::uint16_t end = i + 1 < std::size(parts) ? parts[i + 1].paragraph : layout.imageParagraphs;
        // A part that starts at or after its end must stop the test here: the difference below
        // would be negative, turn into a huge unsigned number and let the size check pass.
        ASSERT_LT(parts[i].paragraph, end);
        // Padding up to the next paragraph is allowed. A part of 33 bytes needs three paragraphs,
        // 48 bytes, before the next may start.
        EXPECT_LE(parts[i].bytes, std::size_t(end - parts[i].paragraph) * 16) << "overlaps the next part";
    }
    // The code segment's own texts lie before the first part behind them.
    const std::pair<std::uint16_t, std::size_t> texts[] = {
        {layout.exitScreenText, player::ExitScreenText().size()},
        {layout.insufficientMemoryText, player::kInsufficientMemoryText.size()},
        {layout.unableToInitializeText, player::kUnableToInitializeText.size()},
        {layout.demoActivatedText, player::kDemoActivatedText.size()},
    };
    for (const auto& [offset, size] : texts) EXPECT_LE(offset + size, layout.utilityTextParagraph * 16u);
    EXPECT_EQ(image.bytes.size(), std::size_t(layout.imageParagraphs) * 16);
    // The 0x10 paragraphs are the 256-byte program segment prefix. The strict comparison leaves at
    // least one paragraph over, which is what a memory control block takes.
    EXPECT_LT(layout.imageParagraphs + 0x10u + image.extraParagraphs,
              unsigned(pc::Dos::kMemoryTop - pc::Dos::kFirstMcb));
}

TEST(ProgramImage, TextsWhereTheProgramPointsDos) {
    const player::ProgramLayout& layout = player::Layout();
    pc::ProgramImage image = player::BuildProgramImage();
    const std::string& exitText = player::ExitScreenText();
    // Text offsets are plain bytes from the start of the image, unlike the part positions below,
    // which are multiplied by 16.
    EXPECT_EQ(TextAt(image.bytes, layout.exitScreenText, exitText.size()), exitText);
    EXPECT_EQ(TextAt(image.bytes, layout.insufficientMemoryText, player::kInsufficientMemoryText.size()),
              player::kInsufficientMemoryText);
    EXPECT_EQ(TextAt(image.bytes, layout.unableToInitializeText, player::kUnableToInitializeText.size()),
              player::kUnableToInitializeText);
    auto utility = demoutil::DataBlocks::TextImage();
    // The length compared is that of the source, so padding behind it in the image is not looked
    // at.
    EXPECT_TRUE(std::equal(utility.begin(), utility.end(), image.bytes.begin() + layout.utilityTextParagraph * 16));
    auto demoData = demo::DemoData::Image(demo::ScrollText());
    EXPECT_TRUE(std::equal(demoData.begin(), demoData.end(), image.bytes.begin() + layout.demoDataParagraph * 16));
    EXPECT_EQ(TextAt(image.bytes, layout.demoActivatedText, player::kDemoActivatedText.size()),
              player::kDemoActivatedText);
    auto engineData = engine::Engine::EngineDataImage();
    EXPECT_TRUE(
        std::equal(engineData.begin(), engineData.end(), image.bytes.begin() + layout.engineDataParagraph * 16));
    // Room for a module name built at the very end of the command tail.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.bytes[std::size_t(i)], 0);
    // The handler must start behind the sixteen zero bytes just checked.
    EXPECT_GE(layout.keyboardHandler, 16);
}

TEST(ProgramImage, PictureSegmentIsSixteenZerosThenThePicture) {
    const player::ProgramLayout& layout = player::Layout();
    pc::ProgramImage image = player::BuildProgramImage();
    // Widened before multiplying, so the byte offset is computed in the full size type. The
    // picture itself follows one paragraph later.
    std::size_t start = std::size_t(layout.pictureParagraph) * 16;
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(image.bytes[start + i], 0);
    auto picture = player::BuiltInPicture();
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), image.bytes.begin() + std::ptrdiff_t(start + 16)));
    // The stack is zero.
    for (std::size_t i = layout.stackParagraph * 16u; i < start; ++i) ASSERT_EQ(image.bytes[i], 0);
}

}  // namespace
