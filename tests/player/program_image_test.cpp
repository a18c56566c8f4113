// The program image: code segment with the texts DOS prints, the engine's
// data, the stack, and the picture segment last.
#include <gtest/gtest.h>

#include <string_view>

#include "demo/demo_data.h"
#include "demo/scroll_text.h"
#include "demoutil/data_blocks.h"
#include "engine/engine.h"
#include "player/screen/built_in_picture.h"
#include "player/exit_screen.h"
#include "player/messages.h"
#include "player/program_image.h"

namespace {

std::string_view TextAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes.data() + offset), size};
}

TEST(ProgramImage, PartsInLoadOrderOnParagraphs) {
    const player::ProgramLayout& layout = player::Layout();
    pc::ProgramImage image = player::BuildProgramImage();
    EXPECT_EQ(image.bytes.size(), std::size_t(layout.imageParagraphs) * 16);
    EXPECT_LT(layout.demoActivatedText + player::kDemoActivatedText.size(), layout.utilityTextParagraph * 16u + 1);
    EXPECT_EQ(layout.demoDataParagraph, layout.utilityTextParagraph + demoutil::DataBlocks::kTextParagraphs);
    EXPECT_EQ(layout.engineDataParagraph,
              layout.demoDataParagraph + demo::DemoData::Paragraphs(demo::ScrollText()));
    EXPECT_EQ(layout.stackParagraph, layout.engineDataParagraph + engine::Engine::kDataParagraphs);
    EXPECT_EQ(layout.pictureParagraph, layout.stackParagraph + 4096 / 16);
    EXPECT_EQ(layout.imageParagraphs, layout.pictureParagraph + 4001);
}

TEST(ProgramImage, TextsWhereTheProgramPointsDos) {
    const player::ProgramLayout& layout = player::Layout();
    pc::ProgramImage image = player::BuildProgramImage();
    const std::string& exitText = player::ExitScreenText();
    EXPECT_EQ(TextAt(image.bytes, layout.exitScreenText, exitText.size()), exitText);
    EXPECT_EQ(TextAt(image.bytes, layout.insufficientMemoryText, player::kInsufficientMemoryText.size()),
              player::kInsufficientMemoryText);
    EXPECT_EQ(TextAt(image.bytes, layout.unableToInitializeText, player::kUnableToInitializeText.size()),
              player::kUnableToInitializeText);
    auto utility = demoutil::DataBlocks::TextImage();
    EXPECT_TRUE(std::equal(utility.begin(), utility.end(), image.bytes.begin() + layout.utilityTextParagraph * 16));
    auto demoData = demo::DemoData::Image(demo::ScrollText());
    EXPECT_TRUE(std::equal(demoData.begin(), demoData.end(), image.bytes.begin() + layout.demoDataParagraph * 16));
    EXPECT_EQ(TextAt(image.bytes, layout.demoActivatedText, player::kDemoActivatedText.size()),
              player::kDemoActivatedText);
    auto engineData = engine::Engine::EngineDataImage();
    EXPECT_TRUE(std::equal(engineData.begin(), engineData.end(), image.bytes.begin() + layout.engineDataParagraph * 16));
    // Room for a module name built at the very end of the command tail.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.bytes[std::size_t(i)], 0);
    EXPECT_GE(layout.keyboardHandler, 16);
}

TEST(ProgramImage, PictureSegmentIsSixteenZerosThenThePicture) {
    const player::ProgramLayout& layout = player::Layout();
    pc::ProgramImage image = player::BuildProgramImage();
    std::size_t start = std::size_t(layout.pictureParagraph) * 16;
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(image.bytes[start + i], 0);
    auto picture = player::BuiltInPicture();
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), image.bytes.begin() + std::ptrdiff_t(start + 16)));
    // The stack is zero.
    for (std::size_t i = layout.stackParagraph * 16u; i < start; ++i) ASSERT_EQ(image.bytes[i], 0);
}

}  // namespace
