#pragma once

// Every user-facing text about jump targets and the hand-over to the paired computer.

#include "jump/JumpTargetModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace nerevo::JumpTargetLabels {

// How the paired computer is named in a text: "另一台" without a name, else its first 12
// user-perceived characters, followed by "…" when it has more.
std::string peerName(std::optional<std::string_view> name);

// The ask prompt, with the peer named as above.
std::string askPrompt(PeerAskKind kind, std::optional<std::string_view> peerName);
// "发过去提示" for missing, "发到另一台" for idle.
std::string_view askSendTitle(PeerAskKind kind);

inline constexpr std::string_view stayLocalTitle = "留在本机";
inline constexpr std::string_view askingPeerStatus = "正在问另一台…";
inline constexpr std::string_view sendingHintStatus = "正在发到另一台…";
inline constexpr std::string_view sendingOpenStatus = "正在发到另一台…";
inline constexpr std::string_view peerLaunchingStatus = "正在让另一台打开行情软件…最多 60 秒";
inline constexpr std::string_view askTimedOutStatus = "没等到选择，已在本机打开";
// A send that failed without saying why.
inline constexpr std::string_view peerNotOpenedStatus = "另一台没有打开";
inline constexpr std::string_view peerUnreachableStatus = "另一台没连上，先确认两台在同一网络";
inline constexpr std::string_view peerAppMissingStatus = "另一台没装行情软件，这次没打开";
inline constexpr std::string_view peerAppNotRunningStatus = "另一台行情软件没开，这次没打开";
inline constexpr std::string_view unsupportedMarketStatus = "这只票还不支持跨设备打开，没有发出去";
inline constexpr std::string_view retryTitle = "重试";
inline constexpr std::string_view openLocallyTitle = "在本机打开";
inline constexpr std::string_view sendToPeerTitle = "发到另一台";
inline constexpr std::string_view hintOnlyTitle = "只让对方提示";

// With the security's name.
std::string hintSentStatus(std::string_view securityName);
std::string openSentStatus(std::string_view securityName);

} // namespace nerevo::JumpTargetLabels
