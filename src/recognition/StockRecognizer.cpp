#include "recognition/StockRecognizer.h"

#include "recognition/CodeScan.h"
#include "recognition/ContextSignature.h"
#include "recognition/RecognitionWordTables.h"
#include "recognition/TextNormalizer.h"
#include "recognition/Utf16.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

namespace nerevo {

struct StockRecognizer::Work {
    std::vector<StockHit> hits;
    // Codes already accounted for, hit or not; a security is reported once. Few per text, so
    // a vector beats a set.
    std::vector<std::string> seen;
    // What the code pass saw, hits or not, tickers it dropped by a gate included: the evidence
    // of the listing choice.
    std::vector<std::string> codePassCodes;
    std::optional<SecurityKind> codePassKind;
    // Where the code pass found a code, in the normalised text, and which code.
    struct Written {
        std::size_t position;
        std::string code;
    };
    std::vector<Written> written;
    // The normalised text without spaces, lower-cased: where index names, security names and
    // market words are looked for. Made on first use.
    std::optional<std::u16string> flat;

    bool insert(const std::string& code) {
        if (isSeen(code)) {
            return false;
        }
        seen.push_back(code);
        return true;
    }
    bool isSeen(std::string_view code) const {
        return std::find(seen.begin(), seen.end(), code) != seen.end();
    }
    bool seenByCodePass(std::string_view code) const {
        return std::find(codePassCodes.begin(), codePassCodes.end(), code) != codePassCodes.end();
    }
    const std::u16string& flatText(std::u16string_view normalized) {
        if (!flat) {
            std::u16string joined;
            joined.reserve(normalized.size());
            for (char16_t c : normalized) {
                if (c != u' ') {
                    joined.push_back(c);
                }
            }
            flat = utf16::toLower(joined);
        }
        return *flat;
    }
};

namespace {

// A word list lower-cased once and indexed by first unit: the gates ask for context words
// many times per text.
class WordList {
public:
    explicit WordList(std::span<const std::u16string_view> words) {
        for (std::u16string_view word : words) {
            words_.push_back(utf16::toLower(word));
        }
        std::sort(words_.begin(), words_.end());
        for (const std::u16string& word : words_) {
            if (word.empty()) {
                anyText_ = true;
            } else {
                firstUnits_.set(word[0]);
            }
        }
    }

