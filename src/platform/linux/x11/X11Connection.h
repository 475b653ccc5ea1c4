#pragma once

// One connection to the X display, with the keyboard map it needs to turn virtual key codes
// into the display's key codes. Internal to the X11 backends.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace nerevo::platform::x11 {

class X11Connection {
public:
    // $DISPLAY; none when the display cannot be reached.
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    // The number of the screen the root belongs to (the N of "_NET_WM_CM_SN").
    int screenNumber() const { return screenNumber_; }
    bool failed() const { return xcb_connection_has_error(connection_) != 0; }

    // The key codes that carry the keysym; empty when the keyboard map has none.
    std::vector<xcb_keycode_t> keycodesFor(xcb_keysym_t keysym) const;
    xcb_keysym_t keysymOf(xcb_keycode_t keycode) const;
    // The modifier state of a hot-key mask; none when a modifier is not on the map.
    std::optional<std::uint16_t> stateFor(std::uint32_t hotkeyMask) const;
    // The state bits of Shift, Control, Alt and Super: what a hot key compares.
    std::uint16_t hotkeyStateBits() const;
    // Num Lock's bit, 0 when it has none.
    std::uint16_t numLockMask() const;
    // Asks for the raw input events of XInput 2 in the mask (XCB_INPUT_XI_EVENT_MASK_RAW_…) from
    // every master device, on the root window: they arrive whichever window has the pointer or
    // the focus, and whoever grabs the device. The extension's opcode, which the events carry;
    // none when the display has no XInput 2 or refuses.
    std::optional<std::uint8_t> selectRawInput(std::uint32_t mask) const;
    // The same selection changed once selectRawInput has succeeded on this connection: one
    // request, nothing waited for (0 selects none).
    void reselectRawInput(std::uint32_t mask) const;
    // Reads the keyboard map again, after the display announced a change.
    void refreshKeyboardMap(xcb_mapping_notify_event_t* event);

private:
    X11Connection(xcb_connection_t* connection, xcb_window_t root, int screenNumber);
    void readModifierMap();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    int screenNumber_;
    mutable std::mutex mutex_;
    xcb_key_symbols_t* symbols_;
    std::uint16_t altMask_ = 0;
    std::uint16_t superMask_ = 0;
    std::uint16_t numLockMask_ = 0;
};

// Reads the events of one connection on a thread of its own until stopped. When the display
// goes away first, onLost (if any) is called on that thread before it ends.
class X11EventThread {
public:
    using Handler = std::function<void(xcb_generic_event_t*)>;
    X11EventThread(X11Connection& connection, Handler handler, std::function<void()> onLost = {});
    // Wakes the thread with a message to itself and joins it.
    ~X11EventThread();

private:
    void run();

    X11Connection& connection_;
    Handler handler_;
    std::function<void()> onLost_;
    xcb_window_t wakeWindow_;
    std::thread thread_;
};

} // namespace nerevo::platform::x11
