#include "remote/RemoteHTTPServer.h"

#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "remote/RemoteAsio.h"
#include "remote/RemoteErrors.h"
#include "remote/RemoteHTTPText.h"
#include "remote/RemoteText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <pthread.h>

namespace nerevo {

using asio::ip::tcp;

namespace {

constexpr char kQueueLabel[] = "dev.nerevo.remote.server";
constexpr std::size_t kReceiveChunk = 65536;
constexpr int kBacklog = 64;

std::optional<std::string> remoteHostOf(const tcp::socket& socket) {
    std::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    if (ec) {
        return std::nullopt;
    }
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return RemoteHTTPServer::normalizedRemoteHost(address.to_string());
}

// Errors after which accepting may work again a moment later.
bool isTransientAcceptError(std::error_code ec) {
    ec = systemError(ec);
    return ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system ||
           ec == std::errc::no_buffer_space || ec == std::errc::not_enough_memory ||
           ec == asio::error::connection_aborted;
}

} // namespace

std::string_view RemoteHTTPStatus::reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

Bytes RemoteHTTPServer::errorBody(std::string_view code, std::optional<std::string> id,
                                  std::optional<std::int64_t> current,
                                  std::optional<std::int64_t> minSupported) {
    RemoteErrorBody body;
    body.ok = false;
    body.v = RemoteProtocol::version;
    body.error = RemoteReason::make(code, false);
    body.id = std::move(id);
    body.current = current;
    body.minSupported = minSupported;
    const auto text = RemoteJson::encode(body);
    if (!text) {
        return {};
    }
    return Bytes(text->begin(), text->end());
}

namespace {

// The request line and headers of a head (CR LF CR LF cut off), and the body length they frame;
// none when the head can never start a request.
std::optional<std::pair<RemoteHTTPRequest, std::size_t>> parseHead(std::string_view head) {
    using namespace RemoteHTTPText;
    if (!Utf8Text::isValid(head)) {
        return std::nullopt;
    }
    const auto headLines = lines(head);
    const auto requestLine = RemoteText::pieces(headLines.front(), ' ');
    if (requestLine.size() < 2) {
        return std::nullopt;
    }
    RemoteHTTPRequest request;
    request.method = std::string(requestLine[0]);
    request.path = std::string(requestLine[1]);
    for (std::size_t i = 1; i < headLines.size(); ++i) {
        const auto line = headLines[i];
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        request.headers.insert_or_assign(
            RemoteText::lowercased(Utf8Text::trimBlanks(line.substr(0, colon))),
            std::string(Utf8Text::trimBlanks(line.substr(colon + 1))));
    }
    std::size_t length = 0;
    if (const auto it = request.headers.find("content-length"); it != request.headers.end()) {
        const auto decimal = readDecimal(it->second);
        if (decimal.isInteger) {
            // Only plain digits are a length: a signed or overflowing value never frames a body.
            if (decimal.hasSign || decimal.overflow ||
                decimal.magnitude > static_cast<std::uint64_t>(RemoteProtocol::maxBodyBytes)) {
                return std::nullopt;
            }
            length = static_cast<std::size_t>(decimal.magnitude);
        }
    }
    return std::pair{std::move(request), length};
}

} // namespace

std::optional<RemoteHTTPRequest> RemoteHTTPRequestReader::append(std::string_view bytes) {
    if (state_ == State::done) {
        return std::nullopt;
    }
    buffer_.append(bytes);
    return read(buffer_);
}

std::optional<RemoteHTTPRequest> RemoteHTTPRequestReader::read(std::string_view taken) {
    if (state_ == State::head) {
        // The end may straddle the bytes searched before and the new ones.
        constexpr std::string_view end = "\r\n\r\n";
        const auto from = searched_ < end.size() ? 0 : searched_ - (end.size() - 1);
        const auto at = taken.find(end, from);
        if (at == std::string_view::npos) {
            searched_ = taken.size();
            return std::nullopt;
        }
        headEnd_ = at + end.size();
        auto head = parseHead(taken.substr(0, at));
        if (!head) {
            state_ = State::never;
            return std::nullopt;
        }
        request_ = std::move(head->first);
        bodyLength_ = head->second;
        state_ = State::body;
    }
    if (state_ != State::body || taken.size() - headEnd_ < bodyLength_) {
        return std::nullopt;
    }
    state_ = State::done;
    const auto body = taken.substr(headEnd_, bodyLength_);
    request_.body.assign(body.begin(), body.end());
    request_.remoteHost = std::move(remoteHost_);
    return std::move(request_);
}

std::optional<RemoteHTTPRequest>
RemoteHTTPServer::parseRequest(std::string_view buffer, std::optional<std::string> remoteHost) {
    // All bytes at once: nothing to keep for later deliveries.
    return RemoteHTTPRequestReader(std::move(remoteHost)).read(buffer);
}

std::string RemoteHTTPServer::responseBytes(int status, RemoteHTTPHeaders headers, ByteView body) {
    headers.insert_or_assign("Content-Length", std::to_string(body.size()));
    headers.insert_or_assign("Connection", "close");
    headers.insert_or_assign("Cache-Control", "no-store");
    return RemoteHTTPText::message("HTTP/1.1 " + std::to_string(status) + " " +
                                       std::string(RemoteHTTPStatus::reason(status)),
                                   headers, textOf(body));
}

std::string RemoteHTTPServer::normalizedRemoteHost(std::string_view address) {
    address = address.substr(0, address.find('%'));
    constexpr std::string_view mapped = "::ffff:";
    if (RemoteText::lowercased(address).starts_with(mapped)) {
        const auto rest = address.substr(mapped.size());
        asio::error_code ec;
        const auto v4 = asio::ip::make_address_v4(std::string(rest), ec);
        if (!ec) {
            return v4.to_string();
        }
    }
    return std::string(address);
}

bool RemoteHTTPServer::isLocalPeer(const std::optional<std::string>& remoteHost) {
    if (!remoteHost || remoteHost->empty()) {
        return false;
    }
    const std::string_view host = *remoteHost;
    if (host.starts_with("127.") || host == "::1" || host.starts_with("10.") ||
        host.starts_with("192.168.") || host.starts_with("169.254.")) {
        return true;
    }
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    for (;;) {
        const auto dot = host.find('.', start);
        const auto piece = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (const auto n = RemoteHTTPText::signedValue(RemoteHTTPText::readDecimal(piece))) {
            numbers.push_back(*n);
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (numbers.size() == 4 && numbers[0] == 172 && numbers[1] >= 16 && numbers[1] <= 31) {
        return true;
    }
    return host.starts_with("fe80:") || host.starts_with("fc") || host.starts_with("fd");
}

std::string RemoteHTTPServer::txtRecord(const RemoteTXT& txt) {
    std::string out;
    for (const auto& [key, value] : txt) {
        const std::string entry = key + "=" + value;
        if (entry.size() > 255) {
            continue;
        }
        out.push_back(static_cast<char>(entry.size()));
        out.append(entry);
    }
    return out;
}

// The listener is made and bound on the owner's thread, so that start, stop and updateTXT never
// wait for the server's thread to get round to them. Everything that uses an accepting listener
// or a connection runs on the server's thread; the fields under `mutex_` are shared by both.
// Tasks on the server's thread may use `this`: the thread ends before the object does.
//
// A handler belongs to the start that installed it: it is looked up when it is called, never
// when the call is queued, and stop (also the one in start, and the destructor) waits for a call
// in progress. So once stop returns, no handler of the old start runs, and nothing its owner
// gives them is used after the owner let go of it.
class RemoteHTTPServer::Impl : public std::enable_shared_from_this<Impl> {
public:
    class Connection;

    struct Handlers {
        RequestHandler onRequest;
        std::function<void(std::uint16_t)> onReady;
        std::function<void(const std::string&)> onError;
    };

    Impl(platform::DnsServiceDiscovery* advertiser, Limits limits)
        : work_(asio::make_work_guard(io_))
        , retryTimer_(io_)
        , advertiser_(advertiser)
        , limits_(limits) {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), std::string(kQueueLabel).substr(0, 15).c_str());
            io_.run();
        });
    }

    ~Impl() { shutdown(); }

    // Stops listening, ends every connection and waits for the server's thread.
    void shutdown();

    std::error_code start(std::string serviceName, RemoteTXT txt, std::optional<std::uint16_t> port,
                          Handlers handlers) {
        stop();
        std::lock_guard lock(mutex_);
        handlers_ = std::make_shared<const Handlers>(std::move(handlers));
        serviceName_ = RemoteText::prefixFittingBytes(serviceName, maxServiceNameBytes);
        txt_ = std::move(txt);
        return listenLocked(port.value_or(RemoteProtocol::defaultPort), !port.has_value(), true);
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopLocked();
        }
        // A handler that stops its own server is the call in progress.
        if (std::this_thread::get_id() != thread_.get_id()) {
            std::lock_guard finished(callMutex_);
        }
    }

    void updateTXT(RemoteTXT txt) {
        std::lock_guard lock(mutex_);
        txt_ = std::move(txt);
        if (advertisement_) {
            advertisement_->updateTxt(txtRecord(txt_));
        }
    }

    ListenerState state() const {
        std::lock_guard lock(mutex_);
        return state_;
    }

    std::optional<std::uint16_t> port() const {
        std::lock_guard lock(mutex_);
        return port_;
    }

    void dispatch(RemoteHTTPRequest request, const std::shared_ptr<Connection>& connection);

