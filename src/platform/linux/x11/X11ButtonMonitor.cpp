#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <X11/keysym.h>
#include <xcb/xinput.h>

namespace nerevo::platform::x11 {

namespace {

// X numbers the buttons 1 left, 2 middle, 3 right, 4 to 7 the wheel, 8 back, 9 forward, and
// the rest after them; the program counts the extra buttons from 2 on.
std::optional<int> extraButton(std::uint32_t xButton) {
    switch (xButton) {
    case 2:
        return 2;
    case 8:
        return 3;
    case 9:
        return 4;
    default:
        return xButton >= 10 ? std::optional<int>(int(xButton) - 5) : std::nullopt;
    }
}

std::uint32_t modifierOfKeysym(xcb_keysym_t keysym) {
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
        return HotkeyModifier::shift;
    case XK_Control_L:
    case XK_Control_R:
        return HotkeyModifier::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return HotkeyModifier::option;
    case XK_Super_L:
    case XK_Super_R:
        return HotkeyModifier::command;
    default:
        return 0;
    }
}

// Raw events carry no modifier state, so the monitor follows the modifier keys itself: the keys
// held when it starts, then every raw press and release, in the order the display sent them. A
// modifier pressed just before a click is therefore never missed, however quickly it is let go.
class X11ButtonMonitor final : public ButtonMonitor {
public:
    explicit X11ButtonMonitor(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}

    ~X11ButtonMonitor() override { stop(); }

    bool start(Handler handler) override {
        stop();
        connection_ = X11Connection::open();
        if (!connection_) {
            return false;
        }
        const auto opcode = connection_->selectRawInput(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                                        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                                                        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE);
        if (!opcode) {
            connection_.reset();
            return false;
        }
        xiOpcode_ = *opcode;
        readHeldKeys();
        delivery_ =
            std::make_shared<const Delivery>(Delivery{CancelToken::make(), std::move(handler)});
        events_ = std::make_unique<X11EventThread>(
            *connection_,
            [this, delivery = delivery_](xcb_generic_event_t* e) { handle(e, delivery); });
        return true;
    }

    void stop() override {
        events_.reset();
        connection_.reset();
        if (delivery_) {
            delivery_->stopped.cancel();
            delivery_.reset();
        }
    }

private:
    struct Delivery {
        CancelToken stopped;
        Handler handler;
    };

    void readHeldKeys() {
        xcb_connection_t* c = connection_->get();
        held_.reset();
        auto* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        if (!reply) {
            return;
        }
        for (std::size_t code = 0; code < held_.size(); ++code) {
            held_[code] = (reply->keys[code / 8] >> (code % 8)) & 1;
        }
        std::free(reply);
    }

    std::uint32_t heldModifiers() const {
        std::uint32_t mask = 0;
        for (std::size_t code = 0; code < held_.size(); ++code) {
            if (held_[code]) {
                mask |= modifierOfKeysym(connection_->keysymOf(xcb_keycode_t(code)));
            }
        }
        return mask;
    }

    // On the event thread, which alone touches the held keys.
    void handle(xcb_generic_event_t* event, const std::shared_ptr<const Delivery>& delivery) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) {
            return;
        }
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != xiOpcode_) {
            return;
        }
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE: {
            const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
            if (raw->detail < held_.size()) {
                held_[raw->detail] = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
            }
            return;
        }
        case XCB_INPUT_RAW_BUTTON_PRESS: {
            const auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            const auto button = extraButton(raw->detail);
            if (!button) {
                return;
            }
            const ButtonPress press{*button, heldModifiers()};
            mainQueue_.async([delivery, press] {
                if (!delivery->stopped.isCancelled()) {
                    delivery->handler(press);
                }
            });
            return;
        }
        default:
            return;
        }
    }

    MainQueue& mainQueue_;
    std::unique_ptr<X11Connection> connection_;
    std::uint8_t xiOpcode_ = 0;
    std::bitset<256> held_;
    std::shared_ptr<const Delivery> delivery_;
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

std::unique_ptr<ButtonMonitor> createButtonMonitor(MainQueue& mainQueue) {
    return std::make_unique<X11ButtonMonitor>(mainQueue);
}

} // namespace nerevo::platform::x11
