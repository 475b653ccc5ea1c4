#include "platform/linux/VirtualKeys.h"
#include "platform/linux/desktop/DesktopShortcutReader.h"

#include <cstdint>
#include <string>

namespace nerevo::platform::desktop {

namespace {

constexpr std::uint32_t kCommand = HotkeyModifier::command;
constexpr std::uint32_t kShift = HotkeyModifier::shift;
constexpr std::uint32_t kOption = HotkeyModifier::option;
constexpr std::uint32_t kControl = HotkeyModifier::control;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Modifier names of both notations; none for a name that is not a modifier we can match
// (Hyper, Num, Release …).
std::optional<std::uint32_t> modifierNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {
        {"control", kControl}, {"ctrl", kControl}, {"ctl", kControl},  {"primary", kControl},
        {"shift", kShift},     {"shft", kShift},   {"alt", kOption},   {"mod1", kOption},
        {"super", kCommand},   {"mod4", kCommand}, {"meta", kCommand},
    };
    for (const auto& [text, bit] : kNames) {
        if (equalsIgnoringCase(name, text)) {
            return bit;
        }
    }
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Qt names a few keys differently from their keysyms.
std::optional<std::uint32_t> qtKeyNamed(std::string_view name) {
    if (equalsIgnoringCase(name, "Esc")) {
        return virtualKeyForKeysymName("Escape");
    }
    if (equalsIgnoringCase(name, "Enter")) { // the keypad's
        return virtualKeyForKeysymName("KP_Enter");
    }
    if (equalsIgnoringCase(name, "Del")) {
        return virtualKeyForKeysymName("Delete");
    }
    if (equalsIgnoringCase(name, "PgUp")) {
        return virtualKeyForKeysymName("Prior");
    }
    if (equalsIgnoringCase(name, "PgDown")) {
        return virtualKeyForKeysymName("Next");
    }
    return virtualKeyForKeysymName(name);
}

} // namespace

std::optional<DesktopShortcut> parseGtkAccelerator(std::string_view text) {
    text = trim(text);
    std::uint32_t modifiers = 0;
    while (!text.empty() && text.front() == '<') {
        const auto close = text.find('>');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto bit = modifierNamed(text.substr(1, close - 1));
        if (!bit) {
            return std::nullopt;
        }
        modifiers |= *bit;
        text.remove_prefix(close + 1);
    }
    const auto key = virtualKeyForKeysymName(text);
    if (!key) {
        return std::nullopt;
    }
    return DesktopShortcut{*key, modifiers};
}

std::optional<DesktopShortcut> parseQtKeySequence(std::string_view text) {
    text = trim(text);
    std::uint32_t modifiers = 0;
    // "Ctrl++" names the plus key: the last piece may itself be "+".
    while (true) {
        const auto plus = text.find('+');
        if (plus == std::string_view::npos || plus + 1 == text.size()) {
            break;
        }
        const auto bit = modifierNamed(trim(text.substr(0, plus)));
        if (!bit) {
            return std::nullopt;
        }
        modifiers |= *bit;
        text.remove_prefix(plus + 1);
    }
    const auto key = qtKeyNamed(trim(text));
    if (!key) {
        return std::nullopt;
    }
    return DesktopShortcut{*key, modifiers};
}

// Entries read "Action=current,default,friendly name", where current lists its shortcuts
// separated by an escaped tab ("\t") or is "none"; groups of launchable services may write
// the current shortcuts alone.
std::vector<DesktopShortcut> parseKdeGlobalShortcuts(std::string_view fileText) {
    std::vector<DesktopShortcut> shortcuts;
    while (!fileText.empty()) {
        const auto end = fileText.find('\n');
        const std::string_view line = trim(fileText.substr(0, end));
        fileText = end == std::string_view::npos ? std::string_view{} : fileText.substr(end + 1);
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '[' || line.front() == '#' ||
            equals == std::string_view::npos || line.starts_with("_k_friendly_name")) {
            continue;
        }
        std::string_view current = line.substr(equals + 1);
        current = current.substr(0, current.find(','));
        while (!current.empty()) {
            const auto tab = current.find("\\t");
            const std::string_view one = current.substr(0, tab);
            current = tab == std::string_view::npos ? std::string_view{} : current.substr(tab + 2);
            if (auto shortcut = parseQtKeySequence(one)) {
                shortcuts.push_back(*shortcut);
            }
        }
    }
    return shortcuts;
}

} // namespace nerevo::platform::desktop
