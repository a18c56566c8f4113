/*
 * Pins down which letters act as host keys with Ctrl+Alt, in either case, and how one volume step
 * moves and stops at its limits.
 */
#include <gtest/gtest.h>

#include "host/frontends/front_end.h"

namespace host {
namespace {

TEST(HostKeys, CtrlAltLettersAndTheirActions) {
    const std::pair<char, HostKeyAction> keys[] = {
        {'p', HostKeyAction::Pause},    {'N', HostKeyAction::Next},       {'b', HostKeyAction::Previous},
        {'u', HostKeyAction::VolumeUp}, {'d', HostKeyAction::VolumeDown}, {'a', HostKeyAction::None},
        {'r', HostKeyAction::None},  // the window's recording key stays its own
    };
    for (const auto& [letter, action] : keys) EXPECT_EQ(HostKeyForCtrlAltLetter(letter), action) << letter;
}

TEST(HostKeys, VolumeStepsByTenthsBetweenSilenceAndFourTimes) {
    // Volume is a factor, 1.0 being 100 percent. A step down at 0.0 or up at 4.0 returns the limit
    // itself.
    EXPECT_FLOAT_EQ(StepVolume(1.0f, true), 1.1f);
    EXPECT_FLOAT_EQ(StepVolume(1.0f, false), 0.9f);
    EXPECT_FLOAT_EQ(StepVolume(0.0f, false), 0.0f);
    EXPECT_FLOAT_EQ(StepVolume(4.0f, true), 4.0f);
    // From --volume 125: back onto the tenths.
    EXPECT_FLOAT_EQ(StepVolume(1.25f, true), 1.4f);
}

}  // namespace
}  // namespace host
