#include "base/HugePageArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DORVEL_ARENA_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DORVEL_ARENA_OFF 1
#endif
#endif

namespace quorel::hugePages {

namespace {

constexpr std::size_t line = 64;

}  // namespace

#if defined(DORVEL_ARENA_OFF)

void* allocate(std::size_t bytes) { return ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t{line}); }

void* allocateOrNull(std::size_t bytes) noexcept {
    return ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t{line}, std::nothrow);
}

void release(void* block) noexcept {
    if (block != nullptr) ::operator delete(block, std::align_val_t{line});
}

bool pooled() noexcept { return false; }

#else

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;
// Each region reserves address space only; the kernel backs what is touched.
constexpr std::size_t regionBytes = std::size_t{32} << 20;
// Until the arena has handed out this much, its regions stay on ordinary pages: a patch of a few
// modules then takes the few pages it touches, where one huge page would back 2 MiB for it.
// Past it the modules' state spans more 4 KiB pages than a first-level address translation
// cache holds (64 to 96 entries on current processors), and huge pages pay for themselves.
constexpr std::size_t hugeFrom = std::size_t{256} << 10;
// Linux 6.1's synchronous collapse into huge pages; older headers lack the name.
#if defined(MADV_COLLAPSE)
constexpr int collapseAdvice = MADV_COLLAPSE;
#else
constexpr int collapseAdvice = 25;
#endif
// Larger blocks (long port blocks of a large block size) are few and go to the C heap.
constexpr std::size_t largestClass = std::size_t{64} << 10;
constexpr std::size_t classes = largestClass / line + 1;
static_assert(hugeFrom + largestClass <= hugePage);  // reached within the first region's first huge page
constexpr std::size_t mostRegions = 64;

std::size_t linesOf(std::size_t bytes) { return bytes == 0 ? 1 : (bytes + line - 1) / line; }

struct FreeBlock {
    FreeBlock* next;
};

// Each region's map of the size class of the block starting at each of its lines, so that a
// block goes back without its size (a constructor that throws gives its memory back so).
using ClassMap = uint16_t;
constexpr std::size_t mapBytes = regionBytes / line * sizeof(ClassMap);
static_assert(classes <= UINT16_MAX);

struct Region {
    char* start = nullptr;
    char* end = nullptr;
    ClassMap* sizes = nullptr;
};

class Arena {
public:
    // The regions go back to the system only when every block has: the library unloads after its
    // last module is gone, while a block still held (a leak elsewhere) must stay readable.
    ~Arena() {
        std::lock_guard<std::mutex> hold(lock);
        if (live != 0) return;
        for (std::size_t r = 0; r < regionCount; ++r) {
            munmap(regions[r].start, regionBytes);
            munmap(regions[r].sizes, mapBytes);
        }
        regionCount = 0;
        regionTotal.store(0);
    }

    void* take(std::size_t bytes) {
        if (bytes > largestClass)
            return bytes <= SIZE_MAX - line ? std::aligned_alloc(line, linesOf(bytes) * line) : nullptr;
        const std::size_t size = linesOf(bytes);
        std::lock_guard<std::mutex> hold(lock);
        if (FreeBlock* block = lists[size]) {
            lists[size] = block->next;
            ++live;
            return block;
        }
        const std::size_t wanted = size * line;
        if (static_cast<std::size_t>(limit - next) < wanted && !newRegion())
            return std::aligned_alloc(line, wanted);
        char* const block = next;
        const Region& region = regions[regionCount - 1];
        region.sizes[static_cast<std::size_t>(block - region.start) / line] = static_cast<ClassMap>(size);
        next += wanted;
        ++live;
        handedOut += wanted;
        if (!huge && handedOut >= hugeFrom) takeHugePages();
        return block;
    }

    void give(void* block) {
        const Region* region = regionOf(block);
        if (region == nullptr) {
            std::free(block);
            return;
        }
        const std::size_t size =
            region->sizes[static_cast<std::size_t>(static_cast<char*>(block) - region->start) / line];
        std::lock_guard<std::mutex> hold(lock);
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = lists[size];
        lists[size] = freed;
        --live;
    }

private:
    // A block is the arena's when it lies in one of its regions. Regions are only added, each
    // written before the count that shows it, and a block given back was handed out after its
    // region was added (and its class written, under the lock, before it was handed out).
    const Region* regionOf(const void* block) const {
        const auto* at = static_cast<const char*>(block);
        const std::size_t count = regionTotal.load();
        for (std::size_t r = 0; r < count; ++r)
            if (at >= regions[r].start && at < regions[r].end) return &regions[r];
        return nullptr;
    }

    bool newRegion() {
        if (regionCount == mostRegions) return false;
        // A page more than needed, so that the region can start on a 2 MiB boundary.
        const std::size_t reserve = regionBytes + hugePage;
        void* mapped =
            mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) return false;
        void* sizes = mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (sizes == MAP_FAILED) {
            munmap(mapped, reserve);
            return false;
        }
        auto* raw = static_cast<char*>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(raw);
        char* const start = raw + (hugePage - address % hugePage) % hugePage;
        if (start > raw) munmap(raw, static_cast<std::size_t>(start - raw));
        char* const end = start + regionBytes;
        if (end < raw + reserve) munmap(end, static_cast<std::size_t>(raw + reserve - end));
        // Only advice: without transparent huge pages the region is ordinary memory.
        if (huge) madvise(start, regionBytes, MADV_HUGEPAGE);
        regions[regionCount] = {start, end, static_cast<ClassMap*>(sizes)};
        regionTotal.store(++regionCount);
        next = start;
        limit = end;
        return true;
    }

    // The arena has grown large enough for huge pages (under the lock): every region is advised
    // for them, so that what is touched from now on comes in huge pages, and the pages already
    // touched (all within the current region's first huge page, as hugeFrom is smaller) are
    // collapsed into one. Where the kernel cannot collapse them, the blocks go on from the next
    // huge page's boundary, so that only the first few stay on ordinary pages.
    void takeHugePages() {
        huge = true;
        for (std::size_t r = 0; r < regionCount; ++r) madvise(regions[r].start, regionBytes, MADV_HUGEPAGE);
        const Region& region = regions[regionCount - 1];
        const auto used = static_cast<std::size_t>(next - region.start);
        const std::size_t touched = (used + hugePage - 1) / hugePage * hugePage;
        if (madvise(region.start, touched, collapseAdvice) != 0) next = std::min(region.start + touched, limit);
    }

    std::mutex lock;
    std::array<FreeBlock*, classes> lists{};
    std::array<Region, mostRegions> regions{};
    std::size_t regionCount = 0;
    std::atomic<std::size_t> regionTotal{0};
    char* next = nullptr;
    char* limit = nullptr;
    std::size_t live = 0;
    std::size_t handedOut = 0;  // bytes carved from the regions so far
    bool huge = false;
};

Arena& arena() {
    static Arena shared;
    return shared;
}

}  // namespace

void* allocate(std::size_t bytes) {
    void* block = arena().take(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* allocateOrNull(std::size_t bytes) noexcept {
    try {
        return arena().take(bytes);
    } catch (...) {
        return nullptr;
    }
}

void release(void* block) noexcept {
    if (block != nullptr) arena().give(block);
}

bool pooled() noexcept { return true; }

#endif

}  // namespace quorel::hugePages
