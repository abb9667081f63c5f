// Our own VST3 test plug-ins, built on platform/vst3 alone. TEST_VST3_KIND picks the behaviour:
// 1 "Effect": stereo effect with a separate controller, units, a program list, MIDI mapping and a
//   small known state; 2 "Synth": instrument with note output, latency 100000; 3 "Single": one
//   object that is component and controller, latency 3; 4 "Buses": three audio inputs whose
//   second fails its query, latency 64; 5 "Throw": throws in process; 6 "Abort": aborts when
//   its factory is asked for; 7 "Editor": the effect with an editor view, an X11 child window of
//   the parent it is attached to, that follows onSize and ticks on the frame's run loop; 8 "Delay":
//   the effect with a look-ahead, its output 1000 samples late (its latency), which refuses
//   every block until it is active and processing, as real plug-ins do.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/vst3/VST3Interfaces.h"
#include "platform/vst3/VST3Text.h"
#include "tests/hosting/testvst3/TestVST3Probe.h"

#if TEST_VST3_KIND == 7
// Builds a component, a controller and a factory whose answers depend on TEST_VST3_KIND, and notes
// the host's calls in one shared probe that a test reads through an exported function. ModuleEntry
// puts the latency in the probe before the factory hands out objects. Setup, activation and the
// processing switch lead to process, which copies parameter changes and events to the probe, then
// computes the output. The component and a separate controller share only the probe; the gain and
// cutoff reach the controller through a state stream the host carries over.
Steinberg::IPlugView* createTestView(TestVST3Probe& probe);
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One record for the whole module: the counts add up over all instances, and gain and cutoff are
// those of the instance that wrote last.
TestVST3Probe probe;

// The last word carries the kind, so modules of different kinds can be loaded together without
// sharing a class ID; the first word tells processor from controller.
constexpr InterfaceId processorId{0xD0E1A000, 0x11112222, 0x33334444, 0x00000000 + TEST_VST3_KIND};
constexpr InterfaceId controllerId{0xD0E1B000, 0x11112222, 0x33334444, 0x00000000 + TEST_VST3_KIND};
constexpr bool single = TEST_VST3_KIND == 3;
constexpr bool synth = TEST_VST3_KIND == 2;
constexpr bool busFails = TEST_VST3_KIND == 4;
constexpr bool lookAhead = TEST_VST3_KIND == 8;

const char* className() {
    switch (TEST_VST3_KIND) {
        case 1: return "Test VST3 Effect";
        case 2: return "Test VST3 Synth";
        case 3: return "Test VST3 Single";
        case 4: return "Test VST3 Buses";
        case 5: return "Test VST3 Throw";
        case 7: return "Test VST3 Editor";
        case 8: return "Test VST3 Delay";
        default: return "Test VST3 Abort";
    }
}

// A starting value only. ModuleEntry copies it to the probe, and getLatencySamples and delayOutput
// read the probe, so a test can change the latency afterwards.
uint32_t defaultLatency() {
    switch (TEST_VST3_KIND) {
        case 2: return 100000;
        case 3: return 3;
        case 4: return 64;
        case 8: return 1000;
        default: return 0;
    }
}

template <class T>
bool writeValue(IBStream* stream, T value) {
    // Writes the value's raw bytes in the machine's own order. A stream that takes fewer bytes
    // than asked counts as a failure even if it reports success.
    int32 written = 0;
    return stream->write(&value, sizeof value, &written) == kResultOk && written == sizeof value;
}

template <class T>
bool readValue(IBStream* stream, T& value) {
    // A short read fails too, but may already have changed part of the value, which is why the
    // component state is read into locals first.
    int32 got = 0;
    return stream->read(&value, sizeof value, &got) == kResultOk && got == sizeof value;
}

