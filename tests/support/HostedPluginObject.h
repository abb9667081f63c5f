#pragma once
// The plug-in object a host loaded, on an engine instance of the test's own whose patch is the
// real document: the plug-in's devices in the registry as the application's start puts them
// there, an instance with the two-channel effect build's host pins, and the object that owns it
// once attached, switched on at the host's rate and block size.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "persistence/StateChunk.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/PluginDevice.h"
#include "registry/Factory.h"
#include "tests/support/HostedInstance.h"
#include "tests/support/VstPluginTestAccess.h"

namespace quorel::test {

// For the fixture's whole life; made before the instance, whose patch builds the devices.
struct PluginDeviceTypes {
    PluginDeviceTypes() : savedHooks(factoryHooks()) {
        installDeviceFactoryHooks();
        installPluginDeviceMaker();
        DeviceManager::instance()->enumerateDevices();
        Factory::destroy();
    }
    ~PluginDeviceTypes() {
        Factory::destroy();
        factoryHooks() = savedHooks;
    }
    FactoryHooks savedHooks;
};

// A layout whose Gain, at amplitude 1, plays host input 0 on host output `output`.
inline std::string gainOnOutputLayout(int output) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_gain\" displayName=\"Gain\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_host\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\">\n"
           "\t\t\t<Parameter id=\"0\">1</Parameter>\n\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_host\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"D_host\" listenerChannel=\"" +
           std::to_string(output) + "\"/>\n\t</DorvelGroup>\n</BoardLayout>\n";
}

// The layout as the plug-in's state chunk; empty when it cannot be packed.
inline std::vector<uint8_t> stateChunkOf(const std::string& layout) {
    std::unique_ptr<uint8_t[]> memory;
    uint64_t size = 0;
    if (!packStateChunk(reinterpret_cast<const uint8_t*>(layout.data()), layout.size(), memory, size, nullptr)) return {};
    return std::vector<uint8_t>(memory.get(), memory.get() + size);
}

// A host's fixed answers for any thread: its version, rate and a real-time process level; no
// time info, as a host without a transport gives none.
inline VstIntPtr fixedHostAnswers(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetCurrentProcessLevel: return kVstProcessLevelRealtime;
    default: return 0;
    }
}

// The two-channel effect object with `instance` as its own (it owns it from here).
inline std::unique_ptr<DorvelVSTPlugin> attachPluginObject(std::unique_ptr<DorvelInstance> instance,
                                                            audioMasterCallback host = &fixedHostAnswers) {
    DorvelVSTPlugin::setApplicationHooks(+[] { return true; }, +[] {});
    auto plugin = std::make_unique<DorvelVSTPlugin>(host, findBuildIdentity(false, 2));
    instance->hostLink = plugin.get();
    DorvelVSTPluginTestAccess::attach(*plugin, instance.release());
    return plugin;
}

// Rate, maximum block size and precision, then on; processing runs (the resume starts it itself
// where the preference says so). False when the object is not ready to process.
inline bool switchOn(DorvelVSTPlugin& plugin, int32_t maximumBlock, bool doublePrecision = false) {
    AEffect* effect = plugin.getAeffect();
    auto dispatch = [effect](VstInt32 opcode, VstIntPtr value, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
    };
    dispatch(effSetSampleRate, 0, 44100.0f);
    dispatch(effSetBlockSize, maximumBlock);
    dispatch(effSetProcessPrecision, doublePrecision ? kVstProcessPrecision64 : kVstProcessPrecision32);
    dispatch(effMainsChanged, 1);
    dispatch(effStartProcess, 0);
    DeviceManager& devices = *DeviceManager::instance();
    return DorvelVSTPluginTestAccess::ready(plugin) &&
           (devices.isPlaying(plugin.getInstance(), true) || devices.setPlaying(plugin.getInstance(), true));
}

// Off, then closed with its instance; the application's start and stop are the real ones again.
inline void closePluginObject(std::unique_ptr<DorvelVSTPlugin>& plugin) {
    if (plugin) {
        AEffect* effect = plugin->getAeffect();
        effect->dispatcher(effect, effStopProcess, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        plugin.reset();
    }
    DorvelVSTPlugin::setApplicationHooks(nullptr, nullptr);
}

}  // namespace quorel::test
