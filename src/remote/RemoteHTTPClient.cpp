/*
 * Sends HTTP requests to a peer, each on a private io context run by its own thread. A request
 * resolves, connects, then writes and reads at the same time, parsing everything received so far
 * after each read until a response is complete or refused. Success, error, time-out and
 * cancellation all meet in finish, which lets only the first through to the completion. The client
 * keeps a shared list of its threads: send joins those that have ended, and the destructor cancels
 * and joins the rest.
 */
#include "remote/RemoteHTTPClient.h"

#include "core/Utf8Text.h"
#include "remote/RemoteAsio.h"
#include "remote/RemoteHTTPText.h"
#include "remote/RemoteText.h"

#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace nerevo {

using asio::ip::tcp;

namespace {

constexpr char kQueueLabel[] = "dev.nerevo.remote.client";
constexpr std::size_t kReceiveChunk = 65536;

// One request: its own io context run by its own thread, which ends with the request.
class Request : public std::enable_shared_from_this<Request> {
public:
    // A zero, negative or NaN time-out fails the comparison and becomes 0, so the timer expires as
    // soon as the context runs.
    Request(RemoteEndpoint endpoint, std::string bytes, double timeoutSeconds,
            RemoteHTTPClient::Completion completion)
        : endpoint_(std::move(endpoint))
        , bytes_(std::move(bytes))
        , timeout_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0)))
        , completion_(std::move(completion))
        , resolver_(io_)
        , socket_(io_)
        , timer_(io_)
        , chunk_(kReceiveChunk) {}

    // The request's thread, until the request has ended.
    static void work(std::shared_ptr<Request> request) {
        // Linux limits a thread name to 15 characters plus the terminator and rejects longer ones,
        // so the label is cut to "dev.nerevo.remo".
        pthread_setname_np(pthread_self(), std::string(kQueueLabel).substr(0, 15).c_str());
        request->begin();
        // begin has queued the timer and the resolve by now, so run has work and returns only when
        // no handler is left. finish brings that about by cancelling what is pending.
        request->io_.run();
    }

    // From any thread: ends the request, unless it has ended already, as an aborted connection.
    static void cancel(const std::weak_ptr<Request>& weak) {
        // The task holds the request weakly: one left queued after the run would keep it alive.
        if (const auto request = weak.lock()) {
            // Posting moves the call to the request's thread, which is why finished_ needs no
            // lock. If the thread has not reached run yet, the task waits in the context until it
            // does.
            asio::post(request->io_, [weak] {
                if (const auto self = weak.lock()) {
                    self->finish(std::make_error_code(std::errc::operation_canceled));
                }
            });
        }
    }

