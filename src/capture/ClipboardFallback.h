#pragma once

// Text through the clipboard for applications that do not show their selection otherwise:
// a synthetic Ctrl+C into the frontmost application with the user's clipboard put back
// afterwards, or a wait for a program that copies every selection on its own. While either
// runs, and for a grace time after, clipboard changes are this program's doing, and the copy
// monitor passes them by.

#include "platform/Clock.h"
#include "platform/KeyInput.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace nerevo {

class ClipboardFallback {
public:
    struct Result {
        std::string text; // as read, never empty
        double elapsedMilliseconds = 0;
        bool didAutoCopy = false; // another program copied it (waitForCopy)
    };
    using Sleep = std::function<void(platform::Duration)>;
    // The calling thread's real sleep, the default.
    static void sleepFor(platform::Duration duration);

    static constexpr platform::Duration defaultCopyTimeout = std::chrono::milliseconds(350);
    static constexpr platform::Duration defaultWaitTimeout = std::chrono::milliseconds(500);
    static constexpr platform::Duration ownCopyGrace = std::chrono::milliseconds(800);
    // Text is read up to this much; a selection worth recognising is far shorter.
    static constexpr std::size_t kTextLimit = 1024 * 1024;

    // Everything given must outlive the fallback. The sleeps go through `sleep`, so that tests
    // move a manual clock instead.
    ClipboardFallback(platform::Pasteboard& pasteboard, platform::KeyPoster& keys,
                      const platform::Workspace& workspace,
                      const platform::Clock& clock = platform::systemClock(), Sleep sleep = {});

    // Posts Ctrl+C to the frontmost application, waits up to the timeout for the clipboard to
    // change and returns its text; unless keepPasteboard, the clipboard from before is put
    // back. None, with nothing posted, when the frontmost application is a terminal emulator
    // or (unless keepPasteboard) the clipboard could not be saved whole. Blocks the caller for
    // up to about a second; call on a background queue.
    std::optional<Result> copySelection(bool keepPasteboard,
                                        platform::Duration timeout = defaultCopyTimeout);
    // Posts nothing; waits up to the timeout for the change count to differ from the one
    // given and returns the new text, leaving the clipboard as the other program set it.
    std::optional<Result> waitForCopy(std::int64_t changeCount,
                                      platform::Duration timeout = defaultWaitTimeout);

    bool isOwnCopyInFlight() const;
    // Whether the last own copy ended less than this long ago.
    bool ownCopyEnded(platform::Duration within) const;

private:
    void beginOwnCopy();
    void endOwnCopy();
    std::int64_t waitForChange(std::int64_t from, platform::Duration timeout);
    std::int64_t settle();
    std::optional<std::string> readText();
    bool matchesSnapshot(const platform::PasteboardSnapshot& saved);
    bool restore(const platform::PasteboardSnapshot& saved, std::int64_t expectedCount);
    void postCopyKeys();
    double millisecondsSince(std::chrono::steady_clock::time_point start) const;

    platform::Pasteboard& pasteboard_;
    platform::KeyPoster& keys_;
    const platform::Workspace& workspace_;
    const platform::Clock& clock_;
    Sleep sleep_;

    mutable std::mutex ownCopyLock_;
    int ownCopiesInFlight_ = 0;
    std::chrono::steady_clock::time_point lastOwnCopyEndedAt_ =
        std::chrono::steady_clock::time_point::min();
    std::mutex keysLock_;
};

} // namespace nerevo
