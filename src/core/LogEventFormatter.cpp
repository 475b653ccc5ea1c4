#include "core/LogEventFormatter.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace nerevo {

namespace {

// Splits UTF-8 text at the code points for which isBreak holds, drops empty pieces and joins
// the rest with the separator.
template <typename IsBreak>
std::string splitJoin(std::string_view text, std::string_view separator, IsBreak isBreak) {
    std::string out;
    std::string piece;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    auto flush = [&] {
        if (!piece.empty()) {
            if (!out.empty()) {
                out += separator;
            }
            out += piece;
            piece.clear();
        }
    };
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isBreak(c)) {
            flush();
        } else {
            piece.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    flush();
    return out;
}

bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

std::string escapeMessage(std::string_view message) {
    std::string escaped;
    escaped.reserve(message.size() + 8);
    for (char c : message) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else {
            escaped += c;
        }
    }
    // Every break is a separator, so a CR LF pair leaves one empty piece, which is dropped.
    return splitJoin(escaped, " ", isLineBreak);
}

} // namespace

std::string LogEventFormatter::format(LogLevel level, std::string_view event,
                                      const LogFields& fields, std::string_view message) {
    std::string body(1, logLevelLetter(level));
    body += "  ";
    body += event;
    auto appendField = [&](const LogField& field) {
        if (field.second.empty()) {
            return;
        }
        body += "  ";
        body += field.first;
        body += '=';
        body += splitJoin(field.second, "_", [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
    };
    for (const auto& field : fields) {
        if (field.first == "code") {
            appendField(field);
        }
    }
    for (const auto& field : fields) {
        if (field.first != "code") {
            appendField(field);
        }
    }
    if (!message.empty()) {
        body += "  msg=\"";
        body += escapeMessage(message);
        body += '"';
    }
    return body;
}

} // namespace nerevo
