#pragma once

#include "platform/Queues.h"

namespace nerevo::platform {

// Tells when the user next presses a key or presses or releases a mouse button, in any program.
// It watches only until it has told, so that typing costs nothing while no one asks.
class InputActivity {
public:
    virtual ~InputActivity() = default;
    // Calls the handler once on the main queue at the next such input, in place of a handler
    // given before; false when the display cannot tell.
    virtual bool notifyOnNextInput(Task handler) = 0;
    // The handler given last is not called, even when its input came already.
    virtual void cancel() = 0;
};

} // namespace nerevo::platform
