#include "recognition/LexiconVersion.h"

#include "recognition/Utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <unicode/regex.h>
#include <unicode/ustring.h>

namespace nerevo::LexiconVersion {

namespace {

const icu::RegexPattern& versionPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString(u"\"version\"\\s*:\\s*\"([^\"]+)\""), 0, where, status));
        if (U_FAILURE(status)) {
            std::fprintf(stderr, "nerevo: version pattern does not compile: %s\n",
                         u_errorName(status));
            std::abort();
        }
        return compiled;
    }();
    return *pattern;
}

// The length of the head without a multi-byte sequence that the cut left incomplete.
std::size_t completeLength(std::string_view head) {
    const std::size_t size = head.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(head[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: look further back for the lead byte
        }
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? size - back : size;
    }
    return size;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::string> find(std::string_view head, bool truncated) {
    if (truncated) {
        head = head.substr(0, completeLength(head));
    }
    // Strict UTF-8: any ill-formed byte means the head is not text.
    std::u16string text(head.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), static_cast<int32_t>(text.size()), &length, head.data(),
                  static_cast<int32_t>(head.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(length));
    const icu::UnicodeString subject(text.data(), length);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(versionPattern().matcher(subject, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    const icu::UnicodeString version = matcher->group(1, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return utf16::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(version.getBuffer()),
                                             static_cast<std::size_t>(version.length())));
}

std::optional<std::string> read(const std::filesystem::path& path) {
    // Opening a pipe or a device could wait for a writer for good: only a file has a version.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // One byte beyond the head tells whether the file goes on.
    std::string head(headLength + 1, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (file.bad()) {
        return std::nullopt;
    }
    head.resize(static_cast<std::size_t>(file.gcount()));
    const bool truncated = head.size() > headLength;
    head.resize(std::min(head.size(), headLength));
    return find(head, truncated);
}

int compare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Digit runs: by value, i.e. without leading zeros by length, then digit by digit.
            while (i < a.size() && a[i] == '0') {
                ++i;
            }
            while (j < b.size() && b[j] == '0') {
                ++j;
            }
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            if (endA - i != endB - j) {
                return endA - i < endB - j ? -1 : 1;
            }
            if (const int order = a.substr(i, endA - i).compare(b.substr(j, endB - j));
                order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        // Bytes of UTF-8 compare in code-point order.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

std::vector<std::filesystem::path> orderNewestFirst(std::vector<std::filesystem::path> paths) {
    // One file is in order without reading its version.
    if (paths.size() < 2) {
        return paths;
    }
    struct Candidate {
        std::filesystem::path path;
        std::optional<std::string> version;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(paths.size());
    for (std::filesystem::path& path : paths) {
        std::optional<std::string> version = read(path);
        candidates.push_back({std::move(path), std::move(version)});
    }
    // Stable: equal versions and paths without one keep their input order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) {
                         if (!x.version || !y.version) {
                             return x.version.has_value() && !y.version.has_value();
                         }
                         return compare(*x.version, *y.version) > 0;
                     });
    std::vector<std::filesystem::path> ordered;
    ordered.reserve(candidates.size());
    for (Candidate& candidate : candidates) {
        ordered.push_back(std::move(candidate.path));
    }
    return ordered;
}

} // namespace nerevo::LexiconVersion
