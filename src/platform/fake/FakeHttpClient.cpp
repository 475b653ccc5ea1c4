#include "platform/fake/FakeHttpClient.h"

namespace nerevo::platform::fake {

void FakeHttpClient::get(std::string url, HttpRequestOptions options, Completion completion) {
    HttpResult result = HttpTransportError::make(HttpTransportError::Kind::refused);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({url, options});
        if (const auto found = answers_.find(url); found != answers_.end()) {
            result = found->second;
        }
    }
    if (const auto* response = std::get_if<HttpResponse>(&result);
        response && response->body.size() > options.maxBodyBytes) {
        result = HttpTransportError::make(HttpTransportError::Kind::tooLarge);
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
