#include "core/NerevoLog.h"

#include <iostream>

int main() {
    using nerevo::NerevoLog;
    NerevoLog::event(nerevo::LogLevel::info, "nv.app.start.ok", {{"mode", "console"}},
                     "禾鸢已启动");
    std::cout << "禾鸢 (Nerevo): log at " << NerevoLog::logFileURL().string() << "\n";
    NerevoLog::event(nerevo::LogLevel::info, "nv.app.exit.ok", {}, {});
    return 0;
}
