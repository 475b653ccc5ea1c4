#pragma once

#include <cstdint>

namespace nerevo::platform {

// Hands a key that reached this program's panel on to the window that was in front when the
// panel came up, as the same key code and modifier state, pressed and released. The display's
// key codes and state bits are used as they are. Programs that refuse sent key events (xterm
// among them) never see the key.
class KeyForwarder {
public:
    virtual ~KeyForwarder() = default;
    // Notes the process's active window as the one keys go to.
    virtual void noteSource(int processId) = 0;
    virtual void clearSource() = 0;
    // Sends the key down and then up to the noted window, while it still belongs to the noted
    // process; false when there is no live window to send to (none noted, none found for the
    // process, or the window has gone), and then nothing is sent.
    virtual bool forward(std::uint32_t nativeKeycode, std::uint32_t nativeState) = 0;
};

} // namespace nerevo::platform
