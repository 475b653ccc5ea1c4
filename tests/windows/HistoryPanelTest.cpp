/*
 * Drives the recent-jumps panel through its controller and checks what the built widgets show: row
 * placement, texts, colours, closing and the send link. Tests pass a list, a limit and no anchor
 * to show(), then read the labels, rows and layout figures back. Two hand-moved time sources are
 * at work: the fixture's queue fires the closing timer, while the clock supplies the closing
 * stamp, so a test that needs both has to advance both.
 */
#include "WindowsFixture.h"
#include "ui/PaperPrimaryButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "windows/HistoryPanelController.h"
#include "windows/TrayPanel.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace nerevo;
using namespace nerevo::test;
using namespace std::chrono_literals;

namespace {

// Makes rows that can be told apart by index: entry 3 is named 股票3 with code 600003. They all
// carry the same date, and lastSucceeded keeps its default, which the tests overwrite where the
// outcome of a jump matters.
std::vector<JumpHistoryEntry> entries(int count) {
    std::vector<JumpHistoryEntry> list;
    for (int i = 0; i < count; ++i) {
        JumpHistoryEntry entry;
        entry.name = "股票" + std::to_string(i);
        entry.code = std::to_string(600000 + i);
        entry.market = "SH";
        entry.date = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
        list.push_back(entry);
    }
    return list;
}

// The name, detail and time labels of a row, in that order.
QList<PaperLabel*> labels(HistoryRowView* row) {
    // Direct children only, so a label nested deeper in the row would not shift the positions that
    // the tests index as 0, 1 and 2.
    return row->findChildren<PaperLabel*>(Qt::FindDirectChildrenOnly);
}

} // namespace

class HistoryPanelTest : public ControlsTest {
protected:
    // The controller works on the fixture's queue and clock, so nothing closes by itself while a
    // test runs; time passes only when the test advances it.
    std::unique_ptr<HistoryPanelController> panel(double scale = 1) {
        return std::make_unique<HistoryPanelController>(scale, *queue, clock);
    }
    platform::fake::ManualClock clock;
};

// The offscreen screen is 600 points high: at scale 2 the ten rows do not fit and scroll, and at
// scale 6 no room is left for the list at all.
TEST_F(HistoryPanelTest, LaysOutOneOrTwoColumnsOfAtMostTenRows) {
    struct Case {
        int entries;
        std::int64_t limit;
        double scale;
        int shown;
        int columns;
        QString title;
    };
    // The rows shown are the entries cut to the limit, with a limit under 1 counting as 1, and
    // then to twenty. With 5 entries and limit 0 one row is left, yet the title still prints the
    // limit as given, "1 / 0". With 25 of 25 the title says 25 although 20 rows are built.
    const Case cases[] = {
        {1, 50, 1, 1, 1, QStringLiteral("最近跳转　1 / 50 条")},
        {10, 50, 1, 10, 1, QStringLiteral("最近跳转　10 / 50 条")},
        {11, 50, 1, 11, 2, QStringLiteral("最近跳转　11 / 50 条")},
        // The title counts beyond the twenty shown.
        {25, 25, 1, 20, 2, QStringLiteral("最近跳转　25 / 25 条")},
        {5, 1, 1, 1, 1, QStringLiteral("最近跳转　1 / 1 条")},
        {5, 0, 1, 1, 1, QStringLiteral("最近跳转　1 / 0 条")},
        {25, 25, 2, 20, 2, QStringLiteral("最近跳转　25 / 25 条")},
        {25, 25, 6, 20, 2, QStringLiteral("最近跳转　25 / 25 条")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, limit " + std::to_string(c.limit) +
                     ", scale " + std::to_string(c.scale));
        auto p = panel(c.scale);
        p->show(entries(c.entries), c.limit, std::nullopt);
        const double s = c.scale;
        // The extra point in the two-column width is the divider's: 601 at scale 1 and 1201 at
        // scale 2.
        const double expectedWidth = c.columns == 2 ? 600 * s + 1 : 300 * s;
        EXPECT_DOUBLE_EQ(p->width(), expectedWidth);
        EXPECT_EQ(p->panel()->width(), int(expectedWidth));
        EXPECT_EQ(p->titleLabel()->text(), c.title);
        EXPECT_EQ(p->footerLabel()->text(), QStringLiteral("最多 %1 条 · 点一下再跳").arg(c.limit));
        ASSERT_EQ(int(p->rows().size()), c.shown);
        // Two points go to the panel's sides and, with two columns, one more to the divider. At
        // scale 1 that gives d = 599 and columns of (599 - 1) / 2 = 299; a single column is 298.
        const double d = expectedWidth - 2;
        const double column = c.columns == 2 ? (d - 1) / 2 : d;
        for (int i = 0; i < c.shown; ++i) {
            const QRect frame = p->rows()[std::size_t(i)]->geometry();
            // Rows fill the first column downwards before the second begins, so i / 10 is the
            // column and i % 10 the place in it. At scale 1 row 10 sits at x = 1 * (299 + 1) = 300
            // and y = 0, just past the divider at x = 299.
            EXPECT_EQ(frame.x(), int(std::lround((i / 10) * (column + (c.columns == 2)))));
            EXPECT_EQ(frame.y(), int(std::lround((i % 10) * p->rowHeight())));
            EXPECT_EQ(frame.width(), int(std::lround(column - 1)));
            EXPECT_EQ(labels(p->rows()[std::size_t(i)])[0]->text(),
                      QString::fromStdString("股票" + std::to_string(i)));
        }
        ASSERT_EQ(p->divider() != nullptr, c.columns == 2);
        if (p->divider()) {
            // The divider runs the full height of the content, not of the visible list, so it
            // reaches the last row when the list scrolls.
            EXPECT_EQ(p->divider()->geometry(), QRect(int(std::lround(column)), 0, 1,
                                                      int(std::lround(p->layout().contentHeight))));
        }
        const auto& layout = p->layout();
        // Zero is allowed, since at scale 6 the header and footer use up the screen; a negative
        // height would mean the space left was not clamped.
        EXPECT_GE(layout.listHeight, 0);
        EXPECT_LE(layout.listHeight, layout.contentHeight);
        EXPECT_EQ(layout.showsVerticalScroller, c.scale > 1);
        EXPECT_EQ(p->scrollView()->height(), int(std::lround(layout.listHeight)));
        EXPECT_GT(p->panel()->height(), 0);
        EXPECT_EQ(p->panel()->height(), int(std::ceil(p->headerHeight() + p->footerHeight() + 4 +
                                                      2 * 0.5 + layout.listHeight)));
    }
}

