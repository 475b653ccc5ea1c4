// The code pass: the codes the scanner finds, kept or dropped by the gates on tickers, amounts
// and index codes, before any name is looked at.

#include "recognition/CodeScan.h"
#include "recognition/RecognitionWordTables.h"
#include "recognition/StockRecognizerInternal.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace nerevo {

using namespace stock_recognizer;

namespace {

// UTF-16 units of well-formed UTF-8: one per character, two for one outside the BMP.
std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

// A lexicon name lower-cased, toLower(fromUtf8(name)): decoded in place while the name is short
// and holds only ASCII and CJK (which has no case), as nearly every name does.
class LoweredName {
public:
    explicit LoweredName(std::string_view name) {
        const auto* s = reinterpret_cast<const unsigned char*>(name.data());
        const std::size_t n = name.size();
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++k) {
            const unsigned b = s[i];
            if (k == units_.size()) {
                break;
            }
            if (b < 0x80) {
                units_[k] = static_cast<char16_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
                ++i;
            } else if (b >= 0xE3 && b <= 0xE9 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 &&
                       (s[i + 2] & 0xC0) == 0x80) {
                // U+3000 to U+9FFF.
                units_[k] = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) |
                                                  (s[i + 2] & 0x3Fu));
                i += 3;
            } else {
                break;
            }
            if (i == n) {
                view_ = std::u16string_view(units_.data(), k + 1);
                return;
            }
        }
        if (n == 0) {
            return;
        }
        other_ = utf16::toLower(utf16::fromUtf8(name));
        view_ = other_;
    }
    LoweredName(const LoweredName&) = delete;
    LoweredName& operator=(const LoweredName&) = delete;

    std::u16string_view view() const { return view_; }

private:
    std::array<char16_t, 32> units_;
    std::u16string other_;
    std::u16string_view view_;
};

// utf16::contains for a text of a few hundred units: where SSE2 allows, eight places at a time
// are tested for the needle's first two units before any is compared in full.
bool holds(std::u16string_view text, std::u16string_view needle) {
    if (needle.size() > text.size()) {
        return false;
    }
    if (needle.size() < 2) {
        return utf16::contains(text, needle);
    }
    const std::size_t last = text.size() - needle.size(); // the last place it can start
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
    const __m128i second = _mm_set1_epi16(static_cast<short>(needle[1]));
    // Places i to i + 7 need units up to i + 8, which the needle's second unit guarantees.
    for (; i + 7 <= last; i += 8) {
        const char16_t* at = text.data() + i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, second))));
        while (mask != 0) {
            // Two mask bits per unit.
            const int bit = std::countr_zero(mask);
            if (text.substr(i + static_cast<std::size_t>(bit) / 2, needle.size()) == needle) {
                return true;
            }
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= last; ++i) {
        if (text[i] == needle[0] && text.substr(i, needle.size()) == needle) {
            return true;
        }
    }
    return false;
}

// Whether the lower-cased text holds a word of the list, ignoring case.
bool holdsWord(std::u16string_view lowered, std::span<const std::u16string_view> words) {
    // Most words are ideographs and digits, which have no case.
    const auto caseless = [](char16_t c) {
        return c < 0x80 ? !utf16::isAsciiUpper(c) : c >= 0x3000 && c <= 0x9FFF;
    };
    return std::any_of(words.begin(), words.end(), [&](std::u16string_view word) {
        return std::all_of(word.begin(), word.end(), caseless)
                   ? holds(lowered, word)
                   : holds(lowered, utf16::toLower(word));
    });
}

// Whether a scanned code carries the SZ tag (SZ000001, 000001.SZ).
bool hasShenzhenTag(std::string_view matchedText) {
    // The text without spaces, in capitals, begins SZ or ends .SZ.
    const auto tightIs = [&](auto from, auto to, std::string_view tag) {
        std::size_t k = 0;
        for (auto it = from; it != to && k < tag.size(); ++it) {
            if (*it == ' ') {
                continue;
            }
            const char c = *it >= 'a' && *it <= 'z' ? static_cast<char>(*it - 'a' + 'A') : *it;
            if (c != tag[k++]) {
                return false;
            }
        }
        return k == tag.size();
    };
    return tightIs(matchedText.begin(), matchedText.end(), "SZ") ||
           tightIs(matchedText.rbegin(), matchedText.rend(), "ZS.");
}

} // namespace