private:
    // Owner's side, with `mutex_` held.

    void stopLocked() {
        ++generation_;
        handlers_.reset();
        advertisement_.reset();
        state_ = ListenerState::stopped;
        port_.reset();
        asio::post(io_, [this] { closeAcceptor(); });
    }

    // Tells a handler of the current start on the server's thread, unless that start has ended
    // by then.
    void tell(std::function<void(const Handlers&)> call) {
        asio::post(io_, [this, of = std::weak_ptr(handlers_), call = std::move(call)] {
            std::lock_guard calling(callMutex_);
            if (const auto current = handlers(); current && current == of.lock()) {
                call(*current);
            }
        });
    }

    void tellError(std::string text) {
        tell([text = std::move(text)](const Handlers& handlers) {
            if (handlers.onError) {
                handlers.onError(text);
            }
        });
    }

    static std::error_code openAcceptor(tcp::acceptor& acceptor) {
        std::error_code ec;
        // One dual-stack socket takes IPv4 peers too; IPv4 alone where IPv6 is off.
        if (!acceptor.open(tcp::v6(), ec)) {
            acceptor.set_option(asio::ip::v6_only(false), ec);
            if (!ec) {
                return {};
            }
            acceptor.close(ec);
        }
        acceptor.open(tcp::v4(), ec);
        return systemError(ec);
    }

    // `mayWait`: a port in use may still be held by this server's previous listener, whose
    // closing is queued on the server's thread; then binding is tried once more there, after it.
    std::error_code listenLocked(std::uint16_t port, bool fallback, bool mayWait) {
        auto acceptor = std::make_shared<tcp::acceptor>(io_);
        if (const auto ec = openAcceptor(*acceptor)) {
            return ec;
        }
        std::error_code ec;
        // Reuse of an address in TIME_WAIT only; never SO_REUSEPORT, which would let a second
        // instance bind the same port.
        acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
        const auto any = acceptor->local_endpoint(ec).address().is_v6()
                             ? asio::ip::address(asio::ip::address_v6::any())
                             : asio::ip::address(asio::ip::address_v4::any());
        if (!acceptor->bind(tcp::endpoint(any, port), ec)) {
            acceptor->listen(kBacklog, ec);
        }
        if (ec) {
            std::error_code ignored;
            acceptor->close(ignored);
            if (mayWait && systemError(ec) == std::errc::address_in_use) {
                waitForPortLocked(port, fallback);
                return {};
            }
            return listenFailedLocked(port, fallback, systemError(ec));
        }
        const std::uint16_t bound = acceptor->local_endpoint(ec).port();
        const auto generation = ++generation_;
        state_ = ListenerState::listening;
        if (!ec && bound != 0) {
            port_ = bound;
            tell([bound](const Handlers& handlers) {
                if (handlers.onReady) {
                    handlers.onReady(bound);
                }
            });
            advertiseLocked(bound);
        }
        asio::post(io_, [this, acceptor, generation] { install(acceptor, generation); });
        return {};
    }

    void waitForPortLocked(std::uint16_t port, bool fallback) {
        // Listening, the port not known yet; a stop or another start in the meantime wins.
        state_ = ListenerState::listening;
        port_.reset();
        asio::post(io_, [this, port, fallback, generation = generation_] {
            std::lock_guard lock(mutex_);
            if (generation != generation_) {
                return;
            }
            if (const auto ec = listenLocked(port, fallback, false)) {
                state_ = ListenerState::failed;
                tellError("监听失败：" + ec.message());
            }
        });
    }

    std::error_code listenFailedLocked(std::uint16_t port, bool fallback,
                                       const std::error_code& ec) {
        if (fallback) {
            tellError("端口 " + std::to_string(port) + " 不可用，改用随机端口：" + ec.message());
            if (const auto again = listenLocked(0, false, false)) {
                // Never silent: the owner must not believe it listens.
                state_ = ListenerState::failed;
                tellError("监听失败：" + again.message());
            }
            return {};
        }
        state_ = ListenerState::failed;
        port_.reset();
        tellError("监听失败：" + ec.message());
        return {};
    }

    void advertiseLocked(std::uint16_t port) {
        advertisement_.reset();
        if (advertiser_ == nullptr) {
            return;
        }
        const platform::DnsServiceDescription service{
            serviceName_, std::string(RemoteProtocol::serviceType), port, txtRecord(txt_)};
        advertisement_ = advertiser_->advertise(service, [](const std::string& description) {
            NerevoLog::event(LogLevel::info, "nv.remote.advertise.fail",
                             {{"code", "advertise_failed"}}, "Bonjour 广播失败：" + description);
        });
    }

    // Server's side.

    void install(const std::shared_ptr<tcp::acceptor>& acceptor, std::uint64_t generation) {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) {
                std::error_code ignored;
                acceptor->close(ignored); // stopped or replaced before it could accept
                return;
            }
        }
        closeAcceptor();
        acceptor_ = acceptor;
        accept(generation);
    }

    void closeAcceptor() {
        retryTimer_.cancel();
        if (acceptor_) {
            std::error_code ignored;
            acceptor_->close(ignored);
            acceptor_.reset();
        }
    }

    void accept(std::uint64_t generation) {
        acceptor_->async_accept(
            [this, acceptor = acceptor_, generation](std::error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted || acceptor != acceptor_) {
                    return;
                }
                if (ec) {
                    acceptFailed(generation, systemError(ec));
                    return;
                }
                accepted(std::move(socket));
                accept(generation);
            });
    }

    void acceptFailed(std::uint64_t generation, const std::error_code& ec) {
        if (isTransientAcceptError(ec)) {
            retryTimer_.expires_after(std::chrono::milliseconds(100));
            retryTimer_.async_wait(
                [this, acceptor = acceptor_, generation](std::error_code waited) {
                    if (!waited && acceptor == acceptor_) {
                        accept(generation);
                    }
                });
            return;
        }
        closeAcceptor();
        std::lock_guard lock(mutex_);
        if (generation == generation_) {
            advertisement_.reset();
            state_ = ListenerState::failed;
            port_.reset();
            tellError("监听失败：" + ec.message());
        }
    }

    void accepted(tcp::socket socket);

    std::shared_ptr<const Handlers> handlers() const {
        std::lock_guard lock(mutex_);
        return handlers_;
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::steady_timer retryTimer_;
    platform::DnsServiceDiscovery* const advertiser_;
    const Limits limits_;
    // Server's thread only.
    std::shared_ptr<tcp::acceptor> acceptor_;
    std::set<std::shared_ptr<Connection>> connections_;
    // Held on the server's thread for the whole of a handler call, so that stop can wait for a
    // call in progress; `mutex_` may be taken while it is held, never the other way round.
    std::mutex callMutex_;
    // Shared.
    mutable std::mutex mutex_;
    std::shared_ptr<const Handlers> handlers_; // the current start's; none while stopped
    std::string serviceName_;
    RemoteTXT txt_;
    std::uint64_t generation_ = 0; // the current listener; a stop or a start moves it on
    std::unique_ptr<platform::DnsServiceAdvertisement> advertisement_;
    ListenerState state_ = ListenerState::stopped;
    std::optional<std::uint16_t> port_;
    std::thread thread_;
};

