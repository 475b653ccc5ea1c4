/*
 * Tests the frame of the settings window on a live desktop, without the real settings content:
 * dragging, closing, hover, focus and the opening of sections. makeWindow() fills a controller
 * with three sample sections through its content callbacks, and show() waits until the window is
 * active and placed, which has to come before any pointer position is worked out. Input comes from
 * xdotool, so it passes through the X server as a user's would. The last test pastes grabs of the
 * frame, a sheet and the hotkey recorder into one page for each scale and appearance.
 */
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "platform/fake/FakePlatform.h"
#include "settings/DetailRows.h"
#include "settings/HotkeyRecorderController.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsWindowController.h"
#include "support/DesktopTest.h"
#include "support/SettingsCallbacks.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

using namespace nerevo;
using nerevo::test::OtherClient;
using nerevo::test::waitUntil;
namespace T = nerevo::SettingsTheme;

namespace {

// Section bodies of a few ordinary rows, standing in for the settings content.
QWidget* sampleBody() {
    // Made without a parent and returned to the caller, which hands it to a section with setBody.
    // The rows get the body as their parent when the layout takes them.
    auto* body = new QWidget();
    auto* rows = new QVBoxLayout(body);
    // No margins or spacing, so all the room between rows comes from the rows themselves.
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* toggle = new PaperToggleButton(T::captionSize);
    toggle->setIsOn(true);
    rows->addWidget(new PaperRowView(QStringLiteral("按 Ctrl+C 也查"),
                                     QStringLiteral("复制时也识别"), {toggle}));
    auto* choice = new PaperChoiceGroup(
        {QStringLiteral("自动"), QStringLiteral("指定一家"), QStringLiteral("浏览器")},
        T::captionSize);
    rows->addWidget(new PaperRowView(QStringLiteral("跳到哪里"), std::nullopt, {choice}));
    rows->addWidget(new PaperNoteRow(QStringLiteral("改动即时生效，不用保存。")));
    return body;
}

class SettingsWindowDesktopTest : public test::DesktopTest {
protected:
    // Each test owns the controller it gets here, and as a local it is destroyed before the store
    // in the fixture that it refers to.
    std::unique_ptr<SettingsWindowController> makeWindow(std::int64_t scaleIndex = 0) {
        store.update([scaleIndex](AppSettings& record) { record.uiScale = scaleIndex; });
        SettingsWindowController::Content content;
        // Captures nothing, so it can be called at any time after makeWindow() has returned.
        content.buildSections = [](SettingsWindowController& window) {
            const QString titles[] = {QStringLiteral("取词"), QStringLiteral("识别"),
                                      QStringLiteral("跳转")};
            // The second text is much longer than the other two, to show how a header copes with
            // it.
            const QString details[] = {
                QStringLiteral("选中、复制或框选的文字从哪里来"),
                QStringLiteral("哪些证券会被认出来，认错了怎么办；同名时谁排前面，拼音和简称要不要"
                               "也算进来"),
                QStringLiteral("认出来以后送到哪里")};
            const QString summaries[] = {QStringLiteral("已开 3 项"), QStringLiteral("12,612 条"),
                                         QStringLiteral("自动")};
            for (int i = 0; i < 3; ++i) {
                // Section numbers start at 1 while the arrays start at 0.
                SettingsSectionView* section = window.makeSection(i + 1, titles[i], details[i]);
                section->setSummary(summaries[i]);
                section->setBody(sampleBody());
            }
        };
        // The record is ignored and the header texts are fixed, so the screenshots do not change
        // with the settings.
        content.applyRecord = [](SettingsWindowController& window, const AppSettings&) {
            window.headerTodayLabel()->setText(QStringLiteral("设置 · 今天跳了 12 次"));
            window.headerVersionLabel()->setText(QStringLiteral("版本 0.1.0"));
        };
        return std::make_unique<SettingsWindowController>(
            store, test::settingsCallbacks(), SettingsWindowController::Services{}, content);
    }
    // Being active is not enough: the window manager may still be moving the window, and a
    // position read too early would spoil the tests that compare positions. A failed ASSERT leaves
    // only this helper, not the test.
    void show(SettingsWindowController& window) {
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
        ASSERT_TRUE(waitUntil([&] { return placed(window.window()); }));
    }

    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    // Held in memory, so these tests write no settings file.
    platform::fake::MemoryPreferences defaults;
    // Built from defaults and log, so it has to stay declared after them.
    AppSettingsStore store{defaults, log};
};

TEST_F(SettingsWindowDesktopTest, DragOnTheBackgroundMovesTheWindow) {
    auto window = makeWindow();
    show(*window);
    PaperWindow* w = window->window();
    // Just after a click there, the press is the second of a double click to the toolkit.
    for (const bool afterAClick : {false, true}) {
        SCOPED_TRACE(afterAClick ? "after a click" : "a plain press");
        // Read again in each round, since the first drag has already moved the window.
        const QPoint before = w->pos();
        // Away first: the last round left the pointer where this one presses.
        ASSERT_EQ(xdotool({"mousemove", "1", "1"}), 0);
        // Halfway across and 20 pixels below the top edge, a spot on the background where no
        // control takes the press.
        ASSERT_EQ(pointAt(w, QPoint(w->width() / 2, 20)), 0);
        if (afterAClick) {
            // The press below follows with no pause, which is what makes it count as the second of
            // a double click.
            ASSERT_EQ(xdotool({"click", "1"}), 0);
        }
        ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
        // Four steps of 30 and 20 pixels add up to the 120 and 80 expected below. The short waits
        // let the window handle the motion bit by bit instead of as one jump.
        for (int step = 0; step < 4; ++step) {
            ASSERT_EQ(xdotool({"mousemove_relative", "--sync", "30", "20"}), 0);
            QTest::qWait(30);
        }
        ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
        // By the pointer's travel, the part before the drag was recognised included.
        EXPECT_TRUE(waitUntil([&] { return w->pos() - before == QPoint(120, 80); }))
            << "moved by " << (w->pos() - before).x() << ", " << (w->pos() - before).y()
            << " under " << std::getenv("NEREVO_TEST_DESKTOP");
    }
}

// A plain click on the background, or one with a tremble of the hand, leaves the window where
// it is.
TEST_F(SettingsWindowDesktopTest, AClickOnTheBackgroundDoesNotMoveTheWindow) {
    auto window = makeWindow();
    show(*window);
    PaperWindow* w = window->window();
    const QPoint before = w->pos();
    // The position is checked twice: pos() is what the toolkit believes, this output is what the X
    // server reports. A move that only one of them noticed still fails.
    const std::string frame = test::runTool({"xdotool", "getwindowgeometry", id(w)}).output;
    ASSERT_EQ(pointAt(w, QPoint(w->width() / 2, 20)), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    // There is no event to wait for when nothing should happen, so the pause gives an unwanted
    // move time to arrive.
    QTest::qWait(300);
    ASSERT_EQ(xdotool({"mousedown", "1"}), 0);
    // Two pixels across and one down with the button held must still count as a click, unlike the
    // 30 and 20 a step in the drag test.
    ASSERT_EQ(xdotool({"mousemove_relative", "--sync", "2", "1"}), 0);
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
    QTest::qWait(300);
    EXPECT_EQ(w->pos(), before);
    EXPECT_EQ(test::runTool({"xdotool", "getwindowgeometry", id(w)}).output, frame);
}

TEST_F(SettingsWindowDesktopTest, CloseButtonAndEscapeHideTheWindow) {
    auto window = makeWindow();
    show(*window);
    PaperWindow* w = window->window();
    QWidget* close = window->closeButton();
    ASSERT_EQ(pointAt(close, close->rect().center()), 0);
    ASSERT_EQ(xdotool({"click", "1"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));

    // The same controller is shown again, so closing must have hidden the window and not destroyed
    // it.
    show(*window);
    ASSERT_EQ(xdotool({"key", "Escape"}), 0);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    EXPECT_EQ(window->sections().size(), 3u) << "the content stays";
}

TEST_F(SettingsWindowDesktopTest, HeaderHoverLightsAndClearsWhenAnotherWindowTakesFocus) {
    auto window = makeWindow();
    show(*window);
    SectionHeaderView* header = window->sections()[0]->headerView();
    // From here on the pointer stays where it is; the changes in highlight below have to come from
    // activation alone.
    ASSERT_EQ(pointAt(header, QPoint(header->width() / 2, header->height() / 2)), 0);
    EXPECT_TRUE(waitUntil([&] { return header->isHighlighted(); }));

    OtherClient other;
    const xcb_window_t otherWindow = other.showWindow(80, 80);
    // Moved well away from the header. If it covered the pointer, the header would go dark because
    // the pointer had left it, and the test would prove nothing about focus.
    ASSERT_EQ(xdotool({"windowmove", "--sync", std::to_string(otherWindow), "1500", "1400"}), 0);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(otherWindow)}), 0);
    EXPECT_TRUE(waitUntil([&] { return !header->isHighlighted(); }))
        << "the pointer has not moved, the window is no longer active";

