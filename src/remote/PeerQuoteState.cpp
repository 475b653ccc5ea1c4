/*
 * Translates peer states to and from their raw names through one table, derives a state from the
 * fields a peer reported, and decides when a failed probe may rescan.
 */
#include "remote/PeerQuoteState.h"

#include <array>
#include <utility>

namespace nerevo {

namespace {

constexpr std::array<std::pair<PeerQuoteState, std::string_view>, 5> kRaw{{
    {PeerQuoteState::readyApp, "readyApp"},
    {PeerQuoteState::readyBrowser, "readyBrowser"},
    {PeerQuoteState::idle, "idle"},
    {PeerQuoteState::missing, "missing"},
    {PeerQuoteState::unknown, "unknown"},
}};

} // namespace

std::string_view toRaw(PeerQuoteState state) {
    for (const auto& [value, raw] : kRaw) {
        if (value == state) {
            return raw;
        }
    }
    // Reached only by a value without a row in kRaw, so a new enumerator needs its row there.
    return "unknown";
}

std::optional<PeerQuoteState> peerQuoteStateFromRaw(std::string_view raw) {
    for (const auto& [value, text] : kRaw) {
        if (text == raw) {
            return value;
        }
    }
    return std::nullopt;
}

PeerQuoteState peerQuoteStateFromRemote(std::optional<std::string_view> delivery,
                                        std::optional<bool> running,
                                        std::optional<bool> installed) {
    // An empty optional never equals a text, so an absent delivery falls through to unknown.
    if (delivery == "browser") {
        return PeerQuoteState::readyBrowser;
    }
    if (delivery != "app" || !running || !installed) {
        return PeerQuoteState::unknown;
    }
    // Running outranks installed: running true with installed false still gives readyApp.
    if (*running) {
        return PeerQuoteState::readyApp;
    }
    return *installed ? PeerQuoteState::idle : PeerQuoteState::missing;
}

bool PeerProbeRules::shouldRediscoverPeer(int attempt, std::optional<double> secondsSinceLast) {
    // With attempt 1, 2.9 s gives false and 3.0 s gives true.
    return attempt <= 1 && (!secondsSinceLast || *secondsSinceLast >= rediscoveryMinimumInterval);
}

} // namespace nerevo
