#include "CardFixtures.h"
#include "card/base/PinnedCardGeometry.h"
#include "card/base/ResultCardLabels.h"
#include "card/base/ResultCardLayout.h"

#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
using nerevo::test::hit;
namespace Layout = nerevo::ResultCardLayout;
using Layout::TextRole;

namespace {

// Widths by text; anything else measures 1 per byte, too little to matter.
struct Widths {
    std::map<std::string, double> table;
    mutable int calls = 0;
    double operator()(TextRole, std::string_view text) const {
        ++calls;
        const auto found = table.find(std::string(text));
        return found != table.end() ? found->second : double(text.size());
    }
};

std::vector<StockHit> hits(int count, const std::string& firstName = "甲") {
    std::vector<StockHit> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(hit(std::to_string(600000 + i), i == 0 ? firstName : "乙"));
    }
    return list;
}

double width(const std::vector<StockHit>& all, bool keyboard, double scale, const Widths& widths,
             AppSettings settings = {}) {
    const std::span<const StockHit> rows(all.data(), std::min<std::size_t>(all.size(), 10));
    return Layout::fittedCardWidth(rows, int(all.size()), keyboard, scale, settings, "同花顺",
                                   std::cref(widths));
}

} // namespace

TEST(ResultCardLayoutTest, WidthWithoutRowsIsTheWidestCard) {
    const Widths widths;
    EXPECT_EQ(width({}, true, 1, widths), 302);
    EXPECT_EQ(width({}, true, 1.25, widths), 378);
    EXPECT_EQ(width({}, true, 2, widths), 604);
    EXPECT_EQ(widths.calls, 0) << "nothing is measured";
}

TEST(ResultCardLayoutTest, WidthFollowsTheNameLine) {
    struct Case {
        int hits;
        bool keyboard;
        double scale;
        double nameWidth;
        double width;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{
             {1, true, 1, 200, 252, "one hit: number column 8"},
             {2, false, 1, 200, 252, "no keyboard navigation: number column 8"},
             {2, true, 1, 200, 274, "number badges: 30"},
             {1, true, 1.25, 250, 311, "number column 8 at 1.25"},
             {2, true, 1.25, 250, 341, "number badges at 1.25: 37.5"},
             {2, false, 2, 400, 488, "number column 8 at 2"},
             {2, true, 2, 400, 540, "number badges at 2: 60"},
             {1, false, 1, 400, 302, "a long name: at most 302"},
             {1, false, 1.25, 10, 275, "short names: at least 220 × s"},
         }) {
        Widths widths;
        widths.table["长名"] = c.nameWidth;
        EXPECT_EQ(width(hits(c.hits, "长名"), c.keyboard, c.scale, widths), c.width) << c.what;
    }
}

TEST(ResultCardLayoutTest, WidthMakesRoomForTheCodeLineBadgeAndNotThisButton) {
    const std::vector<StockHit> one = hits(1);
    Widths widths;
    widths.table[ResultCardLabels::codeLine(one[0])] = 200;
    widths.table[ResultCardLabels::detail(one[0])] = 200;
    // 8 + code + 6 × s + badge + 8 × s + 2 + 6, plus 36 × s.
    EXPECT_EQ(width(one, false, 2, widths), 72 + 8 + 200 + 12 + 200 + 16 + 2 + 6);
    AppSettings notThis;
    notThis.showNotThis = true;
    Widths narrower;
    narrower.table[ResultCardLabels::codeLine(one[0])] = 80;
    narrower.table[ResultCardLabels::detail(one[0])] = 80;
    EXPECT_EQ(width(one, false, 1, narrower, notThis), 36 + 8 + 80 + 6 + 80 + 8 + 32 + 6);

    Widths named;
    named.table["长名"] = 200;
    EXPECT_EQ(width(hits(1, "长名"), false, 1, named, notThis), 36 + 8 + 200 + 2 + 6 + 20)
        << "the not-this button keeps its room beside the name too";
    AppSettings scrolling;
    scrolling.resultCardOverflowMode = ResultCardOverflowMode::scroll;
    EXPECT_EQ(width(hits(1, "长名"), false, 1, named, scrolling), 36 + 8 + 200 + 2 + 18);
}

