#pragma once

// The one SHA-256 of the program: fed in pieces, so large inputs are never copied together.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace nerevo {

class SHA256Digest {
public:
    using Digest = std::array<std::uint8_t, 32>;

    SHA256Digest();
    ~SHA256Digest();
    SHA256Digest(const SHA256Digest&) = delete;
    SHA256Digest& operator=(const SHA256Digest&) = delete;

    SHA256Digest& update(std::string_view bytes);
    SHA256Digest& update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed so far; the object starts afresh afterwards.
    Digest finish();

    static Digest of(std::string_view bytes);
    // Two lower-case hexadecimal digits per byte, no separators.
    static std::string hexString(std::span<const std::uint8_t> digest);
    static std::string hexOf(std::string_view bytes) { return hexString(of(bytes)); }

private:
    evp_md_ctx_st* context_;
};

} // namespace nerevo
