#include "platform/linux/updater/UpdateFeed.h"

#include "platform/Base64.h"
#include "platform/linux/updater/UpdateSigning.h"

#include <nlohmann/json.hpp>

namespace nerevo::platform::updater {

namespace {

using json = nlohmann::json;

const std::string* stringField(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                       : nullptr;
}

bool isVersion(const std::string& text) {
    if (text.empty() || text.size() > 32) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '.' || c == '_' || c == '+' || c == '~' ||
                        c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Also what names the archive's file and its version folder, so nothing else may pass.
bool isBuild(const std::string& text) {
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isArch(const std::string& text) {
    if (text.empty() || text.size() > 32) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')) {
            return false;
        }
    }
    return true;
}

std::optional<FeedItem> readItem(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const std::string* version = stringField(value, "version");
    const std::string* build = stringField(value, "build");
    const std::string* arch = stringField(value, "arch");
    const std::string* url = stringField(value, "url");
    const std::string* signature = stringField(value, "sig");
    const auto length = value.find("length");
    if (!version || !build || !arch || !url || !signature || length == value.end() ||
        !length->is_number_unsigned()) {
        return std::nullopt;
    }
    FeedItem item;
    item.version = *version;
    item.build = *build;
    item.arch = *arch;
    item.url = *url;
    item.length = length->get<std::uint64_t>();
    auto raw = decodeBase64(*signature);
    if (!isVersion(item.version) || !isBuild(item.build) || !isArch(item.arch) ||
        !item.url.starts_with("https://") || item.url.size() > 2048 || item.length == 0 ||
        item.length > maxArchiveBytes || !raw || raw->size() != signatureBytes) {
        return std::nullopt;
    }
    item.signature = std::move(*raw);
    return item;
}

} // namespace

std::optional<std::vector<FeedItem>> parseFeedDocument(std::string_view document) {
    const json parsed = json::parse(document, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    const auto items = parsed.find("items");
    if (items == parsed.end() || !items->is_array()) {
        return std::nullopt;
    }
    std::vector<FeedItem> result;
    for (const json& value : *items) {
        auto item = readItem(value);
        if (!item) {
            return std::nullopt;
        }
        result.push_back(std::move(*item));
    }
    return result;
}

FeedResult readFeed(std::string_view body, std::string_view publicKey) {
    const json envelope = json::parse(body, nullptr, false);
    if (!envelope.is_object()) {
        return FeedProblem::notAFeed;
    }
    const std::string* feed = stringField(envelope, "feed");
    const std::string* signature = stringField(envelope, "sig");
    const auto document = feed ? decodeBase64(*feed) : std::nullopt;
    const auto rawSignature = signature ? decodeBase64(*signature) : std::nullopt;
    if (!document || !rawSignature) {
        return FeedProblem::notAFeed;
    }
    std::string message(feedSigningPrefix);
    message += *document;
    if (!verifyEd25519(publicKey, *rawSignature, message)) {
        return FeedProblem::badSignature;
    }
    auto items = parseFeedDocument(*document);
    if (!items) {
        return FeedProblem::badDocument;
    }
    return std::move(*items);
}

std::optional<FeedItem>
newestItem(const std::vector<FeedItem>& items, std::string_view architecture,
           std::string_view currentBuild,
           const std::function<bool(std::string_view, std::string_view)>& isNewer) {
    const FeedItem* best = nullptr;
    for (const FeedItem& item : items) {
        if (item.arch == architecture && isNewer(item.build, currentBuild) &&
            (!best || isNewer(item.build, best->build))) {
            best = &item;
        }
    }
    return best ? std::optional<FeedItem>(*best) : std::nullopt;
}

std::string_view hostArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armhf";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

std::string itemJson(const FeedItem& item) {
    nlohmann::ordered_json value;
    value["version"] = item.version;
    value["build"] = item.build;
    value["arch"] = item.arch;
    value["url"] = item.url;
    value["length"] = item.length;
    value["sig"] = encodeBase64(item.signature);
    return value.dump();
}

std::string feedEnvelope(std::string_view document, std::string_view signature) {
    nlohmann::ordered_json value;
    value["feed"] = encodeBase64(document);
    value["sig"] = encodeBase64(signature);
    return value.dump();
}

} // namespace nerevo::platform::updater
