#include "core/LogSanitizer.h"

#include <gtest/gtest.h>

using namespace nerevo;

namespace {
// A home folder outside /home so that the $HOME rule is what hides it.
constexpr std::string_view kHome = "/srv/people/lin";
std::string exportText(std::string_view text, bool hash = false) {
    return LogSanitizer::redactForExport(text, hash, kHome);
}
} // namespace

TEST(LogSanitizer, RedactForExport) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"取到   12  个字符  「贵州茅台 600519」 done", "取到 12 个字符「（内容已隐去）」 done"},
        {"触发文本5个字符「abc」", "触发文本 5 个字符「（内容已隐去）」"},
        {"复制到 3 个字符「（内容已隐去）」", "复制到 3 个字符「（内容已隐去）」"},
        {"取到 3 个字符「跨\n行」", "取到 3 个字符「跨\n行」"},
        {"/Users/alice/Library/Logs", "/Users/<home>/Library/Logs"},
        {"/home/bob/.local/share/Nerevo/log.txt", "/home/<home>/.local/share/Nerevo/log.txt"},
        {"path=/srv/people/lin/x and /srv/people/linda",
         "path=/srv/people/<home>/x and /srv/people/linda"},
        {"peer 192.168.1.23 version 1.2.3.4 v1.2.3", "peer 192.168.1.* version 1.2.3.* v1.2.3"},
        {"peer fe80::1c2b:3cff:fe4d:5e6f%eth0 up", "peer fe80:0:0:0:*%eth0 up"},
        {"[2001:db8:85a3::8a2e:370:7334]:25181", "[2001:db8:85a3:0:*]:25181"},
        {"::ffff:192.168.1.5", "0:0:0:0:*"},
        {"loopback ::1 at 10:20:30 std::move", "loopback ::1 at 10:20:30 std::move"},
        {"SH600519 1234567", "SH600519 1234567"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(exportText(input), expected) << input;
    }
}

TEST(LogSanitizer, HashesSixDigitCodesOnlyWhenAsked) {
    const std::string hash = LogSanitizer::shortHash("600519");
    ASSERT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(exportText("SH600519 and 1234567 and 000001", true),
              "SHcode#" + hash + " and 1234567 and code#" + LogSanitizer::shortHash("000001"));
    EXPECT_EQ(exportText("SH600519", false), "SH600519");
}

TEST(LogSanitizer, ShortHashIsSha256Prefix) {
    // SHA-256("abc") = ba7816bf8f01cfea…
    EXPECT_EQ(LogSanitizer::shortHash("abc"), "ba7816bf8f01cfea");
}

TEST(LogSanitizer, RedactReport) {
    const std::pair<std::string, std::string> cases[] = {
        {"例外程序 com.example.secret 和其他", "例外程序（已隐去）"},
        {"例外程序：无", "例外程序：无"},
        {"[自动静音] 某某行情：连续失败 3 次", "[自动静音] （已隐去）：连续失败 3 次"},
        {"[取词] 已忽略：com.foo.bar 在「例外程序」中",
         "[取词] 已忽略：（已隐去） 在「例外程序」中"},
        {"[试一次] 目标: com.example.App-2 成功", "[试一次] 目标: （已隐去） 成功"},
        {"代码 600519", "代码 code#" + LogSanitizer::shortHash("600519")},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(LogSanitizer::redactReport(input), expected) << input;
    }
}

TEST(LogSanitizer, RedactTerms) {
    EXPECT_EQ(LogSanitizer::redactTerms({" 同花顺 ", "同花顺远航版", "x", "同花顺"},
                                        "打开同花顺远航版和同花顺 x"),
              "打开（已隐去）和（已隐去） x");
    EXPECT_EQ(LogSanitizer::redactTerms({"ab"}, "ABab"), "AB（已隐去）");
    EXPECT_EQ(LogSanitizer::redactTerms({}, "text"), "text");
}
