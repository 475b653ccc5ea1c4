/*
 * Reduces a security code to a bare form, decides its market from that form, and builds a
 * quote-page address from the two. quoteURL drives the chain: classifiable strips the code, market
 * judges the result, and a per-site switch turns both into a path that is checked once the host is
 * in front. Failures come back as values, an empty optional or a QuoteError. The UTF-8 overloads
 * convert and defer to the UTF-16 ones, so each rule is written for UTF-16 alone.
 */
#include "recognition/StockCodeRules.h"

#include "recognition/RecognitionWordTables.h"
#include "recognition/Utf16.h"

#include <algorithm>

namespace nerevo::StockCodeRules {

namespace {

bool allAsciiDigits(std::u16string_view text) {
    return utf16::isAsciiDigits(text);
}

// Characters an address may hold unescaped (RFC 3986 unreserved and reserved, and '%').
bool isValidAddress(std::string_view address) {
    static constexpr std::string_view allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
        "0123456789-._~:/?#[]@!$&'()*+,;=%";
    constexpr std::string_view scheme = "https://";
    if (!address.starts_with(scheme) || address.size() == scheme.size() ||
        address[scheme.size()] == '/') {
        return false;
    }
    return address.find_first_not_of(allowed) == std::string_view::npos;
}

} // namespace

std::u16string normalize(std::u16string_view code) {
    std::u16string text = utf16::toUpper(utf16::trimWhiteSpace(code));
    for (std::u16string_view prefix : {u"SH", u"SZ", u"BJ", u"HK"}) {
        if (!text.starts_with(prefix)) {
            continue;
        }
        std::u16string_view rest = std::u16string_view(text).substr(prefix.size());
        // Without this test a US ticker such as "SHOP" would lose its first two letters. It
        // accepts more than ASCII digits; market rejects other numerals later.
        if (utf16::allCodePoints(rest, utf16::hasNumericValue)) {
            // rest points into text, so a separate string is built before text is replaced.
            text = std::u16string(rest);
            break;
        }
    }
    for (std::u16string_view suffix : {u".SH", u".SZ", u".SS", u".BJ", u".HK", u".US"}) {
        if (text.ends_with(suffix)) {
            text.resize(text.size() - suffix.size());
            break;
        }
    }
    return text;
}

std::string normalize(std::string_view code) {
    return utf16::toUtf8(normalize(std::u16string_view(utf16::fromUtf8(code))));
}

namespace {

// A second pass removes a prefix that only a suffix hid: "SH600519.SH" → "SH600519" →
// "600519". The market and the quote page are decided on this form.
std::u16string classifiable(std::u16string_view code) {
    // Digits alone, or capitals alone, are their own normal form; the scanner's codes are.
    if (utf16::isAsciiDigits(code) || utf16::isAsciiCapitals(code)) {
        return std::u16string(code);
    }
    return normalize(std::u16string_view(normalize(code)));
}

} // namespace

std::optional<QuoteMarket> market(std::u16string_view code) {
    // Digits alone, or capitals alone, are their own normal form; the scanner's codes are.
    if (utf16::isAsciiDigits(code)) {
        if (code.size() == 6) {
            const CodePrefix* row = GeneratedRecognitionTables::codePrefixFor(code);
            // Six digits whose prefix has no row in the table have no market.
            return row ? std::optional(row->market) : std::nullopt;
        }
        if (code.size() == 5 && (code[0] == u'0' || code[0] == u'8')) {
            return QuoteMarket::hk;
        }
        return std::nullopt;
    }
    if (utf16::isAsciiCapitals(code)) {
        // The length decides at once, with no normalising: "AAPL" is US, while "A" and "GOOGLE"
        // have no market.
        return code.size() >= 2 && code.size() <= 5 ? std::optional(QuoteMarket::us) : std::nullopt;
    }
    const std::u16string text = classifiable(code);
    // A lone suffix such as ".SH" normalises to nothing.
    if (text.empty()) {
        return std::nullopt;
    }
    // The same digit rules as in the shortcut above. Change both together, or "600519" and
    // "sh600519" could get different markets.
    if (allAsciiDigits(text)) {
        if (text.size() == 6) {
            const CodePrefix* row = GeneratedRecognitionTables::codePrefixFor(text);
            return row ? std::optional(row->market) : std::nullopt;
        }
        if (text.size() == 5 && (text[0] == u'0' || text[0] == u'8')) {
            return QuoteMarket::hk;
        }
        return std::nullopt;
    }
    // "aapl.us" arrives here as "AAPL" and passes; "BRK.B" keeps its dot and fails.
    if (text.size() >= 2 && text.size() <= 5 &&
        std::all_of(text.begin(), text.end(), utf16::isAsciiUpper)) {
        return QuoteMarket::us;
    }
    return std::nullopt;
}

std::optional<QuoteMarket> market(std::string_view code) {
    return market(std::u16string_view(utf16::fromUtf8(code)));
}

std::string_view host(QuoteSite site) {
    // quoteURL tests for tencent and this tests for xueqiu, so a new site needs its own branch in
    // both.
    return site == QuoteSite::xueqiu ? "xueqiu.com" : "gu.qq.com";
}

QuoteURLResult quoteURL(std::string_view code, QuoteSite site) {
    const std::u16string wide = utf16::fromUtf8(code);
    const std::u16string classified = classifiable(wide);
    // Judged on the same text that goes into the path, so "sh600519" yields "/sh600519/gp" and not
    // a doubled prefix.
    const std::optional<QuoteMarket> found = market(std::u16string_view(classified));
    if (!found) {
        // Quotes the code as the user gave it, before normalising.
        return QuoteError{"“" + utf16::toUtf8(wide) + "”不是合法的证券代码，没法拼出行情页地址。"};
    }
    const std::string text = utf16::toUtf8(classified);
    std::string path;
    if (site == QuoteSite::tencent) {
        switch (*found) {
        case QuoteMarket::sh:
            path = "/sh" + text + "/gp";
            break;
        case QuoteMarket::sz:
            path = "/sz" + text + "/gp";
            break;
        case QuoteMarket::bj:
            return QuoteError{"腾讯自选股的网页版没有北交所（" + text +
                              " 会是一张空白页），请改用雪球。"};
        case QuoteMarket::hk:
            path = "/hk" + text + "/gp";
            break;
        case QuoteMarket::us:
        case QuoteMarket::unknown: // the market rule never yields it
            path = "/us" + text + "/";
            break;
        }
    } else {
        switch (*found) {
        case QuoteMarket::sh:
            path = "/S/SH" + text;
            break;
        case QuoteMarket::sz:
            path = "/S/SZ" + text;
            break;
        case QuoteMarket::bj:
            path = "/S/BJ" + text;
            break;
        // These codes go in without a market prefix: "00700" gives "/S/00700".
        case QuoteMarket::hk:
        case QuoteMarket::us:
        case QuoteMarket::unknown: // the market rule never yields it
            path = "/S/" + text;
            break;
        }
    }
    std::string address = "https://" + std::string(host(site)) + path;
    if (!isValidAddress(address)) {
        return QuoteError{"行情页地址拼装失败：" + address};
    }
    return address;
}

} // namespace nerevo::StockCodeRules
