#include "card/base/PinnedCardKeyRouter.h"

#include "card/base/RemoteShortcut.h"
#include "ui/base/PaperKeys.h"

namespace nerevo {

bool PinnedCardKeyDecision::operator==(const PinnedCardKeyDecision& other) const {
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::remote:
        return action == other.action;
    case Kind::digit:
        return digit == other.digit;
    default:
        return true;
    }
}

namespace PinnedCardKeyRouter {

PinnedCardKeyDecision route(std::uint16_t keyCode, bool option, bool shift, bool command,
                            bool control, const std::optional<std::string>& characters,
                            bool isSynthetic) {
    using D = PinnedCardKeyDecision;
    if (isSynthetic) {
        return D::synthetic();
    }
    if (const auto remote = RemoteShortcut::action(keyCode, option, shift, command, control)) {
        return D::remote(*remote);
    }
    if (option || command || control) {
        return D::unhandled();
    }
    if (keyCode == PaperKey::returnKey || keyCode == PaperKey::keypadEnter) {
        return D::confirm();
    }
    if (characters && characters->size() == 1 && (*characters)[0] >= '0' &&
        (*characters)[0] <= '9') {
        const int d = (*characters)[0] - '0';
        return D::digitKey(d == 0 ? 10 : d);
    }
    return D::unhandled();
}

} // namespace PinnedCardKeyRouter

} // namespace nerevo