// One accepted connection, on the server's thread: receives one request, hands it on, writes
// one reply.
class RemoteHTTPServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Impl& server, tcp::socket socket, std::optional<std::string> remoteHost)
        : server_(server)
        , remoteHost_(std::move(remoteHost))
        , socket_(std::move(socket))
        , deadline_(server.io_)
        , chunk_(kReceiveChunk) {}

    const std::optional<std::string>& remoteHost() const { return remoteHost_; }

    void begin() {
        // Decided before a single byte is read, so that a peer from elsewhere buffers nothing.
        if (!isLocalPeer(remoteHost_)) {
            sendError(403, RemoteErrorCode::notLocalTarget);
            return;
        }
        reader_ = RemoteHTTPRequestReader(remoteHost_);
        phase_ = Phase::receiving;
        armDeadline();
        receive();
    }

    void writeReply(std::string bytes) {
        if (phase_ == Phase::replying || phase_ == Phase::closed) {
            return;
        }
        phase_ = Phase::replying;
        armDeadline();
        auto shared = std::make_shared<std::string>(std::move(bytes));
        asio::async_write(socket_, asio::buffer(*shared),
                          [self = shared_from_this(), shared](std::error_code ec, std::size_t) {
                              if (ec) {
                                  self->close();
                                  return;
                              }
                              // The reply is the final content; then wait for the peer to
                              // finish so that closing does not reset what it has not read.
                              std::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                              self->drain();
                          });
    }

    void close() {
        if (phase_ == Phase::closed) {
            return;
        }
        phase_ = Phase::closed;
        std::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        deadline_.cancel();
        server_.connections_.erase(shared_from_this());
    }

