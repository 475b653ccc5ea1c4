#pragma once

#include "remote/PeerQuoteState.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteMessages.h"

#include <optional>
#include <utility>

namespace nerevo {

// The asking side's verdict on the paired peer after one state exchange (not on the wire).
struct RemotePeerProbe {
    bool reachable = false;
    PeerQuoteState quote = PeerQuoteState::unknown;
    std::optional<RemoteReason> reason{};

    // A peer that does not advertise state queries.
    static RemotePeerProbe reachableQuoteUnknown() { return {true, PeerQuoteState::unknown, {}}; }
    static RemotePeerProbe unreachable(RemoteReason reason) {
        return {false, PeerQuoteState::unknown, std::move(reason)};
    }
    bool operator==(const RemotePeerProbe&) const = default;
};

namespace RemoteStateProbeMapping {

// The probe of one state exchange: the HTTP status, the opened and decoded 200 answer when there
// is one, and the reason of a plain error body (or of a transport failure).
RemotePeerProbe probe(int status, const std::optional<RemoteStateResponse>& response,
                      const std::optional<RemoteReason>& reason);

// True when the peer says it no longer knows this pairing: 401 or 403 with "E_UNKNOWN_PEER" or
// "E_NOT_PAIRED".
bool peerDroppedPairing(int status, const std::optional<RemoteReason>& reason);

// A reported quote state as the asking side's PeerQuoteState.
PeerQuoteState quoteState(const RemoteQuoteState& state);

} // namespace RemoteStateProbeMapping

} // namespace nerevo
