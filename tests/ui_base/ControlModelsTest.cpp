// The state of the own controls without a toolkit: hover, press and focus, the slider's value,
// and where the parts of choice rows, settings rows, help tips and scale dots go.

#include "ui/base/ControlInteraction.h"
#include "ui/base/NumberSliderModel.h"
#include "ui/base/PaperKeys.h"
#include "ui/base/PaperLayouts.h"

#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;
namespace L = nerevo::PaperLayouts;
using Flow = nerevo::SettingsLayoutMetrics::ChoiceFlow;
using Ink = nerevo::ControlInteraction::Ink;

namespace {

TEST(ControlInteraction, DisablingClearsEveryFlagAndBlocksNewOnes) {
    ControlInteraction state;
    state.setHovering(true);
    state.setPressed(true);
    state.focusIn(FocusCause::keyboard);
    EXPECT_EQ(state.ink(), Ink::pressed);
    EXPECT_TRUE(state.setEnabled(false));
    EXPECT_FALSE(state.isHovering());
    EXPECT_FALSE(state.isPressed());
    EXPECT_FALSE(state.showsKeyboardFocus());
    EXPECT_EQ(state.ink(), Ink::disabled);

    EXPECT_FALSE(state.setHovering(true));
    EXPECT_FALSE(state.setPressed(true));
    EXPECT_FALSE(state.focusIn(FocusCause::keyboard));
    EXPECT_FALSE(state.isHovering() || state.isPressed() || state.showsKeyboardFocus());

    state.setEnabled(true);
    state.setHovering(true);
    EXPECT_EQ(state.ink(), Ink::hovered);
    state.setPressed(true);
    EXPECT_EQ(state.ink(), Ink::pressed); // pressed over hovered
    state.setPressed(false);
    state.setHovering(false);
    EXPECT_EQ(state.ink(), Ink::resting);
}

TEST(ControlInteraction, TheRingShowsOnlyForKeyboardFocus) {
    struct Case {
        FocusCause cause;
        bool ring;
    };
    for (const Case c : {Case{FocusCause::keyboard, true}, Case{FocusCause::pointer, false},
                         Case{FocusCause::program, false}}) {
        ControlInteraction state;
        state.focusIn(c.cause);
        EXPECT_EQ(state.showsKeyboardFocus(), c.ring) << int(c.cause);
    }

    // The window losing and regaining activation keeps the focused control as it was.
    ControlInteraction state;
    state.focusIn(FocusCause::keyboard);
    EXPECT_FALSE(state.focusOut(FocusCause::windowActivation));
    EXPECT_FALSE(state.focusIn(FocusCause::windowActivation));
    EXPECT_TRUE(state.showsKeyboardFocus());
    // A click elsewhere, or focus moving on, takes the ring away.
    EXPECT_TRUE(state.focusOut(FocusCause::pointer));
    EXPECT_FALSE(state.showsKeyboardFocus());
    ControlInteraction clicked;
    clicked.focusIn(FocusCause::pointer);
    clicked.focusIn(FocusCause::windowActivation);
    EXPECT_FALSE(clicked.showsKeyboardFocus());
}

TEST(PaperKey, ReturnSpaceAndKeypadEnterActivate) {
    EXPECT_TRUE(PaperKey::activates(36));
    EXPECT_TRUE(PaperKey::activates(49));
    EXPECT_TRUE(PaperKey::activates(76));
    EXPECT_FALSE(PaperKey::activates(PaperKey::escape));
    EXPECT_FALSE(PaperKey::activates(PaperKey::tab));
}

TEST(NumberSliderModel, CreationCorrectsTheRangeStepAndDecimals) {
    const NumberSliderModel inverted(5, 1, 1, 0, 3);
    EXPECT_EQ(inverted.maximum(), 5);
    EXPECT_EQ(inverted.value(), 5);
    EXPECT_EQ(inverted.snapped(-100), 5);
    EXPECT_EQ(inverted.fraction(), 0); // an empty range

    const NumberSliderModel noStep(0, 10, -1, 1, 3.14159);
    EXPECT_EQ(noStep.step(), 0);
    EXPECT_DOUBLE_EQ(noStep.value(), 3.1); // only clamped and rounded
    EXPECT_EQ(noStep.snapped(12), 10);

    const NumberSliderModel whole(0, 10, 1, -2, 3);
    EXPECT_EQ(whole.decimals(), 0);
    EXPECT_EQ(whole.fixedText(3.0), "3");
    EXPECT_EQ(NumberSliderModel(0, 1, 0.05, 2).fixedText(0.25), "0.25");
    EXPECT_EQ(NumberSliderModel(0, 1, 0, 40).fixedText(0.5).size(), 42u); // no fixed buffer
}

TEST(NumberSliderModel, ATrackPositionSnapsToTheStepGrid) {
    NumberSliderModel model(0, 1, 0.05, 2);
    // A 120-wide slider at scale 1: the knob's centre runs from 5.5 to 114.5.
    const double x = 5.5 + 0.333 * 109;
    const std::optional<double> proposed = model.valueAt(x, 120, 1);
    ASSERT_TRUE(proposed);
    EXPECT_TRUE(model.setValue(*proposed));
    EXPECT_DOUBLE_EQ(model.value(), 0.35); // 6.66 steps go to 7
    EXPECT_EQ(model.fixedText(model.value()), "0.35");
    EXPECT_DOUBLE_EQ(model.knobCentre(120, 1), 5.5 + 0.35 * 109);

    EXPECT_EQ(model.valueAt(-50, 120, 1), 0); // clamped to the track's ends
    EXPECT_EQ(model.valueAt(500, 120, 1), 1);
    EXPECT_EQ(model.valueAt(4, 8, 1), std::nullopt); // narrower than its 11-pt knob
    EXPECT_EQ(model.valueAt(4, 11, 1), std::nullopt);
    EXPECT_TRUE(model.valueAt(4, 22, 2) == std::nullopt); // the knob grows with the scale
}

TEST(NumberSliderModel, SettingTheValueAlreadyThereChangesNothing) {
    NumberSliderModel model(0, 10, 1, 0, 4);
    EXPECT_FALSE(model.setValue(4));
    EXPECT_FALSE(model.setValue(4.2)); // snaps back to 4
    EXPECT_TRUE(model.setValue(4.6));
    EXPECT_EQ(model.value(), 5);
}

TEST(NumberSliderModel, KeysMoveByStepsPagesAndToTheEnds) {
    NumberSliderModel model(0, 5, 0.5, 1, 1);
    EXPECT_EQ(model.valueForKey(PaperKey::pageUp), 3.5);
    EXPECT_EQ(model.valueForKey(PaperKey::pageDown), -1.5); // snapping clamps it later
    EXPECT_EQ(model.valueForKey(PaperKey::rightArrow), 1.5);
    EXPECT_EQ(model.valueForKey(PaperKey::upArrow), 1.5);
    EXPECT_EQ(model.valueForKey(PaperKey::leftArrow), 0.5);
    EXPECT_EQ(model.valueForKey(PaperKey::downArrow), 0.5);
    EXPECT_EQ(model.valueForKey(PaperKey::home), 0);
    EXPECT_EQ(model.valueForKey(PaperKey::end), 5);
    EXPECT_EQ(model.valueForKey(PaperKey::returnKey), std::nullopt);
    model.setValue(4);
    EXPECT_EQ(model.snapped(*model.valueForKey(PaperKey::pageUp)), 5);
}

TEST(NumberSliderModel, AGestureCommitsOnlyWhenTheValueMoved) {
    NumberSliderModel model(0, 10, 1, 0, 4);
    EXPECT_FALSE(model.endGesture()); // no drag
    model.beginGesture();
    EXPECT_EQ(model.gestureStartValue(), 4);
    model.setValue(7);
    model.setValue(4); // back where it started
    EXPECT_FALSE(model.endGesture());
    EXPECT_EQ(model.gestureStartValue(), std::nullopt);
    model.beginGesture();
    model.setValue(6);
    EXPECT_TRUE(model.endGesture());
    EXPECT_FALSE(model.endGesture());
}

TEST(NumberSliderModel, ReadoutCandidatesLeaveOutExcludedValues) {
    const NumberSliderModel model(0, 20, 1, 0, 7);
    EXPECT_EQ(model.readoutCandidates({}), (std::vector<double>{7, 0, 20}));
    const double minimum[] = {1e-10};
    EXPECT_EQ(model.readoutCandidates(minimum), (std::vector<double>{7, 20}));
    const double all[] = {0, 7, 20};
    EXPECT_EQ(model.readoutCandidates(all), (std::vector<double>{10}));
}

TEST(ChoiceLayout, RowsWrapAndASingleCompleteRowAlignsTrailing) {
    const double widths[] = {60, 60, 60};
    const Flow twoRows(widths, 2, 10, 130);
    EXPECT_EQ(twoRows.rowStarts, (std::vector<std::size_t>{0, 2}));
    const auto frames = L::choiceButtonFrames(twoRows, widths, 10, 24, 130);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (UIRect{0, 0, 60, 24}));
    EXPECT_EQ(frames[1], (UIRect{70, 0, 60, 24}));
    EXPECT_EQ(frames[2], (UIRect{0, 24, 60, 24})); // left-aligned second row
    EXPECT_EQ(L::choiceContentWidth(twoRows, widths, 10, 12, 130), 130);

