#pragma once

// Whether the hottest text loops run their AVX-512 forms (BW and VBMI2, which compress units by
// a mask in one instruction) instead of the SSE2 ones every x86-64 has. Chosen once from the
// CPU; the two forms give the same results.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NEREVO_WIDE_VECTORS 1
// What a function written in those forms is compiled for.
#define NEREVO_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))
#endif

namespace nerevo::WideVectors {

// Whether the CPU and the build have them, and they are not turned off.
bool enabled();
// Turns them off, or back on where the CPU has them: tests run both forms on the same inputs.
void setEnabled(bool on);

} // namespace nerevo::WideVectors
