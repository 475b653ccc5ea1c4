/*
 * Asks the display for its monitors over XCB and turns the answer into DisplayMonitor values. The
 * version check stands apart from the reading, so its result can be passed to any number of reads.
 * A failed or empty RandR answer falls through to the size of the X screen itself, so the returned
 * list holds at least one monitor.
 */
#include "platform/linux/x11/X11Monitors.h"

#include "platform/linux/x11/X11Windows.h"

#include <cstdlib>

#include <xcb/randr.h>

namespace nerevo::platform::x11 {

bool hasRandrMonitors(xcb_connection_t* c) {
    // XCB puts the whole connection into an error state when a request of an absent extension is
    // sent, so presence is checked before the version is asked.
    const auto* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) {
        return false;
    }
    auto* version = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
    // Monitors came with RandR 1.5.
    const bool monitors = version && (version->major_version > 1 || version->minor_version >= 5);
    std::free(version);
    return monitors;
}

std::vector<DisplayMonitor> readMonitors(xcb_connection_t* c, xcb_window_t root,
                                         bool randrMonitors) {
    std::vector<DisplayMonitor> found;
    if (randrMonitors) {
        auto* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr);
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
                 xcb_randr_monitor_info_next(&it)) {
                const auto* m = it.data;
                found.push_back({atomName(c, m->name),
                                 {double(m->x), double(m->y), double(m->width), double(m->height)},
                                 {},
                                 m->primary != 0});
            }
            std::free(reply);
        }
    }
    if (found.empty()) {
        // Starts from the first screen, so that a root window matching none of them still gives a
        // size.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0;
             xcb_screen_next(&it)) {
            if (it.data->root == root) {
                screen = it.data;
            }
        }
        found.push_back({"screen",
                         {0, 0, double(screen->width_in_pixels), double(screen->height_in_pixels)},
                         {},
                         true});
    }
    return found;
}

} // namespace nerevo::platform::x11
