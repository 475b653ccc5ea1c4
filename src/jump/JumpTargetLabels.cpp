#include "jump/JumpTargetLabels.h"

#include "core/Utf8Text.h"

namespace nerevo::JumpTargetLabels {

namespace {

constexpr std::size_t kPeerNameCharacters = 12;

} // namespace

std::string peerName(std::optional<std::string_view> name) {
    if (!name || name->empty()) {
        return "另一台";
    }
    std::string shown = Utf8Text::prefixCharacters(*name, kPeerNameCharacters);
    if (Utf8Text::prefixCharacters(*name, kPeerNameCharacters + 1) != shown) {
        shown += "…";
    }
    return shown;
}

std::string askPrompt(PeerAskKind kind, std::optional<std::string_view> name) {
    return peerName(name) + (kind == PeerAskKind::missing
                                 ? "没装行情软件。要发过去提示吗？"
                                 : "开着禾鸢，行情软件没开。要发过去让它提示吗？");
}

std::string_view askSendTitle(PeerAskKind kind) {
    return kind == PeerAskKind::missing ? "发过去提示" : "发到另一台";
}

std::string hintSentStatus(std::string_view securityName) {
    return "已让另一台提示 " + std::string(securityName) + "，请在那台打开行情软件";
}

std::string openSentStatus(std::string_view securityName) {
    return "已发到另一台打开 " + std::string(securityName);
}

} // namespace nerevo::JumpTargetLabels
