#include "SettingsFixture.h"
#include "platform/fake/FakeInput.h"
#include "settings/HotkeyRecorderController.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperTextControl.h"
#include "ui/base/PaperKeys.h"

#include <QKeyEvent>
#include <memory>
#include <variant>

using namespace nerevo;
using nerevo::test::SettingsTest;
namespace mod = nerevo::HotkeyModifier;

namespace {

// A window of the program that notes what reaches it.
class Window final : public QWidget {
public:
    int keys = 0;
    int buttons = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++buttons; }
};

// What the recorder gets for one opening: it stops and drops this, the fake behind it stays for
// the test to look at.
template <typename Interface, typename Fake>
class MonitorHandle final : public Interface {
public:
    explicit MonitorHandle(Fake& fake)
        : fake_(fake) {}
    bool start(typename Interface::Handler handler) override {
        return fake_.start(std::move(handler));
    }
    void stop() override { fake_.stop(); }

private:
    Fake& fake_;
};

HotkeyBinding keyboard(std::uint32_t code, std::uint32_t mask) {
    return *HotkeyBinding::keyboard(code, mask);
}

const QString kMouseHint = QStringLiteral("键盘组合都行；单按一个字母不行，带上 Ctrl、Alt 或 "
                                          "Super。鼠标键也要带修饰键——单用侧键会留给浏览器的返回。"
                                          "Esc 取消。");
const QString kAcceptHint = QStringLiteral("按 Enter 确定，Esc 取消。");
const QString kNeedsModifier =
    QStringLiteral("键盘组合要带上 Ctrl、Alt 或 Super；单按一个字母不行。");

struct Press { // a key goes down, with the modifiers already held
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = {};
};
struct Release {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = {};
};
struct Button { // an extra mouse button anywhere on the display
    int button;
    std::uint32_t mask = 0;
};
using Step = std::variant<Press, Release, Button>;

class HotkeyRecorderTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        desktop.set(std::vector<platform::DesktopShortcut>{{118, mod::option}});
        hotkeys.holdElsewhere(96, mod::control); // Ctrl+F5, another program's
        // The program itself holds its return hot key, Alt+Q.
        ASSERT_EQ(hotkeys.registerHotkey(12, mod::option, {platform::kHotkeySignature, 1}, [] {}),
                  platform::HotkeyStatus::ok);
        window = std::make_unique<Window>();
        window->resize(400, 300);
        window->show();
    }

    HotkeyRecorderController::Services services() {
        HotkeyRecorderController::Services services;
        services.hotkeys = &hotkeys;
        services.desktopShortcuts = &desktop;
        services.makeButtonMonitor = [this]() -> std::unique_ptr<platform::ButtonMonitor> {
            fakes.push_back(std::make_unique<platform::fake::FakeButtonMonitor>(main));
            fakes.back()->setUnavailable(buttonsUnavailable);
            monitors.push_back(fakes.back().get());
            return std::make_unique<
                MonitorHandle<platform::ButtonMonitor, platform::fake::FakeButtonMonitor>>(
                *fakes.back());
        };
        services.makeGrabbedKeyMonitor = [this] {
            return std::make_unique<
                MonitorHandle<platform::GrabbedKeyMonitor, platform::fake::FakeGrabbedKeyMonitor>>(
                grabbedKeys);
        };
        return services;
    }

    std::unique_ptr<HotkeyRecorderController>
    open(bool allowsMouse = true,
         std::vector<HotkeyRecorder::Conflict> conflicts = {
             {keyboard(1, mod::option), "框选识别"}, {keyboard(1, mod::option), "别的功能"}}) {
        auto recorder = std::make_unique<HotkeyRecorderController>(services(), 1.0, 1440);
        recorder->begin(window.get(), keyboard(12, mod::option), std::move(conflicts), allowsMouse,
                        [this](std::optional<HotkeyBinding> result) { results.push_back(result); });
        return recorder;
    }

    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (const auto* press = std::get_if<Press>(&step)) {
                QKeyEvent event(QEvent::KeyPress, press->key, press->modifiers);
                QCoreApplication::sendEvent(window.get(), &event);
            } else if (const auto* release = std::get_if<Release>(&step)) {
                QKeyEvent event(QEvent::KeyRelease, release->key, release->modifiers);
                QCoreApplication::sendEvent(window.get(), &event);
            } else {
                const auto& button = std::get<Button>(step);
                monitors.back()->press(button.button, button.mask);
                main.runPending();
            }
        }
    }

    platform::fake::ManualMainQueue main;
    platform::fake::FakeGlobalHotkeys hotkeys{main};
    platform::fake::FakeDesktopShortcuts desktop;
    std::vector<std::unique_ptr<platform::fake::FakeButtonMonitor>> fakes;
    std::vector<platform::fake::FakeButtonMonitor*> monitors;
    platform::fake::FakeGrabbedKeyMonitor grabbedKeys{main};
    bool buttonsUnavailable = false;
    std::vector<std::optional<HotkeyBinding>> results;
    std::unique_ptr<Window> window; // made once the application object exists
};

