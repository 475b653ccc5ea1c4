#include "capture/RegionOCRController.h"

#include "platform/Paths.h"
#include "platform/fake/FakeCapture.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using platform::Rect;
using platform::RunningApplication;
using platform::HotkeyModifier::option;

namespace {

constexpr std::uint32_t kS = 1;
constexpr std::uint32_t kQ = 12;
const RunningApplication kReader{777, "org.example.Reader", "阅读器", false};
const Rect kRegion{100, 600, 300, 120};

// Overlay windows in memory; what happened to each stays readable after it is closed.
class FakeOverlayHost final : public RegionOverlayHost {
public:
    struct State {
        Rect frame;
        Handlers handlers;
        bool visible = true;
        bool closed = false;
        int madeKey = 0;
        int orderedFront = 0;
    };

    std::unique_ptr<Window> openWindow(const Rect& frame, Handlers handlers) override {
        auto state = std::make_shared<State>(State{frame, std::move(handlers)});
        windows.push_back(state);
        return std::make_unique<FakeWindow>(state);
    }
    void setKeyMonitor(KeyMonitor m) override { monitor = std::move(m); }

    // A key press reaches the monitor; true when it consumed it.
    bool press(std::uint32_t keyCode) {
        const KeyMonitor copy = monitor;
        return copy && copy(keyCode);
    }
    std::vector<std::shared_ptr<State>> open() const {
        std::vector<std::shared_ptr<State>> result;
        for (const auto& w : windows) {
            if (!w->closed) {
                result.push_back(w);
            }
        }
        return result;
    }

    std::vector<std::shared_ptr<State>> windows;
    KeyMonitor monitor;

private:
    class FakeWindow final : public Window {
    public:
        explicit FakeWindow(std::shared_ptr<State> state)
            : state_(std::move(state)) {}
        void orderFront() override { ++state_->orderedFront; }
        void makeKey() override { ++state_->madeKey; }
        bool isVisible() const override { return state_->visible && !state_->closed; }
        void close() override { state_->closed = true; }

    private:
        std::shared_ptr<State> state_;
    };
};

struct Notice {
    std::string title;
    std::string message;
    bool permission;
    std::size_t activationsBefore;
    bool hostHidden;
    bool operator==(const Notice&) const = default;
};

class RegionOCRControllerTest : public ::testing::Test {
protected:
    platform::fake::ManualMainQueue main;
    platform::fake::ManualSerialQueue work;
    platform::fake::ManualSerialQueue recognition;
    platform::fake::FakeGlobalHotkeys hotkeys{main};
    platform::fake::FakeWorkspace workspace{main};
    platform::fake::FakeScreens screens;
    platform::fake::FakeScreenCapture platformCapture;
    platform::fake::FakeTextRecognizer recognizer;
    FakeOverlayHost overlay;
    platform::fake::TemporaryDirectory folder;
    LogFile logFile{folder.path() / "log.txt"};
    ScreenRegionCapture capture{platformCapture, screens, work, main};
    std::shared_ptr<RegionOCRController> controller = RegionOCRController::create(
        {hotkeys, workspace, screens, capture, recognizer, overlay, main, recognition, &logFile});

    std::vector<std::pair<std::string, Rect>> texts;
    std::vector<Notice> notices;
    int suspended = 0;
    int resumed = 0;

    void SetUp() override {
        workspace.setRunning({kReader, workspace.currentApplication()});
        workspace.bringToFront(kReader);
        main.runPending();
        controller->onText = [this](const std::string& text, const std::optional<Rect>& region) {
            texts.emplace_back(text, region.value_or(Rect{}));
        };
        controller->onNotice = [this](const std::string& t, const std::string& m, bool p) {
            notices.push_back(
                {t, m, p, workspace.activations().size(), controller->hostWindowsSuspended()});
        };
        controller->suspendHostWindows = [this] { ++suspended; };
        controller->resumeHostWindows = [this] { ++resumed; };
        recognizer.setResult(std::vector{
            platform::TextObservation{{0.1, 0.4, 0.8, 0.2}, {{"贵州茅台 600519", 0.9}}}});
    }

