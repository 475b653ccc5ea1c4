/*
 * Builds the settings window on the first open, keeps it for the wiring's lifetime and refreshes
 * it on each later open. Its callbacks lead back here through weak pointers, then on to the hooks
 * or to this class's own methods. The services and hooks are held from construction; the updaters
 * are filled in afterwards and have to arrive before that first open. A request for region
 * recognition without permission goes to the desktop first, then to the window if there is one,
 * then to the card as a notice.
 */
#include "app/shell/SettingsWiring.h"

#include "app/shell/AppDelegate.h"
#include "settings/SettingsDetailSheet.h"
#include "ui/PaperWindow.h"

namespace nerevo {

// The constructor is private, so the wiring can only be made inside a shared_ptr. weak_from_this()
// depends on that: without an owning shared_ptr it gives an empty pointer and the callbacks would
// do nothing.
std::shared_ptr<SettingsWiring> SettingsWiring::create(Services services, Hooks hooks) {
    return std::shared_ptr<SettingsWiring>(
        new SettingsWiring(std::move(services), std::move(hooks)));
}

SettingsWiring::SettingsWiring(Services services, Hooks hooks)
    : s_(std::move(services))
    , hooks_(std::move(hooks)) {}

// These go into the stored services, which are copied when the window is built; a later call does
// not reach a window that already exists.
void SettingsWiring::setUpdaters(std::weak_ptr<UpdateService> updates,
                                 std::weak_ptr<LexiconAutoUpdater> lexicon) {
    s_.window.updateService = std::move(updates);
    s_.window.lexiconUpdater = std::move(lexicon);
}

void SettingsWiring::openSettingsWindow() {
    if (!window_) {
        // Each runs while the wiring is there.
        std::weak_ptr<SettingsWiring> weak = weak_from_this();
        // Takes a pointer to a hook member, so one lambda serves all the plain void hooks. The
        // capture is weak because the wiring owns the window: a strong one kept there would hold
        // the wiring alive through its own member.
        auto hook = [weak](Required<void()> Hooks::*which) {
            return [weak, which] {
                if (auto self = weak.lock()) {
                    (self->hooks_.*which)();
                }
            };
        };
        auto own = [weak](void (SettingsWiring::*member)()) {
            return [weak, member] {
                if (auto self = weak.lock()) {
                    (self.get()->*member)();
                }
            };
        };
        // A link to a panel the desktop's settings do not have is not offered.
        auto pane = [this, &own](std::string_view name,
                                 void (SettingsWiring::*open)()) -> std::function<void()> {
            // Asked once, while the window is built. An empty function stands for no link.
            if (!s_.hasSystemSettingsPane(name)) {
                return {};
            }
            return own(open);
        };
        SettingsWindowServices services = s_.window;
        services.openAccessibilityPane =
            pane(kAccessibilityPane, &SettingsWiring::openAccessibilityPane);
        services.openScreenRecordingPane =
            pane(kScreenRecordingPane, &SettingsWiring::openScreenRecordingPane);
        window_ = std::make_unique<SettingsWindow>(
            s_.settings,
            SettingsWindowCallbacks{
                // The window has written its record into the store already; it shows it, so
                // it is not reloaded.
                .onChange =
                    [weak](const AppSettings&) {
                        if (auto self = weak.lock()) {
                            // An empty change with no reload: the hook is told to apply what the
                            // store already holds.
                            self->hooks_.applySettings({}, false);
                        }
                    },
                .onClearHistory = hook(&Hooks::clearHistory),
                .onExportDiagnostics = hook(&Hooks::exportDiagnostics),
                .onRegionOCRPermissionNeeded =
                    own(&SettingsWiring::handleRegionOCRPermissionNeeded),
                .onOpenRemote = hook(&Hooks::openPairingWindow),
                .onRegionHotkeyFree = hook(&Hooks::regionHotkeyFree),
            },
            services);
        window_->controller().peerTargetAvailabilityProvider = [weak] {
            const auto self = weak.lock();
            return self ? self->hooks_.peerTargetAvailability() : PeerTargetAvailability::hidden();
        };
        window_->controller().peerSummaryProvider =
            [weak]() -> std::optional<std::pair<std::string, std::string>> {
            const auto self = weak.lock();
            return self ? self->hooks_.peerSummary() : std::nullopt;
        };
    }
    // Runs on the first open too, so a new window and a kept one both show the store's current
    // record.
    window_->applySettings(*s_.settings.snapshot());
    window_->showWindow();
}

void SettingsWiring::pairedPeerDidChange() {
    if (window_) {
        window_->controller().applyStoredSettings();
    }
}

void SettingsWiring::handleRegionOCRPermissionNeeded() {
    s_.screenCapture.requestAccess();
    // The window may never have been opened; the request above and the notice below do not depend
    // on it.
    if (window_) {
        window_->markAwaitingScreenRecordingGrant();
    }
    if (!s_.card) {
        return;
    }
    // Read from the current record, so the notice names the keys the user has set now.
    const std::string keys = AppDelegate::regionOCRBinding(*s_.settings.snapshot()).displayText();
    CardNotice notice;
    notice.title = "框选识别需要「屏幕录制」权限";
    notice.message = "打开后按 " + keys + " 框选一块区域就能识别。" +
                     "也可以到 设置 › 如果它不灵 › 屏幕录制 里重新检查。";
    notice.buttonTitle = "打开系统设置";
    // The notice can outlast this call, so its button looks the wiring up again when pressed.
    notice.action = [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->openScreenRecordingPane();
        }
    };
    s_.card->showNotice(notice);
}

void SettingsWiring::openAccessibilityPane() {
    s_.openSystemSettings(kAccessibilityPane);
}

void SettingsWiring::openScreenRecordingPane() {
    s_.openSystemSettings(kScreenRecordingPane);
}

} // namespace nerevo