    // Whether a word occurs in the lower-cased text.
    bool occursIn(std::u16string_view lowered) const {
        if (anyText_) {
            return true;
        }
        for (std::size_t i = 0; i < lowered.size(); ++i) {
            if (!firstUnits_[lowered[i]]) {
                continue;
            }
            const std::u16string_view rest = lowered.substr(i);
            const std::u16string_view unit = rest.substr(0, 1);
            for (auto word = std::lower_bound(words_.begin(), words_.end(), unit);
                 word != words_.end() && (*word)[0] == rest[0]; ++word) {
                if (rest.starts_with(*word)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    std::vector<std::u16string> words_;
    std::bitset<0x10000> firstUnits_;
    bool anyText_ = false; // an empty word occurs everywhere
};

const WordList& stockContextWords() {
    static const WordList words(GeneratedRecognitionTables::stockContextWords());
    return words;
}
const WordList& riskyNameContextWords() {
    static const WordList words(GeneratedRecognitionTables::riskyNameContextWords());
    return words;
}
const WordList& sectorWords() {
    static const WordList words(GeneratedRecognitionTables::sectorWords());
    return words;
}

// The window of hasContextWord around the span, as [from, to).
std::pair<std::size_t, std::size_t> contextWindow(std::size_t textLength, std::size_t start,
                                                  std::size_t length) {
    const std::size_t radius = StockRecognizer::contextRadius;
    return {start > radius ? start - radius : 0, std::min(textLength, start + length + radius)};
}

// hasContextWord over a text whose lower-cased form (unit by unit) is at hand, when it is.
bool nearWords(std::u16string_view text, const std::optional<std::u16string>& lowered,
               std::size_t start, std::size_t length, const WordList& words) {
    const auto [from, to] = contextWindow(text.size(), start, length);
    if (from >= to) {
        return false;
    }
    if (lowered) {
        return words.occursIn(std::u16string_view(*lowered).substr(from, to - from));
    }
    return words.occursIn(utf16::toLower(text.substr(from, to - from)));
}

StockHit makeHit(const StockEntry& entry, MatchKind kind, std::string matchedText,
                 double confidence, std::u16string_view text, std::size_t position,
                 std::size_t length) {
    ContextSignature::Sides sides =
        ContextSignature::signature(text, static_cast<int>(position), static_cast<int>(length));
    return StockHit{entry,
                    kind,
                    std::move(matchedText),
                    confidence,
                    static_cast<int>(position),
                    std::move(sides.left),
                    std::move(sides.right)};
}

// Non-overlapping occurrences of each literal, case-sensitive (an empty one has none): the
// counts of a search per literal that resumes after each occurrence, found in one walk over
// the text instead of one per literal. A filter on the low byte of the literals' first units
// passes over most places at once.
std::vector<std::size_t> occurrences(std::u16string_view text,
                                     const std::vector<std::u16string>& needles) {
    std::vector<std::size_t> counts(needles.size(), 0);
    std::vector<std::size_t> resume(needles.size(), 0);
    std::array<std::uint64_t, 4> firstUnits{};
    const auto bit = [](char16_t unit) { return std::uint64_t{1} << (unit & 63); };
    const auto word = [](char16_t unit) { return (unit & 0xFF) >> 6; };
    for (const std::u16string& needle : needles) {
        if (!needle.empty()) {
            firstUnits[word(needle[0])] |= bit(needle[0]);
        }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if ((firstUnits[word(unit)] & bit(unit)) == 0) {
            continue;
        }
        for (std::size_t k = 0; k < needles.size(); ++k) {
            const std::u16string& needle = needles[k];
            if (!needle.empty() && needle[0] == unit && i >= resume[k] &&
                text.substr(i).starts_with(needle)) {
                ++counts[k];
                resume[k] = i + needle.size();
            }
        }
    }
    return counts;
}

// Whether the lower-cased text holds a word of the list, ignoring case.
bool holdsWord(std::u16string_view lowered, std::span<const std::u16string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::u16string_view word) {
        return lowered.find(utf16::toLower(word)) != std::u16string_view::npos;
    });
}

// Whether the span starting at `start` comes right after an amount: digits, perhaps 万, 亿 or
// 千, perhaps one space (12亿HKD, 100 USD).
bool followsAmount(std::u16string_view text, std::size_t start) {
    std::size_t i = std::min(start, text.size());
    if (i > 0 && text[i - 1] == u' ') {
        --i;
    }
    if (i > 0 && (text[i - 1] == u'万' || text[i - 1] == u'亿' || text[i - 1] == u'千')) {
        --i;
    }
    return i > 0 && utf16::isAsciiDigit(text[i - 1]);
}

// Whether a scanned code carries the SZ tag (SZ000001, 000001.SZ).
bool hasShenzhenTag(std::string_view matchedText) {
    std::string tight;
    for (char c : matchedText) {
        if (c != ' ') {
            tight.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        }
    }
    return tight.starts_with("SZ") || tight.ends_with(".SZ");
}

// The markets a text can speak of, as its market words tell them.
enum class MarketGroup { hongKong, aShare, us };

std::optional<MarketGroup> groupOf(QuoteMarket market) {
    switch (market) {
    case QuoteMarket::hk:
        return MarketGroup::hongKong;
    case QuoteMarket::us:
        return MarketGroup::us;
    case QuoteMarket::sh:
    case QuoteMarket::sz:
    case QuoteMarket::bj:
        return MarketGroup::aShare;
    case QuoteMarket::unknown:
        break;
    }
    return std::nullopt;
}

// The one market whose words the text holds; none when it holds words of no market or of
// several.
std::optional<MarketGroup> marketOfText(std::u16string_view flat) {
    std::optional<MarketGroup> found;
    const std::pair<MarketGroup, std::span<const std::u16string_view>> lists[] = {
        {MarketGroup::hongKong, MarketWords::hongKong()},
        {MarketGroup::aShare, MarketWords::aShare()},
        {MarketGroup::us, MarketWords::us()},
    };
    for (const auto& [group, words] : lists) {
        if (holdsWord(flat, words)) {
            if (found) {
                return std::nullopt;
            }
            found = group;
        }
    }
    return found;
}

// Whether the entries under a name key hold a US security whose name the key is.
bool isUsName(std::u16string_view candidate, StockLexicon::Entries entries) {
    std::optional<std::u16string> key;
    for (const StockEntry* entry : entries) {
        if (entry->kind != SecurityKind::us) {
            continue;
        }
        if (!key) {
            key = utf16::toLower(candidate);
        }
        if (utf16::toLower(utf16::fromUtf8(entry->name)) == *key) {
            return true;
        }
    }
    return false;
}

// The entries under the name key followed by those of the same text as a nickname, each code
// once; `joined` holds them.
StockLexicon::Entries joinNicknames(StockLexicon::Entries entries, StockLexicon::Entries nicknamed,
                                    std::vector<const StockEntry*>& joined) {
    if (nicknamed.empty()) {
        return entries;
    }
    joined.assign(entries.begin(), entries.end());
    for (const StockEntry* entry : nicknamed) {
        if (std::none_of(joined.begin(), joined.end(),
                         [&](const StockEntry* kept) { return kept->code == entry->code; })) {
            joined.push_back(entry);
        }
    }
    return joined;
}

// Whether 指数 follows the position, at most one space between, as part of an index name:
// 指数级 (exponential), 指数基金 and 指数ETF (the fund itself) are not.
bool followedByIndexWord(std::u16string_view text, std::size_t end) {
    if (end < text.size() && text[end] == u' ') {
        ++end;
    }
    const std::u16string_view rest = text.substr(std::min(end, text.size()));
    if (!rest.starts_with(u"指数")) {
        return false;
    }
    const std::u16string_view after = rest.substr(2);
    return !after.starts_with(u"级") && !after.starts_with(u"基金") && !after.starts_with(u"ETF") &&
           !after.starts_with(u" ETF");
}

// compactCJKSpaces, noting where each removed space stood in the input (ascending).
std::u16string compact(std::u16string_view text, std::vector<std::size_t>* removed) {
    if (text.find(u' ') == std::u16string_view::npos) {
        return std::u16string(text);
    }
    const auto ideograph = [](const std::optional<std::u16string_view>& cluster) {
        if (!cluster) {
            return false;
        }
        const std::optional<char32_t> scalar = utf16::singleScalar(*cluster);
        return scalar && utf16::isCJKUnified(*scalar);
    };
    std::u16string out;
    out.reserve(text.size());
    if (utf16::allStandAlone(text)) {
        // Every unit a cluster (a space is never part of carriage return plus line feed).
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u' ' && i > 0 && i + 1 < text.size() &&
                utf16::isCJKUnified(text[i - 1]) && utf16::isCJKUnified(text[i + 1])) {
                if (removed) {
                    removed->push_back(i);
                }
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }
    utf16::Graphemes walker(text);
    std::optional<std::u16string_view> previous;
    std::optional<std::u16string_view> current = walker.next();
    while (current) {
        std::optional<std::u16string_view> next = walker.next();
        if (*current != u" " || !ideograph(previous) || !ideograph(next)) {
            out.append(*current);
        } else if (removed) {
            removed->push_back(static_cast<std::size_t>(current->data() - text.data()));
        }
        previous = current;
        current = next;
    }
    return out;
}

} // namespace

StockRecognizer::StockRecognizer(std::shared_ptr<const StockLexicon> lexicon,
                                 RecognizerOptions options)
    : lexicon_(lexicon ? std::move(lexicon) : StockLexicon::empty())
    , options_(std::move(options)) {}

std::vector<StockHit> StockRecognizer::recognize(std::string_view text) const {
    return recognize(std::u16string_view(utf16::fromUtf8(text)));
}

std::vector<StockHit> StockRecognizer::recognize(std::u16string_view text) const {
    const std::u16string normalized = TextNormalizer::normalize(text);
    if (normalized.empty()) {
        return {};
    }
    const bool excludeUSTickers = CodeScan::looksLikeCodeText(text);
    Work work;
    work.hits.reserve(8);
    recognizeCodes(normalized, excludeUSTickers, work);
    work.codePassCodes.insert(work.codePassCodes.end(), work.seen.begin(), work.seen.end());
    if (!work.hits.empty()) {
        const SecurityKind first = work.hits.front().entry.kind;
        const bool shared =
            std::all_of(work.hits.begin(), work.hits.end(),
                        [&](const StockHit& hit) { return hit.entry.kind == first; });
        if (shared) {
            work.codePassKind = first;
        }
    }
    if (options_.enableNameMatch) {
        recognizeNames(normalized, work);
    }
    if (options_.enablePinyin) {
        recognizePinyin(normalized, work);
    }
    return rankHits(normalized, work);
}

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
                work.hits.push_back(
                    makeHit(*entry, MatchKind::code, utf16::toUtf8(text), 1.0, text, 0, n));
            }
        }
    }

    const std::size_t shortLimit = static_cast<std::size_t>(
        std::max(0, std::min(options_.shortSelectionMaxLength, options_.weakMatchMaxTextLength)));
    for (CodeMatch& match : CodeScan::scan(text, excludeUSTickers)) {
        const auto position = static_cast<std::size_t>(match.position);
        // 12亿HKD is an amount, not a ticker; 000001 beside 上证指数 is the index.
        if (match.kind == SecurityKind::us &&
            CurrencyCodes::contains(utf16::fromUtf8(match.code)) && followsAmount(text, position)) {
            continue;
        }
        if (namesIndex(text, match, work)) {
            continue;
        }
        // A word the lexicon does not list (万华化学MDI) is not the code of the name before it.
        if (lexicon.entryOfAnyKind(match.code)) {
            work.written.push_back({position, match.code});
        }
        if (!work.insert(match.code)) {
            continue;
        }
        const StockEntry* entry = lexicon.entry(match.code);
        if (!options_.allows(entry ? entry->kind : match.kind)) {
            continue;
        }
        const std::u16string matched = utf16::fromUtf8(match.matchedText);
        // A part of the text equals the whole, ignoring case, only when it is the whole.
        if (utf16::trimWhiteSpace(matched).size() != n) {
            const std::size_t codeLength = utf16::fromUtf8(match.code).size();
            // Tickers need a short text: any ticker up to the short-selection length, three
            // letters or more up to the weak-evidence length, none beyond. One written with
            // its .US tag (AAPL.US) is as explicit as a tagged A-share or HK code.
            const bool tagged = match.matchedText.size() > match.code.size();
            const bool tooLong =
                CodeScan::kindForCode(std::string_view(match.code)) == SecurityKind::us &&
                !tagged && n > shortLimit &&
                (options_.shortSelectionMaxLength >= options_.weakMatchMaxTextLength ||
                 n > static_cast<std::size_t>(std::max(0, options_.weakMatchMaxTextLength)) ||
                 codeLength < 3);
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
            const StockEntry placeholder(match.code, match.code, match.market, match.kind);
            work.hits.push_back(makeHit(placeholder, MatchKind::code, std::move(match.matchedText),
                                        0.95, text, position, matched.size()));
            continue;
        }
        work.hits.push_back(makeHit(*entry, MatchKind::code, std::move(match.matchedText), 1.0,
                                    text, position, matched.size()));
    }
}

