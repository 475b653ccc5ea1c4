#pragma once

// The desktop's clipboard as the rest of the program sees it: one item of data in several
// types, named by the type identifiers below whatever the display calls them.

#include "platform/Clock.h"
#include "platform/Queues.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerevo::platform {

namespace pasteboard_type {
inline constexpr std::string_view utf8PlainText = "public.utf8-plain-text";
inline constexpr std::string_view plainText = "public.plain-text"; // ISO 8859-1
inline constexpr std::string_view html = "public.html";
inline constexpr std::string_view fileURL = "public.file-url"; // a URI list
inline constexpr std::string_view url = "public.url";
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view tiff = "public.tiff";
} // namespace pasteboard_type

// One item: its data for each type, in the order the owner offers them.
struct PasteboardItem {
    std::vector<std::pair<std::string, std::string>> data;
    bool operator==(const PasteboardItem&) const = default;
};

enum class PasteboardStatus {
    ok,
    missing,     // the type is not offered, or the owner refused it
    tooLarge,    // more than the byte limit; nothing is kept
    timedOut,    // the owner did not answer in time
    unavailable, // no clipboard (no display)
};

struct PasteboardData {
    PasteboardStatus status = PasteboardStatus::missing;
    std::string bytes;
    bool ok() const { return status == PasteboardStatus::ok; }
};

// A copy of the whole pasteboard, to be put back later.
struct PasteboardSnapshot {
    std::vector<PasteboardItem> items;
    // False when a type did not answer in time or something was over the limits: then the
    // items do not hold everything and must not stand in for the pasteboard.
    bool complete = true;
};

struct SnapshotLimits {
    std::size_t maxTypes = 64;
    std::size_t maxBytesPerType = 32 * 1024 * 1024;
    std::size_t maxBytes = 64 * 1024 * 1024;
    Duration readTimeout = std::chrono::milliseconds(300);
    Duration totalTimeout = std::chrono::seconds(1);
};

// Thread-safe; every read waits for the owner at most its timeout, so call off the main
// thread.
class Pasteboard {
public:
    static constexpr Duration kReadTimeout = std::chrono::milliseconds(300);

    virtual ~Pasteboard() = default;

    // Moves on with every change of the content, this program's writes included. A change the
    // display made before the call is counted.
    virtual std::int64_t changeCount() = 0;
    // The count of the changes the display has told of so far, without asking it: it never
    // waits, so the main thread may read it, and it may lag behind changeCount() by changes
    // still on their way.
    virtual std::int64_t changeCountSoFar() = 0;
    // Calls onChange after each change the display tells of (this program's writes too), on a
    // thread of the backend's, until the token is cancelled; changeCountSoFar() has the change
    // by then. An empty token when the display tells of none: the caller then has to look at
    // the count itself.
    virtual CancelToken observeChanges(Task onChange) = 0;
    // The types offered, in the owner's order, each once (empty when nothing is); none when the
    // owner does not answer in time or there is no clipboard.
    virtual std::optional<std::vector<std::string>> types(Duration timeout = kReadTimeout) = 0;
    // The data of one type; tooLarge when it has more than maxBytes.
    virtual PasteboardData data(std::string_view type, std::size_t maxBytes,
                                Duration timeout = kReadTimeout) = 0;
    // The data of a text type as well-formed UTF-8 of at most maxBytes (cut at a character);
    // none when it is not offered or does not answer.
    virtual std::optional<std::string> string(std::string_view type, std::size_t maxBytes,
                                              Duration timeout = kReadTimeout) = 0;
    // Makes the pasteboard empty: nobody offers anything.
    virtual bool clear() = 0;
    // Replaces the content with the items; this program offers them until another program
    // writes. Without items it clears.
    virtual bool write(const std::vector<PasteboardItem>& items) = 0;

    // The local files of the file URLs offered, in order (file: URLs of this machine only).
    std::vector<std::filesystem::path> fileURLs(Duration timeout = kReadTimeout);
    // Every type's data, within the limits; types whose data the owner refuses are left out.
    // The total time is measured on the clock.
    PasteboardSnapshot snapshot(const Clock& clock, const SnapshotLimits& limits = {});

    // The path of a file: URL ("file:///a%20b", "file://localhost/a"); none for any other URL.
    static std::optional<std::filesystem::path> localPathOfURL(std::string_view url);
};

} // namespace nerevo::platform
