/*
 * Looks up decoded preset sets by linear scan over one vector, so a pointer from find holds only
 * until the next append or clear.
 */
#include "persistence/PresetCache.h"

#include <utility>

namespace quorel {

PresetCacheEntry* PresetCache::find(const std::string& typeId, uint32_t uncompressedSize, int64_t checksum) {
    for (PresetCacheEntry& entry : entries)
        if (entry.uncompressedSize == uncompressedSize && entry.checksum == checksum && entry.typeId == typeId)
            return &entry;
    return nullptr;
}

void PresetCache::append(PresetCacheEntry entry) { entries.push_back(std::move(entry)); }

// Swapping with an empty vector gives back the capacity too.
void PresetCache::clear() { std::vector<PresetCacheEntry>().swap(entries); }

}  // namespace quorel
