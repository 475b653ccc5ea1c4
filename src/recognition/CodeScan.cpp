#include "recognition/CodeScan.h"

#include "recognition/RecognitionWordTables.h"
#include "recognition/StockCodeRules.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/regex.h>

namespace nerevo::CodeScan {

namespace {

constexpr std::u16string_view kUnitCharacters = u"年月日页号条款版次度级周秒分时";

struct Pattern {
    std::unique_ptr<icu::RegexPattern> regex;
    int32_t code = -1;
    int32_t pre = -1;
    int32_t suf = -1;
};

Pattern compile(std::u16string_view source, uint32_t flags) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text(source.data(), static_cast<int32_t>(source.size()));
    Pattern pattern;
    pattern.regex.reset(icu::RegexPattern::compile(text, flags, where, status));
    if (U_FAILURE(status) || !pattern.regex) {
        // The patterns are constants of this file: a failure is a programming error.
        std::fprintf(stderr, "nerevo: code pattern does not compile (%s at offset %d)\n",
                     u_errorName(status), where.offset);
        std::abort();
    }
    auto group = [&](const char* name) {
        UErrorCode ignored = U_ZERO_ERROR;
        const int32_t number = pattern.regex->groupNumberFromName(name, -1, ignored);
        return U_SUCCESS(ignored) ? number : -1;
    };
    pattern.code = group("code");
    pattern.pre = group("pre");
    pattern.suf = group("suf");
    return pattern;
}

struct Patterns {
    Pattern aShare = compile(u"(?<![0-9])(?:(?<pre>SH|SZ|BJ)\\s*)?(?<code>[0-9]{6})"
                             u"(?:\\s*\\.\\s*(?<suf>SH|SZ|SS|BJ))?(?![0-9])",
                             UREGEX_CASE_INSENSITIVE);
    Pattern hk = compile(u"(?<![0-9])(?:(?<pre>HK)\\s*\\.?\\s*)?(?<code>[08][0-9]{4})"
                         u"(?:\\s*\\.\\s*(?<suf>HK))?(?![0-9])",
                         UREGEX_CASE_INSENSITIVE);
    Pattern hkPrefixedShort =
        compile(u"(?<![0-9])(?:(?<pre>HK)\\s*\\.?\\s*)(?<code>[0-9]{1,5})(?![0-9])",
                UREGEX_CASE_INSENSITIVE);
    Pattern hkSuffixedShort =
        compile(u"(?<![0-9])(?<code>[0-9]{1,5})\\s*\\.\\s*(?<suf>HK)(?![A-Za-z0-9])",
                UREGEX_CASE_INSENSITIVE);
    Pattern us = compile(u"(?<![A-Za-z0-9.])(?<code>[A-Z]{2,5})(?:\\s*\\.\\s*(?<suf>US))?"
                         u"(?![A-Za-z0-9])",
                         0);
    Pattern ordinal = compile(u"第\\s*$", 0);
    Pattern identifier = compile(u"^[A-Za-z]{1,6}(?:[-_][A-Za-z0-9]{1,8}){2,}$", 0);
    Pattern commandFlag = compile(u"(?:^|\\s)--?[A-Za-z]", 0);
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// A read-only ICU view of the text; no copy.
icu::UnicodeString alias(std::u16string_view text) {
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

std::unique_ptr<icu::RegexMatcher> matcherFor(const Pattern& pattern,
                                              const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.regex->matcher(text, status));
    if (U_FAILURE(status) || !matcher) {
        std::fprintf(stderr, "nerevo: cannot create a code matcher: %s\n", u_errorName(status));
        std::abort();
    }
    return matcher;
}

bool matchesAnywhere(const Pattern& pattern, std::u16string_view text) {
    const icu::UnicodeString input = alias(text);
    UErrorCode status = U_ZERO_ERROR;
    return matcherFor(pattern, input)->find(status) && U_SUCCESS(status);
}

struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    bool present() const { return end > start; }
};

Span groupSpan(icu::RegexMatcher& matcher, int32_t group) {
    if (group < 0) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = matcher.start(group, status);
    const int32_t end = matcher.end(group, status);
    if (U_FAILURE(status) || start < 0) {
        return {};
    }
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

struct Found {
    CodeMatch match;
    std::size_t graphemes = 0;
};

Found accept(std::u16string_view text, std::u16string_view code, QuoteMarket market,
             SecurityKind kind, Span whole) {
    const std::u16string_view matched = text.substr(whole.start, whole.end - whole.start);
    return {CodeMatch{utf16::toUtf8(code), market, kind, utf16::toUtf8(matched),
                      static_cast<int>(whole.start)},
            utf16::graphemeCount(matched)};
}

// Every match of a pattern, in text order.
template <class Visit>
void forEachMatch(const Pattern& pattern, std::u16string_view text, Visit visit) {
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher = matcherFor(pattern, input);
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const Span whole = groupSpan(*matcher, 0);
        visit(*matcher, whole);
    }
}

std::optional<QuoteMarket> tagMarket(std::u16string_view text, Span tag) {
    if (!tag.present()) {
        return std::nullopt;
    }
    return marketForTag(text.substr(tag.start, tag.end - tag.start));
}

// Whether the text before a span ends in 第 (spaces allowed): 第600519 is a page number. Only
// the last 第 before the span can start such an ending, so the pattern runs from there.
class OrdinalTest {
public:
    explicit OrdinalTest(std::u16string_view text)
        : text_(text)
        , input_(alias(text)) {}

