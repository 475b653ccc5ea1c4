// The unpair notice and its acknowledgement.

#include "RemoteRoundTrip.h"
#include "remote/RemotePairingMessages.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = RemoteJson::parseObject(fuzz::textOf(data, size));
    if (!value) {
        return 0;
    }
    fuzz::checkRoundTrip<RemoteRevokeRequest>(*value, "unpair notice");
    fuzz::checkRoundTrip<RemoteRevokeAck>(*value, "unpair acknowledgement");
    return 0;
}
