#include "remote/RemoteProtocol.h"

namespace nerevo {

std::string_view toRaw(RemoteAction action) {
    return action == RemoteAction::open ? "open" : "hint";
}

std::string_view toRaw(RemotePlatform platform) {
    return platform == RemotePlatform::mac ? "mac" : "win";
}

std::string_view toRaw(RemoteRole role) {
    return role == RemoteRole::initiator ? "initiator" : "responder";
}

std::optional<RemoteAction> remoteActionFromRaw(std::string_view raw) {
    if (raw == "open") {
        return RemoteAction::open;
    }
    if (raw == "hint") {
        return RemoteAction::hint;
    }
    return std::nullopt;
}

std::optional<RemotePlatform> remotePlatformFromRaw(std::string_view raw) {
    if (raw == "mac") {
        return RemotePlatform::mac;
    }
    if (raw == "win") {
        return RemotePlatform::win;
    }
    return std::nullopt;
}

std::optional<RemoteRole> remoteRoleFromRaw(std::string_view raw) {
    if (raw == "initiator") {
        return RemoteRole::initiator;
    }
    if (raw == "responder") {
        return RemoteRole::responder;
    }
    return std::nullopt;
}

} // namespace nerevo
