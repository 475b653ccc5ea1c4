#pragma once

// The small HTTP/1.1 server every running instance listens with: one request and one reply per
// connection, bodies framed by Content-Length only, answered only for peers on the local
// network. It knows nothing of the protocol's paths: the engine's request handler routes them.

#include "platform/DnsServiceDiscovery.h"
#include "remote/RemoteBytes.h"
#include "remote/RemoteProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace nerevo {

// Header fields by name; sorted by plain byte comparison, as replies write them.
using RemoteHTTPHeaders = std::map<std::string, std::string>;
// The Bonjour TXT dictionary.
using RemoteTXT = std::map<std::string, std::string>;

struct RemoteHTTPRequest {
    std::string method{}; // as received, case kept
    std::string path{};   // as received: not decoded, query not split off
    // Names trimmed and lower-cased, values trimmed; a later field replaces an earlier one.
    RemoteHTTPHeaders headers{};
    Bytes body{};
    // The peer's IP address: an IPv4 peer of a dual-stack socket as plain IPv4, no IPv6 zone.
    std::optional<std::string> remoteHost{};
    bool operator==(const RemoteHTTPRequest&) const = default;
};

namespace RemoteHTTPStatus {
// The reason phrase of a status; "Error" for every status outside the table.
std::string_view reason(int status);
} // namespace RemoteHTTPStatus

struct RemoteHTTPServerLimits {
    // Connections open at once; one more is closed at once, unread. One address holds at most a
    // quarter of them, so that a single machine cannot take every slot.
    std::size_t maxConnections = 32;
    std::size_t maxConnectionsPerHost() const {
        return maxConnections / 4 > 0 ? maxConnections / 4 : 1;
    }
    // From accepting a connection to a complete request, and for finishing after a reply; a
    // connection that takes longer is closed without a reply.
    std::chrono::milliseconds requestDeadline{10000};
};

// Reads the one request of a connection from its bytes as they arrive, in time linear in their
// number however they are cut: the end of the head is looked for only in bytes not searched
// before, the head is parsed once, and then body bytes are only counted.
class RemoteHTTPRequestReader {
public:
    explicit RemoteHTTPRequestReader(std::optional<std::string> remoteHost = std::nullopt)
        : remoteHost_(std::move(remoteHost)) {}

    // Takes the next bytes; the request once all taken bytes hold a complete one (the same
    // request RemoteHTTPServer::parseRequest finds in them), and nothing after that.
    std::optional<RemoteHTTPRequest> append(std::string_view bytes);
    // Every byte taken so far.
    std::size_t size() const { return buffer_.size(); }

private:
    friend class RemoteHTTPServer;
    // The step over all bytes taken so far, which end with the ones just taken.
    std::optional<RemoteHTTPRequest> read(std::string_view taken);

    enum class State {
        head,  // the head has not ended yet
        body,  // the head is parsed and waits for its body
        never, // the head can never start a request, whatever follows
        done,  // the request was handed out
    };

    std::optional<std::string> remoteHost_;
    std::string buffer_;
    State state_ = State::head;
    std::size_t searched_ = 0; // bytes of the buffer searched for the end of the head
    std::size_t headEnd_ = 0;
    std::size_t bodyLength_ = 0;
    RemoteHTTPRequest request_{};
};

class RemoteHTTPServer {
public:
    using Reply = std::function<void(int status, RemoteHTTPHeaders headers, Bytes body)>;
    using RequestHandler = std::function<void(RemoteHTTPRequest request, Reply reply)>;

    enum class ListenerState {
        stopped,   // no listener
        listening, // bound (port() tells the port), or about to bind once this server's
                   // previous listener has let go of the port
        failed,    // the last listener could not be bound (told through onError)
    };

    using Limits = RemoteHTTPServerLimits;

    static constexpr std::string_view errorContentType = "application/json; charset=utf-8";
    static constexpr std::size_t headerAllowance = 8192;
    // Buffered bytes beyond which a request that has not parsed is answered 413.
    static constexpr std::size_t maxBufferedBytes = RemoteProtocol::maxBodyBytes + headerAllowance;
    // DNS-SD's limit for one label, which the instance name is.
    static constexpr std::size_t maxServiceNameBytes = 63;

    // Without a DNS-SD backend nothing is advertised.
    explicit RemoteHTTPServer(platform::DnsServiceDiscovery* advertiser = nullptr,
                              Limits limits = {});
    // Stops listening, ends every connection and waits for the server's thread. Never call it
    // from one of the server's own handlers.
    ~RemoteHTTPServer();
    RemoteHTTPServer(const RemoteHTTPServer&) = delete;
    RemoteHTTPServer& operator=(const RemoteHTTPServer&) = delete;

    // Set before start; they run on the server's thread ("dev.nerevo.remote.server"), those of a
    // start only until the next stop or start, which waits for a call in progress: a handler
    // must never wait for the thread that stops the server. The reply handed to onRequest may be
    // called from any thread, once, also after a stop; a request whose reply function is dropped
    // uncalled (or that finds no onRequest) is closed without a reply.
    RequestHandler onRequest;
    std::function<void(std::uint16_t port)> onReady;
    std::function<void(const std::string& text)> onError;

    // Listens (after stopping any listener) and advertises the service under the name (cut to
    // 63 bytes at a character boundary) with the TXT dictionary. No port: the default port, and
    // a random one when that is taken; a port: that one only (0 for any). Fails only when no
    // listener can be created at all; a port that cannot be bound is told through onError and
    // leaves the failed state.
    std::error_code start(std::string serviceName, RemoteTXT txt,
                          std::optional<std::uint16_t> port);
    // Stops listening and advertising, and waits for a handler call in progress (unless called
    // from that handler). Connections already accepted finish on their own: a reply still goes
    // out, a request that has not arrived in full by then is closed without one.
    void stop();
    // Stores the dictionary and re-publishes the advertisement while listening.
    void updateTXT(RemoteTXT txt);

    ListenerState state() const;
    // The bound port while listening.
    std::optional<std::uint16_t> port() const;

    // The JSON of a RemoteErrorBody for the code (not retryable, this side's message); empty
    // bytes when it cannot be encoded.
    static Bytes errorBody(std::string_view code, std::optional<std::string> id = std::nullopt,
                           std::optional<std::int64_t> current = std::nullopt,
                           std::optional<std::int64_t> minSupported = std::nullopt);
    // The request the buffer holds, or none while it holds no complete one (never an error);
    // a head that is not UTF-8, has no method and path, or frames its body with a length that
    // is signed, overflows or is over the limit never starts one.
    static std::optional<RemoteHTTPRequest> parseRequest(std::string_view buffer,
                                                         std::optional<std::string> remoteHost);
    // Status line, the headers with Content-Length, Connection: close and Cache-Control:
    // no-store set, sorted, then the body.
    static std::string responseBytes(int status, RemoteHTTPHeaders headers, ByteView body);
    // The address text as peers are named: the IPv6 zone cut off, an IPv4-mapped IPv6 address
    // (::ffff:a.b.c.d) written as the plain IPv4 address.
    static std::string normalizedRemoteHost(std::string_view address);
    // Loopback, private and link-local addresses; never an absent or empty one.
    static bool isLocalPeer(const std::optional<std::string>& remoteHost);
    // The TXT dictionary in DNS wire form: keys in byte order, entries over 255 bytes left out.
    static std::string txtRecord(const RemoteTXT& txt);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace nerevo