    // Work still queued holds the controller: let it finish while everything it uses is there.
    void TearDown() override {
        controller.reset();
        advance(1min);
    }

    // Runs the queues until nothing moves, without letting time pass.
    void settle() {
        while (work.runAll() + recognition.runAll() + main.runPending() > 0) {
        }
    }
    void advance(std::chrono::milliseconds by) {
        main.advance(by);
        settle();
    }
    bool pressHotkey(std::uint32_t key = kS, std::uint32_t mods = option) {
        const bool taken = hotkeys.press(key, mods);
        settle();
        return taken;
    }
    void enable() {
        controller->setEnabled(true);
        settle();
    }
    // The log with its columns one space apart.
    std::string log() const {
        std::string text = test::readAll(folder.path() / "log.txt");
        for (auto at = text.find("  "); at != std::string::npos; at = text.find("  ", at)) {
            text.erase(at, 1);
        }
        return text;
    }
    int logCount(std::string_view event) const {
        const std::string text = log();
        const std::string needle = " " + std::string(event) + " ";
        int count = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++count;
        }
        return count;
    }
    int logLines() const {
        const std::string text = log();
        return int(std::count(text.begin(), text.end(), '\n'));
    }
    void finishDrag(const Rect& region = kRegion) {
        ASSERT_FALSE(overlay.open().empty());
        overlay.open().front()->handlers.onFinish(region);
        settle();
    }
};

} // namespace

TEST_F(RegionOCRControllerTest, RegistersTheRegionHotKeyUnderItsOwnId) {
    EXPECT_TRUE(hotkeys.registrations().empty()) << "creating registers nothing";
    enable();
    ASSERT_TRUE(hotkeys.registrations().contains({platform::kHotkeySignature, 2}));
    const auto& registration = hotkeys.registrations().at({platform::kHotkeySignature, 2});
    EXPECT_EQ(registration.keyCode, kS);
    EXPECT_EQ(registration.modifiers, option);
    EXPECT_TRUE(controller->isRegistered());
    EXPECT_EQ(controller->lastError, std::nullopt);
    EXPECT_NE(log().find("I nv.hotkey.register kind=ocr combo=Alt+S"), std::string::npos) << log();

    // Equal binding: nothing registered again; a change while disabled is only stored.
    controller->setBinding(HotkeyBinding::defaultRegionOCR);
    EXPECT_EQ(hotkeys.registrationLog().size(), 1u);
    controller->setBinding(*HotkeyBinding::mouse(3, 0));
    EXPECT_EQ(controller->binding, HotkeyBinding::defaultRegionOCR) << "mouse → default";
    EXPECT_EQ(hotkeys.registrationLog().size(), 1u);
    controller->setEnabled(false);
    EXPECT_TRUE(hotkeys.registrations().empty());
    controller->setBinding(*HotkeyBinding::keyboard(kQ, option));
    EXPECT_TRUE(hotkeys.registrations().empty());
    enable();
    EXPECT_EQ(hotkeys.registrations().at({platform::kHotkeySignature, 2}).keyCode, kQ);

    // A mouse binding written directly reaches registration: refused, no retry.
    controller->binding = *HotkeyBinding::mouse(2, 0);
    controller->refreshRegistration();
    EXPECT_EQ(controller->lastError, "框选识别热键只支持键盘组合");
    EXPECT_FALSE(controller->retryPending());
    EXPECT_NE(log().find("nv.hotkey.register.fail code=hotkey_not_combo kind=ocr\n"),
              std::string::npos);
}

