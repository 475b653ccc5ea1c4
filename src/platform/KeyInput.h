#pragma once

#include "platform/HotkeyModifier.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace nerevo::platform {

// A key event this program posts into the display's input, as if typed.
struct KeyEvent {
    std::uint32_t keyCode = 0;   // virtual key code
    bool keyDown = true;         // press, or release
    std::uint32_t modifiers = 0; // hot-key mask held with the key
    // Travels with the event to this program's own monitors; the receiving side reads it in
    // ReceivedKeyEvent::sourceUserData.
    std::uint64_t sourceUserData = 0;
    bool operator==(const KeyEvent&) const = default;
};

// Posts key events. Called from any one thread at a time.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    // Modifiers are pressed before a key-down and released after a key-up. False when the
    // event could not be posted (no display, a key that is not on the keyboard map); then
    // nothing was posted.
    virtual bool post(const KeyEvent& event) = 0;
    // Types one character as a press and a release of the key that carries it on the display's
    // keyboard map, with Shift when it sits on the shifted level; a character the map lacks is
    // put on a spare key for the moment. Modifiers the user holds stay as they are. Every event
    // carries the user data. False when nothing could be posted; a poster without characters
    // refuses them all.
    virtual bool postCharacter(char32_t /*character*/, std::uint64_t /*sourceUserData*/) {
        return false;
    }
    // Releases every modifier key the display shows held, so that the keys posted next arrive
    // without them; nothing is pressed again afterwards. The releases carry the user data. False
    // when the display could not be asked.
    virtual bool releaseHeldModifiers(std::uint64_t /*sourceUserData*/) { return false; }
};

// A key event as one of this program's monitors receives it.
struct ReceivedKeyEvent {
    std::optional<std::uint32_t> keyCode; // virtual key code; none for keys that have none
    bool keyDown = true;
    // The source user-data field of the system event behind this one: what this program's
    // poster gave the event, 0 for every other key; none when no system event is behind it.
    std::optional<std::uint64_t> sourceUserData;
};

// Sees every key press and release on the display, whichever window has the focus.
class KeyMonitor {
public:
    using Handler = std::function<void(const ReceivedKeyEvent&)>;
    virtual ~KeyMonitor() = default;
    // Delivers each event to the handler on the main queue until stop(); false when the
    // display offers no way to watch the keys.
    virtual bool start(Handler handler) = 0;
    virtual void stop() = 0;
};

} // namespace nerevo::platform