// Only an explicit failure changes a row. Row 1 is marked as succeeded and row 2 keeps the
// default, and both must show the bare code and the faint time. The expected time comes from
// clockText on the same date, so no time of day is written into the test.
TEST_F(HistoryPanelTest, AFailedLastJumpShowsTheNoteAndTheDangerTime) {
    auto list = entries(3);
    list[0].lastSucceeded = false;
    list[1].lastSucceeded = true;
    auto p = panel();
    p->show(list, 50, std::nullopt);
    const std::string time = clockText(list[0].date);
    const auto failed = labels(p->rows()[0]);
    EXPECT_EQ(failed[1]->text(), QStringLiteral("600000.SH　·　上次没跳过去"));
    EXPECT_EQ(failed[2]->text(), QString::fromStdString(time));
    EXPECT_TRUE(sameToken(&failed[2]->color(), SettingsTheme::danger()));
    for (int i : {1, 2}) {
        const auto plain = labels(p->rows()[std::size_t(i)]);
        EXPECT_EQ(plain[1]->text(), QString::fromStdString(list[std::size_t(i)].code + ".SH"));
        EXPECT_TRUE(sameToken(&plain[2]->color(), SettingsTheme::textFaint()));
    }
}

// The same controller is shown three times, which also proves that each show builds the list and
// the link anew: first a title without entries, then both, then entries without a title. The link
// needs both to exist.
TEST_F(HistoryPanelTest, WithoutEntriesTheHintAndNoListOrLink) {
    auto p = panel();
    p->remoteSendTitle = "最近这只发到另一台";
    p->show({}, 50, std::nullopt);
    EXPECT_EQ(p->titleLabel()->text(), QStringLiteral("最近跳转"));
    EXPECT_EQ(p->footerLabel()->text(), QStringLiteral("右键托盘图标可打开控制台。"));
    EXPECT_EQ(p->scrollView(), nullptr);
    EXPECT_EQ(p->sendLink(), nullptr);
    EXPECT_DOUBLE_EQ(p->width(), 300);

    // With an entry the link is there, and sends the newest after closing.
    std::vector<JumpHistoryEntry> sent;
    // The visibility check runs inside the callback because the order matters here: the panel must
    // already be closed when the entry is handed over.
    p->onSendLatest = [&](const JumpHistoryEntry& entry) {
        EXPECT_FALSE(p->isVisible());
        sent.push_back(entry);
    };
    const auto list = entries(3);
    p->show(list, 50, std::nullopt);
    ASSERT_NE(p->sendLink(), nullptr);
    EXPECT_EQ(p->sendLink()->text(), QStringLiteral("最近这只发到另一台"));
    p->sendLink()->onTap();
    EXPECT_EQ(sent, std::vector<JumpHistoryEntry>{list[0]});

    p->remoteSendTitle.reset();
    p->show(list, 50, std::nullopt);
    EXPECT_EQ(p->sendLink(), nullptr);
}