// The state is 20 bytes: a four-byte tag, then gain and cutoff as doubles of 8 bytes each. If the
// cutoff is missing, gain has been changed already although the result is false, so callers copy
// the values only on success. A null stream is turned away here for both callers.
bool readComponentState(IBStream* stream, double& gain, double& cutoff) {
    char tag[4] = {};
    int32 got = 0;
    if (stream == nullptr || stream->read(tag, 4, &got) != kResultOk || got != 4 || std::memcmp(tag, "TST3", 4) != 0)
        return false;
    return readValue(stream, gain) && readValue(stream, cutoff);
}

bool writeComponentState(IBStream* stream, double gain, double cutoff) {
    // The order has to match readComponentState. The cast is needed because the stream's write
    // takes a non-const pointer, though it only reads from it.
    int32 written = 0;
    return stream->write(const_cast<char*>("TST3"), 4, &written) == kResultOk && writeValue(stream, gain) &&
           writeValue(stream, cutoff);
}

// ---- Controller part ---------------------------------------------------------------------------

struct ParameterRow {
    ParamID id;
    const char* title;
    const char* units;
    int32 stepCount;
    double defaultValue;
    UnitID unit;
    int32 flags;
};

// The row index is also the parameter's ID, and Controller uses the ID as an index into its
// values, so a new row must keep the two equal. Program's step count of 2 gives three positions,
// one for each entry of programNames.
const ParameterRow parameterRows[] = {
    {0, "Gain", "dB", 0, 0.5, 1, ParameterInfo::kCanAutomate},
    {1, "Cutoff", "Hz", 0, 0.25, 2, ParameterInfo::kCanAutomate},
    {2, "Program", "", 2, 0.0, 0, ParameterInfo::kCanAutomate | ParameterInfo::kIsProgramChange},
    {3, "Meter", "", 0, 0.0, 0, ParameterInfo::kIsReadOnly},
};
// Has to equal the number of rows above; it also sizes Controller's values, whose initial numbers
// repeat the rows' defaults.
constexpr int32 parameterCount = 4;

struct UnitRow {
    UnitID id;
    UnitID parent;
    const char* name;
    ProgramListID list;
};
// The Filter unit names unit 2 as its parent, which is listed after it, so a host cannot build the
// tree in one forward pass. Only the root unit refers to a program list.
const UnitRow unitRows[] = {{0, kNoParentUnitId, "Root", 7}, {1, 2, "Filter", kNoProgramListId}, {2, 0, "Synth", kNoProgramListId}};
const char* programNames[] = {"Init", "Bright", "Dark"};

// Answers four interfaces from one object with one reference count. It keeps its own copy of the
// parameter values, which process never touches; they change through setComponentState and
// setParamNormalized.
class Controller : public IEditController, public IConnectionPoint, public IMidiMapping, public IUnitInfo {
public:
    double values[parameterCount] = {0.5, 0.25, 0.0, 0.0};
    // Stored without taking a reference, so the host has to keep the handler alive while it is
    // set.
    IComponentHandler* handler = nullptr;
    IConnectionPoint* peer = nullptr;
    // The controller's private state, apart from the component's gain and cutoff, so a test can
    // tell whether a host saves and restores both.
    int32_t uiValue = 0;
    // Starts at 1 for the code that creates the object, which has to release it once.
    int32_t references = 1;

