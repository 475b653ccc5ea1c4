#include "core/LogSanitizer.h"

#include "core/SHA256Digest.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <arpa/inet.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace nerevo {

namespace {

using icu::RegexMatcher;
using icu::RegexPattern;
using icu::UnicodeString;

struct Rules {
    std::unique_ptr<RegexPattern> quotedSelection, macHome, linuxHome, ipv4, ipv6, code;
    std::unique_ptr<RegexPattern> exceptionApp, silencedApp, ignoredSource, tryOnceId;
};

std::unique_ptr<RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<RegexPattern> compiled(
        RegexPattern::compile(UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status)) {
        std::abort(); // a constant pattern that does not compile is a programming error
    }
    return compiled;
}

const Rules& rules() {
    static const Rules compiled = [] {
        Rules r;
        r.quotedSelection = compile(
            "(取到|触发文本|复制到)\\s*(\\d+)\\s*个字符\\s*「(?!（内容已隐去）)[^」\\r\\n]*」");
        r.macHome = compile("(/Users/)[^/\\s]+");
        r.linuxHome = compile("(/home/)[^/\\s]+");
        r.ipv4 = compile("\\b(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})\\.\\d{1,3}\\b");
        // A candidate only; inet_pton decides whether it is an address.
        r.ipv6 = compile("(?<![0-9A-Za-z_:.])(?:[0-9A-Fa-f]{0,4}:){2,7}"
                         "(?:(?:\\d{1,3}\\.){3}\\d{1,3}|[0-9A-Fa-f]{1,4})?(?![0-9A-Za-z_:])");
        r.code = compile("(?<!\\d)\\d{6}(?!\\d)");
        r.exceptionApp = compile("(例外程序)[ \\t]+[^\\r\\n]*");
        r.silencedApp = compile("(\\[自动静音\\]\\s*)[^：:\\r\\n]*([：:])");
        r.ignoredSource =
            compile("(\\[取词\\]\\s*已忽略[：:]\\s*)[^\\r\\n]*?(?=\\s*在「例外程序」)");
        r.tryOnceId = compile("(\\[试一次\\][^：:\\r\\n]*[：:]\\s*)[A-Za-z0-9._-]+");
        return r;
    }();
    return compiled;
}

std::string toUtf8(const UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

UnicodeString replaceAll(const RegexPattern& pattern, const UnicodeString& text,
                         const char* templ) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) {
        return text;
    }
    UnicodeString result = matcher->replaceAll(UnicodeString::fromUTF8(templ), status);
    return U_FAILURE(status) ? text : result;
}

// Replaces every match with what `replacement` returns for the matched text.
template <typename Replacement>
UnicodeString replaceEach(const RegexPattern& pattern, const UnicodeString& text,
                          Replacement replacement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) {
        return text;
    }
    UnicodeString result;
    int32_t copied = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        UnicodeString matched(text, start, end - start);
        if (auto masked = replacement(matched)) {
            result.append(text, copied, start - copied);
            result.append(*masked);
            copied = end;
        }
    }
    result.append(text, copied, text.length() - copied);
    return result;
}

