#pragma once

// The shell's commands: the demonstration card, clearing the jump history, the diagnostics
// export (a save dialog, then an alert with the outcome), and clicks on notifications. Main
// thread only.

#include "app/shell/ShellCard.h"
#include "app/shell/ShellState.h"
#include "appsettings/AppSettingsStore.h"
#include "capture/AutoSilenceList.h"
#include "capture/ScreenRegionCapture.h"
#include "capture/SelectionObserver.h"
#include "core/LogFile.h"
#include "core/Required.h"
#include "core/UsageStats.h"
#include "jump/JumpHistory.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/UserNotifications.h"
#include "recognition/RecognitionService.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nerevo {

class ShellCommands : public std::enable_shared_from_this<ShellCommands> {
public:
    // A title and a proposed file name; the chosen path, none when the user cancelled.
    using ChooseSaveFile = std::function<std::optional<std::filesystem::path>(
        const std::string& title, const std::string& proposedName)>;

    struct Services {
        AppSettingsStore& settings;
        ShellCard* card;
        JumpHistoryStore& historyStore;
        RecognitionService& recognition;
        SelectionObserver& observer;
        AutoSilenceList& autoSilence;
        UsageStats& usage;
        platform::Accessibility& accessibility;
        const ScreenRegionCapture& regionCapture;
        const platform::Screens& screens;
        platform::Alerts& alerts;
        platform::MainQueue& main;
        const platform::Clock& clock;
        LogFile& log;
        ChooseSaveFile chooseSaveFile;
        ShellState& state;
    };

    // Every one must be wired.
    struct Hooks {
        Required<void(bool unthrottled)> refreshPanels;
        // Opens a security another computer sent (the notification's click).
        Required<void(const platform::UserNotifications::UserInfo&)> openStock;
    };

    static std::shared_ptr<ShellCommands> create(Services services, Hooks hooks);

    // The two demonstration rows at the point (global points); nothing is recognised.
    void previewCard(platform::Point at);
    void clearHistory();
    void exportDiagnostics();
    // A notification with a "code" is handed on, one main-queue turn later, to openStock.
    void handleNotificationClick(const platform::UserNotifications::UserInfo& userInfo);

    // 贵州茅台 and 中信证券, as the demonstration shows them.
    static std::vector<StockHit> demoHits();
    // "nerevo-diagnostics-20270105-0930.zip" in the moment's local time (or that of the zone).
    static std::string exportFileName(std::chrono::system_clock::time_point moment,
                                      std::string_view timeZone = {});

private:
    ShellCommands(Services services, Hooks hooks);

    Services s_;
    Hooks hooks_;
};

} // namespace nerevo
