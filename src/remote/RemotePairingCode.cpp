/*
 * Draws pairing codes by rejection sampling and checks typed ones; both paths end in the same form
 * of six ASCII digits, so the two can be compared byte for byte.
 */
#include "remote/RemotePairingCode.h"

#include "core/Utf8Text.h"
#include "remote/RemoteText.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace nerevo::RemotePairingCode {

namespace {

// A source that only ever gives rejected draws must not spin for ever.
constexpr int kMaxDraws = 64;

} // namespace

std::optional<std::string> draw(const RemoteCrypto::RandomSource& random) {
    for (int i = 0; i < kMaxDraws; ++i) {
        const auto bytes = random(4);
        if (!bytes || bytes->size() != 4) {
            return std::nullopt;
        }
        const std::uint32_t value = (std::uint32_t{(*bytes)[0]} << 24) |
                                    (std::uint32_t{(*bytes)[1]} << 16) |
                                    (std::uint32_t{(*bytes)[2]} << 8) | std::uint32_t{(*bytes)[3]};
        // 2^32 is 4,294,967,296, so without this the codes 000000 to 967295 would each have 4,295
        // draws behind them and the rest 4,294.
        if (value >= drawLimit) {
            continue;
        }
        std::array<char, 8> digits{};
        std::snprintf(digits.data(), digits.size(), "%06u", static_cast<unsigned>(value % 1000000));
        return std::string(digits.data());
    }
    return std::nullopt;
}

bool isWellFormed(std::string_view code) {
    return code.size() == length &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> fromTyped(std::string_view text) {
    // Normalised before the check because the length counts bytes: six full-width digits take 18
    // bytes in UTF-8 and 6 after NFKC.
    std::string code = RemoteText::nfkc(Utf8Text::trimWhiteSpace(text));
    if (!isWellFormed(code)) {
        return std::nullopt;
    }
    return code;
}

} // namespace nerevo::RemotePairingCode