TEST_F(RegionOCRControllerTest, FailedRegistrationBacksOffThenGoesOnEveryHalfMinute) {
    hotkeys.holdElsewhere(kS, option);
    enable();
    EXPECT_EQ(controller->lastError, "Alt+S 注册失败（10）");
    EXPECT_NE(log().find("nv.hotkey.register.fail code=hotkey_register_failed kind=ocr combo=Alt+S "
                         "status=10"),
              std::string::npos)
        << log();
    const std::vector<std::chrono::milliseconds> delays{800ms,   1600ms,  3200ms, 6400ms,
                                                        12800ms, 25600ms, 30s,    30s};
    for (std::size_t i = 0; i < delays.size(); ++i) {
        EXPECT_EQ(RegionOCRController::retryDelay(int(i) + 1), delays[i]);
        advance(delays[i] - 1ms);
        EXPECT_EQ(logCount("nv.hotkey.register.fail"), int(i) + 1) << "retry " << i + 1;
        advance(1ms);
        EXPECT_EQ(logCount("nv.hotkey.register.fail"), int(i) + 2) << "retry " << i + 1;
    }
    // Past the eighth retry: every 30 s, without a line each time; the reason stays.
    const int attempts = hotkeys.attempts();
    advance(10min);
    EXPECT_EQ(hotkeys.attempts(), attempts + 20);
    EXPECT_TRUE(controller->retryPending());
    EXPECT_EQ(logCount("nv.hotkey.register.fail"), 9);
    EXPECT_EQ(logLines(), 9);
    EXPECT_EQ(controller->lastError, "Alt+S 注册失败（10）");

    // The other program lets the key go: taken within the next half minute, and said so.
    hotkeys.releaseElsewhere(kS, option);
    advance(30s);
    EXPECT_TRUE(controller->isRegistered());
    EXPECT_FALSE(controller->retryPending());
    EXPECT_EQ(controller->lastError, std::nullopt);
    EXPECT_EQ(logCount("nv.hotkey.register"), 1);
}

TEST_F(RegionOCRControllerTest, AKeySeenFreeIsTakenAtOnce) {
    hotkeys.holdElsewhere(kS, option);
    controller->keySeenFree();
    EXPECT_EQ(hotkeys.attempts(), 0) << "switched off: nothing to take";
    enable();
    advance(5s);
    hotkeys.releaseElsewhere(kS, option);
    controller->keySeenFree();
    EXPECT_TRUE(controller->isRegistered());
    EXPECT_FALSE(controller->retryPending());
    const int attempts = hotkeys.attempts();
    controller->keySeenFree();
    EXPECT_EQ(hotkeys.attempts(), attempts) << "registered already";
}

TEST_F(RegionOCRControllerTest, SwitchingOffCancelsThePendingRetry) {
    hotkeys.holdElsewhere(kS, option);
    enable();
    ASSERT_TRUE(controller->retryPending());
    controller->setEnabled(false);
    EXPECT_FALSE(controller->retryPending());
    advance(1min);
    EXPECT_EQ(logCount("nv.hotkey.register.fail"), 1);
}

TEST_F(RegionOCRControllerTest, OneHandlerPerChord) {
    int returnPresses = 0;
    ASSERT_EQ(hotkeys.registerHotkey(kS, option, {platform::kHotkeySignature, 1},
                                     [&] { ++returnPresses; }),
              platform::HotkeyStatus::ok);
    enable();
    EXPECT_EQ(controller->lastError, "Alt+S 注册失败（4）");
    EXPECT_EQ(logCount("nv.hotkey.register.fail"), 1);
    EXPECT_NE(log().find("status=4"), std::string::npos);
    EXPECT_TRUE(pressHotkey());
    EXPECT_EQ(returnPresses, 1);
    EXPECT_EQ(logCount("nv.hotkey.trigger.ok"), 0);
    EXPECT_TRUE(overlay.windows.empty());
}