void StockRecognizer::recognizeCodes(std::u16string_view text, bool excludeUSTickers,
                                     Work& work) const {
    const std::size_t n = text.size();
    const StockLexicon& lexicon = *lexicon_;

    // A ticker selected on its own in lower case (tsla); one typed in capitals is the
    // scanner's.
    if (!excludeUSTickers && n >= 2 && n <= 5 &&
        std::all_of(text.begin(), text.end(), [](char16_t c) { return utf16::isAsciiLetter(c); }) &&
        std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; })) {
        const std::u16string ticker = utf16::toUpper(text);
        if (!AcronymBlocklist::contains(ticker) && !UsCodeBlocklist::contains(ticker)) {
            const StockEntry* entry = lexicon.entry(utf16::toUtf8(ticker));
            if (entry && options_.allows(entry->kind) && work.insert(entry->code)) {
                work.addHit(entry, nullptr, MatchKind::code, 1.0, text, text);
            }
        }
    }

    const std::size_t shortLimit = static_cast<std::size_t>(
        std::max(0, std::min(options_.shortSelectionMaxLength, options_.weakMatchMaxTextLength)));
    work.codes = CodeScan::scan(text, excludeUSTickers);
    // The codes dropped below, then every code seen here: room for both at once.
    work.codePassCodes.reserve(2 * work.codes.size() + 1);
    // Each code is written down at most twice below.
    work.written.reserve(2 * work.codes.size());
    for (CodeMatch& match : work.codes) {
        const auto position = static_cast<std::size_t>(match.position);
        // 12亿HKD is an amount, not a ticker; 000001 beside 上证指数 is the index.
        if (match.kind == SecurityKind::us &&
            CurrencyCodes::contains(utf16::ShortWide(match.code).view()) &&
            followsAmount(text, position)) {
            continue;
        }
        if (namesIndex(text, match, work)) {
            continue;
        }
        // A word the lexicon does not list (万华化学MDI) is not the code of the name before it.
        const StockLexicon::CodeEntries entries = lexicon.codeEntries(match.code);
        if (entries.anyKind) {
            work.written.push_back({position, match.code});
        }
        if (!work.insert(match.code)) {
            continue;
        }
        const StockEntry* entry = entries.enabled;
        if (!options_.allows(entry ? entry->kind : match.kind)) {
            continue;
        }
        // The scanner's spans hold no lone surrogate, so the text is theirs in UTF-8.
        const std::u16string_view matched = text.substr(position, utf16Length(match.matchedText));
        // A part of the text equals the whole, ignoring case, only when it is the whole.
        if (matched.size() < n || utf16::trimWhiteSpace(matched).size() != n) {
            const std::size_t codeLength = utf16Length(match.code);
            // Tickers need a short text: any ticker up to the short-selection length, three
            // letters or more up to the weak-evidence length, none beyond. One written with
            // its .US tag (AAPL.US) is as explicit as a tagged A-share or HK code.
            const bool tagged = match.matchedText.size() > match.code.size();
            const bool tooLong =
                !tagged && n > shortLimit &&
                (options_.shortSelectionMaxLength >= options_.weakMatchMaxTextLength ||
                 n > static_cast<std::size_t>(std::max(0, options_.weakMatchMaxTextLength)) ||
                 codeLength < 3) &&
                match.kind == SecurityKind::us; // the kind its code implies, as scanned
            const bool unsupported =
                codeLength <= 2 &&
                !nearWords(text, std::nullopt, position, matched.size(), stockContextWords());
            // A code too weak to stand alone leaves its security to the name beside it
            // (亚马逊(AMZN) in a long text), and still tells the listing choice what was written.
            if (tooLong || unsupported) {
                work.seen.pop_back();
                work.codePassCodes.push_back(match.code);
                continue;
            }
        }
        if (!entry) {
            if (!options_.allowUnknownCodes && lexicon.totalEntryCount() > 0) {
                continue;
            }
            work.written.push_back({position, match.code});
            work.addHit(nullptr, &match, MatchKind::code, 0.95, text, matched);
            continue;
        }
        work.addHit(entry, &match, MatchKind::code, 1.0, text, matched);
    }
}

bool StockRecognizer::namesIndex(std::u16string_view text, const CodeMatch& match,
                                 Work& work) const {
    // Every index code of the table begins 000.
    if (!match.code.starts_with("000")) {
        return false;
    }
    const IndexCode* index = IndexCodes::find(utf16::ShortWide(match.code).view());
    if (!index || hasShenzhenTag(match.matchedText)) {
        return false;
    }
    const std::u16string& flat = work.flatText(text);
    if (!holdsWord(flat, index->names)) {
        return false;
    }
    // 平安银行000001 beside 上证指数 is the bank.
    const StockEntry* entry = lexicon_->entry(match.code);
    if (!entry) {
        return true;
    }
    const auto named = [&](std::string_view name) {
        const LoweredName key(name);
        return !key.view().empty() && holds(flat, key.view());
    };
    if (named(entry->name) || std::any_of(entry->aliases.begin(), entry->aliases.end(), named)) {
        return false;
    }
    const std::vector<std::string_view> nicknames = lexicon_->declaredNicknamesOf(match.code);
    return std::none_of(nicknames.begin(), nicknames.end(), named);
}

} // namespace nerevo
