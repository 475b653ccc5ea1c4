/*
 * Drives a settings window against a store kept by the fixture and a queue whose clock moves only
 * when a test advances it. The fixture supplies the callbacks that build the sections and receive
 * applied records, and counts builds, store updates and reported changes. Tests act through the
 * widgets' own callbacks, such as onSelect and onToggle, or through clicks and key presses, then
 * read back geometry, pixels, focus and the stored record. A scale or content size the window
 * should open with has to be set before makeWindow().
 */
#include "SettingsFixture.h"
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "settings/DetailRows.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsWindowController.h"
#include "support/SettingsCallbacks.h"
#include "ui/PaperHelpButton.h"
#include "ui/PaperScaleDotsView.h"
#include "ui/PaperWindow.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <chrono>
#include <memory>
#include <tuple>

using namespace nerevo;
using namespace std::chrono_literals;
using nerevo::test::SettingsTest;

namespace {

// Each test builds its window as a local, so the window is destroyed before the store, the log and
// the counters that its callbacks reach through this.
class SettingsWindowTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        useContentSize(760, 700);
        // Counts store notifications, which is how the tests tell a saved change from one that is
        // only applied to the window.
        listener = store.addListener([this](const AppSettingsStore::Snapshot&) { ++updates; });
    }

    // The window with three sections of its own, as the settings content would build them.
    std::unique_ptr<SettingsWindowController>
    makeWindow(platform::CompositingState* compositing = nullptr, int sections = 3,
               int bodyHeight = 80) {
        SettingsWindowController::Content content;
        // The two ints are captured by value because the window calls this again on a scale
        // rebuild, long after makeWindow() has returned. Every rebuild therefore gives the same
        // number of sections and the same body height.
        content.buildSections = [this, sections, bodyHeight](SettingsWindowController& window) {
            ++builds;
            for (int i = 1; i <= sections; ++i) {
                // Section numbers start at 1 while sections() is indexed from 0, so section 2 is
                // sections()[1].
                SettingsSectionView* section = window.makeSection(
                    i, QStringLiteral("第 %1 节").arg(i), QStringLiteral("说明"));
                auto* body = new QWidget();
                body->setFixedHeight(bodyHeight);
                section->setBody(body);
            }
        };
        content.applyRecord = [this](SettingsWindowController&, const AppSettings& record) {
            applied.push_back(record.uiScale);
        };
        SettingsWindowController::Services services;
        // Delayed saves run on this queue, so a test decides exactly when they fall due by calling
        // advance().
        services.mainQueue = queue;
        services.compositing = compositing;
        return std::make_unique<SettingsWindowController>(
            store, test::settingsCallbacks([this](const AppSettings& record) {
                changes.push_back(record);
            }),
            services, content);
    }
    // Call this before makeWindow(). The counter is cleared afterwards so that preparing the store
    // does not look like a save made by the window.
    void setStoredScale(std::int64_t index) {
        store.update([index](AppSettings& record) { record.uiScale = index; });
        updates = 0;
    }

    // Declaration order matters from here to the store: the log needs the folder's path, and the
    // store is built on defaults and log, so it must come after both and be destroyed before them.
    platform::fake::TemporaryDirectory folder;
    LogFile log{folder.path() / "log.txt"};
    platform::fake::MemoryPreferences defaults;
    AppSettingsStore store{defaults, log};
    AppSettingsStore::ListenerID listener = 0;
    int updates = 0;
    int builds = 0;
    std::vector<AppSettings> changes;
    std::vector<std::int64_t> applied;
};

