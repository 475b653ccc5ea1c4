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
        std::uint32_t key; // virtual key code or button, as registered
        std::uint32_t modifiers;
        std::vector<std::uint8_t> details; // X key codes, or the one X button
        std::uint16_t state;
        std::uint64_t serial;
        std::function<void()> onPress;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    std::uint64_t nextSerial = 1;
};

// Passive grabs on the root window, each with the Num Lock and Caps Lock variants of its
// combination so that it works whatever those locks say; of keys or of mouse buttons. A grab
// that activates takes the press and the matching release from every window, and a press whose
// modifiers differ matches no grab and reaches its window.
class RootGrabs {
public:
    enum class Kind { key, button };

    RootGrabs(MainQueue& mainQueue, Kind kind)
        : mainQueue_(mainQueue)
        , kind_(kind)
        , connection_(X11Connection::open()) {
        if (connection_) {
            events_ = std::make_unique<X11EventThread>(
                *connection_, [this](xcb_generic_event_t* event) { handle(event); });
        }
    }

    ~RootGrabs() {
        events_.reset();
        if (connection_) {
            std::lock_guard lock(registrations_->mutex);
            for (const auto& entry : registrations_->entries) {
                ungrab(entry.details, entry.state);
            }
            xcb_flush(connection_->get());
        }
    }

    const X11Connection* connection() const {
        return connection_ && !connection_->failed() ? connection_.get() : nullptr;
    }

    HotkeyStatus add(std::uint32_t key, std::uint32_t modifiers, HotkeyId id,
                     std::vector<std::uint8_t> details, std::function<void()> onPress) {
        if (!connection()) {
            return HotkeyStatus::noDisplay;
        }
        {
            std::lock_guard lock(registrations_->mutex);
            for (const auto& entry : registrations_->entries) {
                if (entry.id == id) {
                    return HotkeyStatus::idInUse;
                }
                if (entry.key == key && entry.modifiers == modifiers) {
                    return HotkeyStatus::duplicate;
                }
            }
        }
        const auto state = connection_->stateFor(modifiers);
        if (details.empty() || !state) {
            return HotkeyStatus::unmappedKey;
        }
        if (const HotkeyStatus status = grab(details, *state); status != HotkeyStatus::ok) {
            return status;
        }
        std::lock_guard lock(registrations_->mutex);
        registrations_->entries.push_back({id, key, modifiers, std::move(details), *state,
                                           registrations_->nextSerial++, std::move(onPress)});
        return HotkeyStatus::ok;
    }

    bool remove(HotkeyId id) {
        std::lock_guard lock(registrations_->mutex);
        auto& entries = registrations_->entries;
        const auto it =
            std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.id == id; });
        if (it == entries.end()) {
            return false;
        }
        ungrab(it->details, it->state);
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

    HotkeyStatus grab(const std::vector<std::uint8_t>& details, std::uint16_t state) {
        xcb_connection_t* c = connection_->get();
        const xcb_window_t root = connection_->root();
        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint8_t detail : details) {
            for (std::uint16_t variant : variants(state)) {
                cookies.push_back(
                    kind_ == Kind::key
                        ? xcb_grab_key_checked(c, 1, root, variant, detail, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC)
                        : xcb_grab_button_checked(c, 0, root,
                                                  XCB_EVENT_MASK_BUTTON_PRESS |
                                                      XCB_EVENT_MASK_BUTTON_RELEASE,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                  XCB_NONE, XCB_NONE, detail, variant));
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
            ungrab(details, state);
            syncWithServer();
        }
        return status;
    }

    void ungrab(const std::vector<std::uint8_t>& details, std::uint16_t state) {
        for (std::uint8_t detail : details) {
            for (std::uint16_t variant : variants(state)) {
                if (kind_ == Kind::key) {
                    xcb_ungrab_key(connection_->get(), detail, connection_->root(), variant);
                } else {
                    xcb_ungrab_button(connection_->get(), detail, connection_->root(), variant);
                }
            }
        }
    }

    // Waits until the display has carried out what was sent, so that a released combination
    // is free for others when this returns.
    void syncWithServer() {
        xcb_connection_t* c = connection_->get();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // On the event thread. Key and button presses share their layout; releases, which the
    // button grabs take too, trigger nothing.
    void handle(xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != (kind_ == Kind::key ? XCB_KEY_PRESS : XCB_BUTTON_PRESS)) {
            return;
        }
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        const std::uint16_t state = press->state & connection_->hotkeyStateBits();
        std::uint64_t serial = 0;
        {
            std::lock_guard lock(registrations_->mutex);
            for (const auto& entry : registrations_->entries) {
                if (entry.state == state && std::find(entry.details.begin(), entry.details.end(),
                                                      press->detail) != entry.details.end()) {
                    serial = entry.serial;
                    break;
                }
            }
        }
        if (serial == 0) {
            return;
        }
        // The press reaches its handler only if the combination is still registered by then.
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
    const Kind kind_;
    std::shared_ptr<Registrations> registrations_ = std::make_shared<Registrations>();
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11EventThread> events_;
};

class X11GlobalHotkeys final : public GlobalHotkeys {
public:
    explicit X11GlobalHotkeys(MainQueue& mainQueue)
        : grabs_(mainQueue, RootGrabs::Kind::key) {}

    HotkeyStatus registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyId id,
                                std::function<void()> onPress) override {
        std::vector<std::uint8_t> keycodes;
        if (const X11Connection* connection = grabs_.connection()) {
            if (const auto keysym = keysymForVirtualKey(keyCode)) {
                keycodes = connection->keycodesFor(*keysym);
            }
        }
        return grabs_.add(keyCode, modifiers, id, std::move(keycodes), std::move(onPress));
    }

    bool unregisterHotkey(HotkeyId id) override { return grabs_.remove(id); }

private:
    RootGrabs grabs_;
};

// The program counts the extra buttons 2 (middle), 3 (back) and 4 (forward); X numbers them 2,
// 8 and 9.
std::vector<std::uint8_t> xButton(int button) {
    switch (button) {
    case 2:
        return {2};
    case 3:
        return {8};
    case 4:
        return {9};
    default:
        return {};
    }
}

class X11GlobalMouseButtons final : public GlobalMouseButtons {
public:
    explicit X11GlobalMouseButtons(MainQueue& mainQueue)
        : grabs_(mainQueue, RootGrabs::Kind::button) {}

    HotkeyStatus registerButton(int button, std::uint32_t modifiers, HotkeyId id,
                                std::function<void()> onPress) override {
        return grabs_.add(static_cast<std::uint32_t>(button), modifiers, id, xButton(button),
                          std::move(onPress));
    }

    bool unregisterButton(HotkeyId id) override { return grabs_.remove(id); }

private:
    RootGrabs grabs_;
};

} // namespace

std::unique_ptr<GlobalHotkeys> createGlobalHotkeys(MainQueue& mainQueue) {
    return std::make_unique<X11GlobalHotkeys>(mainQueue);
}

std::unique_ptr<GlobalMouseButtons> createGlobalMouseButtons(MainQueue& mainQueue) {
    return std::make_unique<X11GlobalMouseButtons>(mainQueue);
}

} // namespace nerevo::platform::x11