TEST_F(HotkeyRecorderTest, EventSequences) {
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    struct Case {
        const char* what;
        bool allowsMouse;
        std::vector<Step> steps;
        QString capture;
        QString hint;
        bool ok;
    };
    const Case cases[] = {
        {"Return alone with nothing accepted does nothing",
         true,
         {Press{Qt::Key_Return}},
         QStringLiteral("等待按键"),
         kMouseHint,
         false},
        {"Return with Command is a combination",
         true,
         {Press{Qt::Key_Meta}, Press{Qt::Key_Return, Qt::MetaModifier}},
         QStringLiteral("Super+回车"),
         kAcceptHint,
         true},
        {"the binding in use is accepted though this program holds it",
         true,
         {Press{Qt::Key_Q, Qt::AltModifier}},
         QStringLiteral("Alt+Q"),
         kAcceptHint,
         true},
        {"Shift and a letter is refused",
         true,
         {Press{Qt::Key_A, Qt::ShiftModifier}},
         QStringLiteral("再按一次"),
         kNeedsModifier,
         false},
        {"a key without a name is refused",
         true,
         {Press{Qt::Key_Backslash, Qt::ControlModifier}},
         QStringLiteral("再按一次"),
         kNeedsModifier,
         false},
        {"Control and Option held before any key",
         true,
         {Press{Qt::Key_Control}, Press{Qt::Key_Alt, Qt::ControlModifier}},
         QStringLiteral("Ctrl+Alt+…"),
         kMouseHint,
         false},
        {"letting go after a refusal leaves the refusal",
         true,
         {Press{Qt::Key_A, Qt::ShiftModifier}, Release{Qt::Key_Shift, Qt::ShiftModifier}},
         QStringLiteral("再按一次"),
         kNeedsModifier,
         false},
        {"modifiers after an acceptance show the combination again",
         true,
         {Press{Qt::Key_Q, ctrlAlt}, Press{Qt::Key_Shift, ctrlAlt},
          Release{Qt::Key_Shift, ctrlAlt | Qt::ShiftModifier}},
         QStringLiteral("Ctrl+Alt+Q"),
         kAcceptHint,
         true},
        {"a refusal after an acceptance clears it",
         true,
         {Press{Qt::Key_Q, ctrlAlt}, Press{Qt::Key_C, Qt::ControlModifier}, Press{Qt::Key_Return}},
         QStringLiteral("再按一次"),
         QStringLiteral("Ctrl+C / Ctrl+V 等系统快捷键已被占用，换一个组合。"),
         false},
        {"a shortcut of the desktop",
         true,
         {Press{Qt::Key_F4, Qt::AltModifier}},
         QStringLiteral("再按一次"),
         QStringLiteral("Alt+F4 已被系统快捷键占用，换一个组合。"),
         false},
        {"another hot key of the program: the first one's name",
         true,
         {Press{Qt::Key_S, Qt::AltModifier}},
         QStringLiteral("再按一次"),
         QStringLiteral("Alt+S 已经用于「框选识别」，换一个组合。"),
         false},
        {"held by another program",
         true,
         {Press{Qt::Key_F5, Qt::ControlModifier}},
         QStringLiteral("再按一次"),
         QStringLiteral("Ctrl+F5 注册失败，可能已被其他程序占用，换一个组合。"),
         false},
        {"a mouse button needs a modifier",
         true,
         {Button{3}},
         QStringLiteral("鼠标键"),
         QStringLiteral("鼠标键要带上 Ctrl、Alt 或 Super；单用侧键会留给浏览器的返回。"),
         false},
        {"Shift is not enough for a mouse button either",
         true,
         {Button{2, mod::shift}},
         QStringLiteral("鼠标键"),
         QStringLiteral("鼠标键要带上 Ctrl、Alt 或 Super；单用侧键会留给浏览器的返回。"),
         false},
        {"a mouse button with a modifier",
         true,
         {Button{2, mod::option}},
         QStringLiteral("Alt+鼠标中键"),
         kAcceptHint,
         true},
        {"button 5 changes nothing",
         true,
         {Press{Qt::Key_Q, ctrlAlt}, Button{5, mod::option}},
         QStringLiteral("Ctrl+Alt+Q"),
         kAcceptHint,
         true},
        {"no mouse: a side button anywhere",
         false,
         {Press{Qt::Key_Q, ctrlAlt}, Button{4, mod::command}},
         QStringLiteral("框选识别只支持键盘"),
         QStringLiteral("按住 Ctrl、Alt 或 Super 再按一个键。"),
         false},
        {"no mouse: any extra button gets the field's reason first",
         false,
         {Button{5, mod::command}},
         QStringLiteral("框选识别只支持键盘"),
         QStringLiteral("按住 Ctrl、Alt 或 Super 再按一个键。"),
         false},
    };
    for (const Case& c : cases) {
        results.clear();
        auto recorder = open(c.allowsMouse);
        run(c.steps);
        EXPECT_EQ(recorder->captureText(), c.capture) << c.what;
        EXPECT_EQ(recorder->hintText(), c.hint) << c.what;
        EXPECT_EQ(recorder->isOkEnabled(), c.ok) << c.what;
        EXPECT_EQ(recorder->candidate().has_value(), c.ok) << c.what;
        EXPECT_TRUE(results.empty()) << c.what;
    }
    EXPECT_EQ(hotkeys.registrations().size(), 1u) << "trial registrations leave nothing behind";
}

