#include "remote/RemotePairingCode.h"

#include "remote/RemotePairing.h"

#include <deque>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// Hands out the given four-byte draws, then fails.
RemoteCrypto::RandomSource draws(std::deque<std::uint32_t> values) {
    auto left = std::make_shared<std::deque<std::uint32_t>>(std::move(values));
    return [left](std::size_t count) -> std::optional<Bytes> {
        if (count != 4 || left->empty()) {
            return std::nullopt;
        }
        const std::uint32_t v = left->front();
        left->pop_front();
        return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    };
}

} // namespace

TEST(RemotePairingCode, DrawsAreUniformSixDigitCodes) {
    const struct {
        std::deque<std::uint32_t> draws;
        std::optional<std::string> code;
    } cases[] = {
        {{0}, "000000"},
        {{999999}, "999999"},
        {{1000000}, "000000"},
        {{4293999999u}, "999999"},     // the last draw kept
        {{4294000000u, 42}, "000042"}, // drawn again
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 7}, "000007"},
        {{}, std::nullopt},            // the source fails
        {{4294000000u}, std::nullopt}, // fails on the redraw
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemotePairingCode::draw(draws(c.draws)), c.code);
    }
    // A source that only ever gives rejected draws ends.
    EXPECT_FALSE(RemotePairingCode::draw([](std::size_t) { return Bytes(4, 0xFF); }));
    // The real source.
    const auto code = RemotePairingCode::draw(RemoteCrypto::randomBytes);
    ASSERT_TRUE(code);
    EXPECT_TRUE(RemotePairingCode::isWellFormed(*code));
}

TEST(RemotePairingCode, TypedCodes) {
    const struct {
        std::string_view typed;
        std::optional<std::string> code;
    } cases[] = {
        {"123456", "123456"},
        {" 012345\n", "012345"},
        {"\t123456\u3000", "123456"},
        {"１２３４５６", "123456"}, // full-width digits
        {"\u3000１２３４５６ ", "123456"},
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"123 456", std::nullopt},
        {"12345a", std::nullopt},
        {"١٢٣٤٥٦", std::nullopt}, // digits, but not ASCII ones under NFKC
        {"", std::nullopt},
        {"\xff\xfe\x31\x32\x33\x34", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemotePairingCode::fromTyped(c.typed), c.code) << c.typed;
    }
}

TEST(P256KeyValidation, OnlyAPointOnTheCurveIsUsable) {
    const auto key = RemoteCrypto::EphemeralKey::generate().value();
    EXPECT_FALSE(P256KeyValidation::validate(key.publicKeyX963()));
    Bytes offCurve = key.publicKeyX963();
    offCurve.back() ^= 0x01;
    EXPECT_TRUE(P256KeyValidation::validate(offCurve));
    EXPECT_TRUE(P256KeyValidation::validate(Bytes{}));
    EXPECT_TRUE(P256KeyValidation::validate(Bytes(65, 0x04)));
}
