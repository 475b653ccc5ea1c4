#include "platform/Queues.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/linux/x11/X11Windows.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

namespace nerevo::platform::x11 {

namespace {

// The window round trips run on a queue of their own, so the main thread never waits for the
// display; a key sent after a note is sent after the note was taken, in order.
class X11KeyForwarder final : public KeyForwarder {
public:
    X11KeyForwarder()
        : queue_(SerialQueue::create("dev.nerevo.card.forward")) {}
    ~X11KeyForwarder() override { queue_.reset(); }

    void noteSource(int processId) override {
        noted_ = processId;
        queue_->async([this, processId] {
            window_.reset();
            if (!ensureConnection()) {
                return;
            }
            xcb_connection_t* c = connection_->get();
            const auto active =
                readCardinals(c, connection_->root(), internAtom(c, "_NET_ACTIVE_WINDOW"), 1);
            std::optional<xcb_window_t> window;
            if (!active.empty() && active.front() != XCB_NONE) {
                window = active.front();
            } else if (auto* focus =
                           xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
                if (focus->focus != XCB_NONE && focus->focus != connection_->root()) {
                    window = focus->focus;
                }
                std::free(focus);
            }
            if (window && clientProcessId(c, *window) == processId) {
                window_ = Source{*window, processId};
            }
        });
    }

    void clearSource() override {
        noted_ = 0;
        queue_->async([this] { window_.reset(); });
    }

    bool forward(std::uint32_t nativeKeycode, std::uint32_t nativeState) override {
        if (noted_ == 0) {
            return false;
        }
        queue_->async([this, nativeKeycode, nativeState] { send(nativeKeycode, nativeState); });
        return true;
    }

private:
    struct Source {
        xcb_window_t window;
        int processId;
    };

    bool ensureConnection() {
        if (!connection_ || connection_->failed()) {
            connection_ = X11Connection::open();
        }
        return connection_ != nullptr;
    }

    void send(std::uint32_t keycode, std::uint32_t state) {
        if (!window_ || !connection_) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        // The window may have gone, or its id been taken by another client's window.
        if (clientProcessId(c, window_->window) != window_->processId) {
            window_.reset();
            return;
        }
        for (const bool down : {true, false}) {
            xcb_key_press_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = down ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
            event.detail = xcb_keycode_t(keycode);
            event.time = XCB_CURRENT_TIME;
            event.root = connection_->root();
            event.event = window_->window;
            event.child = XCB_NONE;
            event.state = std::uint16_t(state);
            event.same_screen = 1;
            xcb_send_event(c, 1, window_->window,
                           down ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(c);
    }

    // Written on the main thread, read there too.
    std::atomic<int> noted_{0};
    // The queue's own.
    std::unique_ptr<X11Connection> connection_;
    std::optional<Source> window_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace

std::unique_ptr<KeyForwarder> createKeyForwarder() {
    return std::make_unique<X11KeyForwarder>();
}

} // namespace nerevo::platform::x11
