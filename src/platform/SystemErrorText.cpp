#include "platform/SystemErrorText.h"

#include <cerrno>

namespace nerevo::platform {

std::string systemErrorPhrase(int errnoValue) {
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足";
    case EACCES:
    case EPERM:
        return "没有权限";
    case EROFS:
        return "磁盘是只读的";
    case ENOENT:
    case ENOTDIR:
        return "文件或文件夹不存在";
    case EEXIST:
        return "文件已经存在";
    case EISDIR:
        return "那里是一个文件夹";
    case ENAMETOOLONG:
        return "路径太长";
    case EFBIG:
        return "文件太大";
    case EIO:
        return "磁盘读写出错";
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case ENOMEM:
        return "内存不足";
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
        return "网络不通";
    case ECONNREFUSED:
        return "服务器拒绝了连接";
    case ECONNRESET:
    case EPIPE:
        return "连接中途断开了";
    case ETIMEDOUT:
        return "连接超时";
    default:
        return "系统错误（" + std::to_string(errnoValue) + "）";
    }
}

std::string systemErrorPhrase(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        return systemErrorPhrase(error.value());
    }
    return "系统错误（" + std::string(error.category().name()) + " " +
           std::to_string(error.value()) + "）";
}

} // namespace nerevo::platform
