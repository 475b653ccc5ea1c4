#pragma once

#include "capture/RegionOverlayHost.h"
#include "capture/ScreenRegionCapture.h"
#include "capture/TextOCR.h"
#include "core/HotkeyBinding.h"
#include "core/NerevoLog.h"
#include "platform/GlobalHotkeys.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/TextRecognizer.h"
#include "platform/Workspace.h"
#include "ui/base/PaperKeys.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

// The screen-region text road: the region hot key opens a dimmed overlay on every screen, the
// user drags a rectangle, its image is captured and its text recognised off the main thread,
// and the text goes to the app shell with the rectangle. Problems reach the user as notices.
// While the overlay is up the shell's own windows are hidden; afterwards they come back and
// the application that was in front before gets the focus again. Main thread only.
class RegionOCRController : public std::enable_shared_from_this<RegionOCRController> {
public:
    struct Dependencies {
        platform::GlobalHotkeys& hotkeys;
        platform::Workspace& workspace;
        const platform::Screens& screens;
        ScreenRegionCapture& capture;
        platform::TextRecognizer& recognizer;
        RegionOverlayHost& overlay;
        platform::MainQueue& main;
        // Where recognition runs: the shell's queue for user-initiated work.
        platform::TaskQueue& recognition;
        LogFile* log = nullptr; // the shared log file unless given
    };

    static constexpr platform::HotkeyId kHotkeyId{platform::kHotkeySignature, 2};
    // A failed registration is retried with a doubling wait this many times, then every
    // kSteadyRetryInterval for as long as it fails: the program that held the key may let it go.
    static constexpr int kBackoffRetries = 8;
    static constexpr std::chrono::seconds kSteadyRetryInterval{30};
    static constexpr std::uint32_t kEscapeKeyCode = PaperKey::escape;

    static constexpr std::string_view kNotComboError = "框选识别热键只支持键盘组合";
    static constexpr std::string_view kPermissionTitle = "需要「屏幕录制」权限";
    static constexpr std::string_view kFailureTitle = "框选识别失败";
    static constexpr std::string_view kNoDisplayMessage =
        "没有找到可截取的显示器，请确认屏幕没有处于完全关闭状态。";
    static constexpr std::string_view kNoTextMessage =
        "这块区域里没有可识别的文字。换个位置或放大后再试。";

    static std::shared_ptr<RegionOCRController> create(Dependencies dependencies);
    ~RegionOCRController();
    RegionOCRController(const RegionOCRController&) = delete;
    RegionOCRController& operator=(const RegionOCRController&) = delete;

    // Recognised text that is not empty, as recognition returned it, and the region in global
    // points; the rectangle is always there.
    std::function<void(const std::string& text, const std::optional<platform::Rect>& region)>
        onText;
    // A title, a message, and whether the notice is about the capture permission.
    std::function<void(const std::string& title, const std::string& message, bool permission)>
        onNotice;
    std::function<void()> suspendHostWindows;
    std::function<void()> resumeHostWindows;
    // Writing these two has no side effect; the shell calls setBinding and setEnabled.
    HotkeyBinding binding = HotkeyBinding::defaultRegionOCR;
    bool isEnabled = false;
    // Why the last registration failed; none after one that worked.
    std::optional<std::string> lastError;

    void setEnabled(bool enabled);
    // A mouse binding becomes the default: this hot key is a key combination only.
    void setBinding(const HotkeyBinding& newBinding);
    void refreshRegistration();
    // The key was seen free (the settings' recorder took it): a registration that failed is
    // tried again at once, as a new round.
    void keySeenFree();

    std::string permissionGuidance() const;
    // The wait before retry n (from 1): 0.8 s, doubling, at most 30 s (kSteadyRetryInterval).
    static std::chrono::milliseconds retryDelay(int retry);

    bool isRegistered() const { return registered_; }
    bool hostWindowsSuspended() const { return hostWindowsSuspended_; }
    bool permissionProbeInFlight() const { return permissionProbeInFlight_; }
    bool retryPending() const { return !hotkeyRetry_.isEmpty() && !hotkeyRetry_.isCancelled(); }
    const std::optional<platform::RunningApplication>& previousApp() const { return previousApp_; }

private:
    explicit RegionOCRController(Dependencies dependencies);

    void registerHotKey();
    void attemptRegistration();
    void scheduleRegistrationRetry();
    void unregisterHotKey();
    void handleHotKeyEvent();
    void beginSelection();
    void showOverlays();
    void reassertOverlays();
    void closeOverlays();
    void finishSelection(const platform::Rect& region);
    void handleCaptureResult(ScreenCaptureResult result, const platform::Rect& region);
    void deliverText(const std::optional<TextOCR::Output>& output, const platform::Rect& region);
    void restorePreviousApp();
    void resumeIfSuspended();
    void notice(std::string_view title, const std::string& message, bool permission);
    void log(std::string_view event, const LogFields& fields, std::string_view message = {});

    Dependencies d_;
    LogFile& logFile_;
    bool registered_ = false;
    platform::CancelToken hotkeyRetry_;
    int retriesMade_ = 0;
    std::vector<std::unique_ptr<RegionOverlayHost::Window>> overlayWindows_;
    bool keyMonitor_ = false;
    std::optional<platform::RunningApplication> previousApp_;
    bool hostWindowsSuspended_ = false;
    bool permissionProbeInFlight_ = false;
};

} // namespace nerevo
