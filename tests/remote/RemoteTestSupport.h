#pragma once

#include "remote/RemoteBytes.h"
#include "remote/RemoteCrypto.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nerevo::testing {

inline Bytes hex(std::string_view text) {
    return RemoteCrypto::dataFromHex(text).value();
}

inline std::string hexOf(ByteView bytes) {
    return RemoteCrypto::hexString(bytes);
}

inline Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

inline Bytes ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace nerevo::testing
