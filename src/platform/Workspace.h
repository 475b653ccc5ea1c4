#pragma once

// The desktop's applications: which one is in front, which are running, this program's own
// identity, and bringing one to the front.

#include "platform/Queues.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nerevo::platform {

struct RunningApplication {
    int processId = 0;
    // The desktop entry id (its file name without ".desktop"), else the window class; empty
    // when neither is known.
    std::string appId;
    // The name users see, in Chinese where the entry has one; empty when none is known.
    std::string localizedName;
    bool isTerminated = false;
    // Its desktop entry is in the TerminalEmulator category: Ctrl+C there interrupts a job.
    bool isTerminalEmulator = false;
    bool operator==(const RunningApplication&) const = default;
};

// The answers come from what the backend last saw of the desktop, so every call is cheap and
// safe on any thread.
class Workspace {
public:
    using ActivationHandler = std::function<void(const RunningApplication&)>;
    virtual ~Workspace() = default;

    // The application whose window is active; none when no window is.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Every application with a window on the desktop, each once.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // This program.
    virtual RunningApplication currentApplication() const = 0;
    // The process of the active window as the desktop tells it now rather than as last seen,
    // for a caller about to act on the answer (a key about to be typed into it). May wait for
    // the display: call off the main thread. None when no window is active. Without a fresher
    // source, the frontmost application's.
    virtual std::optional<int> frontmostProcessId() {
        const auto app = frontmostApplication();
        return app ? std::optional(app->processId) : std::nullopt;
    }
    // Asks for the application's most recent window to come to the front; false when it has
    // none or the request could not be sent.
    virtual bool activate(int processId) = 0;
    // Calls the handler on the main queue each time another application comes to the front,
    // until the token is cancelled.
    virtual CancelToken observeActivation(ActivationHandler handler) = 0;
};

} // namespace nerevo::platform