    bool endsInOrdinal(std::size_t before) {
        const std::size_t marker = text_.substr(0, before).rfind(u'第');
        if (marker == std::u16string_view::npos) {
            return false;
        }
        if (!matcher_) {
            matcher_ = matcherFor(patterns().ordinal, input_);
        }
        UErrorCode status = U_ZERO_ERROR;
        matcher_->region(static_cast<int64_t>(marker), static_cast<int64_t>(before), 0, status);
        return U_SUCCESS(status) && matcher_->find(status) && U_SUCCESS(status);
    }

private:
    std::u16string_view text_;
    icu::UnicodeString input_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

// Digit codes, tagged Hong Kong codes and tickers.
void scanFull(const Pattern& pattern, std::u16string_view text, bool excludeUSTickers,
              OrdinalTest& ordinal, std::vector<Found>& found) {
    forEachMatch(pattern, text, [&](icu::RegexMatcher& matcher, Span whole) {
        const Span codeSpan = groupSpan(matcher, pattern.code);
        if (!codeSpan.present()) {
            return;
        }
        const std::u16string_view code = text.substr(codeSpan.start, codeSpan.end - codeSpan.start);
        const std::optional<QuoteMarket> baseMarket = StockCodeRules::market(code);
        if (!baseMarket) {
            return;
        }
        const SecurityKind kind = kindForCode(code).value_or(defaultKind(*baseMarket));
        if (kind == SecurityKind::us) {
            if (AcronymBlocklist::contains(code) || UsCodeBlocklist::contains(code) ||
                excludeUSTickers || isGluedTicker(text, whole.start, whole.end - whole.start)) {
                return;
            }
        }
        // An explicit tag wins over the code-prefix table: SZ600519 is listed as `sz`.
        std::optional<QuoteMarket> market = tagMarket(text, groupSpan(matcher, pattern.pre));
        if (!market) {
            market = tagMarket(text, groupSpan(matcher, pattern.suf));
        }
        if (kind != SecurityKind::us) {
            if (whole.end < text.size() &&
                kUnitCharacters.find(text[whole.end]) != std::u16string_view::npos) {
                return;
            }
            if (ordinal.endsInOrdinal(whole.start)) {
                return;
            }
        }
        found.push_back(accept(text, code, market.value_or(*baseMarket), kind, whole));
    });
}

// Hong Kong codes of one to four digits behind HK or before .HK.
void scanShortHongKong(const Pattern& pattern, std::u16string_view text,
                       std::vector<Found>& found) {
    forEachMatch(pattern, text, [&](icu::RegexMatcher& matcher, Span whole) {
        const Span codeSpan = groupSpan(matcher, pattern.code);
        if (!codeSpan.present() || codeSpan.end - codeSpan.start >= 5) {
            return;
        }
        std::u16string code(5 - (codeSpan.end - codeSpan.start), u'0');
        code.append(text.substr(codeSpan.start, codeSpan.end - codeSpan.start));
        if ((code[0] != u'0' && code[0] != u'8') ||
            !StockCodeRules::market(std::u16string_view(code))) {
            return;
        }
        found.push_back(accept(text, code, QuoteMarket::hk, SecurityKind::hk, whole));
    });
}

bool isGlue(char16_t c) {
    return c == u'-' || c == u'/' || c == u'_';
}

} // namespace

std::vector<CodeMatch> scan(std::u16string_view text, bool excludeUSTickers) {
    if (text.empty()) {
        return {};
    }
    const Patterns& all = patterns();
    std::vector<Found> found;
    OrdinalTest ordinal(text);
    scanFull(all.aShare, text, excludeUSTickers, ordinal, found);
    scanFull(all.hk, text, excludeUSTickers, ordinal, found);
    scanShortHongKong(all.hkPrefixedShort, text, found);
    scanShortHongKong(all.hkSuffixedShort, text, found);
    scanFull(all.us, text, excludeUSTickers, ordinal, found);
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.match.position != b.match.position) {
            return a.match.position < b.match.position;
        }
        return a.graphemes > b.graphemes;
    });
    std::vector<CodeMatch> matches;
    matches.reserve(found.size());
    for (Found& f : found) {
        matches.push_back(std::move(f.match));
    }
    return matches;
}

