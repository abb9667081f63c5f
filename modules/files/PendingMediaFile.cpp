#include "modules/files/PendingMediaFile.h"

#include "media/MediaPool.h"

namespace quorel {

PooledFileHandOver::~PooledFileHandOver() {
    for (Slot& slot : slots) release(slot);
}

void PooledFileHandOver::release(Slot& slot) {
    if (!slot.held.exchange(false)) return;
    if (MediaPool* pool = MediaPool::existingInstance()) pool->removeRef(slot.path);
}

MediaFile* PooledFileHandOver::choose(const std::string& uniqueName) {
    std::lock_guard<std::mutex> guard(sideLock);
    MediaPool* pool = MediaPool::existingInstance();
    Slot& slot = slots[writeSlot];
    // This slot came back from the exchange: a choice never adopted or one retired.
    release(slot);
    slot.path.clear();
    slot.file = nullptr;
    if (pool != nullptr && !uniqueName.empty()) {
        const std::string path = pool->pathOfUniqueName(uniqueName);
        if (!path.empty() && pool->getFileKind(path) == kind && pool->addRef(path)) {
            slot.file = pool->findFile(path);
            if (slot.file != nullptr && slot.file->getKind() == kind) {
                slot.path = path;
                slot.held.store(true);
            } else {
                slot.file = nullptr;
                pool->removeRef(path);
            }
        }
    }
    MediaFile* chosen = slot.file;
    writeSlot = spare.exchange(writeSlot | freshMark, std::memory_order_acq_rel) & ~freshMark;
    return chosen;
}

bool PooledFileHandOver::adopt() {
    if ((spare.load(std::memory_order_acquire) & freshMark) == 0) return false;
    const uint32_t old = readSlot;
    readSlot = spare.exchange(old, std::memory_order_acq_rel) & ~freshMark;
    return true;
}

void PooledFileHandOver::releaseRetired() {
    std::unique_lock<std::mutex> guard(sideLock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    // With the parameter side kept out the spare only gains a fresh mark by its hand: a spare
    // without one is the retired slot, which no one else reads.
    const uint32_t s = spare.load(std::memory_order_acquire);
    if ((s & freshMark) == 0) release(slots[s]);
}

}  // namespace quorel
