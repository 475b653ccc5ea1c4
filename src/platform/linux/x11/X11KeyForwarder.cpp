#include "platform/Queues.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/linux/x11/X11Windows.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace nerevo::platform::x11 {

namespace {

// The window round trips run on a queue of their own, so the main thread never waits for the
// display; a key sent after a note is sent after the note was taken, in order. Whether a window
// is there to send to is known on the main thread at once: the queue tells when it found the
// window, and the display tells when the window is destroyed.
class X11KeyForwarder final : public KeyForwarder {
public:
    X11KeyForwarder()
        : queue_(SerialQueue::create("dev.nerevo.card.forward")) {}
    ~X11KeyForwarder() override {
        queue_.reset();
        events_.reset();
    }

    void noteSource(int processId) override {
        noted_ = processId;
        live_ = XCB_NONE;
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
            // The card may have taken the keyboard before this runs: then the program's own
            // window nearest the top.
            if (!window || clientProcessId(c, *window) != processId) {
                window = topmostWindowOf(c, processId);
            }
            if (!window || noted_ != processId) {
                return;
            }
            // Told of its end from here on; then asked whether it is still the process's.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, *window, XCB_CW_EVENT_MASK, &mask);
            if (clientProcessId(c, *window) == processId && noted_ == processId) {
                window_ = Source{*window, processId};
                live_ = *window;
            }
        });
    }

    void clearSource() override {
        noted_ = 0;
        live_ = XCB_NONE;
        queue_->async([this] { window_.reset(); });
    }

    bool forward(std::uint32_t nativeKeycode, std::uint32_t nativeState) override {
        if (noted_ == 0 || live_ == XCB_NONE) {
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

    // From the window manager's stacking list, else (no window manager) the root's children;
    // both list the bottom first.
    std::optional<xcb_window_t> topmostWindowOf(xcb_connection_t* c, int processId) {
        std::vector<std::uint32_t> windows =
            readCardinals(c, connection_->root(), internAtom(c, "_NET_CLIENT_LIST_STACKING"));
        const bool managed = !windows.empty();
        if (!managed) {
            if (auto* tree =
                    xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr)) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                windows.assign(children, children + xcb_query_tree_children_length(tree));
                std::free(tree);
            }
        }
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (clientProcessId(c, *it) != processId) {
                continue;
            }
            if (!managed) {
                // Unmapped helper windows belong to the program too.
                auto* attributes =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *it), nullptr);
                const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(attributes);
                if (!viewable) {
                    continue;
                }
            }
            return *it;
        }
        return std::nullopt;
    }

    bool ensureConnection() {
        if (!connection_ || connection_->failed()) {
            events_.reset();
            connection_ = X11Connection::open();
            if (connection_) {
                events_ = std::make_unique<X11EventThread>(
                    *connection_, [this](xcb_generic_event_t* event) { handle(event); });
            }
        }
        return connection_ != nullptr;
    }

    // On the event thread.
    void handle(xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) {
            return;
        }
        xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
        live_.compare_exchange_strong(gone, XCB_NONE);
    }

    void send(std::uint32_t keycode, std::uint32_t state) {
        if (!window_ || !connection_) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        // The window's id may have been taken by another client's window since.
        if (clientProcessId(c, window_->window) != window_->processId) {
            xcb_window_t stale = window_->window;
            live_.compare_exchange_strong(stale, XCB_NONE);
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

    // Written on the main thread, read on the queue too.
    std::atomic<int> noted_{0};
    // The window keys go to, once the queue found it; none again when it is destroyed.
    std::atomic<xcb_window_t> live_{XCB_NONE};
    // The queue's own.
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11EventThread> events_;
    std::optional<Source> window_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace

std::unique_ptr<KeyForwarder> createKeyForwarder() {
    return std::make_unique<X11KeyForwarder>();
}

} // namespace nerevo::platform::x11