    // Activated without moving the pointer, so no motion over the header can light it; the window
    // has to look for itself where the pointer rests.
    ASSERT_EQ(xdotool({"windowactivate", "--sync", id(window->window())}), 0);
    EXPECT_TRUE(waitUntil([&] { return header->isHighlighted(); }))
        << "back in the active window under the resting pointer";
}

TEST_F(SettingsWindowDesktopTest, SectionsOpenOneAtATimeWithTheMouse) {
    auto window = makeWindow();
    show(*window);
    const auto& sections = window->sections();
    // Index 1 opens, then index 2 opens and index 1 closes, then the second press on index 2
    // closes it, which leaves all three closed.
    for (int i : {1, 2, 2}) {
        SectionHeaderView* header = sections[std::size_t(i)]->headerView();
        // Worked out afresh in each round, because an opened body pushes the headers below it
        // down.
        ASSERT_EQ(pointAt(header, QPoint(80, header->height() / 2)), 0);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
        // Lets the page settle before the next header is looked for.
        QTest::qWait(50);
    }
    EXPECT_TRUE(waitUntil([&] {
        return !sections[0]->isExpanded() && !sections[1]->isExpanded() &&
               !sections[2]->isExpanded();
    })) << "the second press on the open header closes it";
}

// The review sheets: the frame with a collapsed and an expanded section, the same window under a
// sheet holding every row kind, and the recorder accepting and refusing; light and dark.
TEST_F(SettingsWindowDesktopTest, ReviewScreenshots) {
    QDir().mkpath(screenshotFolder());
    struct Step {
        std::int64_t index;
        const char* label;
    };
    for (const Step step : {Step{0, "1.0"}, Step{2, "1.25"}, Step{5, "2.0"}}) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            auto window = makeWindow(step.index);
            show(*window);
            // Toggled directly, since the mouse is covered by the tests above and only the look
            // matters here.
            window->sections()[1]->onToggle();
            QTest::qWait(50);
            // Grabbed before the sheet is presented, which would otherwise cover it.
            const QImage frame = window->window()->grab().toImage();

            auto* valueLink = new PaperLinkButton(QStringLiteral("看看 →"), T::captionSize);
            auto* plainValue = new PaperLabel(QStringLiteral("12,612 条 · 2024.06"),
                                              T::font(T::detailValueSize), T::textBody());
            // The rows are bare pointers and are handed over with the vector when the sheet is
            // built below, so nothing here deletes them.
            std::vector<QWidget*> rows{
                new DetailValueRow(QStringLiteral("股票词库"), plainValue, true),
                new DetailValueRow(QStringLiteral("更新"), valueLink, false),
                new DetailListRow(QStringLiteral("同花顺"), std::nullopt,
                                  {new PaperLinkButton(QStringLiteral("设为指定"), 11),
                                   new PaperLinkButton(QStringLiteral("隐藏"), 11)},
                                  false),
                new DetailListRow(QStringLiteral("东方财富"),
                                  QStringLiteral("未安装 · com.eastmoney"),
                                  {new PaperLinkButton(QStringLiteral("移除记录"), 11)}, true),
                new DetailActionRow(
                    new PaperLinkButton(QStringLiteral("选择程序…"), T::detailValueSize)),
                new DetailNoteRow(QStringLiteral(
                    "没找到想要的？点「选择程序…」从应用程序文件夹里挑一个，挑中的会记在这里，"
                    "之后跳转时也会用到它。")),
            };
            window->presentDetailSheet(new SettingsDetailSheet(
                QStringLiteral("行情软件"),
                QStringLiteral("本机找到的行情软件和你手动添加的程序；跳转时按这里的顺序挑。"),
                std::move(rows)));
            QTest::qWait(50);
            const QImage sheet = window->window()->grab().toImage();

            HotkeyRecorderController::Services services;
            std::vector<QImage> recorders;
            for (bool accepting : {true, false}) {
                // A new recorder for each round, so the second one shows nothing left over from
                // the first. Its panel is grabbed before the recorder goes out of scope.
                HotkeyRecorderController recorder(services, T::uiScale());
                recorder.begin(window->window(), std::nullopt, {}, accepting, [](auto) {});
                // Ctrl+Alt+G is the combination to be accepted and Shift+A the one to be refused.
                QKeyEvent press(QEvent::KeyPress, accepting ? Qt::Key_G : Qt::Key_A,
                                accepting ? Qt::ControlModifier | Qt::AltModifier
                                          : Qt::ShiftModifier);
                // Sent straight to the panel, so neither keyboard focus nor a shortcut of the
                // desktop can get in the way. sendEvent returns after the event is handled, so an
                // event on the stack is enough.
                QCoreApplication::sendEvent(recorder.panel(), &press);
                QTest::qWait(30);
                recorders.push_back(recorder.panel()->grab().toImage());
            }

            const int gap = 24;
            // Frame and sheet stand side by side above the two recorders, with three gaps each
            // way. With both grabs 600 wide the page is 600 + 600 + 72 = 1272 wide, and the sheet
            // starts at 48 + 600 = 648.
            const int width = frame.width() + sheet.width() + 3 * gap;
            // The taller recorder decides the height of the lower row, so neither is cut off.
            const int height =
                frame.height() + std::max(recorders[0].height(), recorders[1].height()) + 3 * gap;
            QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so the page is filled before anything is drawn
            // on it.
            page.fill(appearance == Appearance::dark ? QColor(0x10, 0x10, 0x10)
                                                     : QColor(0xd8, 0xd8, 0xd8));
            QPainter painter(&page);
            painter.drawImage(gap, gap, frame);
            painter.drawImage(2 * gap + frame.width(), gap, sheet);
            painter.drawImage(gap, 2 * gap + frame.height(), recorders[0]);
            painter.drawImage(2 * gap + recorders[0].width(), 2 * gap + frame.height(),
                              recorders[1]);
            // The painter has to finish before the page it draws on is saved.
            painter.end();
            // Gives names such as settings-frame-light-1.25x.png, one for each pair of scale and
            // appearance, so no round overwrites another.
            const QString file = screenshotFolder() + QStringLiteral("/settings-frame-%1-%2x.png")
                                                          .arg(appearance == Appearance::dark
                                                                   ? QStringLiteral("dark")
                                                                   : QStringLiteral("light"))
                                                          .arg(QString::fromLatin1(step.label));
            EXPECT_TRUE(page.save(file)) << file.toStdString();
        }
    }
}

} // namespace
