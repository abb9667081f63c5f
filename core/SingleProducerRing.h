#pragma once
// A fixed ring between one producer thread and one consumer thread, without locks: allocated
// whole at construction, so neither side allocates or waits. push fails when the ring is full;
// the producer decides what a full ring means.

#include <atomic>
#include <cstddef>
#include <memory>

namespace quorel {

template <class T>
class SingleProducerRing {
public:
    // Holds capacity entries (at least one).
    explicit SingleProducerRing(size_t capacity)
        : slots(std::make_unique<T[]>(capacity + 1)), size(capacity + 1) {}

    size_t capacity() const { return size - 1; }

    // Producer side.
    bool push(const T& value) {
        const size_t write = writeIndex.load(std::memory_order_relaxed);
        const size_t next = write + 1 == size ? 0 : write + 1;
        if (next == readIndex.load(std::memory_order_acquire)) return false;
        slots[write] = value;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side.
    bool pop(T& value) {
        const size_t read = readIndex.load(std::memory_order_relaxed);
        if (read == writeIndex.load(std::memory_order_acquire)) return false;
        value = slots[read];
        readIndex.store(read + 1 == size ? 0 : read + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: forgets every entry pushed so far.
    void clear() { readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::unique_ptr<T[]> slots;
    size_t size;
    std::atomic<size_t> writeIndex{0};
    std::atomic<size_t> readIndex{0};
};

}  // namespace quorel
