#include "platform/linux/x11/X11Input.h"
#include "settings/HotkeyRecorderController.h"
#include "support/Processes.h"
#include "support/QtTestApp.h"
#include "support/X11Client.h"
#include "ui/PaperMainQueue.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace nerevo;
using nerevo::test::OtherClient;
using nerevo::test::runProgram;
using nerevo::test::waitUntil;
namespace mod = nerevo::HotkeyModifier;

namespace {

int xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    return runProgram(std::move(arguments));
}

class RecorderDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("NEREVO_TEST_DESKTOP")) {
            GTEST_SKIP() << "runs inside scripts/with-test-service.sh desktop";
        }
        test::qtApp<QApplication>();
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
        recorder->begin(parent.get(), std::nullopt, {}, allowsMouse,
                        [this](std::optional<HotkeyBinding> result) { results.push_back(result); });
        EXPECT_TRUE(QTest::qWaitForWindowActive(recorder->panel()));
        return recorder;
    }

    std::unique_ptr<platform::GlobalHotkeys> hotkeys;
    std::unique_ptr<QWidget> parent;
    std::vector<std::optional<HotkeyBinding>> results;
};

TEST_F(RecorderDesktopTest, FreeCombinationIsAcceptedOneAnotherClientHoldsIsRefused) {
    OtherClient other;
    ASSERT_EQ(other.grab(XK_h, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
    auto recorder = open(true);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+g"}), 0);
    EXPECT_TRUE(waitUntil([&] { return recorder->captureText() == QStringLiteral("⌃⌥G"); }))
        << recorder->captureText().toStdString();
    EXPECT_TRUE(recorder->isOkEnabled());

    ASSERT_EQ(xdotool({"key", "ctrl+alt+h"}), 0);
    EXPECT_TRUE(waitUntil([&] {
        return recorder->hintText() ==
               QStringLiteral("⌃⌥H 注册失败，可能已被其他程序占用，换一个组合。");
    })) << recorder->hintText().toStdString();
    EXPECT_FALSE(recorder->isOkEnabled());
    EXPECT_FALSE(recorder->candidate());

    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results.front(), std::nullopt);
}

} // namespace
