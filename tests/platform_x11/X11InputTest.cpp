/*
 * Tests hotkeys, key posting, key monitoring and key forwarding together on a real X server. Keys
 * go in through the key poster, xdotool or a second client, travel through the server, and come
 * back as handler calls when the test thread steps the main queue. Grabs are checked from outside:
 * a combination is free exactly when another client can take it. The poster and the monitor are
 * given one journal where a case tells own keys from those of others.
 */
#include "platform/linux/x11/X11Input.h"

#include "X11Fixture.h"
#include "core/HotkeyAvailability.h"
#include "core/SyntheticInput.h"
#include "support/ChildProcess.h"

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::OtherClient;
using nerevo::test::runProgram;
using nerevo::test::runUntil;
using nerevo::test::X11Input;
namespace x11 = platform::x11;
namespace mod = HotkeyModifier;

namespace {

constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

} // namespace

TEST_F(X11Input, CombinationHeldByAnotherClientIsBlocked) {
    auto hotkeys = x11::createGlobalHotkeys(main);
    OtherClient other;
    ASSERT_EQ(other.grab(XK_F9, kCtrlShift), 0);

    // Key code 101 is the F9 that the other client holds, and 109 is F10, which nobody holds. The
    // loop at the end tries both keysyms, so a probe that left its own grab behind would show
    // there.
    const HotkeyBinding held{HotkeyBinding::Key::keyboard(101), mod::control | mod::shift};
    const HotkeyBinding free{HotkeyBinding::Key::keyboard(109), mod::control | mod::shift};
    EXPECT_TRUE(HotkeyAvailability::isRegistrationBlocked(held, *hotkeys));
    EXPECT_FALSE(HotkeyAvailability::isRegistrationBlocked(free, *hotkeys));
    EXPECT_EQ(hotkeys->registerHotkey(101, mod::control | mod::shift,
                                      {platform::kHotkeySignature, 2}, [] {}),
              platform::HotkeyStatus::grabDenied);
    EXPECT_EQ(platform::statusCode(platform::HotkeyStatus::grabDenied), 10);
    other.ungrab(XK_F9, kCtrlShift);

    // Nothing stays grabbed: every variant of both combinations is free for a third client.
    OtherClient third;
    const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, third.numLockMask()};
    for (std::uint16_t lock : locks) {
        EXPECT_EQ(third.grab(XK_F9, kCtrlShift | lock), 0) << lock;
        EXPECT_EQ(third.grab(XK_F10, kCtrlShift | lock), 0) << lock;
    }
}

TEST_F(X11Input, PressReachesItsHandlerOnTheMainQueue) {
    auto hotkeys = x11::createGlobalHotkeys(main);
    auto poster = x11::createKeyPoster(std::make_shared<x11::PostedKeyJournal>());
    const platform::HotkeyId id{platform::kHotkeySignature, 1};
    int presses = 0;
    bool onMain = false;
    ASSERT_EQ(hotkeys->registerHotkey(103, mod::control | mod::shift, id,
                                      [&] {
                                          ++presses;
                                          onMain = main.isCurrent();
                                      }),
              platform::HotkeyStatus::ok);
    // The two refusals differ in what is repeated: here the combination with a new id, below the
    // id with a new combination.
    EXPECT_EQ(hotkeys->registerHotkey(103, mod::control | mod::shift,
                                      {platform::kHotkeySignature, 2}, [] {}),
              platform::HotkeyStatus::duplicate);
    EXPECT_EQ(hotkeys->registerHotkey(111, mod::control, id, [] {}),
              platform::HotkeyStatus::idInUse);
    EXPECT_EQ(hotkeys->registerHotkey(105, mod::control, {platform::kHotkeySignature, 3}, [] {}),
              platform::HotkeyStatus::unmappedKey)
        << "F13 is not on our map";

    // A failed assertion in here leaves only the lambda; the wait after each call then fails the
    // case for want of a press.
    auto pressF11 = [&] {
        ASSERT_TRUE(poster->post({103, true, mod::control | mod::shift}));
        ASSERT_TRUE(poster->post({103, false, mod::control | mod::shift}));
    };
    pressF11();
    ASSERT_TRUE(runUntil(main, [&] { return presses == 1; }));
    EXPECT_TRUE(onMain);

    // With Num Lock on, the same combination still arrives.
    OtherClient other;
    const std::uint16_t numLock = other.numLockMask();
    if (numLock) {
        other.tap(XK_Num_Lock);
        ASSERT_TRUE(other.lockState() & numLock) << "Num Lock did not turn on";
        pressF11();
        // The result is kept until Num Lock is off again, so a failure does not leave the lock on
        // for the grab check at the end.
        const bool arrived = runUntil(main, [&] { return presses == 2; });
        other.tap(XK_Num_Lock);
        EXPECT_TRUE(arrived);
        EXPECT_FALSE(other.lockState() & numLock);
    }

    EXPECT_TRUE(hotkeys->unregisterHotkey(id));
    EXPECT_FALSE(hotkeys->unregisterHotkey(id));
    EXPECT_EQ(other.grab(XK_F11, kCtrlShift), 0) << "released on unregistering";
}

