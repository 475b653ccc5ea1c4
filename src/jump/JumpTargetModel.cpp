#include "jump/JumpTargetModel.h"

#include "appsettings/AppSettingsStore.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nerevo {

namespace {

template <typename Enum, std::size_t N>
std::string_view rawOf(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
    for (const auto& [entry, raw] : table) {
        if (entry == value) {
            return raw;
        }
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, std::string_view>, N>& table,
                            std::string_view raw) {
    for (const auto& [entry, text] : table) {
        if (text == raw) {
            return entry;
        }
    }
    return std::nullopt;
}

constexpr std::array<std::pair<JumpTargetKind, std::string_view>, 4> kTargetKinds{{
    {JumpTargetKind::auto_, "auto"},
    {JumpTargetKind::localApp, "localApp"},
    {JumpTargetKind::browser, "browser"},
    {JumpTargetKind::peer, "peer"},
}};

constexpr std::array<std::pair<AutoJumpDecision, std::string_view>, 6> kDecisions{{
    {AutoJumpDecision::local, "LOCAL"},
    {AutoJumpDecision::browser, "BROWSER"},
    {AutoJumpDecision::peerOpen, "PEER_OPEN"},
    {AutoJumpDecision::peerHint, "PEER_HINT"},
    {AutoJumpDecision::askIdle, "ASK_IDLE"},
    {AutoJumpDecision::askMissing, "ASK_MISSING"},
}};

constexpr std::array<std::pair<PeerAskKind, std::string_view>, 2> kAskKinds{{
    {PeerAskKind::idle, "ASK_IDLE"},
    {PeerAskKind::missing, "ASK_MISSING"},
}};

constexpr std::array<std::pair<PeerPresence, std::string_view>, 4> kPresences{{
    {PeerPresence::online, "online"},
    {PeerPresence::discoveredNoResponse, "discoveredNoResponse"},
    {PeerPresence::blocked, "blocked"},
    {PeerPresence::disconnected, "disconnected"},
}};

constexpr std::array<std::pair<PeerPresence, std::string_view>, 4> kPresenceLabels{{
    {PeerPresence::online, "在线"},
    {PeerPresence::discoveredNoResponse, "已发现未响应"},
    {PeerPresence::blocked, "不可投递"},
    {PeerPresence::disconnected, "未连接"},
}};

const JumpProbe::Target* findByID(const std::vector<JumpProbe::Target>& targets,
                                  const std::string& id) {
    const auto it = std::find_if(targets.begin(), targets.end(),
                                 [&](const JumpProbe::Target& t) { return t.id == id; });
    return it == targets.end() ? nullptr : &*it;
}

// The hint of a market application's row.
std::string_view applicationHint(const JumpProbe::AppStatus& status, bool chosen, bool automatic) {
    if (!status.installed) {
        return "未安装";
    }
    if (chosen) {
        return status.running ? "当前跳转" : "指定跳转 · 未开启";
    }
    if (automatic) {
        return "自动跳转";
    }
    return status.running ? "已开启 · 未指定" : "未开启";
}

} // namespace

std::string_view toRaw(JumpTargetKind kind) {
    return rawOf(kTargetKinds, kind);
}
std::optional<JumpTargetKind> jumpTargetKindFromRaw(std::string_view raw) {
    return valueOf(kTargetKinds, raw);
}
std::string_view toRaw(AutoJumpDecision decision) {
    return rawOf(kDecisions, decision);
}
std::optional<AutoJumpDecision> autoJumpDecisionFromRaw(std::string_view raw) {
    return valueOf(kDecisions, raw);
}
std::string_view toRaw(PeerAskKind kind) {
    return rawOf(kAskKinds, kind);
}
std::optional<PeerAskKind> peerAskKindFromRaw(std::string_view raw) {
    return valueOf(kAskKinds, raw);
}
std::string_view toRaw(PeerPresence presence) {
    return rawOf(kPresences, presence);
}
std::optional<PeerPresence> peerPresenceFromRaw(std::string_view raw) {
    return valueOf(kPresences, raw);
}
std::string_view label(PeerPresence presence) {
    return rawOf(kPresenceLabels, presence);
}

bool isAsk(AutoJumpDecision decision) {
    return askKind(decision).has_value();
}

std::optional<PeerAskKind> askKind(AutoJumpDecision decision) {
    switch (decision) {
    case AutoJumpDecision::askIdle:
        return PeerAskKind::idle;
    case AutoJumpDecision::askMissing:
        return PeerAskKind::missing;
    default:
        return std::nullopt;
    }
}

namespace JumpTargetModel {

AutoJumpDecision autoDecision(bool localAppAvailable, bool peerReachable, PeerQuoteState state) {
    if (!peerReachable) {
        return localDecision(localAppAvailable);
    }
    switch (state) {
    case PeerQuoteState::readyApp:
    case PeerQuoteState::readyBrowser:
        return AutoJumpDecision::peerOpen;
    case PeerQuoteState::idle:
        return AutoJumpDecision::askIdle;
    case PeerQuoteState::missing:
        return AutoJumpDecision::askMissing;
    case PeerQuoteState::unknown:
        break;
    }
    return AutoJumpDecision::peerHint;
}

AutoJumpDecision localDecision(bool localAppAvailable) {
    return localAppAvailable ? AutoJumpDecision::local : AutoJumpDecision::browser;
}

PeerAskOutcome askOutcome(PeerAskChoice choice, bool localAppAvailable) {
    switch (choice) {
    case PeerAskChoice::stayLocal:
    case PeerAskChoice::timeout:
        return PeerAskOutcome::openLocally(localDecision(localAppAvailable));
    case PeerAskChoice::sendToPeer:
        return PeerAskOutcome::sendHint();
    case PeerAskChoice::cancelled:
        break;
    }
    return PeerAskOutcome::dismissWithoutJump();
}

double peerOpenTimeout(PeerQuoteState state) {
    const bool ready = state == PeerQuoteState::readyApp || state == PeerQuoteState::readyBrowser;
    return ready ? peerRequestTimeout : peerLaunchTimeout;
}

PeerTargetAvailability peerAvailability(bool peerPaired, bool remoteOpenEnabled) {
    if (!peerPaired) {
        return PeerTargetAvailability::hidden();
    }
    if (!remoteOpenEnabled) {
        return PeerTargetAvailability::disabled("跨设备已关闭");
    }
    return PeerTargetAvailability::enabled();
}

PeerPresence peerPresence(bool discovered, bool responding, bool blocked) {
    if (blocked) {
        return PeerPresence::blocked;
    }
    if (responding) {
        return PeerPresence::online;
    }
    return discovered ? PeerPresence::discoveredNoResponse : PeerPresence::disconnected;
}

bool shouldRediscoverPeer(int rediscoveriesSoFar, double secondsSinceLast, bool noneYet) {
    static_assert(maxRediscoveryAttempts == 2, "the engine's rule allows the first two");
    return PeerProbeRules::shouldRediscoverPeer(
        rediscoveriesSoFar, noneYet ? std::nullopt : std::optional<double>(secondsSinceLast));
}

} // namespace JumpTargetModel

std::string selectedTargetID(const AppSettings& settings) {
    switch (settings.jumpPreference) {
    case JumpPreference::auto_:
        return "auto";
    case JumpPreference::ths:
        return JumpProbe::thsTarget.id;
    case JumpPreference::em:
        return JumpProbe::emTarget.id;
    case JumpPreference::custom:
        if (const auto chosen = settings.chosenCustomApp()) {
            return chosen->targetID();
        }
        return "auto";
    case JumpPreference::xueqiu:
        return "xueqiu";
    case JumpPreference::tencent:
        return "tencent";
    case JumpPreference::peer:
        return "peer";
    }
    return "auto";
}

std::vector<TrayTargetOption> trayTargetOptions(const AppSettings& settings,
                                                const TargetStatus& status,
                                                const std::optional<TrayPeerOption>& peer) {
    const std::vector<JumpProbe::Target>& builtIns = JumpProbe::builtInTargets();
    std::vector<JumpProbe::Target> allCustom;
    for (const CustomJumpApp& app : settings.customApps) {
        allCustom.push_back(app.jumpTarget());
    }
    // What the automatic choice would take now; the hidden list plays no part in it.
    const std::optional<std::string> automaticID = [&]() -> std::optional<std::string> {
        const std::vector<JumpProbe::Target> verified = settings.customTargets();
        for (const auto* list : {&builtIns, &verified}) {
            for (const JumpProbe::Target& target : *list) {
                if (status(target).running) {
                    return target.id;
                }
            }
        }
        return std::nullopt;
    }();
    const JumpProbe::Target* automatic = nullptr;
    if (automaticID) {
        automatic = findByID(builtIns, *automaticID);
        if (!automatic) {
            automatic = findByID(allCustom, *automaticID);
        }
    }
    std::vector<TrayTargetOption> options;
    options.push_back(
        {"auto", "自动",
         automatic ? "当前：" + automatic->title
                   : "当前：" + std::string(displayName(settings.quoteSite())) + "（浏览器）"});

    const auto hidden = [&](const std::string& id) {
        return std::find(settings.hiddenApps.begin(), settings.hiddenApps.end(), id) !=
               settings.hiddenApps.end();
    };
    const auto addRow = [&](const JumpProbe::Target& target, bool chosen) {
        if (!hidden(target.id)) {
            options.push_back(
                {target.id, target.title,
                 std::string(applicationHint(status(target), chosen, automaticID == target.id))});
        }
    };
    for (const JumpProbe::Target& target : builtIns) {
        // Any built-in target but 同花顺 counts as the em choice.
        const bool chosen = target.id == JumpProbe::thsTarget.id
                                ? settings.jumpPreference == JumpPreference::ths
                                : settings.jumpPreference == JumpPreference::em;
        addRow(target, chosen);
    }
    for (std::size_t i = 0; i < settings.customApps.size(); ++i) {
        const bool chosen = settings.jumpPreference == JumpPreference::custom &&
                            settings.customTargetBundleID == settings.customApps[i].bundleID;
        addRow(allCustom[i], chosen);
    }
    for (const auto& [preference, site] :
         {std::pair{JumpPreference::xueqiu, QuoteSite::xueqiu},
          std::pair{JumpPreference::tencent, QuoteSite::tencent}}) {
        options.push_back({std::string(toRaw(site)), std::string(displayName(site)),
                           settings.jumpPreference == preference ? "当前跳转" : "网页跳转"});
    }
    if (peer) {
        options.push_back({"peer", peer->title, peer->hint});
    }
    return options;
}

std::vector<TrayTargetOption> trayTargetOptions(const AppSettings& settings,
                                                const JumpProbe::Desktop& desktop,
                                                const std::optional<TrayPeerOption>& peer) {
    return trayTargetOptions(
        settings, [&](const JumpProbe::Target& target) { return appStatus(desktop, target); },
        peer);
}

void removeCustomApp(AppSettings& settings, std::string_view bundleID) {
    std::erase_if(settings.customApps,
                  [&](const CustomJumpApp& app) { return app.bundleID == bundleID; });
    const std::string customID = "custom:" + std::string(bundleID);
    std::erase_if(settings.hiddenApps,
                  [&](const std::string& id) { return id == bundleID || id == customID; });
    if (settings.customTargetBundleID == bundleID) {
        settings.customTargetBundleID.reset();
        if (settings.jumpPreference == JumpPreference::custom) {
            settings.jumpPreference = JumpPreference::auto_;
        }
    } else if (settings.jumpPreference == JumpPreference::custom && settings.customApps.empty()) {
        settings.jumpPreference = JumpPreference::auto_;
    }
}

bool removeCustomApp(AppSettingsStore& store, std::string_view bundleID) {
    const std::string id(bundleID);
    return store.update([&id](AppSettings& settings) { removeCustomApp(settings, id); });
}

} // namespace nerevo
