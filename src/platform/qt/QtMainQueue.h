#pragma once

#include "platform/Queues.h"

#include <QObject>
#include <memory>

namespace nerevo::platform::qt {

// The main queue on Qt's GUI thread. Create it on that thread once the application object
// exists; tasks may be posted from any thread. Tasks and timers still pending when the queue is
// destroyed never run.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void async(Task task) override;
    CancelToken after(Duration delay, Task task) override;
    CancelToken every(Duration interval, Task task) override;
    bool isCurrent() const override;

private:
    void onMainThread(Task task);
    CancelToken schedule(Duration interval, bool repeating, Task task);
    void startTimer(Duration interval, bool repeating, Task task, CancelToken token);

    std::shared_ptr<std::atomic<bool>> alive_;
    std::unique_ptr<QObject> timers_; // parent of the running timers, on the main thread
};

} // namespace nerevo::platform::qt
