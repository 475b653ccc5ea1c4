#include "platform/linux/x11/X11Windows.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <signal.h>
#include <xcb/res.h>
#include <xcb/xfixes.h>

namespace nerevo::platform::x11 {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

} // namespace

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string atomName(xcb_connection_t* connection, xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply) {
        return {};
    }
    return std::string(xcb_get_atom_name_name(reply.get()),
                       std::size_t(xcb_get_atom_name_name_length(reply.get())));
}

std::optional<Property> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property, std::size_t maxBytes, bool remove) {
    const auto longs = static_cast<std::uint32_t>((maxBytes + 3) / 4);
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, remove ? 1 : 0, window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, longs),
                               nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const int length = xcb_get_property_value_length(reply.get());
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return Property{reply->type, reply->format,
                    std::string(value, std::min(std::size_t(length), maxBytes)),
                    reply->bytes_after};
}

std::vector<std::uint32_t> readCardinals(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, std::size_t maxItems) {
    std::vector<std::uint32_t> items;
    const auto value = readProperty(connection, window, property, maxItems * 4);
    if (!value || value->format != 32) {
        return items;
    }
    items.resize(value->bytes.size() / 4);
    if (items.empty()) {
        return items;
    }
    std::memcpy(items.data(), value->bytes.data(), items.size() * 4);
    return items;
}

std::optional<int> clientProcessId(xcb_connection_t* connection, xcb_window_t window) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
        connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
    if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                return int(*xcb_res_client_id_value_value(it.data));
            }
        }
    }
    const auto pid = readCardinals(connection, window, internAtom(connection, "_NET_WM_PID"), 1);
    if (!pid.empty() && pid[0] > 0) {
        return int(pid[0]);
    }
    return std::nullopt;
}

std::pair<std::string, std::string> windowClass(xcb_connection_t* connection, xcb_window_t window) {
    const auto value = readProperty(connection, window, XCB_ATOM_WM_CLASS, 1024);
    if (!value || value->format != 8) {
        return {};
    }
    const std::string& bytes = value->bytes;
    const std::size_t split = bytes.find('\0');
    if (split == std::string::npos) {
        return {bytes, {}};
    }
    std::string second = bytes.substr(split + 1);
    if (const std::size_t end = second.find('\0'); end != std::string::npos) {
        second.resize(end);
    }
    return {bytes.substr(0, split), second};
}

std::uint8_t xfixesFirstEvent(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        return 0;
    }
    Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    return version ? xfixes->first_event : 0;
}

bool processEnded(int processId) {
    return processId > 0 && ::kill(processId, 0) != 0 && errno == ESRCH;
}

} // namespace nerevo::platform::x11
