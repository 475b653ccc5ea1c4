#include "platform/linux/curl/CurlHttpClient.h"

#include "platform/Files.h"
#include "platform/SystemErrorText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

namespace nerevo::platform {
namespace {

using Kind = HttpTransportError::Kind;

// What one transfer collects; lives on the client's thread for the length of the transfer. The
// body goes into memory, or into the open file when there is one.
struct Transfer {
    CURL* handle = nullptr;
    std::size_t maxBytes = 0;
    const std::atomic<bool>* closing = nullptr;
    std::string body;
    int fd = -1;
    std::uint64_t written = 0;
    int writeError = 0;
    bool tooLarge = false;
    bool reserved = false;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::uint64_t held = transfer.fd >= 0 ? transfer.written : transfer.body.size();
    if (n > transfer.maxBytes - held) {
        transfer.tooLarge = true;
        return 0; // anything but n aborts the transfer
    }
    if (transfer.fd >= 0) {
        if (!writeAll(transfer.fd, std::string_view(data, n))) {
            transfer.writeError = errno;
            return 0;
        }
        transfer.written += n;
        return n;
    }
    if (!transfer.reserved) {
        transfer.reserved = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0) {
            transfer.body.reserve(std::min(static_cast<std::size_t>(length), transfer.maxBytes));
        }
    }
    transfer.body.append(data, n);
    return n;
}

// Called at least once a second while a transfer runs; a closing client ends it.
int checkClosing(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->closing->load() ? 1 : 0;
}

// A file of a download that could not be written: the cause in Chinese, the system's text for
// the log.
HttpTransportError fileFailure(int error) {
    return HttpTransportError::make(Kind::fileFailed, systemErrorPhrase(error),
                                    std::strerror(error));
}

HttpTransportError transportError(CURLcode code, const Transfer& transfer, CURL* handle,
                                  const char* detail) {
    // libcurl's own words, for the log.
    const std::string text = *detail ? detail : curl_easy_strerror(code);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return HttpTransportError::make(Kind::tooLarge);
    }
    if (transfer.writeError != 0) {
        return fileFailure(transfer.writeError);
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpTransportError::make(Kind::timedOut, {}, text);
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpTransportError::make(Kind::unresolvedHost, {}, text);
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpTransportError::make(Kind::certificateRefused, {}, text);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return HttpTransportError::make(Kind::connectionCut, {}, text);
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNREFUSED) {
            return HttpTransportError::make(Kind::refused, {}, text);
        }
        if (osError == ENETUNREACH || osError == ENETDOWN || osError == EHOSTUNREACH) {
            return HttpTransportError::make(Kind::unreachable, {}, text);
        }
        return HttpTransportError::make(Kind::other, "连不上服务器", text);
    }
    default:
        break;
    }
    return HttpTransportError::make(Kind::other, {}, text);
}

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient(MainQueue& main, std::filesystem::path trustedCertificates)
        : main_(main)
        , trustedCertificates_(std::move(trustedCertificates)) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        queue_ = SerialQueue::create("nerevo.http");
    }

    ~CurlHttpClient() override {
        closing_->store(true);
        // Joins the thread: a transfer in flight stops at its next progress call and the
        // queued ones return at once.
        queue_.reset();
        if (handle_) {
            curl_easy_cleanup(handle_);
        }
    }

    void get(std::string url, HttpRequestOptions options, Completion completion) override {
        run<HttpResult>(
            [this, url = std::move(url), options]() -> HttpResult {
                Transfer transfer;
                if (auto error = perform(url, options, transfer)) {
                    return *error;
                }
                return HttpResponse{status(), std::move(transfer.body)};
            },
            std::move(completion));
    }

    void download(std::string url, HttpRequestOptions options, std::filesystem::path destination,
                  DownloadCompletion completion) override {
        run<HttpDownloadResult>(
            [this, url = std::move(url), options,
             destination = std::move(destination)]() -> HttpDownloadResult {
                Transfer transfer;
                transfer.fd = ::open(destination.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (transfer.fd < 0) {
                    return fileFailure(errno);
                }
                std::optional<HttpTransportError> error = perform(url, options, transfer);
                if (!error && ::fsync(transfer.fd) != 0) {
                    error = fileFailure(errno);
                }
                ::close(transfer.fd);
                if (error) {
                    ::unlink(destination.c_str());
                    return *error;
                }
                return HttpDownload{status(), transfer.written};
            },
            std::move(completion));
    }

private:
    // Performs the request on the client's thread and hands the result to the completion on the
    // main queue, unless the client has been closed meanwhile.
    template <typename Result>
    void run(std::function<Result()> request, std::function<void(Result)> completion) {
        queue_->async([closing = closing_, request = std::move(request), &main = main_,
                       completion = std::move(completion)]() mutable {
            if (closing->load()) {
                return;
            }
            Result result = request();
            main.async([closing, completion = std::move(completion),
                        result = std::move(result)]() mutable {
                if (!closing->load()) {
                    completion(std::move(result));
                }
            });
        });
    }

    int status() const {
        long code = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<int>(code);
    }

    // None when a response arrived whole; its body is in the transfer.
    std::optional<HttpTransportError>
    perform(const std::string& url, const HttpRequestOptions& options, Transfer& transfer) {
        // One handle for the client's life keeps connections for the next request.
        if (handle_) {
            curl_easy_reset(handle_);
        } else if (!(handle_ = curl_easy_init())) {
            return HttpTransportError::make(Kind::other, "libcurl 无法初始化");
        }
        transfer.handle = handle_;
        transfer.maxBytes = options.maxBodyBytes;
        transfer.closing = closing_.get();
        char detail[CURL_ERROR_SIZE] = {};
        const long timeoutMs = static_cast<long>(std::clamp<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(options.timeout).count(), 1,
            24 * 3600 * 1000));

        CURLcode setup = CURLE_OK;
        const auto set = [&](CURLoption option, auto value) {
            if (setup == CURLE_OK) {
                setup = curl_easy_setopt(handle_, option, value);
            }
        };
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_HTTPGET, 1L);
        // HTTPS only, redirects included; peer and name verification stay on.
        set(CURLOPT_PROTOCOLS_STR, "https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, 10L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!trustedCertificates_.empty()) {
            set(CURLOPT_CAINFO, trustedCertificates_.c_str());
            set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_TIMEOUT_MS, timeoutMs);
        set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
        set(CURLOPT_WRITEFUNCTION, &appendBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &checkClosing);
        set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
        set(CURLOPT_ERRORBUFFER, static_cast<char*>(detail));
        if (setup != CURLE_OK) {
            return HttpTransportError::make(Kind::other, {}, curl_easy_strerror(setup));
        }

        const CURLcode code = curl_easy_perform(handle_);
        // The buffer is this call's; nothing may write into it later.
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
        if (code != CURLE_OK) {
            return transportError(code, transfer, handle_, detail);
        }
        return std::nullopt;
    }

    MainQueue& main_;
    const std::filesystem::path trustedCertificates_;
    // Shared with completions already posted, which must not run once the client is gone.
    const std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
    CURL* handle_ = nullptr; // used only on the client's thread
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace

std::unique_ptr<HttpClient> makeCurlHttpClient(MainQueue& main,
                                               std::filesystem::path trustedCertificates) {
    return std::make_unique<CurlHttpClient>(main, std::move(trustedCertificates));
}

} // namespace nerevo::platform
