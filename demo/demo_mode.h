// Demo mode: the built-in song from KORVAN2.DAT under the player screen with
// the scroller in its band until Esc, then the guest book (entry, append,
// comment screen) until Esc again. The song plays on throughout; the
// player's shutdown stops it.
//
// KORVAN2.DAT is opened by that name in the current directory each time a
// piece is needed; its layout is in demo/data_file_layout.h.
#pragma once

#include <cstdint>

#include "demo/comment_screen.h"
#include "demo/data_file_layout.h"
#include "demo/demo_data.h"
#include "demo/guest_entry.h"
#include "demo/scroller.h"
#include "demoutil/data_blocks.h"
#include "demoutil/keyboard.h"
#include "demoutil/palette.h"
#include "engine/engine.h"
#include "pc/machine.h"
#include "demoutil/fatal_exit_handler.h"
#include "player/screen/player_screen.h"

namespace demo {

class DemoMode {
public:
    // The program's parts that demo mode drives; `dataSegment` holds the
    // DemoData image, `screenBufferSegment` is the program's variable.
    struct Parts {
        pc::Machine& machine;
        engine::Engine& engine;
        demoutil::Keyboard& keyboard;
        demoutil::Palette& palette;
        demoutil::DataBlocks& dataBlocks;
        player::PlayerScreen& playerScreen;
        demoutil::FatalExitHandler& fatalExit;
        std::uint16_t dataSegment;
        const std::uint16_t& screenBufferSegment;
    };
    explicit DemoMode(const Parts& parts);

    // Called in mode 13h with the keyboard handler installed and the palette
    // blanked; returns after EndDemo with the song still playing.
    void RunDemo();
    // The guest book, from the end of the demo loop to the comment screen's Esc.
    void EndDemo();

    // True when the field's typed part holds anything other than "$".
    bool FieldFilled(std::uint16_t fieldOffset, std::uint16_t typedBytes) const;

    std::uint16_t ScrollFont = 0;
    std::uint16_t SmallFont = 0;
    Scroller scroller;
    GuestEntry entry;
    CommentScreen commentScreen;

private:
    pc::FarPtr DataFileName() const { return {DemoData::kDataFileName, parts_.dataSegment}; }

    Parts parts_;
};

}  // namespace demo
