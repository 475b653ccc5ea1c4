#pragma once

// The cross-device engine's owner in the shell: creates it once, installs its handlers, starts
// and stops it with the settings, keeps the paired computer's name and the card's remote
// actions current, and feeds the pairing window and the cross-device test log. The engine's
// handlers may run on its own threads; they hold this flow weakly and touch the pairing window,
// the settings and the card only from the main queue.

#include "app/shell/RemoteServing.h"
#include "app/shell/ShellCard.h"
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "jump/JumpHistory.h"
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
        // What the engine hands over from the paired computer; none: refused as "E_INTERNAL".
        std::shared_ptr<RemoteServing> serving{};
    };
    // The delegate's side, each called on the main thread. All five are required: a hook left
    // out does not build, an empty one stops the program at start-up.
    struct Hooks {
        using ApplySettings =
            std::function<void(const AppSettingsStore::Change&, bool reloadSettingsWindow)>;
        // The pairing window's main-queue methods, which do nothing while there is no window;
        // then the settings window's, told of every pairing made or removed.
        Hooks(ApplySettings applySettings,
              std::function<void(const std::string&)> showPairingStatus,
              std::function<void()> refreshPairingWindow, std::function<void()> pairedPeerDidChange,
              std::function<void()> settingsPeerDidChange);

        ApplySettings applySettings;
        std::function<void(const std::string&)> showPairingStatus;
        std::function<void()> refreshPairingWindow;
        std::function<void()> pairedPeerDidChange;
        std::function<void()> settingsPeerDidChange;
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
    // Drops the engine before the services its handlers use go: the engine's threads end their
    // work first, then what they queued to the main thread is dropped, then the engine goes.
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

    // Sending to the paired computer, on the main thread. A send remembers where it came from:
    // the card's generation, or the pinned card. Its statuses land there only while the card
    // still shows those hits or the pinned card is open, else a result becomes a "跨设备"
    // notification.
    using Generation = ShellCard::Generation;
    struct Source {
        std::optional<Generation> generation{};
        // The pinned card's id; none: the open card.
        std::optional<std::string> pinnedCard{};
    };
    // freshProbe: the peer is asked anew, never answered from the probe cache (a retry).
    void handleRemoteOpen(const StockHit& hit, RemoteAction action,
                          const std::optional<std::string>& pinnedCard = std::nullopt,
                          bool freshProbe = false);
    void handleAutoJump(const StockHit& hit,
                        const std::optional<std::string>& pinnedCard = std::nullopt);
    void sendToPeer(const StockHit& hit, RemoteAction action, double timeout, const Source& source);
    void postCrossDeviceNotification(const std::string& body);
    // The recent-jumps panel's send: an open of the entry, its answer told in a "跨设备"
    // notification.
    void sendHistoryEntryToPeer(const JumpHistoryEntry& entry);
    // The notification's text for the answer to that send.
    static std::string historySendText(const RemoteEngine::SendOpenResult& result,
                                       const std::string& name);
    // The failure line for a refused or failed send.
    static std::string peerSendFailureText(const std::optional<RemoteReason>& reason);

    // The state's test-log description: never a responder's code.
    static std::string describe(const RemotePairingState& state);

private:
    // Work handed to the main thread from any thread; it finds nothing once the flow is torn
    // down or gone.
    struct ToMain {
        platform::MainQueue* main;
        std::weak_ptr<RemoteFlow> flow;
        platform::CancelToken tornDown;
        void operator()(std::function<void(RemoteFlow&)> work) const;
    };

    RemoteFlow(Services services, Hooks hooks);
    ToMain toMain() { return {&s_.main, weak_from_this(), tornDown_}; }
    void onMain(std::function<void(RemoteFlow&)> work);
    void updateRemoteActions();
    void installCardHandlers();
    void finishOpenProbe(const RemotePeerProbe& probe, const StockHit& hit, const Source& source);
    void decideAutoJump(bool localAvailable, const RemotePeerProbe& probe, const StockHit& hit,
                        const Source& source);
    void finishPeerSend(const RemoteEngine::SendOpenResult& result, RemoteAction action,
                        const StockHit& hit, const std::string& requestId, const Source& source);
    void showPeerSendFailure(const StockHit& hit, const Source& source,
                             const std::optional<RemoteReason>& reason, RemoteAction action);
    void logPeerSendBlocked(std::string_view marketRaw, std::string_view code);
    // The pinned card, else what the open card shows now.
    Source sourceOf(const std::optional<std::string>& pinnedCard) const;
    // Whether the card still shows what the source names, or the pinned card is still open.
    bool cardShows(const Source& source) const;
    // A status on the source while it shows, else a notification.
    void showStatus(const std::string& text, bool isError, const Source& source);
    void openLocally(const StockHit& hit, const Source& source);

    Services s_;
    Hooks hooks_;
    std::shared_ptr<RemoteEngine> engine_;
    platform::CancelToken tornDown_ = platform::CancelToken::make();
    mutable std::mutex peerNameMutex_;
    std::optional<std::string> peerName_;
};

} // namespace nerevo
