// What the user reads of an operating-system error: Chinese for the cases one meets, never the
// system's English.

#include "platform/SystemErrorText.h"

#include <cerrno>
#include <future>

#include <gtest/gtest.h>

namespace nerevo::platform {
namespace {

TEST(SystemErrorTextTest, EachErrorAUserMeetsHasAChinesePhrase) {
    struct Case {
        std::error_code error;
        std::string phrase;
    };
    const Case cases[] = {
        {std::make_error_code(std::errc::no_space_on_device), "磁盘空间不足"},
        {std::error_code(EDQUOT, std::system_category()), "磁盘空间不足"},
        {std::make_error_code(std::errc::permission_denied), "没有权限"},
        {std::make_error_code(std::errc::operation_not_permitted), "没有权限"},
        {std::make_error_code(std::errc::read_only_file_system), "磁盘是只读的"},
        {std::make_error_code(std::errc::no_such_file_or_directory), "文件或文件夹不存在"},
        {std::make_error_code(std::errc::network_unreachable), "网络不通"},
        {std::make_error_code(std::errc::host_unreachable), "网络不通"},
        {std::make_error_code(std::errc::file_too_large), "文件太大"},
        // Anything else names its number, and no English.
        {std::error_code(ENOTTY, std::generic_category()),
         "系统错误（" + std::to_string(ENOTTY) + "）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemErrorPhrase(c.error), c.phrase) << c.error.message();
        EXPECT_EQ(systemErrorPhrase(c.error.value()), c.phrase) << c.error.message();
    }
    EXPECT_EQ(systemErrorPhrase(std::make_error_code(std::future_errc::broken_promise)),
              "系统错误（future " + std::to_string(int(std::future_errc::broken_promise)) + "）");
}

} // namespace
} // namespace nerevo::platform
