#pragma once

// Where a jump goes and what the paired computer can do: the enumerations the card, the
// console, the shell and the cross-device code share, the automatic choice between this
// computer and the paired one, and the settings operations that keep the target choice
// consistent. Values and pure functions only.

#include "appsettings/AppSettings.h"
#include "jump/JumpProbe.h"
#include "remote/PeerQuoteState.h"
#include "remote/RemoteProtocol.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

class AppSettingsStore;

enum class JumpTargetKind { auto_, localApp, browser, peer };
inline constexpr JumpTargetKind kAllJumpTargetKinds[] = {
    JumpTargetKind::auto_, JumpTargetKind::localApp, JumpTargetKind::browser, JumpTargetKind::peer};
std::string_view toRaw(JumpTargetKind kind); // "auto", "localApp", "browser", "peer"
std::optional<JumpTargetKind> jumpTargetKindFromRaw(std::string_view raw);

// What the automatic choice does with one jump; the raw value is the `decision` of the shell's
// decision log.
enum class AutoJumpDecision { local, browser, peerOpen, peerHint, askIdle, askMissing };
inline constexpr AutoJumpDecision kAllAutoJumpDecisions[] = {
    AutoJumpDecision::local,    AutoJumpDecision::browser, AutoJumpDecision::peerOpen,
    AutoJumpDecision::peerHint, AutoJumpDecision::askIdle, AutoJumpDecision::askMissing};
std::string_view toRaw(AutoJumpDecision decision); // "LOCAL" … "ASK_MISSING"
std::optional<AutoJumpDecision> autoJumpDecisionFromRaw(std::string_view raw);

// Why the user is asked whether to hand the jump over.
enum class PeerAskKind { idle, missing };
std::string_view toRaw(PeerAskKind kind); // "ASK_IDLE", "ASK_MISSING"
std::optional<PeerAskKind> peerAskKindFromRaw(std::string_view raw);

// askIdle or askMissing.
bool isAsk(AutoJumpDecision decision);
// idle for askIdle, missing for askMissing, none for the others.
std::optional<PeerAskKind> askKind(AutoJumpDecision decision);

enum class PeerAskChoice { sendToPeer, stayLocal, timeout, cancelled };

struct PeerAskOutcome {
    enum class Kind { openLocally, sendHint, dismissWithoutJump };
    Kind kind = Kind::dismissWithoutJump;
    // Of openLocally: local or browser.
    AutoJumpDecision decision = AutoJumpDecision::local;

    static PeerAskOutcome openLocally(AutoJumpDecision decision) {
        return {Kind::openLocally, decision};
    }
    static PeerAskOutcome sendHint() { return {Kind::sendHint}; }
    static PeerAskOutcome dismissWithoutJump() { return {Kind::dismissWithoutJump}; }
    bool operator==(const PeerAskOutcome& other) const {
        return kind == other.kind && (kind != Kind::openLocally || decision == other.decision);
    }
};

struct PeerTargetAvailability {
    enum class Kind { disabled, hidden, enabled };
    Kind kind = Kind::hidden;
    std::string reason; // of disabled

    static PeerTargetAvailability disabled(std::string reason) {
        return {Kind::disabled, std::move(reason)};
    }
    static PeerTargetAvailability hidden() { return {Kind::hidden, {}}; }
    static PeerTargetAvailability enabled() { return {Kind::enabled, {}}; }
    bool operator==(const PeerTargetAvailability& other) const {
        return kind == other.kind && (kind != Kind::disabled || reason == other.reason);
    }
};

enum class PeerPresence { online, discoveredNoResponse, blocked, disconnected };
std::string_view toRaw(PeerPresence presence); // the case names
std::optional<PeerPresence> peerPresenceFromRaw(std::string_view raw);
// "在线", "已发现未响应", "不可投递", "未连接".
std::string_view label(PeerPresence presence);

namespace JumpTargetModel {

// Seconds. The probe's own constants are the engine's, so both sides time alike.
inline constexpr double peerProbeTimeout = PeerProbeRules::peerProbeTimeout;
inline constexpr double peerProbeCacheLifetime = PeerProbeRules::peerProbeCacheLifetime;
// An open or hint request when the peer's application is ready, and one that must first start it.
inline constexpr double peerRequestTimeout = 10.0;
inline constexpr double peerLaunchTimeout = 75.0;
// How long the card's ask prompt waits for an answer.
inline constexpr double askDuration = 10.0;
// A card jump's probe still pending after this counts as slow.
inline constexpr double peerProbeSlowDelay = 0.12;
inline constexpr double rediscoveryWaitDelay = PeerProbeRules::rediscoveryWaitDelay;
inline constexpr double rediscoveryMinInterval = PeerProbeRules::rediscoveryMinimumInterval;
// A rediscovery starts only while fewer than this many were made.
inline constexpr int maxRediscoveryAttempts = 2;
// What is sent when the user accepts the ask prompt.
inline constexpr RemoteAction askSendAction = RemoteAction::hint;

// With the peer reachable its state decides (ready: open there; idle or missing: ask; unknown:
// a hint); otherwise localDecision.
AutoJumpDecision autoDecision(bool localAppAvailable, bool peerReachable, PeerQuoteState state);
AutoJumpDecision localDecision(bool localAppAvailable);
PeerAskOutcome askOutcome(PeerAskChoice choice, bool localAppAvailable);
// 10 s for a ready peer, 75 s when it must start its application first.
double peerOpenTimeout(PeerQuoteState state);
PeerTargetAvailability peerAvailability(bool peerPaired, bool remoteOpenEnabled);
PeerPresence peerPresence(bool discovered, bool responding, bool blocked);
bool shouldRediscoverPeer(int rediscoveriesSoFar, double secondsSinceLast, bool noneYet);

} // namespace JumpTargetModel

using TargetStatus = std::function<JumpProbe::AppStatus(const JumpProbe::Target&)>;

// The id of the current choice: "auto", a built-in target's id, "custom:" + the chosen custom
// application's bundle id (or "auto" without one), "xueqiu", "tencent" or "peer".
std::string selectedTargetID(const AppSettings& settings);

// The console's target choices: "自动" with what it would take now, the built-in and custom
// applications not hidden, the two quote sites, and the peer's row when one is given.
std::vector<TrayTargetOption> trayTargetOptions(const AppSettings& settings,
                                                const TargetStatus& status,
                                                const std::optional<TrayPeerOption>& peer = {});
std::vector<TrayTargetOption> trayTargetOptions(const AppSettings& settings,
                                                const JumpProbe::Desktop& desktop,
                                                const std::optional<TrayPeerOption>& peer = {});

// Forgets the custom application: its entries, its hidden ids, and the choice of it (the
// preference falls back to automatic when the choice was it or no custom application is left).
void removeCustomApp(AppSettings& settings, std::string_view bundleID);
// The same as one change of the store's current record; false when it could not be saved.
bool removeCustomApp(AppSettingsStore& store, std::string_view bundleID);

} // namespace nerevo
