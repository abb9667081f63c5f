#pragma once
// The process-wide source of uniform integers 0 to 2147483647 that the generators, dither and
// random modules draw from, so that their sequences interleave as one stream.
//
// The C library's rand takes a lock, which the audio thread must never wait for; this one is a
// single word updated with relaxed atomics: two audio threads drawing at once may see the same
// value, never a torn one. Seeded from the clock when the program starts.

#include <cstdint>

namespace quorel {

inline constexpr int32_t sharedRandomMax = 2147483647;

// Any thread, lock-free: the next uniform integer in 0 .. sharedRandomMax.
int32_t sharedRandom();

// Main thread: passes over the next count draws at once and returns where they start, so that
// sharedRandomAfter(start, i) gives the i-th of them later, as sharedRandom would have.
uint64_t skipSharedRandom(uint64_t count);
int32_t sharedRandomAfter(uint64_t start, uint64_t index);

// Restarts the sequence (tests, reproducible renders). Not for the audio thread's own use.
void seedSharedRandom(uint64_t seed);

}  // namespace quorel
