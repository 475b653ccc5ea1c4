/*
 * Checks the monitors that watch the display without taking input from other programs: extra
 * buttons, grabbed keys, next input, compositing and pointer clicks, plus the parser of desktop
 * settings. Input comes from xdotool or a second client, and handlers append to plain vectors
 * while the test thread steps the main queue, so those need no lock. A wait for a given size comes
 * before the comparison, and a short wait that must run out shows that nothing more arrives. The
 * settings bytes are built by a local writer, which also feeds the double-click test.
 */
#include "X11Fixture.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/linux/x11/XSettings.h"
#include "support/ChildProcess.h"

#include <variant>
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
    // The handler writes to seen through this fixture, and the monitor is a member too, so it
    // stays alive until the case ends or replaces it. A failed assertion leaves only this helper.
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
    // The display's 8, 9 and 10 become 3, 4 and 5, while 2 stays 2; the keys ctrl, super, shift
    // and alt become control, command, shift and option. The clicks on 1, 3, 4 and 5 came first,
    // so any of them reported would stand at the front and break the comparison.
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
    // Presses are collected across calls, because the two may reach the window at different times.
    // They carry the display's numbers, 8 and 10, not the monitor's 3 and 5.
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
    // Alt goes down before the monitor exists, so its modifiers must come from the display's state
    // and not from key presses it has seen itself.
    ASSERT_EQ(xdotool({"keydown", "alt"}), 0);
    startMonitor();
    ASSERT_EQ(xdotool({"click", "2", "keyup", "alt"}), 0);
    ASSERT_TRUE(runUntil(main, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front(), (Seen{2, mod::option}));

    monitor->stop();
    // Cleared only after stop(), so anything found later was delivered by a stopped monitor.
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
    // Only ctrl+alt+h matches the other client's grab. The g with the same modifiers and the j
    // with Alt alone must stay unreported, though they come before and after it.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+g", "ctrl+alt+h", "alt+j"}), 0);
    ASSERT_TRUE(runUntil(main, [&] { return !keys.empty(); }));
    EXPECT_FALSE(runUntil(
        main, [&] { return keys.size() > 1; }, 300ms));
    EXPECT_EQ(keys, (std::vector<Seen>{{4, mod::control | mod::option}})) << "H, key code 4";
}

TEST_F(X11RawInputMonitors, TheNextInputIsToldOnceAndACancelledWaitNever) {
    auto activity = platform::x11::createInputActivity(main);
    int told = 0;
    ASSERT_TRUE(activity->notifyOnNextInput([&] { ++told; }));
    // Three inputs follow one request. The request is used up by the first, so told must stay at 1
    // until a new one is made.
    ASSERT_EQ(xdotool({"key", "a", "key", "b", "click", "1"}), 0);
    ASSERT_TRUE(runUntil(main, [&] { return told > 0; }));
    EXPECT_FALSE(runUntil(
        main, [&] { return told > 1; }, 300ms));

    // A button's release counts too.
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(activity->notifyOnNextInput([&] { ++told; }));
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(runUntil(main, [&] { return told == 2; }));

    // Cancelled after its input came but before the main queue got to it.
    ASSERT_TRUE(activity->notifyOnNextInput([&] { ++told; }));
    ASSERT_EQ(xdotool({"key", "c"}), 0);
    // The queue is not stepped during this pause, so a notice already posted still waits in it.
    // Cancelling must silence that one as well.
    std::this_thread::sleep_for(200ms);
    activity->cancel();
    EXPECT_FALSE(runUntil(
        main, [&] { return told > 2; }, 300ms));
}

// A compositing manager is whoever owns the screen's selection: the monitor hears of one
// coming and going (here another client taking it and then leaving the display).
TEST_F(X11RawInputMonitors, CompositingManagerIsTheOwnerOfTheScreensSelection) {
    auto monitor = platform::x11::createCompositingMonitor(main);
    std::vector<bool> heard;
    ASSERT_TRUE(monitor->start([&](bool composited) { heard.push_back(composited); }));
    // The state is told once at the start, without any change, so the list begins with one entry.
    ASSERT_TRUE(runUntil(main, [&] { return heard.size() == 1; }));
    EXPECT_FALSE(heard[0]) << "none at first";
    {
        // The end of this block closes the client's connection, and the server then takes the
        // selection from it. That is the second change the monitor has to hear of.
        OtherClient compositor;
        compositor.ownSelection("_NET_WM_CM_S0");
        ASSERT_TRUE(runUntil(main, [&] { return heard.size() == 2; }));
        EXPECT_TRUE(heard[1]);
    }
    ASSERT_TRUE(runUntil(main, [&] { return heard.size() == 3; })) << "its client went";
    EXPECT_FALSE(heard[2]);
    monitor->stop();
    OtherClient late;
    late.ownSelection("_NET_WM_CM_S0");
    EXPECT_FALSE(runUntil(
        main, [&] { return heard.size() > 3; }, 300ms))
        << "stopped";
}

} // namespace

