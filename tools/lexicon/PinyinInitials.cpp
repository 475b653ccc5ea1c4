#include "lexicon/PinyinInitials.h"

#include "recognition/Utf16.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace nerevo::lexicontool {

namespace {

// Words whose reading in stock names is not ICU's, longest first where they overlap.
struct Reading {
    std::u16string_view text;
    std::string_view initials;
};

constexpr Reading kWords[] = {
    {u"苏泊尔", "SBE"},
    {u"银行", "YH"},
    {u"重庆", "CQ"},
    {u"重药", "CY"},
    {u"大厦", "DS"},
    {u"东阿", "DE"},
    {u"阿胶", "EJ"},
    // Travel, not a shop: xíng although the name ends in 行.
    {u"永安行", "YAX"},
    {u"三人行", "SRX"},
    {u"智行", "ZX"},
};

// Characters read one way in stock names whatever ICU prefers: 长 as in 长城 and 长江, 晟 as in
// 荣晟, 厦 as in 厦门, 藏 as in 西藏, 埔 as in 黄埔, 鹄 as in 瑞鹄, 泊 as in 苏泊尔.
constexpr Reading kCharacters[] = {
    {u"长", "C"}, {u"晟", "S"}, {u"厦", "X"}, {u"藏", "Z"},
    {u"埔", "P"}, {u"鹄", "H"}, {u"泊", "B"},
};

// A 行 that ends the Chinese part of a name is a bank or a shop (张家港行, 华致酒行): háng,
// not ICU's xíng.
constexpr char16_t kHang = u'行';

// Initials of the other readings of characters read more than one way, besides the reading
// that pinyinInitials gives: lists write either.
struct OtherReadings {
    char16_t character;
    std::string_view initials;
};

constexpr OtherReadings kOtherReadings[] = {
    {u'行', "HX"}, {u'长', "CZ"}, {u'重', "CZ"}, {u'厦', "SX"}, {u'藏', "CZ"}, {u'晟', "CS"},
    {u'泊', "BP"}, {u'埔', "BP"}, {u'朝', "CZ"}, {u'蔚', "WY"}, {u'乐', "LY"}, {u'单', "CDS"},
    {u'曾', "CZ"}, {u'传', "CZ"}, {u'调', "DT"}, {u'会', "HK"}, {u'解', "JX"}, {u'便', "BP"},
    {u'率', "LS"}, {u'降', "JX"}, {u'参', "CS"}, {u'柏', "BP"}, {u'沈', "CS"}, {u'车', "CJ"},
    {u'石', "DS"}, {u'宿', "SX"}, {u'区', "OQ"}, {u'盛', "CS"}, {u'奇', "JQ"}, {u'秘', "BM"},
    {u'堡', "BP"}, {u'阿', "AE"}, {u'莞', "GW"}, {u'番', "FP"}, {u'系', "JX"}, {u'省', "SX"},
};

std::string_view otherInitials(char16_t c) {
    for (const OtherReadings& readings : kOtherReadings) {
        if (readings.character == c) {
            return readings.initials;
        }
    }
    return {};
}

icu::Transliterator& transliterator() {
    static const std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !created) {
            std::fprintf(stderr, "nerevo-lexicon: ICU Han-Latin transliterator unavailable: %s\n",
                         u_errorName(status));
            std::abort();
        }
        return created;
    }();
    return *instance;
}

// ICU writes one syllable per character, separated by spaces.
void appendTransliterated(std::u16string_view han, std::string& out) {
    if (han.empty()) {
        return;
    }
    icu::UnicodeString text(han.data(), static_cast<int32_t>(han.size()));
    {
        // A transliterator is not safe for concurrent use.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        transliterator().transliterate(text);
    }
    bool atSyllable = true;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text[i];
        if (c == u' ') {
            atSyllable = true;
            continue;
        }
        if (atSyllable && utf16::isAsciiLetter(c)) {
            out.push_back(static_cast<char>(c >= u'a' ? c - 32 : c));
        }
        atSyllable = false;
    }
}

void appendHanRun(std::u16string_view run, std::string& out) {
    std::size_t plainStart = 0;
    std::size_t i = 0;
    while (i < run.size()) {
        std::string_view initials;
        std::size_t length = 0;
        for (const Reading& word : kWords) {
            if (run.substr(i).starts_with(word.text)) {
                initials = word.initials;
                length = word.text.size();
                break;
            }
        }
        if (length == 0) {
            for (const Reading& character : kCharacters) {
                if (run[i] == character.text[0]) {
                    initials = character.initials;
                    length = 1;
                    break;
                }
            }
        }
        if (length == 0 && run[i] == kHang && i + 1 == run.size()) {
            initials = "H";
            length = 1;
        }
        if (length == 0) {
            ++i;
            continue;
        }
        // Whatever ICU reads, it reads in context: hand it the whole stretch between overrides.
        appendTransliterated(run.substr(plainStart, i - plainStart), out);
        out += initials;
        i += length;
        plainStart = i;
    }
    appendTransliterated(run.substr(plainStart), out);
}

} // namespace

std::optional<std::string> initialsMismatch(std::string_view name, std::string_view initials) {
    // The characters that give an initial, in order.
    std::u16string letters;
    for (const char16_t c : utf16::fromUtf8(name)) {
        if (utf16::isCJKUnified(c) || utf16::isAsciiLetter(c)) {
            letters.push_back(c);
        }
    }
    const std::string usual = pinyinInitials(name);
    if (usual.size() != letters.size()) {
        return std::nullopt;
    }
    if (initials.size() != letters.size()) {
        return std::to_string(initials.size()) + " initials for " + std::to_string(letters.size()) +
               " characters";
    }
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char given = initials[i];
        if (given == usual[i] || otherInitials(letters[i]).find(given) != std::string_view::npos) {
            continue;
        }
        return "initial " + std::string(1, given) + " does not fit " +
               utf16::toUtf8(std::u16string_view(&letters[i], 1)) + " (" +
               std::string(1, usual[i]) + ")";
    }
    return std::nullopt;
}

std::string pinyinInitials(std::string_view name) {
    const std::u16string text = utf16::fromUtf8(name);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (utf16::isCJKUnified(text[i])) {
            std::size_t end = i;
            while (end < text.size() && utf16::isCJKUnified(text[end])) {
                ++end;
            }
            appendHanRun(std::u16string_view(text).substr(i, end - i), out);
            i = end;
            continue;
        }
        const char16_t c = text[i];
        if (utf16::isAsciiLetter(c)) {
            out.push_back(static_cast<char>(c >= u'a' ? c - 32 : c));
        }
        ++i;
    }
    return out;
}

} // namespace nerevo::lexicontool
