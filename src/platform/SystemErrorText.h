#pragma once

// What an error of the operating system means to the user, in the user's language. The system's
// own text is English: it goes to the log, never into a message.

#include <string>
#include <system_error>

namespace nerevo::platform {

// A short Chinese phrase without a final full stop ("磁盘空间不足", "没有权限"), for building
// into a sentence: one for each error a user can meet and act on (a full disk, a missing
// permission, a read-only disk, a file or folder that is not there, no network …), and
// "系统错误（<number>）" for any other.
std::string systemErrorPhrase(const std::error_code& error);
// The same for an errno value.
std::string systemErrorPhrase(int errnoValue);

} // namespace nerevo::platform
