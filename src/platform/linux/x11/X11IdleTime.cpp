#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"

#include <cstdlib>

#include <xcb/screensaver.h>

namespace nerevo::platform::x11 {

namespace {

// The server's own count of the time since any input device was last used (the
// MIT-SCREEN-SAVER extension), asked on a thread of its own so that the main thread never waits
// for the round trip.
class X11IdleTime final : public IdleTime {
public:
    explicit X11IdleTime(MainQueue& main)
        : main_(main)
        , queue_(SerialQueue::create("nerevo.idle")) {}

    ~X11IdleTime() override {
        *alive_ = false;
        queue_.reset(); // joins the thread before the connection goes
    }

    void secondsSinceLastInput(std::function<void(double)> completion) override {
        queue_->async([this, alive = alive_, completion = std::move(completion)]() mutable {
            const double seconds = query();
            main_.async([alive, completion = std::move(completion), seconds] {
                if (*alive) {
                    completion(seconds);
                }
            });
        });
    }

private:
    // 0 when there is no display or no extension. Runs on the queue's thread only.
    double query() {
        if (connection_ && connection_->failed()) {
            connection_.reset();
        }
        if (!connection_) {
            connection_ = X11Connection::open();
            if (!connection_) {
                return 0;
            }
        }
        xcb_connection_t* c = connection_->get();
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(c, &xcb_screensaver_id);
        if (!extension || !extension->present) {
            return 0;
        }
        xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(
            c, xcb_screensaver_query_info(c, connection_->root()), nullptr);
        if (!reply) {
            return 0;
        }
        const double seconds = reply->ms_since_user_input / 1000.0;
        std::free(reply);
        return seconds;
    }

    MainQueue& main_;
    // Shared with answers already posted, which must not run once this is gone.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<X11Connection> connection_; // used on the queue's thread only
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace

std::unique_ptr<IdleTime> createIdleTime(MainQueue& mainQueue) {
    return std::make_unique<X11IdleTime>(mainQueue);
}

} // namespace nerevo::platform::x11
