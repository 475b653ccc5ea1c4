#include "capture/RegionOCRController.h"

#include "platform/Paths.h"

#include <algorithm>
#include <array>

namespace nerevo {

using namespace std::chrono_literals;
using platform::Rect;

namespace {

constexpr std::string_view kKind = "ocr";
constexpr std::array kReassertDelays{50ms, 200ms, 500ms};
constexpr auto kCaptureDelay = 80ms;
constexpr auto kFocusReturnDelay = 150ms;

} // namespace

std::shared_ptr<RegionOCRController> RegionOCRController::create(Dependencies dependencies) {
    return std::shared_ptr<RegionOCRController>(new RegionOCRController(dependencies));
}

RegionOCRController::RegionOCRController(Dependencies dependencies)
    : d_(dependencies)
    , logFile_(dependencies.log ? *dependencies.log : NerevoLog::sharedFile()) {}

RegionOCRController::~RegionOCRController() {
    unregisterHotKey();
    closeOverlays();
    resumeIfSuspended();
}

void RegionOCRController::setEnabled(bool enabled) {
    if (enabled == isEnabled) {
        return;
    }
    isEnabled = enabled;
    if (enabled) {
        registerHotKey();
        return;
    }
    unregisterHotKey();
    closeOverlays();
    // Switching off leaves the focus where it is.
    resumeIfSuspended();
}

void RegionOCRController::setBinding(const HotkeyBinding& newBinding) {
    const HotkeyBinding next = newBinding.isMouse() ? HotkeyBinding::defaultRegionOCR : newBinding;
    if (next == binding) {
        return;
    }
    binding = next;
    if (isEnabled) {
        registerHotKey();
    }
}

void RegionOCRController::refreshRegistration() {
    if (isEnabled) {
        registerHotKey();
    }
}

void RegionOCRController::keySeenFree() {
    if (isEnabled && !registered_) {
        registerHotKey();
    }
}

std::chrono::milliseconds RegionOCRController::retryDelay(int retry) {
    std::chrono::milliseconds delay = 800ms;
    for (int i = 1; i < retry && delay < kSteadyRetryInterval; ++i) {
        delay *= 2;
    }
    return std::min<std::chrono::milliseconds>(delay, kSteadyRetryInterval);
}

// A new round of attempts: the first now, then retries until one works.
void RegionOCRController::registerHotKey() {
    retriesMade_ = 0;
    attemptRegistration();
}

void RegionOCRController::attemptRegistration() {
    unregisterHotKey();
    const std::string combo = binding.displayText();
    const auto keyCode = binding.keyCode();
    if (binding.isMouse() || !keyCode) {
        lastError = std::string(kNotComboError);
        log("nv.hotkey.register.fail",
            {{"code", "hotkey_not_combo"}, {"kind", std::string(kKind)}});
        return;
    }
    const platform::HotkeyStatus status = d_.hotkeys.registerHotkey(
        *keyCode, binding.modifiers, kHotkeyId, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->handleHotKeyEvent();
            }
        });
    if (status == platform::HotkeyStatus::ok) {
        lastError.reset();
        registered_ = true;
        log("nv.hotkey.register", {{"kind", std::string(kKind)}, {"combo", combo}});
        return;
    }
    const std::string code = std::to_string(platform::statusCode(status));
    lastError = combo + " 注册失败（" + code + "）";
    // The steady retries that follow the back-off fail quietly: one line every half minute
    // would say nothing new.
    if (retriesMade_ <= kBackoffRetries) {
        log("nv.hotkey.register.fail", {{"code", "hotkey_register_failed"},
                                        {"kind", std::string(kKind)},
                                        {"combo", combo},
                                        {"status", code}});
    }
    scheduleRegistrationRetry();
}

void RegionOCRController::scheduleRegistrationRetry() {
    hotkeyRetry_.cancel();
    hotkeyRetry_ = {};
    // Past the back-off every wait is the steady one.
    retriesMade_ = std::min(retriesMade_ + 1, kBackoffRetries + 1);
    hotkeyRetry_ = d_.main.after(retryDelay(retriesMade_), [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->attemptRegistration();
        }
    });
}

