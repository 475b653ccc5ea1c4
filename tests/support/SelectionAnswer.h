#pragma once

// How a test program that owns a selection answers another client's request for it.

#include <cstdint>
#include <string>

#include <xcb/xcb.h>

namespace nerevo::test {

// Offers TARGETS and UTF8_STRING with the text; any other target is refused.
inline void answerWithText(xcb_connection_t* c, const xcb_selection_request_event_t& request,
                           xcb_atom_t targets, xcb_atom_t utf8, const std::string& text) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;
    if (request.target == targets) {
        const xcb_atom_t offered[] = {targets, utf8};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            XCB_ATOM_ATOM, 32, 2, offered);
        notify.property = request.property;
    } else if (request.target == utf8) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8, 8,
                            std::uint32_t(text.size()), text.data());
        notify.property = request.property;
    }
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
}

} // namespace nerevo::test
