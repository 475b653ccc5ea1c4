/*
 * Checks the palette and the UI rule tables as plain data, with no window made. The colour tests
 * run from parsing hex text, through picking a light or dark value, to measuring contrast between
 * palette pairs, so a parsing failure can also show up in the later ones. The preference tests
 * cover stored text, raw values and picker positions, which have to agree with one another. The
 * table tests walk the rules in declared order and then pin single entries, so reordering or
 * extending a table means changing the expected values here as well.
 */
#include "ui/base/PaperPalette.h"
#include "ui/base/UISpecTables.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// Dividing by 255.0 keeps the fraction that integer division would drop: 0x7A is 122, giving about
// 0.478, and 255 gives exactly 1. Alpha is fixed at 1, so an expected colour built here is opaque.
SrgbColor rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

TEST(HexColor, ReadsSixDigitsWithOptionalSignAndBlanks) {
    struct Case {
        const char* text;
        std::optional<SrgbColor> expected;
    };
    // The refused texts each get past a simpler check. "+7A4C2" has six characters, so a length
    // test alone would let it through, and "##7A4C28" still has seven once one sign is gone.
    // Blanks are dropped at the ends only, which is why the one inside "7A 4C28" makes the text
    // invalid.
    const Case cases[] = {
        {"#7A4C28", rgb(0x7A, 0x4C, 0x28)},
        {"7A4C28", rgb(0x7A, 0x4C, 0x28)},
        {" \n#7a4c28\t\r\n", rgb(0x7A, 0x4C, 0x28)},
        {"#000000", rgb(0, 0, 0)},
        {"#FFFFFF", rgb(255, 255, 255)},
        {"#7A4C2", std::nullopt},    // five digits
        {"#7A4C2G", std::nullopt},   // letter outside A-F
        {"#7A4C28FF", std::nullopt}, // alpha is not part of the format
        {"##7A4C28", std::nullopt},  // only one sign is taken off
        {"+7A4C2", std::nullopt},    // a sign is not a digit
        {"7A 4C28", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quotes in the message make an empty text or stray blanks visible when a case fails.
        EXPECT_EQ(hexColor(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(PaperColorPair, PicksByAppearanceAndGivesClearForBadValues) {
    const PaperColorPair pair{"#FAF7F0", "1c1a16"};
    EXPECT_EQ(pair.color(Appearance::light), rgb(0xFA, 0xF7, 0xF0));
    EXPECT_EQ(pair.color(Appearance::dark), rgb(0x1C, 0x1A, 0x16));

    // Two ways to be bad: five digits for light, and six characters with a Z for dark.
    const PaperColorPair broken{"#12345", "#12345Z"};
    // Alpha 0 is what tells this from black, which parses to the same three channels with alpha 1.
    // A bad value therefore draws nothing instead of a black patch.
    const SrgbColor clear{0, 0, 0, 0};
    EXPECT_EQ(broken.color(Appearance::light), clear);
    EXPECT_EQ(broken.color(Appearance::dark), clear);
}

TEST(PaperPalette, EveryPairIsAColourInBothAppearancesUnderItsOwnName) {
    std::set<std::string_view> names;
    for (const auto& [name, pair] : PaperPalette::all) {
        // insert reports false in second when the name is already in the set, so a pair listed
        // twice under one name fails here.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(hexColor(pair->light)) << name;
        EXPECT_TRUE(hexColor(pair->dark)) << name;
    }
    // Pins the size of the palette: adding or removing a pair means changing this number.
    EXPECT_EQ(names.size(), 27u);
    // Addresses are compared, not colours, so the list has to point at the palette's own pairs; an
    // equal copy would fail.
    EXPECT_EQ(PaperPalette::all.front().pair, &PaperPalette::primary);
    EXPECT_EQ(PaperPalette::all.back().pair, &PaperPalette::noticeInk);
}

// The contrast ratio of two opaque colours (WCAG 2: relative luminances, plus 0.05 each).
double contrast(const SrgbColor& a, const SrgbColor& b) {
    // The three weights add up to 1, so black gives 0 and white gives 1. Alpha is not read, which
    // is why both colours must be opaque.
    const auto luminance = [](const SrgbColor& c) {
        const auto linear = [](double v) {
            // Dark channels take the straight segment and the rest the power curve. 0x0A is
            // 0.0392, below the limit, and becomes 0.0392 / 12.92 = 0.0030; 0x0B is 0.0431 and
            // goes through pow.
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top whichever argument it is, so the ratio is never below 1.
    // Black on white gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text colour is readable on every surface it is drawn on, 4.5:1, and the marks a control
// is seen by (a field's or a scale dot's ring, the selected dot, the focus ring) stand out 3:1,
// in both appearances.
TEST(PaperPalette, TextAndControlsMeetTheirContrastInBothAppearances) {
    namespace P = PaperPalette;
    using Surfaces = std::vector<const PaperColorPair*>;
    const Surfaces panels{&P::paper, &P::paperRaised, &P::softFill};
    // The panels plus the hover fill. An ink listed with this set must stay readable while the
    // surface under it is lit, which is a stricter demand than the panels alone.
    const Surfaces hovered{&P::paper, &P::paperRaised, &P::softFill, &P::hoverFill};
    struct Case {
        const char* name;
        const PaperColorPair& ink;
        Surfaces on;
        double least;
    };
    const Case cases[] = {
        {"textStrong", P::textStrong, hovered, 4.5},
        {"textBody", P::textBody, hovered, 4.5},
        {"textMuted", P::textMuted, hovered, 4.5},
        {"textSecondary", P::textSecondary, hovered, 4.5},
        {"textFaint", P::textFaint, hovered, 4.5}, // section numbers under a lit header
        {"paperAccent", P::paperAccent, panels, 4.5},
        {"primary", P::primary, {&P::paper, &P::paperRaised, &P::primarySoft}, 4.5},
        {"danger", P::danger, hovered, 4.5},
        {"success", P::success, panels, 4.5},
        {"warning", P::warning, panels, 4.5},
        {"noticeInk", P::noticeInk, {&P::noticeFill}, 4.5},
        {"textSecondary on notices", P::textSecondary, {&P::noticeFill}, 4.5},
        {"onAccent", P::onAccent, {&P::primary}, 4.5},
        {"fieldBorder", P::fieldBorder, {&P::paper, &P::paperRaised, &P::fieldFill}, 3},
        {"selected dot", P::paperAccent, {&P::paper}, 3},
        {"focus ring", P::primary, panels, 3},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Case& c : cases) {
            for (const PaperColorPair* surface : c.on) {
                // Ink and surface are resolved for the same appearance; a light ink is never
                // measured against a dark surface.
                const double ratio = contrast(c.ink.color(appearance), surface->color(appearance));
                // A failed expectation does not end the loops, so one run reports every pair that
                // falls short, with its ratio.
                EXPECT_GE(ratio, c.least)
                    << c.name << " on " << surface->light << "/" << surface->dark << " ("
                    << (appearance == Appearance::dark ? "dark" : "light") << "): " << ratio;
            }
        }
    }
}

TEST(AppearancePreference, StoredTextIsReadStrictly) {
    struct Case {
        const char* stored;
        AppearancePreference parsed;
        std::size_t choice;
    };
    // Only the exact lower-case words count. Another case, a leading blank or a trailing newline
    // falls back to system, at position 0; unlike the hex colours, nothing is trimmed.
    const Case cases[] = {
        {"light", AppearancePreference::light, 1},    {"dark", AppearancePreference::dark, 2},
        {"system", AppearancePreference::system, 0},  {"Light", AppearancePreference::system, 0},
        {"DARK", AppearancePreference::system, 0},    {" dark", AppearancePreference::system, 0},
        {"light\n", AppearancePreference::system, 0}, {"", AppearancePreference::system, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseAppearancePreference(c.stored), c.parsed) << '"' << c.stored << '"';
        EXPECT_EQ(appearanceChoiceIndex(c.stored), c.choice) << '"' << c.stored << '"';
    }
}

TEST(AppearancePreference, RawValuesNamesAndChoices) {
    for (AppearancePreference p : kAllAppearancePreferences) {
        EXPECT_EQ(appearancePreferenceFromRaw(toRaw(p)), p);
    }
    EXPECT_EQ(toRaw(AppearancePreference::system), "system");
    // Where parseAppearancePreference falls back to system, this conversion reports unknown text
    // as nullopt, so a caller can tell it from a stored "system".
    EXPECT_EQ(appearancePreferenceFromRaw("Dark"), std::nullopt);
    EXPECT_EQ(appearancePreferenceFromRaw(""), std::nullopt);

    // Following the system names no appearance of its own, hence nullopt and not light or dark.
    EXPECT_EQ(appearanceName(AppearancePreference::system), std::nullopt);
    EXPECT_EQ(appearanceName(AppearancePreference::light), Appearance::light);
    EXPECT_EQ(appearanceName(AppearancePreference::dark), Appearance::dark);

    // A picked position outside the three choices is clamped, and what is stored is a raw value.
    EXPECT_EQ(toRaw(appearanceForChoice(-4)), "system");
    EXPECT_EQ(toRaw(appearanceForChoice(1)), "light");
    EXPECT_EQ(toRaw(appearanceForChoice(9)), "dark");
}

TEST(UISpecTable, OneRulePerControlAndStateInDeclaredOrder) {
    const auto rules = UISpec::stateRules();
    // An assert, because the loops below index rules by a running counter and would read past the
    // end of a shorter table.
    ASSERT_EQ(rules.size(), UISpec::allControls.size() * UISpec::allStates.size());
    std::size_t i = 0;
    for (UISpec::Control control : UISpec::allControls) {
        for (UISpec::State state : UISpec::allStates) {
            // The states vary fastest: a rule sits at control position x number of states + state
            // position.
            const UISpec::StateRule& rule = rules[i++];
            EXPECT_EQ(rule.control, control);
            EXPECT_EQ(rule.state, state);
            // Compares addresses: the lookup has to return the very element of the table that
            // stateRules exposes, not an equal copy.
            EXPECT_EQ(UISpec::stateRule(control, state), &rule);
            // A state either does not apply, has no defined look, or says how it looks.
            const bool describesLook = rule.ink || rule.underline || rule.surface || rule.ring ||
                                       rule.accent || rule.alpha;
            // Exactly one of the three may hold. A rule with both an naReason and an ink adds up
            // to 2, and a rule left blank adds up to 0; both fail.
            EXPECT_EQ(int(rule.naReason.has_value()) + int(rule.undefinedReason.has_value()) +
                          int(describesLook),
                      1)
                << UISpec::toRaw(control) << ' ' << UISpec::toRaw(state);
        }
    }
}

TEST(UISpecTable, RulesThatControlsDependOn) {
    using namespace UISpec;
    const auto* disabledLink = stateRule(Control::settingsHotkeyValue, State::disabled);
    EXPECT_EQ(disabledLink->ink, Token::textMuted);
    // The muted ink alone marks the link as disabled; fading it as well would lower its contrast
    // further.
    EXPECT_EQ(disabledLink->alpha, 1.0);

    const auto* hoverToggle = stateRule(Control::settingsToggle, State::hover);
    EXPECT_EQ(hoverToggle->ink, Token::primaryHover);
    EXPECT_FALSE(hoverToggle->underline); // the underline keeps its selected colour
    EXPECT_TRUE(stateRule(Control::settingsChoice, State::normal)->naReason);

    const auto* idleNotThis = stateRule(Control::resultNotThis, State::normal);
    EXPECT_EQ(idleNotThis->alpha, ResultRow::notThisIdleAlphaLight);
    EXPECT_EQ(idleNotThis->alphaDark, ResultRow::notThisIdleAlphaDark);
    EXPECT_EQ(stateRule(Control::resultRow, State::pressed)->alpha, ResultRow::pressedAlpha);
    EXPECT_EQ(stateRule(Control::resultNumberBadge, State::disabled)->alpha,
              ResultRow::badgeInactiveAlpha);

    std::vector<std::pair<Control, State>> undefined;
    for (const StateRule* rule : undefinedStateRules()) {
        undefined.emplace_back(rule->control, rule->state);
    }
    const std::vector<std::pair<Control, State>> expected{
        {Control::settingsScaleDots, State::pressed},
        {Control::settingsScaleDots, State::focus},
        {Control::settingsScaleDots, State::disabled},
        {Control::resultNotThis, State::pressed},
        {Control::resultNotThis, State::focus}};
    // Vector equality checks order and length too, so a rule that becomes undefined, or gains a
    // look, must be changed in the expected list at its place in table order.
    EXPECT_EQ(undefined, expected);
}

TEST(UISpecTable, RawValuesRoundTrip) {
    for (UISpec::State s : UISpec::allStates) {
        // Getting every state back also proves that no two share a raw text, since one text can
        // only lead to one state.
        EXPECT_EQ(UISpec::stateFromRaw(UISpec::toRaw(s)), s);
    }
    for (UISpec::Control c : UISpec::allControls) {
        EXPECT_EQ(UISpec::controlFromRaw(UISpec::toRaw(c)), c);
    }
    EXPECT_EQ(UISpec::toRaw(UISpec::Control::settingsScaleDots), "settings.scaleDots");
    EXPECT_EQ(UISpec::toRaw(UISpec::InvariantID::IFOCUSVISIBLE), "I-FOCUS-VISIBLE");
    EXPECT_EQ(UISpec::invariantFromRaw("I-ESC-CONSISTENT"), UISpec::InvariantID::IESCCONSISTENT);
    EXPECT_EQ(UISpec::tokenFromRaw("paperAccent"), UISpec::Token::paperAccent);
    // The enumerator's spelling is not a raw value: raw control names carry a dotted prefix, as in
    // "settings.scaleDots".
    EXPECT_EQ(UISpec::controlFromRaw("settingsToggle"), std::nullopt);
}

TEST(UISpecTable, RowLayoutsRunFromLeadingToTrailingEdge) {
    const auto specs = UISpec::rowSpecs();
    // Stops the test before the fixed positions 0 to 3 are read from a shorter list.
    ASSERT_EQ(specs.size(), 4u);
    EXPECT_EQ(specs[0].id, "settings.row.valueOnly");
    EXPECT_EQ(specs[1].fields.back().name, "toggleColumn");
    EXPECT_EQ(specs[1].fields.back().width, "34s");
    EXPECT_EQ(specs[2].window, "result-card");
    EXPECT_EQ(specs[3].fields.size(), 1u);
    for (const UISpec::RowSpec& spec : specs) {
        EXPECT_EQ(spec.parity, "aligned");
        for (std::size_t i = 0; i < spec.fields.size(); ++i) {
            // Order counts from 1 while i counts from 0: the first field has order 1, the second
            // 2. A gap, a repeat or a swapped pair fails.
            EXPECT_EQ(spec.fields[i].order, int(i) + 1) << spec.id;
        }
    }
}

} // namespace
