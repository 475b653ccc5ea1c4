#pragma once

// Work off the main thread on the toolkit's global thread pool, each task as soon as a thread
// is free; the pool is waited for when the application object goes.

#include "platform/Queues.h"

#include <memory>

namespace nerevo::platform::qt {

std::unique_ptr<TaskQueue> makeGlobalPoolQueue();

} // namespace nerevo::platform::qt
