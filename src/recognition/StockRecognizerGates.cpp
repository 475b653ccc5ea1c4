// The evidence the passes weigh beside a match: the context vocabularies they look for
// near a span, and the tests of a span's surroundings that callers may ask too.

#include "recognition/RecognitionWordTables.h"
#include "recognition/StockRecognizerInternal.h"
#include "recognition/Utf16.h"

#include <algorithm>

namespace nerevo {

using namespace stock_recognizer;

namespace stock_recognizer {

const WordList& stockContextWords() {
    // Built on the first call, which the language keeps to one thread; later calls share the
    // sorted, lower-cased list.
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

} // namespace stock_recognizer

bool StockRecognizer::hasContextWord(std::u16string_view text, std::size_t start,
                                     std::size_t length,
                                     std::span<const std::u16string_view> words) {
    const auto [from, to] = contextWindow(text.size(), start, length);
    // Empty when the text is, or when the span starts a full radius or more past its end; substr
    // would throw for a start beyond the end.
    if (from >= to) {
        return false;
    }
    const std::u16string window = utf16::toLower(text.substr(from, to - from));
    // An empty word matches here, since the window holds at least one unit.
    return std::any_of(words.begin(), words.end(), [&](std::u16string_view word) {
        return window.find(utf16::toLower(word)) != std::u16string::npos;
    });
}

bool StockRecognizer::isRepeatedMention(std::u16string_view text, std::u16string_view name) {
    // An empty needle would be found twice at once, in any text.
    if (name.empty()) {
        return false;
    }
    const std::u16string haystack = utf16::toLower(text);
    const std::u16string needle = utf16::toLower(name);
    const std::size_t first = haystack.find(needle);
    // The second search starts past the first match, so overlaps do not count: "aa" is repeated in
    // "aaaa" but not in "aaa".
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
    // Digits and punctuation alone are no name: "3M" passes, "600" and an empty candidate do not.
    return letter;
}

bool StockRecognizer::hasLatinBoundaries(std::u16string_view text, std::size_t start,
                                         std::size_t length) {
    // Only ASCII letters and digits block a boundary: in "买ABC股" the span at 1 of length 3 passes,
    // in "XABC" it fails.
    if (start > 0 && start <= text.size() && utf16::isAsciiLetterOrDigit(text[start - 1])) {
        return false;
    }
    const std::size_t end = start + length;
    // A span that reaches the text's end has nothing after it to check.
    return end >= text.size() || !utf16::isAsciiLetterOrDigit(text[end]);
}

} // namespace nerevo
