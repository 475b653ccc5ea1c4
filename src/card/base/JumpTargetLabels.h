#pragma once

// Every text about jump targets and the hand-over to the paired computer that the card, the
// console and the shell show, and why the card asks before handing a jump over.

#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// Why the card asks whether to hand a jump to the paired computer.
enum class PeerAskKind { idle, missing };

// "ASK_IDLE" or "ASK_MISSING".
std::string_view toRaw(PeerAskKind kind);
std::optional<PeerAskKind> peerAskKindFromRaw(std::string_view raw);

namespace JumpTargetLabels {

inline constexpr std::string_view stayLocalTitle = "留在本机";
inline constexpr std::string_view askingPeerStatus = "正在问另一台…";
inline constexpr std::string_view sendingHintStatus = "正在发到另一台…";
inline constexpr std::string_view sendingOpenStatus = "正在发到另一台…";
inline constexpr std::string_view peerLaunchingStatus = "正在让另一台打开行情软件…最多 60 秒";
inline constexpr std::string_view askTimedOutStatus = "没等到选择，已在本机打开";
inline constexpr std::string_view peerUnreachableStatus = "另一台没连上，先确认两台在同一网络";
inline constexpr std::string_view peerAppMissingStatus = "另一台没装行情软件，这次没打开";
inline constexpr std::string_view peerAppNotRunningStatus = "另一台行情软件没开，这次没打开";
inline constexpr std::string_view unsupportedMarketStatus = "这只票还不支持跨设备打开，没有发出去";
inline constexpr std::string_view retryTitle = "重试";
inline constexpr std::string_view openLocallyTitle = "在本机打开";
inline constexpr std::string_view sendToPeerTitle = "发到另一台";
inline constexpr std::string_view hintOnlyTitle = "只让对方提示";

// The paired computer as texts name it: "另一台" for an absent or empty name, the first 12
// user-perceived characters and "…" for a longer one, else the name.
std::string peerName(std::optional<std::string_view> name);
// The question of the ask prompt, about the named computer.
std::string askPrompt(PeerAskKind kind, std::optional<std::string_view> peer);
// "发过去提示" for missing, "发到另一台" for idle.
std::string_view askSendTitle(PeerAskKind kind);
std::string hintSentStatus(std::string_view stockName);
std::string openSentStatus(std::string_view stockName);

} // namespace JumpTargetLabels

} // namespace nerevo
