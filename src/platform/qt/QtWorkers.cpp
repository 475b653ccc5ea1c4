/*
 * Hands tasks to Qt's global thread pool through a queue object without state, so separate queues
 * share the same threads.
 */
#include "platform/qt/QtWorkers.h"

#include <QThreadPool>

namespace nerevo::platform::qt {

namespace {

class GlobalPoolQueue final : public TaskQueue {
public:
    void async(Task task) override { QThreadPool::globalInstance()->start(std::move(task)); }
};

} // namespace

std::unique_ptr<TaskQueue> makeGlobalPoolQueue() {
    return std::make_unique<GlobalPoolQueue>();
}

} // namespace nerevo::platform::qt
