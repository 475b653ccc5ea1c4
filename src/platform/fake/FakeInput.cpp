#include "platform/fake/FakeInput.h"

namespace nerevo::platform::fake {

HotkeyStatus FakeGlobalHotkeys::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                               HotkeyId id, std::function<void()> onPress) {
    if (registrations_.contains(id)) {
        return HotkeyStatus::idInUse;
    }
    for (const auto& [other, registration] : registrations_) {
        if (registration.keyCode == keyCode && registration.modifiers == modifiers) {
            return HotkeyStatus::duplicate;
        }
    }
    if (heldElsewhere_.contains({keyCode, modifiers})) {
        return HotkeyStatus::grabDenied;
    }
    registrations_.emplace(id, Registration{keyCode, modifiers, std::move(onPress)});
    log_.push_back(id);
    return HotkeyStatus::ok;
}

bool FakeGlobalHotkeys::unregisterHotkey(HotkeyId id) {
    return registrations_.erase(id) > 0;
}

void FakeGlobalHotkeys::holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) {
    heldElsewhere_.insert({keyCode, modifiers});
}

bool FakeGlobalHotkeys::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    for (const auto& [id, registration] : registrations_) {
        if (registration.keyCode == keyCode && registration.modifiers == modifiers) {
            mainQueue_.async(registration.onPress);
            return true;
        }
    }
    return false;
}

bool FakeKeyboard::post(const KeyEvent& event) {
    if (failPosts_) {
        return false;
    }
    posted_.push_back(event);
    deliver({event.keyCode, event.keyDown, event.sourceUserData});
    return true;
}

bool FakeKeyboard::start(Handler handler) {
    handler_ = std::move(handler);
    return true;
}

void FakeKeyboard::type(std::uint32_t keyCode, bool keyDown) {
    deliver({keyCode, keyDown, std::uint64_t{0}});
}

void FakeKeyboard::deliverWithoutSystemEvent(std::uint32_t keyCode, bool keyDown) {
    deliver({keyCode, keyDown, std::nullopt});
}

void FakeKeyboard::deliver(ReceivedKeyEvent event) {
    if (handler_) {
        mainQueue_.async([handler = handler_, event] { handler(event); });
    }
}

} // namespace nerevo::platform::fake