private:
    void begin() {
        timer_.expires_after(timeout_);
        // The handlers hold the request, and the request holds the context that stores them; the
        // cycle dissolves as run works them off. A cancelled wait arrives with an error and is
        // ignored.
        timer_.async_wait([self = shared_from_this()](std::error_code ec) {
            if (!ec) {
                self->finish(RemoteClientError::timeout);
            }
        });
        resolver_.async_resolve(
            endpoint_.host, std::to_string(endpoint_.port), tcp::resolver::numeric_service,
            [self = shared_from_this()](std::error_code ec, tcp::resolver::results_type results) {
                if (ec) {
                    self->finish(systemError(ec));
                    return;
                }
                asio::async_connect(self->socket_, results,
                                    [self](std::error_code connected, const tcp::endpoint&) {
                                        if (connected) {
                                            self->finish(systemError(connected));
                                            return;
                                        }
                                        self->ready();
                                    });
            });
    }

    void ready() {
        // The time-out or a cancel may have finished the request while a successful connect was
        // already queued.
        if (finished_) {
            return;
        }
        // The buffer only points into bytes_, which must stay unchanged until the write ends; the
        // captured self keeps it alive.
        asio::async_write(socket_, asio::buffer(bytes_),
                          [self = shared_from_this()](std::error_code ec, std::size_t) {
                              if (ec) {
                                  self->finish(systemError(ec));
                                  return;
                              }
                              // The request is the final content of the connection.
                              std::error_code ignored;
                              self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
                          });
        // Reading does not wait for the write, so a peer that answers before taking the whole
        // request is still heard.
        receive();
    }

    void receive() {
        socket_.async_read_some(asio::buffer(chunk_),
                                [self = shared_from_this()](std::error_code ec, std::size_t n) {
                                    self->received(ec, n);
                                });
    }

    void received(const std::error_code& ec, std::size_t n) {
        if (finished_) {
            return;
        }
        // On an error n is 0, so the parse sees the same bytes as before. An end of stream that
        // gets past the switch therefore means the response was cut short.
        received_.append(chunk_.data(), n);
        auto parse = RemoteHTTPClient::parseResponse(received_);
        switch (parse.state) {
        case RemoteHTTPClient::Parse::State::response:
            finish(std::move(parse.response));
            return;
        case RemoteHTTPClient::Parse::State::refused:
            finish(RemoteClientError::badResponse);
            return;
        case RemoteHTTPClient::Parse::State::incomplete:
            break;
        }
        if (ec == asio::error::eof) {
            finish(RemoteClientError::badResponse);
        } else if (ec) {
            finish(systemError(ec));
        } else {
            receive();
        }
    }

    void finish(RemoteHTTPClient::Result result) {
        if (finished_) {
            return;
        }
        // Set before anything else, so handlers that come back aborted, and a second finish, do
        // nothing.
        finished_ = true;
        std::error_code ignored;
        socket_.close(ignored);
        resolver_.cancel();
        timer_.cancel();
        if (completion_) {
            // Moved out first, so whatever the completion captured is released when this block
            // ends, on the request's thread.
            auto completion = std::move(completion_);
            completion(std::move(result));
        }
    }

    // Declared first and so destroyed last: the resolver, socket and timer below refer to it.
    asio::io_context io_;
    RemoteEndpoint endpoint_;
    std::string bytes_;
    std::chrono::steady_clock::duration timeout_;
    RemoteHTTPClient::Completion completion_;
    tcp::resolver resolver_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::vector<char> chunk_;
    std::string received_;
    bool finished_ = false;
};

} // namespace

// Held by shared_ptr because a detached thread still marks its entry after the client is gone. A
// list is needed because each thread keeps an iterator to its entry, which stays valid through
// splices and other insertions.
struct RemoteHTTPClient::Threads {
    struct Running {
        std::thread thread;
        std::weak_ptr<Request> request;
        bool done = false; // its thread has nothing left to do but end
    };
    std::mutex mutex;
    std::list<Running> running;
    bool closing = false;
};

RemoteHTTPClient::RemoteHTTPClient()
    : threads_(std::make_shared<Threads>()) {}

// A thread that outlived its client could still be running when the process exits, while the
// libraries it uses (OpenSSL's per-thread state among them) are torn down.
RemoteHTTPClient::~RemoteHTTPClient() {
    const auto current = std::this_thread::get_id();
    // A completion may send once more; what it sends then is ended at once, and waited for too.
    for (;;) {
        std::list<Threads::Running> ending;
        {
            std::lock_guard lock(threads_->mutex);
            threads_->closing = true;
            for (auto it = threads_->running.begin(); it != threads_->running.end();) {
                const auto next = std::next(it);
                if (it->thread.get_id() == current) {
                    // Destroyed from a completion: that thread ends on its own, after this. Its
                    // entry stays, for it to mark.
                    it->thread.detach();
                } else if (it->thread.joinable()) {
                    // Splicing moves the node without copying it, so the thread can still set done
                    // through its iterator while the entry sits in the local list.
                    ending.splice(ending.end(), threads_->running, it);
                }
                it = next;
            }
        }
        // A detached entry no longer carries a thread id and is not joinable, so the next round
        // skips it and the loop can end.
        if (ending.empty()) {
            return;
        }
        // All are cancelled before the first join, so they wind down side by side. The lock is
        // free by now, since each thread needs it to mark itself done.
        for (const auto& request : ending) {
            Request::cancel(request.request);
        }
        for (auto& request : ending) {
            request.thread.join();
        }
    }
}

