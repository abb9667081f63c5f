#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/HugePageArena.h"

namespace quorel {
namespace {

bool onLine(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 64 == 0; }

// What the kernel says of the mapping that holds an address (/proc/self/smaps).
struct Mapping {
    bool found = false;
    bool advisedHuge = false;     // VmFlags "hg": madvise(MADV_HUGEPAGE)
    long anonHugeKiB = 0;         // AnonHugePages
};

Mapping mappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping mapping;
    bool inside = false;
    for (std::string text; std::getline(smaps, text);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(text);
        if (head >> std::hex >> start >> dash >> end && dash == '-' && text.find(':') > text.find(' ')) {
            if (inside) break;
            inside = at >= start && at < end;
            mapping.found = mapping.found || inside;
            continue;
        }
        if (!inside) continue;
        std::istringstream field(text);
        std::string name;
        field >> name;
        if (name == "AnonHugePages:") field >> mapping.anonHugeKiB;
        if (name == "VmFlags:")
            for (std::string flag; field >> flag;) mapping.advisedHuge = mapping.advisedHuge || flag == "hg";
    }
    return mapping;
}

// A patch of a few modules takes the ordinary pages it touches, not a 2 MiB page: the arena asks
// for huge pages only once it has grown past what a first-level translation cache covers, and
// then for all it holds. It needs the arena as a process starts it: first in this binary (ctest
// also runs each test alone), once.
TEST(HugePageArenaTest, HugePagesOnlyOnceTheArenaIsLarge) {
    if (!hugePages::pooled()) GTEST_SKIP() << "this build takes the modules from the C++ heap";
    static bool ran = false;
    if (std::exchange(ran, true)) GTEST_SKIP() << "the arena is large already in this process";
    void* first = hugePages::allocate(64);
    std::memset(first, 1, 64);
    const Mapping small = mappingOf(first);
    ASSERT_TRUE(small.found);
    EXPECT_FALSE(small.advisedHuge);
    EXPECT_EQ(small.anonHugeKiB, 0);
    // Some more modules' worth, still small.
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) blocks.push_back(std::memset(hugePages::allocate(4096), 1, 4096));
    EXPECT_FALSE(mappingOf(first).advisedHuge);
    EXPECT_EQ(mappingOf(first).anonHugeKiB, 0);
    // A large patch's worth: 4 MiB.
    for (int i = 0; i < 1024; ++i) blocks.push_back(std::memset(hugePages::allocate(4096), 1, 4096));
    EXPECT_TRUE(mappingOf(first).advisedHuge);
    EXPECT_TRUE(mappingOf(blocks.back()).advisedHuge);
    const long backed = mappingOf(first).anonHugeKiB;
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    if (backed == 0)
        std::printf("no huge page backs the arena (transparent huge pages: %s; the kernel may have none free)\n",
                    modes.c_str());
    for (void* block : blocks) hugePages::release(block);
    hugePages::release(first);
}

// Blocks of every size class and past the largest, written whole: each starts on a cache line
// and none overlaps another, and each keeps what was written while the others are written.
TEST(HugePageArenaTest, BlocksAreAlignedApartAndKeepTheirBytes) {
    const std::vector<size_t> sizes = {0, 1, 8, 63, 64, 65, 200, 512, 4096, 65535, 65536, 65537, 300000};
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (int round = 0; round < 3; ++round)
        for (size_t bytes : sizes) {
            auto* block = static_cast<unsigned char*>(hugePages::allocate(bytes));
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(onLine(block)) << bytes;
            std::memset(block, static_cast<int>(blocks.size() % 251), bytes);
            blocks.emplace_back(block, bytes);
        }
    std::vector<std::pair<unsigned char*, size_t>> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 1; k < sorted.size(); ++k)
        EXPECT_LE(sorted[k - 1].first + std::max<size_t>(sorted[k - 1].second, 1), sorted[k].first);
    for (size_t k = 0; k < blocks.size(); ++k)
        for (size_t i = 0; i < blocks[k].second; ++i)
            ASSERT_EQ(blocks[k].first[i], k % 251) << "block " << k << " byte " << i;
    for (auto& [block, bytes] : blocks) hugePages::release(block);
    hugePages::release(nullptr);
    // A size no memory holds is refused, not rounded into a small block (a sanitizer's own heap
    // reports such a size as a fault of its own).
    if (hugePages::pooled()) {
        EXPECT_EQ(hugePages::allocateOrNull(SIZE_MAX), nullptr);
        EXPECT_EQ(hugePages::allocateOrNull(SIZE_MAX - 40), nullptr);
        EXPECT_THROW(hugePages::allocate(SIZE_MAX - 40), std::bad_alloc);
    }
}