void RegionOCRController::unregisterHotKey() {
    hotkeyRetry_.cancel();
    hotkeyRetry_ = {};
    if (registered_) {
        d_.hotkeys.unregisterHotkey(kHotkeyId);
        registered_ = false;
    }
}

void RegionOCRController::handleHotKeyEvent() {
    log("nv.hotkey.trigger.ok", {{"kind", std::string(kKind)}, {"combo", binding.displayText()}});
    beginSelection();
}

void RegionOCRController::beginSelection() {
    if (!overlayWindows_.empty()) {
        if (std::any_of(overlayWindows_.begin(), overlayWindows_.end(),
                        [](const auto& window) { return window->isVisible(); })) {
            return;
        }
        // Left-over windows that are no longer on screen.
        closeOverlays();
        resumeIfSuspended();
    }
    if (isEnabled && !registered_) {
        registerHotKey();
    }
    if (d_.capture.hasCaptureAccess()) {
        showOverlays();
        return;
    }
    if (permissionProbeInFlight_) {
        return;
    }
    permissionProbeInFlight_ = true;
    d_.capture.probeAccess([weak = weak_from_this()](bool succeeded) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->permissionProbeInFlight_ = false;
        if (succeeded) {
            self->log("nv.ocr.screen.ok", {{"code", "ocr_preflight_false"}});
            self->showOverlays();
            return;
        }
        const bool preflight = self->d_.capture.preflightAccess();
        self->log("nv.ocr.screen.fail",
                  {{"code", "ocr_probe_failed"}, {"preflight", preflight ? "true" : "false"}},
                  self->d_.capture.lastProbeError());
        self->d_.capture.requestAccess();
        self->notice(kPermissionTitle, self->permissionGuidance(), true);
    });
}

void RegionOCRController::showOverlays() {
    previousApp_ = d_.workspace.frontmostApplication();
    if (!hostWindowsSuspended_) {
        hostWindowsSuspended_ = true;
        if (suspendHostWindows) {
            suspendHostWindows();
        }
    }
    keyMonitor_ = true;
    d_.overlay.setKeyMonitor([weak = weak_from_this()](std::uint32_t keyCode) {
        if (keyCode != kEscapeKeyCode) {
            return false;
        }
        if (const auto self = weak.lock()) {
            self->closeOverlays();
            self->restorePreviousApp();
        }
        return true;
    });
    const platform::ScreenLayout layout = d_.screens.layout();
    for (const platform::Screen& screen : layout.screens()) {
        RegionOverlayHost::Handlers handlers;
        handlers.onFinish = [weak = weak_from_this()](const Rect& region) {
            if (const auto self = weak.lock()) {
                self->finishSelection(region);
            }
        };
        handlers.onCancel = [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->closeOverlays();
                self->restorePreviousApp();
            }
        };
        overlayWindows_.push_back(d_.overlay.openWindow(screen.frame, std::move(handlers)));
    }
    // Making the first window key activates this application as well.
    reassertOverlays();
    for (const auto delay : kReassertDelays) {
        d_.main.after(delay, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->reassertOverlays();
            }
        });
    }
}

// Against the previously active application taking the focus back while the overlay comes up.
void RegionOCRController::reassertOverlays() {
    if (overlayWindows_.empty()) {
        return;
    }
    overlayWindows_.front()->makeKey();
    for (const auto& window : overlayWindows_) {
        window->orderFront();
    }
}

void RegionOCRController::closeOverlays() {
    if (keyMonitor_) {
        keyMonitor_ = false;
        d_.overlay.setKeyMonitor({});
    }
    // The windows may be closed from inside one of their own handlers: take them out first.
    auto windows = std::move(overlayWindows_);
    overlayWindows_.clear();
    for (const auto& window : windows) {
        window->close();
    }
}

