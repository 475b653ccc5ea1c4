// The state request a peer sends, its answer, and how the asking side reads that answer.

#include "RemoteRoundTrip.h"
#include "remote/RemoteMessages.h"
#include "remote/RemoteStateProbeMapping.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = RemoteJson::parseObject(fuzz::textOf(data, size));
    if (!value) {
        return 0;
    }
    fuzz::checkRoundTrip<RemoteStateRequest>(*value, "state request");
    const auto response = fuzz::checkRoundTrip<RemoteStateResponse>(*value, "state response");
    if (response) {
        const auto reason = response->reason;
        for (const int status : {200, 401, 403, 500}) {
            (void)RemoteStateProbeMapping::probe(status, response, reason);
            (void)RemoteStateProbeMapping::peerDroppedPairing(status, reason);
        }
    }
    return 0;
}
