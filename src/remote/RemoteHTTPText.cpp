#include "remote/RemoteHTTPText.h"

#include <limits>

namespace nerevo::RemoteHTTPText {

std::string message(std::string_view startLine, const std::map<std::string, std::string>& headers,
                    std::string_view body) {
    std::string out(startLine);
    out.append("\r\n");
    for (const auto& [name, value] : headers) {
        out.append(name).append(": ").append(value).append("\r\n");
    }
    out.append("\r\n");
    out.append(body);
    return out;
}

std::optional<std::size_t> headerEnd(std::string_view bytes) {
    const auto at = bytes.find("\r\n\r\n");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return at + 4;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    for (;;) {
        const auto at = text.find("\r\n");
        result.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return result;
        }
        text.remove_prefix(at + 2);
    }
}

Decimal readDecimal(std::string_view text) {
    Decimal decimal;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        decimal.hasSign = true;
        decimal.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return {};
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return {};
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (decimal.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            decimal.overflow = true;
        } else {
            decimal.magnitude = decimal.magnitude * 10 + digit;
        }
    }
    decimal.isInteger = true;
    return decimal;
}

std::optional<std::int64_t> signedValue(const Decimal& decimal) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!decimal.isInteger || decimal.overflow || decimal.magnitude > max + decimal.negative) {
        return std::nullopt;
    }
    if (decimal.negative) {
        return decimal.magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(decimal.magnitude);
    }
    return static_cast<std::int64_t>(decimal.magnitude);
}

} // namespace nerevo::RemoteHTTPText
