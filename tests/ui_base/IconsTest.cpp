#include "ui/base/UIIcons.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

using namespace nerevo;
using namespace nerevo::UIIcons;

namespace {

std::size_t countOf(const Icon& icon, std::size_t kind) {
    std::size_t n = 0;
    for (const Command& c : icon.commands) {
        n += c.index() == kind ? 1 : 0;
    }
    return n;
}

template <typename F>
void forEachPoint(const Icon& icon, F f) {
    for (const Command& c : icon.commands) {
        if (const auto* m = std::get_if<Move>(&c)) {
            f(m->x, m->y);
        } else if (const auto* l = std::get_if<Line>(&c)) {
            f(l->x, l->y);
        } else if (const auto* b = std::get_if<Cubic>(&c)) {
            f(b->x1, b->y1);
            f(b->x2, b->y2);
            f(b->x, b->y);
        }
    }
}

TEST(UIIcons, EveryIconHasItsNameAndCommandCount) {
    const std::map<std::string, std::size_t> expected{
        {"pin", 23},         {"x", 4},          {"ban", 8},      {"circle-help", 12},
        {"chevron-down", 3}, {"chevron-up", 3}, {"history", 12}, {"settings", 56},
        {"pause", 4},        {"play", 4},       {"power", 6},    {"window-panes", 20},
        {"laptop", 7}};
    std::map<std::string, std::size_t> actual;
    for (const Icon* icon : all()) {
        actual[std::string(icon->name)] = icon->commands.size();
        EXPECT_EQ(icon->viewBox, 24) << icon->name;
        ASSERT_FALSE(icon->commands.empty());
        EXPECT_TRUE(std::holds_alternative<Move>(icon->commands.front())) << icon->name;
        forEachPoint(*icon, [&](double px, double py) {
            EXPECT_TRUE(px >= 0 && px <= 24 && py >= 0 && py <= 24) << icon->name;
        });
    }
    EXPECT_EQ(actual, expected);
}

TEST(UIIcons, OpenStrokesAndClosedShapes) {
    constexpr std::size_t move = 0, close = 3;
    EXPECT_EQ(countOf(x, move), 2u); // two separate strokes
    EXPECT_EQ(countOf(x, close), 0u);
    EXPECT_TRUE(std::holds_alternative<Close>(play.commands.back()));
    EXPECT_EQ(countOf(UIIcons::pause, move), 2u);
    EXPECT_EQ(countOf(power, move), 2u); // the stem and the open ring
    EXPECT_EQ(countOf(power, close), 0u);
    EXPECT_EQ(countOf(settings, close), 2u);
}

TEST(UIIcons, DesignedIconsKeepTheMarginOfTheSet) {
    for (const Icon* icon : {&UIIcons::pause, &UIIcons::play, &UIIcons::power,
                             &UIIcons::windowPanes, &UIIcons::laptop}) {
        forEachPoint(*icon, [&](double px, double py) {
            EXPECT_TRUE(px >= 2 && px <= 22 && py >= 2 && py <= 22) << icon->name;
        });
    }
}

TEST(UIIcons, FitCentresTheViewBoxInTheInsetRectangle) {
    const UIRect inset = strokeInsetRect({0, 0, 40, 20}, 2);
    EXPECT_EQ(inset, (UIRect{1, 1, 38, 18}));
    const FitTransform fit = iconFit(24, inset);
    EXPECT_DOUBLE_EQ(fit.unit, 0.75);
    EXPECT_DOUBLE_EQ(fit.dx - inset.x, 10);
    EXPECT_DOUBLE_EQ(fit.dy, 1);

    const FitTransform tall = iconFit(24, {5, 5, 12, 48});
    EXPECT_DOUBLE_EQ(tall.unit, 0.5);
    EXPECT_DOUBLE_EQ(tall.dx, 5);
    EXPECT_DOUBLE_EQ(tall.dy, 5 + 18);

    const FitTransform none = iconFit(0, {5, 5, 12, 48});
    EXPECT_EQ(none.unit, 1);
    EXPECT_EQ(none.dx, 0);
    EXPECT_EQ(none.dy, 0);
}

} // namespace
