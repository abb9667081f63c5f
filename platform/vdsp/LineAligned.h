#pragma once
// An allocator for blocks the kernels stream through: each starts on a cache line, so that no
// 512-bit load or store of a block's loop is split across two lines.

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

}  // namespace quorel::vdsp
