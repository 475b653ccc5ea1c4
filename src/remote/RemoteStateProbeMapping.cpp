#include "remote/RemoteStateProbeMapping.h"

namespace nerevo {

bool RemoteStateProbeMapping::peerDroppedPairing(int status,
                                                 const std::optional<RemoteReason>& reason) {
    return (status == 401 || status == 403) && reason &&
           (reason->code == RemoteErrorCode::unknownPeer ||
            reason->code == RemoteErrorCode::notPaired);
}

PeerQuoteState RemoteStateProbeMapping::quoteState(const RemoteQuoteState& state) {
    return peerQuoteStateFromRemote(state.delivery, state.running, state.installed);
}

RemotePeerProbe RemoteStateProbeMapping::probe(int status,
                                               const std::optional<RemoteStateResponse>& response,
                                               const std::optional<RemoteReason>& reason) {
    if (peerDroppedPairing(status, reason)) {
        return RemotePeerProbe::unreachable(*reason);
    }
    if (status == 200 && response && response->ok) {
        const PeerQuoteState quote =
            response->state ? quoteState(*response->state) : PeerQuoteState::unknown;
        return {true, quote, std::nullopt};
    }
    return RemotePeerProbe::reachableQuoteUnknown();
}

} // namespace nerevo
