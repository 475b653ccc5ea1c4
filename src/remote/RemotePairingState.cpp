#include "remote/RemotePairingState.h"

#include "core/Overloaded.h"

namespace nerevo {

std::string_view RemotePairingState::logName() const {
    static constexpr std::string_view names[] = {"responder_code",
                                                 "responder_pending_approval",
                                                 "responder_awaiting_finish",
                                                 "initiator_awaiting_fingerprint",
                                                 "paired",
                                                 "failed",
                                                 "idle"};
    static_assert(std::size(names) == std::variant_size_v<Case>);
    return names[value.index()];
}

std::optional<std::string> RemotePairingState::peerName() const {
    return std::visit(
        Overloaded{
            [](const ResponderPendingApproval& s) { return std::optional(s.peerName); },
            [](const ResponderAwaitingFinish& s) { return std::optional(s.peerName); },
            [](const InitiatorAwaitingFingerprint& s) { return std::optional(s.peerName); },
            [](const Paired& s) { return std::optional(s.peerName); },
            [](const auto&) { return std::optional<std::string>(); },
        },
        value);
}

std::optional<std::string> RemotePairingState::failureMessage() const {
    if (const auto* failed = std::get_if<Failed>(&value)) {
        return failed->message;
    }
    return std::nullopt;
}

bool RemotePairingState::isPairing() const {
    return value.index() <= 3;
}

} // namespace nerevo
