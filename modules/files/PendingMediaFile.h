#pragma once
// The hand-over of a media-pool file chosen on the parameter side to the audio thread, shared by
// the players, loopers and the sampler of pooled audio files and the looper of phase-vocoder
// files.
//
// Three slots change hands through one atomic exchange: the parameter side fills its own slot
// (taking a pool reference) and swaps it into the spare position; the audio thread swaps a
// fresh spare with its current slot at a block start. The slot it gives back keeps its
// reference until the parameter side reuses it, or until the idle side, while the module is
// not processing, releases it: no reference is lost or released twice, and nothing on the
// audio thread waits, allocates or frees. Pool references are taken with the pool's
// never-waiting calls.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/MediaFile.h"

namespace quorel {

class QxAudioFile;
class PVOCFile;

// How the idle side tells that the engine no longer processes a module: each block stores the
// engine's cycle counter, and an idle tick that finds it where the previous tick left it saw no
// block in between. Blocks on the audio thread, ticks on the idle side.
class IdleWatch {
public:
    void blockRan(int64_t cycle) { lastCycle.store(cycle, std::memory_order_relaxed); }
    bool noBlockSinceLastTick() {
        const int64_t cycle = lastCycle.load(std::memory_order_relaxed);
        const bool idle = cycle == cycleAtLastTick;
        cycleAtLastTick = cycle;
        return idle;
    }

private:
    std::atomic<int64_t> lastCycle{0};
    int64_t cycleAtLastTick = -1;  // idle side
};

class PooledFileHandOver {
public:
    explicit PooledFileHandOver(MediaKind fileKind) : kind(fileKind) {}
    // Releases every reference still held.
    ~PooledFileHandOver();
    PooledFileHandOver(const PooledFileHandOver&) = delete;
    PooledFileHandOver& operator=(const PooledFileHandOver&) = delete;

    // Parameter side: resolves the short unique name to a pooled file of the kind (null for
    // "        None", an unknown name or another kind) and hands it over as pending.
    MediaFile* choose(const std::string& uniqueName);
    // Audio thread (or the idle side while the audio thread is kept out): adopts a pending
    // choice; true when one was adopted, the current file then being the new one (or null).
    bool adopt();
    bool isPending() const { return (spare.load(std::memory_order_acquire) & freshMark) != 0; }
    MediaFile* current() const { return slots[readSlot].file; }
    // Main side: gives back the reference of the slot the audio thread retired, if any.
    void releaseRetired();

private:
    struct Slot {
        std::string path;
        MediaFile* file = nullptr;
        std::atomic<bool> held{false};
    };
    void release(Slot& slot);

    Slot slots[3];
    uint32_t writeSlot = 0;  // parameter side
    uint32_t readSlot = 1;   // audio thread
    std::atomic<uint32_t> spare{2};
    static constexpr uint32_t freshMark = 4;
    std::mutex sideLock;  // between the parameter side and the idle side; never the audio thread
    MediaKind kind;
};

// The hand-over typed by its file class (complete where choose or current is used).
template <class File, MediaKind fileKind>
class PendingPooledFile : public PooledFileHandOver {
public:
    PendingPooledFile() : PooledFileHandOver(fileKind) {}
    File* choose(const std::string& uniqueName) { return static_cast<File*>(PooledFileHandOver::choose(uniqueName)); }
    File* current() const { return static_cast<File*>(PooledFileHandOver::current()); }
};

using PendingMediaFile = PendingPooledFile<QxAudioFile, MediaKind::Audio>;
using PendingPVOCFile = PendingPooledFile<PVOCFile, MediaKind::PVOC>;

}  // namespace quorel
