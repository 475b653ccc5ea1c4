#pragma once

// For applications whose selection the accessibility interface never shows: after a drag or a
// double click in another program it tries the text under the pointer, then the clipboard (a
// copy a selection tool made by itself, else a synthetic Ctrl+C). An application found to work
// only through the clipboard is remembered as blind ("Nerevo.axBlindApps"); one is blind from
// the start. A clipboard text that is only what the clipboard held at the press is refused.
// Successes and failures feed the auto-silence list. Captures run one after another on a serial
// queue of their own; everything else is the main thread's.

#include "capture/AutoSilenceList.h"
#include "capture/ClipboardFallback.h"
#include "capture/SelectionObserver.h"
#include "core/KeyNames.h"
#include "core/LogFile.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"
#include "platform/PointerMonitor.h"
#include "platform/Preferences.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nerevo {

// The decisions of one capture once the pointer said a selection may have been made, over what
// they ask of the desktop and what they report, so that every path can be tried alone. Runs on
// the capture queue.
struct MouseUpCapture {
    struct Request {
        std::string bundleId; // the application id, never empty
        std::string appName;  // empty when it has none
        int processId = 0;
        std::int64_t changeCount = 0; // the clipboard's, at the press
        std::string clipboardText;    // the clipboard's text at the press, trimmed
        bool copyEnabled = false;
        bool silenceEnabled = false;
        bool silenced = false;
    };
    // The blind applications learned so far (kept in the preferences) and those tried with the
    // clipboard in this run.
    struct BlindApps {
        std::set<std::string, std::less<>> learned;
        std::set<std::string, std::less<>> tried;
    };
    // What a capture asks of the desktop. The waits and copies block.
    class Desk {
    public:
        virtual ~Desk() = default;
        // The focused element of the application has a selected text.
        virtual bool hasReadableSelection(int processId) = 0;
        virtual std::optional<std::string> textAtPointer() = 0;
        virtual bool isSelectionToolRunning() = 0;
        virtual std::optional<ClipboardFallback::Result>
        waitForCopy(std::int64_t changeCount, platform::Duration timeout) = 0;
        virtual std::optional<ClipboardFallback::Result> copySelection(bool keepPasteboard) = 0;
        virtual std::int64_t changeCount() = 0;
    };
    // What a capture reports, as it happens.
    class Recorder {
    public:
        virtual ~Recorder() = default;
        // A clipboard text refused as stale ("cap_stale_clipboard", "cap_stale_content").
        virtual void skipped(std::string_view code) = 0;
        virtual void succeeded() = 0;
        virtual void failed() = 0;
        // The application has just joined the learned blind ones.
        virtual void learned(const std::set<std::string, std::less<>>& learned) = 0;
        virtual void found(const std::string& text, std::string_view method,
                           std::string_view source) = 0;
    };

    static constexpr std::string_view kMethodPointer = "AXSelectedText（光标处元素）";
    static inline const std::string kMethodFallbackCopy =
        KeyNames::copyKeys() + " + 剪贴板（回退）";
    static constexpr std::string_view kMethodToolCopy = "剪贴板（外部工具复制）";
    static constexpr std::string_view kSourcePointer = "鼠标抬起 · AX 光标处";
    static inline const std::string kSourceClipboard =
        "鼠标抬起 · " + KeyNames::copyKeys() + " 回退";
    static constexpr std::string_view kStaleClipboard = "cap_stale_clipboard";
    static constexpr std::string_view kStaleContent = "cap_stale_content";

    static bool isKnownBlind(std::string_view bundleId);
    static void run(const Request& request, BlindApps& apps, Desk& desk, Recorder& recorder);
};

class MouseUpFallback : public std::enable_shared_from_this<MouseUpFallback> {
public:
    using Event = SelectionObserver::Event;

    static constexpr double minimumDragDistance = 6.0; // points
    static constexpr platform::Duration settleDelay = std::chrono::milliseconds(120);
    static constexpr std::string_view blindAppsKey = "Nerevo.axBlindApps";
    static constexpr std::string_view captureQueueName = "dev.nerevo.mouseup.capture";
    // How long a capture waits to learn whether a password field has the keyboard.
    static constexpr std::chrono::milliseconds secureInputTimeout{300};

    // Everything given must outlive the watcher. Without a queue it makes its own
    // "dev.nerevo.mouseup.capture".
    struct Services {
        platform::PointerMonitor& pointer;
        platform::Accessibility& accessibility;
        platform::Workspace& workspace;
        const platform::Screens& screens;
        platform::Pasteboard& pasteboard;
        ClipboardFallback& fallback;
        platform::Preferences& defaults;
        platform::MainQueue& main;
        const platform::Clock& clock = platform::systemClock();
        platform::SerialQueue* captureQueue = nullptr;
        LogFile* log = nullptr; // the shared log unless given
    };
    static std::shared_ptr<MouseUpFallback> create(Services services);
    ~MouseUpFallback();
    MouseUpFallback(const MouseUpFallback&) = delete;
    MouseUpFallback& operator=(const MouseUpFallback&) = delete;

    // Set by the owner once; held as given, called on the main thread. A missing switch is off.
    std::function<bool()> isAllowed;
    SelectionObserver::IsExcluded isExcluded;
    std::function<bool()> isCopyFallbackEnabled;
    SelectionObserver::OnEvent onEvent;
    AutoSilenceList* autoSilence = nullptr; // shared with the owner
    std::function<bool()> isAutoSilenceEnabled;
    // With the name (else the application id) of an application a failure just silenced.
    std::function<void(const std::string&)> onAutoSilenced;

    void start();
    void stop();
    bool isRunning() const { return running_; }

private:
    struct Capturer;
    struct Reports;
    explicit MouseUpFallback(Services services);

    void onPointer(const platform::PointerButtonEvent& event);
    void check(std::int64_t changeCount);
    bool switchedOn(const std::function<bool()>& flag) const { return flag && flag(); }

    platform::PointerMonitor& pointer_;
    platform::Accessibility& accessibility_;
    platform::Workspace& workspace_;
    platform::Pasteboard& pasteboard_;
    platform::MainQueue& main_;
    const platform::Clock& clock_;
    std::unique_ptr<platform::SerialQueue> ownQueue_;
    platform::SerialQueue& captureQueue_;
    std::shared_ptr<Capturer> capturer_;

    bool running_ = false;
    std::uint64_t run_ = 0; // results of an earlier run are dropped
    platform::Point downPoint_;
    int downClickCount_ = 1;
    std::int64_t downChangeCount_ = 0;
    platform::CancelToken pending_;
};

} // namespace nerevo
