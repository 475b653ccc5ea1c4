#pragma once

#include "platform/Hex.h"
#include "remote/RemoteBytes.h"
#include "remote/RemoteCrypto.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nerevo::testing {

inline Bytes hex(std::string_view text) {
    return platform::decodeHex(text).value();
}

inline std::string hexOf(ByteView bytes) {
    return platform::encodeHex(bytes);
}

inline Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

inline Bytes ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace nerevo::testing
