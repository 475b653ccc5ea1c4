#include "ui/PaperMainQueue.h"

#include "platform/qt/QtMainQueue.h"

namespace nerevo::PaperMainQueue {

namespace {

std::shared_ptr<platform::MainQueue>& current() {
    static std::shared_ptr<platform::MainQueue> queue;
    return queue;
}

} // namespace

platform::MainQueue& shared() {
    return *sharedPointer();
}

std::shared_ptr<platform::MainQueue> sharedPointer() {
    std::shared_ptr<platform::MainQueue>& queue = current();
    if (!queue) {
        queue = std::make_shared<platform::qt::QtMainQueue>();
    }
    return queue;
}

void setShared(std::shared_ptr<platform::MainQueue> queue) {
    current() = std::move(queue);
}

} // namespace nerevo::PaperMainQueue
