// The client's response parser, over the response as it grows byte by byte.

#include "FuzzCheck.h"
#include "remote/RemoteHTTPClient.h"

using namespace nerevo;
using State = RemoteHTTPClient::Parse::State;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::textOf(data, size);
    const auto whole = RemoteHTTPClient::parseResponse(bytes);
    // The client stops at the first verdict on what it has received so far: a shorter part
    // may still be incomplete, but never gives another verdict than the whole.
    constexpr std::size_t kCuts = 16;
    for (std::size_t i = 1; i < kCuts; ++i) {
        const auto part = RemoteHTTPClient::parseResponse(bytes.substr(0, size * i / kCuts));
        fuzz::check(part.state == State::incomplete ||
                        (part.state == whole.state && part.response == whole.response),
                    "a part's verdict is that of the whole");
    }
    if (whole.state == State::response) {
        const auto& response = whole.response;
        fuzz::check(response.body.size() <= RemoteHTTPClient::maxBodyBytes, "body within limit");
        // The same status and body as this side's server writes them read back the same.
        const auto again = RemoteHTTPClient::parseResponse(
            RemoteHTTPServer::responseBytes(response.status, {}, response.body));
        fuzz::check(again.state == State::response && again.response == response,
                    "a written response reads back");
    }
    return 0;
}
