#include "jump/JumpReturnMonitor.h"

#include "core/SyntheticInput.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::RunningApplication;
namespace mod = HotkeyModifier;

namespace {

const RunningApplication kEditor{101, "org.gnome.TextEditor", "文本编辑器"};
const RunningApplication kEditorTwo{102, "org.gnome.TextEditor", "文本编辑器"};
const RunningApplication kFirefox{201, "firefox", "Firefox"};
const RunningApplication kMarket{301, "cn.com.10jqka.macstockPro", "同花顺"};
const RunningApplication kSelf{4242, "nerevo", "禾鸢"};

HotkeyBinding binding(const char* text) {
    return HotkeyBinding::parse(text).value();
}

struct Monitor : ::testing::Test {
    platform::fake::ManualMainQueue main;
    platform::fake::FakeGlobalHotkeys hotkeys{main};
    platform::fake::FakeGlobalMouseButtons buttons{main};
    platform::fake::FakeWorkspace workspace{main};
    platform::fake::FakeKeyboard keys{main};
    std::vector<LogRecord> logged;
    std::shared_ptr<JumpReturnMonitor> monitor =
        JumpReturnMonitor::create({hotkeys, buttons, workspace, keys, main,
                                   [this](const LogRecord& record) { logged.push_back(record); }});

    void SetUp() override {
        workspace.setCurrent(kSelf);
        workspace.setRunning({kEditor, kEditorTwo, kFirefox, kMarket, kSelf});
    }
    // The user is in the application and a jump to the market application starts.
    void jumpFrom(const RunningApplication& app, bool browserJump = false) {
        workspace.bringToFront(app);
        monitor->rememberOrigin(browserJump);
        if (!browserJump) {
            workspace.bringToFront(kMarket);
        }
    }
    std::vector<int> activationsAfter(const std::function<void()>& action) {
        const std::size_t before = workspace.activations().size();
        action();
        main.runPending();
        const auto all = workspace.activations();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

} // namespace

TEST_F(Monitor, HotKeyReturnsToTheOriginOfTheLastJumpFromAnotherApplication) {
    monitor->setEnabled(true);
    ASSERT_TRUE(hotkeys.registrations().contains(JumpReturnMonitor::kHotkeyId));
    const auto& registration = hotkeys.registrations().at(JumpReturnMonitor::kHotkeyId);
    EXPECT_EQ(registration.keyCode, 12u) << "Q";
    EXPECT_EQ(registration.modifiers, mod::option);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].event, "nv.hotkey.register");
    EXPECT_EQ(logged[0].fields, (LogFields{{"kind", "return"}, {"combo", "Alt+Q"}}));

    // Without an origin a press does nothing.
    EXPECT_EQ(activationsAfter([&] { hotkeys.press(12, mod::option); }), std::vector<int>{});

    jumpFrom(kEditorTwo);
    EXPECT_EQ(monitor->originBundleID(), "org.gnome.TextEditor");
    EXPECT_EQ(monitor->originName(), "文本编辑器");
    // The process that was in front, not the first of its id.
    EXPECT_EQ(activationsAfter([&] { hotkeys.press(12, mod::option); }), std::vector<int>{102});
    EXPECT_EQ(activationsAfter([&] { hotkeys.press(12, mod::option); }), std::vector<int>{102})
        << "the origin stays for the next press";

    // A jump started from this program's own window keeps the origin.
    jumpFrom(kSelf);
    EXPECT_EQ(monitor->originBundleID(), "org.gnome.TextEditor");
    workspace.clearFrontmost();
    monitor->rememberOrigin(false);
    EXPECT_EQ(monitor->originBundleID(), "org.gnome.TextEditor");

    // Another process of the id is taken once the remembered one has quit; none: nothing.
    workspace.setRunning({kEditor, kMarket, kSelf});
    EXPECT_EQ(activationsAfter([&] { monitor->returnToOrigin(); }), std::vector<int>{101});
    workspace.setRunning({kMarket, kSelf});
    EXPECT_EQ(activationsAfter([&] { monitor->returnToOrigin(); }), std::vector<int>{});
}

