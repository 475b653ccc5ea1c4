#include "app/shell/PanelsFlow.h"

#include "ui/base/SettingsLayoutMetrics.h"

#include <cmath>

namespace nerevo {

std::shared_ptr<PanelsFlow> PanelsFlow::create(Services services, Hooks hooks) {
    return std::shared_ptr<PanelsFlow>(new PanelsFlow(std::move(services), std::move(hooks)));
}

PanelsFlow::PanelsFlow(Services services, Hooks hooks)
    : s_(std::move(services))
    , hooks_(std::move(hooks)) {}

bool PanelsFlow::closedJustNow(const TrayPanelWindow& panel) const {
    const auto closed = panel.lastClosedAt();
    return closed && s_.clock.monotonicNow() - *closed < kReopenGuard;
}

void PanelsFlow::handleStatusItemClick(const platform::StatusItemClick& click) {
    const auto now = s_.clock.monotonicNow();
    if (lastActivationAt_ && now - *lastActivationAt_ <= kClickGap) {
        return;
    }
    lastActivationAt_ = now;
    const bool console = click.kind == platform::StatusItemClick::Kind::context ||
                         (click.kind == platform::StatusItemClick::Kind::trigger && click.control);
    if (console) {
        toggleConsole();
    } else {
        toggleRecentJumps();
    }
}

void PanelsFlow::toggleConsole() {
    if (console_ && console_->isVisible()) {
        console_->hide();
        return;
    }
    if (console_ && closedJustNow(*console_)) {
        return;
    }
    if (recentJumps_) {
        recentJumps_->close();
    }
    const double scale = s_.settings.snapshot()->uiScaleFactor();
    if (console_ && std::abs(console_->scale() - scale) > 0.001) {
        console_->hide();
        console_.reset();
    }
    if (!console_) {
        if (!s_.windows || !(console_ = s_.windows->makeConsole(scale, consoleHandlers()))) {
            return;
        }
    }
    console_->show(consoleModel(), hooks_.anchor());
}

void PanelsFlow::toggleRecentJumps() {
    if (recentJumps_ && recentJumps_->isVisible()) {
        recentJumps_->close();
        return;
    }
    if (recentJumps_ && closedJustNow(*recentJumps_)) {
        return;
    }
    if (console_) {
        console_->hide();
    }
    showRecentJumps();
}

void PanelsFlow::showRecentJumps() {
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    const double scale = settings->uiScaleFactor();
    if (recentJumps_ && std::abs(recentJumps_->scale() - scale) > 0.001) {
        recentJumps_->close();
        recentJumps_.reset();
    }
    if (!recentJumps_) {
        std::weak_ptr<PanelsFlow> weak = weak_from_this();
        RecentJumpsPanel::Handlers handlers{
            .onRejump =
                [weak](const JumpHistoryEntry& entry) {
                    if (auto self = weak.lock()) {
                        self->hooks_.rejump(entry);
                    }
                },
            .onSendLatest =
                [weak](const JumpHistoryEntry& entry) {
                    if (auto self = weak.lock()) {
                        self->hooks_.sendToPeer(entry);
                    }
                },
        };
        if (!s_.windows ||
            !(recentJumps_ = s_.windows->makeRecentJumps(scale, std::move(handlers)))) {
            return;
        }
    }
    showRecentJumpsPanel();
}

void PanelsFlow::showRecentJumpsPanel() {
    const std::int64_t limit = s_.settings.snapshot()->historyLimit;
    const std::size_t count = std::size_t(std::max<std::int64_t>(limit, 1));
    std::vector<JumpHistoryEntry> entries(
        s_.state.history.begin(),
        s_.state.history.begin() + std::ptrdiff_t(std::min(count, s_.state.history.size())));
    recentJumps_->remoteSendTitle =
        hooks_.peerName() ? std::optional<std::string>("最近这只发到另一台") : std::nullopt;
    recentJumps_->show(entries, limit, hooks_.anchor());
}

void PanelsFlow::refreshPanels(bool unthrottled) {
    if (!throttle_.admit(unthrottled, s_.clock.monotonicNow())) {
        return;
    }
    if (console_ && console_->isVisible()) {
        console_->update(consoleModel());
    }
    if (recentJumps_ && recentJumps_->isVisible()) {
        showRecentJumpsPanel();
    }
}

ConsoleModel PanelsFlow::consoleModel() const {
    ConsoleModelInputs inputs;
    inputs.trusted = s_.accessibility.isTrusted();
    inputs.paused = s_.state.isPaused;
    inputs.settings = *s_.settings.snapshot();
    inputs.history = s_.state.history;
    inputs.week = s_.usage.weekSummary();
    if (s_.card) {
        const UISize size =
            SettingsLayoutMetrics::Tray::pinnedThumbnailSize(inputs.settings.uiScaleFactor());
        inputs.pinnedCards = s_.card->pinnedCardSummaries({size.width, size.height});
    }
    inputs.targetStatus = s_.targetStatus;
    inputs.peerAvailability = hooks_.peerAvailability();
    inputs.peerName = hooks_.peerName();
    inputs.peerPresence = hooks_.peerPresence();
    return makeConsoleModel(inputs);
}

void PanelsFlow::pickTarget(const std::string& id) {
    const AppSettingsStore::Snapshot settings = s_.settings.snapshot();
    auto installed = [this](const JumpProbe::Target& target) {
        return s_.targetStatus && s_.targetStatus(target).installed;
    };
    std::optional<JumpPreference> preference;
    std::optional<std::string> customBundle;
    if (id == "auto") {
        preference = JumpPreference::auto_;
    } else if (id == JumpProbe::thsTarget.id || id == JumpProbe::emTarget.id) {
        const auto& target =
            id == JumpProbe::thsTarget.id ? JumpProbe::thsTarget : JumpProbe::emTarget;
        if (installed(target)) {
            preference = id == "ths" ? JumpPreference::ths : JumpPreference::em;
        }
    } else if (id == "xueqiu" || id == "tencent") {
        preference = id == "xueqiu" ? JumpPreference::xueqiu : JumpPreference::tencent;
    } else if (id == "peer") {
        if (hooks_.peerAvailability().kind == PeerTargetAvailability::Kind::enabled) {
            preference = JumpPreference::peer;
        }
    } else if (id.starts_with("custom:")) {
        for (const CustomJumpApp& app : settings->customApps) {
            if (app.targetID() == id && installed(app.jumpTarget())) {
                preference = JumpPreference::custom;
                customBundle = app.bundleID;
                break;
            }
        }
    }
    if (!preference) {
        return;
    }
    hooks_.applySettings([preference, customBundle](AppSettings& record) {
        record.jumpPreference = *preference;
        if (customBundle) {
            record.customTargetBundleID = *customBundle;
        }
    });
}

ConsolePanel::Handlers PanelsFlow::consoleHandlers() {
    std::weak_ptr<PanelsFlow> weak = weak_from_this();
    auto with = [weak](auto action) {
        return [weak, action](auto&&... arguments) {
            if (auto self = weak.lock()) {
                action(*self, arguments...);
            }
        };
    };
    auto flip = [](bool AppSettings::*field) {
        return [field](PanelsFlow& self) {
            self.hooks_.applySettings(
                [field](AppSettings& record) { record.*field = !(record.*field); });
        };
    };
    return {
        .onPickTarget = with([](PanelsFlow& self, const std::string& id) { self.pickTarget(id); }),
        .onToggleCommandC = with(flip(&AppSettings::enableCommandCTrigger)),
        .onToggleRegionOCR = with(flip(&AppSettings::ocrRegionEnabled)),
        .onToggleClipboardImage = with(flip(&AppSettings::ocrClipboardImageEnabled)),
        .onToggleEnabled = with([](PanelsFlow& self) {
            if (self.s_.accessibility.isTrusted()) {
                self.hooks_.togglePause();
                return;
            }
            self.console_->hide();
            self.hooks_.openAccessibilityPane();
        }),
        .onHistory = with([](PanelsFlow& self) {
            self.console_->hide();
            self.showRecentJumps();
        }),
        .onSettings = with([](PanelsFlow& self) {
            self.console_->hide();
            self.hooks_.openSettings();
        }),
        .onPause = with([](PanelsFlow& self) { self.hooks_.togglePause(); }),
        .onQuit = with([](PanelsFlow& self) { self.hooks_.quit(); }),
        .onClosePinnedCards = with([](PanelsFlow& self) {
            if (self.s_.card) {
                self.s_.card->closeAllPinnedCards();
            }
            self.refreshPanels(true);
        }),
        .onBringPinnedCard = with([](PanelsFlow& self, const std::string& id) {
            self.console_->hide();
            if (self.s_.card) {
                self.s_.card->bringPinnedCardToFront(id);
            }
        }),
        .onClosePinnedCard = with([](PanelsFlow& self, const std::string& id) {
            if (self.s_.card) {
                self.s_.card->closePinnedCard(id);
            }
        }),
        .onTogglePinPinnedCard = with([](PanelsFlow& self, const std::string& id) {
            if (self.s_.card) {
                self.s_.card->togglePinPinnedCard(id);
            }
        }),
    };
}

} // namespace nerevo
