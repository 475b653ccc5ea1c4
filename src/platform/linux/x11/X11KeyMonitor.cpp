#include "platform/linux/VirtualKeys.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <xcb/xinput.h>

namespace nerevo::platform::x11 {

namespace {

class X11KeyMonitor final : public KeyMonitor {
public:
    X11KeyMonitor(MainQueue& mainQueue, std::shared_ptr<PostedKeyJournal> journal)
        : mainQueue_(mainQueue)
        , journal_(std::move(journal)) {}

    ~X11KeyMonitor() override { stop(); }

    bool start(Handler handler) override {
        stop();
        connection_ = X11Connection::open();
        if (!connection_ || !selectRawKeys()) {
            connection_.reset();
            return false;
        }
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
        // Events already queued for the main thread are dropped. The handler itself stays
        // whole: stop() may be called from inside it.
        if (delivery_) {
            delivery_->stopped.cancel();
            delivery_.reset();
        }
    }

private:
    // What the events queued for the main thread are handed to.
    struct Delivery {
        CancelToken stopped;
        Handler handler;
    };

    bool selectRawKeys() {
        const auto opcode = connection_->selectRawInput(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                                                        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE);
        if (!opcode) {
            return false;
        }
        xiOpcode_ = *opcode;
        findXTestDevices();
        return true;
    }

    // The slave keyboards through which XTest posts; every master has one.
    void findXTestDevices() {
        xcb_connection_t* c = connection_->get();
        xtestDevices_.clear();
        auto* reply = xcb_input_xi_query_device_reply(
            c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr);
        if (!reply) {
            return;
        }
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem > 0;
             xcb_input_xi_device_info_next(&it)) {
            const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                        xcb_input_xi_device_info_name_length(it.data));
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD &&
                name.ends_with("XTEST keyboard")) {
                xtestDevices_.push_back(it.data->deviceid);
            }
        }
        std::free(reply);
    }

    // On the event thread: the journal is asked at once, while the note is fresh.
    void handle(xcb_generic_event_t* event, const std::shared_ptr<const Delivery>& delivery) {
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) {
            return;
        }
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != xiOpcode_ || (generic->event_type != XCB_INPUT_RAW_KEY_PRESS &&
                                                generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)) {
            return;
        }
        const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        const bool keyDown = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
        const auto keycode = static_cast<std::uint8_t>(raw->detail);
        std::optional<bool> fromXTest;
        if (!xtestDevices_.empty()) {
            fromXTest = std::find(xtestDevices_.begin(), xtestDevices_.end(), raw->sourceid) !=
                        xtestDevices_.end();
        }
        ReceivedKeyEvent received{virtualKeyForKeysym(connection_->keysymOf(keycode)), keyDown,
                                  journal_->claim(keycode, keyDown, fromXTest).value_or(0)};
        mainQueue_.async([delivery, received] {
            if (!delivery->stopped.isCancelled()) {
                delivery->handler(received);
            }
        });
    }

    MainQueue& mainQueue_;
    std::shared_ptr<PostedKeyJournal> journal_;
    std::unique_ptr<X11Connection> connection_;
    std::uint8_t xiOpcode_ = 0;
    std::vector<xcb_input_device_id_t> xtestDevices_;
    std::shared_ptr<const Delivery> delivery_;
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

std::unique_ptr<KeyMonitor> createKeyMonitor(MainQueue& mainQueue,
                                             std::shared_ptr<PostedKeyJournal> journal) {
    return std::make_unique<X11KeyMonitor>(mainQueue, std::move(journal));
}

} // namespace nerevo::platform::x11
