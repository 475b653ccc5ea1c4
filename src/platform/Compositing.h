#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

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

// What the program's one monitor last said, for every window that follows it: none opens a
// connection of its own to ask. Main thread only.
class CompositingState {
public:
    using ObserverId = std::uint64_t;

    CompositingState() = default;
    ~CompositingState();
    CompositingState(const CompositingState&) = delete;
    CompositingState& operator=(const CompositingState&) = delete;

    // False until the monitor answered, and where it cannot.
    bool composited() const { return composited_; }
    // Starts the monitor, whose answers are this state's from now on; it is stopped when the
    // state goes.
    void follow(std::unique_ptr<CompositingMonitor> monitor);
    // A compositing manager started or stopped: every observer hears of it.
    void set(bool composited);
    // Told of every change, until unobserve; ids are never 0. An observer may unobserve itself
    // or another while it is told.
    ObserverId observe(std::function<void(bool composited)> onChange);
    void unobserve(ObserverId id);

private:
    bool composited_ = false;
    ObserverId next_ = 1;
    std::map<ObserverId, std::function<void(bool)>> observers_;
    std::unique_ptr<CompositingMonitor> monitor_;
};

} // namespace nerevo::platform
