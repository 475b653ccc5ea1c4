#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Windows.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include <xcb/xfixes.h>

namespace nerevo::platform::x11 {

namespace {

// A compositing manager of screen n owns the selection _NET_WM_CM_Sn while it runs; XFixes
// tells of every new owner of it and of the owner going away.
class X11CompositingMonitor final : public CompositingMonitor {
public:
    explicit X11CompositingMonitor(MainQueue& mainQueue)
        : mainQueue_(mainQueue) {}
    ~X11CompositingMonitor() override { stop(); }

    bool start(Handler handler) override {
        stop();
        connection_ = X11Connection::open();
        if (!connection_) {
            return false;
        }
        xcb_connection_t* c = connection_->get();
        xfixesEvent_ = xfixesFirstEvent(c);
        if (!xfixesEvent_) {
            connection_.reset();
            return false;
        }
        selection_ = internAtom(c, "_NET_WM_CM_S" + std::to_string(connection_->screenNumber()));
        xcb_xfixes_select_selection_input(
            c, connection_->root(), selection_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // The owner now, asked once the watch is on, so that no change falls in between.
        auto* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
        const bool composited = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);

        delivery_ = std::make_shared<Delivery>(CancelToken::make(), std::move(handler));
        deliver(composited, delivery_);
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
        Delivery(CancelToken token, Handler call)
            : stopped(std::move(token))
            , handler(std::move(call)) {}
        CancelToken stopped;
        Handler handler;
        // What the handler was last told; -1 before the first answer.
        std::atomic<int> last{-1};
    };

    // On the event thread.
    void handle(xcb_generic_event_t* event, const std::shared_ptr<Delivery>& delivery) {
        if ((event->response_type & 0x7f) != xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            return;
        }
        const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != selection_) {
            return;
        }
        deliver(notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                    notify->owner != XCB_WINDOW_NONE,
                delivery);
    }

    void deliver(bool composited, const std::shared_ptr<Delivery>& delivery) {
        if (delivery->last.exchange(composited ? 1 : 0) == (composited ? 1 : 0)) {
            return;
        }
        mainQueue_.async([delivery, composited] {
            if (!delivery->stopped.isCancelled()) {
                delivery->handler(composited);
            }
        });
    }

    MainQueue& mainQueue_;
    std::unique_ptr<X11Connection> connection_;
    std::uint8_t xfixesEvent_ = 0;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    std::shared_ptr<Delivery> delivery_;
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

std::unique_ptr<CompositingMonitor> createCompositingMonitor(MainQueue& mainQueue) {
    return std::make_unique<X11CompositingMonitor>(mainQueue);
}

} // namespace nerevo::platform::x11
