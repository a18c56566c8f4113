// The guest book's entry: the comment picture from the data file, then a
// name and a comment typed into one-line fields on it, each closed with
// Enter. The fields are edited in place in the program's memory, where they
// also form the record that goes to the comment file.
#pragma once

#include <cstdint>

#include "demo/data_file_layout.h"
#include "demo/demo_data.h"
#include "demoutil/data_blocks.h"
#include "demoutil/keyboard.h"
#include "demoutil/palette.h"
#include "pc/machine.h"
#include "demoutil/fatal_exit_handler.h"

namespace demo {

class GuestEntry {
public:
    static constexpr std::uint16_t kFieldRow = 90;
    static constexpr std::uint8_t kEraseColour = 240;
    static constexpr std::uint8_t kNameColour = 1;
    static constexpr std::uint8_t kCommentColour = 2;
    static constexpr std::uint8_t kNameCharacters = 18;
    static constexpr std::uint8_t kCommentCharacters = 28;

    // `dataSegment` holds DemoData; the two references are program variables.
    GuestEntry(pc::Machine& machine, demoutil::Palette& palette, demoutil::DataBlocks& dataBlocks,
               demoutil::Keyboard& keyboard, demoutil::FatalExitHandler& fatalExit, std::uint16_t dataSegment,
               const std::uint16_t& screenBufferSegment, const std::uint16_t& smallFont)
        : machine_(machine),
          palette_(palette),
          dataBlocks_(dataBlocks),
          keyboard_(keyboard),
          fatalExit_(fatalExit),
          dataSegment_(dataSegment),
          screenBufferSegment_(screenBufferSegment),
          smallFont_(smallFont) {}

    // The comment picture into the screen buffer and onto the screen, in
    // CurrentPalette; ends the program when the data file fails.
    void ShowCommentPicture();
    void EnterName();
    void EnterComment();

    std::uint8_t nameCursor = 1;  // where the next character goes (1 = empty)
    std::uint8_t commentCursor = 1;

private:
    struct Field {
        std::uint16_t offset;       // in the data segment
        std::uint8_t characters;    // how many may be typed
        std::uint16_t firstColumn;  // of character 1; cells are 6 pixels
        std::uint8_t colour;
    };
    void EnterField(const Field& field, std::uint8_t& cursor);
    void DrawCharacter(std::uint8_t character, std::uint16_t column, std::uint8_t colour);

    pc::Machine& machine_;
    demoutil::Palette& palette_;
    demoutil::DataBlocks& dataBlocks_;
    demoutil::Keyboard& keyboard_;
    demoutil::FatalExitHandler& fatalExit_;
    std::uint16_t dataSegment_;
    const std::uint16_t& screenBufferSegment_;
    const std::uint16_t& smallFont_;
};

}  // namespace demo
