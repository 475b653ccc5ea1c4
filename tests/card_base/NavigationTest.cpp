#include "card/base/ResultCardNavigation.h"

#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
namespace N = nerevo::ResultCardNavigation;
using Range = N::Range;

TEST(ResultCardNavigationTest, PageCountsAndRanges) {
    EXPECT_EQ(N::pageCount(0, 10), 1);
    EXPECT_EQ(N::pageCount(-3, 10), 1);
    EXPECT_EQ(N::pageCount(25, 10), 3);
    EXPECT_EQ(N::pageCount(25, 5), 5);
    EXPECT_EQ(N::pageCount(25, 1), 25);
    EXPECT_EQ(N::pageCount(25, 0), 25) << "a size below 2 pages one hit at a time";
    EXPECT_EQ(N::pageCount(10, 10), 1);

    struct Case {
        int page, total, size;
        Range range;
    };
    for (const Case& c : std::vector<Case>{
             {0, 25, 10, {0, 10}},
             {1, 25, 10, {10, 20}},
             {5, 25, 10, {20, 25}}, // clamped to the last page
             {-1, 25, 10, {0, 10}},
             {0, 0, 10, {0, 0}},
             {3, 25, 0, {3, 4}},
             {2, 12, 5, {10, 12}},
         }) {
        EXPECT_EQ(N::pageRange(c.page, c.total, c.size), c.range)
            << "page " << c.page << " of " << c.total << " by " << c.size;
    }
}

TEST(ResultCardNavigationTest, NextSelectionNeverWraps) {
    struct Case {
        std::optional<int> current;
        int delta, page, total, size;
        bool scroll;
        std::optional<int> next;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, 1, 1, 25, 10, false, 10},
             {std::nullopt, -1, 1, 25, 10, false, 19},
             {std::nullopt, 1, 1, 25, 10, true, 0},
             {std::nullopt, -1, 1, 25, 10, true, 24},
             {std::nullopt, -1, 2, 25, 10, false, 24},
             {std::nullopt, 1, 1, 12, 5, false, 5},
             {3, -5, 0, 25, 10, false, 0},
             {23, 5, 2, 25, 10, false, 24},
             {5, 0, 0, 25, 10, false, 5},
             {std::nullopt, 0, 0, 25, 10, false, std::nullopt},
             {std::nullopt, 1, 0, 0, 10, false, std::nullopt},
             {4, 1, 0, 0, 10, true, 4},
         }) {
        EXPECT_EQ(N::nextSelection(c.current, c.delta, c.page, c.total, c.size, c.scroll), c.next)
            << "from " << c.current.value_or(-1) << " by " << c.delta;
    }
}

TEST(ResultCardNavigationTest, SelectionKeepsItsPlaceOnTheNewPage) {
    struct Case {
        std::optional<int> current;
        int page, total, size;
        std::optional<int> after;
    };
    for (const Case& c : std::vector<Case>{
             {13, 2, 25, 10, 23},
             {13, 2, 22, 10, 21}, // the short last page's last row
             {3, 1, 25, 10, 13},
             {std::nullopt, 1, 25, 10, std::nullopt},
             {3, 1, 0, 10, std::nullopt},
             // Pages of the card's own size: the fourth row of page 0 is the fourth of page 1.
             {3, 1, 12, 5, 8},
             {8, 2, 12, 5, 11},
             {0, 1, 3, 1, 1},
         }) {
        EXPECT_EQ(N::selectionAfterPageChange(c.current, c.page, c.total, c.size), c.after)
            << "from " << c.current.value_or(-1) << " to page " << c.page << " by " << c.size;
    }
}

TEST(ResultCardNavigationTest, DigitsRowsAndKeyLabels) {
    for (int digit = 1; digit <= 9; ++digit) {
        EXPECT_EQ(N::rowNumber(digit), digit);
        EXPECT_EQ(N::keyLabel(digit), std::to_string(digit));
    }
    EXPECT_EQ(N::rowNumber(0), 10);
    EXPECT_EQ(N::rowNumber(10), std::nullopt);
    EXPECT_EQ(N::rowNumber(-1), std::nullopt);
    EXPECT_EQ(N::keyLabel(10), "0");
    EXPECT_EQ(N::keyLabel(11), std::nullopt);
    EXPECT_EQ(N::keyLabel(0), std::nullopt);

    EXPECT_EQ(N::keyNumber(7, 7, 10), 1);
    EXPECT_EQ(N::keyNumber(16, 7, 10), 10);
    EXPECT_EQ(N::keyNumber(17, 7, 10), std::nullopt);
    EXPECT_EQ(N::keyNumber(6, 7, 10), std::nullopt);
    EXPECT_EQ(N::keyNumber(3, 3, 0), std::nullopt);
}