TEST_F(RegionOCRControllerTest, PressOpensTheOverlayOnEveryScreenAtOnceWhenCaptureIsAllowed) {
    screens.setLayout(platform::ScreenLayout(
        {{"A", {0, 0, 1440, 900}, {}, true}, {"B", {1440, 0, 1280, 1024}, {}, false}}, 1));
    enable();
    ASSERT_TRUE(pressHotkey());
    EXPECT_EQ(logCount("nv.hotkey.trigger.ok"), 1);
    EXPECT_NE(log().find("nv.hotkey.trigger.ok kind=ocr combo=Alt+S"), std::string::npos);
    EXPECT_EQ(log().find("nv.ocr.screen"), std::string::npos);
    EXPECT_EQ(platformCapture.displayQueries(), 0) << "no probe";
    ASSERT_EQ(overlay.windows.size(), 2u);
    EXPECT_EQ(overlay.windows[0]->frame, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(overlay.windows[1]->frame, (Rect{1440, -124, 1280, 1024}));
    EXPECT_EQ(controller->previousApp(), kReader);
    EXPECT_EQ(suspended, 1);
    EXPECT_TRUE(overlay.monitor);
    EXPECT_EQ(overlay.windows[0]->madeKey, 1);
    EXPECT_EQ(overlay.windows[1]->madeKey, 0);
    EXPECT_EQ(overlay.windows[1]->orderedFront, 1);
    // The re-assertions at 0.05, 0.2 and 0.5 s.
    advance(50ms);
    EXPECT_EQ(overlay.windows[0]->madeKey, 2);
    advance(450ms);
    EXPECT_EQ(overlay.windows[0]->madeKey, 4);
    EXPECT_EQ(overlay.windows[1]->orderedFront, 4);

    // Pressed again while it is up: only the trigger line.
    const int lines = logLines();
    ASSERT_TRUE(pressHotkey());
    EXPECT_EQ(logLines(), lines + 1);
    EXPECT_EQ(logCount("nv.hotkey.trigger.ok"), 2);
    EXPECT_EQ(overlay.windows.size(), 2u);
    EXPECT_EQ(suspended, 1);
}

TEST_F(RegionOCRControllerTest, LeftOverWindowsThatAreNoLongerShownAreReplaced) {
    enable();
    pressHotkey();
    overlay.windows[0]->visible = false;
    pressHotkey();
    ASSERT_EQ(overlay.windows.size(), 2u);
    EXPECT_TRUE(overlay.windows[0]->closed);
    EXPECT_FALSE(overlay.windows[1]->closed);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(suspended, 2);
}

TEST_F(RegionOCRControllerTest, PermissionProbe) {
    platformCapture.setPreflight(false);
    enable();

    // Succeeds: the overlay opens, after one line.
    pressHotkey();
    EXPECT_NE(log().find("I nv.ocr.screen.ok code=ocr_preflight_false\n"), std::string::npos);
    EXPECT_EQ(overlay.open().size(), 1u);
    overlay.press(RegionOCRController::kEscapeKeyCode);

    // Granted for the rest of the run: no probe the next time.
    const int queries = platformCapture.displayQueries();
    pressHotkey();
    EXPECT_EQ(platformCapture.displayQueries(), queries);
    EXPECT_EQ(logCount("nv.ocr.screen.ok"), 1);
}

TEST_F(RegionOCRControllerTest, FailedProbeAsksForPermissionAndExplains) {
    platformCapture.setPreflight(false);
    platformCapture.setDisplays(platform::ScreenCaptureError{"X11", -1, "无法连接到 X 显示服务器"});
    enable();
    hotkeys.press(kS, option);
    main.runPending();
    EXPECT_TRUE(controller->permissionProbeInFlight());
    // Pressed again while probing: only the trigger line, no second probe.
    hotkeys.press(kS, option);
    main.runPending();
    EXPECT_EQ(logCount("nv.hotkey.trigger.ok"), 2);
    settle();
    EXPECT_EQ(platformCapture.displayQueries(), 1);
    EXPECT_FALSE(controller->permissionProbeInFlight());
    EXPECT_NE(
        log().find(
            "I nv.ocr.screen.fail code=ocr_probe_failed preflight=false msg=\"X11 -1：无法连接"
            "到 X 显示服务器\"\n"),
        std::string::npos)
        << log();
    EXPECT_EQ(platformCapture.accessRequests(), 1);
    EXPECT_TRUE(overlay.windows.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "需要「屏幕录制」权限");
    EXPECT_TRUE(notices[0].permission);
    const std::string& guidance = notices[0].message;
    EXPECT_EQ(guidance, controller->permissionGuidance());
    EXPECT_TRUE(guidance.starts_with(
        "框选识别要截取屏幕区域，但系统没有把「屏幕录制」给到当前这个 App。\n请到 系统设置 › "
        "隐私与安全性 › 屏幕录制 打开「禾鸢」（" +
        platform::executablePath().string() + "）。\n若列表里的「禾鸢」已经打开却仍报这个错，"));
    EXPECT_TRUE(guidance.ends_with("选中它点「−」删掉，再点「+」添加当前这个 App 并打开开关。\n"
                                   "系统若提示「退出并重新打开」，照做一次再按 Alt+S；"
                                   "这是系统强制要求，不能跳过。"));
}

TEST_F(RegionOCRControllerTest, EscapeClosesAndGivesTheFocusBack) {
    enable();
    pressHotkey();
    EXPECT_FALSE(overlay.press(36)) << "other keys pass on";
    EXPECT_TRUE(overlay.press(RegionOCRController::kEscapeKeyCode));
    EXPECT_TRUE(overlay.open().empty());
    EXPECT_FALSE(overlay.monitor);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(workspace.activations(), std::vector<int>{kReader.processId});
    EXPECT_FALSE(controller->previousApp());
}

TEST_F(RegionOCRControllerTest, CancelledDragGivesTheFocusBack) {
    enable();
    pressHotkey();
    overlay.open().front()->handlers.onCancel();
    EXPECT_TRUE(overlay.open().empty());
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(workspace.activations(), std::vector<int>{kReader.processId});
}

TEST_F(RegionOCRControllerTest, FocusGoesBackOnlyToAnotherApplicationStillRunning) {
    enable();
    workspace.bringToFront(workspace.currentApplication());
    main.runPending();
    pressHotkey();
    overlay.press(RegionOCRController::kEscapeKeyCode);
    EXPECT_TRUE(workspace.activations().empty()) << "this application itself";

    workspace.bringToFront(kReader);
    main.runPending();
    pressHotkey();
    workspace.setRunning({workspace.currentApplication()});
    overlay.press(RegionOCRController::kEscapeKeyCode);
    EXPECT_TRUE(workspace.activations().empty()) << "it has quit";
    EXPECT_EQ(controller->previousApp(), kReader) << "kept until the next overlay";
}

TEST_F(RegionOCRControllerTest, DragDeliversTheTextThenTheFocus) {
    enable();
    pressHotkey();
    finishDrag();
    EXPECT_TRUE(overlay.open().empty());
    EXPECT_TRUE(platformCapture.captures().empty()) << "the overlay leaves the screen first";
    advance(79ms);
    EXPECT_TRUE(platformCapture.captures().empty());
    advance(1ms);
    ASSERT_EQ(platformCapture.captures().size(), 1u);
    // One 1440 × 900 screen: global y 600–720 is display rows 180–300.
    EXPECT_EQ(platformCapture.captures()[0].source, (Rect{100, 180, 300, 120}));
    ASSERT_EQ(recognizer.runs().size(), 1u);
    EXPECT_EQ(recognizer.runs()[0].languages, TextOCR::defaultLanguages());
    EXPECT_EQ(texts, (std::vector<std::pair<std::string, Rect>>{{"贵州茅台 600519", kRegion}}));
    EXPECT_TRUE(controller->hostWindowsSuspended()) << "hidden until the focus returns";
    EXPECT_TRUE(workspace.activations().empty());
    advance(149ms);
    EXPECT_TRUE(workspace.activations().empty());
    advance(1ms);
    EXPECT_EQ(workspace.activations(), std::vector<int>{kReader.processId});
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(log().find("600519"), std::string::npos) << "the text never reaches the log";
}

TEST_F(RegionOCRControllerTest, EveryFailureGivesTheFocusBackBeforeItsNotice) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string title;
        std::string message;
        bool permission;
    };
    const std::vector<Case> cases{
        {"no display under the region",
         [&] { platformCapture.setDisplays(std::vector<platform::CaptureDisplay>{}); },
         "框选识别失败", "没有找到可截取的显示器，请确认屏幕没有处于完全关闭状态。", false},
        {"refused capture",
         [&] {
             platformCapture.setCaptureError(platform::ScreenCaptureError{
                 "SC", platform::kScreenCaptureUserDeclined, "declined"});
         },
         "需要「屏幕录制」权限", controller->permissionGuidance(), true},
        {"other capture error",
         [&] {
             platformCapture.setCaptureError(
                 platform::ScreenCaptureError{"X11", 8, "X 服务器拒绝了截图（BadMatch）"});
         },
         "框选识别失败", "没能截取这块区域：X 服务器拒绝了截图（BadMatch）。请再试一次。", false},
        {"no text", [&] { recognizer.setResult(std::vector<platform::TextObservation>{}); },
         "框选识别失败", "这块区域里没有可识别的文字。换个位置或放大后再试。", false},
        {"recognition failed", [&] { recognizer.setResult(std::nullopt); }, "框选识别失败",
         "这块区域里没有可识别的文字。换个位置或放大后再试。", false},
    };
    enable();
    std::size_t activations = 0;
    for (const Case& c : cases) {
        platformCapture.setDisplays(
            std::vector<platform::CaptureDisplay>{{1, {0, 0, 1440, 900}, 1440}});
        platformCapture.setCaptureError(std::nullopt);
        recognizer.setResult(
            std::vector{platform::TextObservation{{0.1, 0.4, 0.8, 0.2}, {{"600519", 0.9}}}});
        c.arrange();
        notices.clear();
        pressHotkey();
        finishDrag();
        advance(80ms);
        ASSERT_EQ(notices.size(), 1u) << c.name;
        ++activations;
        EXPECT_EQ(notices[0], (Notice{c.title, c.message, c.permission, activations, false}))
            << c.name;
        EXPECT_TRUE(texts.empty()) << c.name;
    }
    // The too-small region is the capture's own failure text.
    notices.clear();
    pressHotkey();
    finishDrag({10, 10, 0, 40});
    advance(80ms);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "没能截取这块区域：选中的区域太小了。请再试一次。");
}

