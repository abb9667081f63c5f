/*
 * Gives tests two handles on the plug-in shell: static forwarders that set its internal members
 * and call its internal checks, and a fake device that takes the place of the audio side. The fake
 * answers queries from public fields a test fills in beforehand, and logs what it is told in other
 * public fields the test reads afterwards. Audio arrives in pieces, is joined into contiguous
 * blocks, goes through the virtual whole-block callbacks, and is split back into the caller's
 * buffers.
 */
#pragma once
// Reaches into the plug-in object for tests that give it an engine instance of their own (never
// initialised) with a stand-in plug-in device, so the shell's own logic runs without a patch.

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/DorvelInstance.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/PluginDeviceInterface.h"

struct DorvelVSTPluginTestAccess {
    // Only the pointer is assigned and no start-up runs, so a test sets the flags it depends on,
    // such as m_initialized, separately.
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
    // In call order, out-of-range indices included. Nothing locks it, so read it once no other
    // thread can still be setting parameters.
    std::vector<Set> sets;
    float values[512] = {};
    double latencyMs = 0.0;
    double tailMs = 0.0;
    bool acceptCounts = true;
    // -1 means setNumInsOuts has not been called yet.
    int32_t countsIns = -1, countsOuts = -1;
    int resumed = 0, suspended = 0;

    // Each channel comes as a head of split samples and a tail with the rest. With n = 512 and
    // split = 200, the head fills samples 0 to 199 and the tail's 312 samples fill 200 to 511. The
    // arrays handed to run live only for this call.
    template <typename T, typename Run>
    static void joinPieces(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t n, Run run) {
        // Zero-filled, so an input piece with a null pointer reads as silence.
        std::vector<std::vector<T>> in(static_cast<size_t>(inputs.channels), std::vector<T>(static_cast<size_t>(n)));
        std::vector<std::vector<T>> out(static_cast<size_t>(outputs.channels), std::vector<T>(static_cast<size_t>(n)));
        std::vector<T*> ins, outs;
        for (int32_t c = 0; c < inputs.channels; ++c) {
            // Capped at n: with a split of n or more, the head supplies the whole block and the
            // tail is left alone.
            const int32_t split = std::min(inputs.split, n);
            if (const T* head = inputs.headOf(c)) std::copy(head, head + split, in[c].begin());
            if (const T* tail = inputs.tailOf(c); tail != nullptr && split < n)
                std::copy(tail, tail + (n - split), in[c].begin() + split);
            ins.push_back(in[c].data());
        }
        for (auto& channel : out) outs.push_back(channel.data());
        run(ins.data(), outs.data());
        // Output the callback never wrote is still copied back, as zeros; a null output piece is
        // skipped.
        for (int32_t c = 0; c < outputs.channels; ++c) {
            const int32_t split = std::min(outputs.split, n);
            if (T* head = outputs.headOf(c)) std::copy(out[c].begin(), out[c].begin() + split, head);
            if (T* tail = outputs.tailOf(c); tail != nullptr && split < n)
                std::copy(out[c].begin() + split, out[c].end(), tail);
        }
    }

    // Does nothing by itself; a derived fake overrides it to process whole blocks, and the pieces
    // overload reaches that override through the virtual call.
    void duplexCallback(float**, float**, int32_t, const std::vector<HostMidiEvent>&, std::vector<HostMidiEvent>&,
                        const TransportInfo&) override {}
    void duplexCallbackDouble(double**, double**, int32_t, const std::vector<HostMidiEvent>&,
                              std::vector<HostMidiEvent>&, const TransportInfo&) override {}
    // The adapter's pieces, joined into whole blocks for the calls above and split again.
    void duplexCallbackPieces(const BlockPieces<float>& inputs, const BlockPieces<float>& outputs, int32_t n,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const TransportInfo& transport) override {
        joinPieces(inputs, outputs, n, [&](float** in, float** out) { duplexCallback(in, out, n, midiIn, midiOut, transport); });
    }
    void duplexCallbackPieces(const BlockPieces<double>& inputs, const BlockPieces<double>& outputs, int32_t n,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const TransportInfo& transport) override {
        joinPieces(inputs, outputs, n,
                   [&](double** in, double** out) { duplexCallbackDouble(in, out, n, midiIn, midiOut, transport); });
    }
    void hostResumed() override { ++resumed; }
    void hostSuspended() override { ++suspended; }
    void setHostParameter(int32_t index, float value) override {
        // Logged before the range check: index 512 shows up here but leaves values unchanged, and
        // reading it back gives 0.
        sets.push_back({index, value, std::this_thread::get_id()});
        if (index >= 0 && index < 512) values[index] = value;
    }
    float getHostParameter(int32_t index) override { return index >= 0 && index < 512 ? values[index] : 0.0f; }
    double getLatencyMs() override { return latencyMs; }
    double getTailMs() override { return tailMs; }
    bool setNumInsOuts(int32_t ins, int32_t outs) override {
        // The requested counts are kept even when acceptCounts makes the call refuse them.
        countsIns = ins;
        countsOuts = outs;
        return acceptCounts;
    }
};

}  // namespace quorel::test
