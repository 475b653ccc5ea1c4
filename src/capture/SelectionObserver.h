#pragma once

// Watches the frontmost application and turns the text the user selects there into events:
// the application's change notifications where it sends them, and a poll every 0.4 s for the
// ones that send none. Where the desktop tells of the user's input, the poll runs only while
// the user is at work: for pollActivity after each key or button, after the start and after
// each switch of application (longer than the quiet period, so a selection held back in it is
// still confirmed). Only a user changes a selection: the poll misses nothing while it rests. Every
// read goes through the selection gate; an accepted selection is emitted after a settle delay, read
// again then, so the event carries the selection of the moment the user stopped. It also reads the
// selection when the user copies (the copy trigger). All reads run on one serial queue, whose order
// keeps the baseline read at attaching ahead of any poll; results come back to the main thread and
// are dropped when what they were read for has gone. Main thread only.

#include "capture/ClipboardFallback.h"
#include "capture/SelectionEventGate.h"
#include "capture/SelectionReader.h"
#include "core/KeyNames.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Geometry.h"
#include "platform/InputActivity.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

class SelectionObserver : public std::enable_shared_from_this<SelectionObserver> {
public:
    // One captured selection; the mouse-up fallback makes them too.
    struct Event {
        std::string appName;          // "未知" when the application has no name
        std::string bundleIdentifier; // its application id, "未知" when none
        std::string text;
        std::string method;
        std::string source;
        double elapsedMilliseconds = 0;
        std::optional<platform::Rect> selectionRect; // global points
        bool isEditableField = false;
        bool operator==(const Event&) const = default;
    };
    using OnEvent = std::function<void(const Event&)>;
    using IsExcluded = std::function<bool(const std::optional<std::string>& bundleIdentifier)>;
    using CopyFallback = std::function<std::optional<ClipboardFallback::Result>()>;

    static constexpr std::string_view axQueueName = "dev.nerevo.ax.poll";
    static constexpr platform::Duration pollInterval = std::chrono::milliseconds(400);
    static constexpr platform::Duration pollActivity = std::chrono::seconds(5);
    static constexpr platform::Duration defaultDebounceInterval = std::chrono::milliseconds(250);
    // The copy trigger keeps this many characters of the text it found.
    static constexpr std::size_t copyTextLimit = 200;
    // How long the copy trigger waits to learn whether a password field has the keyboard.
    static constexpr std::chrono::milliseconds secureInputTimeout{300};

    static constexpr std::string_view kSourcePoll = "轮询";
    static constexpr std::string_view kSourceNotification = "AX 通知";
    static inline const std::string kSourceCopy = KeyNames::copyKeys();
    static inline const std::string kMethodCopiedText = KeyNames::copyKeys() + " + 剪贴板";
    static constexpr std::string_view kMethodSyntheticCopy = "兼容模式 + 剪贴板";
    static constexpr std::string_view kMethodOtherProgramsCopy = "剪贴板（App 自己复制）";
    static constexpr std::string_view kUnknown = "未知";
    static constexpr std::string_view kOwnApplication = "前台是禾鸢自身，暂不取词";

    // Everything given must outlive the observer. Without a queue it makes its own
    // "dev.nerevo.ax.poll"; without the user's input it polls all the while.
    struct Services {
        platform::Accessibility& accessibility;
        platform::Workspace& workspace;
        const platform::Screens& screens;
        platform::MainQueue& main;
        const platform::Clock& clock = platform::systemClock();
        platform::SerialQueue* axQueue = nullptr;
        platform::InputActivity* input = nullptr;
    };
    static std::shared_ptr<SelectionObserver> create(Services services);
    ~SelectionObserver();
    SelectionObserver(const SelectionObserver&) = delete;
    SelectionObserver& operator=(const SelectionObserver&) = delete;

    // Set by the owner; held as given, called on the main thread.
    OnEvent onEvent;
    platform::Duration debounceInterval = defaultDebounceInterval;
    IsExcluded isExcluded;
    // Called on the read queue when neither the selection nor the copied text gave anything;
    // it may block there (a synthetic copy). Never called while a password field has the
    // keyboard.
    CopyFallback copyFallback;

