#include "platform/linux/x11/SelectionConversion.h"

#include "platform/linux/x11/X11Windows.h"

#include <algorithm>
#include <cstring>

namespace nerevo::platform::x11 {

namespace {

SelectionConversions::Answer failed(SelectionConversions::Status status) {
    return {status, XCB_ATOM_NONE, {}};
}

} // namespace

SelectionConversions::SelectionConversions(X11Connection& connection)
    : connection_(connection)
    , incr_(internAtom(connection.get(), "INCR"))
    , property_(internAtom(connection.get(), "_NEREVO_SELECTION")) {}

SelectionConversions::Answer SelectionConversions::convert(xcb_atom_t selection, xcb_atom_t target,
                                                           std::size_t maxBytes,
                                                           OverLimit overLimit, Deadline deadline) {
    xcb_connection_t* c = connection_.get();
    const xcb_window_t requestor = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, requestor, connection_.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    auto transfer = std::make_shared<Transfer>();
    {
        std::lock_guard lock(mutex_);
        transfers_[requestor] = transfer;
    }
    xcb_convert_selection(c, requestor, selection, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c);
    Answer answer = receive(requestor, *transfer, maxBytes, overLimit, deadline);
    {
        std::lock_guard lock(mutex_);
        transfers_.erase(requestor);
    }
    xcb_destroy_window(c, requestor);
    xcb_flush(c);
    return answer;
}

SelectionConversions::Answer SelectionConversions::receive(xcb_window_t requestor,
                                                           Transfer& transfer, std::size_t maxBytes,
                                                           OverLimit overLimit, Deadline deadline) {
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = connection_.get();
    {
        std::unique_lock lock(transfer.mutex);
        if (!transfer.changed.wait_until(lock, deadline, [&] { return transfer.answered; })) {
            return failed(Status::timedOut);
        }
        if (transfer.property == XCB_ATOM_NONE) {
            return failed(Status::refused);
        }
    }
    // One byte past the limit tells content that is over it.
    const std::size_t read = maxBytes + 1;
    auto over = [&](Answer answer) {
        if (overLimit == OverLimit::refuse) {
            return failed(Status::tooLarge);
        }
        answer.bytes.resize(maxBytes);
        return answer;
    };
    const auto first = readProperty(c, requestor, property_, read, true);
    if (!first) {
        return failed(Status::refused);
    }
    if (first->type != incr_) {
        Answer answer{Status::ok, first->type, first->bytes};
        return answer.bytes.size() > maxBytes || first->bytesAfter > 0 ? over(std::move(answer))
                                                                       : answer;
    }
    // Incremental: the value is a lower bound of the size. Deleting the property asked for the
    // first chunk; each new value is the next one, and an empty one ends the transfer.
    if (first->bytes.size() >= 4 && overLimit == OverLimit::refuse) {
        std::uint32_t announced = 0;
        std::memcpy(&announced, first->bytes.data(), 4);
        if (announced > maxBytes) {
            return failed(Status::tooLarge);
        }
    }
    Answer answer{Status::ok, XCB_ATOM_NONE, {}};
    int seen = 0;
    while (answer.bytes.size() <= maxBytes) {
        {
            std::unique_lock lock(transfer.mutex);
            // Chunks are also looked for without a notice, so none is ever missed.
            const auto wake = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
            transfer.changed.wait_until(lock, wake, [&] { return transfer.newValues > seen; });
            seen = transfer.newValues;
        }
        const auto chunk = readProperty(c, requestor, property_, read - answer.bytes.size(), true);
        if (chunk && chunk->type != incr_) {
            if (chunk->bytes.empty()) {
                return answer;
            }
            answer.type = chunk->type;
            answer.bytes += chunk->bytes;
        } else if (Clock::now() >= deadline) {
            return failed(Status::timedOut);
        }
    }
    return over(std::move(answer));
}

void SelectionConversions::handle(const xcb_generic_event_t* event) {
    const auto type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (auto transfer = find(notify->requestor)) {
            std::lock_guard lock(transfer->mutex);
            transfer->answered = true;
            transfer->property = notify->property;
            transfer->changed.notify_all();
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom != property_ || notify->state != XCB_PROPERTY_NEW_VALUE) {
            return;
        }
        if (auto transfer = find(notify->window)) {
            std::lock_guard lock(transfer->mutex);
            ++transfer->newValues;
            transfer->changed.notify_all();
        }
    }
}

std::shared_ptr<SelectionConversions::Transfer> SelectionConversions::find(xcb_window_t requestor) {
    std::lock_guard lock(mutex_);
    const auto it = transfers_.find(requestor);
    return it == transfers_.end() ? nullptr : it->second;
}

} // namespace nerevo::platform::x11
