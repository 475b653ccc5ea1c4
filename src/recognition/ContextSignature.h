#pragma once

// The surroundings of a matched span as two short texts of character classes, two UTF-16
// units on each side. A hit keeps them, and a not-this-one mark of the narrow scope suppresses
// only hits with the same signatures: 茅台 between two Chinese characters has the same
// signature in every sentence, but another one at the start of a text or next to a digit.

#include <cstddef>
#include <string>
#include <string_view>

namespace nerevo::ContextSignature {

// Units inspected on each side.
inline constexpr int width = 2;

// One class character per inspected unit, in text order, or a boundary marker alone: "^" when
// the span starts the text, "$" when it ends it. UTF-8.
struct Sides {
    std::string left;
    std::string right;

    bool operator==(const Sides&) const = default;
};

// The sides of the span [start, start + length) of the text, in UTF-16 units; the span is
// clamped to the text. An empty text gives two empty sides.
Sides signature(std::u16string_view text, int start, int length);
// Each side on its own, for a text that is not empty: the units before `start`, and those from
// `end` on (offsets within the text). A hit's sides are made as it is.
std::string leftSide(std::u16string_view text, std::size_t start);
std::string rightSide(std::u16string_view text, std::size_t end);

// The class of one UTF-16 unit: "中" for a CJK Unified Ideograph, "A" for an ASCII letter,
// "9" for an ASCII digit, "?" for either half of a surrogate pair, "_" for white space or a
// line break, and the unit itself for anything else.
char16_t characterClass(char16_t unit);

} // namespace nerevo::ContextSignature