namespace {

using Setting = std::pair<std::string, std::variant<std::int32_t, std::string>>;

// A settings list as a settings manager publishes it in _XSETTINGS_SETTINGS.
std::string xsettings(const std::vector<Setting>& settings, bool bigEndian = false,
                      std::uint8_t unknownType = 0) {
    std::string out;
    auto put = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            // Picks the byte to write next. For 250 in four bytes the order is fa 00 00 00 with
            // the least significant first, and 00 00 00 fa with shifts of 24, 16, 8 and 0.
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            out += char((value >> shift) & 0xff);
        }
    };
    // Fills up to a multiple of four, adding nothing when already there. It may count from the
    // start of the whole text because the header is 12 bytes and each entry ends aligned: a
    // 19-byte name after its 4-byte head makes 23, so one byte is added.
    auto pad = [&] { out.append((4 - out.size() % 4) % 4, '\0'); };
    out += char(bigEndian ? 1 : 0);
    out.append(3, '\0');
    put(7, 4); // serial
    put(std::uint32_t(settings.size()), 4);
    for (const auto& [name, value] : settings) {
        const auto* text = std::get_if<std::string>(&value);
        // A nonzero unknownType replaces the type of each entry while the bytes of its value stay
        // as they were, so a reader cannot know how far to skip.
        put(unknownType ? unknownType : text ? 1 : 0, 1);
        out += '\0';
        put(std::uint32_t(name.size()), 2);
        out += name;
        pad();
        put(0, 4); // last change
        if (text) {
            put(std::uint32_t(text->size()), 4);
            out += *text;
            pad();
        } else {
            put(std::uint32_t(std::get<std::int32_t>(value)), 4);
        }
    }
    return out;
}

} // namespace

TEST(XSettings, IntegerSettingsAreFoundOnlyInAWellFormedList) {
    const std::string name = "Net/DoubleClickTime";
    const std::vector<Setting> usual{{"Net/ThemeName", std::string("Adwaita")}, {name, 250}};
    const std::string whole = xsettings(usual);
    // The broken lists are cut from the good one. Cut short loses two of the last integer's four
    // bytes. The larger count keeps 8 bytes of header, says 9 settings, and then has 24 bytes of
    // entries: 4 of head, the 13-byte Net/ThemeName with 3 of padding, and 4 for the last change,
    // so it ends before the string's length. That count is given an explicit size, as it contains
    // zero bytes.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"after a string", whole, 250},
        {"most significant byte first", xsettings(usual, true), 250},
        {"absent", xsettings({{"Net/DoubleClickTime2", 100}}), std::nullopt},
        {"a string of that name", xsettings({{name, std::string("250")}}), std::nullopt},
        {"cut short", whole.substr(0, whole.size() - 2), std::nullopt},
        {"count larger than the list",
         whole.substr(0, 8) + std::string("\x09\0\0\0", 4) + whole.substr(12, 24), std::nullopt},
        {"a type of unknown size first", xsettings(usual, false, 7), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::x11::xsettingsInteger(c.bytes, name), c.value) << c.what;
    }
}

namespace {

using Phase = platform::PointerButtonEvent::Phase;

class X11PointerMonitor : public X11Input {
protected:
    void startMonitor() {
        monitor = platform::x11::createPointerMonitor(main, screens);
        ASSERT_TRUE(monitor->start(
            [this](const platform::PointerButtonEvent& event) { seen.push_back(event); }));
    }
    static int xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return runProgram(std::move(arguments));
    }
    std::vector<int> downCounts() const {
        std::vector<int> counts;
        for (const auto& event : seen) {
            if (event.phase == Phase::down) {
                counts.push_back(event.clickCount);
            }
        }
        return counts;
    }
    // Asks for at least this many, so surplus events do not end in a timeout but in the comparison
    // that follows, which shows them.
    bool waitForEvents(std::size_t count) {
        return runUntil(main, [&] { return seen.size() >= count; });
    }
    platform::fake::FakeScreens screens; // 1440 × 900 points, one point a pixel
    std::unique_ptr<platform::PointerMonitor> monitor;
    std::vector<platform::PointerButtonEvent> seen;
};

} // namespace

