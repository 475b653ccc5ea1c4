#pragma once

// Sends one HTTP/1.1 request to a peer's server and delivers exactly one result. Every request
// has its own connection and its own thread, and a time-out that ends it whatever the peer does.
// No thread outlives the client: its destructor ends the requests still running (their result is
// operation_canceled) and waits for their threads.

#include "remote/RemoteBytes.h"
#include "remote/RemoteEndpoint.h"
#include "remote/RemoteHTTPServer.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace nerevo {

enum class RemoteClientError {
    timeout,     // no result before the time-out
    badResponse, // the peer ended without a complete, readable response, or sent too much
};

class RemoteHTTPClient {
public:
    struct Response {
        int status = 0;
        Bytes body{};
        bool operator==(const Response&) const = default;
    };
    // A response of any status, one of the client's own errors, or the connection's error.
    using Result = std::variant<Response, RemoteClientError, std::error_code>;
    using Completion = std::function<void(Result)>;

    static constexpr double defaultTimeout = 10.0;
    // The header block of a response, CR LF CR LF included, and its body, at most.
    static constexpr std::size_t maxHeaderBytes = 8192;
    static constexpr std::size_t maxBodyBytes = RemoteProtocol::maxBodyBytes;

    RemoteHTTPClient();
    virtual ~RemoteHTTPClient();
    RemoteHTTPClient(const RemoteHTTPClient&) = delete;
    RemoteHTTPClient& operator=(const RemoteHTTPClient&) = delete;

    // Returns at once; the completion runs exactly once, on the request's own thread
    // ("dev.nerevo.remote.client"), never on the caller's.
    virtual void send(const RemoteEndpoint& endpoint, std::string method, std::string path,
                      RemoteHTTPHeaders headers, Bytes body, double timeoutSeconds,
                      Completion completion) const;

    // Request line, the headers with Content-Length, Connection: close and Host: nerevo set,
    // sorted, then the body.
    static std::string writeRequest(std::string_view method, std::string_view path,
                                    RemoteHTTPHeaders headers, ByteView body);

    struct Parse {
        enum class State {
            incomplete, // not (yet) a response
            response,
            refused, // can never become one this client takes
        };
        State state = State::incomplete;
        Response response{};
    };
    static Parse parseResponse(std::string_view bytes);

private:
    struct Threads;
    // Shared with the request threads, which mark themselves done in it as they end.
    const std::shared_ptr<Threads> threads_;
};

} // namespace nerevo
