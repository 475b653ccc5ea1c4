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

} // namespace nerevo