// The save falls due 300 ms after the last pick, not the first. The picks come at 0, 100 and 200
// ms, so the save is expected at 500 ms.
TEST_F(SettingsWindowTest, ThreeQuickPicksSaveOnceWithTheLastStep) {
    auto window = makeWindow();
    PaperScaleDotsView* dots = window->scaleDots();
    dots->onSelect(2);
    queue->advance(100ms);
    dots->onSelect(4);
    queue->advance(100ms);
    dots->onSelect(3);
    EXPECT_EQ(updates, 0) << "each pick applies at once but saves nothing";
    EXPECT_DOUBLE_EQ(SettingsTheme::uiScale(), 1.5);
    EXPECT_EQ(window->settings().uiScale, 3);
    // One build when the window was made, plus one for each of the picks 2, 4 and 3.
    EXPECT_EQ(builds, 4) << "built at each new step";

    // This reaches 499 ms on the test's clock. A delay still counted from the first pick would
    // have run out at 300 ms and shown up here.
    queue->advance(299ms);
    EXPECT_EQ(updates, 0);
    queue->advance(1ms);
    EXPECT_EQ(updates, 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].uiScale, 3);
    EXPECT_EQ(store.snapshot()->uiScale, 3);
    // Gives the two earlier picks time to show any save of their own.
    queue->advance(1s);
    EXPECT_EQ(updates, 1);
}

// The window took its copy of the settings before historyLimit changed. Saving that whole copy
// would undo the other change, so the commit may touch only uiScale in the record the store holds
// now.
TEST_F(SettingsWindowTest, CommitOnlySetsTheScaleOnTheCurrentRecord) {
    auto window = makeWindow();
    // Another holder changes a field while the window is open.
    store.update([](AppSettings& record) { record.historyLimit = 7; });
    // The outside edit notified the listener too, so the count starts again before the pick.
    updates = 0;
    window->scaleDots()->onSelect(1);
    queue->advance(300ms);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].historyLimit, 7) << "the window's older copy is not saved over it";
    EXPECT_EQ(store.snapshot()->historyLimit, 7);
    EXPECT_EQ(store.snapshot()->uiScale, 1);
}

// onCommit() saves at once instead of waiting out the delay. The later second of queue time must
// not save or report the same pick again.
TEST_F(SettingsWindowTest, SelectorCommitLeavesThePendingCommitNothingToDo) {
    auto window = makeWindow();
    window->scaleDots()->onSelect(5);
    window->scaleDots()->onCommit();
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(window->scaleCommitPending());
    queue->advance(1s);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(changes.size(), 1u);

    window->scaleDots()->onCommit(); // nothing pending
    EXPECT_EQ(updates, 1);
}

// With nothing stored the window starts at step 0, so this pick changes nothing: no rebuild, no
// save and no pending commit.
TEST_F(SettingsWindowTest, PickingTheStepInUseDoesNothing) {
    auto window = makeWindow();
    window->scaleDots()->onSelect(0);
    queue->advance(1s);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(window->scaleCommitPending());
}

TEST_F(SettingsWindowTest, BorderlessWindowWithItsSizesAtScaleTwo) {
    setStoredScale(5);
    // Replaces the 760 x 700 from SetUp() with its double, and must come before the window is
    // made.
    useContentSize(1520, 1400);
    auto window = makeWindow();
    PaperWindow* w = window->window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("禾鸢 · 设置"));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->size(), QSize(1520, 1400));
    // Twice the 640 x 512 minimum that applies at scale 1.
    EXPECT_EQ(w->minimumSize(), QSize(1280, 1024));
    EXPECT_EQ(window->scaleDots()->selectedIndex(), 5);
    // The button is 28 pt square, 36 pt from the right and 28 pt from the top, all doubled: x is
    // 1520 - 72 - 56 = 1392.
    EXPECT_EQ(window->closeButton()->geometry(), QRect(1520 - 72 - 56, 56, 56, 56));
    // The footer doubles; the top bar stays 2 pt high 1 pt below the top.
    EXPECT_EQ(window->scrollView()->geometry(), QRect(0, 3, 1520, 1400 - 96 - 3));
    EXPECT_EQ(window->sections().size(), 3u);
    EXPECT_FALSE(window->sections()[0]->isExpanded()) << "every section starts collapsed";
}

