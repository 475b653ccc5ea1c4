/*
 * Sends window manager hints and requests for Qt windows over the X connection Qt already holds.
 * Each entry point fetches that connection first and makes no X request of its own without one;
 * atoms are looked up after that and kept in function statics. Panel hints and shadow margins are
 * stored on the window itself, while activation and moves are messages sent to the root window.
 * Requests are buffered, so each function flushes after queuing them.
 */
#include "platform/qt/QtX11WindowHints.h"

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace nerevo::platform::qt {

namespace {

// Blocks for a server round trip. The 0 lets the server create a name it doesn't know yet, so
// XCB_ATOM_NONE stands for a failed request. The reply belongs to the caller, and free accepts the
// null of a failure.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace

// Type and desktop are replaced on every call, the states only while the window is hidden.
// Applying the hints before the window is shown therefore sets all three.
void setX11FloatingPanelHints(QWindow& window, FloatingPanelType panelType) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    // Atoms are interned once per process and kept by the server, so the replies waited for
    // here come only on the first call.
    static const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    static const xcb_atom_t notification = atom(connection, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    static const xcb_atom_t utility = atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY");
    static const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    static const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    static const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    static const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    static const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");

    const auto id = xcb_window_t(window.winId());
    const bool utilityOnly = panelType == FloatingPanelType::utility;
    // The order is one of preference: a window manager takes the first type it knows. For a
    // utility panel both entries are equal and the count of 1 sends just the first.
    const xcb_atom_t types[] = {utilityOnly ? utility : notification, utility};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32,
                        utilityOnly ? 1 : 2, types);
    // Once a window is mapped, the window manager keeps its state list, and replacing the property
    // would wipe states set there.
    if (!window.isVisible()) {
        const xcb_atom_t states[] = {skipTaskbar, skipPager, sticky};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 3,
                            states);
    }
    const std::uint32_t all = 0xFFFFFFFFu;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &all);
    xcb_flush(connection);
}

void setX11ShadowMargins(QWindow& window, int left, int right, int top, int bottom) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    static const xcb_atom_t extents = atom(connection, "_GTK_FRAME_EXTENTS");
    const auto id = xcb_window_t(window.winId());
    const bool none = left == 0 && right == 0 && top == 0 && bottom == 0;
    if (none) {
        xcb_delete_property(connection, id, extents);
    } else {
        const std::uint32_t values[] = {std::uint32_t(left), std::uint32_t(right),
                                        std::uint32_t(top), std::uint32_t(bottom)};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, extents, XCB_ATOM_CARDINAL, 32,
                            4, values);
    }
    // The window's size in device pixels, as the display has it.
    const double ratio = window.devicePixelRatio();
    const QSize size = window.size() * ratio;
    // At ratio 1.5, a window of 220 x 120 points with margins of 10 is 330 x 180 pixels, and the
    // rectangle starts at 15, 15 and measures 300 x 150. Margins wider than the window give 0,
    // since a negative size would wrap to a huge unsigned one.
    const xcb_rectangle_t inside{
        std::int16_t(std::lround(left * ratio)), std::int16_t(std::lround(top * ratio)),
        std::uint16_t(std::max(0L, size.width() - std::lround((left + right) * ratio))),
        std::uint16_t(std::max(0L, size.height() - std::lround((top + bottom) * ratio)))};
    const xcb_xfixes_region_t region = xcb_generate_id(connection);
    xcb_xfixes_create_region(connection, region, none ? 0 : 1, &inside);
    // XCB_NONE removes the input shape, so the whole window takes input again; passing the empty
    // region instead would let none through. The server copies the region, so it can be destroyed
    // straight after.
    xcb_xfixes_set_window_shape_region(connection, id, XCB_SHAPE_SK_INPUT, 0, 0,
                                       none ? XCB_NONE : region);
    xcb_xfixes_destroy_region(connection, region);
    xcb_flush(connection);
}

void activateX11Window(QWindow& window) {
    // Qt's own request carries the time of the last event this program saw, which a window
    // manager refuses when the user has worked elsewhere since.
    window.requestActivate();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    static const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) {
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = activeWindow;
    message.data.data32[0] = 2; // the user's own request, as a pager makes it
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The two masks deliver the event to whoever manages the root's children, which is the window
    // manager; it decides whether to honour the request.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// True means the request was sent, not that the move began. On false the pointer grab is
// untouched, so the caller can still follow the drag itself.
bool startX11WindowMove(QWindow& window, const QPoint& globalPress) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    const xcb_screen_t* screen =
        connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
    if (!screen) {
        return false;
    }
    static const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
    static const xcb_atom_t moveResize = atom(connection, "_NET_WM_MOVERESIZE");
    // Asked at every drag: a window manager may have started or gone since the last one.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 1024), nullptr);
    bool offered = false;
    // A property that isn't set comes back with format 0, which leaves the move not offered. With
    // format 32 the byte length divided by 4 is the number of atoms: 40 bytes hold 10.
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        offered = std::find(atoms, atoms + count, moveResize) != atoms + count;
    }
    std::free(reply);
    if (!offered) {
        return false;
    }
    const double ratio = window.screen() ? window.screen()->devicePixelRatio() : 1.0;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = moveResize;
    message.data.data32[0] = std::uint32_t(std::lround(globalPress.x() * ratio));
    message.data.data32[1] = std::uint32_t(std::lround(globalPress.y() * ratio));
    message.data.data32[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = 1; // a normal application
    // The window manager takes the pointer over from the press's grab.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    // Must follow the ungrab on the same connection: the window manager's own grab would fail
    // while this program still held the pointer.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

} // namespace nerevo::platform::qt
