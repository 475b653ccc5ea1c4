#include "card/base/JumpTargetLabels.h"

#include "remote/RemoteText.h"

namespace nerevo {

std::string_view toRaw(PeerAskKind kind) {
    return kind == PeerAskKind::idle ? "ASK_IDLE" : "ASK_MISSING";
}

std::optional<PeerAskKind> peerAskKindFromRaw(std::string_view raw) {
    if (raw == "ASK_IDLE") {
        return PeerAskKind::idle;
    }
    if (raw == "ASK_MISSING") {
        return PeerAskKind::missing;
    }
    return std::nullopt;
}

namespace JumpTargetLabels {

namespace {
constexpr std::size_t kPeerNameLength = 12;
}

std::string peerName(std::optional<std::string_view> name) {
    if (!name || name->empty()) {
        return "另一台";
    }
    std::string shown = RemoteText::prefixCharacters(*name, kPeerNameLength);
    // Compared with a prefix one longer, so that repaired ill-formed bytes count as they show.
    if (RemoteText::prefixCharacters(*name, kPeerNameLength + 1).size() > shown.size()) {
        shown += "…";
    }
    return shown;
}

std::string askPrompt(PeerAskKind kind, std::optional<std::string_view> peer) {
    return peerName(peer) + (kind == PeerAskKind::missing
                                 ? "没装行情软件。要发过去提示吗？"
                                 : "开着禾鸢，行情软件没开。要发过去让它提示吗？");
}

std::string_view askSendTitle(PeerAskKind kind) {
    return kind == PeerAskKind::missing ? "发过去提示" : "发到另一台";
}

std::string hintSentStatus(std::string_view stockName) {
    return "已让另一台提示 " + std::string(stockName) + "，请在那台打开行情软件";
}

std::string openSentStatus(std::string_view stockName) {
    return "已发到另一台打开 " + std::string(stockName);
}

} // namespace JumpTargetLabels

} // namespace nerevo
