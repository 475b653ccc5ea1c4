// The TXT record of an advertisement found on the local network, and the peer read from it.

#include "FuzzCheck.h"
#include "remote/RemoteDiscovery.h"

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto txt = RemoteDiscovery::parseTXT(fuzz::textOf(data, size));
    // What was read is written again whole and reads back the same.
    fuzz::check(RemoteDiscovery::parseTXT(RemoteHTTPServer::txtRecord(txt)) == txt,
                "TXT round trip");
    (void)RemoteDiscovery::peer(txt, "禾鸢 · peer", RemoteEndpoint{"192.168.1.20", 25181});
    return 0;
}
