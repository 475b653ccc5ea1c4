/*
 * Drives the hotkey recorder with real X11 input and checks what it shows, accepts and refuses.
 * The fixture supplies one hotkey service and a parent window, and open starts a recorder whose
 * outcome is appended to results. A second X client plays the other program: it holds a
 * combination in one test and receives the button presses in the other. Input arrives through the
 * event loop, so the tests poll for the expected text.
 */
#include "platform/linux/x11/X11Input.h"
#include "settings/HotkeyRecorderController.h"
#include "support/DesktopTest.h"
#include "ui/PaperMainQueue.h"

#include <memory>

using namespace nerevo;
using nerevo::test::OtherClient;
using nerevo::test::waitUntil;

namespace {

class RecorderDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        hotkeys = platform::x11::createGlobalHotkeys(PaperMainQueue::shared());
        parent = std::make_unique<QWidget>();
        parent->resize(500, 400);
        parent->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
    }

    std::unique_ptr<HotkeyRecorderController> open(bool allowsMouse) {
        HotkeyRecorderController::Services services;
        services.hotkeys = hotkeys.get();
        services.makeButtonMonitor = [] {
            return platform::x11::createButtonMonitor(PaperMainQueue::shared());
        };
        services.makeGrabbedKeyMonitor = [] {
            return platform::x11::createGrabbedKeyMonitor(PaperMainQueue::shared());
        };
        auto recorder = std::make_unique<HotkeyRecorderController>(services);
        // The callback writes into the fixture, so a recorder must not outlive it. The tests keep
        // theirs in local variables.
        recorder->begin(parent.get(), std::nullopt, {}, allowsMouse,
                        [this](std::optional<HotkeyBinding> result) { results.push_back(result); });
        // A fatal assertion would need a function returning void, so this check only records the
        // failure and the recorder is returned anyway.
        EXPECT_TRUE(QTest::qWaitForWindowActive(recorder->panel()));
        return recorder;
    }

    std::unique_ptr<platform::GlobalHotkeys> hotkeys;
    std::unique_ptr<QWidget> parent;
    std::vector<std::optional<HotkeyBinding>> results;
};

TEST_F(RecorderDesktopTest, FreeCombinationIsAcceptedOneAnotherClientHoldsIsRefused) {
    OtherClient other;
    // Modifier 1 is Alt here, so the other client holds exactly the Ctrl+Alt+H that is pressed
    // later.
    ASSERT_EQ(other.grab(XK_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
    auto recorder = open(true);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+g"}), 0);
    EXPECT_TRUE(waitUntil([&] { return recorder->captureText() == QStringLiteral("Ctrl+Alt+G"); }))
        << recorder->captureText().toStdString();
    EXPECT_TRUE(recorder->isOkEnabled());

    // The other client's grab takes the press before any window of the program sees it.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+h"}), 0);
    EXPECT_TRUE(waitUntil([&] {
        return recorder->hintText() ==
               QStringLiteral("Ctrl+Alt+H 注册失败，可能已被其他程序占用，换一个组合。");
    })) << recorder->hintText().toStdString();
    EXPECT_FALSE(recorder->isOkEnabled());
    EXPECT_FALSE(recorder->candidate());

    // The refused combination left no candidate, so a free one is pressed again before Return can
    // confirm it. One result then shows that the refusal reported nothing.
    ASSERT_EQ(xdotool({"key", "ctrl+alt+g", "Return"}), 0);
    EXPECT_TRUE(waitUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results.front(),
              HotkeyBinding::keyboard(5, HotkeyModifier::control | HotkeyModifier::option));
}

TEST_F(RecorderDesktopTest, SideButtonOverAnotherProgramsWindow) {
    OtherClient other;
    const xcb_window_t window = other.showWindow(120, 120);
    // Moves the window well away from the recorder's 500 by 400 parent, so the clicks land on the
    // other client.
    ASSERT_EQ(xdotool({"windowmove", "--sync", std::to_string(window), "1400", "1300"}), 0);
    const std::vector<std::string> overOther{"mousemove", "--window", std::to_string(window), "60",
                                             "60"};

    auto withMouse = open(true);
    auto command = overOther;
    // Alt is pressed, held through the click and released within a single call, so the modifier is
    // down when button 8 arrives.
    command.insert(command.end(), {"keydown", "alt", "click", "8", "keyup", "alt"});
    ASSERT_EQ(xdotool(command), 0);
    EXPECT_TRUE(waitUntil([&] {
        return withMouse->captureText() == QStringLiteral("Alt+鼠标侧键 1");
    })) << withMouse->captureText().toStdString();
    // A button no binding uses passes through and changes nothing.
    command = overOther;
    command.insert(command.end(), {"click", "10"});
    ASSERT_EQ(xdotool(command), 0);
    // Declared outside the polled condition so that presses add up over several polls, as the
    // first one may arrive before the second.
    std::vector<int> presses;
    EXPECT_TRUE(waitUntil([&] {
        for (int button : other.buttonPresses()) {
            presses.push_back(button);
        }
        return presses.size() >= 2;
    }));
    EXPECT_EQ(presses, (std::vector<int>{8, 10})) << "the recorder only watches";
    EXPECT_EQ(withMouse->captureText(), QStringLiteral("Alt+鼠标侧键 1"));
    // The first recorder ends here, so only the keyboard-only one is watching when the next click
    // comes.
    withMouse.reset();

    auto keyboardOnly = open(false);
    command = overOther;
    command.insert(command.end(), {"click", "8"});
    ASSERT_EQ(xdotool(command), 0);
    EXPECT_TRUE(waitUntil([&] {
        return keyboardOnly->captureText() == QStringLiteral("框选识别只支持键盘");
    })) << keyboardOnly->captureText().toStdString();
    // The same button 8 that was accepted above is now turned down with an explanation, and the
    // hint asks for a keyboard combination.
    EXPECT_EQ(keyboardOnly->hintText(), QStringLiteral("按住 Ctrl、Alt 或 Super 再按一个键。"));
    EXPECT_FALSE(keyboardOnly->isOkEnabled());
}

} // namespace
