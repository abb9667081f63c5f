/*
 * Gives the module tests a module they can steer and an engine instance that only records. A test
 * describes the ports with PortCounts, initialises a TestModule with a FakeContext and DSP
 * settings, joins modules with link, and sets onProcess to decide what a block does. When an
 * evaluation reaches the module, process counts the call and runs that function, which gets at the
 * buffers through the accessors. What the module asks of its instance ends up in the context's
 * lists for the test to inspect. Ports and buffers exist only after init, and the context must
 * outlive the modules that point to it.
 */
#pragma once
// Small modules and a fake engine instance for the module-base tests.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/NonGuiIdleListener.h"

namespace quorel::test {

// Records what modules ask of their engine instance.
class FakeContext : public DorvelContext {
public:
    // hadRecord tells an event pushed without a record from one whose record merely holds default
    // values.
    struct Pushed {
        int32_t kind;
        bool hadRecord;
        InstanceEvent record;
    };

    std::vector<Pushed> events;
    std::vector<GuiIdleListener*> guiIdleListeners;
    std::vector<NonGuiIdleListener*> nonGuiIdleListeners;  // told by notifyNonGuiIdleListeners
    bool layoutOpening = false;  // what opensLayout answers

    // Null is ignored, but a listener added twice is stored twice, so a test that checks the
    // list's size notices a double registration.
    void addGuiIdleListener(GuiIdleListener* listener) override {
        if (listener) guiIdleListeners.push_back(listener);
    }
    void addNonGuiIdleListener(NonGuiIdleListener* listener) override {
        if (listener) nonGuiIdleListeners.push_back(listener);
    }
    // These kinds of listener are not stored, which is why the matching removals below answer
    // false.
    void addFFTSyncListener(FFTSyncListener*) override {}
    void addPreClockListener(ClockListener*) override {}
    void addPostClockListener(ClockListener*) override {}
    // Removes the first match only and answers false for a listener that is not there; one added
    // twice stays registered once.
    bool removeGuiIdleListener(GuiIdleListener* listener) override {
        auto found = std::find(guiIdleListeners.begin(), guiIdleListeners.end(), listener);
        if (found == guiIdleListeners.end()) return false;
        guiIdleListeners.erase(found);
        return true;
    }
    bool removeNonGuiIdleListener(NonGuiIdleListener* listener) override {
        auto found = std::find(nonGuiIdleListeners.begin(), nonGuiIdleListeners.end(), listener);
        if (found == nonGuiIdleListeners.end()) return false;
        nonGuiIdleListeners.erase(found);
        return true;
    }
    bool removeFFTSyncListener(FFTSyncListener*) override { return false; }
    bool removePreClockListener(ClockListener*) override { return false; }
    bool removePostClockListener(ClockListener*) override { return false; }
    SyncSourceManager* getSyncSourceManager() override { return nullptr; }
    // The settings reach a module through init, not through the context.
    DSPInfo* getDSPInfo() override { return nullptr; }
    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        // The record is copied, since the pointer need not stay valid after the call. Without one,
        // a default record takes its place.
        Pushed pushed{kind, record != nullptr, record ? *record : InstanceEvent()};
        events.push_back(pushed);
    }
    void OnIdle() override {}
    bool opensLayout() const override { return layoutOpening; }
    void notifyNonGuiIdleListeners() override {
        // Walks a copy of the list, so a listener may add or remove listeners from its callback
        // without upsetting the loop. One removed during a round is therefore still called in that
        // round, and must not have been destroyed by then.
        for (NonGuiIdleListener* listener : std::vector<NonGuiIdleListener*>(nonGuiIdleListeners)) listener->onNonGuiIdle();
    }

    size_t count(int32_t kind) const {
        return std::count_if(events.begin(), events.end(), [kind](const Pushed& p) { return p.kind == kind; });
    }
};

// Keep the order of the fields: designated initialisers such as {.sampleOut = 1, .midiIn = 1} must
// follow it, and PortCounts{2, 2} relies on the sample counts coming first.
struct PortCounts {
    uint32_t sampleIn = 0, sampleOut = 0;
    uint32_t midiIn = 0, midiOut = 0;
    uint32_t magIn = 0, magOut = 0;
    uint32_t freqIn = 0, freqOut = 0;
    uint32_t discreteIn = 0, discreteOut = 0;
};

// A module whose block is whatever the test says; it opens its protected parts to the test.
class TestModule : public Dorvel {
public:
    explicit TestModule(const PortCounts& counts = {}) {
        typeId = "com.quorel.TestModule";
        typeName = "TestModule";
        setCounts(counts);
    }

    // Changes only the numbers. The ports are made from them by init, so the counts have to be set
    // before it.
    void setCounts(const PortCounts& counts) {
        numSampleIn = counts.sampleIn;
        numSampleOut = counts.sampleOut;
        numMidiIn = counts.midiIn;
        numMidiOut = counts.midiOut;
        numMagIn = counts.magIn;
        numMagOut = counts.magOut;
        numFreqIn = counts.freqIn;
        numFreqOut = counts.freqOut;
        numDiscreteIn = counts.discreteIn;
        numDiscreteOut = counts.discreteOut;
    }

    // The module's process writes every output it is asked for and reads none back.
    void markOutputsRewritten() { outputsRewritten = true; }
    bool isSampleOutputUnread(uint32_t port) const { return sampleOutputUnread(port); }

    // When empty, a block leaves the output buffers as they are, so a value written once with
    // fillOutput lasts over many cycles.
    std::function<void(TestModule&)> onProcess;
    std::function<void(TestModule&)> onProcessDiscrete;
    int processCalls = 0;
    int processDiscreteCalls = 0;
    std::vector<std::vector<int32_t>> connectionChanges;  // {direction, channelId, change}

