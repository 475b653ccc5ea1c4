#pragma once

// Direct jumps and what every jump's outcome does: logged, counted, recorded in the history,
// the panels refreshed, "已跳转" posted after a success when asked for; after a failed direct
// jump a notice on the card offers the browser and another running market application. Also
// the way back (the return monitor told where a jump leaves for), jumping again to an entry
// of the history, and marking a hit as not this one. Jumps run on the worker pool; every
// outcome comes back on the main queue while the flow exists.

#include "app/shell/ShellCard.h"
#include "app/shell/ShellState.h"
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "core/Required.h"
#include "core/UsageStats.h"
#include "jump/JumpDispatch.h"
#include "jump/JumpHistory.h"
#include "jump/JumpReturnMonitor.h"
#include "platform/Queues.h"
#include "platform/UserNotifications.h"

#include <functional>
#include <memory>
#include <string>

namespace nerevo {

class JumpFlow : public std::enable_shared_from_this<JumpFlow> {
public:
    struct Services {
        AppSettingsStore& settings;
        ShellCard* card;
        JumpReturnMonitor* jumpReturn;
        JumpHistoryStore& historyStore;
        UsageStats& usage;
        platform::UserNotifications* notifications;
        platform::MainQueue& main;
        // Runs each jump off the main thread.
        platform::TaskQueue& workers;
        const JumpDispatch::Dependencies& jumps;
        LogFile& log;
        ShellState& state;
    };
    // Every one must be wired.
    struct Hooks {
        Required<void(bool unthrottled)> refreshPanels;
        Required<void(const AppSettingsStore::Change&)> applySettings;
        // A direct jump whose target is the paired computer: an open sent there, its outcome
        // shown as the card's send shows one.
        Required<void(const StockHit&)> sendToPeer;
    };

    static std::shared_ptr<JumpFlow> create(Services services, Hooks hooks);
    JumpFlow(const JumpFlow&) = delete;
    JumpFlow& operator=(const JumpFlow&) = delete;

    // Installs the card's jump, not-this and pinned-card handlers.
    void wireCard();

    void jumpDirectly(const StockHit& hit);
    void handleJumpSucceeded(const StockHit& hit, const std::string& target,
                             const JumpProbe::Outcome& outcome);
    void handleCardJumpFailed(const StockHit& hit, const std::string& target,
                              const JumpProbe::Outcome& outcome);
    void handleNotThis(const StockHit& hit);
    // Jumps again to an entry of the history, under the preference it was made with.
    void rejump(const JumpHistoryEntry& entry);
    // Whether a jump made now under the preference would end in the browser.
    bool jumpLeavesForBrowser(JumpPreference preference) const;
    // "nv.jump.ok" / "nv.jump.fail" and the outcome's step record.
    void logJumpOutcome(const std::string& name, const std::string& code, const std::string& target,
                        const JumpProbe::Outcome& outcome);
    void showJumpFailure(const JumpProbe::Outcome& outcome, const std::string& name,
                         const std::string& code);

    // "贵州茅台 600519 → 同花顺"
    static std::string summaryLine(const std::string& name, const std::string& code,
                                   const std::string& target);

private:
    JumpFlow(Services services, Hooks hooks);

    void finishDirectJump(const JumpProbe::Outcome& outcome, const StockHit& hit);
    void record(const StockHit& hit, const std::string& target, bool succeeded);
    void retryInBrowser(const std::string& name, const std::string& code);
    void retryWithTarget(const std::string& name, const std::string& code,
                         const JumpProbe::Target& target);
    void postJumpNotification(const StockHit& hit, const std::string& target);
    void rememberOrigin(JumpPreference preference);
    void refreshPanels();
    bool isRunning(const JumpProbe::Target& target) const;

    Services s_;
    Hooks hooks_;
};

} // namespace nerevo
