// Start-up in its fixed order, the single-instance guard, the start-up events, the first-run
// window, the notices of start-up, the settings window around a region capture, and exit.

#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceLock.h"
#include "remote/RemoteEngine.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsWindowController.h"
#include "ui/PaperWindow.h"

#include <QWidget>
#include <cmath>

namespace nerevo {

namespace {

std::string orUnknown(const std::string& text) {
    return text.empty() ? "?" : text;
}

} // namespace

void AppDelegate::applicationDidFinishLaunching() {
    if (relaunchFromApplicationsUnderOwnName()) {
        return;
    }
    if (!acquireInstanceLock()) {
        return;
    }
    applyAppearance();
    recordScreens();
    watchScreens();
    watchActivation();
    migrateAutoSilence();
    state_.history = trimmedHistory(std::move(state_.history), settings()->historyLimit);
    historyStore_.save(state_.history);
    createStatusItem();
    if (const auto& notice = store_->pendingLoadNotice()) {
        platform_.main.async([weak = weak(), text = *notice] {
            if (auto self = weak.lock()) {
                self->showSettingsLoadAlert(text);
            }
        });
    }
    updateService_->startUp();
    lexiconUpdater_->setEnabled(settings()->autoUpdateAssets);
    if (platform_.notifications) {
        platform_.notifications->setOnClick(
            [weak = weak()](const platform::UserNotifications::UserInfo& userInfo) {
                if (auto self = weak.lock()) {
                    self->handleNotificationClick(userInfo);
                }
            });
    }
    loadLexicon();
    if (card_) {
        card_->applySettings(*settings());
        jumps_->wireCard();
    }
    applyReturnHotkey(*settings());
    copyMonitor_->applySettings(*settings());
    wireCapture();
    wireRegionOCR();
    regionHotkeyRefresh_ = platform_.main.after(kRegionHotkeyRefreshDelay, [weak = weak()] {
        if (auto self = weak.lock()) {
            self->regionOCR_->refreshRegistration();
        }
    });
    if (regionOCR_->lastError) {
        log("nv.hotkey.fail", {{"code", "hotkey_unavailable"}, {"kind", "ocr"}},
            "框选识别热键不可用：" + *regionOCR_->lastError);
    }
    // The services now hold the current record; later records are pushed into them.
    lastPushed_ = settings();
    started_ = true;
    startCaptureIfTrusted();
    startTrustWatch();
    logStartup();
    if (!platform_.defaults.flag(kWelcomeSeenKey).value_or(false)) {
        platform_.main.async([weak = weak()] {
            if (auto self = weak.lock()) {
                self->showWelcomeWindow();
            }
        });
    }
    observeDuplicateLaunchesAndTheme();
    remote_->setUpRemoteEngine();
}

void AppDelegate::applicationWillTerminate() {
    // Quitting with the welcome open counts as having seen it.
    if (welcomeWindow_) {
        welcomeWindow_->close();
    }
    remote_->stop();
    updateService_->installOnQuit();
    log("nv.app.exit.ok");
}

bool AppDelegate::relaunchFromApplicationsUnderOwnName() {
    return false;
}

bool AppDelegate::acquireInstanceLock() {
    const bool afterRelaunch = platform_.defaults.flag(kRelaunchAfterRenameKey).value_or(false);
    platform_.defaults.remove(kRelaunchAfterRenameKey);

    const auto& runtimeDir = platform_.paths.runtimeDir;
    InstanceLock::Outcome outcome = InstanceLock::acquire(
        InstanceLock::lockPath(runtimeDir, platform_.instanceName),
        afterRelaunch ? kRelaunchLockAttempts : 1, kRelaunchLockPause, platform_.sleep);
    switch (outcome.state) {
    case InstanceLock::Outcome::State::acquired:
        instanceLock_ = std::move(outcome.lock);
        return true;
    case InstanceLock::Outcome::State::unavailable:
        log("nv.app.instance.skip", {{"code", "app_lock_unavailable"}},
            "锁文件不可用，跳过单开检查。");
        return true;
    case InstanceLock::Outcome::State::heldElsewhere:
        break;
    }
    std::error_code ec;
    platform::sendLocalSignal(InstanceLock::signalPath(runtimeDir, platform_.instanceName),
                              InstanceLock::duplicateLaunchMessage, ec);
    platform_.tellUser(std::string(kAlreadyRunningLine));
    platform_.main.async(platform_.quit);
    return false;
}

void AppDelegate::recordScreens() {
    const auto layout = platform_.screens.layout();
    screenWatchSignature_ = screenSignature(layout.screens());
    log("nv.ui.dpi.state", {{"screens", std::to_string(layout.screens().size())},
                            {"signature", screenWatchSignature_}});
}

void AppDelegate::migrateAutoSilence() {
    if (platform_.defaults.flag(kAutoSilenceMigratedKey).value_or(false)) {
        return;
    }
    platform_.defaults.setFlag(kAutoSilenceMigratedKey, true);
    autoSilence_->unsilence("com.tencent.xinWeChat");
    log("nv.app.migrate.ok", {{"code", "app_silence_migrated"}},
        "0.1.18 首次启动：已解除微信的历史静音记录。");
}

void AppDelegate::createStatusItem() {
    statusItem_ = platform_.makeStatusItem();
    statusItem_->setOnClick([weak = weak()](const platform::StatusItemClick& click) {
        if (auto self = weak.lock()) {
            self->statusItemClicked(click);
        }
    });
    refreshStatusItem();
    statusItem_->show();
    if (!statusItem_->isTrayAvailable()) {
        platform_.tellUser(std::string(kNoTrayLine));
    }
}

void AppDelegate::loadLexicon() {
    recognition_->ensureLoaded();
    if (const auto& problem = recognition_->loadProblem()) {
        platform_.systemLog.write("禾鸢：股票词库加载失败 " + *problem);
    }
}

void AppDelegate::applyReturnHotkey(const AppSettings& record) {
    if (!jumpReturn_) {
        return;
    }
    jumpReturn_->setBinding(
        HotkeyBinding::resolve(record.returnHotkeyBinding, record.ocrRegionHotkeyBinding)
            .returnJump);
    jumpReturn_->setEnabled(record.returnHotkey);
}

void AppDelegate::wireCapture() {
    std::weak_ptr<CaptureFlow> capture = capture_;
    auto onEvent = [capture](const SelectionObserver::Event& event) {
        if (auto flow = capture.lock()) {
            flow->handleSelectionEvent(event);
        }
    };
    auto isExcluded = [capture](const std::optional<std::string>& bundleIdentifier) {
        auto flow = capture.lock();
        return flow && flow->isExcluded(bundleIdentifier);
    };
    observer_->debounceInterval = std::chrono::duration_cast<platform::Duration>(
        std::chrono::duration<double>(settings()->selectionDelay));
    observer_->isExcluded = isExcluded;
    observer_->onEvent = onEvent;
    // Called on the observer's read queue, which the delegate drains before these go.
    observer_->copyFallback =
        [store = store_.get(),
         fallback = clipboardFallback_.get()]() -> std::optional<ClipboardFallback::Result> {
        if (!store->snapshot()->copyFallbackEnabled) {
            return std::nullopt;
        }
        return fallback->copySelection(false);
    };
    copyMonitor_->setOnCopy([capture](const ClipboardCopyMonitor::CopiedContent& content) {
        if (auto flow = capture.lock()) {
            flow->handleCopiedContent(content);
        }
    });
    if (mouseFallback_) {
        mouseFallback_->isAllowed = [weak = weak()] {
            auto self = weak.lock();
            return self && !self->state_.isPaused;
        };
        mouseFallback_->isExcluded = isExcluded;
        mouseFallback_->isCopyFallbackEnabled = [weak = weak()] {
            auto self = weak.lock();
            return self && self->settings()->copyFallbackEnabled;
        };
        mouseFallback_->autoSilence = autoSilence_.get();
        mouseFallback_->isAutoSilenceEnabled = [weak = weak()] {
            auto self = weak.lock();
            return self && self->settings()->autoSilenceEnabled;
        };
        mouseFallback_->onAutoSilenced = [capture](const std::string& appName) {
            if (auto flow = capture.lock()) {
                flow->handleAutoSilenced(appName);
            }
        };
        mouseFallback_->onEvent = onEvent;
    }
}

void AppDelegate::wireRegionOCR() {
    std::weak_ptr<CaptureFlow> capture = capture_;
    regionOCR_->onText = [capture](const std::string& text,
                                   const std::optional<platform::Rect>& region) {
        if (auto flow = capture.lock()) {
            flow->handleRegionText(text, region);
        }
    };
    regionOCR_->onNotice = [capture](const std::string& title, const std::string& message,
                                     bool permission) {
        if (auto flow = capture.lock()) {
            flow->handleRegionNotice(title, message, permission);
        }
    };
    const HotkeyBinding binding = regionOCRBinding(*settings());
    const std::string stored = binding.storedText();
    if (stored != settings()->ocrRegionHotkeyBinding) {
        store_->update([&stored](AppSettings& record) { record.ocrRegionHotkeyBinding = stored; });
    }
    regionOCR_->setBinding(binding);
    regionOCR_->setEnabled(settings()->ocrRegionEnabled);
    regionOCR_->suspendHostWindows = [weak = weak()] {
        if (auto self = weak.lock()) {
            self->hideSettingsWindowForCapture();
        }
    };
    regionOCR_->resumeHostWindows = [weak = weak()] {
        if (auto self = weak.lock()) {
            self->restoreSettingsWindowAfterCapture();
        }
    };
}

void AppDelegate::startCaptureIfTrusted() {
    lastTrusted_ = platform_.accessibility.isTrusted();
    if (lastTrusted_) {
        copyMonitor_->start();
        observer_->start();
    }
    // Untrusted, the trust watch starts the rest once access is granted.
    updateMouseFallback(lastTrusted_);
}

void AppDelegate::startTrustWatch() {
    trustWatch_.cancel();
    const auto check = [weak = weak()] {
        if (auto self = weak.lock()) {
            self->checkAccessibilityTrust();
        }
    };
    // Where the desktop tells of a change the trust is not asked for every few seconds.
    trustWatch_ = platform_.accessibility.observeTrust(check);
    if (trustWatch_.isEmpty()) {
        trustWatch_ = platform_.main.every(kTrustCheckInterval, check);
    }
}

void AppDelegate::observeDuplicateLaunchesAndTheme() {
    std::error_code ec;
    // Only the holder of the lock may clear a socket it finds and listen there.
    duplicateLaunchListener_ =
        !instanceLock_
            ? nullptr
            : platform::LocalSignalListener::listen(
                  InstanceLock::signalPath(platform_.paths.runtimeDir, platform_.instanceName),
                  std::string(InstanceLock::duplicateLaunchMessage), platform_.main,
                  [weak = weak()] {
                      if (auto self = weak.lock()) {
                          self->showDuplicateLaunchNotice();
                      }
                  },
                  ec);
    if (platform_.systemAppearance) {
        themeObserver_ = platform_.systemAppearance->observe([weak = weak()] {
            if (auto self = weak.lock()) {
                self->handleThemeChange();
            }
        });
    }
}

void AppDelegate::logStartup() {
    const ProgramIdentity& identity = platform_.identity;
    std::string lexicon;
    if (const auto& problem = recognition_->loadProblem()) {
        lexicon = "不可用（" + *problem + "）";
    } else {
        lexicon = recognition_->version() + "（" +
                  std::to_string(recognition_->lexiconEntryCount().value_or(0)) + " 条）";
    }
    const std::string executable = identity.executable.string();
    log("nv.app.start.ok",
        {{"version", orUnknown(identity.version)},
         {"build", orUnknown(identity.build)},
         {"access", platform_.accessibility.isTrusted() ? "已授权" : "未授权"},
         {"lexicon", lexicon},
         {"launch_at_login", identity.launchAtLogin ? "已启用" : "未启用"},
         {"display_name", orUnknown(identity.displayName)},
         {"bundle_name", orUnknown(identity.bundleName)},
         {"bundle_dir", orUnknown(identity.executable.parent_path().filename().string())},
         {"exe_name", orUnknown(identity.executable.filename().string())},
         {"running_name", orUnknown(identity.runningName)}},
        "exe " + orUnknown(executable) + "｜显示名 " + orUnknown(identity.displayName) + " / " +
            orUnknown(identity.bundleName));
    log("nv.update.state", {}, updateService_->statusLine());
    const AppSettingsStore::Snapshot record = settings();
    if (!record->excludedApps.empty()) {
        log("nv.cap.excluded.count", {{"count", std::to_string(record->excludedApps.size())}},
            "例外程序数量（名称与 bundleID 不写日志）");
    }
    if (const auto silenced = autoSilence_->silencedApps(); !silenced.empty()) {
        log("nv.cap.silence.count", {{"count", std::to_string(silenced.size())}},
            "自动静音数量（bundleID 不写日志）");
    }
}

void AppDelegate::showWelcomeWindow() {
    if (!platform_.windows) {
        return;
    }
    const double scale = settings()->uiScaleFactor();
    if (welcomeWindow_ && std::abs(welcomeScale_.value_or(0) - scale) > 0.001) {
        welcomeWindow_->close();
        welcomeWindow_.reset();
    }
    if (!welcomeWindow_) {
        welcomeWindow_ = platform_.windows->makeWelcomeWindow(
            scale,
            {.onTryDemo =
                 [weak = weak()] {
                     if (auto self = weak.lock()) {
                         self->showDemoFromWelcome();
                     }
                 },
             .onOpenSettings =
                 [weak = weak()] {
                     if (auto self = weak.lock()) {
                         self->settingsWiring_->openSettingsWindow();
                     }
                 },
             .onRequestPermission =
                 [weak = weak()] {
                     auto self = weak.lock();
                     if (!self || self->platform_.accessibility.isTrusted()) {
                         return;
                     }
                     if (self->platform_.defaults.flag(kAccessibilityAskedKey).value_or(false)) {
                         self->settingsWiring_->openAccessibilityPane();
                         return;
                     }
                     self->platform_.defaults.setFlag(kAccessibilityAskedKey, true);
                     // X11 has no permission prompt to show; the trust watch sees a grant when
                     // it comes.
                 },
             .onClose =
                 [weak = weak()] {
                     if (auto self = weak.lock()) {
                         self->platform_.defaults.setFlag(kWelcomeSeenKey, true);
                     }
                 }});
        if (!welcomeWindow_) {
            return;
        }
        welcomeScale_ = scale;
    }
    welcomeWindow_->showWindow();
}

void AppDelegate::showDemoFromWelcome() {
    // The centre of the window, 100 points lower; else the pointer.
    if (const auto frame = welcomeWindow_ ? welcomeWindow_->frame() : std::nullopt) {
        commands_->previewCard({frame->x + frame->width / 2, frame->y + frame->height / 2 - 100});
        return;
    }
    commands_->previewCard(platform_.screens.pointerLocation().value_or(platform::Point{}));
}

void AppDelegate::showSettingsLoadAlert(const std::string& notice) {
    platform_.alerts.runModal({"设置没有读出来", notice, {"好"}, platform::Alert::Style::warning});
}

void AppDelegate::showDuplicateLaunchNotice() {
    if (!card_) {
        return;
    }
    CardNotice notice;
    notice.title = "禾鸢已经在运行";
    notice.message = "多开会让取词监听和「回到刚才的窗口」热键重复生效，也会挤占托盘；"
                     "这次启动的实例已退出，当前这个继续工作。";
    notice.buttonTitle = "知道了";
    card_->showNotice(notice);
}

void AppDelegate::hideSettingsWindowForCapture() {
    QWidget* window = settingsWindow() ? settingsWindow()->window() : nullptr;
    if (window && window->isVisible()) {
        settingsHiddenForCapture_ = true;
        window->hide();
    }
}

void AppDelegate::restoreSettingsWindowAfterCapture() {
    if (!settingsHiddenForCapture_) {
        return;
    }
    settingsHiddenForCapture_ = false;
    if (QWidget* window = settingsWindow() ? settingsWindow()->window() : nullptr) {
        // Back in front, without taking the focus from the application the capture returned it
        // to.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        window->raise();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

} // namespace nerevo
