#pragma once

// Text rules shared by the HTTP request parser of the server and the response parser of the
// client.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo::RemoteHTTPText {

// The start line, one "name: value" line per header in the map's (byte) order, an empty line and
// the body.
std::string message(std::string_view startLine, const std::map<std::string, std::string>& headers,
                    std::string_view body);
// Offset just past the first CR LF CR LF; none when there is none.
std::optional<std::size_t> headerEnd(std::string_view bytes);
// The pieces between CR LF pairs (a bare LF stays inside its line).
std::vector<std::string_view> lines(std::string_view text);

// A whole text of an optional sign and one or more ASCII digits.
struct Decimal {
    bool isInteger = false;
    bool hasSign = false;
    bool negative = false;
    bool overflow = false; // more than an unsigned 64-bit value holds
    std::uint64_t magnitude = 0;
};
Decimal readDecimal(std::string_view text);
// The decimal as a signed integer; none when it is not one or does not fit.
std::optional<std::int64_t> signedValue(const Decimal& decimal);

} // namespace nerevo::RemoteHTTPText
