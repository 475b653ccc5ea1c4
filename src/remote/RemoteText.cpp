#include "remote/RemoteText.h"

#include <array>
#include <cstdio>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace nerevo::RemoteText {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The grapheme-cluster boundaries of the text; none only when ICU fails.
std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        return nullptr;
    }
    characters->setText(text);
    return characters;
}

} // namespace

std::string lowercased(std::string_view text) {
    icu::UnicodeString u = unicode(text);
    u.toLower(icu::Locale::getRoot());
    return utf8(u);
}

std::string nfkc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return std::string(text);
    }
    const icu::UnicodeString normalized = normalizer->normalize(unicode(text), status);
    return U_FAILURE(status) ? std::string(text) : utf8(normalized);
}

std::string collapsedName(std::string_view text) {
    const icu::UnicodeString u = unicode(text);
    icu::UnicodeString out;
    bool pendingSpace = false;
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        if (c < 0x20 || c == 0x7f) {
            continue; // control characters go before the split: "Ann\tMac" is "AnnMac"
        }
        if (u_isUWhiteSpace(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) {
            out.append(static_cast<UChar>(0x20));
            pendingSpace = false;
        }
        out.append(c);
    }
    return utf8(out);
}

std::string prefixFittingBytes(std::string_view text, std::size_t maxBytes) {
    const icu::UnicodeString u = unicode(text);
    const std::string whole = utf8(u);
    if (whole.size() <= maxBytes) {
        return whole;
    }
    const auto characters = characterBreaks(u);
    std::string fitting;
    if (!characters) {
        return fitting;
    }
    std::int32_t start = characters->first();
    for (std::int32_t end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        const std::string piece = utf8(icu::UnicodeString(u, start, end - start));
        if (fitting.size() + piece.size() > maxBytes) {
            break;
        }
        fitting += piece;
    }
    return fitting;
}

std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto at = text.find(separator, start);
        const auto piece = text.substr(start, at == std::string_view::npos ? at : at - start);
        if (!piece.empty()) {
            result.push_back(piece);
        }
        if (at == std::string_view::npos) {
            break;
        }
        start = at + 1;
    }
    return result;
}

std::string fixed(double value, int decimals) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

} // namespace nerevo::RemoteText
