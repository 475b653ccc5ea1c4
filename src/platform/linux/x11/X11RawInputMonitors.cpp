#include "platform/linux/VirtualKeys.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Input.h"
#include "platform/linux/x11/X11Windows.h"
#include "platform/linux/x11/XSettings.h"

#include <bitset>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <X11/keysym.h>
#include <unistd.h>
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

// What the monitors share: their own connection and event thread, made with the monitor and
// kept (starting and stopping only select and unselect the events, so that a start costs one
// request and no wait), raw input events of XInput 2 on the root window, and the modifier keys
// held. Raw events carry no modifier state, so a monitor that watches the keys follows the
// modifier keys itself: the keys held when it starts, then every raw press and release in the
// order the display sent them; a modifier pressed just before a click is never missed, however
// quickly it is let go. The event thread works under the monitor's lock; a start or a stop
// takes it too, so that what a start resets is never seen half reset.
template <typename Event>
class RawInputMonitor {
public:
    using Handler = std::function<void(const Event&)>;

    // rawMask: the raw events to watch (kRawKeys among them to know the modifiers);
    // rootEvents: the core events of the root window.
    RawInputMonitor(MainQueue& mainQueue, std::uint32_t rawMask, std::uint32_t rootEvents)
        : mainQueue_(mainQueue)
        , rawMask_(rawMask)
        , rootEvents_(rootEvents)
        , connection_(X11Connection::open()) {
        if (!connection_) {
            return;
        }
        xiOpcode_ = connection_->selectRawInput(0);
        if (!xiOpcode_) {
            connection_.reset();
            return;
        }
        events_ = std::make_unique<X11EventThread>(
            *connection_, [this](xcb_generic_event_t* event) { dispatch(event); });
    }
    virtual ~RawInputMonitor() = default;

protected:
    static constexpr std::uint32_t kRawKeys =
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;

    // False when the display offers no XInput 2.
    bool startWatching(Handler handler) {
        if (!connection_) {
            return false;
        }
        std::bitset<256> held;
        if ((rawMask_ & kRawKeys) == kRawKeys) {
            xcb_connection_t* c = connection_->get();
            if (auto* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
                for (std::size_t code = 0; code < held.size(); ++code) {
                    held[code] = (keymap->keys[code / 8] >> (code % 8)) & 1;
                }
                std::free(keymap);
            }
        }
        {
            std::lock_guard lock(mutex_);
            cancelLocked();
            held_ = held;
            delivery_ =
                std::make_shared<const Delivery>(Delivery{CancelToken::make(), std::move(handler)});
            resetLocked();
        }
        select(rawMask_, rootEvents_);
        return true;
    }

    void stopWatching() {
        if (!connection_) {
            return;
        }
        select(0, 0);
        // The handler itself stays whole: stop() may be called from inside it.
        std::lock_guard lock(mutex_);
        cancelLocked();
    }

    // Ends the event thread; the derived monitor calls it first thing in its destructor, since
    // the thread calls into it.
    void close() {
        events_.reset();
        connection_.reset();
    }

    // On the event thread, under the lock.
    virtual void rawKey(xcb_keycode_t /*keycode*/, bool /*down*/) {}
    virtual void rawButton(std::uint32_t /*button*/, bool /*down*/, xcb_timestamp_t /*time*/) {}
    virtual void coreEvent(xcb_generic_event_t* /*event*/) {}
    // What a start begins afresh, under the lock.
    virtual void resetLocked() {}

    void deliver(const Event& event) {
        mainQueue_.async([delivery = delivery_, event] {
            if (!delivery->stopped.isCancelled()) {
                delivery->handler(event);
            }
        });
    }
    // Delivers once, then watches nothing more until the next start.
    void deliverOnce(const Event& event) {
        deliver(event);
        spent_ = std::move(delivery_);
        select(0, 0);
    }
    bool isModifier(xcb_keycode_t keycode) const {
        return modifierOfKeysym(connection_->keysymOf(keycode)) != 0;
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
    const X11Connection& connection() const { return *connection_; }

private:
    struct Delivery {
        CancelToken stopped;
        Handler handler;
    };

    void select(std::uint32_t rawMask, std::uint32_t rootEvents) {
        xcb_connection_t* c = connection_->get();
        if (rootEvents_) {
            xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &rootEvents);
        }
        connection_->reselectRawInput(rawMask);
    }

    void cancelLocked() {
        for (auto* delivery : {&delivery_, &spent_}) {
            if (*delivery) {
                (*delivery)->stopped.cancel();
                delivery->reset();
            }
        }
    }