TEST(ResultCardLayoutTest, WidthMeasuresLaterPagesRangeHeadersAndTheFooter) {
    Widths widths;
    widths.table["21–21 只"] = 200;
    widths.table["1–10 只"] = 290;
    EXPECT_EQ(width(hits(21), true, 1, widths), 36 + 200 + 8)
        << "eleven hits or more: the later pages' headers count, the first page's never";

    Widths header;
    header.table[ResultCardLabels::header(3)] = 180;
    EXPECT_EQ(width(hits(3), true, 1, header), 36 + 30 + 180 + 8);

    Widths footer;
    footer.table[ResultCardLabels::footerHint(hits(3), 3, true, "同花顺")] = 200;
    EXPECT_EQ(width(hits(3), true, 1, footer), 36 + 200 + 8);
}

TEST(ResultCardLayoutTest, HeightLimit) {
    EXPECT_DOUBLE_EQ(Layout::cardHeightLimit(std::nullopt, 1.25), 700);
    EXPECT_DOUBLE_EQ(Layout::cardHeightLimit(platform::Rect{0, 0, 1440, 100}, 1), 60);
    EXPECT_DOUBLE_EQ(Layout::cardHeightLimit(platform::Rect{0, 0, 1440, 500}, 1), 452);
    EXPECT_DOUBLE_EQ(Layout::cardHeightLimit(platform::Rect{0, 0, 1440, 875}, 1), 560);
    EXPECT_DOUBLE_EQ(Layout::cardHeightLimit(platform::Rect{0, 0, 1280, 800}, 2), 704);
}

TEST(ResultCardLayoutTest, ShownHeightKeepsToTheLeastAndTheCap) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double measured, cap, scale, expected;
    };
    for (const Case& c : {Case{200, 560, 1, 200}, Case{0, 560, 1, 60}, Case{inf, 560, 2, 120},
                          Case{nan, 560, 1.5, 90}, Case{-5, 560, 1, 60}, Case{900, 560, 1, 560},
                          Case{30, 40, 1, 60}, Case{200, 40, 2, 120}}) {
        EXPECT_DOUBLE_EQ(Layout::shownCardHeight(c.measured, c.cap, c.scale), c.expected)
            << c.measured << " cap " << c.cap << " at " << c.scale;
    }
}

TEST(ResultCardLayoutTest, TargetLabel) {
    int asked = 0;
    auto running = [&asked](std::optional<std::string> title) {
        return [&asked, title] {
            ++asked;
            return title;
        };
    };
    AppSettings settings;
    settings.jumpPreference = JumpPreference::xueqiu;
    EXPECT_EQ(Layout::targetLabel(settings, running("同花顺")), "雪球");
    settings.jumpPreference = JumpPreference::tencent;
    EXPECT_EQ(Layout::targetLabel(settings, running("同花顺")), "腾讯自选股");
    EXPECT_EQ(asked, 0) << "a quote site needs no application";
    settings.jumpPreference = JumpPreference::auto_;
    EXPECT_EQ(Layout::targetLabel(settings, running("同花顺")), "同花顺");
    EXPECT_EQ(Layout::targetLabel(settings, running(std::nullopt)), "雪球（浏览器）");
    settings.jumpPreference = JumpPreference::ths;
    settings.webSite = "tencent";
    EXPECT_EQ(Layout::targetLabel(settings, running(std::nullopt)), "腾讯自选股（浏览器）");
    EXPECT_EQ(Layout::targetLabel(settings, {}), "腾讯自选股（浏览器）");
}

