#include "maintenance/LexiconUpdater.h"

#include "core/Utf8Text.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SystemErrorText.h"
#include "recognition/LexiconBuildSettings.h"
#include "recognition/RecognitionService.h"

#include <charconv>
#include <cstdint>

namespace nerevo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGenerationsFolder = "lexicon.d";

LexiconUpdateError writeFailure(const std::error_code& ec) {
    return LexiconUpdateError::write("股票词库写入失败：" + platform::systemErrorPhrase(ec) + "。",
                                     ec.message());
}

// The number of a generation folder's name; none for anything else.
std::optional<std::uint64_t> generationNumber(const std::string& name) {
    std::uint64_t number = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, number);
    if (name.empty() || name.front() == '0' || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

// A fresh, empty generation folder numbered past every one there.
std::optional<fs::path> makeGeneration(const fs::path& generations, std::error_code& ec) {
    std::uint64_t next = 1;
    for (fs::directory_iterator it(generations, ec), end; !ec && it != end; it.increment(ec)) {
        if (const auto number = generationNumber(it->path().filename().string())) {
            next = std::max(next, *number + 1);
        }
    }
    if (ec) {
        return std::nullopt;
    }
    for (;; ++next) {
        const fs::path folder = generations / std::to_string(next);
        if (fs::create_directory(folder, ec)) {
            fs::permissions(folder, fs::perms::owner_all, ec);
            return ec ? std::nullopt : std::optional(folder);
        }
        if (ec) {
            return std::nullopt;
        }
    }
}

// Everything but the current generation, and links a killed install left behind.
void removeLeftovers(const fs::path& dataDir, const fs::path& generations, const fs::path& current,
                     const std::string& linkName) {
    std::error_code ec;
    for (fs::directory_iterator it(generations, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != current.filename()) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
    const std::string tempPrefix = "." + linkName + ".tmp-";
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(tempPrefix)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

} // namespace

LexiconUpdater::Environment LexiconUpdater::Environment::ofProcess() {
    Environment environment;
    environment.host = std::string(LexiconBuildSettings::downloadHost);
    environment.dataDir = platform::processPaths().dataDir;
    environment.keys = LexiconSignature::builtInKeys();
    return environment;
}

std::shared_ptr<LexiconUpdater> LexiconUpdater::create(Environment environment,
                                                       platform::HttpClient& http,
                                                       platform::MainQueue& main,
                                                       platform::SerialQueue& worker) {
    return std::shared_ptr<LexiconUpdater>(
        new LexiconUpdater(std::move(environment), http, main, worker));
}

LexiconUpdater::LexiconUpdater(Environment environment, platform::HttpClient& http,
                               platform::MainQueue& main, platform::SerialQueue& worker)
    : environment_(std::move(environment))
    , lexiconURL_("https://" + environment_.host + "/update/lexicon.json")
    , signatureURL_("https://" + environment_.host + "/update/lexicon.json.sig")
    , http_(http)
    , main_(main)
    , worker_(worker) {}

fs::path LexiconUpdater::downloadedLexiconURL() const {
    return environment_.dataDir.empty()
               ? fs::path()
               : RecognitionService::installedLexiconIn(environment_.dataDir);
}

std::optional<std::chrono::system_clock::time_point> LexiconUpdater::downloadedLexiconDate() const {
    const fs::path path = downloadedLexiconURL();
    if (path.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
}

void LexiconUpdater::update(Completion completion) {
    if (!hasSource()) {
        main_.async([completion = std::move(completion)] {
            completion(LexiconUpdateError::network(std::string(noSourceText)));
        });
        return;
    }
    std::weak_ptr<LexiconUpdater> weak = weak_from_this();
    fetch(lexiconURL_, RecognitionService::maxLexiconBytes,
          [weak, completion = std::move(completion)](auto lexicon) mutable {
              const auto self = weak.lock();
              if (!self) {
                  return;
              }
              if (auto* error = std::get_if<LexiconUpdateError>(&lexicon)) {
                  completion(std::move(*error));
                  return;
              }
              self->fetch(self->signatureURL_, maxSignatureBytes,
                          [weak, lexicon = std::get<std::string>(std::move(lexicon)),
                           completion = std::move(completion)](auto signature) mutable {
                              const auto self = weak.lock();
                              if (!self) {
                                  return;
                              }
                              if (auto* error = std::get_if<LexiconUpdateError>(&signature)) {
                                  completion(std::move(*error));
                                  return;
                              }
                              self->verifyAndInstall(std::move(lexicon),
                                                     std::get<std::string>(std::move(signature)),
                                                     std::move(completion));
                          });
          });
}

void LexiconUpdater::fetch(
    const std::string& url, std::size_t maxBytes,
    std::function<void(std::variant<std::string, LexiconUpdateError>)> completion) {
    platform::HttpRequestOptions options;
    options.maxBodyBytes = maxBytes;
    options.timeout = environment_.timeout;
    http_.get(url, options, [completion = std::move(completion)](platform::HttpResult result) {
        if (auto* error = std::get_if<platform::HttpTransportError>(&result)) {
            completion(LexiconUpdateError::network(
                "连不上股票词库更新源：" + error->description + "。稍后再试。", error->detail));
            return;
        }
        auto& response = std::get<platform::HttpResponse>(result);
        if (response.status != 200 || response.body.empty()) {
            completion(LexiconUpdateError::network(
                "股票词库更新源返回 HTTP " + std::to_string(response.status) + "，稍后再试。"));
            return;
        }
        completion(std::move(response.body));
    });
}

void LexiconUpdater::verifyAndInstall(std::string lexicon, std::string signature,
                                      Completion completion) {
    worker_.async([weak = weak_from_this(), lexicon = std::move(lexicon),
                   signature = std::move(signature), completion = std::move(completion),
                   keys = environment_.keys, dataDir = environment_.dataDir,
                   &main = main_]() mutable {
        // A signature that is not UTF-8 is checked as an empty text, and so refused.
        if (!Utf8Text::isValid(signature)) {
            signature.clear();
        }
        LexiconUpdateResult result = [&]() -> LexiconUpdateResult {
            if (const auto refused = LexiconSignature::verify(lexicon, signature, keys)) {
                return LexiconUpdateError::signature(refused->description());
            }
            return install(dataDir, lexicon, signature);
        }();
        main.async([weak, result = std::move(result), completion = std::move(completion)] {
            if (weak.lock()) {
                completion(std::move(result));
            }
        });
    });
}

LexiconUpdateResult LexiconUpdater::install(const fs::path& dataDir, std::string_view lexicon,
                                            std::string_view signature) {
    if (dataDir.empty()) {
        return LexiconUpdateError::write("找不到 Application Support 目录。");
    }
    const fs::path installed = RecognitionService::installedLexiconIn(dataDir);
    const fs::path link = installed.parent_path();
    const fs::path generations = dataDir / kGenerationsFolder;
    std::error_code ec;
    if (!platform::ensurePrivateDirectory(generations, ec)) {
        return writeFailure(ec);
    }
    const std::optional<fs::path> generation = makeGeneration(generations, ec);
    if (!generation) {
        return writeFailure(ec);
    }
    const fs::path name = installed.filename();
    const bool written =
        platform::writeFileAtomically(*generation / name, lexicon, ec) &&
        platform::writeFileAtomically(*generation / (name.string() + ".sig"), signature, ec) &&
        // The new folder's own entry must be on disk before the link names it.
        platform::syncDirectory(generations, ec) &&
        platform::replaceSymbolicLink(link, fs::path(kGenerationsFolder) / generation->filename(),
                                      ec);
    if (!written) {
        std::error_code ignored;
        fs::remove_all(*generation, ignored);
        return writeFailure(ec);
    }
    removeLeftovers(dataDir, generations, *generation, link.filename().string());
    return installed;
}

} // namespace nerevo
