#pragma once
// An allocator for blocks the kernels stream through: each starts on a cache line, so that no
// 512-bit load or store of a block's loop is split across two lines.

#include <algorithm>
#include <cstddef>
#include <new>

namespace quorel::vdsp {

inline constexpr std::size_t cacheLine = 64;

template <typename T>
struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <typename U>
    LineAligned(const LineAligned<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{cacheLine})); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{cacheLine}); }
    template <typename U>
    bool operator==(const LineAligned<U>&) const noexcept {
        return true;
    }
};

// Samples per channel in a block of channels each starting on a cache line: n rounded up to a
// whole number of lines.
template <typename T>
constexpr std::size_t lineStride(std::size_t n) {
    constexpr std::size_t perLine = cacheLine / sizeof(T);
    return (n + perLine - 1) / perLine * perLine;
}

// n zeroed samples on a cache line, or null when memory runs out; given back by deleteLines.
template <typename T>
T* newLines(std::size_t n) noexcept {
    auto* block = static_cast<T*>(::operator new[](n * sizeof(T), std::align_val_t{cacheLine}, std::nothrow));
    if (block != nullptr) std::fill_n(block, n, T(0));
    return block;
}

template <typename T>
void deleteLines(T* block) noexcept {
    ::operator delete[](block, std::align_val_t{cacheLine});
}

}  // namespace quorel::vdsp
