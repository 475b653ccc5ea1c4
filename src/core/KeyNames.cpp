#include "core/KeyNames.h"

#include <utility>

namespace nerevo::KeyNames {

namespace HotkeyModifier = platform::HotkeyModifier;

namespace {

constexpr std::pair<std::uint32_t, std::string_view> kModifiers[] = {
    {HotkeyModifier::control, "Ctrl"},
    {HotkeyModifier::option, "Alt"},
    {HotkeyModifier::shift, "Shift"},
    {HotkeyModifier::command, "Super"},
};

} // namespace

std::string_view modifier(std::uint32_t bit) {
    for (const auto& [mask, name] : kModifiers) {
        if (mask == bit) {
            return name;
        }
    }
    return {};
}

std::string combination(std::uint32_t modifiers, std::string_view key) {
    std::string text;
    for (const auto& [mask, name] : kModifiers) {
        if (modifiers & mask) {
            if (!text.empty()) {
                text += '+';
            }
            text += name;
        }
    }
    if (!key.empty()) {
        if (!text.empty()) {
            text += '+';
        }
        text += key;
    }
    return text;
}

std::string copyKeys() {
    return combination(copyModifiers, "C");
}

std::string_view key(Key key) {
    switch (key) {
    case Key::enter:
        return "Enter";
    case Key::backspace:
        break;
    }
    return "Backspace";
}

std::string hotkeyModifierChoice() {
    return std::string(modifier(HotkeyModifier::control)) + "、" +
           std::string(modifier(HotkeyModifier::option)) + " 或 " +
           std::string(modifier(HotkeyModifier::command));
}

} // namespace nerevo::KeyNames
