#pragma once

// Typing a code and Return into the application in front as key events of our own, each
// marked so that this program's key handlers pass it by. Digits go by key code with the held
// modifiers released first; other characters (the letters of a US ticker) one key each as the
// keyboard map has them, the modifiers left alone. Typing stops before the next key once the
// run is superseded or the target has lost the focus.

#include "jump/JumpCoordinator.h"
#include "platform/KeyInput.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace nerevo {

namespace JumpInjectionPlan {

inline constexpr int maxCharacters = 16;
// Return included.
inline constexpr int maxKeyEvents = 64;
inline constexpr std::uint32_t returnKeyCode = 36;

// Not empty, and every character a digit (which has a key code).
bool typesByKeyCode(std::string_view code);
// Two per digit, else two for the whole text; and two for Return.
int keyEventCount(std::string_view code);
// Not empty, at most maxCharacters characters and maxKeyEvents events.
bool canInject(std::string_view code);

} // namespace JumpInjectionPlan

namespace JumpProbe {

// What a run types with. Only the run that holds the coordinator's typing claim uses it.
struct KeyInjection {
    platform::KeyPoster& keys;
    const JumpCoordinator& coordinator;
    std::function<void(double seconds)> sleep;
    // Whether the target still has the focus; asked before every key.
    std::function<bool()> targetInFront;
};

struct Typing {
    enum class Stop { finished, superseded, focusLost, keyRefused };
    // Key events posted; a key whose press or release could not be posted is not counted.
    int events = 0;
    Stop stop = Stop::finished;
};

// Digits: press, 20 ms, release, 40 ms, each; anything else one character at a time, 40 ms
// apart. The generation and the focus are checked before every key.
Typing typeCode(const KeyInjection& injection, std::string_view code,
                JumpCoordinator::Generation generation);
// Press, 15 ms, release. False when the press could not be posted.
bool pressReturn(const KeyInjection& injection);

} // namespace JumpProbe

} // namespace nerevo
