#pragma once

// The lexicon download: the lexicon and then its signature over HTTPS, verified, and installed
// as a pair where the recognition service's loader finds it.

#include "platform/HttpClient.h"
#include "platform/Queues.h"
#include "recognition/LexiconSignature.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nerevo {

// Why an update failed; the text is the whole user-facing sentence.
struct LexiconUpdateError {
    enum class Kind { network, signature, write };

    Kind kind = Kind::network;
    std::string text; // Chinese, for the user
    // The transport's or the system's own text (English) for the log; never shown.
    std::string detail{};

    static LexiconUpdateError network(std::string text, std::string detail = {}) {
        return {Kind::network, std::move(text), std::move(detail)};
    }
    static LexiconUpdateError signature(std::string text) {
        return {Kind::signature, std::move(text)};
    }
    static LexiconUpdateError write(std::string text, std::string detail = {}) {
        return {Kind::write, std::move(text), std::move(detail)};
    }

    const std::string& description() const { return text; }
    // The same failure as the user reads it; the log's detail may differ.
    bool operator==(const LexiconUpdateError& other) const {
        return kind == other.kind && text == other.text;
    }
};

// The installed "lexicon.json" on success.
using LexiconUpdateResult = std::variant<std::filesystem::path, LexiconUpdateError>;

class LexiconUpdater : public std::enable_shared_from_this<LexiconUpdater> {
public:
    using Completion = std::function<void(LexiconUpdateResult)>;

    // The signature file is a few hundred bytes; the loader reads no more than this either.
    static constexpr std::size_t maxSignatureBytes = 64 * 1024;
    static constexpr std::string_view noSourceText =
        "连不上股票词库更新源：这个版本没有内置更新源。稍后再试。";

    struct Environment {
        // Host or host:port of the download server; empty: this build has no download source.
        std::string host;
        // The application support folder; empty when there is none.
        std::filesystem::path dataDir;
        LexiconSignature::PublicKeys keys;
        std::chrono::nanoseconds timeout = std::chrono::seconds(20);

        // The build's host, the process's data folder and the built-in keys.
        static Environment ofProcess();
    };

    // The client, the main queue and the worker (verification and install) must outlive the
    // updater. Held by shared pointer: answers that arrive after it is gone find nothing.
    static std::shared_ptr<LexiconUpdater> create(Environment environment,
                                                  platform::HttpClient& http,
                                                  platform::MainQueue& main,
                                                  platform::SerialQueue& worker);

    bool hasSource() const { return !environment_.host.empty(); }
    const std::string& lexiconURL() const { return lexiconURL_; }
    const std::string& signatureURL() const { return signatureURL_; }

    // The installed "lexicon.json"; empty when there is no data folder.
    std::filesystem::path downloadedLexiconURL() const;
    // Its modification time; none when it is missing or cannot be read.
    std::optional<std::chrono::system_clock::time_point> downloadedLexiconDate() const;

    // Fetches the lexicon, then its signature, verifies and installs them on the worker, and
    // completes on the main queue. Without a download source it fails at once.
    void update(Completion completion);

    // Installs a verified pair in the data folder: both files go into a new generation folder
    // "lexicon.d/<n>", then the link "lexicon.current" is switched to it in one rename, and
    // older generations and leftovers are removed. Interrupted at any moment, it leaves the
    // previous pair or the new one. Blocks on the disk; call it off the main thread.
    static LexiconUpdateResult install(const std::filesystem::path& dataDir,
                                       std::string_view lexicon, std::string_view signature);

private:
    LexiconUpdater(Environment environment, platform::HttpClient& http, platform::MainQueue& main,
                   platform::SerialQueue& worker);

    // Fetches one address; the completion gets the body of a 200 response with a body.
    void fetch(const std::string& url, std::size_t maxBytes,
               std::function<void(std::variant<std::string, LexiconUpdateError>)> completion);
    void verifyAndInstall(std::string lexicon, std::string signature, Completion completion);

    const Environment environment_;
    const std::string lexiconURL_;
    const std::string signatureURL_;
    platform::HttpClient& http_;
    platform::MainQueue& main_;
    platform::SerialQueue& worker_;
};

} // namespace nerevo
