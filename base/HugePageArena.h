#pragma once
// Memory for the state the audio thread walks every block: the modules themselves and their port
// blocks. A patch of a thousand modules spreads that state over thousands of 4 KiB pages, more
// than the processor's address translation caches hold, so that every block pays for page
// walks (on a virtual machine, walks of two page tables). The arena takes it from a few regions
// the kernel is asked to back with 2 MiB pages (transparent huge pages; where the kernel gives
// none, the regions are ordinary memory and nothing else changes), once it has handed out 256 KiB:
// a patch of a few modules stays on the ordinary pages it touches, which a first-level address
// translation cache covers, instead of a whole huge page.
//
// Blocks are cache-line aligned, in size classes of whole lines; a freed block goes to its
// class's list and is handed out again, the regions themselves are kept until the last block
// is given back when the library unloads. Large blocks go to the C heap. Any thread but the audio
// thread: allocation takes a lock. Sanitizer builds use the C++ heap throughout, so that the
// sanitizers keep watching the modules.

#include <cstddef>

namespace quorel::hugePages {

// At least `bytes` (zero allowed) on a cache line; throws std::bad_alloc when memory runs out.
void* allocate(std::size_t bytes);
// Null where memory runs out, in place of throwing.
void* allocateOrNull(std::size_t bytes) noexcept;
// A block from allocate or allocateOrNull. Null does nothing.
void release(void* block) noexcept;
// Whether blocks come from the arena's regions (not in sanitizer builds).
bool pooled() noexcept;

}  // namespace quorel::hugePages

namespace quorel {

// A standard allocator on the arena, for the small tables the audio thread reads beside a
// module's state every block.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(hugePages::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { hugePages::release(p); }
    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace quorel
