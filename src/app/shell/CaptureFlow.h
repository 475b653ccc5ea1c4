#pragma once

// Every captured text ends here: a selection, a Ctrl+C copy, the text of a copied image and the
// text of a framed region. One routine drops repeats within 1.5 s, recognises, filters by the
// user's not-this-one marks, writes the summary line and the events, and shows the card or
// hands one hit to a direct jump; text that finds nothing may fall back to recognising the
// image that came with the copy. Copied images are read one at a time on the recognition
// queue; a result older than the newest capture is dropped. Main thread only.

#include "app/shell/ShellCard.h"
#include "app/shell/ShellState.h"
#include "appsettings/AppSettingsStore.h"
#include "capture/ClipboardCopyMonitor.h"
#include "capture/ClipboardImageDeduplicator.h"
#include "capture/SelectionObserver.h"
#include "capture/TextOCR.h"
#include "core/KeyNames.h"
#include "core/LogFile.h"
#include "core/Required.h"
#include "core/UsageStats.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/TextRecognizer.h"
#include "platform/Workspace.h"
#include "recognition/RecognitionService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nerevo {

class CaptureFlow : public std::enable_shared_from_this<CaptureFlow> {
public:
    static constexpr std::size_t kSelectionLimit = 200;
    static constexpr std::size_t kRecognisedTextLimit = 4000;
    static constexpr std::size_t kSummaryPrefix = 12;
    static constexpr std::chrono::milliseconds kRepeatWindow{1500};

    static constexpr std::string_view kRegionApp = "屏幕区域";
    static constexpr std::string_view kRegionSource = "框选识别";
    static inline const std::string kCopySource = KeyNames::copyKeys();
    static inline const std::string kFallbackImageSource =
        KeyNames::copyKeys() + " · 正文未命中回退图片";
    static inline const std::string kClipboardImageSource = KeyNames::copyKeys() + " · 剪贴板图片";

    struct Services {
        AppSettingsStore& settings;
        RecognitionService& recognition;
        // None: hits are recognised and counted but shown nowhere.
        ShellCard* card;
        platform::Accessibility& accessibility;
        platform::Workspace& workspace;
        const platform::Screens& screens;
        platform::TextRecognizer& textRecognizer;
        platform::SerialQueue& ocrQueue;
        platform::MainQueue& main;
        const platform::Clock& clock;
        UsageStats& usage;
        ClipboardImageDeduplicator& seenImages;
        LogFile& log;
        ShellState& state;
    };
    // What the flow asks of the rest of the shell; every one must be wired.
    struct Hooks {
        // The selection observer's copy trigger: it delivers back a selection event.
        Required<void(const std::string& source, const std::optional<std::string>& copied)>
            readFrontmostSelection;
        Required<void(const StockHit&)> jumpDirectly;
        Required<void(bool unthrottled)> refreshPanels;
        Required<void()> refreshStatusItem;
        Required<void(const std::string&)> setStatusToolTip;
        Required<void()> refreshSilencedApps;
        // The desktop's screen recording settings (the region notice's button).
        Required<void()> openScreenRecordingPane;
    };

    static std::shared_ptr<CaptureFlow> create(Services services, Hooks hooks);
    ~CaptureFlow();
    CaptureFlow(const CaptureFlow&) = delete;
    CaptureFlow& operator=(const CaptureFlow&) = delete;

    // The capture services' handlers.
    void handleSelectionEvent(const SelectionObserver::Event& event);
    void handleCopiedContent(const ClipboardCopyMonitor::CopiedContent& content);
    void handleRegionText(const std::string& text, const std::optional<platform::Rect>& region);
    void handleRegionNotice(const std::string& title, const std::string& message,
                            bool offersSettings);
    void handleAutoSilenced(const std::string& appName);
    // Whether an application id is on the user's exception list (none is not).
    bool isExcluded(const std::optional<std::string>& bundleIdentifier) const;

    // The routine every capture feeds.
    void handleCapturedText(const std::string& text, const std::string& appName,
                            const std::string& source,
                            const std::optional<platform::Point>& pointer,
                            const std::optional<platform::Rect>& selection, bool fromImage,
                            bool allowsKeyboard);

    std::int64_t ocrSerial() const { return ocrSerial_; }
    bool hasPendingFallbackImage() const { return pendingImage_ != nullptr; }

private:
    CaptureFlow(Services services, Hooks hooks);

    struct Recognition {
        std::uint64_t serial = 0;
        std::string hash; // empty: not known
        std::string appName;
        std::string source;
        std::optional<platform::Rect> selection;
    };

    void startClipboardOCR(const ClipboardImage& image, std::optional<std::string> hash,
                           const std::string& appName, const std::string& source,
                           const std::optional<platform::Rect>& selection);
    void cancelClipboardOCR();
    void finishClipboardOCR(const Recognition& recognition,
                            const std::optional<TextOCR::Output>& output);
    void log(std::string_view event, const LogFields& fields, std::string_view message = {});
    std::optional<platform::Point> pointer() const;
    bool isOwn(const std::optional<std::string>& bundleIdentifier) const;

    Services s_;
    Hooks hooks_;

    std::string lastHandledText_;
    std::string lastHandledSource_;
    std::optional<std::chrono::steady_clock::time_point> lastHandledAt_;
    ClipboardImage pendingImage_;
    std::optional<std::string> pendingHash_;
    std::int64_t ocrSerial_ = 0;
    std::shared_ptr<platform::TextRecognitionRequest> activeRequest_;
    platform::CancelToken activeOperation_;
};

} // namespace nerevo
