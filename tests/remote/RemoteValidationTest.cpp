#include "remote/RemoteValidation.h"

#include <gtest/gtest.h>

using namespace nerevo;

TEST(RemoteValidation, Versions) {
    struct Case {
        std::int64_t version;
        std::optional<std::string> code;
    } cases[] = {{0, "E_VERSION_TOO_OLD"},         {-3, "E_VERSION_TOO_OLD"},
                 {INT64_MIN, "E_VERSION_TOO_OLD"}, {1, std::nullopt},
                 {2, "E_VERSION_UNSUPPORTED"},     {INT64_MAX, "E_VERSION_UNSUPPORTED"}};
    for (const auto& c : cases) {
        const auto reason = RemoteValidation::checkVersion(c.version);
        EXPECT_EQ(reason ? std::optional(reason->code) : std::nullopt, c.code) << c.version;
        if (reason) {
            EXPECT_EQ(*reason, RemoteReason::make(reason->code, false));
        }
    }
}

TEST(RemoteValidation, Loops) {
    EXPECT_TRUE(RemoteValidation::isLoop("abc", "abc"));
    EXPECT_FALSE(RemoteValidation::isLoop("", ""));
    EXPECT_FALSE(RemoteValidation::isLoop("", "abc"));
    EXPECT_FALSE(RemoteValidation::isLoop("ABC", "abc"));
}

TEST(RemoteValidation, Markets) {
    struct Case {
        std::string market;
        std::optional<std::string> wire;
    } cases[] = {
        {"sh", "cn"},       {"SH", "cn"},          {"sZ", "cn"},          {"Cn", "cn"},
        {"HK", "hk"},       {"us", "us"},          {"bj", std::nullopt},  {"unknown", std::nullopt},
        {"", std::nullopt}, {"sh ", std::nullopt}, {" hk", std::nullopt}, {"H\u212a", "hk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteValidation::normalizeMarket(c.market), c.wire) << c.market;
    }
}

TEST(RemoteValidation, Codes) {
    struct Case {
        std::string market;
        std::string code;
        std::optional<std::string> normal;
    } cases[] = {
        {"cn", "600519", "600519"},
        {"cn", "60051", "60051"},
        {"cn", "6005190", std::nullopt},
        {"cn", "6005", std::nullopt},
        {"cn", "60051\uff19", std::nullopt},
        {"cn", " 60051", std::nullopt},
        {"cn", "", std::nullopt},
        {"hk", "5", "00005"},
        {"hk", "700", "00700"},
        {"hk", "00700", "00700"},
        {"hk", "123456", std::nullopt},
        {"hk", "", std::nullopt},
        {"hk", "7a", std::nullopt},
        {"us", "brk.b", "BRK.B"},
        {"us", "AAPL", "AAPL"},
        {"us", "bf-b", "BF-B"},
        {"us", "A1234567.9", "A1234567.9"},
        {"us", "1ABC", std::nullopt},
        {"us", ".A", std::nullopt},
        {"us", "ABCDEFGHIJK", std::nullopt},
        {"us", "A B", std::nullopt},
        {"us", "", std::nullopt},
        {"us", "\uff21APL", std::nullopt},
        {"us", "ÄAPL", std::nullopt},
        {"Us", "AAPL", std::nullopt},
        {"CN", "600519", std::nullopt},
        {"sh", "600519", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto normal = RemoteValidation::normalizeCode(c.market, c.code);
        EXPECT_EQ(normal ? std::optional(normal->code) : std::nullopt, c.normal)
            << c.market << " " << c.code;
        if (normal) {
            EXPECT_EQ(normal->market, c.market);
        }
    }
}

TEST(RemoteValidation, DigitsHashesAndQuoteAppCodes) {
    EXPECT_FALSE(RemoteValidation::containsNonDigit(""));
    EXPECT_FALSE(RemoteValidation::containsNonDigit("0123456789"));
    EXPECT_TRUE(RemoteValidation::containsNonDigit("12a"));
    EXPECT_TRUE(RemoteValidation::containsNonDigit("1\uff12"));
    EXPECT_TRUE(RemoteValidation::containsNonDigit("1 2"));

    const std::string hash = RemoteValidation::codeHash("us", "AAPL");
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(hash, RemoteValidation::codeHash("us", "AAPL"));
    EXPECT_NE(hash, RemoteValidation::codeHash("us", "aapl"));
    EXPECT_NE(RemoteValidation::codeHash("sh", "600519"),
              RemoteValidation::codeHash("cn", "600519"));
    EXPECT_NE(RemoteValidation::codeHash("cn", "600519"),
              RemoteValidation::codeHash("cn|", "600519"));

    EXPECT_EQ(RemoteValidation::quoteAppErrorCode(true), "E_QUOTE_APP_NOT_RUNNING");
    EXPECT_EQ(RemoteValidation::quoteAppErrorCode(false), "E_QUOTE_APP_NOT_INSTALLED");
}