bool StockRecognizer::namesIndex(std::u16string_view text, const CodeMatch& match,
                                 Work& work) const {
    // Every index code of the table begins 000.
    if (!match.code.starts_with("000")) {
        return false;
    }
    const IndexCode* index = IndexCodes::find(utf16::fromUtf8(match.code));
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
        const std::u16string key = utf16::toLower(utf16::fromUtf8(name));
        return !key.empty() && flat.find(key) != std::u16string::npos;
    };
    if (named(entry->name) || std::any_of(entry->aliases.begin(), entry->aliases.end(), named)) {
        return false;
    }
    const std::vector<std::string_view> nicknames = lexicon_->declaredNicknamesOf(match.code);
    return std::none_of(nicknames.begin(), nicknames.end(), named);
}

void StockRecognizer::recognizeNames(std::u16string_view normalized, Work& work) const {
    const StockLexicon& lexicon = *lexicon_;
    std::vector<std::size_t> removed;
    const std::u16string compacted = compact(normalized, &removed);
    const std::u16string_view text = compacted;
    const std::size_t length = text.size();
    const std::size_t minLength = static_cast<std::size_t>(std::max(1, options_.minNameLength));
    const std::size_t window =
        std::min(length, std::max(lexicon.maxNameLength(), lexicon.maxNicknameLength()));
    if (length == 0 || window < static_cast<std::size_t>(std::max(0, options_.minNameLength))) {
        return;
    }
    const bool hasNicknames = lexicon.nicknameKeyCount() > 0;
    const std::size_t weakLimit =
        static_cast<std::size_t>(std::max(0, options_.weakMatchMaxTextLength));
    const WordList& stockWords = stockContextWords();

    // The codes of the code pass where they stand in the compacted text: no removed space
    // precedes a code's first unit, so a position moves by the spaces removed before it.
    std::vector<Work::Written> written = work.written;
    for (Work::Written& code : written) {
        code.position -= static_cast<std::size_t>(
            std::lower_bound(removed.begin(), removed.end(), code.position) - removed.begin());
    }
    // The code written right after a name (at most one space between: 青岛啤酒(00168.HK)).
    const auto codeAfter = [&](std::size_t end) -> const std::string* {
        for (const Work::Written& code : written) {
            if (code.position == end || (code.position == end + 1 && text[end] == u' ')) {
                return &code.code;
            }
        }
        return nullptr;
    };

    // Where keys start is found by walking the lexicon's key tree over the lower-cased text;
    // only a text whose lower case depends on context falls back to a look-up per length.
    const std::optional<std::u16string> lowered = utf16::toLowerByUnits(text);
    std::vector<StockLexicon::NameKey> keys;
    const auto keysAt = [&](std::size_t p, std::size_t longest) {
        if (lowered) {
            lexicon.nameKeys(std::u16string_view(*lowered).substr(p), longest, keys);
            return;
        }
        keys.clear();
        for (std::size_t h = minLength; h <= longest; ++h) {
            const std::u16string_view candidate = text.substr(p, h);
            StockLexicon::NameKey key{
                h, lexicon.entries(candidate),
                hasNicknames ? lexicon.nicknameEntries(candidate) : StockLexicon::Entries{}, false};
            if (!key.names.empty() || !key.nicknames.empty()) {
                key.strong = lexicon.strongNicknames().contains(utf16::toLower(candidate));
                keys.push_back(key);
            }
        }
    };
    // Whether the nickname entries of a key hold the code of one of the entries.
    const auto matches = [](StockLexicon::Entries nicknamed, StockLexicon::Entries entries) {
        return std::any_of(nicknamed.begin(), nicknamed.end(), [&](const StockEntry* listed) {
            return std::any_of(entries.begin(), entries.end(), [&](const StockEntry* given) {
                return listed->code == given->code;
            });
        });
    };

    std::vector<const StockEntry*> joined;
    std::size_t p = 0;
    while (p < length) {
        // 沪深 is the pair of exchanges, not the start of a name.
        if (text[p] == u'深' && p >= 1 && text[p - 1] == u'沪') {
            ++p;
            continue;
        }
        keysAt(p, std::min(length - p, window));
        std::optional<std::size_t> accepted;
        std::optional<std::size_t> partOfIndex;
        StockLexicon::Entries entries;
        for (auto it = keys.rbegin(); it != keys.rend() && it->length >= minLength && !accepted;
             ++it) {
            const std::size_t h = it->length;
            const std::u16string_view candidate = text.substr(p, h);
            entries = it->names;
            if (entries.empty() && hasNicknames) {
                entries = it->nicknames;
            } else if (hasNicknames && isUsName(candidate, entries)) {
                // A US security's Chinese name does not hide the securities that go by it as
                // a nickname (理想汽车): theirs follow the name's.
                entries = joinNicknames(entries, it->nicknames, joined);
            }
            if (entries.empty()) {
                continue;
            }
            // 恒生高息股指数 is an index named after a fund, not the fund.
            if (followedByIndexWord(text, p + h)) {
                partOfIndex = h;
                break;
            }
            bool nickname = matches(it->nicknames, entries);
            bool strong = nickname && it->strong;

            // An ETF name without its manager (沪深300ETF) names the manager's fund when the
            // manager stands right before or after it.
            const StockEntry& first = *entries.front();
            if (first.kind == SecurityKind::fund &&
                candidate.find(u"ETF") != std::u16string_view::npos &&
                first.name != utf16::toUtf8(candidate)) {
                std::optional<std::u16string_view> manager = FundCompanyNames::nameBefore(text, p);
                if (!manager) {
                    manager = FundCompanyNames::nameAfter(text, p + h);
                }
                if (manager) {
                    std::u16string extended(candidate);
                    extended.append(*manager);
                    const StockLexicon::Entries named = lexicon.entries(extended);
                    if (named.empty()) {
                        break;
                    }
                    entries = named;
                    nickname = false;
                    strong = false;
                }
            }

            if (h != length) {
                const auto near = [&](const WordList& words) {
                    return nearWords(text, lowered, p, h, words);
                };
                const auto repeated = [&] {
                    if (!lowered) {
                        return isRepeatedMention(text, candidate);
                    }
                    const std::u16string_view all = *lowered;
                    const std::size_t earliest = all.find(all.substr(p, h));
                    return all.find(all.substr(p, h), earliest + h) != std::u16string_view::npos;
                };
                if (RiskyNameTable::isForeignInstitution(candidate)) {
                    continue;
                }
                if (isLatinName(candidate) &&
                    (!hasLatinBoundaries(text, p, h) || AcronymBlocklist::contains(candidate) ||
                     UsCodeBlocklist::contains(candidate))) {
                    continue;
                }
                if (RiskyNameTable::needsContext(candidate) &&
                    (near(sectorWords()) || !near(riskyNameContextWords()))) {
                    continue;
                }
                if (strong && normalized.size() > weakLimit && !near(stockWords) && !repeated()) {
                    continue;
                }
                if (nickname && !strong && !near(stockWords)) {
                    continue;
                }
                if (h < 3 && !nickname && !near(stockWords)) {
                    continue;
                }
            }
            // A name ending in digits is not cut out of a longer number.
            if (utf16::isAsciiDigit(candidate.back()) && p + h < length &&
                utf16::isAsciiDigit(text[p + h])) {
                continue;
            }
            accepted = h;
        }
        if (partOfIndex) {
            p += *partOfIndex;
            continue;
        }
        if (!accepted) {
            ++p;
            continue;
        }

        const std::size_t h = *accepted;
        const std::u16string_view candidate = text.substr(p, h);
        std::vector<const StockEntry*> listings;
        for (const StockEntry* entry : entries) {
            if (options_.allows(entry->kind)) {
                listings.push_back(entry);
            }
        }
        if (options_.dedupeListingsByCode) {
            chooseListings(listings, codeAfter(p + h), normalized, work);
        }
        const std::u16string loweredCandidate = utf16::toLower(candidate);
        const std::string matched = utf16::toUtf8(candidate);
        for (const StockEntry* entry : listings) {
            if (!work.insert(entry->code)) {
                continue;
            }
            const bool fullName = utf16::toLower(utf16::fromUtf8(entry->name)) == loweredCandidate;
            work.hits.push_back(makeHit(*entry, fullName ? MatchKind::name : MatchKind::alias,
                                        matched, fullName ? 0.9 : 0.85, text, p, h));
        }
        p += h;
    }
}

