// The server's request parser: bytes of a connection, in one piece and cut into pieces.

#include "FuzzCheck.h"
#include "remote/RemoteHTTPServer.h"

#include <random>

using namespace nerevo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::textOf(data, size);
    const auto whole = RemoteHTTPServer::parseRequest(bytes, "10.0.0.2");
    // However the bytes arrive, the same request, handed out with the piece that completes it.
    std::minstd_rand random(static_cast<std::uint32_t>(size) + 1);
    RemoteHTTPRequestReader reader("10.0.0.2");
    std::optional<RemoteHTTPRequest> pieced;
    std::size_t at = 0;
    while (at < size && !pieced) {
        const std::size_t length = random() % 4 == 0 ? 1 + random() % 4096 : 1 + random() % 16;
        pieced = reader.append(bytes.substr(at, length));
        at += length;
    }
    fuzz::check(pieced == whole, "the request of the pieces is that of the whole");
    if (whole) {
        fuzz::check(whole->body.size() <= RemoteProtocol::maxBodyBytes, "body within the limit");
    }
    return 0;
}
