#pragma once
// An initialised engine instance with a plug-in device made by the real factory, and helpers
// that drive the device's duplex callback the way the plug-in object does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/DorvelGroup.h"
#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "engine/PluginHostInterface.h"
#include "engine/PluginTimer.h"
#include "plugin/PluginDevice.h"
#include "registry/ModuleInfo.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/engine/InstanceTestSupport.h"

namespace quorel::test {

// What the device tells the plug-in object.
struct RecordingHost : PluginHostInterface {
    void automateWithGesture(int32_t index, float value) override { gestures.push_back({index, value}); }
    void automate(int32_t index, float value) override { automations.push_back({index, value}); }
    void hostIdle() override {}
    void setLatencyMs(double ms) override { latencies.push_back(ms); }
    void setTailMs(double ms) override { tails.push_back(ms); }
    bool sizeWindow(int32_t, int32_t) override { return false; }
    std::vector<std::pair<int32_t, float>> gestures, automations;
    std::vector<double> latencies, tails;
};

// Host buffers of one block: channels x n samples of each precision.
template <typename T>
struct HostBuffers {
    HostBuffers(size_t channels, size_t n, T fill = T(0)) : data(channels, std::vector<T>(n, fill)) {
        for (auto& channel : data) pointers.push_back(channel.data());
    }
    T** get() { return pointers.data(); }
    std::vector<std::vector<T>> data;
    std::vector<T*> pointers;
};

class PluginDeviceFixture : public InstanceFixture {
protected:
    void SetUp() override {
        PluginTimer::setSettleWait([](uint32_t) {});
        installPluginDeviceMaker();
        DeviceManager::instance()->enumerateDevices();
        const auto& descriptors = DeviceManager::instance()->getPluginDevices();
        factory = std::make_unique<PluginDeviceFactory>(DeviceTypeTable{
            {ModuleInfo("PluginDuplex_0", descriptors[0].name, "Plugin Device\t" + descriptors[0].name, "", false), 0},
            {ModuleInfo("PluginDuplex_1", descriptors[1].name, "Plugin Device\t" + descriptors[1].name, "", false), 1},
        });
    }
    void TearDown() override {
        instances.clear();
        factory.reset();
        setPluginDeviceMaker(nullptr);
        PluginTimer::setSettleWait(nullptr);
    }

    // An instance of `channels` host channels with its device in the root group.
    PluginDevice& makeDevice(const std::string& typeId = "PluginDuplex_0", int32_t channels = 2) {
        auto made = std::make_unique<DorvelInstance>();
        made->numHostInputs = channels;
        made->numHostOutputs = channels;
        made->numHostMidiInputs = 1;
        made->numHostMidiOutputs = 1;
        made->sampleRate = 44100;
        made->blockSize = 512;
        made->hostLink = &host;
        made->init();
        instances.push_back(std::move(made));
        engine = instances.back().get();
        auto* device = dynamic_cast<PluginDevice*>(factory->newInstance(engine, typeId));
        EXPECT_NE(device, nullptr);
        device->init(engine, engine->getDSPInfo());
        root()->addDorvel(device);
        return *device;
    }
    DorvelGroup* root() { return engine->getRootGroup(); }
    void play() { ASSERT_TRUE(DeviceManager::instance()->setPlaying(engine, true)); }

    // A module in the root group, inited under the instance's settings.
    TestModule& addModule(const PortCounts& counts) {
        auto* module = new TestModule(counts);
        module->init(engine, engine->getDSPInfo());
        root()->addDorvel(module);
        return *module;
    }

    template <typename T>
    void runBlock(PluginDevice& device, HostBuffers<T>& in, HostBuffers<T>& out,
                  const std::vector<HostMidiEvent>& midiIn = {}) {
        midiOut.clear();
        if constexpr (std::is_same_v<T, double>)
            device.duplexCallbackDouble(in.get(), out.get(), 512, midiIn, midiOut, transport);
        else
            device.duplexCallback(in.get(), out.get(), 512, midiIn, midiOut, transport);
    }
    // The same on another thread, as a host's audio thread: what the callback posts is queued
    // for the instance's idle side instead of being applied inside the callback.
    template <typename T>
    void runBlockOnAudioThread(PluginDevice& device, HostBuffers<T>& in, HostBuffers<T>& out) {
        std::thread audio([&] { runBlock(device, in, out); });
        audio.join();
    }

    std::unique_ptr<PluginDeviceFactory> factory;
    DorvelInstance* engine = nullptr;
    RecordingHost host;
    std::vector<HostMidiEvent> midiOut;
    TransportInfo transport;
};

}  // namespace quorel::test
