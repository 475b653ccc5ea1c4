#pragma once

// Design tables of the own controls: how each control looks in each state, how settings rows and
// result-card rows are built from leading to trailing edge, and the few numbers the result card
// and the scale picker read at run time. The controls follow these rules in their drawing code;
// the tables are kept as data so that reviews and tests can read them.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nerevo::UISpec {

enum class State { normal, hover, pressed, focus, disabled, selected, unselected, loading };
inline constexpr std::array<State, 8> allStates{State::normal,     State::hover,    State::pressed,
                                                State::focus,      State::disabled, State::selected,
                                                State::unselected, State::loading};

// Each names the colour token of the theme with the same name.
enum class Token {
    fieldBorder,
    hoverFill,
    onAccent,
    paperAccent,
    paperLine,
    primary,
    primaryHover,
    primaryPressed,
    primarySoft,
    softFill,
    textMuted,
    textStrong
};

enum class Control {
    settingsHotkeyValue,
    settingsToggle,
    settingsChoice,
    settingsSlider,
    settingsScaleDots,
    settingsPrimaryButton,
    resultRow,
    resultNotThis,
    resultNumberBadge
};
inline constexpr std::array<Control, 9> allControls{
    Control::settingsHotkeyValue, Control::settingsToggle,    Control::settingsChoice,
    Control::settingsSlider,      Control::settingsScaleDots, Control::settingsPrimaryButton,
    Control::resultRow,           Control::resultNotThis,     Control::resultNumberBadge};

enum class InvariantID {
    ISCROLLBIND,
    IRIGHTEDGESCALE,
    IFOCUSVISIBLE,
    IASYNCORIGIN,
    IESCCONSISTENT
};

std::string_view toRaw(State state);
std::string_view toRaw(Token token);
std::string_view toRaw(Control control);
std::string_view toRaw(InvariantID id);
std::optional<State> stateFromRaw(std::string_view raw);
std::optional<Token> tokenFromRaw(std::string_view raw);
std::optional<Control> controlFromRaw(std::string_view raw);
std::optional<InvariantID> invariantFromRaw(std::string_view raw);

struct StateRule {
    Control control;
    State state;
    std::optional<Token> ink{};
    std::optional<Token> underline{};
    std::optional<Token> surface{};
    std::optional<Token> ring{};
    std::optional<Token> accent{};
    std::optional<double> alpha{};     // the whole control, dark too unless alphaDark is given
    std::optional<double> alphaDark{}; // the whole control in the dark appearance
    std::optional<std::string_view> naReason{};
    std::optional<std::string_view> undefinedReason{};
    std::optional<std::string_view> note{};
};

// One row per control and state, controls and states in their declared order.
std::span<const StateRule> stateRules();
// The first row of the control and state.
const StateRule* stateRule(Control control, State state);
// The rows for which the look is left undefined, in table order.
std::vector<const StateRule*> undefinedStateRules();

struct RowField {
    int order = 0;
    std::string_view name;
    std::string_view role;
    std::string_view width;  // "intrinsic", "flex", or n x scale written "ns"
    std::string_view yields; // which part gives way first when the row is too narrow
    std::string_view note;
};

struct RowSpec {
    std::string_view id;
    std::string_view window;
    std::span<const RowField> fields;
    std::string_view parity;
};

// The settings rows (value only, value plus toggle) and the result card's row and footer.
std::span<const RowSpec> rowSpecs();

inline constexpr std::array<double, 6> scaleSteps{1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
// Diameters in points, multiplied by the scale at use.
inline constexpr std::array<double, 6> scaleDotDiameters{3, 4, 5, 6, 7, 8};

namespace ResultRow {
inline constexpr double pressedAlpha = 0.86;
inline constexpr double notThisIdleAlphaLight = 0.22;
inline constexpr double notThisIdleAlphaDark = 0.42;
inline constexpr double badgeInactiveAlpha = 0.25;
} // namespace ResultRow

} // namespace nerevo::UISpec
