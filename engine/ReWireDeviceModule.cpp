/*
 * Keeps two process-wide function pointers, one reaching the slot table and one making device
 * modules; release stores paired with acquire loads let a reader see what the installer wrote
 * beforehand.
 */
#include "engine/ReWireDeviceModule.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<ReWireSlotsProvider> g_slotsProvider{nullptr};
std::atomic<ReWireDeviceMaker> g_reWireDeviceMaker{nullptr};
}  // namespace

void setReWireSlotsProvider(ReWireSlotsProvider provider) {
    g_slotsProvider.store(provider, std::memory_order_release);
}

ReWireSlots* ensureReWireSlots() {
    ReWireSlotsProvider provider = g_slotsProvider.load(std::memory_order_acquire);
    // Nothing is cached here: the provider runs on every call.
    return provider != nullptr ? provider() : nullptr;
}

void setReWireDeviceMaker(ReWireDeviceMaker maker) { g_reWireDeviceMaker.store(maker, std::memory_order_release); }

ReWireDeviceMaker reWireDeviceMaker() { return g_reWireDeviceMaker.load(std::memory_order_acquire); }

ReWireDeviceModule::ReWireDeviceModule(int32_t slot, ReWireDeviceInfo* info) : slotIndex(slot), deviceInfo(info) {}

}  // namespace quorel