    void dispatch(xcb_generic_event_t* event) {
        std::lock_guard lock(mutex_);
        if (!delivery_) {
            return; // what came before a stop, or after a single delivery
        }
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) {
            coreEvent(event);
            return;
        }
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != *xiOpcode_) {
            return;
        }
        const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE: {
            const bool down = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
            if (raw->detail < held_.size()) {
                held_[raw->detail] = down;
            }
            rawKey(xcb_keycode_t(raw->detail), down);
            return;
        }
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            rawButton(raw->detail, generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS, raw->time);
            return;
        default:
            return;
        }
    }

    MainQueue& mainQueue_;
    const std::uint32_t rawMask_;
    const std::uint32_t rootEvents_;
    std::unique_ptr<X11Connection> connection_;
    std::optional<std::uint8_t> xiOpcode_;
    std::mutex mutex_;
    std::bitset<256> held_;
    std::shared_ptr<const Delivery> delivery_;
    std::shared_ptr<const Delivery> spent_; // delivered once, still to be cancelled by a stop
    std::unique_ptr<X11EventThread> events_;
};

class X11ButtonMonitor final : public ButtonMonitor, RawInputMonitor<ButtonPress> {
public:
    explicit X11ButtonMonitor(MainQueue& mainQueue)
        : RawInputMonitor(mainQueue, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | kRawKeys, 0) {}
    ~X11ButtonMonitor() override { close(); }

    bool start(ButtonMonitor::Handler handler) override {
        return startWatching(std::move(handler));
    }
    void stop() override { stopWatching(); }

private:
    void rawButton(std::uint32_t xButton, bool down, xcb_timestamp_t) override {
        if (!down) {
            return;
        }
        if (const auto button = extraButton(xButton)) {
            deliver(ButtonPress{*button, heldModifiers()});
        }
    }
};

// A passive grab on the root window that activates moves the keyboard's focus to the root as
// far as the display is concerned: the root hears a FocusIn of mode Grab right after the raw
// press that activated it. That press is the grabbed one.
class X11GrabbedKeyMonitor final : public GrabbedKeyMonitor, RawInputMonitor<GrabbedKeyPress> {
public:
    explicit X11GrabbedKeyMonitor(MainQueue& mainQueue)
        : RawInputMonitor(mainQueue, kRawKeys, XCB_EVENT_MASK_FOCUS_CHANGE) {}
    ~X11GrabbedKeyMonitor() override { close(); }

    bool start(GrabbedKeyMonitor::Handler handler) override {
        return startWatching(std::move(handler));
    }
    void stop() override { stopWatching(); }

private:
    struct Pending {
        xcb_keycode_t keycode;
        std::uint32_t modifiers;
    };

    void resetLocked() override { pending_.reset(); }

    void rawKey(xcb_keycode_t keycode, bool down) override {
        if (!down) {
            if (pending_ && pending_->keycode == keycode) {
                pending_.reset();
            }
            return;
        }
        if (isModifier(keycode)) {
            return;
        }
        pending_ = Pending{keycode, heldModifiers()};
    }

    void coreEvent(xcb_generic_event_t* event) override {
        if ((event->response_type & 0x7f) != XCB_FOCUS_IN) {
            return;
        }
        const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
        if (focus->mode != XCB_NOTIFY_MODE_GRAB || focus->event != connection().root() ||
            !pending_) {
            return;
        }
        const auto code = virtualKeyForKeysym(connection().keysymOf(pending_->keycode));
        const std::uint32_t modifiers = pending_->modifiers;
        pending_.reset();
        if (code) {
            deliver(GrabbedKeyPress{*code, modifiers});
        }
    }

    std::optional<Pending> pending_;
};

// The left button. Raw events say neither where the pointer is nor which window is under it:
// the display is asked as soon as a press or release arrives. Presses over a window of this
// process are not reported, nor the releases that end them.
class X11PointerMonitor final : public PointerMonitor, RawInputMonitor<PointerButtonEvent> {
public:
    static constexpr std::uint32_t kDefaultDoubleClickTime = 400; // ms
    static constexpr int kDoubleClickDistance = 4;                // pixels, either way

    X11PointerMonitor(MainQueue& mainQueue, const Screens& screens, bool withRightButton)
        : RawInputMonitor(mainQueue,
                          XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE,
                          0)
        , screens_(screens)
        , withRightButton_(withRightButton) {}
    ~X11PointerMonitor() override { close(); }

    bool start(PointerMonitor::Handler handler) override {
        return startWatching(std::move(handler));
    }
    void stop() override { stopWatching(); }

private:
    struct Where {
        int x = 0;
        int y = 0;
        bool overOwnWindow = false;
    };
    struct Press {
        xcb_timestamp_t time;
        Where where;
        int clickCount;
        bool delivered;
    };