private:
    enum class Phase { accepted, receiving, dispatched, replying, closed };

    void sendError(int status, std::string_view code) {
        writeReply(responseBytes(status, {{"Content-Type", std::string(errorContentType)}},
                                 errorBody(code)));
    }

    // While receiving, and while finishing after the reply; a dispatched request waits for its
    // handler as long as that takes.
    void armDeadline() {
        deadline_.expires_after(server_.limits_.requestDeadline);
        deadline_.async_wait([weak = weak_from_this()](std::error_code ec) {
            const auto self = weak.lock();
            if (self && !ec && self->phase_ != Phase::dispatched) {
                self->close();
            }
        });
    }

    void receive() {
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](std::error_code ec, std::size_t n) {
                                    self->received(ec, n);
                                });
    }

    void received(const std::error_code& ec, std::size_t n) {
        if (phase_ != Phase::receiving) {
            return;
        }
        if (auto request = reader_.append(std::string_view(chunk_.data(), n))) {
            phase_ = Phase::dispatched;
            deadline_.cancel();
            reader_ = RemoteHTTPRequestReader();
            server_.dispatch(std::move(*request), shared_from_this());
            return;
        }
        if (reader_.size() > maxBufferedBytes) {
            reader_ = RemoteHTTPRequestReader();
            sendError(413, RemoteErrorCode::tooLarge);
            return;
        }
        if (ec) {
            close(); // the peer finished, or failed, without a whole request
            return;
        }
        receive();
    }

    // Reads and drops what the peer still sends until it closes or the deadline passes.
    void drain() {
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](std::error_code ec, std::size_t) {
                                    if (self->phase_ != Phase::replying) {
                                        return;
                                    }
                                    if (ec) {
                                        self->close();
                                        return;
                                    }
                                    self->drain();
                                });
    }

    Impl& server_;
    const std::optional<std::string> remoteHost_;
    tcp::socket socket_;
    asio::steady_timer deadline_;
    std::vector<char> chunk_;
    RemoteHTTPRequestReader reader_;
    Phase phase_ = Phase::accepted;
};