    // Each cast yields the address of that base within the object, which differs from base to
    // base. FUnknown exists once per base, so it is always answered through IEditController to
    // give the caller the same pointer each time.
    tresult queryInterface(const TUID iid, void** obj) override {
        if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginBase::iid) || sameId(iid, IEditController::iid))
            *obj = static_cast<IEditController*>(this);
        else if (sameId(iid, IConnectionPoint::iid))
            *obj = static_cast<IConnectionPoint*>(this);
        else if (sameId(iid, IMidiMapping::iid))
            *obj = static_cast<IMidiMapping*>(this);
        else if (sameId(iid, IUnitInfo::iid))
            *obj = static_cast<IUnitInfo*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override {
        // Kept in a local because the member is gone once the object has deleted itself.
        const int32_t left = --references;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }
    virtual ~Controller() = default;

    tresult initialize(FUnknown*) override {
        // Shares its counter with the component, so a host that initializes both objects once adds
        // 2.
        ++probe.initializeCalls;
        return kResultOk;
    }
    tresult terminate() override {
        ++probe.terminateCalls;
        return kResultOk;
    }
    tresult setComponentState(IBStream* state) override {
        ++probe.controllerSetComponentState;
        // Read into locals, so a stream that is refused or too short leaves the shown values as
        // they were.
        double gain = 0, cutoff = 0;
        if (!readComponentState(state, gain, cutoff)) return kResultFalse;
        values[0] = gain;
        values[1] = cutoff;
        return kResultOk;
    }
    tresult setState(IBStream* state) override {
        ++probe.controllerSetState;
        char tag[4] = {};
        int32 got = 0;
        // The tag differs from the component's "TST3", so a host that mixes up the two streams
        // gets kResultFalse.
        if (state->read(tag, 4, &got) != kResultOk || got != 4 || std::memcmp(tag, "CTL3", 4) != 0) return kResultFalse;
        return readValue(state, uiValue) ? kResultOk : kResultFalse;
    }
    tresult getState(IBStream* state) override {
        // The same switch governs the component's getState, so a test turns both off together.
        if (probe.stateNotImplemented) return kNotImplemented;
        int32 written = 0;
        state->write(const_cast<char*>("CTL3"), 4, &written);
        return writeValue(state, uiValue) ? kResultOk : kResultFalse;
    }
    int32 getParameterCount() override { return parameterCount; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override {
        // Refuses with kInvalidArgument before the row is looked up, so the output record stays
        // untouched.
        if (index < 0 || index >= parameterCount) return kInvalidArgument;
        const ParameterRow& row = parameterRows[index];
        info.id = row.id;
        quorel::vst3::toString128(row.title, info.title);
        quorel::vst3::toString128(row.title, info.shortTitle);
        quorel::vst3::toString128(row.units, info.units);
        info.stepCount = row.stepCount;
        info.defaultNormalizedValue = row.defaultValue;
        info.unitId = row.unit;
        info.flags = row.flags;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID, ParamValue value, String128 string) override {
        char text[32];
        // The same two decimals for all parameters, whatever the ID: 0.5 reads "0.50", also for
        // Program.
        std::snprintf(text, sizeof text, "%.2f", value);
        quorel::vst3::toString128(text, string);
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    // Plain and normalized values are the same here, so Gain runs from 0 to 1 in spite of its dB
    // label.
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    // IDs are unsigned, so the upper bound is enough. The unknown ID 99 that the MIDI mapping
    // hands out reads as 0.0 here and is refused by setParamNormalized.
    ParamValue getParamNormalized(ParamID id) override { return id < parameterCount ? values[id] : 0.0; }
    tresult setParamNormalized(ParamID id, ParamValue value) override {
        if (id >= parameterCount) return kInvalidArgument;
        values[id] = value;
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* newHandler) override {
        handler = newHandler;
        // Also put in the probe, so a test can call the host's handler as if the plug-in did.
        probe.handler = newHandler;
        return kResultOk;
    }
    IPlugView* createView(FIDString name) override {
#if TEST_VST3_KIND == 7
        // Only the editor variant has a view, and only under the name "editor"; all other requests
        // get null, which tells the host there is none.
        if (name != nullptr && std::strcmp(name, "editor") == 0) return createTestView(probe);
#endif
        (void)name;
        return nullptr;
    }

    // IConnectionPoint
    tresult connect(IConnectionPoint* other) override {
        // The component counts into the same field, so joining both sides once gives 2.
        ++probe.connectCalls;
        peer = other;
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint*) override {
        ++probe.disconnectCalls;
        peer = nullptr;
        return kResultOk;
    }
    tresult notify(IMessage* message) override {
        // The ID is tested for null because strcmp cannot take one. Messages with other IDs are
        // accepted but not counted.
        if (message != nullptr && message->getMessageID() != nullptr &&
            std::strcmp(message->getMessageID(), "hello") == 0)
            ++probe.messagesReceived;
        return kResultOk;
    }

    // IMidiMapping: CC 7 on channel 2 of bus 0 to Gain; pitch bend of every channel to Cutoff;
    // channel pressure to parameter 99, which does not exist.
    tresult getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber number, ParamID& id) override {
        // Channels count from zero, so 2 is the third MIDI channel. A refused query leaves the ID
        // untouched.
        if (bus != 0) return kResultFalse;
        if (number == 7 && channel == 2) id = 0;
        else if (number == kPitchBend) id = 1;
        else if (number == kAfterTouch && channel == 0) id = 99;
        else return kResultFalse;
        return kResultOk;
    }

    // IUnitInfo
    int32 getUnitCount() override { return 3; }
    tresult getUnitInfo(int32 index, UnitInfo& info) override {
        if (index < 0 || index >= 3) return kResultFalse;
        info.id = unitRows[index].id;
        info.parentUnitId = unitRows[index].parent;
        quorel::vst3::toString128(unitRows[index].name, info.name);
        info.programListId = unitRows[index].list;
        return kResultOk;
    }
    int32 getProgramListCount() override { return 1; }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override {
        if (index != 0) return kResultFalse;
        // Has to equal the list ID in the root unit's row and the one getProgramName accepts, or a
        // host cannot tie the names to the unit.
        info.id = 7;
        quorel::vst3::toString128("Factory", info.name);
        info.programCount = 3;
        return kResultOk;
    }
    tresult getProgramName(ProgramListID list, int32 program, String128 name) override {
        if (list != 7 || program < 0 || program >= 3) return kResultFalse;
        quorel::vst3::toString128(programNames[program], name);
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID, int32, CString, String128) override { return kNotImplemented; }
    tresult hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
    UnitID getSelectedUnit() override { return 0; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 bus, int32, UnitID& unit) override {
        // Only the event input belongs to a unit, the root, and it does so for all channels.
        if (type != kEvent || dir != kInput || bus != 0) return kResultFalse;
        unit = 0;
        return kResultOk;
    }
    tresult setUnitProgramData(int32, int32, IBStream*) override { return kNotImplemented; }
};