TEST_F(HotkeyRecorderTest, EveryWayToFinishDeliversOnceAndRemovesBothMonitors) {
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const HotkeyBinding ctrlAltQ = keyboard(12, mod::control | mod::option);
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::function<void(HotkeyRecorderController&)> then;
        std::optional<HotkeyBinding> result;
    };
    const Case cases[] = {
        {"Return", {Press{Qt::Key_Q, ctrlAlt}, Press{Qt::Key_Return}}, {}, ctrlAltQ},
        {"OK", {Press{Qt::Key_Q, ctrlAlt}}, [](auto& r) { r.okButton()->click(); }, ctrlAltQ},
        {"Escape with modifiers held",
         {Press{Qt::Key_Q, ctrlAlt}, Press{Qt::Key_Control}, Press{Qt::Key_Escape, ctrlAlt}},
         {},
         std::nullopt},
        {"cancel",
         {Press{Qt::Key_Q, ctrlAlt}},
         [](auto& r) { r.cancelButton()->performAction(); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        results.clear();
        auto recorder = open();
        QPointer<QWidget> panel = recorder->panel();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(monitors.back()->isStarted());
        run(c.steps);
        if (c.then) {
            c.then(*recorder);
        }
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results[0], c.result) << c.what;
        EXPECT_FALSE(recorder->isListening()) << c.what;
        EXPECT_FALSE(monitors.back()->isStarted()) << c.what;
        EXPECT_FALSE(panel && panel->isVisible()) << c.what;

        // Nothing more comes: not a second confirm, not a key, not a button.
        recorder->confirm();
        const int keysBefore = window->keys;
        run({Press{Qt::Key_Return}});
        EXPECT_EQ(window->keys, keysBefore + 1) << "keys reach the windows again";
        monitors.back()->press(2, mod::option);
        main.runPending();
        EXPECT_EQ(results.size(), 1u) << c.what;
    }
}