// Keeps the network half (the first four groups) of an IPv6 address and hides the rest.
std::optional<UnicodeString> maskIPv6(const UnicodeString& candidate) {
    const std::string text = toUtf8(candidate);
    const auto groups = std::count_if(text.begin(), text.end(), [](char c) { return c == ':'; });
    in6_addr address{};
    if (groups < 2 || ::inet_pton(AF_INET6, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    int filled = 0;
    bool inGroup = false;
    for (char c : text) {
        const bool part = c != ':';
        filled += part && !inGroup;
        inGroup = part;
    }
    if (filled < 2) {
        return std::nullopt; // "::1", "::": nothing private to hide
    }
    char masked[64];
    std::snprintf(masked, sizeof masked, "%x:%x:%x:%x:*",
                  (address.s6_addr[0] << 8) | address.s6_addr[1],
                  (address.s6_addr[2] << 8) | address.s6_addr[3],
                  (address.s6_addr[4] << 8) | address.s6_addr[5],
                  (address.s6_addr[6] << 8) | address.s6_addr[7]);
    return UnicodeString::fromUTF8(masked);
}

bool isPathCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Hides the last component of this user's home folder wherever the whole folder appears.
std::string maskHomeFolder(std::string text, std::string_view home) {
    while (home.size() > 1 && home.back() == '/') {
        home.remove_suffix(1);
    }
    if (home.size() < 2 || home.front() != '/' || home.starts_with("/home/") ||
        home.starts_with("/Users/")) {
        return text;
    }
    const std::string masked = std::string(home.substr(0, home.rfind('/') + 1)) + "<home>";
    std::size_t from = 0;
    while ((from = text.find(home, from)) != std::string::npos) {
        const std::size_t end = from + home.size();
        const bool startsClean = from == 0 || !isPathCharacter(text[from - 1]);
        const bool endsClean = end == text.size() || !isPathCharacter(text[end]);
        if (startsClean && endsClean) {
            text.replace(from, home.size(), masked);
            from += masked.size();
        } else {
            from = end;
        }
    }
    return text;
}

std::string_view environmentHome() {
    static const std::string home = [] {
        const char* value = std::getenv("HOME");
        return std::string(value ? value : "");
    }();
    return home;
}

std::size_t codePointCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

std::string LogSanitizer::shortHash(std::string_view text) {
    const SHA256Digest::Digest digest = SHA256Digest::of(text);
    return SHA256Digest::hexString(std::span(digest).first(8));
}

std::string LogSanitizer::redactForExport(std::string_view text, bool hashCodes) {
    return redactForExport(text, hashCodes, environmentHome());
}

std::string LogSanitizer::redactForExport(std::string_view text, bool hashCodes,
                                          std::string_view homeFolder) {
    if (text.empty()) {
        return std::string(text);
    }
    const Rules& r = rules();
    UnicodeString u =
        UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u = replaceAll(*r.quotedSelection, u, "$1 $2 个字符「（内容已隐去）」");
    u = replaceAll(*r.macHome, u, "$1<home>");
    u = replaceAll(*r.linuxHome, u, "$1<home>");
    u = UnicodeString::fromUTF8(maskHomeFolder(toUtf8(u), homeFolder));
    u = replaceEach(*r.ipv6, u, maskIPv6);
    u = replaceAll(*r.ipv4, u, "$1.*");
    if (hashCodes) {
        u = replaceEach(*r.code, u, [](const UnicodeString& digits) {
            return std::optional(UnicodeString::fromUTF8("code#" + shortHash(toUtf8(digits))));
        });
    }
    return toUtf8(u);
}

std::string LogSanitizer::redactReport(std::string_view text) {
    const Rules& r = rules();
    UnicodeString u = UnicodeString::fromUTF8(redactForExport(text, true));
    u = replaceAll(*r.exceptionApp, u, "$1（已隐去）");
    u = replaceAll(*r.silencedApp, u, "$1（已隐去）$2");
    u = replaceAll(*r.ignoredSource, u, "$1（已隐去）");
    u = replaceAll(*r.tryOnceId, u, "$1（已隐去）");
    return toUtf8(u);
}

std::string LogSanitizer::redactTerms(const std::vector<std::string>& terms,
                                      std::string_view text) {
    std::vector<std::string> cleaned;
    for (const auto& term : terms) {
        std::string trimmed = Utf8Text::trimWhiteSpace(term);
        if (codePointCount(trimmed) >= 2 &&
            std::find(cleaned.begin(), cleaned.end(), trimmed) == cleaned.end()) {
            cleaned.push_back(std::move(trimmed));
        }
    }
    std::stable_sort(cleaned.begin(), cleaned.end(), [](const auto& a, const auto& b) {
        return codePointCount(a) > codePointCount(b);
    });
    std::string out(text);
    for (const auto& term : cleaned) {
        std::size_t from = 0;
        while ((from = out.find(term, from)) != std::string::npos) {
            out.replace(from, term.size(), hiddenMark);
            from += hiddenMark.size();
        }
    }
    return out;
}

} // namespace nerevo
