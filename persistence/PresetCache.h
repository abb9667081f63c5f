#pragma once
// Preset sets decoded during one layout load, shared by the modules of the same type whose
// compressed presets are identical (same size and checksum), so each set is decoded once.
// Process-wide and unlocked: only the layout load (engine instance thread) uses it, and its
// serializer empties it at the end of the load.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Singleton.h"

namespace quorel {

struct CachedPresetValue {
    int32_t id = 0;
    std::string text;
    double userMin = 0.0;
    double userMax = 0.0;
    double mutationFactor = 0.0;
    bool lockedForRandom = false;
};

struct CachedPreset {
    std::string name;      // empty when the Preset element had none
    bool hasName = false;  // an element without a name keeps the module's default name
    bool readonly = false;
    std::vector<CachedPresetValue> values;  // in document order
    std::map<std::string, std::string> customData;
};

struct PresetCacheEntry {
    std::string typeId;
    uint32_t uncompressedSize = 0;
    int64_t checksum = 0;
    std::vector<CachedPreset> presets;  // in document order
};

// Reached through Singleton<PresetCache>::instance(): created on first use, never destroyed.
class PresetCache {
public:
    PresetCache() = default;
    PresetCache(const PresetCache&) = delete;
    PresetCache& operator=(const PresetCache&) = delete;

    // The first entry with all three key fields equal; null when none.
    PresetCacheEntry* find(const std::string& typeId, uint32_t uncompressedSize, int64_t checksum);
    void append(PresetCacheEntry entry);
    void clear();
    size_t size() const { return entries.size(); }

private:
    std::vector<PresetCacheEntry> entries;  // insertion order
};

}  // namespace quorel