TEST(ResultCardLayoutTest, RowsPerPage) {
    EXPECT_EQ(Layout::rowsPerPage(true, 100, 40, 1), 10);
    EXPECT_EQ(Layout::rowsPerPage(false, 100, 40, 1), 1) << "less than one row fits";
    EXPECT_EQ(Layout::rowsPerPage(false, 50, 40, 1), 1);
    EXPECT_EQ(Layout::rowsPerPage(false, 94 + 14 * 40, 40, 1), 10) << "room for 14";
    EXPECT_EQ(Layout::rowsPerPage(false, 94 + 5.5 * 40, 40, 1), 5);
    EXPECT_EQ(Layout::rowsPerPage(false, 2 * (94 + 4 * 40), 80, 2), 4);

    EXPECT_EQ(Layout::pageShowing(23, 25, 10), 2);
    EXPECT_EQ(Layout::pageShowing(11, 12, 5), 2);
    EXPECT_EQ(Layout::pageShowing(std::nullopt, 25, 10), 0);
    EXPECT_EQ(Layout::pageShowing(40, 25, 10), 2);
}

TEST(ResultCardLayoutTest, RowHeights) {
    EXPECT_DOUBLE_EQ(Layout::floatingRowHeight(18.5, 13, 1), 36);
    EXPECT_DOUBLE_EQ(Layout::floatingRowHeight(37, 26, 2), 72);
    EXPECT_DOUBLE_EQ(Layout::pinnedRowHeight(18.5, 1), 32);
    EXPECT_DOUBLE_EQ(Layout::pinnedRowHeight(37, 2), 64);
}

TEST(ResultCardLayoutTest, ScrollingListArithmetic) {
    const Layout::ListMetrics list{30, 1, 25}; // pitch 32
    const double viewport = PinnedCardGeometry::listViewportHeight(25, 10, 30, 2);
    EXPECT_DOUBLE_EQ(viewport, 318);
    EXPECT_DOUBLE_EQ(list.documentHeight(), 798);
    EXPECT_EQ(list.firstVisibleRow(7 * 32), 7);
    EXPECT_EQ(list.firstVisibleRow(-5), 0);
    EXPECT_EQ(list.firstVisibleRow(5000), 24);
    EXPECT_EQ(ResultCardLabels::scrollRangeLine(list.firstVisibleRow(224),
                                                list.lastVisibleRow(224, viewport), 25),
              "8–17 / 25");
    EXPECT_EQ(list.lastVisibleRow(480, viewport), 25);

    EXPECT_DOUBLE_EQ(list.pageScrollTop(0, 1, viewport, 798), 278);
    EXPECT_DOUBLE_EQ(list.pageScrollTop(480, 1, viewport, 798), 480) << "stays at the end";
    EXPECT_DOUBLE_EQ(list.pageScrollTop(0, -1, viewport, 798), 0) << "stays at the top";
    EXPECT_DOUBLE_EQ(list.pageScrollTop(10, 1, 60, 798), 50) << "at least 40 × s";

    struct Case {
        double top, document, viewport;
        std::optional<double> target;
    };
    for (const Case& c : std::vector<Case>{
             {47, 2000, 250, 32},
             {48, 2000, 250, 64}, // halves away from zero
             {48, 300, 250, 50},  // the end of the list
             {10, 200, 250, 0},   // a list that fits snaps back to 0
             {32.4, 2000, 250, std::nullopt},
             {64.5, 2000, 250, std::nullopt},
             {64.6, 2000, 250, 64},
             {0.6 * 32, 2000, 250, 32},
         }) {
        EXPECT_EQ(list.snappedTop(c.top, c.viewport, c.document), c.target) << c.top;
    }
}

TEST(ResultCardLayoutTest, ListViewport) {
    EXPECT_DOUBLE_EQ(PinnedCardGeometry::listViewportHeight(1, 10, 30, 2), 30);
    EXPECT_DOUBLE_EQ(PinnedCardGeometry::listViewportHeight(0, 10, 30, 2), 30);
    EXPECT_DOUBLE_EQ(PinnedCardGeometry::listViewportHeight(3, 10, 30, 2), 94);
    EXPECT_DOUBLE_EQ(PinnedCardGeometry::listViewportHeight(5, 1, 30, 2), 30);
}
