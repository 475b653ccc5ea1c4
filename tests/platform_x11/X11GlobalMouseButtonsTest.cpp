/*
 * Runs the X11 global mouse buttons against real clicks: xdotool presses buttons with modifier
 * keys held over a window of a second client, and the registered handlers run as the test thread
 * steps the main queue. What the grabs let through shows up as events in the other client's
 * window, so the cases look at both sides. A press is waited for, while its absence is judged
 * after a fixed time.
 */
#include "X11Fixture.h"
#include "platform/linux/x11/X11Input.h"
#include "support/ChildProcess.h"

#include <string>
#include <vector>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::OtherClient;
using nerevo::test::runProgram;
using nerevo::test::runUntil;
using nerevo::test::X11Input;
namespace mod = platform::HotkeyModifier;

namespace {

constexpr platform::HotkeyId kId{platform::kHotkeySignature, 1};

int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return runProgram(std::move(arguments));
}

// Presses and releases the X button over the window with the keys held.
void click(xcb_window_t window, const std::vector<std::string>& keys, const std::string& button) {
    // One xdotool run does the whole sequence, so the keys are still down at the click: ctrl and 2
    // become mousemove, keydown ctrl, click 2, keyup ctrl.
    std::vector<std::string> arguments{"mousemove", "--window", std::to_string(window), "40", "40"};
    for (const auto& key : keys) {
        arguments.insert(arguments.end(), {"keydown", key});
    }
    arguments.insert(arguments.end(), {"click", button});
    for (const auto& key : keys) {
        arguments.insert(arguments.end(), {"keyup", key});
    }
    ASSERT_EQ(xdotool(arguments), 0);
}

// What the window heard, once the display has delivered it.
std::pair<std::vector<int>, std::vector<int>> heard(OtherClient& other) {
    // An empty result cannot be waited for by a condition, so a fixed pause gives stray events
    // time to come. The lists expected below hold only what came since the last call, so leaving
    // out a call would carry its events into the next check.
    std::this_thread::sleep_for(100ms);
    return {other.buttonPresses(), other.buttonReleases()};
}

using Heard = std::pair<std::vector<int>, std::vector<int>>;

} // namespace

TEST_F(X11Input, ButtonGrabTakesPressAndReleaseWithExactlyItsModifiers) {
    OtherClient other;
    const xcb_window_t window = other.showWindow(200, 200);
    auto buttons = platform::x11::createGlobalMouseButtons(main);
    int presses = 0;
    ASSERT_EQ(buttons->registerButton(2, mod::control, kId, [&] { ++presses; }),
              platform::HotkeyStatus::ok);
    EXPECT_EQ(buttons->registerButton(2, mod::control, {platform::kHotkeySignature, 2}, [] {}),
              platform::HotkeyStatus::duplicate);
    EXPECT_EQ(buttons->registerButton(5, mod::control, {platform::kHotkeySignature, 3}, [] {}),
              platform::HotkeyStatus::unmappedKey);

    click(window, {"ctrl"}, "2");
    ASSERT_TRUE(runUntil(main, [&] { return presses == 1; }));
    EXPECT_EQ(heard(other), (Heard{{}, {}})) << "neither the press nor the release leaks";

    click(window, {"ctrl", "shift"}, "2");
    click(window, {}, "2");
    EXPECT_EQ(heard(other), (Heard{{2, 2}, {2, 2}})) << "other modifiers pass untouched";
    EXPECT_FALSE(runUntil(
        main, [&] { return presses > 1; }, 200ms));

    if (const std::uint16_t numLock = other.numLockMask()) {
        other.tap(XK_Num_Lock);
        click(window, {"ctrl"}, "2");
        const bool taken = runUntil(main, [&] { return presses == 2; });
        // Num Lock goes off before the result is checked, so the later click runs with the lock
        // state the case began with.
        other.tap(XK_Num_Lock);
        EXPECT_TRUE(taken) << "with Num Lock on";
        EXPECT_FALSE(other.lockState() & numLock);
        EXPECT_EQ(heard(other), (Heard{{}, {}}));
    }

    EXPECT_TRUE(buttons->unregisterButton(kId));
    EXPECT_FALSE(buttons->unregisterButton(kId));
    click(window, {"ctrl"}, "2");
    EXPECT_EQ(heard(other), (Heard{{2}, {2}})) << "released on unregistering";
}

TEST_F(X11Input, SideButtonsAreTheDisplaysEightAndNine) {
    OtherClient other;
    const xcb_window_t window = other.showWindow(200, 200);
    auto buttons = platform::x11::createGlobalMouseButtons(main);
    std::vector<int> taken;
    ASSERT_EQ(buttons->registerButton(3, mod::option, kId, [&] { taken.push_back(3); }),
              platform::HotkeyStatus::ok);
    ASSERT_EQ(buttons->registerButton(4, mod::option, {platform::kHotkeySignature, 2},
                                      [&] { taken.push_back(4); }),
              platform::HotkeyStatus::ok);
    // The clicks come in the opposite order of the registrations: 9 must run the handler of button
    // 4 and 8 that of button 3, so a swapped mapping would give 3, 4 instead.
    click(window, {"alt"}, "9");
    click(window, {"alt"}, "8");
    ASSERT_TRUE(runUntil(main, [&] { return taken.size() == 2; }));
    EXPECT_EQ(taken, (std::vector<int>{4, 3}));
    EXPECT_EQ(heard(other), (Heard{{}, {}}));
}

TEST_F(X11Input, ButtonHeldByAnotherClientIsRefusedAndNothingStaysGrabbed) {
    OtherClient other;
    ASSERT_EQ(other.grabButton(2, XCB_MOD_MASK_CONTROL), 0);
    auto buttons = platform::x11::createGlobalMouseButtons(main);
    EXPECT_EQ(buttons->registerButton(2, mod::control, kId, [] {}),
              platform::HotkeyStatus::grabDenied);
    other.ungrabButton(2, XCB_MOD_MASK_CONTROL);

    // A new client can take Control with button 2 in each lock state only if the refused
    // registration left no variant behind, not even one that had been free.
    OtherClient third;
    for (std::uint16_t lock :
         {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), third.numLockMask()}) {
        EXPECT_EQ(third.grabButton(2, XCB_MOD_MASK_CONTROL | lock), 0) << lock;
    }
}
