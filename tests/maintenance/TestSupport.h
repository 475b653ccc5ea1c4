#pragma once

#include "support/Tools.h"

#include <chrono>

namespace nerevo::test {

// A moment given in UTC.
inline std::chrono::system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int mi,
                                                 int s, int ms = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

} // namespace nerevo::test
