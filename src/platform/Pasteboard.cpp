#include "platform/Pasteboard.h"

#include "platform/Hex.h"

#include <algorithm>
#include <cctype>

namespace nerevo::platform {

namespace {

// A list of a few thousand files is far less.
constexpr std::size_t kFileListLimit = 1024 * 1024;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::optional<std::filesystem::path> Pasteboard::localPathOfURL(std::string_view url) {
    if (!startsWithIgnoringCase(url, "file:")) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && startsWithIgnoringCase(host, "localhost"))) {
            return std::nullopt; // another machine's file
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    // Query and fragment are not part of a file's name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            const int high = i + 2 < rest.size() ? hexDigitValue(rest[i + 1]) : -1;
            const int low = high >= 0 ? hexDigitValue(rest[i + 2]) : -1;
            if (low < 0) {
                return std::nullopt;
            }
            const char c = static_cast<char>(high * 16 + low);
            if (c == '\0') {
                return std::nullopt;
            }
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return std::filesystem::path(path);
}

std::vector<std::filesystem::path> Pasteboard::fileURLs(Duration timeout) {
    std::vector<std::filesystem::path> files;
    const PasteboardData list = data(pasteboard_type::fileURL, kFileListLimit, timeout);
    if (!list.ok()) {
        return files;
    }
    std::string_view rest = list.bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (auto path = localPathOfURL(line)) {
            files.push_back(std::move(*path));
        }
    }
    return files;
}

PasteboardSnapshot Pasteboard::snapshot(const Clock& clock, const SnapshotLimits& limits) {
    const auto deadline = clock.monotonicNow() + limits.totalTimeout;
    auto nextTimeout = [&] {
        return std::min<Duration>(limits.readTimeout, deadline - clock.monotonicNow());
    };
    PasteboardSnapshot snapshot;
    const auto offered = types(nextTimeout());
    if (!offered || offered->size() > limits.maxTypes) {
        snapshot.complete = false;
        return snapshot;
    }
    PasteboardItem item;
    std::size_t total = 0;
    for (const std::string& type : *offered) {
        const Duration timeout = nextTimeout();
        if (timeout <= Duration::zero()) {
            snapshot.complete = false;
            return snapshot;
        }
        PasteboardData read =
            data(type, std::min(limits.maxBytesPerType, limits.maxBytes - total), timeout);
        if (read.status == PasteboardStatus::missing) {
            continue;
        }
        if (!read.ok()) {
            snapshot.complete = false;
            return snapshot;
        }
        total += read.bytes.size();
        item.data.emplace_back(type, std::move(read.bytes));
    }
    if (!item.data.empty()) {
        snapshot.items.push_back(std::move(item));
    }
    return snapshot;
}

} // namespace nerevo::platform
