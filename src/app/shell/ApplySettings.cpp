// A new settings record into every service, in a fixed order, and the pause switch.

#include "app/shell/AppDelegate.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsWindowController.h"
#include "ui/PaperWindow.h"

#include <cmath>

namespace nerevo {

namespace {

std::string percent(double factor) {
    return std::to_string(std::lround(factor * 100));
}

std::string appearanceTitle(const std::string& appearance) {
    if (appearance == "light") {
        return "浅色";
    }
    if (appearance == "dark") {
        return "深色";
    }
    return "跟随系统";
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

    // A changed history limit trims the jump history here (the history store's issue).
    if (card_) {
        card_->applySettings(*record);
    }
    // The return hot key's binding and switch are set here (the return monitor's issue).
    applyAppearance();
    // The selection observer takes its delay and attaches again here (its issue).
    copyMonitor_->applySettings(*record);
    // The mouse-up fallback starts while trusted and not paused here (its issue).
    regionOCR_->setBinding(regionOCRBinding(*record));
    regionOCR_->setEnabled(record->ocrRegionEnabled);
    if (reloadSettingsWindow && settingsWindow_) {
        settingsWindow_->applySettings(*record);
    }
    updateService_->applySettings(*record);
    lexiconUpdater_->setEnabled(record->autoUpdateAssets);
    // The cross-device settings go to the engine here, and the console and the recent-jumps
    // panel are refreshed (the cross-device wiring and the panels' flow).

    const double scale = record->uiScaleFactor();
    log("nv.ui.settings.apply", {{"jump", std::string(title(record->jumpPreference))},
                                 {"site", std::string(displayName(record->quoteSite()))},
                                 {"ui_scale", percent(scale)},
                                 {"appearance", appearanceTitle(record->appearance)}});
    if (std::abs(scale - previousScale) > 0.001) {
        // The welcome and pairing windows are built anew at their next opening.
        log("nv.ui.fontscale.apply", {{"from", percent(previousScale) + "%"},
                                      {"to", percent(scale) + "%"},
                                      {"windows", std::to_string(windowCount())}});
    }
}

void AppDelegate::togglePause() {
    isPaused_ = !isPaused_;
    if (isPaused_) {
        // The selection observer and the mouse-up fallback stop here too (their issue).
        copyMonitor_->stop();
        if (card_) {
            card_->dismiss();
        }
    } else if (platform_.accessibility.isTrusted()) {
        // The selection observer starts here, before the copy monitor (its issue).
        copyMonitor_->start();
    }
    // The mouse-up fallback follows lastTrusted and the pause here (its issue).
    refreshStatusItem();
    // The console and the recent-jumps panel are refreshed here (the panels' flow).
}

} // namespace nerevo
