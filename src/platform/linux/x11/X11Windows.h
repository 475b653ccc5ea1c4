#pragma once

// Reading windows' properties and owners on an xcb connection. Each call is a round trip.
// Internal to the X11 backends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace nerevo::platform::x11 {

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name);
std::string atomName(xcb_connection_t* connection, xcb_atom_t atom);

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::string bytes;
    std::uint32_t bytesAfter = 0; // what was left unread
};
// Up to maxBytes of the property (any type); none when the window has no such property.
std::optional<Property> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property, std::size_t maxBytes,
                                     bool remove = false);
// A property of 32-bit items (CARDINAL, WINDOW …).
std::vector<std::uint32_t> readCardinals(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, std::size_t maxItems = 4096);

// The process of the client that made the window: the X-Resource extension's answer, else
// the window's _NET_WM_PID.
std::optional<int> clientProcessId(xcb_connection_t* connection, xcb_window_t window);

// WM_CLASS as (instance, class).
std::pair<std::string, std::string> windowClass(xcb_connection_t* connection, xcb_window_t window);

// The first event number of XFixes once its version is agreed; 0 when the display has none.
std::uint8_t xfixesFirstEvent(xcb_connection_t* connection);

// Whether the process is gone.
bool processEnded(int processId);

} // namespace nerevo::platform::x11
