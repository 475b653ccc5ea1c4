#include "platform/SystemLog.h"

#include <string>

#include <syslog.h>

namespace nerevo::platform {

namespace {

class Syslog final : public SystemLog {
public:
    Syslog() { ::openlog("nerevo", LOG_PID, LOG_USER); }
    void write(std::string_view line) override {
        const std::string text(line);
        ::syslog(LOG_USER | LOG_ERR, "%s", text.c_str());
    }
};

} // namespace

SystemLog& systemLog() {
    // Kept for the life of the process: late writers never find it gone.
    static Syslog* log = new Syslog;
    return *log;
}

} // namespace nerevo::platform