// The window follows the compositing manager in place: the content keeps its place and size
// while the shadow's margin comes and goes round it.
TEST_F(SettingsWindowTest, RoundedCornersAndAShadowOnlyWithACompositor) {
    // Declared before the window so that it outlives it, since the window follows its changes.
    platform::CompositingState compositing;
    auto window = makeWindow(&compositing);
    PaperWindow* w = window->window();
    // Measures the content on the screen rather than inside the window, because its position
    // within the window shifts as the shadow margin comes and goes.
    const auto contentOnScreen = [&] {
        return QRect(w->mapToGlobal(window->contentView()->pos()), window->contentView()->size());
    };
    const QRect placed = contentOnScreen();
    EXPECT_EQ(placed.size(), QSize(760, 700));
    // Covers the change in both directions, and returns to true to show that the margin comes back
    // without moving the content.
    for (const bool composited : {true, false, true}) {
        compositing.set(composited);
        const QRect content = window->contentView()->geometry();
        EXPECT_EQ(contentOnScreen(), placed) << composited;
        EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground)) << "chosen once, when made";
        const QImage image = render(w);
        const auto alpha = [&](QPoint at) { return qAlpha(image.pixel(at)); };
        EXPECT_EQ(alpha(content.center()), 255);
        if (!composited) {
            EXPECT_EQ(w->size(), content.size()) << "an opaque rectangle";
            EXPECT_EQ(w->minimumSize(), QSize(640, 512));
            for (const QPoint corner : {content.topLeft(), content.bottomRight()}) {
                EXPECT_EQ(alpha(corner), 255) << "square and opaque";
            }
            continue;
        }
        EXPECT_GT(content.left(), 0) << "room for the shadow";
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. Content 700 high
        // starting at row 20 has bottom() 719 and ends at 720.
        EXPECT_GT(w->height(), content.bottom() + 1);
        EXPECT_GT(w->width(), content.right() + 1);
        // The minimum grows by the same margin as the window, so the content itself can still
        // shrink to 640 x 512.
        EXPECT_EQ(w->minimumSize(), QSize(640, 512) + (w->size() - content.size()));
        EXPECT_LT(alpha(content.topLeft()), 255) << "the corner is rounded";
        const QPoint belowContent(content.center().x(), content.bottom() + 4);
        EXPECT_GT(alpha(belowContent), 0) << "the shadow falls under the window";
        // The shadow has to fade out completely before the window's outer corner, or its edge
        // would show as a cut.
        EXPECT_EQ(alpha(QPoint(0, 0)), 0);
    }
}

// Scale 2 would ask for at least 1280 x 1024, more than the 1232 x 752 available in both
// directions, so the minimum is cut down to the available size.
TEST_F(SettingsWindowTest, LeastSizeNeverExceedsWhatTheScreenLeaves) {
    setStoredScale(5);
    useContentSize(1232, 752); // scale 2 on a 1280 x 800 screen
    auto window = makeWindow();
    EXPECT_EQ(window->window()->size(), QSize(1232, 752));
    EXPECT_EQ(window->window()->minimumSize(), QSize(1232, 752));
}

TEST_F(SettingsWindowTest, AccordionOpensOneSectionAtATime) {
    auto window = makeWindow();
    const auto& sections = window->sections();
    sections[1]->onToggle();
    EXPECT_TRUE(sections[1]->isExpanded());
    sections[2]->onToggle();
    EXPECT_FALSE(sections[1]->isExpanded());
    EXPECT_TRUE(sections[2]->isExpanded());
    sections[2]->onToggle();
    for (SettingsSectionView* section : sections) {
        EXPECT_FALSE(section->isExpanded()) << "tapping the open one closes all";
    }
}

