#pragma once

// The update feed: {"feed": base64 of the document, "sig": base64 of its Ed25519 signature}.
// The document, {"items": [...]}, lists the published builds, each with the address, length and
// signature of its archive (a gzip tar of one installation tree). The signature is checked
// before the document is parsed; the document is parsed strictly.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo::platform::updater {

// Archives above this size are never downloaded.
inline constexpr std::uint64_t maxArchiveBytes = 512ull * 1024 * 1024;
// The feed itself is small.
inline constexpr std::size_t maxFeedBytes = 1024 * 1024;

struct FeedItem {
    std::string version;      // the display version: 1 to 32 of [0-9A-Za-z._+~-]
    std::string build;        // a decimal number without leading zeros, at most 18 digits
    std::string arch;         // "x86_64", "aarch64", …
    std::string url;          // https
    std::uint64_t length = 0; // bytes of the archive, 1 … maxArchiveBytes
    std::string signature;    // raw 64 bytes over archiveSigningPrefix + the archive

    bool operator==(const FeedItem&) const = default;
};

enum class FeedProblem {
    notAFeed,     // not the envelope, or its fields are not base64
    badSignature, // the signature does not verify the document
    badDocument,  // verified, but not a document of items
};

using FeedResult = std::variant<std::vector<FeedItem>, FeedProblem>;

// Verifies the envelope with the raw 32-byte key, then parses the document.
FeedResult readFeed(std::string_view body, std::string_view publicKey);
// Parses a document (already verified, or about to be signed).
std::optional<std::vector<FeedItem>> parseFeedDocument(std::string_view document);

// The newest item for the architecture that `isNewer(candidate, current)` finds newer than the
// running build; none when there is none.
std::optional<FeedItem>
newestItem(const std::vector<FeedItem>& items, std::string_view architecture,
           std::string_view currentBuild,
           const std::function<bool(std::string_view, std::string_view)>& isNewer);

// The architecture this program was built for, in the feed's words.
std::string_view hostArchitecture();

// The item as the document writes it, and the envelope of a signed document (for the tool).
std::string itemJson(const FeedItem& item);
std::string feedEnvelope(std::string_view document, std::string_view signature);

} // namespace nerevo::platform::updater
