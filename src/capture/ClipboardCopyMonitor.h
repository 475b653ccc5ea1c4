#pragma once

// Watches the clipboard for copies the user makes in other applications and reports each as
// text, an image for text recognition, or both. It scans on a serial queue of its own each time
// the display tells of a change; where the display tells of none, it polls every 0.3 s on the
// main queue instead. Changes caused by this program's own synthetic copies are passed by.
// Main thread only.

#include "appsettings/AppSettings.h"
#include "capture/ClipboardFallback.h"
#include "capture/ClipboardImageReader.h"
#include "core/LogFile.h"
#include "platform/ImageDecoder.h"
#include "platform/Pasteboard.h"
#include "platform/Queues.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nerevo {

class ClipboardCopyMonitor : public std::enable_shared_from_this<ClipboardCopyMonitor> {
public:
    // Never both absent; imageHash is there exactly when image is.
    struct CopiedContent {
        std::optional<std::string> text; // trimmed, not empty
        ClipboardImage image;
        std::optional<std::string> imageHash;
    };
    using OnCopy = std::function<void(const CopiedContent&)>;

    static constexpr platform::Duration pollInterval = std::chrono::milliseconds(300);
    // Some programs put the text on the clipboard shortly after the image.
    static constexpr platform::Duration lateTextWait = std::chrono::milliseconds(350);
    static constexpr std::string_view scanQueueName = "dev.nerevo.clipboard.scan";
    // What a password manager marks its copies with; such a copy is never reported.
    static constexpr std::string_view secretHintType = "x-kde-passwordManagerHint";

    // Everything given must outlive the monitor. Without a scan queue it makes its own.
    struct Services {
        platform::Pasteboard& pasteboard;
        const platform::ImageDecoder& decoder;
        const ClipboardFallback& fallback;
        platform::MainQueue& main;
        platform::SerialQueue* scanQueue = nullptr;
        ClipboardFallback::Sleep sleep = {};
        LogFile* log = nullptr; // the shared log unless given
    };
    static std::shared_ptr<ClipboardCopyMonitor> create(Services services);
    ~ClipboardCopyMonitor();
    ClipboardCopyMonitor(const ClipboardCopyMonitor&) = delete;
    ClipboardCopyMonitor& operator=(const ClipboardCopyMonitor&) = delete;

    void setOnCopy(OnCopy onCopy) { onCopy_ = std::move(onCopy); }
    // Stores the record; starts or stops watching when one of the two switches changed.
    void applySettings(const AppSettings& settings);
    // (Re)starts watching while either switch is on; what is on the clipboard now is never
    // reported.
    void start();
    void stop();
    bool isWatching() const { return !timer_.isEmpty() || !changes_.isEmpty(); }
    // Watching by the display's notices rather than by the poll.
    bool isListening() const { return !changes_.isEmpty(); }

private:
    struct Scanner;
    explicit ClipboardCopyMonitor(Services services);
    void tick();
    void finish(std::optional<CopiedContent> content, int generation);

    platform::Pasteboard& pasteboard_;
    platform::MainQueue& main_;
    std::unique_ptr<platform::SerialQueue> ownQueue_;
    platform::SerialQueue& scanQueue_;
    std::shared_ptr<Scanner> scanner_;
    OnCopy onCopy_;
    AppSettings settings_;
    platform::CancelToken timer_;
    platform::CancelToken changes_;
    bool scanInFlight_ = false;
    // A change was told while a scan ran: one more scan follows it.
    bool rescan_ = false;
    int generation_ = 0;
};

} // namespace nerevo
