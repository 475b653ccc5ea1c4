/*
 * Turns a text of back-to-back character pairs into a hash map and keeps the one built from
 * `pairs` in a function-local static.
 */
#include "recognition/TraditionalToSimplifiedTable.h"

namespace nerevo {

CharacterMap characterMapFromPairs(std::u16string_view pairs) {
    CharacterMap map;
    map.reserve(pairs.size() / 2);
    forEachPair(pairs, [&](char32_t key, char32_t value) { map.insert_or_assign(key, value); });
    return map;
}

namespace TraditionalToSimplifiedTable {

const CharacterMap& map() {
    static const CharacterMap built = characterMapFromPairs(pairs);
    return built;
}

} // namespace TraditionalToSimplifiedTable
} // namespace nerevo