void StockRecognizer::chooseListings(std::vector<const StockEntry*>& listings,
                                     const std::string* writtenCode, std::u16string_view normalized,
                                     Work& work) const {
    const auto keep = [&](auto test) {
        std::vector<const StockEntry*> kept;
        std::copy_if(listings.begin(), listings.end(), std::back_inserter(kept), test);
        return kept;
    };
    // A name written with its code names that code's security and no other.
    if (writtenCode) {
        listings = keep([&](const StockEntry* entry) { return entry->code == *writtenCode; });
        return;
    }
    if (listings.size() < 2) {
        return;
    }
    // Those kept because the code pass saw their code are already seen and add nothing.
    if (std::vector<const StockEntry*> written =
            keep([&](const StockEntry* entry) { return work.seenByCodePass(entry->code); });
        !written.empty()) {
        listings = std::move(written);
        return;
    }
    if (work.codePassKind) {
        std::vector<const StockEntry*> sameKind =
            keep([&](const StockEntry* entry) { return entry->kind == *work.codePassKind; });
        if (sameKind.size() == 1) {
            listings = std::move(sameKind);
            return;
        }
    }
    // 港股午后，中国平安跌1.2%: the listing of the one market the text speaks of.
    if (const std::optional<MarketGroup> market = marketOfText(work.flatText(normalized))) {
        std::vector<const StockEntry*> inMarket =
            keep([&](const StockEntry* entry) { return groupOf(entry->market) == market; });
        if (!inMarket.empty()) {
            listings = std::move(inMarket);
        }
    }
}

