#pragma once
// A parameter value handed to the audio thread together with the news that it was set, for
// modules that restart some state on every setting (even to the same value). Each publish
// stamps the value with a fresh serial in one 64-bit word, and the audio thread compares whole
// words: it never takes a new value without its restart, nor a restart without its value.
// Wait-free on both sides, so parameterChanged may publish from the audio thread as well.

#include <atomic>
#include <cstdint>

namespace quorel::audio {

class StampedValue {
public:
    explicit StampedValue(int32_t initial = 0) : word(pack(initial, 0)), seen(pack(initial, 0)) {}

    // Any thread.
    void publish(int32_t value) {
        const uint32_t stamp = serial.fetch_add(1, std::memory_order_relaxed) + 1;
        word.store(pack(value, stamp), std::memory_order_release);
    }

    // The latest published value; any thread.
    int32_t latest() const { return valueOf(word.load(std::memory_order_relaxed)); }

    // True while a publish waits for the audio thread; any thread.
    bool pending() const { return word.load(std::memory_order_relaxed) != seen.load(std::memory_order_relaxed); }

    // Audio thread, at the start of a block or sample: the latest value, and in `changed`
    // whether it was published since the last take.
    int32_t take(bool& changed) {
        const uint64_t current = word.load(std::memory_order_acquire);
        changed = current != seen.load(std::memory_order_relaxed);
        if (changed) seen.store(current, std::memory_order_relaxed);
        return valueOf(current);
    }

private:
    static uint64_t pack(int32_t value, uint32_t stamp) {
        return static_cast<uint64_t>(stamp) << 32 | static_cast<uint32_t>(value);
    }
    static int32_t valueOf(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }

    std::atomic<uint64_t> word;
    std::atomic<uint32_t> serial{0};
    std::atomic<uint64_t> seen;  // written by the audio thread only
};

}  // namespace quorel::audio
