#pragma once

// The settings window's callbacks for a test that builds the window alone: each record it
// stores is handed to onChange, everything else it hands back goes nowhere.

#include "settings/SettingsWindowController.h"

#include <functional>

namespace nerevo::test {

inline SettingsWindowCallbacks settingsCallbacks(
    std::function<void(const AppSettings&)> onChange = [](const AppSettings&) {},
    std::function<void()> onRegionOCRPermissionNeeded = [] {}) {
    return {.onChange = std::move(onChange),
            .onClearHistory = [] {},
            .onExportDiagnostics = [] {},
            .onRegionOCRPermissionNeeded = std::move(onRegionOCRPermissionNeeded),
            .onOpenRemote = [] {},
            .onRegionHotkeyFree = [] {}};
}

} // namespace nerevo::test
