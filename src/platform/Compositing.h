#pragma once

#include <functional>

namespace nerevo::platform {

// Whether a compositing manager draws the desktop. With one, a window may be translucent and
// cast its own shadow; without one, what a window leaves transparent shows black, so it is cut
// to its shape and opaque instead.
class CompositingMonitor {
public:
    using Handler = std::function<void(bool composited)>;
    virtual ~CompositingMonitor() = default;
    // Tells the handler on the main queue whether one runs, once as soon as the display has
    // answered and again at every change (a compositing manager started or stopped), until
    // stop(); false when the display cannot say.
    virtual bool start(Handler handler) = 0;
    // Answers still queued for the main thread are dropped.
    virtual void stop() = 0;
};

} // namespace nerevo::platform
