#pragma once

#include "core/LogLevel.h"

#include <string>
#include <string_view>

namespace nerevo {

struct LogEventFormatter {
    // The body of one line: letter, event, "code" fields, other fields, msg="…", joined by two
    // spaces. Field values lose their white space runs to "_"; the message is escaped and kept
    // on one line. Empty values and an empty message are left out.
    static std::string format(LogLevel level, std::string_view event, const LogFields& fields,
                              std::string_view message = {});
};

} // namespace nerevo
