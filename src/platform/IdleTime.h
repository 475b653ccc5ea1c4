#pragma once

#include <functional>

namespace nerevo::platform {

// How long the user has left every input device alone (keyboard, pointer, any other source).
class IdleTime {
public:
    virtual ~IdleTime() = default;
    // The completion runs on the main queue with the seconds since the last input event; 0
    // when the system cannot tell. The answer is read off the main thread.
    virtual void secondsSinceLastInput(std::function<void(double)> completion) = 0;
};

} // namespace nerevo::platform
