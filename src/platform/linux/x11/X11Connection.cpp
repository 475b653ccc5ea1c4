#include "platform/linux/x11/X11Connection.h"

#include "platform/HotkeyModifier.h"

#include <cstdlib>

#include <X11/keysym.h>
#include <xcb/xinput.h>

namespace nerevo::platform::x11 {

std::unique_ptr<X11Connection> X11Connection::open() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(
        new X11Connection(connection, it.data->root, screenNumber));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_window_t root, int screenNumber)
    : connection_(connection)
    , root_(root)
    , screenNumber_(screenNumber)
    , symbols_(xcb_key_symbols_alloc(connection)) {
    readModifierMap();
}

X11Connection::~X11Connection() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

std::vector<xcb_keycode_t> X11Connection::keycodesFor(xcb_keysym_t keysym) const {
    std::lock_guard lock(mutex_);
    std::vector<xcb_keycode_t> codes;
    if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols_, keysym)) {
        for (xcb_keycode_t* c = found; *c != XCB_NO_SYMBOL; ++c) {
            codes.push_back(*c);
        }
        std::free(found);
    }
    return codes;
}

xcb_keysym_t X11Connection::keysymOf(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    return xcb_key_symbols_get_keysym(symbols_, keycode, 0);
}

std::optional<std::uint16_t> X11Connection::stateFor(std::uint32_t hotkeyMask) const {
    std::lock_guard lock(mutex_);
    std::uint16_t state = 0;
    if (hotkeyMask & HotkeyModifier::shift) {
        state |= XCB_MOD_MASK_SHIFT;
    }
    if (hotkeyMask & HotkeyModifier::control) {
        state |= XCB_MOD_MASK_CONTROL;
    }
    if (hotkeyMask & HotkeyModifier::option) {
        if (!altMask_) {
            return std::nullopt;
        }
        state |= altMask_;
    }
    if (hotkeyMask & HotkeyModifier::command) {
        if (!superMask_) {
            return std::nullopt;
        }
        state |= superMask_;
    }
    return state;
}

std::uint16_t X11Connection::hotkeyStateBits() const {
    std::lock_guard lock(mutex_);
    return XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask_ | superMask_;
}

std::uint16_t X11Connection::numLockMask() const {
    std::lock_guard lock(mutex_);
    return numLockMask_;
}

std::optional<std::uint8_t> X11Connection::selectRawInput(std::uint32_t mask) const {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(connection_, &xcb_input_id);
    if (!xi || !xi->present) {
        return std::nullopt;
    }
    auto* version = xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr);
    const bool recent = version && version->major_version >= 2;
    std::free(version);
    if (!recent) {
        return std::nullopt;
    }
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_input_xi_select_events_checked(connection_, root_, 1, &selection.head));
    std::free(error);
    if (error) {
        return std::nullopt;
    }
    return xi->major_opcode;
}

void X11Connection::reselectRawInput(std::uint32_t mask) const {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(connection_, root_, 1, &selection.head);
    xcb_flush(connection_);
}

void X11Connection::refreshKeyboardMap(xcb_mapping_notify_event_t* event) {
    {
        std::lock_guard lock(mutex_);
        xcb_refresh_keyboard_mapping(symbols_, event);
    }
    readModifierMap();
}

// Finds which of Mod1 to Mod5 carry Alt, Super and Num Lock on this keyboard map.
void X11Connection::readModifierMap() {
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    std::lock_guard lock(mutex_);
    altMask_ = superMask_ = numLockMask_ = 0;
    if (!reply) {
        return;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 … Mod5
        const auto bit = static_cast<std::uint16_t>(1u << modifier);
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            if (code == 0) {
                continue;
            }
            for (int column = 0; column < 4; ++column) {
                switch (xcb_key_symbols_get_keysym(symbols_, code, column)) {
                case XK_Alt_L:
                case XK_Alt_R:
                    altMask_ = altMask_ ? altMask_ : bit;
                    break;
                case XK_Super_L:
                case XK_Super_R:
                    superMask_ = superMask_ ? superMask_ : bit;
                    break;
                case XK_Num_Lock:
                    numLockMask_ = numLockMask_ ? numLockMask_ : bit;
                    break;
                default:
                    break;
                }
            }
        }
    }
    std::free(reply);
}

X11EventThread::X11EventThread(X11Connection& connection, Handler handler,
                               std::function<void()> onLost)
    : connection_(connection)
    , handler_(std::move(handler))
    , onLost_(std::move(onLost))
    , wakeWindow_(xcb_generate_id(connection.get())) {
    xcb_create_window(connection.get(), 0, wakeWindow_, connection.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection.get());
    thread_ = std::thread([this] { run(); });
}

X11EventThread::~X11EventThread() {
    if (!connection_.failed()) {
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = wakeWindow_;
        // Sent with no event mask, it goes to the window's creator: this connection.
        xcb_send_event(connection_.get(), 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&wake));
        xcb_flush(connection_.get());
    }
    thread_.join();
    xcb_destroy_window(connection_.get(), wakeWindow_);
    xcb_flush(connection_.get());
}

void X11EventThread::run() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_.get())) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t*>(event)->window == wakeWindow_) {
            std::free(event);
            return;
        }
        if (type == XCB_MAPPING_NOTIFY) {
            connection_.refreshKeyboardMap(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        }
        handler_(event);
        std::free(event);
    }
    if (onLost_) {
        onLost_();
    }
}

} // namespace nerevo::platform::x11
