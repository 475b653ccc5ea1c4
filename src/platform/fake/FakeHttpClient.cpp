#include "platform/fake/FakeHttpClient.h"

#include "platform/Files.h"
#include "platform/SystemErrorText.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace nerevo::platform::fake {

HttpResult FakeHttpClient::scripted(const Request& request) {
    HttpResult result = HttpTransportError::make(HttpTransportError::Kind::refused);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (const auto found = answers_.find(request.url); found != answers_.end()) {
            result = found->second;
        }
    }
    if (const auto* response = std::get_if<HttpResponse>(&result);
        response && response->body.size() > request.options.maxBodyBytes) {
        result = HttpTransportError::make(HttpTransportError::Kind::tooLarge);
    }
    return result;
}

void FakeHttpClient::get(std::string url, HttpRequestOptions options, Completion completion) {
    HttpResult result = scripted({std::move(url), options, {}});
    main_.async([completion = std::move(completion), result = std::move(result)]() mutable {
        completion(std::move(result));
    });
}

void FakeHttpClient::download(std::string url, HttpRequestOptions options,
                              std::filesystem::path destination, DownloadCompletion completion) {
    const HttpResult scriptedResult = scripted({std::move(url), options, destination});
    HttpDownloadResult result;
    if (const auto* error = std::get_if<HttpTransportError>(&scriptedResult)) {
        result = *error;
    } else {
        const auto& response = std::get<HttpResponse>(scriptedResult);
        const int fd =
            ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && writeAll(fd, response.body);
        const int savedErrno = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (written) {
            result = HttpDownload{response.status, response.body.size()};
        } else {
            if (fd >= 0) {
                ::unlink(destination.c_str());
            }
            result =
                HttpTransportError::make(HttpTransportError::Kind::fileFailed,
                                         systemErrorPhrase(savedErrno), std::strerror(savedErrno));
        }
    }
    main_.async([completion = std::move(completion), result = std::move(result)]() mutable {
        completion(std::move(result));
    });
}

void FakeHttpClient::answer(const std::string& url, HttpResult result) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(url, std::move(result));
}

std::vector<FakeHttpClient::Request> FakeHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace nerevo::platform::fake
