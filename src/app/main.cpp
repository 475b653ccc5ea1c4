#include "core/NerevoLog.h"
#include "recognition/RecognitionSelfTest.h"

#include <iostream>

// Until the tray application exists, a run checks recognition and reports the outcome.
int main() {
    using nerevo::NerevoLog;
    NerevoLog::event(nerevo::LogLevel::info, "nv.app.start.ok", {{"mode", "console"}},
                     "禾鸢已启动");
    std::cout << "禾鸢 (Nerevo): log at " << NerevoLog::logFileURL().string() << "\n";

    const nerevo::RecognitionSelfTest::Outcome outcome = nerevo::RecognitionSelfTest::run();
    std::cout << "识别自检：" << outcome.passed << "/" << outcome.total << " 通过\n";
    for (const std::string& failure : outcome.failures) {
        std::cout << "  失败：" << failure << "\n";
    }

    NerevoLog::event(nerevo::LogLevel::info, "nv.app.exit.ok", {}, {});
    return outcome.passed == outcome.total ? 0 : 1;
}
