#pragma once

// A second X client for the tests that need another program on the display.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace nerevo::test {

// Another X client: it grabs keys and types them as any other program would, shows a window
// that notes the mouse buttons pressed on it, and can own a selection.
class OtherClient {
public:
    OtherClient()
        : connection_(xcb_connect(nullptr, nullptr)) {
        if (connected()) {
            symbols_ = xcb_key_symbols_alloc(connection_);
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        }
    }
    ~OtherClient() {
        if (symbols_) {
            xcb_key_symbols_free(symbols_);
        }
        xcb_disconnect(connection_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    xcb_keycode_t keycode(xcb_keysym_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    // The X error code of the grab, 0 when granted.
    int grab(xcb_keysym_t keysym, std::uint16_t state) {
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root_, state, keycode(keysym),
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    void ungrab(xcb_keysym_t keysym, std::uint16_t state) {
        xcb_ungrab_key(connection_, keycode(keysym), root_, state);
        sync();
    }
    // The X error code of the button grab, 0 when granted.
    int grabButton(std::uint8_t button, std::uint16_t state) {
        xcb_generic_error_t* error = xcb_request_check(
            connection_,
            xcb_grab_button_checked(
                connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, state));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    void ungrabButton(std::uint8_t button, std::uint16_t state) {
        xcb_ungrab_button(connection_, button, root_, state);
        sync();
    }
    void tap(xcb_keysym_t keysym) {
        for (auto type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_test_fake_input(connection_, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0,
                                0, 0);
        }
        sync();
    }
    // Num Lock's modifier bit on this display (Mod2 on the usual maps).
    std::uint16_t numLockMask() {
        auto* reply = xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr);
        std::uint16_t mask = 0;
        const xcb_keycode_t numLock = keycode(XK_Num_Lock);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        for (int i = 0; i < 8 * reply->keycodes_per_modifier; ++i) {
            if (codes[i] == numLock && numLock != 0) {
                mask = static_cast<std::uint16_t>(1u << (i / reply->keycodes_per_modifier));
            }
        }
        std::free(reply);
        return mask;
    }
    std::uint16_t lockState() {
        auto* reply =
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        const std::uint16_t state = reply ? reply->mask : 0;
        std::free(reply);
        return state;
    }
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // A mapped window of the size that hears the mouse buttons pressed on it.
    xcb_window_t showWindow(std::uint16_t width, std::uint16_t height) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {
            0xffffff, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                          XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }
    // The buttons pressed on this client's windows since the last call, in order.
    std::vector<int> buttonPresses() {
        readEvents();
        return std::exchange(presses_, {});
    }
    // The buttons released likewise.
    std::vector<int> buttonReleases() {
        readEvents();
        return std::exchange(releases_, {});
    }
    // Takes the named selection with a window of its own, which it returns.
    xcb_window_t ownSelection(const std::string& name) {
        const xcb_window_t owner = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection_, owner, atom(name), XCB_CURRENT_TIME);
        sync();
        return owner;
    }
    // Sets a property of 8-bit items on one of its windows.
    void setProperty(xcb_window_t window, const std::string& name, const std::string& type,
                     const std::string& bytes) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), atom(type), 8,
                            std::uint32_t(bytes.size()), bytes.data());
        sync();
    }
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.data()),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

private:
    void readEvents() {
        sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
                (type == XCB_BUTTON_PRESS ? presses_ : releases_)
                    .push_back(reinterpret_cast<xcb_button_press_event_t*>(event)->detail);
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<int> presses_;
    std::vector<int> releases_;
};

} // namespace nerevo::test
