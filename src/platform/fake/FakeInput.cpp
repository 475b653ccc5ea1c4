#include "platform/fake/FakeInput.h"

namespace nerevo::platform::fake {

HotkeyStatus FakeGlobalHotkeys::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                               HotkeyId id, std::function<void()> onPress) {
    ++attempts_;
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

void FakeGlobalHotkeys::releaseElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) {
    heldElsewhere_.erase({keyCode, modifiers});
}

bool FakeGlobalHotkeys::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    for (const auto& [id, registration] : registrations_) {
        if (registration.keyCode == keyCode && registration.modifiers == modifiers) {
            // Like the real ones: a hot key unregistered before the press is handled drops it.
            mainQueue_.async([this, id = id] {
                if (const auto it = registrations_.find(id); it != registrations_.end()) {
                    const auto onPress = it->second.onPress;
                    onPress();
                }
            });
            return true;
        }
    }
    return false;
}

HotkeyStatus FakeGlobalMouseButtons::registerButton(int button, std::uint32_t modifiers,
                                                    HotkeyId id, std::function<void()> onPress) {
    if (registrations_.contains(id)) {
        return HotkeyStatus::idInUse;
    }
    if (button < 2 || button > 4) {
        return HotkeyStatus::unmappedKey;
    }
    for (const auto& [other, registration] : registrations_) {
        if (registration.button == button && registration.modifiers == modifiers) {
            return HotkeyStatus::duplicate;
        }
    }
    if (heldElsewhere_.contains({button, modifiers})) {
        return HotkeyStatus::grabDenied;
    }
    registrations_.emplace(id, Registration{button, modifiers, std::move(onPress)});
    log_.push_back(id);
    return HotkeyStatus::ok;
}

bool FakeGlobalMouseButtons::unregisterButton(HotkeyId id) {
    return registrations_.erase(id) > 0;
}

void FakeGlobalMouseButtons::holdElsewhere(int button, std::uint32_t modifiers) {
    heldElsewhere_.insert({button, modifiers});
}

bool FakeGlobalMouseButtons::press(int button, std::uint32_t modifiers) {
    for (const auto& [id, registration] : registrations_) {
        if (registration.button == button && registration.modifiers == modifiers) {
            mainQueue_.async([this, id = id] {
                if (const auto it = registrations_.find(id); it != registrations_.end()) {
                    const auto onPress = it->second.onPress;
                    onPress();
                }
            });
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
    postings_.push_back({Posting::Kind::key, event, 0, event.sourceUserData});
    deliver({event.keyCode, event.keyDown, event.sourceUserData});
    return true;
}

bool FakeKeyboard::postCharacter(char32_t character, std::uint64_t sourceUserData) {
    if (failPosts_) {
        return false;
    }
    postings_.push_back({Posting::Kind::character, {}, character, sourceUserData});
    deliver({std::nullopt, true, sourceUserData});
    deliver({std::nullopt, false, sourceUserData});
    return true;
}

bool FakeKeyboard::releaseHeldModifiers(std::uint64_t sourceUserData) {
    if (failPosts_) {
        return false;
    }
    postings_.push_back({Posting::Kind::modifierRelease, {}, 0, sourceUserData});
    return true;
}

bool FakeKeyboard::start(Handler handler) {
    stop();
    handler_ = std::move(handler);
    started_ = CancelToken::make();
    return true;
}

void FakeKeyboard::stop() {
    started_.cancel();
    handler_ = nullptr;
}

void FakeKeyboard::type(std::uint32_t keyCode, bool keyDown) {
    deliver({keyCode, keyDown, std::uint64_t{0}});
}

void FakeKeyboard::deliverWithoutSystemEvent(std::uint32_t keyCode, bool keyDown) {
    deliver({keyCode, keyDown, std::nullopt});
}

void FakeKeyboard::deliver(ReceivedKeyEvent event) {
    // Like the real monitor: events still queued when it stops are dropped.
    if (handler_) {
        mainQueue_.async([handler = handler_, started = started_, event] {
            if (!started.isCancelled()) {
                handler(event);
            }
        });
    }
}

} // namespace nerevo::platform::fake
