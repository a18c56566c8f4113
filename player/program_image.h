// The player's program image as DOS loads it behind the program segment
// prefix, in this order, each part starting on a paragraph:
//
//   code segment     the keyboard handler's entry, the player's texts, the
//                    utilities' messages and the demo's data (file names,
//                    guest-book fields, messages, scroll message)
//   engine data      Engine::EngineDataImage()
//   stack            4096 bytes
//   picture segment  16 zero bytes, then the 64000 bytes of BuiltInPicture
//
// Start-up shrinks the program's block to end just behind the first 32 bytes
// of the picture segment, so the picture's memory goes back to DOS once the
// program has its own copy on the screen.
#pragma once

#include <cstdint>

#include "pc/dos.h"

namespace player {

struct ProgramLayout {
    // Offsets in the code segment.
    std::uint16_t keyboardHandler = 0;
    std::uint16_t exitScreenText = 0;
    std::uint16_t insufficientMemoryText = 0;
    std::uint16_t unableToInitializeText = 0;
    std::uint16_t demoActivatedText = 0;
    // Paragraphs from the start of the image.
    std::uint16_t utilityTextParagraph = 0;
    std::uint16_t demoDataParagraph = 0;
    std::uint16_t engineDataParagraph = 0;
    std::uint16_t stackParagraph = 0;
    std::uint16_t pictureParagraph = 0;
    std::uint16_t imageParagraphs = 0;
};

inline constexpr std::uint16_t kStackBytes = 4096;
inline constexpr std::uint16_t kPictureLead = 16;  // zero bytes before the picture

const ProgramLayout& Layout();
pc::ProgramImage BuildProgramImage();

}  // namespace player