void RegionOCRController::finishSelection(const Rect& region) {
    closeOverlays();
    // The overlay leaves the screen before the screen is captured.
    d_.main.after(kCaptureDelay, [weak = weak_from_this(), region] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->d_.capture.capture(region, [weak, region](ScreenCaptureResult result) {
            if (const auto self = weak.lock()) {
                self->handleCaptureResult(std::move(result), region);
            }
        });
    });
}

void RegionOCRController::handleCaptureResult(ScreenCaptureResult result, const Rect& region) {
    if (const auto* failure = std::get_if<ScreenCaptureFailure>(&result)) {
        restorePreviousApp();
        switch (failure->kind) {
        case ScreenCaptureFailure::Kind::permissionDenied:
            notice(kPermissionTitle, permissionGuidance(), true);
            break;
        case ScreenCaptureFailure::Kind::noDisplay:
            notice(kFailureTitle, std::string(kNoDisplayMessage), false);
            break;
        case ScreenCaptureFailure::Kind::failed:
            notice(kFailureTitle, "没能截取这块区域：" + failure->reason + "。请再试一次。", false);
            break;
        }
        return;
    }
    // The controller is held from here until the text is delivered.
    d_.recognition.async([self = shared_from_this(),
                          image = std::move(std::get<platform::Image>(result)), region]() mutable {
        auto output =
            TextOCR::recognizeImage(self->d_.recognizer, image, TextOCR::defaultLanguages());
        platform::MainQueue& main = self->d_.main;
        // The last reference goes on the main thread, never here.
        main.async([self = std::move(self), output = std::move(output), region] {
            self->deliverText(output, region);
        });
    });
}

void RegionOCRController::deliverText(const std::optional<TextOCR::Output>& output,
                                      const Rect& region) {
    if (output && !output->text.empty()) {
        if (onText) {
            onText(output->text, region);
        }
        d_.main.after(kFocusReturnDelay,
                      [self = shared_from_this()] { self->restorePreviousApp(); });
        return;
    }
    restorePreviousApp();
    notice(kFailureTitle, std::string(kNoTextMessage), false);
}

void RegionOCRController::restorePreviousApp() {
    resumeIfSuspended();
    if (!previousApp_) {
        return;
    }
    if (previousApp_->appId == d_.workspace.currentApplication().appId ||
        previousApp_->isTerminated) {
        return;
    }
    const auto running = d_.workspace.runningApplications();
    const bool stillRunning =
        std::any_of(running.begin(), running.end(), [&](const platform::RunningApplication& app) {
            return app.processId == previousApp_->processId && !app.isTerminated;
        });
    if (!stillRunning) {
        return;
    }
    d_.workspace.activate(previousApp_->processId);
    previousApp_.reset();
}

void RegionOCRController::resumeIfSuspended() {
    if (!hostWindowsSuspended_) {
        return;
    }
    hostWindowsSuspended_ = false;
    if (resumeHostWindows) {
        resumeHostWindows();
    }
}

std::string RegionOCRController::permissionGuidance() const {
    return "框选识别要截取屏幕区域，但系统没有把「屏幕录制」给到当前这个 App。\n"
           "请到 系统设置 › 隐私与安全性 › 屏幕录制 打开「禾鸢」（" +
           platform::executablePath().string() +
           "）。\n"
           "若列表里的「禾鸢」已经打开却仍报这个错，说明旧授权条目已失效："
           "选中它点「−」删掉，再点「+」添加当前这个 App 并打开开关。\n"
           "系统若提示「退出并重新打开」，照做一次再按 " +
           binding.displayText() + "；这是系统强制要求，不能跳过。";
}

void RegionOCRController::notice(std::string_view title, const std::string& message,
                                 bool permission) {
    if (onNotice) {
        onNotice(std::string(title), message, permission);
    }
}

void RegionOCRController::log(std::string_view event, const LogFields& fields,
                              std::string_view message) {
    NerevoLog::event(LogLevel::info, event, fields, message, logFile_);
}

} // namespace nerevo
