// The sealed envelope every request and reply travels in: decoding, and opening it under a
// fixed pair key in both roles and both directions.

#include "RemoteRoundTrip.h"
#include "remote/RemoteEnvelope.h"

#include <numeric>

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = RemoteJson::parseObject(fuzz::textOf(data, size));
    if (!value) {
        return 0;
    }
    const auto envelope = fuzz::checkRoundTrip<RemoteEnvelope>(*value, "envelope round trip");
    if (!envelope) {
        return 0;
    }
    // The key of the first golden envelope: the bytes 0 to 31.
    static const Bytes key = [] {
        Bytes bytes(32);
        std::iota(bytes.begin(), bytes.end(), 0);
        return bytes;
    }();
    for (const auto role : {RemoteRole::initiator, RemoteRole::responder}) {
        for (const std::string_view type : {"req", "resp"}) {
            (void)envelope->open(key, role, type);
        }
    }
    return 0;
}
