#include "gui/windows/RefreshMarks.h"

#include <algorithm>

namespace quorel {

namespace {

// Appends base + the index of every set bit, ascending.
void appendBits(uint64_t bits, int32_t base, int32_t sign, std::vector<int32_t>& out) {
    while (bits != 0) {
        const int bit = __builtin_ctzll(bits);
        out.push_back(sign * (base + bit));
        bits &= bits - 1;
    }
}

}  // namespace

RefreshMarks::RefreshMarks(int32_t capacity)
    : wordCount(static_cast<uint32_t>(std::max<int32_t>(1, (capacity + 63) / 64))),
      words(new std::atomic<uint64_t>[wordCount]) {
    for (uint32_t i = 0; i < wordCount; ++i) words[i].store(0, std::memory_order_relaxed);
}

bool RefreshMarks::take(std::vector<int32_t>& standardIds, std::vector<int32_t>& parameterIds) {
    standardIds.clear();
    parameterIds.clear();
    // Standard bit n stands for id -(n + 1): the highest bit is the lowest id.
    std::vector<int32_t> descending;
    appendBits(standard.exchange(0, std::memory_order_acquire), 1, -1, descending);
    standardIds.assign(descending.rbegin(), descending.rend());
    for (uint32_t i = 0; i < wordCount; ++i) {
        if (words[i].load(std::memory_order_relaxed) == 0) continue;
        appendBits(words[i].exchange(0, std::memory_order_acquire), static_cast<int32_t>(i * 64), 1, parameterIds);
    }
    return overflow.exchange(false, std::memory_order_acquire);
}

}  // namespace quorel