void StockRecognizer::recognizePinyin(std::u16string_view text, Work& work) const {
    const StockLexicon& lexicon = *lexicon_;
    if (lexicon.enabledEntryCount() == 0) {
        return;
    }
    // Tokens are whole runs of three to six ASCII letters.
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (!utf16::isAsciiLetter(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < n && utf16::isAsciiLetter(text[i])) {
            ++i;
        }
        const std::size_t length = i - start;
        if (length < 3 || length > 6) {
            continue;
        }
        const std::u16string_view token = text.substr(start, length);
        if (AcronymBlocklist::contains(token) || StopWords::contains(token) ||
            (CurrencyCodes::contains(token) && followsAmount(text, start))) {
            continue;
        }
        // Inside a longer text only tokens typed in capitals count as initials; a whole
        // selection may be in any case.
        if (length != n && !std::all_of(token.begin(), token.end(),
                                        [](char16_t c) { return utf16::isAsciiUpper(c); })) {
            continue;
        }
        for (const StockEntry* entry : lexicon.pinyinEntries(token)) {
            if (options_.allows(entry->kind) && work.insert(entry->code)) {
                work.hits.push_back(makeHit(*entry, MatchKind::pinyin, utf16::toUtf8(token), 0.7,
                                            text, start, length));
            }
        }
    }
}

