#pragma once

// One Qt application object for a whole test program, made on the main thread on first use and
// kept until the program ends.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace nerevo::test {

template <typename App = QCoreApplication>
App& qtApp() {
    static int argc = 1;
    static char name[] = "nerevo-tests";
    static char* argv[] = {name, nullptr};
    static App* app = new App(argc, argv);
    return *app;
}

// Runs the event loop until the condition holds or the time is up; true when it held.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace nerevo::test
