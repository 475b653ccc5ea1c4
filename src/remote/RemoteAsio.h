#pragma once

// Shared by the HTTP server and client; only their .cpp files include it.

#include <asio.hpp>
#include <system_error>

namespace nerevo {

// Asio's operating-system errors in the standard system category, so that they compare with
// std::errc values and read like every other system error.
inline std::error_code systemError(const std::error_code& ec) {
    if (ec.category() == asio::system_category()) {
        return {ec.value(), std::system_category()};
    }
    return ec;
}

} // namespace nerevo