// A freed block is handed out again for the same size, so that a patch loaded again and again
// does not grow the arena.
TEST(HugePageArenaTest, FreedBlocksAreTakenAgain) {
    std::vector<void*> first;
    for (int i = 0; i < 100; ++i) first.push_back(hugePages::allocate(3000));
    for (void* block : first) hugePages::release(block);
    std::vector<void*> again;
    for (int i = 0; i < 100; ++i) again.push_back(hugePages::allocate(3000));
    std::sort(first.begin(), first.end());
    std::sort(again.begin(), again.end());
    if (hugePages::pooled()) {
        EXPECT_EQ(first, again);
    }
    for (void* block : again) hugePages::release(block);
}

// Threads taking and giving back blocks at once (module windows and patch loads do) never get
// one block twice.
TEST(HugePageArenaTest, ThreadsNeverShareABlock) {
    constexpr int threads = 4;
    constexpr int rounds = 2000;
    std::vector<std::thread> workers;
    std::vector<int> faults(threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &faults] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int r = 0; r < rounds; ++r) {
                const size_t bytes = 64 + (r * 37 + t * 11) % 900;
                auto* block = static_cast<unsigned char*>(hugePages::allocate(bytes));
                std::memset(block, t + 1, bytes);
                held.emplace_back(block, bytes);
                if (r % 3 == 2) {
                    auto [old, size] = held.front();
                    for (size_t i = 0; i < size; ++i) faults[t] += old[i] != t + 1;
                    hugePages::release(old);
                    held.erase(held.begin());
                }
            }
            for (auto [block, bytes] : held) {
                for (size_t i = 0; i < bytes; ++i) faults[t] += block[i] != t + 1;
                hugePages::release(block);
            }
        });
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
}

// A class that lives in the arena as the modules do: a constructor that throws gives the block
// back, through the unsized form (the only one a failed construction calls), and the next object
// of the same size takes it again.
struct alignas(64) Placed {
    explicit Placed(bool fail) {
        if (fail) throw 1;
    }
    static void* operator new(std::size_t bytes) { return hugePages::allocate(bytes); }
    static void* operator new(std::size_t bytes, std::align_val_t) { return hugePages::allocate(bytes); }
    static void operator delete(void* block) noexcept { hugePages::release(block); }
    static void operator delete(void* block, std::align_val_t) noexcept { hugePages::release(block); }
    char state[1000] = {};
};

TEST(HugePageArenaTest, AThrowingConstructorGivesItsBlockBack) {
    auto* first = new Placed(false);
    void* const where = first;
    delete first;
    EXPECT_THROW(new Placed(true), int);
    auto* again = new Placed(false);
    if (hugePages::pooled()) {
        EXPECT_EQ(static_cast<void*>(again), where);
    }
    delete again;
}

// The standard allocator form, as the modules' block tables use it.
TEST(HugePageArenaTest, VectorsOnTheArena) {
    std::vector<const double*, HugePageAllocator<const double*>> table;
    const double value = 1.0;
    for (int i = 0; i < 1000; ++i) table.push_back(&value);
    EXPECT_TRUE(onLine(table.data()));
    EXPECT_EQ(std::count(table.begin(), table.end(), &value), 1000);
    std::vector<const double*, HugePageAllocator<const double*>>().swap(table);
    EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace quorel
