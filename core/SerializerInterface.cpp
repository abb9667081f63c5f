/*
 * Holds a non-owning pointer in one atomic; the release store pairs with the acquire load, so
 * readers see a finished object.
 */
#include "core/SerializerInterface.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<PresetSerializerInterface*> g_presetSerializer{nullptr};
}

void setPresetSerializer(PresetSerializerInterface* serializer) {
    g_presetSerializer.store(serializer, std::memory_order_release);
}

PresetSerializerInterface* presetSerializer() { return g_presetSerializer.load(std::memory_order_acquire); }

}  // namespace quorel
