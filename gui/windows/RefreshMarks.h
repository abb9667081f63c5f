#pragma once
// The ids of parameters whose controls a module window must refresh. Any thread marks (the
// audio thread among them); the window's GUI tick takes the marks. A mark never allocates,
// waits or gets lost: each id has one bit in words made with the window, and an id beyond
// them sets the overflow flag, which makes the next tick refresh every control. No toolkit.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorel {

class RefreshMarks {
public:
    // Standard ids -1 to -64 have bits of their own; other negative ids are ignored.
    static constexpr int32_t lowestStandardId = -64;

    // Bits for parameter ids 0 to capacity - 1 (rounded up to whole words, at least one).
    explicit RefreshMarks(int32_t capacity)
        : wordCount(static_cast<uint32_t>(std::max<int32_t>(1, (capacity + 63) / 64))),
          words(new std::atomic<uint64_t>[wordCount]) {
        for (uint32_t i = 0; i < wordCount; ++i) words[i].store(0, std::memory_order_relaxed);
    }
    RefreshMarks(const RefreshMarks&) = delete;
    RefreshMarks& operator=(const RefreshMarks&) = delete;

    // Any thread; lock-free, allocation-free. Ignored once closed.
    void mark(int32_t id) noexcept {
        if (closed.load(std::memory_order_relaxed)) return;
        if (id < 0) {
            if (id >= lowestStandardId)
                standard.fetch_or(uint64_t{1} << (-id - 1), std::memory_order_release);
            return;
        }
        const auto word = static_cast<uint32_t>(id) >> 6;
        if (word < wordCount) {
            words[word].fetch_or(uint64_t{1} << (id & 63), std::memory_order_release);
            return;
        }
        overflow.store(true, std::memory_order_release);
    }

    // GUI thread: moves the marks out. standardIds gets the marked standard ids and
    // parameterIds the marked parameter ids, each ascending and once; the result is true when
    // an id did not fit since the last take (the caller then refreshes every control).
    bool take(std::vector<int32_t>& standardIds, std::vector<int32_t>& parameterIds) {
        standardIds.clear();
        parameterIds.clear();
        // Standard bit n stands for id -(n + 1): walking from the highest bit gives ascending ids.
        for (uint64_t bits = standard.exchange(0, std::memory_order_acquire); bits != 0;) {
            const int bit = 63 - __builtin_clzll(bits);
            standardIds.push_back(-(bit + 1));
            bits &= ~(uint64_t{1} << bit);
        }
        for (uint32_t i = 0; i < wordCount; ++i) {
            if (words[i].load(std::memory_order_relaxed) == 0) continue;
            for (uint64_t bits = words[i].exchange(0, std::memory_order_acquire); bits != 0; bits &= bits - 1)
                parameterIds.push_back(static_cast<int32_t>(i * 64) + __builtin_ctzll(bits));
        }
        return overflow.exchange(false, std::memory_order_acquire);
    }

    // From now on marks are ignored (the window is going away).
    void close() { closed.store(true, std::memory_order_relaxed); }
    bool isClosed() const { return closed.load(std::memory_order_relaxed); }
    int32_t capacity() const { return static_cast<int32_t>(wordCount * 64); }

private:
    uint32_t wordCount;
    std::unique_ptr<std::atomic<uint64_t>[]> words;
    std::atomic<uint64_t> standard{0};
    std::atomic<bool> overflow{false};
    std::atomic<bool> closed{false};
};

}  // namespace quorel