std::vector<StockHit> StockRecognizer::rankHits(std::u16string_view normalized, Work& work) const {
    std::vector<StockHit>& hits = work.hits;
    // Only long texts are ranked by mentions: there a security talked about three times is
    // what the text is about. Each code has one hit, so a count per hit is one per code.
    std::vector<std::size_t> mentions(hits.size(), 1);
    if (normalized.size() >= mentionCountMinLength) {
        std::vector<std::u16string> matched;
        matched.reserve(hits.size());
        for (const StockHit& hit : hits) {
            matched.push_back(utf16::fromUtf8(hit.matchedText));
        }
        mentions = occurrences(normalized, matched);
        for (std::size_t& count : mentions) {
            count = std::max<std::size_t>(count, 1);
        }
    }
    struct Key {
        MatchKind kind;
        std::size_t mentions;
        int position;
        std::size_t priority;
        std::size_t index;
    };
    const auto& order = options_.kindPriority;
    std::vector<Key> keys;
    keys.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const auto listed = std::find(order.begin(), order.end(), hits[i].entry.kind);
        keys.push_back({hits[i].matchKind, mentions[i], hits[i].position,
                        static_cast<std::size_t>(listed - order.begin()), i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.kind != b.kind) {
            return a.kind < b.kind;
        }
        if (a.mentions != b.mentions) {
            return a.mentions > b.mentions;
        }
        if (a.position != b.position) {
            return a.position < b.position;
        }
        if (a.priority != b.priority) {
            return a.priority < b.priority;
        }
        return a.index < b.index;
    });
    std::vector<StockHit> ranked;
    ranked.reserve(hits.size());
    for (const Key& key : keys) {
        ranked.push_back(std::move(hits[key.index]));
    }
    return ranked;
}

