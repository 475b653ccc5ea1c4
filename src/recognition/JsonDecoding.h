#pragma once

// Chinese descriptions shared by the strict JSON decoders of the lexicon and signature files.

#include <cstddef>
#include <string>
#include <string_view>

namespace nerevo::JsonDecoding {

// The kinds of JSON value, named as in the descriptions.
// `integer` is only ever expected: a number without a fraction that fits 64 bits.
enum class ValueType { null, boolean, number, integer, string, array, object };

// "字符串", "布尔值" …
std::string_view typeName(ValueType type);

// "第 3 行第 17 列附近不是合法的 JSON。" for a syntax error at byte `position` (counted from
// 1, as the parser reports it) of the text.
std::string syntaxError(std::string_view text, std::size_t position);

// "第 1 行第 40 列的整数超出 64 位范围。" for an integer that ends at byte `position` (from 1).
std::string oversizedInteger(std::string_view text, std::size_t position);

// "「items[3].code」应为字符串，实际是数字。"
std::string typeMismatch(std::string_view path, ValueType expected, ValueType actual);

// "缺少「items[3].name」。"
std::string missingKey(std::string_view path);

} // namespace nerevo::JsonDecoding
