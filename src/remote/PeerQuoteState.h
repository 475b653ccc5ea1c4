#pragma once

#include <optional>
#include <string_view>

namespace nerevo {

// What the paired computer's quote side can do, as the asking side sees it.
enum class PeerQuoteState { readyApp, readyBrowser, idle, missing, unknown };

std::string_view toRaw(PeerQuoteState state);
std::optional<PeerQuoteState> peerQuoteStateFromRaw(std::string_view raw);

// The state a peer reported: "browser" is ready in the browser; "app" is ready when running,
// idle when only installed and missing when neither (unknown when a flag is missing); any other
// delivery, or none, is unknown.
PeerQuoteState peerQuoteStateFromRemote(std::optional<std::string_view> delivery,
                                        std::optional<bool> running, std::optional<bool> installed);

// How hard the asking side tries to learn the peer's state before a jump: shared by the engine's
// probes and the jump targets that show their result.
struct PeerProbeRules {
    // The HTTP time-out of one state probe, in seconds.
    static constexpr double peerProbeTimeout = 0.8;
    // A probe result younger than this answers a probe that is not forced.
    static constexpr double peerProbeCacheLifetime = 5.0;
    // How long a probe waits for the peer to show up again after a rescan.
    static constexpr double rediscoveryWaitDelay = 0.5;
    // The least time between the starts of two rescans.
    static constexpr double rediscoveryMinimumInterval = 3.0;

    // Whether a failed attempt rescans the network: only the first attempt, and only when no
    // rescan began in the last 3 s (none: there was none yet).
    static bool shouldRediscoverPeer(int attempt, std::optional<double> secondsSinceLast);
};

} // namespace nerevo
