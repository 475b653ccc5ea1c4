#include "platform/linux/VirtualKeys.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"

#include <algorithm>
#include <cstdlib>

namespace nerevo::platform::x11 {

namespace {

// What the event thread and the queued presses share with the registering side.
struct Registrations {
    struct Entry {
        HotkeyId id;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        std::vector<xcb_keycode_t> keycodes;
        std::uint16_t state;
        std::uint64_t serial;
        std::function<void()> onPress;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    std::uint64_t nextSerial = 1;
};

class X11GlobalHotkeys final : public GlobalHotkeys {
public:
    explicit X11GlobalHotkeys(MainQueue& mainQueue)
        : mainQueue_(mainQueue)
        , connection_(X11Connection::open()) {
        if (connection_) {
            events_ = std::make_unique<X11EventThread>(
                *connection_, [this](xcb_generic_event_t* event) { handle(event); });
        }
    }

    ~X11GlobalHotkeys() override {
        events_.reset();
        if (connection_) {
            std::lock_guard lock(registrations_->mutex);
            for (const auto& entry : registrations_->entries) {
                ungrab(entry.keycodes, entry.state);
            }
            xcb_flush(connection_->get());
        }
    }

    HotkeyStatus registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyId id,
                                std::function<void()> onPress) override {
        if (!connection_ || connection_->failed()) {
            return HotkeyStatus::noDisplay;
        }
        {
            std::lock_guard lock(registrations_->mutex);
            for (const auto& entry : registrations_->entries) {
                if (entry.id == id) {
                    return HotkeyStatus::idInUse;
                }
                if (entry.keyCode == keyCode && entry.modifiers == modifiers) {
                    return HotkeyStatus::duplicate;
                }
            }
        }
        const auto keysym = keysymForVirtualKey(keyCode);
        const auto state = connection_->stateFor(modifiers);
        std::vector<xcb_keycode_t> keycodes;
        if (keysym) {
            keycodes = connection_->keycodesFor(*keysym);
        }
        if (keycodes.empty() || !state) {
            return HotkeyStatus::unmappedKey;
        }
        if (const HotkeyStatus status = grab(keycodes, *state); status != HotkeyStatus::ok) {
            return status;
        }
        std::lock_guard lock(registrations_->mutex);
        registrations_->entries.push_back({id, keyCode, modifiers, std::move(keycodes), *state,
                                           registrations_->nextSerial++, std::move(onPress)});
        return HotkeyStatus::ok;
    }

    bool unregisterHotkey(HotkeyId id) override {
        std::lock_guard lock(registrations_->mutex);
        auto& entries = registrations_->entries;
        const auto it =
            std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.id == id; });
        if (it == entries.end()) {
            return false;
        }
        ungrab(it->keycodes, it->state);
        syncWithServer();
        entries.erase(it);
        return true;
    }

private:
    // The state variants grabbed for one combination: as pressed, and with Caps Lock, Num
    // Lock or both on, since a grab matches the modifier state exactly.
    std::vector<std::uint16_t> variants(std::uint16_t state) const {
        std::vector<std::uint16_t> states{state,
                                          static_cast<std::uint16_t>(state | XCB_MOD_MASK_LOCK)};
        if (const std::uint16_t numLock = connection_->numLockMask()) {
            states.push_back(state | numLock);
            states.push_back(state | numLock | XCB_MOD_MASK_LOCK);
        }
        return states;
    }

    HotkeyStatus grab(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t state) {
        xcb_connection_t* c = connection_->get();
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t keycode : keycodes) {
            for (std::uint16_t variant : variants(state)) {
                cookies.push_back(xcb_grab_key_checked(c, 1, connection_->root(), variant, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        HotkeyStatus status = HotkeyStatus::ok;
        for (const auto& cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                if (status == HotkeyStatus::ok) {
                    status = error->error_code == XCB_ACCESS ? HotkeyStatus::grabDenied
                                                             : HotkeyStatus::refused;
                }
                std::free(error);
            }
        }
        if (connection_->failed()) {
            return HotkeyStatus::noDisplay;
        }
        if (status != HotkeyStatus::ok) {
            // Releases the variants that were granted; the others belong to someone else
            // and an ungrab leaves other clients' grabs alone.
            ungrab(keycodes, state);
            syncWithServer();
        }
        return status;
    }

    void ungrab(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t state) {
        for (xcb_keycode_t keycode : keycodes) {
            for (std::uint16_t variant : variants(state)) {
                xcb_ungrab_key(connection_->get(), keycode, connection_->root(), variant);
            }
        }
    }

    // Waits until the display has carried out what was sent, so that a released combination
    // is free for others when this returns.
    void syncWithServer() {
        xcb_connection_t* c = connection_->get();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // On the event thread.
    void handle(xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
            return;
        }
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        const std::uint16_t state = press->state & connection_->hotkeyStateBits();
        std::uint64_t serial = 0;
        {
            std::lock_guard lock(registrations_->mutex);
            for (const auto& entry : registrations_->entries) {
                if (entry.state == state && std::find(entry.keycodes.begin(), entry.keycodes.end(),
                                                      press->detail) != entry.keycodes.end()) {
                    serial = entry.serial;
                    break;
                }
            }
        }
        if (serial == 0) {
            return;
        }
        // The press reaches its handler only if the hot key is still registered by then.
        mainQueue_.async([weak = std::weak_ptr(registrations_), serial] {
            const auto registrations = weak.lock();
            if (!registrations) {
                return;
            }
            std::function<void()> onPress;
            {
                std::lock_guard lock(registrations->mutex);
                for (const auto& entry : registrations->entries) {
                    if (entry.serial == serial) {
                        onPress = entry.onPress;
                    }
                }
            }
            if (onPress) {
                onPress();
            }
        });
    }

    MainQueue& mainQueue_;
    std::shared_ptr<Registrations> registrations_ = std::make_shared<Registrations>();
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

std::unique_ptr<GlobalHotkeys> createGlobalHotkeys(MainQueue& mainQueue) {
    return std::make_unique<X11GlobalHotkeys>(mainQueue);
}

} // namespace nerevo::platform::x11
