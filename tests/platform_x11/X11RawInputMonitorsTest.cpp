#include "X11Fixture.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "support/ChildProcess.h"

#include <vector>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::OtherClient;
using nerevo::test::runProgram;
using nerevo::test::runUntil;
using nerevo::test::X11Input;
namespace mod = platform::HotkeyModifier;

namespace {

struct Seen {
    int button;
    std::uint32_t modifiers;
    bool operator==(const Seen&) const = default;
};

class X11RawInputMonitors : public X11Input {
protected:
    void startMonitor() {
        monitor = platform::x11::createButtonMonitor(main);
        ASSERT_TRUE(monitor->start([this](const platform::ButtonPress& press) {
            seen.push_back({press.button, press.modifiers});
        }));
    }
    static int xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return runProgram(std::move(arguments));
    }
    std::unique_ptr<platform::ButtonMonitor> monitor;
    std::vector<Seen> seen;
};

TEST_F(X11RawInputMonitors, ExtraButtonsWithTheModifiersHeldAtThePress) {
    startMonitor();
    // Left, right and the wheel are not extra buttons; 2, 8, 9 and 10 are.
    ASSERT_EQ(xdotool({"click", "1", "click", "3", "click", "4", "click", "5"}), 0);
    ASSERT_EQ(xdotool({"keydown", "ctrl", "click", "8", "keyup", "ctrl"}), 0);
    ASSERT_EQ(xdotool({"keydown", "super", "keydown", "shift", "click", "9", "keyup", "shift",
                       "keyup", "super"}),
              0);
    ASSERT_EQ(xdotool({"keydown", "alt", "click", "2", "keyup", "alt", "click", "10"}), 0);
    const std::vector<Seen> expected{
        {3, mod::control}, {4, mod::command | mod::shift}, {2, mod::option}, {5, 0}};
    ASSERT_TRUE(runUntil(main, [&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected);
}

TEST_F(X11RawInputMonitors, ObservesOnlyTheOtherProgramStillGetsThePress) {
    OtherClient other;
    const xcb_window_t window = other.showWindow(200, 200);
    startMonitor();
    ASSERT_EQ(xdotool({"mousemove", "--window", std::to_string(window), "50", "50", "click", "8",
                       "click", "10"}),
              0);
    ASSERT_TRUE(runUntil(main, [&] { return seen.size() == 2; }));
    std::vector<int> presses;
    ASSERT_TRUE(runUntil(main, [&] {
        for (int button : other.buttonPresses()) {
            presses.push_back(button);
        }
        return presses.size() >= 2;
    }));
    EXPECT_EQ(presses, (std::vector<int>{8, 10}));
}

TEST_F(X11RawInputMonitors, ModifierHeldBeforeTheStartCountsAndStopEndsDeliveries) {
    ASSERT_EQ(xdotool({"keydown", "alt"}), 0);
    startMonitor();
    ASSERT_EQ(xdotool({"click", "2", "keyup", "alt"}), 0);
    ASSERT_TRUE(runUntil(main, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front(), (Seen{2, mod::option}));

    monitor->stop();
    seen.clear();
    ASSERT_EQ(xdotool({"click", "2"}), 0);
    EXPECT_FALSE(runUntil(
        main, [&] { return !seen.empty(); }, 300ms));
}

TEST_F(X11RawInputMonitors, KeysAGrabOnTheRootTookAreReportedAndNoOthers) {
    OtherClient other;
    ASSERT_EQ(other.grab(XK_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
    auto grabbed = platform::x11::createGrabbedKeyMonitor(main);
    std::vector<Seen> keys;
    ASSERT_TRUE(grabbed->start([&](const platform::GrabbedKeyPress& key) {
        keys.push_back({int(key.keyCode), key.modifiers});
    }));
    ASSERT_EQ(xdotool({"key", "ctrl+alt+g", "ctrl+alt+h", "alt+j"}), 0);
    ASSERT_TRUE(runUntil(main, [&] { return !keys.empty(); }));
    EXPECT_FALSE(runUntil(
        main, [&] { return keys.size() > 1; }, 300ms));
    EXPECT_EQ(keys, (std::vector<Seen>{{4, mod::control | mod::option}})) << "H, key code 4";
}

TEST_F(X11RawInputMonitors, CompositingManagerIsTheOwnerOfTheScreensSelection) {
    EXPECT_FALSE(platform::x11::hasCompositingManager());
    OtherClient compositor;
    compositor.ownSelection("_NET_WM_CM_S0");
    EXPECT_TRUE(platform::x11::hasCompositingManager());
}

} // namespace