    const Flow oneRow(widths, 2, 10, 210);
    const auto trailing = L::choiceButtonFrames(oneRow, widths, 10, 24, 300);
    EXPECT_EQ(trailing[0].x, 100);
    EXPECT_EQ(trailing[2].maxX(), 300);
    EXPECT_EQ(L::choiceContentWidth(oneRow, widths, 10, 12, 210), 200);
    // A view narrower than its row keeps the row at x 0.
    EXPECT_EQ(L::choiceButtonFrames(oneRow, widths, 10, 24, 150)[0].x, 0);
}

TEST(ChoiceLayout, OverflowHidesTheThirdRowAndCountsTheEllipsis) {
    const double widths[] = {50, 50, 50, 50, 50};
    const Flow flow(widths, 2, 10, 125);
    EXPECT_TRUE(flow.overflow);
    EXPECT_EQ(flow.visibleCount, 4u);
    const auto frames = L::choiceButtonFrames(flow, widths, 10, 20, 125);
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3], (UIRect{60, 20, 50, 20})); // rows of overflow start at the left
    // The last row, the gap and "…" need 110 + 10 + 4.
    EXPECT_EQ(L::choiceContentWidth(flow, widths, 10, 4, 125), 124);
    EXPECT_EQ(L::choiceContentWidth(flow, widths, 10, 12, 125), 125); // never past maxWidth

    const Flow none({}, 2, 10, 100);
    EXPECT_EQ(L::choiceContentWidth(none, {}, 10, 12, 100), 0);
    EXPECT_TRUE(L::choiceButtonFrames(none, {}, 10, 20, 100).empty());
}

