#pragma once

// HTTPS GET requests: small documents (a feed, a lexicon and its signature) into memory, large
// ones (an update archive) into a file. Each request answers once, on the main queue, with the
// status and body of the response or with why no response came. Bodies are bounded before they
// are buffered or written.

#include "platform/Queues.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace nerevo::platform {

struct HttpRequestOptions {
    // A longer body aborts the transfer with HttpTransportError::Kind::tooLarge.
    std::size_t maxBodyBytes = 1024 * 1024;
    // For the whole request, from resolving the name to the last byte of the body.
    Duration timeout = std::chrono::seconds(20);
};

// A response of any status: the caller decides what a 404 or an empty body means.
struct HttpResponse {
    int status = 0;
    std::string body;

    bool operator==(const HttpResponse&) const = default;
};

// No response: the request never reached a server, or the transfer did not finish.
struct HttpTransportError {
    enum class Kind {
        timedOut,
        refused,            // nothing listens on the port
        unreachable,        // no route to the server: the network is down or cut off
        unresolvedHost,     // the name has no address
        certificateRefused, // the server's certificate does not verify for its name
        connectionCut,      // the connection ended before the whole response arrived
        tooLarge,           // the body passed HttpRequestOptions::maxBodyBytes
        fileFailed,         // a download's file could not be created or written
        other,
    };
    Kind kind = Kind::other;
    // A short Chinese phrase without a final full stop, so that callers can build it into a
    // sentence: "请求超时", "返回的内容超过上限", "下载的内容写不进文件：磁盘空间不足".
    std::string description;
    // The transport's or the system's own text (English) for the log; never shown.
    std::string detail;

    // The error with the standard phrase of its kind. `fileFailed` adds the given phrase of the
    // cause (platform::systemErrorPhrase); `other` uses it in place of its own.
    static HttpTransportError make(Kind kind, std::string phrase = {}, std::string detail = {});
    // The same failure as the user reads it; the log's detail may differ.
    bool operator==(const HttpTransportError& other) const {
        return kind == other.kind && description == other.description;
    }
};

using HttpResult = std::variant<HttpResponse, HttpTransportError>;

// A response whose body went into the download's file.
struct HttpDownload {
    int status = 0;
    std::uint64_t bytes = 0;

    bool operator==(const HttpDownload&) const = default;
};

using HttpDownloadResult = std::variant<HttpDownload, HttpTransportError>;

class HttpClient {
public:
    using Completion = std::function<void(HttpResult)>;
    using DownloadCompletion = std::function<void(HttpDownloadResult)>;
    virtual ~HttpClient() = default;

    // Fetches the address, which must be https (so must every redirect), without a cache or
    // extra headers, verifying the server's certificate and name. The completion runs on the
    // main queue once the request has ended; requests of one client run one after another.
    // A client destroyed with requests in flight abandons them: their completions never run.
    virtual void get(std::string url, HttpRequestOptions options, Completion completion) = 0;

    // The same request, with the body (of any status) written to a new file at the destination,
    // created with mode 0600 (an existing file or link there fails the request) and flushed to
    // disk before the completion runs. On a transport error the file is removed.
    virtual void download(std::string url, HttpRequestOptions options,
                          std::filesystem::path destination, DownloadCompletion completion) = 0;
};

} // namespace nerevo::platform
