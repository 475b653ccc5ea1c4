#pragma once

// The desktop's applications: which one is in front, which are running, this program's own
// identity, their windows, and bringing one to the front.

#include "platform/Geometry.h"
#include "platform/Queues.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// One top-level window of an application as the window manager shows it.
struct AppWindow {
    std::uint32_t id = 0; // the client window
    int processId = 0;    // of the client that made it; 0 when unknown
    // _NET_WM_NAME, else WM_NAME; none when it has neither.
    std::optional<std::string> title;
    Rect frame; // display coordinates, without the window manager's decoration
    bool fullScreen = false;
    bool operator==(const AppWindow&) const = default;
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

    // The windows other programs are read through when they offer nothing to Accessibility.
    // Each is asked of the display now and may wait for it: call them off the main thread.
    //
    // The application's top-level windows that are shown (mapped, of the normal type or of
    // none): those made by the process, and, as an application's windows may come from a helper
    // or child process, those whose WM_CLASS instance or class is the StartupWMClass of the
    // application's desktop entry (else the name of the program it starts), ignoring case. In
    // the window manager's order, oldest first.
    virtual std::vector<AppWindow> windowsOf(int processId, std::string_view appId) = 0;
    // The window that is active (the window manager's _NET_ACTIVE_WINDOW, the focused
    // top-level without one); none when none is.
    virtual std::optional<std::uint32_t> activeWindow() = 0;
    // Asks for the window to come to the front and be raised (_NET_ACTIVE_WINDOW from an
    // application, stamped with the display's time now: the user's request that leads here is
    // the latest thing they did); false when the request could not be sent.
    virtual bool activateWindow(std::uint32_t window) = 0;
    // Calls the handler on the main queue each time another application comes to the front,
    // until the token is cancelled.
    virtual CancelToken observeActivation(ActivationHandler handler) = 0;
};

} // namespace nerevo::platform
