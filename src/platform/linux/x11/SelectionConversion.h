#pragma once

// Asking the owner of a selection for its content in one target and waiting for the answer,
// incremental transfers included. Each conversion has a window of its own, so conversions from
// several threads never see each other's answers. The backend's event thread hands every event
// to handle(). Internal to the X11 backends.

#include "platform/linux/x11/X11Connection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <xcb/xcb.h>

namespace nerevo::platform::x11 {

class SelectionConversions {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Status { ok, refused, timedOut, tooLarge };
    // What to do with content over the limit: keep its first maxBytes, or refuse it.
    enum class OverLimit { cut, refuse };
    struct Answer {
        Status status = Status::refused;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::string bytes;
    };

    explicit SelectionConversions(X11Connection& connection);

    // Waits at most until the deadline.
    Answer convert(xcb_atom_t selection, xcb_atom_t target, std::size_t maxBytes,
                   OverLimit overLimit, Deadline deadline);
    // On the event thread: notes answers and new chunks for the conversions' windows.
    void handle(const xcb_generic_event_t* event);

private:
    struct Transfer {
        std::mutex mutex;
        std::condition_variable changed;
        bool answered = false;
        xcb_atom_t property = XCB_ATOM_NONE; // none: the owner refused
        int newValues = 0;                   // chunks announced (incremental transfers)
    };
    Answer receive(xcb_window_t requestor, Transfer& transfer, std::size_t maxBytes,
                   OverLimit overLimit, Deadline deadline);
    std::shared_ptr<Transfer> find(xcb_window_t requestor);

    X11Connection& connection_;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    std::mutex mutex_;
    std::map<xcb_window_t, std::shared_ptr<Transfer>> transfers_;
};

} // namespace nerevo::platform::x11