TEST_F(HotkeyRecorderTest, CombinationsAGrabTookAreJudgedWhileTheProgramIsActive) {
    auto recorder = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(recorder->panel()));
    ASSERT_TRUE(grabbedKeys.isStarted());
    grabbedKeys.press(96, mod::control); // Ctrl+F5, which another program holds
    main.runPending();
    EXPECT_EQ(recorder->hintText(),
              QStringLiteral("Ctrl+F5 注册失败，可能已被其他程序占用，换一个组合。"));
    grabbedKeys.press(12, mod::option); // this program's own hot key, the one in use
    main.runPending();
    EXPECT_EQ(recorder->captureText(), QStringLiteral("Alt+Q"));
    grabbedKeys.press(PaperKey::returnKey, 0);
    main.runPending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], keyboard(12, mod::option));
    EXPECT_FALSE(grabbedKeys.isStarted());
}

TEST_F(HotkeyRecorderTest, OwnerGoingAwayRemovesEveryMonitor) {
    auto recorder = open();
    platform::fake::FakeButtonMonitor* monitor = monitors.back();
    QPointer<QWidget> panel = recorder->panel();
    recorder.reset();
    EXPECT_FALSE(monitor->isStarted());
    EXPECT_FALSE(grabbedKeys.isStarted());
    EXPECT_FALSE(panel && panel->isVisible());
    run({Press{Qt::Key_A}});
    EXPECT_EQ(window->keys, 1);
    EXPECT_TRUE(results.empty()) << "the completion is not called";
}

TEST_F(HotkeyRecorderTest, KeysOfEveryWindowAreKeptFromThemWhileOpen) {
    Window other;
    other.show();
    auto recorder = open();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(&other, &press);
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendEvent(&other, &shortcut);
    EXPECT_TRUE(shortcut.isAccepted()) << "no shortcut fires while recording";
    EXPECT_EQ(other.keys, 0);
    EXPECT_EQ(recorder->captureText(), QStringLiteral("Ctrl+Alt+Q"));

    // The program's own windows keep the buttons no binding uses.
    QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(&other, Qt::ExtraButton3, {}, QPoint(5, 5));
    EXPECT_EQ(other.buttons, 2);
    QTest::mousePress(&other, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(other.buttons, 2) << "the monitor reports it; the window does not get it";
}

TEST_F(HotkeyRecorderTest, WithoutAButtonMonitorTheProgramsWindowsReportButtons) {
    buttonsUnavailable = true;
    auto recorder = open();
    EXPECT_TRUE(recorder->isListening());
    QTest::mousePress(window.get(), Qt::BackButton, Qt::AltModifier, QPoint(5, 5));
    EXPECT_EQ(recorder->captureText(), QStringLiteral("Alt+鼠标侧键 1"));
    EXPECT_EQ(window->buttons, 0);
}

TEST_F(HotkeyRecorderTest, PanelSizeFollowsTheScreenAndTheScale) {
    struct Case {
        double scale, screenWidth;
        int width;
        bool vertical;
    };
    for (const Case& c : {Case{1, 1440, 460, false}, Case{1, 415, 367, true},
                          Case{2, 2000, 920, false}, Case{2, 783, 735, true}}) {
        HotkeyRecorderController recorder(services(), c.scale, c.screenWidth);
        recorder.begin(nullptr, std::nullopt, {}, true, [](auto) {});
        EXPECT_EQ(recorder.panel()->width(), c.width) << c.scale << " " << c.screenWidth;
        EXPECT_EQ(recorder.buttonsStackVertically(), c.vertical);
        const QRect cancel = recorder.cancelButton()->geometry();
        const QRect ok = recorder.okButton()->geometry();
        if (c.vertical) {
            EXPECT_EQ(ok.left(), cancel.left()) << "leading-aligned";
            EXPECT_GT(ok.top(), cancel.bottom());
        } else {
            EXPECT_EQ(ok.left() - (cancel.right() + 1), int(20 * c.scale));
            EXPECT_EQ(ok.right() + 1, c.width - int(24 * c.scale));
        }
        EXPECT_EQ(ok.width(), int(76 * c.scale));
        // The panel is as high as its column and the inset below it.
        EXPECT_NEAR(recorder.panel()->height() - (ok.bottom() + 1), 24 * c.scale, 1);
    }
    HotkeyRecorderController small(services(), 0.2, 1440);
    EXPECT_DOUBLE_EQ(small.scale(), 0.5);
}

} // namespace