    void process() override {
        // Counted before the function runs, so the function sees a number that includes its own
        // call.
        ++processCalls;
        if (onProcess) onProcess(*this);
    }
    void processDiscrete() override {
        ++processDiscreteCalls;
        if (onProcessDiscrete) onProcessDiscrete(*this);
    }
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override {
        connectionChanges.push_back({direction, static_cast<int32_t>(channelId), change});
    }

    uint32_t blockSize() const { return portBlockSize; }
    uint32_t frames() const { return portFrames; }
    uint32_t bins() const { return portBins; }
    // What the process reads. With one fitting cable this is the source's own output buffer, with
    // several it is ownIn, which holds their sum, and with none it is the shared silent block.
    const double* in(uint32_t i) const { return sampleInputs[i]; }
    double* ownIn(uint32_t i) { return m_sampleIn[i]; }
    double* out(uint32_t i) { return m_sampleOut[i]; }
    double& inValue(uint32_t i) { return sampleInputValues[i]; }
    double& outValue(uint32_t i) { return sampleOutputValues[i]; }
    std::vector<MIDIEvent>& midiIn(uint32_t i) { return midiInputs[i]; }
    std::vector<MIDIEvent>& midiOut(uint32_t i) { return midiOutputs[i]; }
    std::vector<DiscreteEvent>& discreteIn(uint32_t i) { return discreteInputs[i]; }
    std::vector<DiscreteEvent>& discreteOut(uint32_t i) { return discreteOutputs[i]; }
    const std::vector<DiscreteEvent>& latches() const { return discreteInputLatches; }
    const std::vector<DiscreteTimeSlice>& slices() const { return discreteTimeSlices; }
    const float* const* magIn(uint32_t i) const { return magnitudeInputFrames(i); }
    float* const* magOut(uint32_t i) const { return magnitudeOutputFrames(i); }
    const float* const* freqIn(uint32_t i) const { return frequencyInputFrames(i); }
    float* const* freqOut(uint32_t i) const { return frequencyOutputFrames(i); }
    void setUIKindTo(int32_t kind) { uiKind = kind; }
    void setFlagsTo(uint32_t value) { flags = value; }
    // Writes the counter without a mode change, so a test can tell whether other code has touched
    // it.
    void setFadeCounterTo(uint32_t value) { fadeCounter = value; }

    // Copies every input of every kind to the output of the same index.
    void passThrough() {
        // Stops at the smaller of the two counts: with one input and two outputs, the second
        // output keeps its old contents.
        for (size_t i = 0; i < m_sampleOut.size() && i < sampleInputs.size(); ++i)
            std::copy(sampleInputs[i], sampleInputs[i] + portBlockSize, m_sampleOut[i]);
        for (size_t i = 0; i < midiOutputs.size() && i < midiInputs.size(); ++i) midiOutputs[i] = midiInputs[i];
        for (size_t i = 0; i < discreteOutputs.size() && i < discreteInputs.size(); ++i)
            discreteOutputs[i] = discreteInputs[i];
        // Here the index runs over frames of portBins values each, not over ports as in the loops
        // above.
        for (size_t f = 0; f < m_magnitudeOut.size() && f < magnitudeInputs.size(); ++f)
            std::copy(magnitudeInputs[f], magnitudeInputs[f] + portBins, m_magnitudeOut[f]);
        for (size_t f = 0; f < m_frequencyOut.size() && f < frequencyInputs.size(); ++f)
            std::copy(frequencyInputs[f], frequencyInputs[f] + portBins, m_frequencyOut[f]);
    }
    // Needs the buffers that init makes. After setDSPInfo has remade them, the value has to be
    // filled in again.
    void fillOutput(uint32_t i, double value) { std::fill(m_sampleOut[i], m_sampleOut[i] + portBlockSize, value); }
};

// Cables as the group makes them: the entry, then both connection counts.
inline LinkInfo cable(Dorvel& source, uint32_t sourceChannel, Dorvel& destination, uint32_t destinationChannel) {
    // Uses the uids as they are at the time of the call, so link and unlink build equal records
    // only while neither module's uid changes in between.
    return LinkInfo{source.getUID(), sourceChannel, destination.getUID(), destinationChannel};
}

// An operation of 0 reports a cable made, and the 1 in unlink a cable removed. Both ends must be
// told: addCable works on the destination alone, and the source learns of its reader only through
// the last call.
inline void link(Dorvel& source, uint32_t sourceChannel, Dorvel& destination, uint32_t destinationChannel) {
    destination.addCable(&source, cable(source, sourceChannel, destination, destinationChannel));
    destination.channelConnectionOperation(portInput, destinationChannel, 0);
    source.channelConnectionOperation(portOutput, sourceChannel, 0);
}

// Mirrors link step by step; leaving out one of the two reports would leave that end's connection
// count too high.
inline void unlink(Dorvel& source, uint32_t sourceChannel, Dorvel& destination, uint32_t destinationChannel) {
    destination.removeCable(cable(source, sourceChannel, destination, destinationChannel));
    destination.channelConnectionOperation(portInput, destinationChannel, 1);
    source.channelConnectionOperation(portOutput, sourceChannel, 1);
}

inline MIDIEvent noteOn(int32_t offset, uint8_t note, uint8_t velocity, uint8_t channel = 0) {
    MIDIEvent event;
    // The low four bits carry the channel, so channel 2 gives 0x92. It must stay within 0 to 15:
    // 32 would give 0xB0, a control change instead of a note.
    event.status = static_cast<uint8_t>(0x90 | channel);
    event.data1 = note;
    event.data2 = velocity;
    event.sampleOffset = offset;
    return event;
}

}  // namespace quorel::test