TEST_F(X11Input, PostedKeysAreOwnAndOtherClientsKeysAreNot) {
    // The poster and the monitor must share this journal: it is what links an event read from the
    // server to the key this process posted.
    auto journal = std::make_shared<x11::PostedKeyJournal>();
    auto monitor = x11::createKeyMonitor(main, journal);
    auto poster = x11::createKeyPoster(journal);
    std::vector<std::pair<bool, bool>> f8; // (key down, own) of every F8 event seen
    ASSERT_TRUE(monitor->start([&](const platform::ReceivedKeyEvent& e) {
        if (e.keyCode == 100u) {
            f8.emplace_back(e.keyDown, SyntheticInput::isOwnEvent(e));
        }
    }));

    ASSERT_EQ(runProgram({"xdotool", "key", "F8"}), 0) << "xdotool failed";
    ASSERT_TRUE(runUntil(main, [&] { return f8.size() == 2; }));
    EXPECT_EQ(f8, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));

    f8.clear();
    platform::KeyEvent down{100, true, 0};
    platform::KeyEvent up{100, false, 0};
    SyntheticInput::mark(&down);
    SyntheticInput::mark(&up);
    ASSERT_TRUE(poster->post(down));
    ASSERT_TRUE(poster->post(up));
    ASSERT_TRUE(poster->post({100, true, 0})); // posted, but not marked
    ASSERT_TRUE(poster->post({100, false, 0}));
    // Four events are two pairs: the marked keys count as own, while the unmarked ones do not,
    // although the same poster sent them.
    ASSERT_TRUE(runUntil(main, [&] { return f8.size() == 4; }));
    EXPECT_EQ(f8, (std::vector<std::pair<bool, bool>>{
                      {true, true}, {false, true}, {true, false}, {false, false}}));

    // Another client's key right after one of ours claims nothing of ours.
    f8.clear();
    ASSERT_TRUE(poster->post(down));
    ASSERT_TRUE(poster->post(up));
    ASSERT_EQ(runProgram({"xdotool", "key", "F8"}), 0);
    ASSERT_TRUE(runUntil(main, [&] { return f8.size() == 4; }));
    EXPECT_EQ(f8, (std::vector<std::pair<bool, bool>>{
                      {true, true}, {false, true}, {true, false}, {false, false}}));

    // The handler writes to f8, which is destroyed before the monitor because it was declared
    // later, so deliveries have to end here.
    monitor->stop();
}

TEST_F(X11Input, AHandlerMayStopItsMonitor) {
    auto journal = std::make_shared<x11::PostedKeyJournal>();
    auto monitor = x11::createKeyMonitor(main, journal);
    auto poster = x11::createKeyPoster(journal);
    int seen = 0;
    std::string heard;
    // The handler owns what it captures: stopping must not destroy it while it runs.
    ASSERT_TRUE(monitor->start([&, name = std::string("the monitor's one-shot handler")](
                                   const platform::ReceivedKeyEvent&) {
        ++seen;
        monitor->stop();
        // Reads the handler's own capture after stop(), which would touch freed memory if stopping
        // had destroyed the handler.
        heard = name;
    }));
    ASSERT_TRUE(poster->post({100, true, 0}));
    ASSERT_TRUE(poster->post({100, false, 0}));
    ASSERT_TRUE(runUntil(main, [&] { return seen > 0; }));
    // The release of the key may still be on its way. The pause lets it arrive and the next step
    // would deliver it, so a count of 1 means that stop() held it back.
    std::this_thread::sleep_for(50ms);
    main.runPending();
    EXPECT_EQ(seen, 1) << "nothing arrives after stop()";
    EXPECT_EQ(heard, "the monitor's one-shot handler");
}

// The forwarder sends to the window that had the focus when the card came up, and says so only
// while that window is there: without one the key must stay with the card.
TEST_F(X11Input, ForwarderAnswersTrueOnlyWhileItsWindowLives) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    xcb_map_window(c, window);
    // The server refuses the focus to a window that is not viewable, so the window is mapped
    // first. The reply awaited next proves that the server has handled all requests before it.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    auto keyPresses = [c] {
        std::vector<int> keys;
        // The round trip brings in the events the server sent before its answer; polling alone
        // could miss a key still in transit.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks events sent by a client rather than made by the server. Masking it
            // accepts both kinds: 0x82 and 0x02 are each a key press.
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                keys.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            }
            std::free(event);
        }
        return keys;
    };

    auto forwarder = x11::createKeyForwarder();
    EXPECT_FALSE(forwarder->forward(38, 0)) << "nothing noted";
    // A process without a window on the display (the X server's client list has no such pid).
    forwarder->noteSource(int(::getpid()) + 100000);
    // False was the answer before the note too, so the pause gives a wrongly matched window time
    // to be found.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(forwarder->forward(38, 0)) << "noted, but no window of that process";

    forwarder->noteSource(int(::getpid()));
    // The window need not be known at once after the note, so forwarding is tried again until it
    // succeeds.
    EXPECT_TRUE(runUntil(main, [&] { return forwarder->forward(38, 4); }))
        << "the focused window of this process";
    std::vector<int> received;
    EXPECT_TRUE(runUntil(main, [&] {
        const auto more = keyPresses();
        received.insert(received.end(), more.begin(), more.end());
        return !received.empty();
    }));
    EXPECT_EQ(received.front(), 38);

    xcb_destroy_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The server has destroyed the window by now, but the forwarder may learn of it later, hence
    // the repeated question.
    EXPECT_TRUE(runUntil(main, [&] { return !forwarder->forward(38, 0); }))
        << "the window has gone: the card keeps the key";
    forwarder->clearSource();
    EXPECT_FALSE(forwarder->forward(38, 0));
    xcb_disconnect(c);
}
