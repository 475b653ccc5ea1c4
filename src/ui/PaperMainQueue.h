#pragma once

#include "platform/Queues.h"

#include <memory>

namespace nerevo::PaperMainQueue {

// The queue the kit's controls defer their work to: the end of a key press, the scale dots'
// commit check, the help button's delays. The application's Qt main queue, made on first use on
// the GUI thread, unless another was set (tests step a manual one).
platform::MainQueue& shared();
std::shared_ptr<platform::MainQueue> sharedPointer();
// None brings back the Qt main queue.
void setShared(std::shared_ptr<platform::MainQueue> queue);

} // namespace nerevo::PaperMainQueue
