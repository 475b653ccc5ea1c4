#pragma once

// The cross-device engine's owner in the shell: creates it once, installs its handlers, starts
// and stops it with the settings, keeps the paired computer's name and the card's remote
// actions current, and feeds the pairing window and the cross-device test log. The engine's
// handlers may run on its own threads; they hold this flow weakly and touch the pairing window,
// the settings and the card only from the main queue.

#include "app/shell/ShellCard.h"
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "jump/JumpTargetModel.h"
#include "platform/Clock.h"
#include "platform/Queues.h"
#include "platform/UserNotifications.h"
#include "remote/RemoteEngine.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

class RemoteFlow : public std::enable_shared_from_this<RemoteFlow> {
public:
    using EngineFactory =
        std::function<std::shared_ptr<RemoteEngine>(RemoteIdentity, const std::string& instance)>;

    struct Services {
        AppSettingsStore& settings;
        ShellCard* card;
        platform::MainQueue& main;
        const platform::Clock& clock;
        LogFile& log;
        // The "--remote-instance" name; empty for none.
        std::string instanceName;
        // None: the program has no cross-device engine.
        EngineFactory makeEngine;
        // This computer's identity for the display name in the settings.
        std::function<RemoteIdentity(std::string_view name)> identity;
        // The cross-device test log; may be called from any thread.
        std::function<void(std::string_view)> testLog;
        // None: nothing is posted.
        platform::UserNotifications* notifications = nullptr;
        // Whether a market application runs here.
        std::function<bool(const JumpProbe::Target&)> isRunning{};
    };
    // The delegate's side, each called on the main thread; any may be empty.
    struct Hooks {
        std::function<void(const AppSettingsStore::Change&, bool reloadSettingsWindow)>
            applySettings{};
        // The pairing window's main-queue methods, when the window exists.
        std::function<void(const std::string&)> showPairingStatus{};
        std::function<void()> refreshPairingWindow{};
        std::function<void()> pairedPeerDidChange{};
    };

    static std::shared_ptr<RemoteFlow> create(Services services, Hooks hooks);
    ~RemoteFlow();

    // Once, at the end of start-up; later calls do nothing.
    void setUpRemoteEngine();
    // Every new settings record: the identity, running exactly while the switch is on, the
    // card's remote actions.
    void applyRemoteSettings(const AppSettings& record);
    // Stops the engine (termination).
    void stop();
    // Drops the engine before the services its handlers use go.
    void tearDown();

    RemoteEngine* engine() const { return engine_.get(); }
    const std::shared_ptr<RemoteEngine>& sharedEngine() const { return engine_; }
    std::optional<std::string> peerName() const;
    bool isPeerPaired() const;
    PeerTargetAvailability peerTargetAvailability() const;
    PeerPresence peerPresence() const;
    // "在线", "已发现未响应", "不可投递" or "未连接".
    std::string peerPresenceText() const;

    // The engine's handlers.
    std::string remoteManualEndpoint() const;
    void forwardRemoteLog(const LogRecord& record);
    void handleDiscoveryError(const std::string& text);
    void handlePairingState(const RemotePairingState& state);
    void handlePeersChange(const std::vector<RemoteEngine::Peer>& peers);
    void handlePairedPeerChange(const std::optional<RemotePairRecord>& record);

    // Sending to the paired computer, on the main thread. A send remembers the card's
    // generation; its statuses land on the card only while it still shows those hits, else a
    // result becomes a "跨设备" notification.
    using Generation = ShellCard::Generation;
    // freshProbe: the peer is asked anew, never answered from the probe cache (a retry).
    void handleRemoteOpen(const StockHit& hit, RemoteAction action, bool freshProbe = false);
    void handleAutoJump(const StockHit& hit);
    void sendToPeer(const StockHit& hit, RemoteAction action, double timeout,
                    std::optional<Generation> generation);
    void postCrossDeviceNotification(const std::string& body);
    // The failure line for a refused or failed send.
    static std::string peerSendFailureText(const std::optional<RemoteReason>& reason);

    // The state's test-log description: never a responder's code.
    static std::string describe(const RemotePairingState& state);

private:
    RemoteFlow(Services services, Hooks hooks);
    void onMain(std::function<void(RemoteFlow&)> work);
    void updateRemoteActions();
    void installCardHandlers();
    void finishOpenProbe(const RemotePeerProbe& probe, const StockHit& hit,
                         std::optional<Generation> generation);
    void decideAutoJump(bool localAvailable, const RemotePeerProbe& probe, const StockHit& hit,
                        std::optional<Generation> generation);
    void finishPeerSend(const RemoteEngine::SendOpenResult& result, RemoteAction action,
                        const StockHit& hit, const std::string& requestId,
                        std::optional<Generation> generation);
    void showPeerSendFailure(const StockHit& hit, std::optional<Generation> generation,
                             const std::optional<RemoteReason>& reason, RemoteAction action);
    void logPeerSendBlocked(std::string_view marketRaw, std::string_view code);
    // Whether the card still shows what the generation names.
    bool cardShows(std::optional<Generation> generation) const;
    // A status on the card while it shows the generation, else (unless progress) a notification.
    void showStatus(const std::string& text, bool isError, std::optional<Generation> generation);
    void openLocally(const StockHit& hit);

    Services s_;
    Hooks hooks_;
    std::shared_ptr<RemoteEngine> engine_;
    mutable std::mutex peerNameMutex_;
    std::optional<std::string> peerName_;
};

} // namespace nerevo
