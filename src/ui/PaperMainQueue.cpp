#include "ui/PaperMainQueue.h"

#include "platform/qt/QtMainQueue.h"

#include <QCoreApplication>

namespace nerevo::PaperMainQueue {

namespace {

std::shared_ptr<platform::MainQueue>& current() {
    static std::shared_ptr<platform::MainQueue> queue;
    return queue;
}

// The Qt queue's timers must go while the application object still runs them.
void releaseDefault() {
    if (dynamic_cast<platform::qt::QtMainQueue*>(current().get())) {
        current().reset();
    }
}

} // namespace

platform::MainQueue& shared() {
    return *sharedPointer();
}

std::shared_ptr<platform::MainQueue> sharedPointer() {
    std::shared_ptr<platform::MainQueue>& queue = current();
    if (!queue) {
        queue = std::make_shared<platform::qt::QtMainQueue>();
        static const bool registered = (qAddPostRoutine(releaseDefault), true);
        (void)registered;
    }
    return queue;
}

void setShared(std::shared_ptr<platform::MainQueue> queue) {
    current() = std::move(queue);
}

} // namespace nerevo::PaperMainQueue
