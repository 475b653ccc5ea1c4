#pragma once

// The one-to-one traditional-to-simplified character map that the text normaliser applies
// (overlaid with the additional pairs of GeneratedRecognitionTables).

#include <string_view>
#include <unordered_map>

namespace nerevo {

// One character to one character.
using CharacterMap = std::unordered_map<char32_t, char32_t>;

// Reads a pair text: characters 0 and 1, 2 and 3, … as (key, value); an odd last character is
// ignored and a later pair replaces an earlier one with the same key.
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
