/*
 * Each draw is a pure function of one 64-bit position that advances by a fixed step, so skipping
 * count draws takes one multiplication and a skipped draw can be computed later from its index.
 */
#include "base/SharedRandom.h"

#include <atomic>
#include <chrono>

namespace quorel {

namespace {

uint64_t clockSeed() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

std::atomic<uint64_t> g_state{clockSeed()};

// The step is odd, so adding it modulo 2^64 visits every state before one repeats.
constexpr uint64_t weylStep = 0x9E3779B97F4A7C15ull;

// SplitMix64: a Weyl sequence through a bijective mixer; the top 31 bits give the draw.
int32_t drawAt(uint64_t s) {
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int32_t>(z >> 33);
}

}  // namespace

int32_t sharedRandom() {
    const uint64_t s = g_state.load(std::memory_order_relaxed) + weylStep;
    g_state.store(s, std::memory_order_relaxed);
    return drawAt(s);
}

uint64_t skipSharedRandom(uint64_t count) {
    const uint64_t start = g_state.load(std::memory_order_relaxed);
    g_state.store(start + count * weylStep, std::memory_order_relaxed);
    return start;
}

// Index 0 means start plus one step, because sharedRandom advances the state before mixing it.
int32_t sharedRandomAfter(uint64_t start, uint64_t index) { return drawAt(start + (index + 1) * weylStep); }

void seedSharedRandom(uint64_t seed) { g_state.store(seed, std::memory_order_relaxed); }

}  // namespace quorel
