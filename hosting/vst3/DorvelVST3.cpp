// Construction, loading (bundle, component, processor, controller, buses, ports, processing
// set-up, parameters, MIDI assignments, the preset list) and destruction of the VST3 module.

#include "hosting/vst3/DorvelVST3.h"

#include <algorithm>
#include <cstring>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "hosting/vst3/VST3DLLCache.h"
#include "hosting/vst3/VST3Host.h"
#include "platform/vst3/VST3Bundle.h"
#include "platform/vst3/VST3Streams.h"
#include "platform/vst3/VST3Text.h"

namespace quorel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

template <class Interface>
Interface* queryOf(FUnknown* object) {
    // The pointer found carries a reference of its own, so the caller has to release it. A null
    // object or a refused interface gives null.
    if (object == nullptr) return nullptr;
    void* found = nullptr;
    if (object->queryInterface(Interface::iid, &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

// The processor and the controller joined (or parted) both ways through their connection points,
// when both have one; each side's failure is logged.
void linkPoints(FUnknown* processor, FUnknown* controller, bool join) {
    IConnectionPoint* processorPoint = queryOf<IConnectionPoint>(processor);
    IConnectionPoint* controllerPoint = queryOf<IConnectionPoint>(controller);
    if (processorPoint != nullptr && controllerPoint != nullptr) {
        // One pointer to member picks the direction for both sides. The second call is made even
        // when the first one fails.
        const auto call = join ? &IConnectionPoint::connect : &IConnectionPoint::disconnect;
        const char* failed = join ? " failed: " : " failed with : ";
        const char* verb = join ? "connect" : "disconnect";
        if (const tresult result = (processorPoint->*call)(controllerPoint); result != kResultOk)
            logError() << verb << "1" << failed << result;
        if (const tresult result = (controllerPoint->*call)(processorPoint); result != kResultOk)
            logError() << verb << "2" << failed << result;
    }
    // Each query took its own reference, and one may have succeeded without the other, so the
    // points are released separately.
    if (processorPoint) processorPoint->release();
    if (controllerPoint) controllerPoint->release();
}

}  // namespace

DorvelVST3::DorvelVST3(const std::string& classId, const std::string& pluginName, const std::string& vendor,
                       const std::string& bundlePath)
    : HostedPluginDorvel(classId, pluginName, vendor, bundlePath, "VST3: "),
      m_classId(classId),
      m_pluginName(pluginName) {
    uiKind = uiOwnEditor;
    flags |= flagFollowsSync;
    m_blockMidiEvents.reserve(midiCapacity);
}

// Callbacks are cut off first, so that no idle call reaches a module being torn down. The window,
// the plug-in's objects and the buffers follow. The bundle comes last, because the code of those
// objects lives in it.
DorvelVST3::~DorvelVST3() {
    logInfo() << getName() << " dtor in";
    if (idleRegistered)
        if (DorvelContext* context = getContext()) {
            context->removeGuiIdleListener(this);
            context->removeNonGuiIdleListener(this);
        }
    // A soft failure leaves loaded false, so this part runs only after a full load, while the
    // releases below run in either case.
    if (loaded) {
        closeUI();
        if (ParameterPool* pool = ParameterPool::existingInstance()) pool->unregisterSource(this);
    }
    releasePluginObjects();
    freeProcessData();
    if (m_bundle != nullptr) VST3DLLCache::instance()->release(bundlePath);
    logInfo() << getName() << " dtor out";
}

// Every object the module made is released here, on every way out: after a full load, after a
// soft failure (which keeps what it made) and from init's own failure paths.
void DorvelVST3::releasePluginObjects() {
    // The join happens in setUpProcessing, which only a full load goes through. Parting has to
    // come first, while both objects are still alive.
    if (loaded) linkPoints(m_processor, m_controller, false);
    if (m_unitInfo) m_unitInfo->release();
    if (m_midiMapping) m_midiMapping->release();
    if (m_processor) m_processor->release();
    m_unitInfo = nullptr;
    m_midiMapping = nullptr;
    m_processor = nullptr;
    if (m_component != nullptr || m_controller != nullptr) pluginWatch.entering("close");
    if (m_controller != nullptr) {
        // The handler is a member of this module, so the controller must drop its pointer before
        // the module goes away. When controller and component are one object, terminate is left to
        // the component's line below, so that it is not called twice.
        m_controller->setComponentHandler(nullptr);
        if (!m_controllerIsComponent) m_controller->terminate();
    }
    // For this vendor terminate is skipped unless applyWavesQuirk has set the flag; the reference
    // is released all the same.
    if (m_component != nullptr && !(vendor == "Waves" && !m_terminateQuirk)) m_component->terminate();
    // Both pointers hold a reference even when they name one object, since queryOf took a second
    // one, so both releases are needed. Clearing them leaves nothing to do when the destructor
    // comes here again after a failed load.
    if (m_controller) m_controller->release();
    if (m_component) m_component->release();
    m_controller = nullptr;
    m_component = nullptr;
}

// FUnknown is answered through IComponentHandler, because several bases bring their own FUnknown
// and a direct cast would be ambiguous. Each cast yields the subobject whose table of functions
// the caller expects. The run loop is a separate member object, through which plug-ins on Linux
// have timers and file descriptors served.
tresult DorvelVST3Callbacks::queryInterface(const TUID iid, void** obj) {
    if (sameId(iid, FUnknown::iid) || sameId(iid, IComponentHandler::iid))
        *obj = static_cast<IComponentHandler*>(this);
    else if (sameId(iid, IComponentHandler2::iid))
        *obj = static_cast<IComponentHandler2*>(this);
    else if (sameId(iid, IComponentHandler3::iid))
        *obj = static_cast<IComponentHandler3*>(this);
    else if (sameId(iid, IUnitHandler::iid))
        *obj = static_cast<IUnitHandler*>(this);
    else if (sameId(iid, IPlugFrame::iid))
        *obj = static_cast<IPlugFrame*>(this);
    else if (sameId(iid, Linux::IRunLoop::iid))
        *obj = static_cast<Linux::IRunLoop*>(&m_runLoop);
    else {
        *obj = nullptr;
        return kResultFalse;
    }
    return kResultOk;
}

tresult DorvelVST3Callbacks::resizeView(IPlugView* view, ViewRect* newSize) { return module.resizeView(view, newSize); }

// ---------------------------------------------------------------------------------------------
// Loading

bool DorvelVST3::loadPlugin() {
    // Two kinds of failure are told apart. A hard one releases what was made and answers false; a
    // soft one keeps it, skips the set-up of buses and parameters, leaves loaded false and still
    // answers true.
    logInfo() << "attempting to load : " << m_pluginName;
    DorvelContext* instance = getContext();
    if (bundleMissing(instance, "VST3")) return false;
    IPluginFactory* factory = nullptr;
    if (!loadBundleAndComponent(factory)) {
        // The factory can still be null here, when the bundle did not load or gave none.
        releasePluginObjects();
        if (factory) factory->release();
        return false;
    }
    bool soft = false;
    if (m_processor == nullptr) {
        soft = true;
    } else if (!obtainController(factory, soft)) {
        releasePluginObjects();
        factory->release();
        return false;
    }
    if (!soft) {
        logInfo() << "VST3 loaded " << m_pluginName << " by " << vendor;
        // Both interfaces are optional. Without them, the later steps that depend on them return
        // early.
        m_midiMapping = queryOf<IMidiMapping>(m_controller);
        m_unitInfo = queryOf<IUnitInfo>(m_controller);
        // The order matters. The buses give the port counts that setUpProcessing may extend by a
        // latency output, the parameters must exist before readMIDIAssignments looks up their ids,
        // and the preset list must be complete before the preset parameter takes its range from
        // it.
        setUpBuses();
        setUpProcessing();
        createPluginParameters();
        readMIDIAssignments();
        std::vector<std::string> choices;
        buildPresetList(choices);
        finishPresetParameter(choices);
        applySettings(*this);
        value.clear();
        loaded = true;
    }
    logInfo() << "m_ccToParam count : " << m_ccToParam.size();
    logInfo() << "m_pbToParam count : " << m_pbToParam.size();
    logInfo() << "m_cpToParam count : " << m_cpToParam.size();
    logInfo() << "m_pcToParam count : " << m_pcToParam.size();
    factory->release();
    if (instance != nullptr) {
        instance->addGuiIdleListener(this);
        instance->addNonGuiIdleListener(this);
        // Tells the destructor that there are listeners to remove; they are registered after a
        // soft failure too.
        idleRegistered = true;
    }
    return true;
}

// False is a hard failure. True means that the component exists, but m_processor may be null,
// which loadPlugin treats as a soft failure.
bool DorvelVST3::loadBundleAndComponent(IPluginFactory*& factory) {
    VST3DLLCache* cache = VST3DLLCache::instance();
    // The shared object's own constructors and its entry function run here.
    pluginWatch.entering("load");
    try {
        m_bundle = cache->acquireLoaded(bundlePath);
    } catch (...) {
        // Whatever type the shared object throws while it is loaded ends here, and the module
        // reports a hard failure instead of passing the exception on.
        logError() << "loading exception for " << bundlePath;
        return false;
    }
    if (m_bundle == nullptr) return false;
    pluginWatch.entering("open");
    factory = cache->openFactory(bundlePath, *m_bundle);
    if (factory == nullptr) {
        m_bundle = nullptr;
        return false;
    }
    // The class id is kept as text and turned back into its 16 bytes, because createInstance
    // expects the raw bytes behind the FIDString type, not a readable string.
    TUID cid;
    vst3::classIdFromText(m_classId, cid);
    void* made = nullptr;
    const tresult created = factory->createInstance(reinterpret_cast<FIDString>(cid),
                                                    reinterpret_cast<FIDString>(IComponent::iid.bytes), &made);
    m_component = static_cast<IComponent*>(made);
    // The pointer is tested as well as the result code, since a plug-in may report success and
    // still hand out nothing.
    if (created != kResultOk || m_component == nullptr) {
        logError() << "failed to create component instance : " << created;
        m_component = nullptr;
        return false;
    }
    applyWavesQuirk(factory);
    void* processor = nullptr;
    const tresult asked = m_component->queryInterface(IAudioProcessor::iid, &processor);
    m_processor = asked == kResultOk ? static_cast<IAudioProcessor*>(processor) : nullptr;
    if (m_processor == nullptr) {
        logError() << "failed to get an audioprocessor for " << m_pluginName << " : " << asked;
        logError() << "Failed to create instance of " << m_pluginName;
        return true;  // soft failure: init ends without ports
    }
    if (const tresult result = m_component->initialize(VST3Host::instance()->application()); result != kResultOk) {
        logError() << "component failed to initialize! : " << result;
        // Released and cleared here, so that releasePluginObjects does not call terminate on a
        // component whose initialize failed.
        m_processor->release();
        m_processor = nullptr;
        m_component->release();
        m_component = nullptr;
        return false;
    }
    return true;
}

// Decides, for one vendor only, whether releasePluginObjects calls terminate on the component. The
// class is looked up in the factory to get its version text, and the tests are for substrings:
// "11.0.5" sets the flag because it contains "11.0".
void DorvelVST3::applyWavesQuirk(IPluginFactory* factory) {
    if (vendor != "Waves") return;
    IPluginFactory2* factory2 = queryOf<IPluginFactory2>(factory);
    if (factory2 == nullptr) return;
    for (int32 i = 0; i < factory2->countClasses(); ++i) {
        PClassInfo2 info{};
        if (factory2->getClassInfo2(i, &info) != kResultOk) continue;
        if (vst3::classIdText(info.cid) != m_classId) continue;
        // The version is a fixed array that may be filled to its end without a terminator, so
        // strnlen bounds the copy.
        const std::string version(info.version, strnlen(info.version, sizeof info.version));
        m_terminateQuirk = version.find("9.3") != std::string::npos || m_pluginName.find("NX") != std::string::npos ||
                           m_pluginName.find("Nx") != std::string::npos || version.find("11.0") != std::string::npos;
        break;
    }
    factory2->release();
}

// The controller is either another interface of the component or a separate object made from the
// class id the component names. False is a hard failure; true with soft set means that loading
// ends early but the objects stay.
bool DorvelVST3::obtainController(IPluginFactory* factory, bool& soft) {
    if ((m_controller = queryOf<IEditController>(m_component)) != nullptr) {
        logInfo() << m_pluginName << " Controller is component";
        // The component has been initialized already, so this branch does not initialize it again,
        // and the flag keeps terminate from being called twice at the end.
        m_controllerIsComponent = true;
    } else {
        TUID controllerId = {};
        static const TUID zero = {};
        if (m_component->getControllerClassId(controllerId) != kResultOk || sameId(controllerId, zero)) {
            // A component without a controller: nothing later can do without one.
            logError() << m_pluginName << " has no edit controller";
            soft = true;
            return true;
        }
        pluginWatch.entering("open controller");
        void* made = nullptr;
        const tresult created =
            factory->createInstance(reinterpret_cast<FIDString>(controllerId),
                                    reinterpret_cast<FIDString>(IEditController::iid.bytes), &made);
        m_controller = static_cast<IEditController*>(made);
        if (created != kResultOk || m_controller == nullptr) {
            if (m_controller == nullptr && created == kResultOk) logError() << m_pluginName << " has no edit controller";
            soft = true;
            return true;
        }
        // A separate controller needs an initialize of its own, with the same host application the
        // component got. On failure it is dropped here and thus not terminated, while the
        // component is left to releasePluginObjects.
        if (const tresult result = m_controller->initialize(VST3Host::instance()->application()); result != kResultOk) {
            logError() << "controller failed to initialize! : " << result;
            m_controller->release();
            m_controller = nullptr;
            return false;
        }
    }
    // From here on the controller can report edits and requests to the host. A refusal is soft:
    // the controller is kept, but no ports or parameters are set up.
    if (const tresult result = m_controller->setComponentHandler(&m_callbacks); result != kResultOk) {
        logError() << "setComponentHandler failed: " << result;
        soft = true;
    }
    return true;
}

// ---- Buses and ports ----------------------------------------------------------------------------

namespace {

void logBus(const char* kind, const char* direction, int32 index, const BusInfo& bus) {
    // A bus of another type is passed over without a line in the log.
    if (bus.busType != kMain && bus.busType != kAux) return;
    logInfo() << kind << (bus.busType == kMain ? " main " : " aux ") << direction << " bus : " << index << " "
              << vst3::toLatin1(bus.name) << " has  " << bus.channelCount << " channels";
}

// The bus's info, logged, and the bus activated (a refusal logged); false when the plug-in gives
// no info for it.
bool openBus(IComponent& component, MediaType type, BusDirection direction, int32 index, BusInfo& bus) {
    const bool audio = type == kAudio;
    const char* side = direction == kInput ? "input" : "output";
    if (const tresult result = component.getBusInfo(type, direction, index, bus); result != kResultOk) {
        logError() << "error while querying " << side << (audio ? " audio bus " : " event bus ") << index
                   << (audio ? ": " : " : ") << result;
        return false;
    }
    logBus(audio ? "audio" : "event", side, index, bus);
    if ((bus.flags & kDefaultActive) == 0) logInfo() << "and is inactive by default";
    // Buses that are inactive by default are activated as well. One that refuses still counts as
    // opened, so its ports are made like the others.
    if (const tresult result = component.activateBus(type, direction, index, true); result != kResultOk)
        logError() << "activateBus failed: " << result;
    return true;
}

}  // namespace

// Gives each audio bus a run of consecutive ports, stored under the bus index as first port and
// channel count. A stereo bus followed by a mono one gives {0, 2} and {2, 1}, three ports in all.
// A bus without info is left out of the map; buildProcessData accounts for the gap.
void DorvelVST3::setUpAudioBuses(BusDirection direction) {
    const bool input = direction == kInput;
    const int32 count = m_component->getBusCount(kAudio, direction);
    auto& buses = input ? m_audioInputBuses : m_audioOutputBuses;
    uint32_t& ports = input ? numSampleIn : numSampleOut;
    for (int32 index = 0; index < count; ++index) {
        BusInfo bus{};
        if (!openBus(*m_component, kAudio, direction, index, bus)) continue;
        // The count comes from the plug-in and is clamped before the cast, since a negative one
        // would become a huge unsigned number.
        const uint32_t channels = static_cast<uint32_t>(std::clamp<int32>(bus.channelCount, 0, int32(maxPortsPerKind)));
        buses[static_cast<uint32_t>(index)] = {ports, channels};
        ports = std::min<uint32_t>(ports + channels, maxPortsPerKind);
    }
}

// Makes one MIDI port per event bus, whatever its channel count. Buses without info are counted
// too, so that a port number stays equal to its bus index, which readMIDIAssignments relies on.
void DorvelVST3::setUpEventBuses(BusDirection direction) {
    const bool input = direction == kInput;
    const int32 count = std::clamp<int32>(m_component->getBusCount(kEvent, direction), 0, int32(maxPortsPerKind));
    for (int32 index = 0; index < count; ++index) {
        BusInfo bus{};
        if (!openBus(*m_component, kEvent, direction, index, bus)) continue;
        logInfo() << "event " << (input ? "input" : "output") << " bus " << index
                  << " channel count: " << bus.channelCount;
    }
    (input ? numMidiIn : numMidiOut) = static_cast<uint32_t>(count);
}

void DorvelVST3::setUpBuses() {
    // The audio counts are running totals, so they have to start at 0.
    numSampleIn = numSampleOut = numMidiIn = numMidiOut = 0;
    numMagIn = numMagOut = numFreqIn = numFreqOut = 0;
    setUpAudioBuses(kInput);
    setUpAudioBuses(kOutput);
    setUpEventBuses(kInput);
    setUpEventBuses(kOutput);
    // Remembered before setUpProcessing may add the latency output, whose port index is this very
    // count.
    m_outputsBeforeLatency = static_cast<int32_t>(numSampleOut);
}

// Without dspInfo the answer is real time, 0 samples per block and 44100 Hz. The sample size
// follows m_use32BitSamples at the time of the call.
ProcessSetup DorvelVST3::processSetup() const {
    ProcessSetup setup{};
    const bool offline = dspInfo != nullptr && dspInfo->offline.load() != 0;
    setup.processMode = offline ? kOffline : kRealtime;
    setup.symbolicSampleSize = m_use32BitSamples ? kSample32 : kSample64;
    setup.maxSamplesPerBlock = dspInfo != nullptr ? static_cast<int32>(dspInfo->blockSize) : 0;
    setup.sampleRate = dspInfo != nullptr ? dspInfo->sampleRate : 44100.0;
    return setup;
}

void DorvelVST3::setUpProcessing() {
    ProcessSetup setup = processSetup();
    // VST3 expects setupProcessing while the component is inactive, so it comes before setActive.
    // The latency is then asked during a short activation, as a plug-in may work it out only then.
    m_processor->setupProcessing(setup);
    m_offline = setup.processMode == kOffline;

    pluginWatch.entering("resume");
    m_component->setActive(true);
    m_latencySamples = m_processor->getLatencySamples();
    m_component->setActive(false);
    // The latency is a number of samples: 3 is three samples, never a result code.
    if (m_latencySamples > 0) {
        m_latencyValue.store(static_cast<double>(m_latencySamples), std::memory_order_relaxed);
        logInfo() << getName() << " adding an extra output for latency";
        // Counted before createChannels so that the port is made with the rest. With two plug-in
        // outputs it gets index 2, and the loop below finds it by that index to name it.
        ++numSampleOut;
    }
    createChannels();
    for (auto& list : midiOutputs) list.reserve(static_cast<size_t>(eventCapacity));
    if (numSampleOut > static_cast<uint32_t>(m_outputsBeforeLatency))
        for (ChannelInfo& port : outputPorts)
            if (port.kind == portSample && port.indexInKind == static_cast<uint32_t>(m_outputsBeforeLatency))
                port.name = translate(latencyPortName);

    // Joined once both sides are initialized and before the state is handed over, so that they can
    // already exchange messages when the controller receives it.
    linkPoints(m_processor, m_controller, true);

    vst3::MemoryStream state;
    // The controller is given the component's state so that the values it shows match those the
    // processor starts with. Writing leaves the stream at its end, hence the rewind. On either
    // side kNotImplemented is not treated as an error.
    pluginWatch.entering("get state");
    const tresult got = m_component->getState(&state);
    if (got == kResultOk) {
        state.rewind();
        const tresult result = m_controller->setComponentState(&state);
        if (result != kResultOk && result != kNotImplemented) logError() << "setComponentState failed: " << result;
    } else if (got != kNotImplemented) {
        logError() << "getState failed: " << got;
    }

    // Has to be settled before buildProcessData, which allocates float or double channels by this
    // flag. Double precision is preferred.
    if (m_processor->canProcessSampleSize(kSample64) != kResultOk) {
        logError() << "cannot process sample64!";
        m_use32BitSamples = true;
        if (m_processor->canProcessSampleSize(kSample32) != kResultOk) logError() << "cannot process sample32!";
    }
    buildProcessData();
    // Room for the block's output values, and queues for every parameter, made here so that the
    // audio thread never allocates for them.
    const size_t parameters = static_cast<size_t>(std::max<int32>(m_controller->getParameterCount(), 0)) + 16;
    // A negative parameter count is taken as 0, and 16 places are added as spare, so 100
    // parameters reserve 116.
    m_outputValues.reserve(parameters);
    m_handedValues.reserve(parameters);
    m_inputChanges.warm(parameters, 64);
    m_outputChanges.warm(parameters, 64);
    m_inputChanges.clear();
    m_outputChanges.clear();
}

void DorvelVST3::allocateChannelBuffers(AudioBusBuffers& bus) {
    // The pointer array has one entry more than the bus has channels, so a bus with 0 channels
    // still has a valid array. The empty parentheses zero the samples, so the buffers start
    // silent. Without dspInfo they are 0 samples long.
    const size_t block = dspInfo != nullptr ? dspInfo->blockSize : 0;
    if (m_use32BitSamples) {
        bus.channelBuffers32 = new Sample32*[static_cast<size_t>(bus.numChannels) + 1]();
        for (int32 c = 0; c < bus.numChannels; ++c) bus.channelBuffers32[c] = new Sample32[block]();
    } else {
        bus.channelBuffers64 = new Sample64*[static_cast<size_t>(bus.numChannels) + 1]();
        for (int32 c = 0; c < bus.numChannels; ++c) bus.channelBuffers64[c] = new Sample64[block]();
    }
}

void DorvelVST3::buildProcessData() {
    // Must come before the new sample size is stored below, because the old buffers are freed by
    // the size they were allocated with.
    freeProcessData();
    ProcessSetup setup = processSetup();
    m_processData.processMode = setup.processMode;
    m_processData.symbolicSampleSize = setup.symbolicSampleSize;
    m_offline = setup.processMode == kOffline;
    m_processData.numSamples = setup.maxSamplesPerBlock;
    // One entry per bus at the bus's own index; a bus that failed its query has 0 channels, so
    // the buses after it still reach the processor at their own positions.
    auto busCount = [](const auto& buses) {
        // The highest bus index plus one, not the number of entries: with buses 0 and 2 in the map
        // this gives 3, and bus 1 is then made with 0 channels.
        return buses.empty() ? 0 : static_cast<int32>(buses.rbegin()->first + 1);
    };
    m_processData.numInputs = busCount(m_audioInputBuses);
    m_processData.numOutputs = busCount(m_audioOutputBuses);
    auto make = [&](int32 count, const auto& buses) -> AudioBusBuffers* {
        // A direction without buses gets a null pointer, which freeProcessData skips.
        if (count == 0) return nullptr;
        auto* records = new AudioBusBuffers[static_cast<size_t>(count)]();
        for (int32 i = 0; i < count; ++i) {
            auto found = buses.find(static_cast<uint32_t>(i));
            records[i].numChannels = found != buses.end() ? static_cast<int32>(found->second.second) : 0;
            allocateChannelBuffers(records[i]);
        }
        return records;
    };
    m_processData.inputs = make(m_processData.numInputs, m_audioInputBuses);
    m_processData.outputs = make(m_processData.numOutputs, m_audioOutputBuses);
    // Lists the module's own 64-bit output buffers by bus and then by channel, the order in which
    // setUpAudioBuses numbered the ports. With 32-bit samples the list stays empty.
    m_ownedOutputs.clear();
    if (!m_use32BitSamples)
        for (const auto& [bus, entry] : m_audioOutputBuses)
            for (uint32_t c = 0; c < entry.second; ++c) m_ownedOutputs.push_back(m_processData.outputs[bus].channelBuffers64[c]);
    // These point at members of the module, so freeProcessData has nothing to delete for them.
    m_processData.inputParameterChanges = &m_inputChanges;
    m_processData.outputParameterChanges = &m_outputChanges;
    m_processData.inputEvents = &m_inputEvents;
    m_processData.outputEvents = &m_outputEvents;
    m_processData.processContext = &m_processContext;
    m_processContext.chord = Chord{};
    m_processContext.smpteOffsetSubframes = 0;
    m_processContext.frameRate = FrameRate{};
}

// Walks the buffers by the stored sample size and channel counts, so neither may be altered while
// buffers exist. Null pointers are skipped, which covers a module that never got as far as
// buildProcessData.
void DorvelVST3::freeProcessData() {
    auto release = [&](AudioBusBuffers* buses, int32 count) {
        if (buses == nullptr) return;
        for (int32 i = 0; i < count; ++i) {
            if (m_processData.symbolicSampleSize == kSample32) {
                for (int32 c = 0; c < buses[i].numChannels; ++c) delete[] buses[i].channelBuffers32[c];
                delete[] buses[i].channelBuffers32;
            } else {
                for (int32 c = 0; c < buses[i].numChannels; ++c) delete[] buses[i].channelBuffers64[c];
                delete[] buses[i].channelBuffers64;
            }
        }
        delete[] buses;
    };
    release(m_processData.inputs, m_processData.numInputs);
    release(m_processData.outputs, m_processData.numOutputs);
    // Cleared so that a second call, from buildProcessData or the destructor, does not delete the
    // buffers again.
    m_processData.inputs = m_processData.outputs = nullptr;
    m_processData.numInputs = m_processData.numOutputs = 0;
}

// ---- Parameters, MIDI assignments, presets ------------------------------------------------------

void DorvelVST3::readUnits(std::map<int32_t, int32_t>& parents, std::map<int32_t, std::string>& names) const {
    // Without unit info both maps stay empty, and unitPath then returns the bare title. For an id
    // that turns up twice, emplace keeps the first entry.
    if (m_unitInfo == nullptr) return;
    const int32 count = m_unitInfo->getUnitCount();
    for (int32 i = 0; i < count; ++i) {
        UnitInfo unit{};
        if (m_unitInfo->getUnitInfo(i, unit) != kResultOk) continue;
        parents.emplace(unit.id, unit.parentUnitId);
        names.emplace(unit.id, vst3::toLatin1(unit.name));
    }
}

// Builds the name from the inside out, putting each enclosing unit in front. A title "Level" in
// unit 2 "Osc", whose parent is unit 1 "Synth" below the root, becomes "Osc - Level" and then
// "Synth - Osc - Level". The root's own name is not added.
std::string DorvelVST3::unitPath(int32_t unit, const std::string& title, const std::map<int32_t, int32_t>& parents,
                                 const std::map<int32_t, std::string>& names) const {
    std::string name = title;
    // A unit list may loop; the walk stops after as many steps as there are units.
    for (size_t steps = 0; unit != kRootUnitId && steps <= parents.size(); ++steps) {
        if (auto found = names.find(unit); found != names.end()) name = found->second + " - " + name;
        auto parent = parents.find(unit);
        if (parent == parents.end() || parent->second == kRootUnitId || parent->second == kNoParentUnitId) break;
        unit = parent->second;
    }
    return name;
}

void DorvelVST3::createPluginParameters() {
    const int32 count = m_controller->getParameterCount();
    std::map<int32_t, int32_t> parents;
    std::map<int32_t, std::string> names;
    readUnits(parents, names);
    logInfo() << count << " parameters";
    for (int32 index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (const tresult result = m_controller->getParameterInfo(index, info); result != kResultOk) {
            logError() << "error while trying to get parameter info " << index << " : " << result;
            continue;
        }
        std::string name = vst3::toLatin1(info.title);
        // stepCount counts the steps between values: 4 means five values and a step of 0.25. A
        // continuous parameter has 0 and gets 0.001.
        const double step = info.stepCount < 1 ? 0.001 : 1.0 / info.stepCount;
        if (info.unitId != kRootUnitId) name = unitPath(info.unitId, name, parents, names);
        if ((info.flags & ParameterInfo::kIsReadOnly) && (info.flags & ParameterInfo::kCanAutomate))
            logError() << "automate but read-only?!?";
        const bool listed = (info.flags & ParameterInfo::kCanAutomate) != 0;
        // VST3 ids are unsigned, so large ones turn negative here. The MIDI maps use the same
        // cast, which keeps their ids comparable with these keys.
        const auto id = static_cast<int32_t>(info.id);
        // Tested before the parameter is allocated: an id already in the map keeps its parameter,
        // and no second object is made that nothing would own.
        if (parameters.count(id) != 0) continue;
        auto* parameter = new Parameter(this, id, name, 1, listed, std::clamp(info.defaultNormalizedValue, 0.0, 1.0),
                                        0.0, 1.0, step, vst3::toLatin1(info.units), 3, Parameter::curveLinear, "");
        parameter->setHostListed(listed);
        parameters.emplace(id, parameter);
        if (info.flags & ParameterInfo::kIsProgramChange) {
            logInfo() << "param " << id << " is program change, step count is " << info.stepCount;
            // Only a program change parameter of the root unit is remembered; of several, the last
            // one read is kept.
            if (info.unitId == kRootUnitId) {
                m_programChangeParameter = parameter;
                m_programChangeSteps = info.stepCount;
            }
        }
    }
}

void DorvelVST3::readMIDIAssignments() {
    // Relies on numMidiIn from setUpBuses and on the parameters being created. Each bus and
    // channel is then asked for its controllers one by one.
    if (m_midiMapping == nullptr || numMidiIn == 0) return;
    for (uint32_t bus = 0; bus < numMidiIn; ++bus) {
        BusInfo info{};
        if (const tresult result = m_component->getBusInfo(kEvent, kInput, static_cast<int32>(bus), info);
            result != kResultOk) {
            logError() << "getBusInfo " << bus << " failed: " << result;
            continue;
        }
        // Only the low byte counts, and 0 there is taken as 16 channels: a channelCount of 256
        // gives 16, one of 4 gives 4.
        const uint32_t channels = (info.channelCount & 0xFF) == 0 ? 16 : (info.channelCount & 0xFF);
        auto assign = [&](uint32_t channel, int16 number, std::map<uint64_t, int32_t>& map, uint64_t key,
                          const char* what) {
            // A refused assignment leaves no entry. An id without a parameter is logged but still
            // entered, so users of the maps must expect ids that parameters does not hold.
            ParamID id = 0;
            if (m_midiMapping->getMidiControllerAssignment(static_cast<int32>(bus), static_cast<int16>(channel), number,
                                                           id) != kResultOk)
                return;
            if (parameters.count(static_cast<int32_t>(id)) == 0)
                logInfo() << "NEW PARAMETER : " << id << what << " of channel " << channel << " on bus " << bus;
            map.emplace(key, static_cast<int32_t>(id));
        };
        for (uint32_t channel = 0; channel < channels; ++channel) {
            for (int16 cc = 0; cc < 128; ++cc)
                assign(channel, cc, m_ccToParam, midiKey(bus, channel, static_cast<uint32_t>(cc)),
                       (" for CC " + std::to_string(cc)).c_str());
            // Pitch bend and channel pressure have controller numbers above the 127 of the last
            // CC, so the loop does not reach them.
            assign(channel, kPitchBend, m_pbToParam, midiKey(bus, channel), " for PB");
            assign(channel, kAfterTouch, m_cpToParam, midiKey(bus, channel), " for CP");
        }
    }
}

// Collects the programs of the root list first and the preset files after them. Each choice takes
// one new slot in the same order, so the two must be added together. Without unit info nothing is
// collected, preset files included.
void DorvelVST3::buildPresetList(std::vector<std::string>& choices) {
    if (m_unitInfo == nullptr) return;
    std::vector<ParameterInfo> programChanges;
    for (int32 index = 0; index < m_controller->getParameterCount(); ++index) {
        ParameterInfo info{};
        if (m_controller->getParameterInfo(index, info) == kResultOk && (info.flags & ParameterInfo::kIsProgramChange))
            programChanges.push_back(info);
    }
    const int32 lists = m_unitInfo->getProgramListCount();
    logInfo() << "there are " << lists << " program lists";
    if (lists > 0) {
        // Unit 0 is taken as the root. If it cannot be read, or for the vendor excluded here, the
        // list id stays 0. Programs of other lists are logged but get no slot.
        ProgramListID rootList = 0;
        UnitInfo root{};
        if (vendor != "iZotope, Inc." && m_unitInfo->getUnitInfo(0, root) == kResultOk) rootList = root.programListId;
        for (int32 l = 0; l < lists; ++l) {
            ProgramListInfo list{};
            if (m_unitInfo->getProgramListInfo(l, list) != kResultOk) continue;
            logInfo() << "program list : " << list.id << " has " << list.programCount << " programs ";
            for (int32 p = 0; p < list.programCount; ++p) {
                String128 text = {};
                m_unitInfo->getProgramName(list.id, p, text);
                const std::string name = vst3::toLatin1(text);
                logInfo() << "program " << p << " is " << name;
                if (list.id != rootList) continue;
                const int32_t slot = m_nextPresetSlot++;
                m_presetPrograms[slot] = p;
                m_presetNames[slot] = name;
                m_presetDisplayNames[slot] = name;
                choices.push_back(name);
            }
        }
    }
    std::vector<std::string> folders(3);
    for (int32_t scope = 0; scope < 3; ++scope) presetFolder(scope, folders[static_cast<size_t>(scope)]);
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        // The set sorts the paths, so the files of a folder keep a fixed order whatever order the
        // directory yields.
        std::set<std::string> files;
        findFilesInDirectory(folder, "*.vstpreset", files, false);
        for (const std::string& path : files) {
            // Only paths that end in exactly these ten characters pass; the cut of ten characters
            // for the shown name relies on it.
            if (path.size() < 10 || path.compare(path.size() - 10, 10, ".vstpreset") != 0) continue;
            std::string name = path.substr(path.rfind('/') + 1);
            name = name.substr(0, name.rfind('.'));
            const int32_t slot = m_nextPresetSlot++;
            // Program numbers start at 0, so -1 marks a slot that is a file and has its path in
            // m_presetPaths.
            m_presetPrograms[slot] = -1;
            m_presetNames[slot] = name;
            m_presetPaths[slot] = path;
            for (const std::string& base : folders) {
                // The added "/" keeps a folder "/p" from matching "/p2/x". For a folder "/p", the
                // path "/p/Bass/Deep.vstpreset" gets the name "Deep" and is shown as "Bass/Deep".
                if (base.empty() || path.compare(0, base.size() + 1, base + "/") != 0) continue;
                std::string shown = path.substr(base.size() + 1);
                shown = shown.substr(0, shown.size() - 10).substr(0, 2047);
                std::replace(shown.begin(), shown.end(), '\\', '/');
                m_presetDisplayNames[slot] = shown;
                break;
            }
            choices.push_back(name);
        }
    }
    // Links program changes to parameters: the plug-in names the unit behind a bus and channel,
    // and the program change parameter of that unit is entered. If a unit has several, emplace
    // keeps the first.
    if (numMidiIn > 0) {
        for (uint32_t bus = 0; bus < numMidiIn; ++bus) {
            for (uint32_t channel = 0; channel < 16; ++channel) {
                UnitID unit = 0;
                if (m_unitInfo->getUnitByBus(kEvent, kInput, static_cast<int32>(bus), static_cast<int32>(channel), unit) !=
                    kResultOk)
                    continue;
                for (const ParameterInfo& info : programChanges)
                    if (info.unitId == unit) m_pcToParam.emplace(midiKey(bus, channel), static_cast<int32_t>(info.id));
            }
        }
    }
}

void DorvelVST3::finishPresetParameter(const std::vector<std::string>& choices) {
    Parameter* preset = getParameter(idPresetNumber);
    // Without unit info the preset parameter stays as it was, neither filled nor hidden.
    if (preset == nullptr || m_unitInfo == nullptr) return;
    if (!choices.empty()) {
        preset->setListed(true);
        preset->setHostListed(true);
        // Choices are numbered from 0, so five presets give a maximum of 4. The test above keeps
        // out the empty list, where size() - 1 would wrap around.
        preset->setHardMax(static_cast<double>(choices.size() - 1));
        preset->clearChoices();
        preset->setChoices(choices);
        parameterChoicesChanged(preset);
    } else {
        // With no presets the parameter is hidden rather than removed, so it can still be found by
        // its id.
        preset->setListed(false);
        preset->setHostListed(false);
    }
}

}  // namespace quorel