void RemoteHTTPClient::send(const RemoteEndpoint& endpoint, std::string method, std::string path,
                            RemoteHTTPHeaders headers, Bytes body, double timeoutSeconds,
                            Completion completion) const {
    auto bytes = writeRequest(method, path, std::move(headers), body);
    auto request = std::make_shared<Request>(endpoint, std::move(bytes), timeoutSeconds,
                                             std::move(completion));
    std::list<Threads::Running> ended;
    {
        std::lock_guard lock(threads_->mutex);
        for (auto it = threads_->running.begin(); it != threads_->running.end();) {
            const auto next = std::next(it);
            if (it->done) {
                ended.splice(ended.end(), threads_->running, it);
            }
            it = next;
        }
        // The lock is held until the thread object is stored, so even a request that ends at once
        // cannot mark its entry done before that.
        auto& running = threads_->running.emplace_back();
        running.request = request;
        // The entry is only taken out once its thread has marked it done or been joined.
        running.thread =
            std::thread([threads = threads_, entry = std::prev(threads_->running.end()),
                         request = std::move(request)]() mutable {
                Request::work(std::move(request));
                std::lock_guard lock(threads->mutex);
                entry->done = true;
            });
        if (threads_->closing) {
            Request::cancel(running.request);
        }
    }
    for (auto& thread : ended) {
        thread.thread.join();
    }
}

std::string RemoteHTTPClient::writeRequest(std::string_view method, std::string_view path,
                                           RemoteHTTPHeaders headers, ByteView body) {
    // These replace values the caller set under the same keys. Content-Length must match the body,
    // and Connection: close fits a connection that carries one request.
    headers.insert_or_assign("Content-Length", std::to_string(body.size()));
    headers.insert_or_assign("Connection", "close");
    headers.insert_or_assign("Host", "nerevo");
    return RemoteHTTPText::message(std::string(method) + " " + std::string(path) + " HTTP/1.1",
                                   headers, textOf(body));
}

// Works on all bytes received so far and keeps nothing between calls. For "HTTP/1.1 200 OK",
// "Content-Length: 2" and the body "ok", the head ends at 38, so 39 bytes are incomplete and 40
// give the response.
RemoteHTTPClient::Parse RemoteHTTPClient::parseResponse(std::string_view bytes) {
    using namespace RemoteHTTPText;
    using State = Parse::State;
    // Not a response yet; but more bytes than the largest response this client takes can never
    // become one, whatever follows.
    const auto notYet = [&](std::size_t limit) {
        return Parse{bytes.size() >= limit ? State::refused : State::incomplete, {}};
    };
    const auto end = headerEnd(bytes);
    if (!end) {
        // With 8192 bytes and no end found, the blank line could only finish at 8193 or later,
        // which is over the limit.
        return notYet(maxHeaderBytes);
    }
    if (*end > maxHeaderBytes) {
        return {State::refused, {}};
    }
    const std::string_view head = bytes.substr(0, *end - 4);
    // A head that cannot be read is reported as incomplete until the size limit, so the request
    // ends by refusal, by the peer closing or by the time-out.
    if (!Utf8Text::isValid(head)) {
        return notYet(maxHeaderBytes + maxBodyBytes);
    }
    const auto headLines = lines(head);
    const auto statusLine = RemoteText::pieces(headLines.front(), ' ');
    if (statusLine.size() < 2) {
        return notYet(maxHeaderBytes + maxBodyBytes);
    }
    const auto status = signedValue(readDecimal(statusLine[1]));
    // Checked here because the status is narrowed to int below.
    if (!status || *status < std::numeric_limits<int>::min() ||
        *status > std::numeric_limits<int>::max()) {
        return notYet(maxHeaderBytes + maxBodyBytes);
    }
    std::optional<Decimal> contentLength;
    for (std::size_t i = 1; i < headLines.size(); ++i) {
        const auto line = headLines[i];
        const auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            RemoteText::lowercased(line.substr(0, colon)) == "content-length") {
            // A later Content-Length line overwrites an earlier one. If the last value is no
            // integer, or there is none, the length stays 0 and the response is complete with an
            // empty body once the head is in.
            contentLength = readDecimal(Utf8Text::trimBlanks(line.substr(colon + 1)));
        }
    }
    std::size_t length = 0;
    if (contentLength && contentLength->isInteger) {
        // A negative length is never taken as one, nor one beyond what this client reads.
        if (contentLength->negative || contentLength->overflow ||
            contentLength->magnitude > maxBodyBytes) {
            return {State::refused, {}};
        }
        length = static_cast<std::size_t>(contentLength->magnitude);
    }
    if (bytes.size() < *end + length) {
        return {};
    }
    Parse parse;
    parse.state = State::response;
    parse.response.status = static_cast<int>(*status);
    // Bytes beyond the stated length are left out of the body.
    const auto body = bytes.substr(*end, length);
    parse.response.body.assign(body.begin(), body.end());
    return parse;
}

} // namespace nerevo