void RemoteHTTPServer::Impl::shutdown() {
    if (!thread_.joinable()) {
        return;
    }
    stop();
    asio::post(io_, [this] {
        retryTimer_.cancel();
        closeAcceptor();
        const auto open = connections_;
        for (const auto& connection : open) {
            connection->close();
        }
        io_.stop();
    });
    thread_.join();
}

void RemoteHTTPServer::Impl::accepted(tcp::socket socket) {
    auto remoteHost = remoteHostOf(socket);
    const auto fromHost =
        std::count_if(connections_.begin(), connections_.end(),
                      [&](const auto& open) { return open->remoteHost() == remoteHost; });
    if (connections_.size() >= limits_.maxConnections ||
        std::size_t(fromHost) >= limits_.maxConnectionsPerHost()) {
        std::error_code ignored;
        socket.close(ignored); // refused: nothing is read or buffered
        return;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), std::move(remoteHost));
    connections_.insert(connection);
    connection->begin();
}

void RemoteHTTPServer::Impl::dispatch(RemoteHTTPRequest request,
                                      const std::shared_ptr<Connection>& connection) {
    std::lock_guard calling(callMutex_);
    const auto current = handlers();
    if (!current || !current->onRequest) {
        connection->close(); // no handler (also once stopped): nothing will ever answer it
        return;
    }
    // Shared by every copy of the reply function. When the last copy goes without having
    // replied, no reply can come: the connection is closed then, rather than holding one of the
    // server's connections for good.
    struct Pending {
        std::weak_ptr<Impl> server;
        std::weak_ptr<Connection> connection;
        std::atomic<bool> replied{false};

        void post(std::function<void(Connection&)> task) const {
            if (const auto impl = server.lock()) {
                asio::post(impl->io_, [weak = connection, task = std::move(task)] {
                    if (const auto open = weak.lock()) {
                        task(*open);
                    }
                });
            }
        }
        ~Pending() {
            if (!replied) {
                post([](Connection& open) { open.close(); });
            }
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->server = weak_from_this();
    pending->connection = connection;
    // May be called from any thread, also after the server or the connection has gone.
    Reply reply = [pending](int status, RemoteHTTPHeaders headers, Bytes body) {
        if (pending->replied.exchange(true)) {
            return;
        }
        pending->post([bytes = responseBytes(status, std::move(headers), body)](
                          Connection& open) mutable { open.writeReply(std::move(bytes)); });
    };
    current->onRequest(std::move(request), std::move(reply));
}

RemoteHTTPServer::RemoteHTTPServer(platform::DnsServiceDiscovery* advertiser, Limits limits)
    : impl_(std::make_shared<Impl>(advertiser, limits)) {}

RemoteHTTPServer::~RemoteHTTPServer() {
    impl_->shutdown();
}

std::error_code RemoteHTTPServer::start(std::string serviceName, RemoteTXT txt,
                                        std::optional<std::uint16_t> port) {
    return impl_->start(std::move(serviceName), std::move(txt), port,
                        Impl::Handlers{onRequest, onReady, onError});
}

void RemoteHTTPServer::stop() {
    impl_->stop();
}

void RemoteHTTPServer::updateTXT(RemoteTXT txt) {
    impl_->updateTXT(std::move(txt));
}

RemoteHTTPServer::ListenerState RemoteHTTPServer::state() const {
    return impl_->state();
}

std::optional<std::uint16_t> RemoteHTTPServer::port() const {
    return impl_->port();
}

} // namespace nerevo
