#include "core/HotkeyBinding.h"

#include "core/KeyNames.h"

#include <utility>

namespace nerevo {

namespace {

struct KeyName {
    std::string_view name;
    std::uint32_t keyCode;
};

// The standard virtual key codes of the keyboard layout the stored texts were written for.
constexpr KeyName kKeyNames[] = {
    {"A", 0},      {"B", 11},     {"C", 8},    {"D", 2},     {"E", 14},     {"F", 3},
    {"G", 5},      {"H", 4},      {"I", 34},   {"J", 38},    {"K", 40},     {"L", 37},
    {"M", 46},     {"N", 45},     {"O", 31},   {"P", 35},    {"Q", 12},     {"R", 15},
    {"S", 1},      {"T", 17},     {"U", 32},   {"V", 9},     {"W", 13},     {"X", 7},
    {"Y", 16},     {"Z", 6},      {"0", 29},   {"1", 18},    {"2", 19},     {"3", 20},
    {"4", 21},     {"5", 23},     {"6", 22},   {"7", 26},    {"8", 28},     {"9", 25},
    {"F1", 122},   {"F2", 120},   {"F3", 99},  {"F4", 118},  {"F5", 96},    {"F6", 97},
    {"F7", 98},    {"F8", 100},   {"F9", 101}, {"F10", 109}, {"F11", 103},  {"F12", 111},
    {"Space", 49}, {"Enter", 36}, {"Tab", 48}, {"Esc", 53},  {"Left", 123}, {"Right", 124},
    {"Up", 126},   {"Down", 125},
};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<std::uint32_t> modifierForWord(std::string_view word) {
    static constexpr std::pair<std::string_view, std::uint32_t> kWords[] = {
        {"ctrl", HotkeyModifier::control},    {"control", HotkeyModifier::control},
        {"alt", HotkeyModifier::option},      {"option", HotkeyModifier::option},
        {"shift", HotkeyModifier::shift},     {"cmd", HotkeyModifier::command},
        {"command", HotkeyModifier::command}, {"win", HotkeyModifier::command},
        {"super", HotkeyModifier::command},
    };
    for (const auto& [name, bit] : kWords) {
        if (equalsIgnoringCase(word, name)) {
            return bit;
        }
    }
    return std::nullopt;
}

std::string_view mouseStoredName(int button) {
    switch (button) {
    case 2:
        return "MouseMiddle";
    case 3:
        return "MouseX1";
    case 4:
        return "MouseX2";
    default:
        return {};
    }
}

std::string_view mouseLabel(int button) {
    switch (button) {
    case 2:
        return "鼠标中键";
    case 3:
        return "鼠标侧键 1";
    case 4:
        return "鼠标侧键 2";
    default:
        return "鼠标键";
    }
}

std::string_view keyboardLabel(std::uint32_t keyCode) {
    switch (keyCode) {
    case 36:
        return "回车";
    case 49:
        return "空格";
    case 123:
        return "←";
    case 124:
        return "→";
    case 125:
        return "↓";
    case 126:
        return "↑";
    default:
        return hotkeyKeyName(keyCode).value_or(std::string_view{});
    }
}

std::optional<HotkeyBinding::Key> keyForPiece(std::string_view piece) {
    if (equalsIgnoringCase(piece, "mousex1")) {
        return HotkeyBinding::Key::mouse(3);
    }
    if (equalsIgnoringCase(piece, "mousex2")) {
        return HotkeyBinding::Key::mouse(4);
    }
    if (equalsIgnoringCase(piece, "mousemiddle")) {
        return HotkeyBinding::Key::mouse(2);
    }
    if (auto code = hotkeyKeyCodeForName(piece)) {
        return HotkeyBinding::Key::keyboard(*code);
    }
    // The labels the display form gives keys and buttons.
    for (int button : {2, 3, 4}) {
        if (piece == mouseLabel(button)) {
            return HotkeyBinding::Key::mouse(button);
        }
    }
    for (std::uint32_t code : {36u, 49u, 123u, 124u, 125u, 126u}) {
        if (piece == keyboardLabel(code)) {
            return HotkeyBinding::Key::keyboard(code);
        }
    }
    return std::nullopt;
}

// Takes the modifier marks older preferences wrote in front of a key ("⌃⌥⇧S") off the piece.
std::uint32_t peelModifierMarks(std::string_view& piece) {
    static constexpr std::pair<std::string_view, std::uint32_t> kMarks[] = {
        {"⌃", HotkeyModifier::control},
        {"⌥", HotkeyModifier::option},
        {"⇧", HotkeyModifier::shift},
        {"⌘", HotkeyModifier::command},
    };
    std::uint32_t modifiers = 0;
    for (bool found = true; found;) {
        found = false;
        for (const auto& [mark, bit] : kMarks) {
            if (piece.starts_with(mark)) {
                piece.remove_prefix(mark.size());
                modifiers |= bit;
                found = true;
            }
        }
    }
    piece = trimSpacesAndTabs(piece);
    return modifiers;
}

} // namespace

std::optional<std::uint32_t> hotkeyKeyCodeForName(std::string_view name) {
    for (const auto& entry : kKeyNames) {
        if (equalsIgnoringCase(entry.name, name)) {
            return entry.keyCode;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> hotkeyKeyName(std::uint32_t keyCode) {
    for (const auto& entry : kKeyNames) {
        if (entry.keyCode == keyCode) {
            return entry.name;
        }
    }
    return std::nullopt;
}

const HotkeyBinding HotkeyBinding::defaultReturnJump{Key::keyboard(12), HotkeyModifier::option};
const HotkeyBinding HotkeyBinding::defaultRegionOCR{Key::keyboard(1), HotkeyModifier::option};
const HotkeyBinding HotkeyBinding::alternateRegionOCR{
    Key::keyboard(1), HotkeyModifier::control | HotkeyModifier::option | HotkeyModifier::shift};

std::optional<HotkeyBinding> HotkeyBinding::parse(std::string_view text) {
    std::uint32_t modifiers = 0;
    std::optional<Key> key;
    bool anyPiece = false;
    while (!text.empty()) {
        const auto plus = text.find('+');
        const std::string_view raw = text.substr(0, plus);
        text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus + 1);
        if (raw.empty()) {
            continue;
        }
        anyPiece = true;
        std::string_view piece = trimSpacesAndTabs(raw);
        if (const std::uint32_t marked = peelModifierMarks(piece)) {
            modifiers |= marked;
            if (piece.empty()) {
                continue;
            }
        }
        if (auto bit = modifierForWord(piece)) {
            modifiers |= *bit;
        } else if (auto named = keyForPiece(piece)) {
            key = *named;
        } else {
            return std::nullopt;
        }
    }
    if (!anyPiece || !key) {
        return std::nullopt;
    }
    HotkeyBinding binding{*key, modifiers};
    if (!binding.hasHotkeyModifier() || binding.isReservedBySystem()) {
        return std::nullopt;
    }
    return binding;
}

std::optional<HotkeyBinding> HotkeyBinding::keyboard(std::uint32_t keyCode,
                                                     std::uint32_t modifiers) {
    HotkeyBinding binding{Key::keyboard(keyCode), modifiers & HotkeyModifier::all};
    if (!hotkeyKeyName(keyCode) || !binding.hasHotkeyModifier()) {
        return std::nullopt;
    }
    return binding;
}

std::optional<HotkeyBinding> HotkeyBinding::mouse(int button, std::uint32_t modifiers) {
    if (button < 2 || button > 4) {
        return std::nullopt;
    }
    return HotkeyBinding{Key::mouse(button), modifiers & HotkeyModifier::all};
}

std::optional<int> HotkeyBinding::mouseButton() const {
    if (const auto* m = std::get_if<Key::Mouse>(&key.value)) {
        return m->button;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> HotkeyBinding::keyCode() const {
    if (const auto* k = std::get_if<Key::Keyboard>(&key.value)) {
        return k->keyCode;
    }
    return std::nullopt;
}

bool HotkeyBinding::hasHotkeyModifier() const {
    return (modifiers &
            (HotkeyModifier::control | HotkeyModifier::option | HotkeyModifier::command)) != 0;
}

bool HotkeyBinding::isReservedBySystem() const {
    const auto code = keyCode();
    if (!code) {
        return false;
    }
    auto among = [&](std::initializer_list<std::uint32_t> codes) {
        for (auto c : codes) {
            if (c == *code) {
                return true;
            }
        }
        return false;
    };
    // Shortcuts that every application of the desktop uses, which a global hot key would take
    // from them: copy, paste, cut, undo, select all, quit, close, the input method's Space, Tab,
    // and 3, 4, 5 with Shift; with Control alone the arrows, which move by words.
    const std::uint32_t shortcut = KeyNames::shortcutModifier;
    if (modifiers == shortcut && among({8, 9, 7, 6, 0, 12, 13, 49, 48})) {
        return true;
    }
    if (modifiers == (shortcut | HotkeyModifier::shift) && among({20, 21, 23})) {
        return true;
    }
    return modifiers == HotkeyModifier::control && among({123, 124, 125, 126});
}

std::string HotkeyBinding::storedText() const {
    std::string text;
    static constexpr std::pair<std::uint32_t, std::string_view> kWords[] = {
        {HotkeyModifier::control, "Ctrl"},
        {HotkeyModifier::option, "Alt"},
        {HotkeyModifier::shift, "Shift"},
        {HotkeyModifier::command, "Cmd"},
    };
    for (const auto& [bit, word] : kWords) {
        if (modifiers & bit) {
            text += word;
            text += '+';
        }
    }
    if (auto button = mouseButton()) {
        text += mouseStoredName(*button);
    } else {
        text += hotkeyKeyName(*keyCode()).value_or(std::string_view{});
    }
    return text;
}

std::string HotkeyBinding::displayText() const {
    if (auto button = mouseButton()) {
        return KeyNames::combination(modifiers, mouseLabel(*button));
    }
    return KeyNames::combination(modifiers, keyboardLabel(*keyCode()));
}

ResolvedHotkeys HotkeyBinding::resolve(std::string_view returnText, std::string_view regionText) {
    ResolvedHotkeys resolved{parse(returnText).value_or(defaultReturnJump),
                             parse(regionText).value_or(defaultRegionOCR)};
    if (resolved.regionOCR.isMouse()) {
        resolved.regionOCR = defaultRegionOCR;
    }
    if (resolved.regionOCR == resolved.returnJump) {
        resolved.regionOCR =
            resolved.returnJump == defaultRegionOCR ? alternateRegionOCR : defaultRegionOCR;
    }
    return resolved;
}

} // namespace nerevo
