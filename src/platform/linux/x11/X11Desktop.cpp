#include "platform/linux/x11/X11Desktop.h"

#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

namespace nerevo::platform::x11 {

bool hasCompositingManager() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        auto* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.data()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            auto* owner =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return owned;
}

} // namespace nerevo::platform::x11