TEST_F(Monitor, BindingChangesAndRegistrationFailures) {
    monitor->setBinding(binding("Alt+R"));
    monitor->setBinding({HotkeyBinding::Key::keyboard(12), mod::control}); // Ctrl+Q
    EXPECT_EQ(monitor->binding(), HotkeyBinding::defaultReturnJump) << "reserved";
    monitor->setEnabled(true);
    monitor->setBinding(binding("Alt+Q"));
    EXPECT_EQ(hotkeys.registrationLog().size(), 1u) << "the same binding does not register again";

    hotkeys.holdElsewhere(12, mod::control | mod::option);
    monitor->setBinding(binding("Ctrl+Alt+Q"));
    EXPECT_EQ(monitor->lastError(), "注册失败（10）");
    EXPECT_FALSE(monitor->isRegistered());
    EXPECT_TRUE(hotkeys.registrations().empty()) << "the old binding is gone";
    const LogRecord& fail = logged.back();
    EXPECT_EQ(fail.level, LogLevel::warn);
    EXPECT_EQ(fail.event, "nv.hotkey.fail");
    EXPECT_EQ(fail.fields, (LogFields{{"code", "hotkey_register_failed"},
                                      {"kind", "return"},
                                      {"combo", "Ctrl+Alt+Q"},
                                      {"os_status", "10"}}));
    EXPECT_EQ(fail.message, "注册失败（10）");

    // A mouse binding: the grab instead of the key, and its failure has its own code.
    buttons.holdElsewhere(3, mod::control);
    monitor->setBinding(binding("Ctrl+MouseX1"));
    ASSERT_TRUE(monitor->binding().isMouse());
    EXPECT_EQ(monitor->lastError(), "注册失败（10）");
    EXPECT_EQ(logged.back().fields[0], (LogField{"code", "hotkey_tap_failed"}));
    monitor->setBinding(binding("Ctrl+MouseMiddle"));
    EXPECT_EQ(monitor->lastError(), std::nullopt);
    EXPECT_TRUE(buttons.registrations().contains(JumpReturnMonitor::kHotkeyId));
    EXPECT_TRUE(hotkeys.registrations().empty());

    monitor->setEnabled(false);
    EXPECT_TRUE(buttons.registrations().empty());
    monitor->setBinding(binding("Alt+R"));
    EXPECT_TRUE(hotkeys.registrations().empty()) << "off: a new binding is only stored";
}

TEST_F(Monitor, MouseButtonWithExactlyItsModifiersReturns) {
    monitor->setBinding(binding("Ctrl+MouseMiddle"));
    monitor->setEnabled(true);
    jumpFrom(kEditor);
    EXPECT_FALSE(buttons.press(2, mod::control | mod::shift)) << "passed on untouched";
    EXPECT_EQ(activationsAfter([&] { EXPECT_TRUE(buttons.press(2, mod::control)); }),
              std::vector<int>{101});
}

TEST_F(Monitor, BrowserJumpFromTheBrowserSwitchesBackATab) {
    monitor->setEnabled(true);
    const auto posted = [&] {
        std::vector<std::tuple<std::uint32_t, bool, std::uint32_t, bool>> out;
        for (const platform::KeyEvent& e : keys.posted()) {
            out.emplace_back(e.keyCode, e.keyDown, e.modifiers,
                             e.sourceUserData == SyntheticInput::marker);
        }
        return out;
    };
    // Only a jump to the browser from a known browser marks the origin.
    jumpFrom(kEditor, true);
    EXPECT_FALSE(monitor->originWasBrowserJump());
    jumpFrom(kFirefox, false);
    EXPECT_FALSE(monitor->originWasBrowserJump());
    jumpFrom(kFirefox, true);
    EXPECT_TRUE(monitor->originWasBrowserJump());

    // The quote page opened as a tab; the browser is still in front.
    EXPECT_EQ(activationsAfter([&] { hotkeys.press(12, mod::option); }), std::vector<int>{201});
    main.advance(119ms);
    EXPECT_TRUE(keys.posted().empty());
    main.advance(1ms);
    using Key = std::tuple<std::uint32_t, bool, std::uint32_t, bool>;
    const std::uint32_t ctrlShift = mod::control | mod::shift;
    EXPECT_EQ(posted(),
              (std::vector<Key>{{48, true, ctrlShift, true}, {48, false, ctrlShift, true}}));

    // Another application was in front: only the activation.
    workspace.bringToFront(kMarket);
    EXPECT_EQ(activationsAfter([&] { hotkeys.press(12, mod::option); }), std::vector<int>{201});
    main.advance(1s);
    EXPECT_EQ(keys.posted().size(), 2u);

    // The browser was in front, but by the time the keys would go another window is.
    hotkeys.press(12, mod::option);
    main.runPending();
    workspace.bringToFront(kEditor);
    main.advance(1s);
    EXPECT_EQ(keys.posted().size(), 2u);

    // A press again within the delay replaces the pending switch; a monitor gone sends nothing.
    workspace.bringToFront(kFirefox);
    hotkeys.press(12, mod::option);
    main.runPending();
    main.advance(60ms);
    hotkeys.press(12, mod::option);
    main.runPending();
    main.advance(1s);
    EXPECT_EQ(keys.posted().size(), 4u);
    hotkeys.press(12, mod::option);
    main.runPending();
    monitor.reset();
    main.advance(1s);
    EXPECT_EQ(keys.posted().size(), 4u);
}
