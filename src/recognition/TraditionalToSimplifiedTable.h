#pragma once

// The one-to-one traditional-to-simplified character map that the text normaliser applies
// (overlaid with the additional pairs of GeneratedRecognitionTables).

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace nerevo {

// One character to one character.
using CharacterMap = std::unordered_map<char32_t, char32_t>;

// Calls each(key, value) for the pairs of a pair text in order: characters 0 and 1, 2 and 3, …;
// an odd last character is ignored.
template <class Each>
void forEachPair(std::u16string_view pairs, Each each) {
    std::size_t i = 0;
    const auto nextCodePoint = [&](char32_t& out) {
        if (i >= pairs.size()) {
            return false;
        }
        char32_t c = pairs[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < pairs.size() && pairs[i] >= 0xDC00 &&
            pairs[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (pairs[i++] - 0xDC00);
        }
        out = c;
        return true;
    };
    char32_t key = 0;
    char32_t value = 0;
    while (nextCodePoint(key) && nextCodePoint(value)) {
        each(key, value);
    }
}

// Reads a pair text (forEachPair) as a map: a later pair replaces an earlier one with the same
// key.
CharacterMap characterMapFromPairs(std::u16string_view pairs);

namespace TraditionalToSimplifiedTable {

// The main map as one text of pairs written back to back, traditional form first, sorted by
// the traditional character. Every character is a single CJK Unified Ideograph. Characters
// whose simplified form depends on the word (乾 著 於 餘 瞭 麵 鍾 …) are left out and pass
// through unchanged. Generated: see TraditionalToSimplifiedPairs.cpp.
extern const std::u16string_view pairs;

// The map of `pairs`, built on first use (thread-safe) and kept for the process.
const CharacterMap& map();

} // namespace TraditionalToSimplifiedTable
} // namespace nerevo