TEST_F(RegionOCRControllerTest, SwitchingOffWhileTheOverlayIsUpLeavesTheFocus) {
    enable();
    pressHotkey();
    controller->setEnabled(false);
    EXPECT_TRUE(overlay.open().empty());
    EXPECT_FALSE(overlay.monitor);
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(workspace.activations().empty());
    EXPECT_TRUE(hotkeys.registrations().empty());
}

TEST_F(RegionOCRControllerTest, WorkUnderWayWhenSwitchedOffStillEnds) {
    enable();
    pressHotkey();
    finishDrag();
    controller->setEnabled(false); // before the capture starts
    advance(80ms);
    ASSERT_EQ(texts.size(), 1u);

    controller->setEnabled(true);
    pressHotkey();
    finishDrag();
    main.advance(80ms);
    work.runAll();
    main.runPending(); // captured; recognition queued
    controller->setEnabled(false);
    recognizer.setResult(std::vector<platform::TextObservation>{});
    settle();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "这块区域里没有可识别的文字。换个位置或放大后再试。");
}

TEST_F(RegionOCRControllerTest, RecognitionHoldsTheControllerDelayedStepsDoNot) {
    enable();
    pressHotkey();
    finishDrag();
    std::weak_ptr<RegionOCRController> weak = controller;
    main.advance(80ms);
    work.runAll();
    main.runPending(); // the image is on its way to recognition
    controller.reset();
    EXPECT_FALSE(weak.expired());
    settle();
    EXPECT_EQ(texts.size(), 1u);
    advance(150ms);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(workspace.activations(), std::vector<int>{kReader.processId});

    // Gone before the capture starts: nothing more happens.
    controller = RegionOCRController::create(
        {hotkeys, workspace, screens, capture, recognizer, overlay, main, recognition, &logFile});
    controller->onText = [this](const std::string& t, const std::optional<Rect>& r) {
        texts.emplace_back(t, *r);
    };
    controller->setEnabled(true);
    pressHotkey();
    finishDrag();
    controller.reset();
    EXPECT_TRUE(hotkeys.registrations().empty()) << "destruction unregisters";
    advance(1s);
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(platformCapture.captures().size(), 1u);
}