    // The pointer in root pixels; with `windows`, also whether one of the windows under it,
    // from the top-level frame down, is this process's.
    std::optional<Where> pointer(bool windows) const {
        xcb_connection_t* c = connection().get();
        std::optional<Where> where;
        xcb_window_t window = connection().root();
        for (int depth = 0; depth < 8; ++depth) {
            auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
            if (!reply) {
                break;
            }
            if (!where) {
                where = Where{reply->root_x, reply->root_y, false};
            }
            window = reply->child;
            std::free(reply);
            if (!windows || window == XCB_NONE) {
                break;
            }
            if (clientProcessId(c, window) == ownProcess_) {
                where->overOwnWindow = true;
                break;
            }
        }
        return where;
    }

    Point global(const Where& where) const {
        return screens_.layout().toGlobal(Point{double(where.x), double(where.y)});
    }

    // The desktop's double-click time is read again at the first press after each start, on the
    // event thread, so that a start never waits for the display.
    void resetLocked() override {
        lastPress_.reset();
        doubleClickTime_.reset();
    }

    std::uint32_t doubleClickTime() {
        if (!doubleClickTime_) {
            const X11Connection& c = connection();
            const auto time =
                readXSettingsInteger(c.get(), c.screenNumber(), "Net/DoubleClickTime");
            doubleClickTime_ = time && *time > 0 ? std::uint32_t(*time) : kDefaultDoubleClickTime;
        }
        return *doubleClickTime_;
    }

    void rawButton(std::uint32_t button, bool down, xcb_timestamp_t time) override {
        if (button == 3 && withRightButton_ && down) {
            if (const auto where = pointer(true); where && !where->overOwnWindow) {
                deliver({PointerButtonEvent::Phase::down, global(*where), 1,
                         PointerButtonEvent::Button::right});
            }
            return;
        }
        if (button != 1) {
            return;
        }
        if (!down) {
            // A release ends the press before it; one whose press went unseen is no click.
            if (!lastPress_ || !lastPress_->delivered) {
                return;
            }
            const Where where = pointer(false).value_or(lastPress_->where);
            deliver({PointerButtonEvent::Phase::up, global(where), lastPress_->clickCount});
            return;
        }
        const auto where = pointer(true);
        if (!where) {
            return;
        }
        int count = 1;
        if (lastPress_ && xcb_timestamp_t(time - lastPress_->time) <= doubleClickTime() &&
            std::abs(where->x - lastPress_->where.x) <= kDoubleClickDistance &&
            std::abs(where->y - lastPress_->where.y) <= kDoubleClickDistance) {
            count = lastPress_->clickCount + 1;
        }
        lastPress_ = Press{time, *where, count, !where->overOwnWindow};
        if (lastPress_->delivered) {
            deliver({PointerButtonEvent::Phase::down, global(*where), count});
        }
    }

    const Screens& screens_;
    const bool withRightButton_;
    const int ownProcess_ = ::getpid();
    std::optional<std::uint32_t> doubleClickTime_;
    std::optional<Press> lastPress_;
};

// The next key press or button press or release, once: the raw events are selected only while
// someone waits for one.
class X11InputActivity final : public InputActivity, RawInputMonitor<bool> {
public:
    explicit X11InputActivity(MainQueue& mainQueue)
        : RawInputMonitor(mainQueue,
                          XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
                              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE,
                          0) {}
    ~X11InputActivity() override { close(); }

    bool notifyOnNextInput(Task handler) override {
        return startWatching([handler = std::move(handler)](bool) { handler(); });
    }
    void cancel() override { stopWatching(); }

private:
    void rawKey(xcb_keycode_t, bool down) override {
        if (down) {
            deliverOnce(true);
        }
    }
    void rawButton(std::uint32_t, bool, xcb_timestamp_t) override { deliverOnce(true); }
};

} // namespace

std::unique_ptr<PointerMonitor> createPointerMonitor(MainQueue& mainQueue, const Screens& screens,
                                                     bool withRightButton) {
    return std::make_unique<X11PointerMonitor>(mainQueue, screens, withRightButton);
}

std::unique_ptr<ButtonMonitor> createButtonMonitor(MainQueue& mainQueue) {
    return std::make_unique<X11ButtonMonitor>(mainQueue);
}

std::unique_ptr<GrabbedKeyMonitor> createGrabbedKeyMonitor(MainQueue& mainQueue) {
    return std::make_unique<X11GrabbedKeyMonitor>(mainQueue);
}

std::unique_ptr<InputActivity> createInputActivity(MainQueue& mainQueue) {
    return std::make_unique<X11InputActivity>(mainQueue);
}

} // namespace nerevo::platform::x11
