#include "platform/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>

namespace nerevo::platform::qt {

namespace {

// Never early: a delay is rounded up to whole milliseconds.
std::chrono::milliseconds timerInterval(Duration d) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(d, Duration::zero()));
    return std::min(ms, std::chrono::milliseconds(INT_MAX));
}

} // namespace

QtMainQueue::QtMainQueue()
    : alive_(std::make_shared<std::atomic<bool>>(true))
    , timers_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() {
    alive_->store(false);
}

void QtMainQueue::onMainThread(Task task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    // The application object outlives the queue, so a task posted late finds the flag down.
    QMetaObject::invokeMethod(
        app,
        [alive = alive_, task = std::move(task)] {
            if (alive->load()) {
                task();
            }
        },
        Qt::QueuedConnection);
}

void QtMainQueue::async(Task task) {
    onMainThread(std::move(task));
}

CancelToken QtMainQueue::after(Duration delay, Task task) {
    return schedule(delay, false, std::move(task));
}

CancelToken QtMainQueue::every(Duration interval, Task task) {
    return schedule(interval, true, std::move(task));
}

CancelToken QtMainQueue::schedule(Duration interval, bool repeating, Task task) {
    CancelToken token = CancelToken::make();
    if (isCurrent()) {
        startTimer(interval, repeating, std::move(task), token);
    } else {
        // Timers belong to the thread that runs them.
        onMainThread([this, interval, repeating, task = std::move(task), token]() mutable {
            startTimer(interval, repeating, std::move(task), token);
        });
    }
    return token;
}

void QtMainQueue::startTimer(Duration interval, bool repeating, Task task, CancelToken token) {
    if (token.isCancelled()) {
        return;
    }
    auto* timer = new QTimer(timers_.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(timerInterval(interval));
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, repeating, task = std::move(task), token] {
                         if (token.isCancelled()) {
                             timer->stop();
                             timer->deleteLater();
                             return;
                         }
                         if (!repeating) {
                             timer->deleteLater();
                         }
                         task();
                     });
    timer->start();
}

bool QtMainQueue::isCurrent() const {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace nerevo::platform::qt
