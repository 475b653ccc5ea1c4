#pragma once

// Looking into the target application through the accessibility interface: its main window,
// a sign-in page, a quote screen, the search field, the focus and the texts it shows. Every
// walk is bounded by a depth, an element budget or a deadline (compared before each child and
// each read), so that a large or hung application cannot stall a jump. Calls block for the
// elements' messaging time-outs: run them off the main thread. A program that offers nothing
// to Accessibility is looked at through its windows on the desktop instead: their titles, and
// what the screen shows of them.

#include "jump/JumpProbe.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace nerevo::JumpProbe {

using Deadline = std::chrono::steady_clock::time_point;

// The answers of one run's reads, for a later walk of the same run to take again instead of
// asking the application: the page crosses the bus once for the sign-in scan and the baseline.
// Only answers are kept (a value, no value, not supported); a read that failed or timed out is
// asked again. For one thread.
class ReadCache {
public:
    platform::AXResult read(platform::Accessibility& accessibility,
                            const platform::AXElement& element, std::string_view attribute);
    // After something that may have changed the page.
    void clear() { answers_.clear(); }

private:
    std::map<std::tuple<int, std::string, std::string>, platform::AXResult> answers_;
};

// What the walks read with, and the clock their deadlines are on.
struct Inspection {
    platform::Accessibility& accessibility;
    const platform::Clock& clock;
    // When set, what was read through it before is not asked again.
    ReadCache* reads = nullptr;
};
inline Inspection inspectionOf(const Desktop& desktop) {
    return {desktop.accessibility, desktop.clock};
}

// Messaging time-outs: an application and each element of a walk; a window and the focused
// element.
inline constexpr std::chrono::milliseconds kElementTimeout{300};
inline constexpr std::chrono::milliseconds kWindowTimeout{1000};

// The application element of the process, with the element time-out.
platform::AXElement applicationElement(int processId);
// An attribute as text; an error, no value or a value of another type is none.
std::optional<std::string> readText(const Inspection& in, const platform::AXElement& element,
                                    std::string_view attribute);

// How a program's window is looked into: over Accessibility, element by element, or as the
// desktop shows it (X11: its title and frame, its page read from the screen), where the
// program is on no accessibility bus.
enum class Road { accessibility, x11 };
// "atspi", "x11": how the log names it.
std::string_view toRaw(Road road);

// The window a jump goes into.
struct MainWindow {
    Road road = Road::accessibility;
    platform::AXElement element{0, {}}; // on the accessibility road
    platform::AppWindow window;         // on the X11 road
    // On the X11 road: all the program's windows, of which the active one must be.
    std::vector<std::uint32_t> windows;
    std::optional<std::string> title; // none when it cannot be read
};

// The main window of the target's process: over Accessibility wherever the program has a
// window there, else the largest of its windows on the desktop (Workspace::windowsOf, the
// first among equals). None when it shows neither.
std::optional<MainWindow> findMainWindow(const Desktop& desktop, const Inspection& in,
                                         const Target& target, int processId);

// The largest of the application's windows (the first among equals); none without windows.
std::optional<platform::AXElement> mainWindow(const Inspection& in,
                                              const platform::AXElement& application);
std::optional<platform::AXElement> focusedElement(const Inspection& in,
                                                  const platform::AXElement& application);
// What a page shows that may say it is a sign-in page.
struct SignInSigns {
    std::string title; // of the window
    bool passwordField = false;
    int inputs = 0;
    std::vector<std::string> buttonTitles{};
    std::vector<std::string> pageTexts{};
};
// Why the signs look like a sign-in page; none when they do not.
std::optional<std::string> signInReasonOf(const SignInSigns& signs);
// Why the window looks like a sign-in page; none when it does not.
std::optional<std::string> signInReason(const Inspection& in, const platform::AXElement& window,
                                        Deadline deadline);
// Appends the texts the element and its descendants show (inputs left out), at most budget
// elements deep-first.
void collectTexts(const Inspection& in, const platform::AXElement& element, int budget,
                  Deadline deadline, std::vector<std::string>& texts);
// "table" or "search" when the element holds a quote screen.
std::optional<std::string> findQuoteScreen(const Inspection& in, const platform::AXElement& element,
                                           Deadline deadline);
std::optional<platform::AXElement>
findSearchField(const Inspection& in, const platform::AXElement& element, Deadline deadline);
// Whether typing must not start with the focus on an element of this role holding this value.
bool typingGuardBlocks(std::string_view role, std::string_view value, bool isTested);
// Whether the running application of the target shows a window full screen (the window
// manager's state, or one at least the primary screen's size less 2 in both directions), its
// windows taken as findMainWindow takes them.
bool hasFullScreenWindow(const Desktop& desktop, const Target& target);

} // namespace nerevo::JumpProbe
