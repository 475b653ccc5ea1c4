#pragma once

// One Qt application object for a whole test program, made on the main thread on first use and
// kept until the program ends.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace nerevo::test {

// Every case of a program must ask for the same kind (or a narrower one than the first made):
// Qt has one application object, and a case that found a narrower one than it needs would fail
// or pass by the order the cases run in.
template <typename App = QCoreApplication>
App& qtApp() {
    static int argc = 1;
    static char name[] = "nerevo-tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new App(argc, argv);
    }
    auto* app = qobject_cast<App*>(QCoreApplication::instance());
    if (app == nullptr) {
        std::fprintf(stderr, "qtApp: a %s is wanted, but the program already made a %s\n",
                     App::staticMetaObject.className(),
                     QCoreApplication::instance()->metaObject()->className());
        std::abort();
    }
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
