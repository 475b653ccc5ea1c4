#pragma once

#include "FuzzCheck.h"
#include "remote/RemoteJson.h"

namespace nerevo::fuzz {

// A message that decodes is written again and reads back as the same message: what one side
// accepts, it can also repeat to the other unchanged. Returns the decoded message.
template <class T>
std::optional<T> checkRoundTrip(const RemoteJson::Value& value, const char* what) {
    auto decoded = T::fromJson(value);
    if (decoded) {
        // Every text decoded from JSON is UTF-8, so writing cannot fail.
        const auto text = RemoteJson::encode(*decoded);
        check(text.has_value(), what);
        check(RemoteJson::decode<T>(*text) == decoded, what);
    }
    return decoded;
}

} // namespace nerevo::fuzz