// ---- Component and processor -----------------------------------------------------------------

struct BusRow {
    MediaType type;
    BusDirection direction;
    int32 channels;
    BusType busType;
    uint32 flags;
    const char* name;
};

// Holds the audio side: the state, the delay line and the switches that say whether blocks may
// come. In the single-object variant it also owns a Controller and passes on the interface queries
// it does not answer itself.
class Component : public IComponent, public IAudioProcessor, public IConnectionPoint {
public:
    FUnknown* host = nullptr;
    IConnectionPoint* peer = nullptr;
    Controller* ownController = nullptr;  // the single-object plug-in's controller part
    double gain = 0.5;
    double cutoff = 0.25;
    int32_t references = 1;
    // Longer than the delay variant's default of 1000 samples, so a test has room to raise the
    // latency.
    static constexpr int32 delayLength = 8192;
    double delayLine[2][delayLength] = {};
    int32 delayWrite = 0;
    bool active = false;
    // Never true while active is false: setProcessing combines the two, and deactivation clears
    // this one.
    bool processing = false;

    Component() {
        // The new controller starts with one reference, which the component holds until its
        // destructor releases it.
        if (single) ownController = new Controller();
    }
    virtual ~Component() {
        if (ownController) ownController->release();
    }

    tresult queryInterface(const TUID iid, void** obj) override {
        // In the single-object variant, whatever is not listed here goes to the inner controller,
        // IConnectionPoint included. The reference is then counted on the controller, where the
        // caller's release takes it off again.
        if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginBase::iid) || sameId(iid, IComponent::iid))
            *obj = static_cast<IComponent*>(this);
        else if (sameId(iid, IAudioProcessor::iid))
            *obj = static_cast<IAudioProcessor*>(this);
        else if (sameId(iid, IConnectionPoint::iid) && !single)
            *obj = static_cast<IConnectionPoint*>(this);
        else if (single && ownController != nullptr)
            return ownController->queryInterface(iid, obj);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override {
        const int32_t left = --references;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }

    tresult initialize(FUnknown* context) override {
        ++probe.initializeCalls;
        // Kept without a reference. It must be set before connect, which sends its greeting only
        // when it knows the host.
        host = context;
        return kResultOk;
    }
    tresult terminate() override {
        ++probe.terminateCalls;
        // A connect that comes after this sends no greeting.
        host = nullptr;
        return kResultOk;
    }
    tresult getControllerClassId(TUID classId) override {
        // The refusal tells the host that there is no separate controller class, so it has to ask
        // the component itself for IEditController.
        if (single) return kResultFalse;
        std::memcpy(classId, controllerId.bytes, 16);
        return kResultOk;
    }
    tresult setIoMode(IoMode) override { return kNotImplemented; }

    // Both getBusCount and getBusInfo use this, so the range check always agrees with the count
    // the host was given.
    static int32 busCount(MediaType type, BusDirection dir) {
        if (type == kAudio && dir == kInput) return synth ? 0 : busFails ? 3 : 1;
        if (type == kAudio && dir == kOutput) return 1;
        if (type == kEvent && dir == kInput) return 1;
        if (type == kEvent && dir == kOutput) return synth ? 1 : 0;
        return 0;
    }
    int32 getBusCount(MediaType type, BusDirection dir) override { return busCount(type, dir); }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
        if (index < 0 || index >= busCount(type, dir)) return kInvalidArgument;
        // This bus is included in the count, yet its query fails, and with another code than an
        // index out of range. The host has to cope with a gap between buses 0 and 2.
        if (busFails && type == kAudio && dir == kInput && index == 1) return kResultFalse;
        bus.mediaType = type;
        bus.direction = dir;
        // Event buses have 16 channels. In the variant with three audio inputs the first is mono
        // and the others stereo; all other audio buses are stereo.
        bus.channelCount = type == kEvent ? 16 : (busFails && dir == kInput) ? (index == 0 ? 1 : 2) : 2;
        bus.busType = index == 0 ? kMain : kAux;
        // Only the first bus of a kind is on by default; the host has to activate the side inputs
        // itself.
        bus.flags = index == 0 ? uint32(kDefaultActive) : 0u;
        quorel::vst3::toString128(type == kEvent ? "MIDI" : index == 0 ? "Main" : "Side", bus.name);
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool state) override {
        // The condition picks which of the two counters is raised.
        ++(state ? probe.setActiveTrue : probe.setActiveFalse);
        // Activation starts the look-ahead empty, as real plug-ins reset their delay lines there.
        if (state) {
            // Lets a test make activation slow. The wait comes before the flag is set, so the
            // component counts as inactive until it is over.
            if (probe.activationMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(probe.activationMicros));
            std::memset(delayLine, 0, sizeof delayLine);
            delayWrite = 0;
        }
        active = state != 0;
        // A host that activates again has to call setProcessing again too; without this line the
        // delay variant would take blocks right after activation.
        if (!active) processing = false;
        return kResultOk;
    }
    tresult setState(IBStream* state) override {
        ++probe.componentSetState;
        // Nothing changes unless the whole state was read, neither here nor in the probe.
        double g = 0, c = 0;
        if (!readComponentState(state, g, c)) return kResultFalse;
        gain = probe.gain = g;
        cutoff = probe.cutoff = c;
        return kResultOk;
    }
    tresult getState(IBStream* state) override {
        if (probe.stateNotImplemented) return kNotImplemented;
        return writeComponentState(state, gain, cutoff) ? kResultOk : kResultFalse;
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultFalse; }
    tresult getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return kNotImplemented; }
    tresult canProcessSampleSize(int32 size) override {
        // 32-bit samples are always accepted. Any other size depends on refuse64, which a test
        // sets before the host asks.
        return size == kSample32 || !probe.refuse64 ? kResultOk : kResultFalse;
    }
    uint32 getLatencySamples() override { return probe.latency; }
    tresult setupProcessing(ProcessSetup& setup) override {
        ++probe.setupCalls;
        // VST3 wants the setup made while the component is inactive. A late one is counted but
        // still accepted, so a test finds it in the probe.
        if (active) ++probe.setupWhileActive;
        probe.lastSetup = setup;
        return kResultOk;
    }
    tresult setProcessing(TBool state) override {
        ++(state ? probe.setProcessingTrue : probe.setProcessingFalse);
        // Called before setActive this leaves the flag false, and the delay variant goes on
        // refusing blocks.
        processing = active && state != 0;
        // The single-object variant sets the flag and still answers kNotImplemented, so a host
        // must not take that answer as a reason to stop.
        return single ? kNotImplemented : kResultOk;
    }
    // The sleep, the throw and the refusal come before the counters, so processCalls counts only
    // blocks that get as far as being processed.
    tresult process(ProcessData& data) override {
        if (probe.hangMilliseconds > 0) {
            // Bounded at 20 seconds: a request of 30000 sleeps for 20000 ms. The request is
            // cleared afterwards, so one block hangs and the next runs normally.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(probe.hangMilliseconds, 20000)));
            probe.hangMilliseconds = 0;
        }
        if (TEST_VST3_KIND == 5) throw std::runtime_error("test plug-in throws in process");
        // Outputs untouched, as a real plug-in leaves them before it is set up.
        if (lookAhead && !processing) {
            ++probe.unreadyBlocks;
            return kNotInitialized;
        }
        ++probe.processCalls;
        probe.numSamples = data.numSamples;
        probe.processMode = data.processMode;
        probe.symbolicSampleSize = data.symbolicSampleSize;
        probe.numInputs = data.numInputs;
        probe.numOutputs = data.numOutputs;
        // A block without a context leaves the last one in the probe.
        if (data.processContext) probe.context = *data.processContext;
        // Set to zero for each block, so the probe shows the changes of the latest block only.
        probe.changeCount = 0;
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 q = 0; q < changes->getParameterCount(); ++q) {
                IParamValueQueue* queue = changes->getParameterData(q);
                // A null queue counts as one without points.
                for (int32 p = 0; queue && p < queue->getPointCount(); ++p) {
                    int32 offset = 0;
                    double value = 0;
                    queue->getPoint(p, offset, value);
                    // The probe holds 64 changes. Later points are not listed, but the lines below
                    // still apply them.
                    if (probe.changeCount < 64) probe.changes[probe.changeCount++] = {queue->getParameterId(), offset, value};
                    // The offset is not used: with 0.2 at sample 0 and 0.8 at sample 100, the
                    // whole block is computed with 0.8.
                    if (queue->getParameterId() == 0) gain = probe.gain = value;
                    if (queue->getParameterId() == 1) cutoff = probe.cutoff = value;
                }
            }
        }
        probe.eventCount = 0;
        if (IEventList* events = data.inputEvents) {
            // The bound keeps the writes within the probe's events; any beyond the first 512 are
            // neither recorded nor echoed.
            for (int32 i = 0; i < events->getEventCount() && i < 512; ++i) {
                events->getEvent(i, probe.events[probe.eventCount]);
                // The synth sends each incoming event back out unchanged, at the same offset,
                // which gives the host note output to handle.
                if (synth && data.outputEvents) data.outputEvents->addEvent(probe.events[probe.eventCount]);
                ++probe.eventCount;
            }
        }
        const bool wide = data.symbolicSampleSize == kSample64;
        for (int32 b = 0; b < data.numInputs && b < 4; ++b) {
            probe.inputChannels[b] = data.inputs[b].numChannels;
            // Read before any output is written, since a host may share buffers between input and
            // output. A bus without channels gives 0.0, as there is no first buffer to read.
            probe.firstInput[b] = data.inputs[b].numChannels == 0 ? 0.0
                                  : wide ? data.inputs[b].channelBuffers64[0][0]
                                         : data.inputs[b].channelBuffers32[0][0];
        }
        // Output: the first input bus times 2 x gain (silence for an instrument).
        for (int32 b = 0; b < data.numOutputs; ++b) {
            AudioBusBuffers& out = data.outputs[b];
            for (int32 c = 0; c < out.numChannels; ++c) {
                // Output channels beyond those of the first input bus are filled with silence.
                const bool hasIn = data.numInputs > 0 && c < data.inputs[0].numChannels;
                for (int32 s = 0; s < data.numSamples; ++s) {
                    // A gain of 0.5 passes the signal unchanged: 0.25 in gives 0.25 x 2 x 0.5 =
                    // 0.25 out, and a gain of 1 gives 0.5. The arithmetic is in double and
                    // narrowed only when stored as 32-bit.
                    const double in = !hasIn ? 0.0 : wide ? data.inputs[0].channelBuffers64[c][s] : data.inputs[0].channelBuffers32[c][s];
                    if (wide)
                        out.channelBuffers64[c][s] = in * 2.0 * gain;
                    else
                        out.channelBuffers32[c][s] = static_cast<float>(in * 2.0 * gain);
                }
            }
        }
        // Has to follow the loop above, because it takes its input from the output buffers and
        // writes the late samples back to them.
        if (lookAhead && data.numOutputs > 0) delayOutput(data.outputs[0], data.numSamples, wide);
        if (IParameterChanges* outChanges = data.outputParameterChanges) {
            int32 index = 0;
            // Reports parameter 3, the read-only Meter, as half the gain at the block's first
            // sample: 0.25 for a gain of 0.5. The host may return no queue, and then nothing is
            // sent.
            if (IParamValueQueue* queue = outChanges->addParameterData(3, index)) queue->addPoint(0, gain / 2.0, index);
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return 0; }

    // The first two channels come out `latency` samples late.
    void delayOutput(AudioBusBuffers& out, int32 samples, bool wide) {
        // Capped one below the line's length: a delay of the full 8192 would make the read slot
        // equal the write slot and give the new sample back at once.
        const int32 delay = static_cast<int32>(probe.latency) < delayLength ? static_cast<int32>(probe.latency) : delayLength - 1;
        for (int32 s = 0; s < samples; ++s) {
            // Adding the length keeps the left side of the remainder from going negative: with
            // write 5 and delay 1000 the slot is 7197.
            const int32 read = (delayWrite - delay + delayLength) % delayLength;
            for (int32 c = 0; c < out.numChannels && c < 2; ++c) {
                const double in = wide ? out.channelBuffers64[c][s] : out.channelBuffers32[c][s];
                // Stored before the read, so a delay of zero returns the sample just written.
                delayLine[c][delayWrite] = in;
                const double late = delayLine[c][read];
                if (wide)
                    out.channelBuffers64[c][s] = late;
                else
                    out.channelBuffers32[c][s] = static_cast<float>(late);
            }
            // Moves once per frame, after both channels, so they share one position. It carries
            // over to the next block, so the delay does not depend on the block size.
            delayWrite = (delayWrite + 1) % delayLength;
        }
    }

    // IConnectionPoint: says hello to the controller through a message of the host's.
    tresult connect(IConnectionPoint* other) override {
        ++probe.connectCalls;
        peer = other;
        IHostApplication* application = nullptr;
        // Without a host, or with one that lacks IHostApplication, the connection still succeeds
        // and no greeting is sent.
        if (host != nullptr && host->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&application)) == kResultOk) {
            void* made = nullptr;
            TUID messageIid;
            // Copied to a local array because createInstance takes its IDs as non-const arrays;
            // the same ID names both the class and the interface.
            std::memcpy(messageIid, IMessage::iid.bytes, 16);
            if (application->createInstance(messageIid, messageIid, &made) == kResultOk && made != nullptr) {
                auto* message = static_cast<IMessage*>(made);
                message->setMessageID("hello");
                message->getAttributes()->setFloat("gain", gain);
                // Sent from within connect, so the other side may get it before its own connect
                // has been called. It must not rely on its peer here.
                other->notify(message);
                // Gives up the creator's reference; a receiver that wants to keep the message has
                // to take one of its own.
                message->release();
            }
        }
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint*) override {
        ++probe.disconnectCalls;
        peer = nullptr;
        return kResultOk;
    }
    tresult notify(IMessage*) override { return kResultOk; }
};