    void start();
    void stop();
    // Attaches again to the frontmost application with a fresh gate (after settings changed).
    void reattach();
    // The copy trigger: the frontmost application's selection, else the copied text, else the
    // copy fallback's text, emitted after the settle delay with this source.
    void readFrontmostSelection(const std::string& source,
                                const std::optional<std::string>& copiedText);
    // What to tell the user when reading keeps failing although access is granted.
    std::optional<std::string> staleAuthorizationHint() const;

    bool isRunning() const { return running_; }
    bool isPolling() const { return !pollTimer_.isEmpty(); }
    int notificationCount() const { return notificationCount_; }
    int pollCount() const { return pollCount_; }
    const std::string& lastError() const { return lastError_; }
    platform::AXError lastAXError() const { return lastAXError_; }
    int axFailureStreak() const { return axFailureStreak_; }
    int observedPID() const { return observedPID_; }

private:
    struct Reads;
    explicit SelectionObserver(Services services);

    void attachToFrontmost();
    void attach(const std::optional<platform::RunningApplication>& app);
    void detach();
    void clearAttachment(std::string error);
    std::string nameOf(const platform::RunningApplication& app) const;
    void attachToFocusedElement(const platform::RunningApplication& app);
    void onNotification(const std::string& name, const platform::AXElement& element,
                        std::uint64_t attachment);
    void poll();
    // The poll runs for pollActivity from now.
    void notePollActivity();
    // Whether the poll may rest: the user has done nothing for a while and the next input
    // will be told.
    bool pollMayRest();
    // justRead: the text of the read that accepted the selection.
    void scheduleEmit(const platform::AXElement& element, std::string source,
                      std::chrono::steady_clock::time_point start,
                      std::optional<std::string> justRead);
    void cancelPendingEmit();
    void deliver(Event event);
    Event eventFor(std::string text, std::string method, std::string source,
                   std::chrono::steady_clock::time_point start) const;
    bool isOwn(const platform::RunningApplication& app) const;
    bool excluded(const platform::RunningApplication& app) const;
    bool isAttached(std::uint64_t attachment) const {
        return running_ && attachment == attachment_ && observedPID_ != 0;
    }
    bool frontmostIs(int processId) const;
    void noteFailedRead(platform::AXError code);
    void noteGoodRead();
    SelectionEventGate::TimePoint now() const { return clock_.monotonicNow(); }
    template <typename Work, typename Done>
    void read(Work work, Done done);

    platform::Workspace& workspace_;
    platform::Accessibility& accessibility_;
    platform::MainQueue& main_;
    const platform::Clock& clock_;
    platform::InputActivity* input_;
    std::unique_ptr<platform::SerialQueue> ownQueue_;
    platform::SerialQueue& axQueue_;
    std::shared_ptr<Reads> reads_;

    bool running_ = false;
    int notificationCount_ = 0;
    int pollCount_ = 0;
    std::string lastError_;
    platform::AXError lastAXError_ = platform::AXError::success;
    int axFailureStreak_ = 0;
    std::shared_ptr<platform::AXObserver> observer_;
    int observedPID_ = 0;
    bool needsFocusedAttach_ = false;
    std::optional<platform::AXElement> focusedElement_;
    platform::CancelToken activationToken_;
    platform::CancelToken pollTimer_;
    SelectionEventGate::TimePoint pollActiveUntil_ = SelectionEventGate::distantPast();
    bool waitingForInput_ = false;
    platform::CancelToken pendingEmit_;
    SelectionEventGate gate_;
    bool pollInFlight_ = false;
    bool attachInFlight_ = false;
    bool selectionReadInFlight_ = false;
    // Results carry the values they were started under and count only while these still hold:
    // the run (start/stop), the attachment (each detach), the scheduled emit (each new one and
    // each cancel).
    std::uint64_t run_ = 0;
    std::uint64_t attachment_ = 0;
    std::uint64_t emit_ = 0;
};

} // namespace nerevo
