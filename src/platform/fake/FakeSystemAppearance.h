#pragma once

#include "platform/SystemAppearance.h"

namespace nerevo::platform::fake {

// A desktop whose appearance and reduce-motion setting the test sets; observers are told at once.
class FakeSystemAppearance final : public SystemAppearance {
public:
    void set(State state) { publish(state); }
    void setDark(bool dark) {
        State s = state();
        s.dark = dark;
        publish(s);
    }
    void setReduceMotion(bool reduce) {
        State s = state();
        s.reduceMotion = reduce;
        publish(s);
    }
};

} // namespace nerevo::platform::fake