// ---- Factory ------------------------------------------------------------------------------------

class Factory : public IPluginFactory2 {
public:
    tresult queryInterface(const TUID iid, void** obj) override {
        if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginFactory::iid) || sameId(iid, IPluginFactory2::iid)) {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override {
        std::memset(info, 0, sizeof *info);
        std::strcpy(info->vendor, "Dorvel Tests");
        std::strcpy(info->url, "https://example.invalid");
        std::strcpy(info->email, "tests@example.invalid");
        return kResultOk;
    }
    int32 countClasses() override { return single ? 1 : 2; }
    tresult getClassInfo(int32 index, PClassInfo* info) override {
        // PClassInfo2 begins with the same fields as PClassInfo, so copying the size of the
        // smaller record gives a correct short form, and both queries always agree.
        PClassInfo2 full{};
        if (getClassInfo2(index, &full) != kResultOk) return kInvalidArgument;
        std::memcpy(info, &full, sizeof *info);
        return kResultOk;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index < 0 || index >= countClasses()) return kInvalidArgument;
        // Clears the whole record first, so the fields that are not filled in below are empty.
        std::memset(info, 0, sizeof *info);
        // Index 0 is the processor and 1 the controller. The single-object variant never gets to
        // 1, because countClasses limits the range.
        std::memcpy(info->cid, index == 0 ? processorId.bytes : controllerId.bytes, 16);
        info->cardinality = 0x7FFFFFFF;
        std::strcpy(info->category, index == 0 ? kVstAudioEffectClass : "Component Controller Class");
        std::strcpy(info->name, className());
        // Only the first variant's processor claims this, which gives tests one class with the
        // flag and others without it.
        info->classFlags = index == 0 && TEST_VST3_KIND == 1 ? uint32(kSimpleModeSupported) : 0u;
        std::strcpy(info->subCategories, synth ? "Instrument|Synth" : "Fx");
        std::strcpy(info->vendor, "Class Vendor");
        std::strcpy(info->version, "1.0.0");
        std::strcpy(info->sdkVersion, "VST 3.7");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
        *obj = nullptr;
        if (sameId(cid, processorId.bytes)) {
            auto* component = new Component();
            // The ID arrives as a character pointer but holds 16 raw bytes, not text.
            const tresult result = component->queryInterface(reinterpret_cast<const int8*>(iid), obj);
            // The new object has one reference and a successful query makes it two, so this leaves
            // the caller's one. If the interface is unknown, the count falls from one to zero and
            // the object deletes itself.
            component->release();
            return result;
        }
        // The single-object variant refuses the controller's ID, in line with listing one class
        // only.
        if (sameId(cid, controllerId.bytes) && !single) {
            auto* controller = new Controller();
            const tresult result = controller->queryInterface(reinterpret_cast<const int8*>(iid), obj);
            controller->release();
            return result;
        }
        return kResultFalse;
    }
};

Factory factory;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    // Resets the latency alone; the probe's other fields keep what they hold. A test that wants
    // another latency has to set it after this call.
    probe.latency = defaultLatency();
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit() { return true; }

__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() {
    if (TEST_VST3_KIND == 6) std::abort();
    // This kind loads normally but offers no factory, so the host has to handle a null answer.
    if (TEST_VST3_KIND == 9) return nullptr;
    return &factory;
}

// The probe is a static object of this module, so the pointer is valid only while the module stays
// loaded.
__attribute__((visibility("default"))) TestVST3Probe* dorvelTestVST3Probe() { return &probe; }

}
