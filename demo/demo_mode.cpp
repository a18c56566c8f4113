#include "demo/demo_mode.h"

namespace demo {

DemoMode::DemoMode(const Parts& parts)
    : scroller(parts.machine, parts.palette, parts.dataBlocks, {DemoData::kScrollText, parts.dataSegment},
               parts.screenBufferSegment, ScrollFont),
      entry(parts.machine, parts.palette, parts.dataBlocks, parts.keyboard, parts.fatalExit, parts.dataSegment,
            parts.screenBufferSegment, SmallFont),
      commentScreen(parts.machine, parts.palette, parts.dataBlocks, parts.keyboard, parts.dataSegment, SmallFont),
      parts_(parts) {}

void DemoMode::RunDemo() {
    ScrollFont = parts_.dataBlocks.ReadDataBlock(DataFileName(), kScrollFontOffset, kScrollFontSize);
    // Not examined: without a song StartPlayback refuses and the demo runs
    // silent, with dark boxes and no oscilloscope.
    parts_.engine.LoadModule(DataFileName(), kSongOffset);
    parts_.playerScreen.ShowBuiltInPicture();
    // The colour band becomes the scroller's black strip.
    parts_.dataBlocks.FillColour = 0;
    parts_.dataBlocks.FillRect(15, 144, 304, 157);
    parts_.dataBlocks.ShowScreenBuffer();
    parts_.engine.StartPlayback();
    parts_.engine.SetScopeColour(player::PlayerScreen::kScopeColour);
    parts_.engine.ScopeOn();
    scroller.ScrollIndex = 1;
    scroller.ScrollColumn = 1;
    // Only Esc reaches the BIOS buffer while the handler is in place.
    do {
        scroller.ScrollStep();
        parts_.playerScreen.UpdateChannelFlashes();
    } while (parts_.keyboard.NoKeyWaiting() == 1);
    EndDemo();
}

bool DemoMode::FieldFilled(std::uint16_t fieldOffset, std::uint16_t typedBytes) const {
    for (std::uint16_t i = 0; i < typedBytes; ++i) {
        if (parts_.machine.memory.Read8(parts_.dataSegment, std::uint16_t(fieldOffset + i)) != '$') return true;
    }
    return false;
}

void DemoMode::EndDemo() {
    parts_.engine.ScopeOff();
    // The BIOS sees every key while the guest types.
    parts_.keyboard.RemoveKeyboardHandler();
    SmallFont = parts_.dataBlocks.ReadDataBlock(DataFileName(), kSmallFontOffset, kSmallFontSize);
    entry.ShowCommentPicture();
    // The Esc that ended the demo, and anything typed since, is dropped.
    parts_.keyboard.FlushKeyBuffer();
    entry.EnterName();
    entry.EnterComment();
    parts_.keyboard.InstallKeyboardHandler();
    if (FieldFilled(DemoData::kNameField, DemoData::kNameBytes - 1) &&
        FieldFilled(DemoData::kCommentField, DemoData::kCommentBytes - 1)) {
        commentScreen.AppendComment();
    }
    commentScreen.ShowComments();
    parts_.keyboard.FlushKeyBuffer();
}

}  // namespace demo