TEST_F(X11PointerMonitor, PressAndReleaseWhereThePointerIsInGlobalPoints) {
    startMonitor();
    // Where a press was is asked of the display when it arrives: the pointer waits for that.
    ASSERT_EQ(xdotool({"mousemove", "200", "200", "mousedown", "1", "sleep", "0.1", "mousemove",
                       "260", "210", "mouseup", "1", "click", "3"}),
              0);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_FALSE(runUntil(
        main, [&] { return seen.size() > 2; }, 300ms))
        << "only the left button";
    // Points count upwards from the bottom of the 900-point screen: y 200 becomes 700 and y 210
    // becomes 690, while x stays the same.
    EXPECT_EQ(seen, (std::vector<platform::PointerButtonEvent>{{Phase::down, {200, 700}, 1},
                                                               {Phase::up, {260, 690}, 1}}));
}

TEST_F(X11PointerMonitor, ClicksCountWithinTheDoubleClickTimeAndFourPixels) {
    startMonitor();
    ASSERT_EQ(xdotool({"mousemove", "100", "100", "click", "--repeat", "3", "--delay", "60", "1"}),
              0);
    ASSERT_EQ(xdotool({"sleep", "0.5", "click", "1"}), 0);
    // 5 pixels from the last press start anew; 2 pixels from there count on.
    ASSERT_EQ(
        xdotool({"mousemove", "300", "300", "click", "1", "sleep", "0.05", "mousemove", "305",
                 "300", "click", "1", "sleep", "0.05", "mousemove", "303", "300", "click", "1"}),
        0);
    ASSERT_TRUE(waitForEvents(14));
    // Seven clicks make the 14 events. Three at 60 ms count 1, 2, 3; half a second later the count
    // is 1 again. Then 300 gives 1, 305 is 5 pixels off and gives 1, and 303 is 2 pixels from 305
    // and gives 2.
    EXPECT_EQ(downCounts(), (std::vector<int>{1, 2, 3, 1, 1, 1, 2}));
    // Presses and releases alternate, so index 5 is the release of the third click.
    EXPECT_EQ(seen[5].phase, Phase::up);
    EXPECT_EQ(seen[5].clickCount, 3) << "a release carries its press's count";
}

TEST_F(X11PointerMonitor, TheDesktopsDoubleClickTimeCounts) {
    // The same two clicks 250 ms apart run twice: they are a double click within the default 400
    // ms, but two single ones once a manager sets 150 ms. The manager is in place before the
    // monitor starts.
    for (const bool withManager : {false, true}) {
        OtherClient manager;
        if (withManager) {
            const xcb_window_t owner = manager.ownSelection("_XSETTINGS_S0");
            manager.setProperty(owner, "_XSETTINGS_SETTINGS", "_XSETTINGS_SETTINGS",
                                xsettings({{"Net/DoubleClickTime", 150}}));
        }
        seen.clear();
        startMonitor();
        ASSERT_EQ(
            xdotool({"mousemove", "400", "400", "click", "--repeat", "2", "--delay", "250", "1"}),
            0);
        ASSERT_TRUE(waitForEvents(4));
        EXPECT_EQ(downCounts(), withManager ? (std::vector<int>{1, 1}) : (std::vector<int>{1, 2}))
            << (withManager ? "150 ms" : "400 ms without a settings manager");
        monitor->stop();
    }
}

TEST_F(X11PointerMonitor, ThisProgramsOwnWindowsAreLeftOut) {
    OtherClient own; // a connection of this process
    const xcb_window_t window = own.showWindow(200, 200);
    startMonitor();
    // A click on the own window, a drag from it to the root, then a click on the root.
    ASSERT_EQ(xdotool({"mousemove", "--window", std::to_string(window), "50", "50", "click", "1",
                       "mousedown", "1", "sleep", "0.1", "mousemove", "600", "600", "mouseup", "1",
                       "click", "1"}),
              0);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_FALSE(runUntil(
        main, [&] { return seen.size() > 2; }, 300ms));
    // The click on the own window and the whole drag are missing, even the drag's release over the
    // root: a release goes with its press. Only the last click remains, with y 600 turned into
    // 300.
    EXPECT_EQ(seen, (std::vector<platform::PointerButtonEvent>{{Phase::down, {600, 300}, 1},
                                                               {Phase::up, {600, 300}, 1}}));
    monitor->stop();
    seen.clear();
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_FALSE(runUntil(
        main, [&] { return !seen.empty(); }, 300ms));
}
