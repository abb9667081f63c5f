#pragma once
// Reaches into the plug-in object for tests that give it an engine instance of their own (never
// initialised) with a stand-in plug-in device, so the shell's own logic runs without a patch.

#include <thread>
#include <vector>

#include "engine/DorvelInstance.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/PluginDeviceInterface.h"

struct DorvelVSTPluginTestAccess {
    static void attach(DorvelVSTPlugin& plugin, quorel::DorvelInstance* instance) { plugin.m_instance = instance; }
    static bool ready(const DorvelVSTPlugin& plugin) { return plugin.readyToProcess(); }
    static bool fits(const DorvelVSTPlugin& plugin, VstInt32 n) { return plugin.blockFits(n); }
    static void setDirect(DorvelVSTPlugin& plugin, bool direct) { plugin.m_direct = direct; }
    static void setUseInitialDelay(DorvelVSTPlugin& plugin, bool use) { plugin.m_useInitialDelay = use; }
    static void setInitialized(DorvelVSTPlugin& plugin, bool initialized) { plugin.m_initialized = initialized; }
};

namespace quorel::test {

// Records what the plug-in object asks of the device, and on which thread.
class FakePluginDevice : public PluginDeviceInterface {
public:
    struct Set {
        int32_t index;
        float value;
        std::thread::id thread;
    };
    std::vector<Set> sets;
    float values[512] = {};
    double latencyMs = 0.0;
    double tailMs = 0.0;
    bool acceptCounts = true;
    int32_t countsIns = -1, countsOuts = -1;
    int resumed = 0, suspended = 0;

    void duplexCallback(float**, float**, int32_t, const std::vector<HostMidiEvent>&, std::vector<HostMidiEvent>&,
                        const TransportInfo&) override {}
    void duplexCallbackDouble(double**, double**, int32_t, const std::vector<HostMidiEvent>&,
                              std::vector<HostMidiEvent>&, const TransportInfo&) override {}
    void hostResumed() override { ++resumed; }
    void hostSuspended() override { ++suspended; }
    void setHostParameter(int32_t index, float value) override {
        sets.push_back({index, value, std::this_thread::get_id()});
        if (index >= 0 && index < 512) values[index] = value;
    }
    float getHostParameter(int32_t index) override { return index >= 0 && index < 512 ? values[index] : 0.0f; }
    double getLatencyMs() override { return latencyMs; }
    double getTailMs() override { return tailMs; }
    bool setNumInsOuts(int32_t ins, int32_t outs) override {
        countsIns = ins;
        countsOuts = outs;
        return acceptCounts;
    }
};

}  // namespace quorel::test