// On the queue's time the shows come at 0 s and 10 s. The first timer would have fired at 20 s,
// but the panel is still open at 29 s and closes at 30 s, twenty seconds after the second show.
TEST_F(HistoryPanelTest, EveryShowRestartsTheTwentySecondClose) {
    auto p = panel();
    p->show(entries(2), 50, std::nullopt);
    queue->advance(10s);
    clock.advance(10s);
    p->show(entries(2), 50, std::nullopt);
    queue->advance(19s);
    EXPECT_TRUE(p->isVisible()) << "29 s after the first show";
    queue->advance(1s);
    EXPECT_FALSE(p->isVisible());
    const auto closedAt = p->lastClosedAt();
    ASSERT_TRUE(closedAt);

    // The clock moves on first, so that a second stamp would differ from the first and be noticed.
    clock.advance(5s);
    p->close();
    EXPECT_EQ(p->lastClosedAt(), closedAt) << "a hidden panel is left as it was";
}

TEST_F(HistoryPanelTest, EscClosesAndAPanelGoneLeavesItsTimerHarmless) {
    auto p = panel();
    p->show(entries(1), 50, std::nullopt);
    p->panel()->cancel();
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(p->lastClosedAt());

    p->show(entries(1), 50, std::nullopt);
    // The controller is destroyed with its twenty-second timer still pending. Advancing the queue
    // past that point must not touch the destroyed object; there is no value left to compare.
    p.reset();
    queue->advance(30s);
}

// A row's two lines stand clear of the hairline along its bottom, with the list's padding
// (8 × s) above and below them, and the title is as large as the names it heads.
TEST_F(HistoryPanelTest, ARowsLinesStandClearOfItsRule) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto p = panel(scale);
        auto list = entries(2);
        list[0].lastSucceeded = false;
        p->show(list, 50, std::nullopt);
        // Lets pending layout work finish before the label geometry is read.
        QCoreApplication::processEvents();
        for (HistoryRowView* row : p->rows()) {
            const QList<PaperLabel*> lines = labels(row);
            ASSERT_EQ(lines.size(), 3);
            const int rule = row->height() - 1;
            // QRect::bottom() is the last row of pixels inside the label, hence the + 1 below to
            // get its lower edge. Each bound gives one point for rounding: at scale 2 the name
            // starts at 15 or lower, and the detail ends at least 15 above the rule.
            EXPECT_GE(lines[0]->geometry().top(), std::floor(8 * scale) - 1);
            EXPECT_LE(lines[1]->geometry().bottom() + 1, rule - std::floor(8 * scale) + 1);
            EXPECT_LT(lines[0]->geometry().bottom(), lines[1]->geometry().top());
        }
        EXPECT_GE(p->titleLabel()->font().pointSizeF(),
                  labels(p->rows()[0])[0]->font().pointSizeF());
    }
}

// Writes twelve pictures, three row counts by two appearances by two scales, for looking at by
// eye; the only check is that each one is saved. The counts are a single row, a full column and
// the first row of a second column. The first entry is a failed jump, so the note and the danger
// colour appear in each picture.
TEST_F(HistoryPanelTest, ReviewScreenshots) {
    // Saving an image does not create missing folders, so the folder has to exist first.
    QDir().mkpath(screenshotFolder());
    for (const int count : {1, 10, 11}) {
        auto list = entries(count);
        list[0].lastSucceeded = false;
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            for (const double scale : {1.0, 2.0}) {
                auto p = panel(scale);
                p->remoteSendTitle = "最近这只发到另一台";
                p->show(list, 50, std::nullopt);
                QCoreApplication::processEvents();
                // The pointer over the second row, where there is one.
                if (p->rows().size() > 1) {
                    hover(p->rows()[1]);
                }
                const QString name = QStringLiteral("%1/recent-jumps-%2-%3-%4x.png")
                                         .arg(screenshotFolder())
                                         .arg(count)
                                         .arg(appearance == Appearance::dark ? "dark" : "light")
                                         .arg(QString::number(scale, 'f', 1));
                EXPECT_TRUE(render(p->panel()).save(name)) << name.toStdString();
            }
        }
    }
}
