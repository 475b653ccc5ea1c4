#include "maintenance/AutoUpdatePolicy.h"
#include "maintenance/UpdateConfiguration.h"
#include "maintenance/UpdateService.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace nerevo;
using E = UpdateConfigurationError;

namespace {

constexpr const char* kFeed = "https://updates.nerevo.dev/appcast.xml";
constexpr const char* kKey32 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

std::string describe(const UpdateConfigurationResult& result) {
    if (const auto* error = std::get_if<UpdateConfigurationError>(&result)) {
        return std::string(toRaw(*error));
    }
    return "ok";
}

} // namespace

TEST(UpdateConfiguration, FirstFailingRuleDecides) {
    const std::optional<std::string> none;
    const struct {
        std::optional<std::string> feed;
        std::optional<std::string> key;
        const char* expected;
    } cases[] = {
        {none, none, "missingFeed"},
        {"", kKey32, "missingFeed"},
        {"https://updates.example.com/appcast.xml", kKey32, "placeholderFeed"},
        {"http://example.com/appcast.xml", none, "placeholderFeed"}, // before the scheme test
        {"https://EXAMPLE.COM/appcast.xml", kKey32, "ok"},           // the test is case-sensitive
        {"http://updates.nerevo.dev/appcast.xml", kKey32, "invalidFeed"},
        {"HTTPS://updates.nerevo.dev/appcast.xml", kKey32, "invalidFeed"},
        {"/appcast.xml", kKey32, "invalidFeed"},
        {"updates.nerevo.dev/appcast.xml", kKey32, "invalidFeed"},
        {"https:///appcast.xml", kKey32, "invalidFeed"},
        {"https://", kKey32, "invalidFeed"},
        {"https:appcast.xml", kKey32, "invalidFeed"},
        {"https://updates.nerevo.dev/app cast.xml", kKey32, "invalidFeed"},
        {"https://updates.nerevo.dev:44a/appcast.xml", kKey32, "invalidFeed"},
        {"https://updates.nerevo.dev/%zz", kKey32, "invalidFeed"},
        {"https://更新.nerevo.dev/appcast.xml", kKey32, "invalidFeed"},
        {"https://updates.nerevo.dev:8443/app%20cast.xml?channel=beta#top", kKey32, "ok"},
        {"https://user@[2001:db8::1]:8443/appcast.xml", kKey32, "ok"},
        {"https://[2001:db8::zz]/appcast.xml", kKey32, "invalidFeed"},
        {kFeed, none, "missingKey"},
        {kFeed, "", "missingKey"},
        {kFeed, "CHANGE_ME", "placeholderKey"},
        {kFeed, "CHANGE_MEAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=", "placeholderKey"},
        {kFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", "invalidKey"},   // 31 bytes
        {kFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", "invalidKey"},   // 33 bytes
        {kFeed, "AAECAwQFBgcICQoLDA0ODxAREhMU\nFRYXGBkaGxwdHh8=", "invalidKey"}, // line break
        {kFeed, " AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=", "invalidKey"},  // leading space
        {kFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", "invalidKey"},    // no padding
        {kFeed, "-__7__v_-__7__v_-__7__v_-__7__v_-__7__v_-_8=", "invalidKey"},   // URL alphabet
        {kFeed, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd=h8=", "invalidKey"},   // inner "="
        {kFeed, kKey32, "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(UpdateConfiguration::validate(c.feed, c.key)), c.expected)
            << c.feed.value_or("(none)") << " / " << c.key.value_or("(none)");
    }
}

TEST(UpdateConfiguration, KeepsBothValuesAsWritten) {
    const auto result = UpdateConfiguration::validate(std::string(kFeed), std::string(kKey32));
    ASSERT_TRUE(std::holds_alternative<UpdateConfiguration>(result));
    EXPECT_EQ(std::get<UpdateConfiguration>(result), (UpdateConfiguration{kFeed, kKey32}));
    for (const auto error : kAllUpdateConfigurationErrors) {
        EXPECT_EQ(updateConfigurationErrorFromRaw(toRaw(error)), error);
    }
    EXPECT_EQ(updateConfigurationErrorFromRaw("MissingFeed"), std::nullopt);
}

TEST(UpdateService, ChannelFromTheFeedAddress) {
    const struct {
        std::optional<std::string_view> feed;
        std::string_view channel;
    } cases[] = {
        {std::nullopt, "stable"},
        {"", "stable"},
        {"https://updates.nerevo.dev/appcast.xml", "stable"},
        {"https://updates.nerevo.dev/beta/appcast.xml", "beta"},
        {"https://updates.nerevo.dev/appcast-BeTa.xml", "beta"},
        {"https://updates.nerevo.dev/bet-a.xml", "stable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateService::channel(c.feed), c.channel) << c.feed.value_or("(none)");
    }
}

TEST(AutoUpdatePolicy, DailyRule) {
    constexpr double now = 1'766'667'174;
    const struct {
        double lastCheckAt;
        double runTime;
        bool due;
    } cases[] = {
        {0, 59.9, false}, // never before the scheduler has run a minute
        {0, 60, true},
        {-5, 600, true},
        {std::nan(""), 600, true}, // an unreadable stored time counts as never
        {now - 86399, 600, false},
        {now - 86400, 600, true},
        {now + 10, 600, true}, // the clock went back
        {now + 10, 30, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AutoUpdatePolicy::isDue(c.lastCheckAt, now, c.runTime), c.due)
            << "last " << c.lastCheckAt << " run " << c.runTime;
    }
    EXPECT_FALSE(AutoUpdatePolicy::appUpdaterEnabled(false, false));
    EXPECT_TRUE(AutoUpdatePolicy::appUpdaterEnabled(true, false));
    EXPECT_TRUE(AutoUpdatePolicy::appUpdaterEnabled(false, true));
}
