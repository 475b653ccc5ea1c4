#pragma once

// One process of this user telling another that something happened, over a local (AF_UNIX)
// socket in a private folder: a listener hears each sender's short message once, and a sender
// learns whether a listener took it. Only senders of the listener's own user are heard.

#include "platform/Queues.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace nerevo::platform {

class LocalSignalListener {
public:
    // The longest message a sender may give.
    static constexpr std::size_t maxMessageBytes = 64;

    // Listens at the path, first removing a socket left there by a listener that ended (the
    // caller is the only one entitled to listen there, e.g. because it holds a lock). Anything
    // else in the socket's place is left alone and fails. onSignal runs on the main queue for
    // each sender that gave exactly the message. None on failure, with the reason in ec.
    static std::unique_ptr<LocalSignalListener> listen(const std::filesystem::path& path,
                                                       std::string message, MainQueue& main,
                                                       Task onSignal, std::error_code& ec);
    // Stops listening and removes its socket.
    virtual ~LocalSignalListener() = default;

protected:
    LocalSignalListener() = default;
};

// Gives the message to the listener at the path, waiting at most a second; false (with the
// reason in ec) when none listens there or it did not take the message.
bool sendLocalSignal(const std::filesystem::path& path, std::string_view message,
                     std::error_code& ec);

} // namespace nerevo::platform
