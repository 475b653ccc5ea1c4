#include "recognition/TraditionalToSimplifiedTable.h"

#include <unicode/utf16.h>

namespace nerevo {

CharacterMap characterMapFromPairs(std::u16string_view pairs) {
    CharacterMap map;
    map.reserve(pairs.size() / 2);
    std::size_t i = 0;
    auto nextCodePoint = [&](char32_t& out) {
        if (i >= pairs.size()) {
            return false;
        }
        char32_t c = pairs[i++];
        if (U16_IS_LEAD(c) && i < pairs.size() && U16_IS_TRAIL(pairs[i])) {
            c = U16_GET_SUPPLEMENTARY(c, pairs[i]);
            ++i;
        }
        out = c;
        return true;
    };
    char32_t key = 0;
    char32_t value = 0;
    while (nextCodePoint(key) && nextCodePoint(value)) {
        map.insert_or_assign(key, value);
    }
    return map;
}

namespace TraditionalToSimplifiedTable {

const CharacterMap& map() {
    static const CharacterMap built = characterMapFromPairs(pairs);
    return built;
}

} // namespace TraditionalToSimplifiedTable
} // namespace nerevo
