// A new settings record into every service, in a fixed order, and the pause switch.

#include "app/shell/AppDelegate.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsWindowController.h"
#include "ui/PaperWindow.h"
#include "ui/base/PaperPalette.h"

#include <cmath>

namespace nerevo {

namespace {

std::string percent(double factor) {
    return std::to_string(std::lround(factor * 100));
}

// The stored region binding as regionOCRBinding makes it.
void normaliseRegionBinding(AppSettings& record) {
    std::string stored = AppDelegate::regionOCRBinding(record).storedText();
    if (stored != record.ocrRegionHotkeyBinding) {
        record.ocrRegionHotkeyBinding = std::move(stored);
    }
}

} // namespace

HotkeyBinding AppDelegate::regionOCRBinding(const AppSettings& record) {
    // Compared whether or not the return hot key is switched on.
    return HotkeyBinding::resolve(record.returnHotkeyBinding, record.ocrRegionHotkeyBinding)
        .regionOCR;
}

void AppDelegate::applySettings(const AppSettingsStore::Change& change, bool reloadSettingsWindow) {
    store_->update([&change](AppSettings& record) {
        if (change) {
            change(record);
        }
        normaliseRegionBinding(record);
    });
    pushSettings(settings(), reloadSettingsWindow);
}

void AppDelegate::pushLatestSettings() {
    if (!started_) {
        return;
    }
    const AppSettingsStore::Snapshot record = settings();
    if (record == lastPushed_) {
        return;
    }
    if (regionOCRBinding(*record).storedText() != record->ocrRegionHotkeyBinding) {
        // Saved normalised like every other record; that write comes back here.
        store_->update(normaliseRegionBinding);
        return;
    }
    pushSettings(record, true);
}

void AppDelegate::pushSettings(const AppSettingsStore::Snapshot& record,
                               bool reloadSettingsWindow) {
    const AppSettingsStore::Snapshot previous = lastPushed_ ? lastPushed_ : record;
    lastPushed_ = record;
    const double previousScale = previous->uiScaleFactor();

    if (record->historyLimit != previous->historyLimit) {
        state_.history = trimmedHistory(std::move(state_.history), record->historyLimit);
        historyStore_.save(state_.history);
    }
    if (card_) {
        card_->applySettings(*record);
    }
    applyReturnHotkey(*record);
    applyAppearance();
    observer_->debounceInterval = std::chrono::duration_cast<platform::Duration>(
        std::chrono::duration<double>(record->selectionDelay));
    observer_->reattach();
    copyMonitor_->applySettings(*record);
    updateMouseFallback(platform_.accessibility.isTrusted());
    regionOCR_->setBinding(regionOCRBinding(*record));
    regionOCR_->setEnabled(record->ocrRegionEnabled);
    if (reloadSettingsWindow && settingsWindow()) {
        settingsWindow()->applySettings(*record);
    }
    updateService_->applySettings(*record);
    lexiconUpdater_->setEnabled(record->autoUpdateAssets);
    remote_->applyRemoteSettings(*record);
    refreshPanels(true);

    const double scale = record->uiScaleFactor();
    log("nv.ui.settings.apply",
        {{"jump", std::string(title(record->jumpPreference))},
         {"site", std::string(displayName(record->quoteSite()))},
         {"ui_scale", percent(scale)},
         {"appearance", std::string(title(parseAppearancePreference(record->appearance)))}});
    if (std::abs(scale - previousScale) > 0.001) {
        // The welcome and pairing windows are built anew at their next opening.
        log("nv.ui.fontscale.apply", {{"from", percent(previousScale) + "%"},
                                      {"to", percent(scale) + "%"},
                                      {"windows", std::to_string(windowCount())}});
    }
}

void AppDelegate::togglePause() {
    state_.isPaused = !state_.isPaused;
    const bool trusted = platform_.accessibility.isTrusted();
    if (state_.isPaused) {
        observer_->stop();
        copyMonitor_->stop();
        if (card_) {
            card_->dismiss();
        }
    } else if (trusted) {
        observer_->start();
        copyMonitor_->start();
    }
    updateMouseFallback(trusted);
    refreshStatusItem();
    refreshPanels(true);
}

void AppDelegate::updateMouseFallback(bool trusted) {
    if (!mouseFallback_) {
        return;
    }
    if (trusted && !state_.isPaused) {
        mouseFallback_->start();
    } else {
        mouseFallback_->stop();
    }
}

} // namespace nerevo