bool looksLikeCodeText(std::u16string_view text) {
    if (text.empty()) {
        return false;
    }
    const Patterns& all = patterns();
    if (matchesAnywhere(all.identifier, text)) {
        return true;
    }
    for (std::u16string_view marker : {u"://", u"--", u"&&", u"==", u"=>"}) {
        if (text.find(marker) != std::u16string_view::npos) {
            return true;
        }
    }
    if (matchesAnywhere(all.commandFlag, text)) {
        return true;
    }
    return text.find_first_of(u"{};<>|\\`") != std::u16string_view::npos;
}

std::optional<SecurityKind> kindForCode(std::u16string_view code) {
    const std::u16string text = StockCodeRules::normalize(code);
    if (text.empty()) {
        return std::nullopt;
    }
    if (std::all_of(text.begin(), text.end(), utf16::isAsciiDigit)) {
        if (text.size() == 5) {
            return SecurityKind::hk;
        }
        if (text.size() == 6) {
            if (const CodePrefix* row = GeneratedRecognitionTables::codePrefixFor(text)) {
                return row->kind;
            }
        }
        return std::nullopt;
    }
    // Numerals of other scripts are still numerals, not letters: never a ticker.
    if (utf16::allCodePoints(text, utf16::hasNumericValue)) {
        return std::nullopt;
    }
    const std::size_t length = utf16::graphemeCount(text);
    if (length >= 2 && length <= 5) {
        return SecurityKind::us;
    }
    return std::nullopt;
}

std::optional<SecurityKind> kindForCode(std::string_view code) {
    return kindForCode(std::u16string_view(utf16::fromUtf8(code)));
}

SecurityKind defaultKind(QuoteMarket market) {
    switch (market) {
    case QuoteMarket::hk:
        return SecurityKind::hk;
    case QuoteMarket::us:
        return SecurityKind::us;
    default:
        return SecurityKind::a;
    }
}

std::optional<QuoteMarket> marketForTag(std::u16string_view tag) {
    const std::u16string upper = utf16::toUpper(tag);
    if (upper == u"SH" || upper == u"SS")
        return QuoteMarket::sh;
    if (upper == u"SZ")
        return QuoteMarket::sz;
    if (upper == u"BJ")
        return QuoteMarket::bj;
    if (upper == u"HK")
        return QuoteMarket::hk;
    if (upper == u"US")
        return QuoteMarket::us;
    return std::nullopt;
}

bool isGluedTicker(std::u16string_view text, std::size_t start, std::size_t length) {
    const std::size_t n = text.size();
    const std::size_t s = start;
    const std::size_t e = start + length;
    if (e + 1 < n && isGlue(text[e]) && utf16::isAsciiLetterOrDigit(text[e + 1])) {
        return true;
    }
    return s > 1 && s <= n && isGlue(text[s - 1]) && utf16::isAsciiLetterOrDigit(text[s - 2]);
}

} // namespace nerevo::CodeScan
