#include "card/base/RemoteShortcut.h"

#include "ui/base/PaperKeys.h"

namespace nerevo::RemoteShortcut {

std::optional<RemoteAction> action(std::uint16_t keyCode, bool option, bool shift, bool command,
                                   bool control) {
    const bool confirms = keyCode == PaperKey::returnKey || keyCode == PaperKey::keypadEnter;
    if (!confirms || !option || command || control) {
        return std::nullopt;
    }
    return shift ? RemoteAction::hint : RemoteAction::open;
}

} // namespace nerevo::RemoteShortcut
