#include "recognition/JsonDecoding.h"

#include <algorithm>

namespace nerevo::JsonDecoding {

std::string_view typeName(ValueType type) {
    switch (type) {
    case ValueType::null:
        return "null";
    case ValueType::boolean:
        return "布尔值";
    case ValueType::number:
        return "数字";
    case ValueType::integer:
        return "整数";
    case ValueType::string:
        return "字符串";
    case ValueType::array:
        return "数组";
    case ValueType::object:
        return "对象";
    }
    return "null";
}

namespace {

// "第 3 行第 17 列" of byte `position` (from 1; 0 is the start).
std::string place(std::string_view text, std::size_t position) {
    const std::size_t end = std::min(position == 0 ? 0 : position - 1, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "第 " + std::to_string(line) + " 行第 " + std::to_string(end - lineStart + 1) + " 列";
}

} // namespace

std::string syntaxError(std::string_view text, std::size_t position) {
    return place(text, position) + "附近不是合法的 JSON。";
}

std::string oversizedInteger(std::string_view text, std::size_t position) {
    return place(text, position) + "的整数超出 64 位范围。";
}

std::string typeMismatch(std::string_view path, ValueType expected, ValueType actual) {
    return "「" + std::string(path) + "」应为" + std::string(typeName(expected)) + "，实际是" +
           std::string(typeName(actual)) + "。";
}

std::string missingKey(std::string_view path) {
    return "缺少「" + std::string(path) + "」。";
}

} // namespace nerevo::JsonDecoding