bool StockRecognizer::looksLikeStockQuery(std::string_view text) {
    return looksLikeStockQuery(std::u16string_view(utf16::fromUtf8(text)));
}

bool StockRecognizer::looksLikeStockQuery(std::u16string_view text) {
    const std::u16string_view trimmed = utf16::trimWhiteSpace(text);
    if (trimmed.empty() || utf16::graphemeCount(trimmed) > 12) {
        return false;
    }
    std::size_t numerals = 0;
    std::size_t letters = 0;
    std::size_t ideographs = 0;
    utf16::Graphemes characters(trimmed);
    while (const auto character = characters.next()) {
        const std::optional<char32_t> scalar = utf16::singleScalar(*character);
        if (!scalar) {
            return false; // a letter with marks, an emoji sequence: not a name or a code
        }
        const char32_t c = *scalar;
        if (utf16::isWhiteSpace(c)) {
            return false;
        }
        // 五 is numeric before it is an ideograph.
        if (utf16::hasNumericValue(c)) {
            ++numerals;
        } else if (utf16::isAsciiLetter(c)) {
            ++letters;
        } else if (utf16::isCJKUnified(c)) {
            ++ideographs;
        } else if (c != U'.' && c != U'-' && c != U'*') {
            return false;
        }
    }
    if (ideographs > 0) {
        if (numerals > 0) {
            return false;
        }
        return letters > 0 ? ideographs + letters <= 8 : ideographs >= 2 && ideographs <= 6;
    }
    return numerals > 0 || (letters >= 1 && letters <= 6);
}