L::SettingsRowParts row(double scale = 1) {
    L::SettingsRowParts parts;
    parts.width = 400 * scale;
    parts.height = 32 * scale;
    parts.scale = scale;
    parts.title = {100 * scale, 18 * scale};
    return parts;
}

TEST(SettingsRowLayout, ALoneToggleSitsInTheColumnAtTheEdge) {
    for (double s : {1.0, 2.0}) {
        L::SettingsRowParts parts = row(s);
        parts.toggles = {{24 * s, 24 * s}};
        const L::SettingsRowFrames frames = L::settingsRowFrames(parts);
        ASSERT_EQ(frames.toggles.size(), 1u);
        EXPECT_EQ(frames.toggles[0], (UIRect{400 * s - 34 * s, 4 * s, 34 * s, 24 * s})) << s;
        EXPECT_EQ(frames.leader.maxX(), frames.toggles[0].x - 4 * s);
        EXPECT_EQ(frames.leader.x, 108 * s);
        EXPECT_EQ(frames.leader.height, 1);
        EXPECT_EQ(frames.title, (UIRect{0, 7 * s, 100 * s, 18 * s}));
    }
}

TEST(SettingsRowLayout, OtherControlsEndBeforeTheToggleColumnLessTheirInset) {
    L::SettingsRowParts parts = row();
    parts.others = {{100, 24}};
    parts.toggles = {{24, 24}};
    const L::SettingsRowFrames frames = L::settingsRowFrames(parts);
    EXPECT_EQ(frames.others[0].maxX(), 366); // 34 before the edge
    EXPECT_EQ(frames.leader.maxX(), 262);

    // A link's 2-pt inset lets its text end exactly at the row's edge.
    L::SettingsRowParts link = row();
    link.others = {{40, 24}, {60, 24}};
    link.lastOtherInset = 2;
    const L::SettingsRowFrames linked = L::settingsRowFrames(link);
    EXPECT_EQ(linked.others[1].maxX(), 402);
    EXPECT_EQ(linked.others[0].maxX() + 16, linked.others[1].x);

    // Two toggles: the other controls end before the whole column.
    L::SettingsRowParts two = row();
    two.others = {{50, 24}};
    two.toggles = {{24, 24}, {24, 24}};
    const L::SettingsRowFrames column = L::settingsRowFrames(two);
    EXPECT_EQ(column.toggles[0].x, 332);
    EXPECT_EQ(column.others[0].maxX(), 332);
}

TEST(SettingsRowLayout, WithoutControlsTheLeaderRunsNearlyToTheEdge) {
    const L::SettingsRowFrames frames = L::settingsRowFrames(row());
    EXPECT_EQ(frames.leader.maxX(), 396);
    EXPECT_TRUE(frames.others.empty() && frames.toggles.empty());
}

