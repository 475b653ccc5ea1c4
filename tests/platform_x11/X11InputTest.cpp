#include "platform/linux/x11/X11Input.h"

#include "core/HotkeyAvailability.h"
#include "core/SyntheticInput.h"
#include "platform/fake/FakePlatform.h"
#include "support/ChildProcess.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace nerevo;
using nerevo::test::runProgram;
using namespace std::chrono_literals;
namespace x11 = platform::x11;
namespace mod = HotkeyModifier;

namespace {

// Another X client: it grabs keys and types them as any other program would.
class OtherClient {
public:
    OtherClient()
        : connection_(xcb_connect(nullptr, nullptr)) {
        if (connected()) {
            symbols_ = xcb_key_symbols_alloc(connection_);
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        }
    }
    ~OtherClient() {
        if (symbols_) {
            xcb_key_symbols_free(symbols_);
        }
        xcb_disconnect(connection_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    // The X error code of the grab, 0 when granted.
    int grab(xcb_keysym_t keysym, std::uint16_t state) {
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root_, state, keycode(keysym),
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    void ungrab(xcb_keysym_t keysym, std::uint16_t state) {
        xcb_ungrab_key(connection_, keycode(keysym), root_, state);
        sync();
    }
    void tap(xcb_keysym_t keysym) {
        for (auto type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_test_fake_input(connection_, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0,
                                0, 0);
        }
        sync();
    }
    // Num Lock's modifier bit on this display (Mod2 on the usual maps).
    std::uint16_t numLockMask() {
        auto* reply = xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr);
        std::uint16_t mask = 0;
        const xcb_keycode_t numLock = keycode(XK_Num_Lock);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int i = 0; i < 8 * reply->keycodes_per_modifier; ++i) {
            if (codes[i] == numLock && numLock != 0) {
                mask = static_cast<std::uint16_t>(1u << (i / reply->keycodes_per_modifier));
            }
        }
        std::free(reply);
        return mask;
    }
    std::uint16_t lockState() {
        auto* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        const std::uint16_t state = reply ? reply->mask : 0;
        std::free(reply);
        return state;
    }
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_window_t root_ = 0;
};

template <typename Done>
bool runUntil(platform::fake::ManualMainQueue& main, Done done) {
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < limit) {
        main.runPending();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

class X11Input : public ::testing::Test {
protected:
    // A display that resets when its last client leaves refuses connections for a moment:
    // the test keeps one connection open throughout and waits a little for the first.
    void SetUp() override {
        for (int attempt = 0; attempt < 20; ++attempt) {
            keeper_.emplace();
            if (keeper_->connected()) {
                break;
            }
            keeper_.reset();
            std::this_thread::sleep_for(50ms);
        }
        if (!keeper_) {
            GTEST_SKIP() << "no X display reachable (DISPLAY=" << (std::getenv("DISPLAY") ?: "")
                         << "); the X11 input tests need one";
        }
    }
    std::optional<OtherClient> keeper_;
    platform::fake::ManualMainQueue main;
};

constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

} // namespace

TEST_F(X11Input, CombinationHeldByAnotherClientIsBlocked) {
    auto hotkeys = x11::createGlobalHotkeys(main);
    OtherClient other;
    ASSERT_EQ(other.grab(XK_F9, kCtrlShift), 0);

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
    EXPECT_EQ(hotkeys->registerHotkey(103, mod::control | mod::shift,
                                      {platform::kHotkeySignature, 2}, [] {}),
              platform::HotkeyStatus::duplicate);
    EXPECT_EQ(hotkeys->registerHotkey(111, mod::control, id, [] {}),
              platform::HotkeyStatus::idInUse);
    EXPECT_EQ(hotkeys->registerHotkey(105, mod::control, {platform::kHotkeySignature, 3}, [] {}),
              platform::HotkeyStatus::unmappedKey)
        << "F13 is not on our map";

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
        heard = name;
    }));
    ASSERT_TRUE(poster->post({100, true, 0}));
    ASSERT_TRUE(poster->post({100, false, 0}));
    ASSERT_TRUE(runUntil(main, [&] { return seen > 0; }));
    std::this_thread::sleep_for(50ms);
    main.runPending();
    EXPECT_EQ(seen, 1) << "nothing arrives after stop()";
    EXPECT_EQ(heard, "the monitor's one-shot handler");
}
