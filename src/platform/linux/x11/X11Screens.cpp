#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11Desktop.h"
#include "platform/linux/x11/X11Monitors.h"
#include "platform/linux/x11/X11Windows.h"

#include <cstdlib>
#include <mutex>

#include <xcb/randr.h>

namespace nerevo::platform::x11 {

namespace {

// Xft.dpi of the resource database on the root window, 96 when unset.
double dotsPerInch(std::string_view resources) {
    constexpr std::string_view key = "Xft.dpi:";
    for (std::size_t at = resources.find(key); at != std::string_view::npos;
         at = resources.find(key, at + 1)) {
        if (at != 0 && resources[at - 1] != '\n') {
            continue;
        }
        const std::string value(resources.substr(at + key.size(), 16));
        const double dpi = std::strtod(value.c_str(), nullptr);
        if (dpi >= 48 && dpi <= 960) {
            return dpi;
        }
    }
    return 96;
}

class X11Screens final : public Screens {
public:
    X11Screens()
        : connection_(X11Connection::open()) {
        if (!connection_) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        workArea_ = internAtom(c, "_NET_WORKAREA");
        currentDesktop_ = internAtom(c, "_NET_CURRENT_DESKTOP");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &mask);
        if (hasRandrMonitors(c)) {
            randrEvent_ = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
        }
        if (randrEvent_) {
            xcb_randr_select_input(c, connection_->root(),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
        xcb_flush(c);
        refresh();
        events_ = std::make_unique<X11EventThread>(
            *connection_, [this](xcb_generic_event_t* event) { handle(event); });
    }

    ~X11Screens() override { events_.reset(); }

    ScreenLayout layout() const override {
        std::lock_guard lock(mutex_);
        return layout_;
    }

    std::optional<Point> pointerLocation() const override {
        if (!connection_ || connection_->failed()) {
            return std::nullopt;
        }
        xcb_connection_t* c = connection_->get();
        auto* pointer =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr);
        if (!pointer) {
            return std::nullopt;
        }
        const Point display{double(pointer->root_x), double(pointer->root_y)};
        std::free(pointer);
        return layout().toGlobal(display);
    }

private:
    // On the event thread.
    void handle(xcb_generic_event_t* event) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->atom == workArea_ || notify->atom == currentDesktop_ ||
                notify->atom == XCB_ATOM_RESOURCE_MANAGER) {
                refresh();
            }
        } else if (randrEvent_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                   type == randrEvent_ + XCB_RANDR_NOTIFY)) {
            refresh();
        }
    }

    void refresh() {
        std::lock_guard serial(refreshMutex_);
        if (connection_->failed()) {
            return;
        }
        xcb_connection_t* c = connection_->get();
        std::vector<DisplayMonitor> found = readMonitors(c, connection_->root(), randrEvent_ != 0);
        // One work area for the whole desktop (per virtual desktop), cut to each monitor.
        const auto areas = readCardinals(c, connection_->root(), workArea_);
        const auto desktop = readCardinals(c, connection_->root(), currentDesktop_, 1);
        const std::size_t index = desktop.empty() ? 0 : desktop[0];
        if (areas.size() >= 4 * (index + 1)) {
            const Rect area{double(areas[4 * index]), double(areas[4 * index + 1]),
                            double(areas[4 * index + 2]), double(areas[4 * index + 3])};
            for (DisplayMonitor& monitor : found) {
                monitor.workArea = area;
            }
        }
        const auto resources =
            readProperty(c, connection_->root(), XCB_ATOM_RESOURCE_MANAGER, 64 * 1024);
        const double scale = dotsPerInch(resources ? resources->bytes : std::string()) / 96;
        ScreenLayout next(found, scale);
        std::lock_guard lock(mutex_);
        layout_ = std::move(next);
    }

    std::unique_ptr<X11Connection> connection_;
    xcb_atom_t workArea_ = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop_ = XCB_ATOM_NONE;
    std::uint8_t randrEvent_ = 0;
    std::mutex refreshMutex_;
    mutable std::mutex mutex_;
    ScreenLayout layout_;
    std::unique_ptr<X11EventThread> events_;
};

} // namespace

std::unique_ptr<Screens> createScreens() {
    return std::make_unique<X11Screens>();
}

} // namespace nerevo::platform::x11
