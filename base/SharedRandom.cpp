#include "base/SharedRandom.h"

#include <atomic>
#include <chrono>

namespace quorel {

namespace {

uint64_t clockSeed() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

std::atomic<uint64_t> g_state{clockSeed()};

}  // namespace

// SplitMix64: a Weyl sequence through a bijective mixer; the top 31 bits give the draw.
int32_t sharedRandom() {
    const uint64_t s = g_state.load(std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    g_state.store(s, std::memory_order_relaxed);
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int32_t>(z >> 33);
}

void seedSharedRandom(uint64_t seed) { g_state.store(seed, std::memory_order_relaxed); }

}  // namespace quorel
