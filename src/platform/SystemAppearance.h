#pragma once

#include "platform/Queues.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace nerevo::platform {

// The desktop's appearance and its reduce-motion setting, as last read. Backends read the desktop
// off the main thread's hot path and publish what they find; reading the cached state is cheap.
class SystemAppearance {
public:
    struct State {
        bool dark = false;         // the desktop prefers a dark appearance
        bool reduceMotion = false; // the desktop turned animations off
        bool operator==(const State&) const = default;
    };
    using ObserverId = std::uint64_t;

    virtual ~SystemAppearance() = default;

    State state() const;
    // Called on the main thread after the state changed. Ids are never 0.
    ObserverId observe(Task onChange);
    void unobserve(ObserverId id);

protected:
    // Stores the state and, when it differs from the one before, tells the observers. Main thread.
    void publish(State state);

private:
    mutable std::mutex mutex_;
    State state_;
    ObserverId next_ = 1;
    std::map<ObserverId, Task> observers_;
};

} // namespace nerevo::platform
