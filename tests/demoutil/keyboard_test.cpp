// The keyboard handler lets only the Esc press through to the BIOS buffer.
#include <gtest/gtest.h>

#include "demoutil/keyboard.h"
#include "pc/machine.h"

namespace {

// Feeds scan codes to an emulated keyboard and watches what gets past the handler that Keyboard
// puts on interrupt vector 9. Install saves the old vector and Remove puts it back, so the tests
// compare the vector, the saved copy and the installed flag around these calls. The rest press
// keys and ask NoKeyWaiting, which gives 1 for an empty BIOS buffer and 0 otherwise.
constexpr pc::FarPtr kHandler{0x0010, 0x1234};

class KeyboardTest : public ::testing::Test {
protected:
    void Press(std::uint8_t code) {
        machine.keyboard.Queue(machine.Now(), code);
        // Lets a hundredth of a second pass, so that the keyboard interrupt is served before the
        // test looks at the result.
        machine.Elapse(pc::kPitHz / 100);
    }
    int Waiting() { return keyboard.NoKeyWaiting() == 1 ? 0 : 1; }

    pc::Machine machine;
    demoutil::Keyboard keyboard{machine, kHandler};
};

TEST_F(KeyboardTest, InstallPutsTheHandlerInFrontOfTheBios) {
    pc::FarPtr bios = machine.ReadVector(9);
    keyboard.InstallKeyboardHandler();
    EXPECT_EQ(keyboard.KeyboardHandlerInstalled, 1);
    EXPECT_EQ(machine.ReadVector(9), kHandler);
    EXPECT_EQ(keyboard.savedVector, bios);
    keyboard.RemoveKeyboardHandler();
    EXPECT_EQ(machine.ReadVector(9), bios);
    EXPECT_EQ(keyboard.KeyboardHandlerInstalled, 0);
}

TEST_F(KeyboardTest, OtherKeysAreDroppedAndAcknowledged) {
    keyboard.InstallKeyboardHandler();
    machine.Out(0x61, 0x03);  // speaker bits on, as during playback
    std::uint64_t acknowledges = machine.systemPort.AcknowledgeCount();
    // Make and break codes, Shift and E0-prefixed pairs, eleven bytes in all, each to be
    // acknowledged once. The acknowledge goes through port 61h, which also holds the speaker bits,
    // so those must survive it.
    for (std::uint8_t code : {0x1E, 0x9E, 0x1C, 0x9C, 0x2A, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0x81}) Press(code);
    EXPECT_EQ(keyboard.NoKeyWaiting(), 1);
    EXPECT_EQ(machine.systemPort.AcknowledgeCount() - acknowledges, 11u);
    EXPECT_EQ(machine.systemPort.Value() & 0x03, 0x03);
    // An interrupt left in service would block further keyboard interrupts.
    EXPECT_EQ(machine.pic.InService(), 0);
    // Shift was never seen by the BIOS.
    EXPECT_EQ(machine.bios.ShiftFlags() & 0x03, 0);
}

TEST_F(KeyboardTest, EscReachesTheBiosAndStaysUntilFlushed) {
    keyboard.InstallKeyboardHandler();
    Press(0x01);
    EXPECT_EQ(keyboard.NoKeyWaiting(), 0);
    Press(0x81);  // the release changes nothing
    EXPECT_EQ(keyboard.NoKeyWaiting(), 0);
    EXPECT_EQ(machine.pic.InService(), 0);
    keyboard.FlushKeyBuffer();
    EXPECT_EQ(keyboard.NoKeyWaiting(), 1);
    // Flushing an empty buffer must be harmless.
    keyboard.FlushKeyBuffer();
    EXPECT_EQ(keyboard.NoKeyWaiting(), 1);
}

TEST_F(KeyboardTest, WithoutTheHandlerEveryKeyReachesTheBios) {
    Press(0x1E);
    Press(0x9E);
    EXPECT_EQ(keyboard.NoKeyWaiting(), 0);
    // The BIOS returns the scan code in the high byte.
    EXPECT_EQ(machine.bios.WaitKey() >> 8, 0x1E);
}

TEST_F(KeyboardTest, RemoveWithoutInstallDoesNothing) {
    pc::FarPtr bios = machine.ReadVector(9);
    keyboard.RemoveKeyboardHandler();
    EXPECT_EQ(machine.ReadVector(9), bios);
    keyboard.InstallKeyboardHandler();
    keyboard.RemoveKeyboardHandler();
    machine.WriteVector(9, {0x5555, 0x0700});  // someone else's afterwards
    // The flag is already 0, so this second removal must not write the saved vector over the new
    // owner's.
    keyboard.RemoveKeyboardHandler();
    EXPECT_EQ(machine.ReadVector(9), (pc::FarPtr{0x5555, 0x0700}));
}

TEST_F(KeyboardTest, ReinstallChainsToTheBiosAgain) {
    pc::FarPtr bios = machine.ReadVector(9);
    keyboard.InstallKeyboardHandler();
    keyboard.RemoveKeyboardHandler();
    keyboard.InstallKeyboardHandler();
    // Had the second install saved the handler's own address, Esc would chain back to the handler
    // instead of the BIOS.
    EXPECT_EQ(keyboard.savedVector, bios);
    Press(0x01);
    EXPECT_EQ(keyboard.NoKeyWaiting(), 0);
}

}  // namespace