TEST(SettingsRowLayout, ALongTitleGivesWayAndTheHelpButtonFollowsIt) {
    L::SettingsRowParts parts = row();
    parts.title = {500, 18};
    parts.help = UISize{16, 16};
    parts.toggles = {{24, 24}};
    const L::SettingsRowFrames frames = L::settingsRowFrames(parts);
    // 366 - 4 (leader gap) - 8 (leader start) - 4 - 16 (help).
    EXPECT_EQ(frames.title.width, 334);
    EXPECT_EQ(frames.help->x, 338);
    EXPECT_EQ(frames.leader.width, 0);
    EXPECT_EQ(frames.toggles[0].width, 34); // the controls keep their width

    L::SettingsRowParts fits = row();
    fits.help = UISize{16, 16};
    const L::SettingsRowFrames helped = L::settingsRowFrames(fits);
    EXPECT_EQ(helped.help->x, 104);
    EXPECT_EQ(helped.help->y, 8);
    EXPECT_EQ(helped.leader.x, 128);
}

TEST(TooltipPlacement, AboveTheButtonUnlessThereIsNoRoom) {
    const UISize content{400, 300};
    const UISize tip{80, 30};
    EXPECT_EQ(L::tooltipFrame({100, 100, 16, 16}, tip, content), (UIRect{68, 64, 80, 30}));
    // Near the top: below the button.
    EXPECT_EQ(L::tooltipFrame({100, 2, 16, 16}, tip, content), (UIRect{68, 24, 80, 30}));
    // Near the right edge: 8 pt inside it; near the left edge: 8 pt from it.
    EXPECT_EQ(L::tooltipFrame({390, 100, 16, 16}, tip, content).maxX(), 392);
    EXPECT_EQ(L::tooltipFrame({0, 100, 16, 16}, tip, content).x, 8);
    // In a content area smaller than the tip and its margins: 8 from the left and the bottom.
    const UIRect cramped = L::tooltipFrame({10, 2, 16, 16}, tip, {50, 20});
    EXPECT_EQ(cramped.x, 8);
    EXPECT_EQ(cramped.maxY(), 20 - 8);
}

TEST(CenteredActionRow, ContentIsCentredAndShrunkToTheRow) {
    EXPECT_EQ(L::centeredContentFrame({300, 40}, {100, 21}), (UIRect{100, 10, 100, 21}));
    EXPECT_EQ(L::centeredContentFrame({100, 40}, {150, 20}), (UIRect{0, 10, 100, 20}));
}

TEST(ScaleDots, StepTextsAndSize) {
    const char* labels[] = {"100%", "110%", "125%", "150%", "175%", "200%"};
    for (long i = 0; i < 6; ++i) {
        EXPECT_EQ(L::ScaleDots::stepLabel(i), labels[i]);
    }
    EXPECT_EQ(L::ScaleDots::stepLabel(-1), "100%");
    EXPECT_EQ(L::ScaleDots::stepLabel(9), "200%");
    EXPECT_EQ(L::ScaleDots::stepAccessibilityValue(2), "125%（第 3 档，共 6 档）");
    EXPECT_EQ(L::ScaleDots::stepAccessibilityValue(40), "200%（第 6 档，共 6 档）");
    EXPECT_EQ(L::ScaleDots::preferredSize(1), (UISize{76, 24}));
    EXPECT_EQ(L::ScaleDots::preferredSize(2), (UISize{144, 48}));
}

TEST(ScaleDots, HitTestPicksTheNearestDotWithinHalfAPitch) {
    const UISize bounds{76, 24};
    // Centres at 8, 20, 32, 44, 56, 68.
    EXPECT_EQ(L::ScaleDots::dotCentreX(0, 76, 1), 8);
    EXPECT_EQ(L::ScaleDots::dotCentreX(5, 76, 1), 68);
    struct Case {
        double x, y;
        std::optional<std::size_t> dot;
    };
    const Case cases[] = {
        {20, 12, 1},    {26, 12, 1}, // halfway: the left dot
        {26.01, 12, 2}, {74, 12, 5}, {74.01, 12, std::nullopt}, {1.99, 12, std::nullopt},
        {44, 0, 3},     {44, 24, 3}, {44, 24.01, std::nullopt}, {44, -0.5, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L::ScaleDots::dotIndex(c.x, c.y, bounds, 1), c.dot) << c.x << ',' << c.y;
    }
    // 24 apart from 12 at scale 2: 48 is halfway between the second and third.
    EXPECT_EQ(L::ScaleDots::dotIndex(48, 24, {144, 48}, 2), 1u);
    EXPECT_EQ(L::ScaleDots::dotIndex(48.5, 24, {144, 48}, 2), 2u);
}

} // namespace
