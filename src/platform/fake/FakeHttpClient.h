#pragma once

#include "platform/HttpClient.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace nerevo::platform::fake {

// Answers from a script, one per address, posted to the main queue like the real client's. A
// body over the request's limit gives the real client's tooLarge error; an address without an
// answer is refused. A download writes the scripted body into its file, as the real one does.
class FakeHttpClient final : public HttpClient {
public:
    struct Request {
        std::string url;
        HttpRequestOptions options;
        std::filesystem::path destination; // empty for get()
    };

    explicit FakeHttpClient(MainQueue& main)
        : main_(main) {}

    void get(std::string url, HttpRequestOptions options, Completion completion) override;
    void download(std::string url, HttpRequestOptions options, std::filesystem::path destination,
                  DownloadCompletion completion) override;

    // Every later request for the address gets this answer.
    void answer(const std::string& url, HttpResult result);
    std::vector<Request> requests() const;

private:
    HttpResult scripted(const Request& request);

    MainQueue& main_;
    mutable std::mutex mutex_;
    std::map<std::string, HttpResult> answers_;
    std::vector<Request> requests_;
};

} // namespace nerevo::platform::fake
