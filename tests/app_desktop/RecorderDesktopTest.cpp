// The hot-key recorder as the program's settings window opens it: it sees a side button pressed
// over another program's window, and a combination another X client has grabbed reaches it and
// is refused as taken.

#include "ProgramDesktop.h"
#include "settings/HotkeyRecorderController.h"
#include "settings/SettingsWindow.h"
#include "support/X11Client.h"

namespace nerevo::test {
namespace {

class RecorderDesktopTest : public ProgramDesktopTest {
protected:
    // The return hot key's recorder, as its link in the settings window opens it.
    HotkeyRecorderController* openRecorder() {
        SettingsWiring& wiring = delegate->settingsWiring();
        wiring.openSettingsWindow();
        wiring.settingsWindow()->actions.recordReturnHotkey();
        HotkeyRecorderController* recorder = wiring.window()->hotkeyRecorder.get();
        EXPECT_NE(recorder, nullptr);
        if (recorder) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(recorder->panel()));
        }
        return recorder;
    }
};

TEST_F(RecorderDesktopTest, ASideButtonOverAnotherWindowIsRecorded) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    const xcb_window_t window = other.showWindow(120, 120);
    ASSERT_EQ(xdotool({"windowmove", "--sync", std::to_string(window), "1100", "620"}), 0);
    HotkeyRecorderController* recorder = openRecorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_EQ(xdotool({"mousemove", "--window", std::to_string(window), "60", "60", "keydown",
                       "alt", "click", "8", "keyup", "alt"}),
              0);
    EXPECT_TRUE(waitUntil([&] {
        return recorder->candidate() == HotkeyBinding::mouse(3, HotkeyModifier::option);
    })) << recorder->captureText().toStdString();
    EXPECT_TRUE(recorder->isOkEnabled());
    EXPECT_EQ(other.buttonPresses(), std::vector<int>{8}) << "the press reached its window";
}

TEST_F(RecorderDesktopTest, ACombinationAnotherClientGrabbedIsTaken) {
    OtherClient other;
    ASSERT_EQ(other.grab(XK_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
    HotkeyRecorderController* recorder = openRecorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+h"}), 0);
    EXPECT_TRUE(waitUntil([&] {
        return recorder->hintText().contains(QStringLiteral("可能已被其他程序占用"));
    })) << recorder->hintText().toStdString();
    EXPECT_FALSE(recorder->candidate());
    EXPECT_FALSE(recorder->isOkEnabled());
}

} // namespace
} // namespace nerevo::test
