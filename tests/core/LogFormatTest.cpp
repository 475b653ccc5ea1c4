#include "core/LogEventFormatter.h"
#include "core/NerevoLog.h"
#include "platform/fake/FakePlatform.h"
#include "support/Files.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// Timestamps in these tests are read in UTC+8 whatever the machine says.
const bool kFixedZone = [] {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    return true;
}();

using nerevo::test::readAll;

} // namespace

TEST(LogLevel, RawValuesAndLetters) {
    for (std::uint8_t raw = 0; raw <= 5; ++raw) {
        ASSERT_TRUE(logLevelFromRaw(raw).has_value());
        EXPECT_EQ(static_cast<std::uint8_t>(*logLevelFromRaw(raw)), raw);
    }
    EXPECT_FALSE(logLevelFromRaw(6).has_value());
    EXPECT_FALSE(logLevelFromRaw(255).has_value());
    std::string letters;
    for (auto level : kAllLogLevels) {
        letters += logLevelLetter(level);
    }
    EXPECT_EQ(letters, "TDIWEF");
}

TEST(LogLevel, Parse) {
    const std::pair<const char*, std::optional<LogLevel>> cases[] = {
        {"t", LogLevel::trace},     {"TRACE", LogLevel::trace},  {"d", LogLevel::debug},
        {"Debug", LogLevel::debug}, {"i", LogLevel::info},       {"info", LogLevel::info},
        {"w", LogLevel::warn},      {"WARNING", LogLevel::warn}, {"warn", LogLevel::warn},
        {"e", LogLevel::error},     {"error", LogLevel::error},  {"F", LogLevel::fatal},
        {"fatal", LogLevel::fatal}, {"verbose", std::nullopt},   {" warn", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseLogLevel(text), expected) << text;
    }
}

TEST(LogLevel, MinimumFromArguments) {
    using Args = std::vector<std::string>;
    const std::pair<Args, LogLevel> cases[] = {
        {{"nerevo", "--log-level=WARNING"}, LogLevel::warn},
        {{"nerevo", "--log-level", "warning"}, LogLevel::warn},
        {{"nerevo", "--log-level", "w"}, LogLevel::warn},
        {{"nerevo", "--log-level"}, LogLevel::info},
        {{"nerevo", "--log-level", "verbose"}, LogLevel::info},
        {{"nerevo"}, LogLevel::info},
        {{"nerevo", "--log-level=debug", "--log-level=error"}, LogLevel::debug},
        {{"nerevo", "--log-level=", "--log-level=error"}, LogLevel::info},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(NerevoLog::minimumLevelFromArguments(args), expected) << args.back();
    }
}

TEST(LogEventFormatter, FieldOrderAndCleaning) {
    EXPECT_EQ(LogEventFormatter::format(LogLevel::info, "nv.app.start.ok",
                                        {{"app", "Foo"}, {"code", "x"}, {"n", ""}, {"code", "y"}}),
              "I  nv.app.start.ok  code=x  code=y  app=Foo");
    EXPECT_EQ(LogEventFormatter::format(LogLevel::warn, "e", {{"v", " a  b\tc "}}),
              "W  e  v=a_b_c");
    EXPECT_EQ(LogEventFormatter::format(LogLevel::warn, "e", {{"v", "   "}}), "W  e  v=");
    // Ideographic space and line breaks are white space too; "=" and quotes stay as they are.
    EXPECT_EQ(
        LogEventFormatter::format(LogLevel::info, "e", {{"v", "甲\u3000乙\n丙"}, {"q", "a=\"b\""}}),
        "I  e  v=甲_乙_丙  q=a=\"b\"");
    EXPECT_EQ(LogEventFormatter::format(LogLevel::error, "", {{"k", "v"}}), "E    k=v");
}

TEST(LogEventFormatter, Message) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb", "I  e  msg=\"a b\""},
        {"\n\r\n\u2028", "I  e  msg=\"\""},
        {"a\r\nb\u0085c\u2029d\x0b"
         "e\x0c"
         "f",
         "I  e  msg=\"a b c d e f\""},
        {"tab\tstays", "I  e  msg=\"tab\tstays\""},
        {"\\\"", "I  e  msg=\"\\\\\\\"\""},
        {"", "I  e"},
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(LogEventFormatter::format(LogLevel::info, "e", {}, message), expected);
    }
}

TEST(LogEventFormatter, RotationEventShape) {
    EXPECT_EQ(LogEventFormatter::format(LogLevel::info, "nv.diag.log.rotate",
                                        {{"max_bytes", "524288"}, {"keep", "2"}}, "m"),
              "I  nv.diag.log.rotate  max_bytes=524288  keep=2  msg=\"m\"");
}

TEST(NerevoLog, StampedLine) {
    // 2026-01-01 00:00:00.007 UTC is 08:00:00.007 in UTC+8.
    const auto date =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1767225600007));
    EXPECT_EQ(NerevoLog::stampLine(date, "I  e"), "2026-01-01 08:00:00.007  I  e\n");
}

TEST(NerevoLog, MinimumLevelGatesFileAndProblems) {
    platform::fake::TemporaryDirectory dir;
    platform::fake::ManualClock clock;
    LogFile file(dir.path() / "Nerevo" / "log.txt");
    RecentProblemLog problems(200);
    const LogSink sink{LogLevel::error, &file, &problems, &clock};

    NerevoLog::emit(sink, LogLevel::warn, "nv.jump.fail", {}, "dropped");
    EXPECT_FALSE(std::filesystem::exists(file.logURL()));
    EXPECT_TRUE(problems.lines().empty());

    NerevoLog::emit(sink, LogLevel::error, "nv.remote.open.fail", {{"code", "E_X"}}, "kept");
    const std::string expected =
        "2026-01-01 08:00:00.000  E  nv.remote.open.fail  code=E_X  msg=\"kept\"\n";
    EXPECT_EQ(readAll(file.logURL()), expected);
    EXPECT_EQ(problems.lines(), std::vector<std::string>{expected});
}

TEST(NerevoLog, OnlyWarnAndAboveAreProblems) {
    platform::fake::TemporaryDirectory dir;
    platform::fake::ManualClock clock;
    LogFile file(dir.path() / "log.txt");
    RecentProblemLog problems(200);
    const LogSink sink{LogLevel::trace, &file, &problems, &clock};
    for (auto level : kAllLogLevels) {
        NerevoLog::emit(sink, level, "e", {}, {});
    }
    const auto lines = problems.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("  W  e"), std::string::npos);
    EXPECT_NE(lines[2].find("  F  e"), std::string::npos);
}