TEST_F(SettingsWindowTest, ScaleChangeRebuildsAndKeepsWhatWasOpen) {
    auto window = makeWindow();
    activate(window->window());
    window->sections()[1]->onToggle();
    window->presentDetailSheet(
        new SettingsDetailSheet(QStringLiteral("标题"), QStringLiteral("副标题"), {}));
    window->scaleDots()->setFocus(Qt::TabFocusReason);
    // A QPointer becomes null when its object is deleted, so it can be tested after the rebuild,
    // where a raw pointer would dangle.
    QPointer<SettingsSectionView> old = window->sections()[1];

    AppSettings record = window->settings();
    record.uiScale = 1;
    window->applySettings(record);
    window->applySettings(record);
    EXPECT_EQ(builds, 2) << "the same step twice builds once";
    EXPECT_TRUE(!old || !old->isVisible()) << "the old content is out of the window at once";
    // deleteLater() only posts an event. No event loop is running here, so the deferred deletes
    // are delivered by asking for that event type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old) << "and deleted once the event that asked for it is over";
    // This is a new object at the same index: the open state is carried over by position, not by
    // widget.
    EXPECT_TRUE(window->sections()[1]->isExpanded());
    EXPECT_EQ(window->window()->focusWidget(), window->scaleDots());
    EXPECT_EQ(window->detailSheet(), nullptr) << "the sheet goes with the old content";
    EXPECT_EQ(window->window()->size(), QSize(760, 700)) << "the computed size is set for the test";
    EXPECT_EQ(applied.back(), 1);

    // Out-of-range steps are clamped.
    record.uiScale = 9;
    window->applySettings(record);
    EXPECT_DOUBLE_EQ(SettingsTheme::uiScale(), 2.0);
    EXPECT_EQ(window->scaleDots()->selectedIndex(), 5);
    record.uiScale = -1;
    window->applySettings(record);
    EXPECT_DOUBLE_EQ(SettingsTheme::uiScale(), 1.0);
    EXPECT_EQ(window->scaleDots()->selectedIndex(), 0);
}

TEST_F(SettingsWindowTest, SheetReplacesTheOpenOneAndIsForgottenWhenClosed) {
    auto window = makeWindow();
    int firstCloses = 0;
    auto* first = new SettingsDetailSheet(QStringLiteral("一"), QStringLiteral("副标题"), {},
                                          [&] { ++firstCloses; });
    QPointer<SettingsDetailSheet> firstAlive(first);
    window->presentDetailSheet(first);
    int secondCloses = 0;
    auto* second = new SettingsDetailSheet(QStringLiteral("二"), QStringLiteral("副标题"),
                                           {new DetailNoteRow(QStringLiteral("说明"))},
                                           [&] { ++secondCloses; });
    window->presentDetailSheet(second);
    // Reading first is still valid here because its deletion is deferred. After the next line only
    // firstAlive may be used.
    EXPECT_EQ(first->parentWidget(), nullptr) << "out of the window at once";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(firstAlive);
    EXPECT_EQ(firstCloses, 0) << "a replaced sheet is not closed by the user";
    EXPECT_EQ(window->detailSheet(), second);
    EXPECT_EQ(second->parentWidget(), window->contentView());

    // Unlike being replaced, closing runs the sheet's callback, and the window drops its pointer
    // to the sheet.
    second->closeSheet();
    EXPECT_EQ(secondCloses, 1);
    EXPECT_EQ(window->detailSheet(), nullptr);
}

TEST_F(SettingsWindowTest, CloseButtonAndEscapeHideTheWindowWhichKeepsItsContent) {
    auto window = makeWindow();
    activate(window->window());
    QPointer<SettingsSectionView> section = window->sections()[0];
    static_cast<QAbstractButton*>(window->closeButton())->click();
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_TRUE(section);

    window->showWindow();
    // Showing a window is asynchronous, so the test waits until it is active before sending it a
    // key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    press(window->window(), Qt::Key_Escape);
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_EQ(builds, 1);
}

