#pragma once

// Runs a test body with the CPU's widest text loops and then with the SSE2 ones every x86-64
// has (only those where the CPU has no wider ones), and gives the setting back however the body
// ends.

#include "core/WideVectors.h"

namespace nerevo::test {

template <class Body>
void forEachVectorForm(Body body) {
    struct Restore {
        bool wide;
        ~Restore() { WideVectors::setEnabled(wide); }
    } restore{WideVectors::enabled()};
    if (restore.wide) {
        body(true);
    }
    WideVectors::setEnabled(false);
    body(false);
}

} // namespace nerevo::test
