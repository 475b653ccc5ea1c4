#pragma once

// The detail sheets of the settings window and the actions behind its links: the market
// applications, the excluded and the silenced applications, the misfire marks, the kind order,
// the run status and the update details, recording the two hot keys, launch at login, the log
// and the permission re-check. Every change goes through the window's one settings-change
// sequence on the store's current record; a sheet is then presented again with fresh rows.

#include "appsettings/AppSettings.h"
#include "appsettings/AppSettingsStore.h"
#include "jump/MarketAppScanner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

class SettingsWindow;
class SettingsWindowController;

// "还 3 天", "还 2 小时", "还 10 分钟" (never below one minute) of a silence that began then.
QString silenceRemainingText(std::chrono::system_clock::time_point silencedAt,
                             std::chrono::system_clock::time_point now);

// What the update sheet shows of the update service and the lexicon updater.
struct UpdateSheetState {
    std::string currentVersion = "?";
    std::string currentBuild = "?";
    std::string checkLine;
    int tone = 2; // 0 a problem, 1 good, 2 neutral
    // Only while an install shows progress.
    std::optional<std::string> installProgress;
    std::string lexiconLine;
    bool configured = false;
};

class SettingsSheets final : public QObject {
    Q_OBJECT

public:
    // Sets every hook of the window's actions but the two panes' (the window's services give
    // them); the window must outlive this.
    explicit SettingsSheets(SettingsWindow& window);

    // The rows of each sheet for the current state.
    std::vector<QWidget*> misfireRows();
    std::vector<QWidget*> kindPriorityRows();
    std::vector<QWidget*> excludedAppRows();
    std::vector<QWidget*> silencedAppRows();
    std::vector<QWidget*> statusRows();
    std::vector<QWidget*> updateRows() { return updateRows(updateState()); }
    std::vector<QWidget*> updateRows(const UpdateSheetState& state);
    std::vector<QWidget*> appsDetailRows();

    void presentMisfire();
    void presentKindPriority();
    void presentExcluded();
    void presentSilenced();
    void presentStatus();
    void presentUpdate();
    void presentApps();

    // The pickers' results: a desktop entry file.
    void addExcludedApp(const std::filesystem::path& entry);
    void addMarketApp(const std::filesystem::path& entry);

    // "立即检查" of the update sheet.
    void checkNow();
    UpdateSheetState updateState() const;

    // The market-application sheet's folder scan, older than 30 s: scanned again.
    void dropCandidateScan();
    bool candidateScanInFlight() const { return scanInFlight_; }
    const std::set<std::string>& trialInFlight() const { return trialInFlight_; }

private:
    SettingsWindowController& frame() const;
    AppSettings current() const;
    void change(const AppSettingsStore::Change& change);
    void alert(const std::string& message, const std::string& informative);
    // The alert with the sentence in the user's language; the system's own words (detail) go
    // to the log only.
    void alertSystemFailure(const std::string& title, const std::string& sentence,
                            std::string_view what, const std::string& detail);
    std::chrono::system_clock::time_point now() const;

    void recordHotkey(bool region);
    void toggleLaunchAtLogin();
    void refreshLaunchAtLogin();
    void openLog();
    void openWebSite();
    // xdg-open with the one argument; the failure's reason to the alert of that title.
    void openExternally(const std::string& target, const std::string& failureTitle);
    void recheckScreenRecording();
    void moveKind(std::size_t position, int step);

    std::vector<QWidget*> candidateRows();
    void startCandidateScan();
    void tryCandidate(const MarketAppCandidate& candidate);
    // After a change made in the market-application sheet.
    void reshowApps();

    SettingsWindow& window_;
    std::optional<std::vector<MarketAppMetadata>> candidateMetas_;
    std::optional<std::chrono::steady_clock::time_point> candidateScanAt_;
    bool scanInFlight_ = false;
    std::set<std::string> trialInFlight_;
};

} // namespace nerevo