// A section opened low in the window is scrolled into view: its end when it fits, its top
// (clear of the page's fading edge) when it does not; a section already in view stays put.
// While the page is scrolled its top edge fades and the close button stands on paper.
TEST_F(SettingsWindowTest, AnOpenedSectionIsBroughtIntoViewAndTheScrolledPageKeepsItsEdge) {
    // Six sections with bodies 260 high make the page overflow the view once a low section is
    // opened, so there is something to scroll.
    auto window = makeWindow(nullptr, 6, 260);
    activate(window->window());
    layoutPass();
    QScrollBar* bar = window->scrollView()->verticalScrollBar();
    // Returns a section's top and bottom relative to the visible area. A top at 500 on the page
    // with the bar at 120 gives 380.
    const auto place = [&](int number) {
        SettingsSectionView* section = window->sections()[std::size_t(number - 1)];
        const int top = section->mapTo(window->scrollView()->widget(), QPoint()).y();
        return std::pair(top - bar->value(), top - bar->value() + section->height());
    };
    // The page's top edge, below its fade, never runs through a section's header.
    const auto expectNoHeaderCut = [&] {
        if (bar->value() == 0) {
            return; // the page's own top: nothing above it, no fade
        }
        const int edge = bar->value() + int(SettingsWindowController::kPageTopFade);
        EXPECT_FALSE(edge > 0 && edge < window->pageHeader()->height()) << "the brand header cut";
        for (SettingsSectionView* section : window->sections()) {
            const int top = section->mapTo(window->scrollView()->widget(), QPoint()).y();
            // Both comparisons are strict, so an edge exactly at a header's top or bottom is
            // allowed. For a header from 300 to 360, an edge at 320 fails while 300 and 360 pass.
            EXPECT_FALSE(edge > top && edge < top + section->headerView()->height())
                << "cut " << edge - top << " into its header";
        }
    };
    const auto open = [&](int number) {
        window->sections()[std::size_t(number - 1)]->onToggle();
        // The new heights must be laid out before the queued work runs, because scrolling a
        // section into view depends on them.
        layoutPass();
        queue->runPending();
        expectNoHeaderCut();
    };
    const int visible = window->scrollView()->viewport()->height();
    const int fade = int(SettingsWindowController::kPageTopFade);
    EXPECT_FALSE(window->pageTopFades());
    EXPECT_FALSE(window->closeButtonIsBacked());

    open(1);
    EXPECT_EQ(bar->value(), 0) << "in view already";
    open(5);
    auto [top, bottom] = place(5);
    EXPECT_GE(top, fade) << "its header whole, under the fading edge";
    EXPECT_LE(bottom, visible) << "its end above the footer";
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(window->pageTopFades());
    EXPECT_TRUE(window->closeButtonIsBacked());

    // Taller than the view: its header goes to the top.
    window->sections()[5]->body()->setFixedHeight(2 * visible);
    open(6);
    std::tie(top, bottom) = place(6);
    // One pixel of slack allows for rounding.
    EXPECT_NEAR(top, fade, 1);
    EXPECT_GT(bottom, visible);
    // Back to one low in the page, and closed again: every stop leaves the headers whole.
    open(4);
    // The second call toggles section 4 shut. The page gets shorter, which can move the scroll
    // position, so the header check runs again.
    open(4);

    // Fade and button backing follow the scroll position alone: section 4's toggles are over, and
    // going back to 0 must clear both.
    bar->setValue(0);
    EXPECT_FALSE(window->pageTopFades());
    EXPECT_FALSE(window->closeButtonIsBacked());
}

// Escape closes the innermost thing first: a help tip, then a sheet, then the window.
TEST_F(SettingsWindowTest, EscapeClosesTheTipThenTheSheetThenTheWindow) {
    auto window = makeWindow();
    activate(window->window());
    auto* help = new PaperHelpButton(QStringLiteral("帮助"), window->sections()[0]);
    help->show();
    int sheetCloses = 0;
    window->presentDetailSheet(new SettingsDetailSheet(QStringLiteral("表"), QStringLiteral("说明"),
                                                       {new DetailNoteRow(QStringLiteral("行"))},
                                                       [&] { ++sheetCloses; }));
    help->showTooltip();
    ASSERT_NE(help->tooltipView(), nullptr);
    // Puts the focus on the window itself, so that Escape is handled there and not by a widget
    // inside the tip or the sheet.
    window->window()->setFocus();

    // One key press may close one layer only, so the sheet and the window are checked as well as
    // the tip.
    press(window->window(), Qt::Key_Escape);
    EXPECT_EQ(help->tooltipView(), nullptr) << "the tip went first";
    EXPECT_EQ(sheetCloses, 0);
    EXPECT_TRUE(window->window()->isVisible());

    press(window->window(), Qt::Key_Escape);
    EXPECT_EQ(sheetCloses, 1);
    EXPECT_EQ(window->detailSheet(), nullptr);
    EXPECT_TRUE(window->window()->isVisible());

    press(window->window(), Qt::Key_Escape);
    EXPECT_FALSE(window->window()->isVisible());
}

} // namespace
