/*
 * Stores the maker through which the shell's device modules are created, and implements their base
 * class, which copies its setup and unbinds itself from the device manager when destroyed.
 */
#include "engine/PluginDeviceModule.h"

#include <atomic>

#include "engine/DeviceManager.h"

namespace quorel {

namespace {
std::atomic<PluginDeviceMaker> g_pluginDeviceMaker{nullptr};
}  // namespace

void setPluginDeviceMaker(PluginDeviceMaker maker) { g_pluginDeviceMaker.store(maker, std::memory_order_release); }

PluginDeviceMaker pluginDeviceMaker() { return g_pluginDeviceMaker.load(std::memory_order_acquire); }

PluginDeviceModule::PluginDeviceModule(const PluginDeviceSetup& setup)
    : descriptorIndex(setup.descriptorIndex),
      descriptorKind(setup.descriptorKind),
      hostInputs(setup.hostInputs),
      hostOutputs(setup.hostOutputs),
      deviceName(setup.deviceName),
      latencyVariant(setup.latencyVariant),
      cpuOverloadThreshold(setup.cpuOverloadThreshold) {}

PluginDeviceModule::~PluginDeviceModule() {
    DorvelContext* instance = getContext();
    DeviceManager* manager = DeviceManager::existingInstance();
    // The binding is cleared only while it still names this module; a different device bound to
    // the same instance since then stays bound.
    if (instance != nullptr && manager != nullptr && manager->getPluginDevice(instance) == this)
        manager->setPluginDevice(instance, nullptr);
}

}  // namespace quorel
