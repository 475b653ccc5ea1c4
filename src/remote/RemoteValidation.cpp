#include "remote/RemoteValidation.h"

#include "platform/Hex.h"
#include "remote/RemoteBytes.h"
#include "remote/RemoteCrypto.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteText.h"

#include <algorithm>

namespace nerevo::RemoteValidation {

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allAsciiDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isAsciiDigit);
}

} // namespace

std::optional<RemoteReason> checkVersion(std::int64_t version) {
    if (version > RemoteProtocol::version) {
        return RemoteReason::make(RemoteErrorCode::versionUnsupported);
    }
    if (version >= RemoteProtocol::minSupportedVersion) {
        return std::nullopt;
    }
    return RemoteReason::make(RemoteErrorCode::versionTooOld);
}

bool isLoop(std::string_view origin, std::string_view self) {
    return !origin.empty() && origin == self;
}

std::optional<std::string> normalizeMarket(std::string_view market) {
    const std::string lower = RemoteText::lowercased(market);
    if (lower == "sh" || lower == "sz" || lower == "cn") {
        return "cn";
    }
    if (lower == "hk" || lower == "us") {
        return lower;
    }
    return std::nullopt;
}

std::optional<RemoteWireStock> normalizeCode(std::string_view market, std::string_view code) {
    if (market == "cn") {
        if ((code.size() == 5 || code.size() == 6) && allAsciiDigits(code)) {
            return RemoteWireStock{"cn", std::string(code)};
        }
        return std::nullopt;
    }
    if (market == "hk") {
        if (code.empty() || code.size() > 5 || !allAsciiDigits(code)) {
            return std::nullopt;
        }
        return RemoteWireStock{"hk", std::string(5 - code.size(), '0') + std::string(code)};
    }
    if (market == "us") {
        // Every allowed character is ASCII, so bytes and characters coincide once checked.
        std::string upper;
        for (const char c : code) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!letter && !isAsciiDigit(c) && c != '.' && c != '-') {
                return std::nullopt;
            }
            upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
        if (upper.empty() || upper.size() > 10 || upper[0] < 'A' || upper[0] > 'Z') {
            return std::nullopt;
        }
        return RemoteWireStock{"us", upper};
    }
    return std::nullopt;
}

std::string codeHash(std::string_view market, std::string_view code) {
    std::string text;
    text.reserve(market.size() + 1 + code.size());
    text.append(market).append("|").append(code);
    Bytes digest = RemoteCrypto::sha256Text(text);
    digest.resize(8);
    return platform::encodeHex(digest);
}

std::string wireCodeHash(std::string_view market, std::string_view code) {
    if (const auto wireMarket = normalizeMarket(market)) {
        if (const auto stock = normalizeCode(*wireMarket, code)) {
            return codeHash(stock->market, stock->code);
        }
    }
    return codeHash(market, code);
}

bool containsNonDigit(std::string_view text) {
    // A byte outside '0'..'9' belongs to a character outside them (UTF-8 keeps ASCII apart).
    return !allAsciiDigits(text);
}

std::string_view quoteAppErrorCode(bool installed) {
    return installed ? RemoteErrorCode::quoteAppNotRunning : RemoteErrorCode::quoteAppNotInstalled;
}

} // namespace nerevo::RemoteValidation
