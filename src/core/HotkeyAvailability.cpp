#include "core/HotkeyAvailability.h"

#include "core/KeyNames.h"
#include "platform/DesktopShortcuts.h"
#include "platform/GlobalHotkeys.h"

namespace nerevo {

namespace HotkeyAvailability {

bool isSystemSymbolicHotKey(const HotkeyBinding& binding, platform::DesktopShortcuts& desktop) {
    const auto code = binding.keyCode();
    if (!code) {
        return false;
    }
    const auto shortcuts = desktop.shortcuts();
    if (!shortcuts) {
        return false;
    }
    const std::uint32_t mask = binding.modifiers & HotkeyModifier::all;
    for (const auto& shortcut : *shortcuts) {
        if (shortcut.keyCode == *code && (shortcut.modifiers & HotkeyModifier::all) == mask) {
            return true;
        }
    }
    return false;
}

bool isRegistrationBlocked(const HotkeyBinding& binding, platform::GlobalHotkeys& hotkeys) {
    const auto code = binding.keyCode();
    if (!code) {
        return false;
    }
    const platform::HotkeyId trial{platform::kHotkeySignature, platform::kTrialHotkeyId};
    if (hotkeys.registerHotkey(*code, binding.modifiers, trial, [] {}) !=
        platform::HotkeyStatus::ok) {
        return true;
    }
    hotkeys.unregisterHotkey(trial);
    return false;
}

} // namespace HotkeyAvailability

namespace HotkeyRecorder {

namespace {

Verdict accept(const HotkeyBinding& binding) {
    return {Verdict::Outcome::accepted, binding, binding.displayText(),
            "按 " + std::string(KeyNames::key(KeyNames::Key::enter)) + " 确定，Esc 取消。"};
}

Verdict refuse(std::string reason, std::string capture = "再按一次") {
    return {Verdict::Outcome::refused, std::nullopt, std::move(capture), std::move(reason)};
}

const Conflict* conflictWith(const HotkeyBinding& binding, const Context& context) {
    for (const auto& conflict : context.conflicts) {
        if (conflict.binding == binding) {
            return &conflict;
        }
    }
    return nullptr;
}

std::string conflictMessage(const HotkeyBinding& binding, const Conflict& conflict) {
    return binding.displayText() + " 已经用于「" + conflict.name + "」，换一个组合。";
}

} // namespace

Verdict judgeKeyboard(std::uint32_t keyCode, std::uint32_t modifiers, const Context& context) {
    const auto binding = HotkeyBinding::keyboard(keyCode, modifiers);
    if (!binding) {
        return refuse("键盘组合要带上 " + KeyNames::hotkeyModifierChoice() +
                      "；单按一个字母不行。");
    }
    if (context.current && *context.current == *binding) {
        return accept(*binding);
    }
    if (binding->isReservedBySystem()) {
        const std::string copy = KeyNames::copyKeys();
        const std::string paste = KeyNames::combination(KeyNames::shortcutModifier, "V");
        return refuse(copy + " / " + paste + " 等系统快捷键已被占用，换一个组合。");
    }
    if (context.desktop && HotkeyAvailability::isSystemSymbolicHotKey(*binding, *context.desktop)) {
        return refuse(binding->displayText() + " 已被系统快捷键占用，换一个组合。");
    }
    if (const Conflict* conflict = conflictWith(*binding, context)) {
        return refuse(conflictMessage(*binding, *conflict));
    }
    if (context.hotkeys && HotkeyAvailability::isRegistrationBlocked(*binding, *context.hotkeys)) {
        return refuse(binding->displayText() + " 注册失败，可能已被其他程序占用，换一个组合。");
    }
    return accept(*binding);
}

Verdict judgeMouse(int button, std::uint32_t modifiers, const Context& context) {
    if (button < 2) {
        return {}; // the left and the right button are clicks, never a binding
    }
    // A field that takes no mouse button says so for every extra button, before any of them
    // is judged as a binding.
    if (!context.allowsMouse) {
        return refuse("按住 " + KeyNames::hotkeyModifierChoice() + " 再按一个键。",
                      "框选识别只支持键盘");
    }
    const auto binding = HotkeyBinding::mouse(button, modifiers);
    if (!binding) {
        return {};
    }
    if (!binding->hasHotkeyModifier()) {
        return refuse("鼠标键要带上 " + KeyNames::hotkeyModifierChoice() +
                          "；单用侧键会留给浏览器的返回。",
                      "鼠标键");
    }
    if (const Conflict* conflict = conflictWith(*binding, context)) {
        return refuse(conflictMessage(*binding, *conflict));
    }
    return accept(*binding);
}

} // namespace HotkeyRecorder

} // namespace nerevo