std::u16string StockRecognizer::compactCJKSpaces(std::u16string_view text) {
    return compact(text, nullptr);
}

bool StockRecognizer::hasContextWord(std::u16string_view text, std::size_t start,
                                     std::size_t length,
                                     std::span<const std::u16string_view> words) {
    const auto [from, to] = contextWindow(text.size(), start, length);
    if (from >= to) {
        return false;
    }
    const std::u16string window = utf16::toLower(text.substr(from, to - from));
    return std::any_of(words.begin(), words.end(), [&](std::u16string_view word) {
        return window.find(utf16::toLower(word)) != std::u16string::npos;
    });
}

bool StockRecognizer::isRepeatedMention(std::u16string_view text, std::u16string_view name) {
    if (name.empty()) {
        return false;
    }
    const std::u16string haystack = utf16::toLower(text);
    const std::u16string needle = utf16::toLower(name);
    const std::size_t first = haystack.find(needle);
    return first != std::u16string::npos &&
           haystack.find(needle, first + needle.size()) != std::u16string::npos;
}

bool StockRecognizer::isLatinName(std::u16string_view candidate) {
    bool letter = false;
    for (char16_t c : candidate) {
        if (utf16::isAsciiLetter(c)) {
            letter = true;
        } else if (!utf16::isAsciiDigit(c) && c != u' ' && c != u'&' && c != u'\'' && c != u',' &&
                   c != u'-' && c != u'.' && c != u'/') {
            return false;
        }
    }
    return letter;
}

bool StockRecognizer::hasLatinBoundaries(std::u16string_view text, std::size_t start,
                                         std::size_t length) {
    if (start > 0 && start <= text.size() && utf16::isAsciiLetterOrDigit(text[start - 1])) {
        return false;
    }
    const std::size_t end = start + length;
    return end >= text.size() || !utf16::isAsciiLetterOrDigit(text[end]);
}

} // namespace nerevo
