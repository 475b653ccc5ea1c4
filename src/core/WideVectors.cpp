#include "core/WideVectors.h"

#include <atomic>

namespace nerevo::WideVectors {

namespace {

bool supported() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

std::atomic<bool>& flag() {
    static std::atomic<bool> on{supported()};
    return on;
}

} // namespace

bool enabled() {
    return flag().load(std::memory_order_relaxed);
}

void setEnabled(bool on) {
    flag().store(on && supported(), std::memory_order_relaxed);
}

} // namespace nerevo::WideVectors
