#include "plugin/PluginDevice.h"

#include "base/SharedRandom.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/LinkInfo.h"
#include "core/Parameter.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/PluginHostInterface.h"
#include "plugin/ParameterRelay.h"

namespace quorel {

namespace {

// Enough for ordinary traffic, so that the audio thread rarely grows a list.
constexpr size_t reservedMidi = 1024;

PluginDeviceModule* makePluginDevice(const PluginDeviceSetup& setup) { return new PluginDevice(setup); }

ChannelInfo pinDescription(uint32_t index, int32_t kind, uint32_t channel, const std::string& prefix,
                           uint32_t number) {
    char name[64] = {};
    std::snprintf(name, 63, "%s%u", prefix.c_str(), number);
    ChannelInfo pin;
    pin.channelId = index;
    pin.kind = kind;
    pin.indexInKind = channel;
    pin.name = name;
    return pin;
}

// What the host sees of a host parameter: a position inside [0, 1], 0 for no number. The bank
// can hold anything a setter, a layout or OSC gave it, and hosts are not prepared for more.
float hostView(double value) { return static_cast<float>(Parameter::linkPosition(value)); }

// The first pin of the same kind and channel within the kind.
const ChannelInfo* matchingPin(const std::vector<ChannelInfo>& pins, const ChannelInfo& old) {
    for (const ChannelInfo& pin : pins)
        if (pin.kind == old.kind && pin.indexInKind == old.indexInKind) return &pin;
    return nullptr;
}

}  // namespace

void installPluginDeviceMaker() { setPluginDeviceMaker(&makePluginDevice); }

PluginDevice::PluginDevice(const PluginDeviceSetup& setup) : PluginDeviceModule(setup) {
    deviceIndex = setup.descriptorIndex;
    deviceKind = setup.descriptorKind;
    inputsCreated = inputsCurrent = static_cast<uint32_t>(std::max(setup.hostInputs, 0));
    outputsCreated = outputsCurrent = static_cast<uint32_t>(std::max(setup.hostOutputs, 0));
    latencyVariant = setup.latencyVariant;
    gettersPullNothing = true;  // its outputs are the host's inputs
    overloadThreshold = setup.cpuOverloadThreshold;
    instanceName = setup.deviceName;
    hostMidi.reserve(reservedMidi);
    scratchMidi.reserve(reservedMidi);
    gatheredMidi.reserve(reservedMidi);
}

PluginDevice::~PluginDevice() {
    logInfo() << static_cast<const void*>(instance) << " PluginDevice::~PluginDevice() in";
    if (isPlaying()) onStop();
    freeInputBuffers();
    freeLatencyBuffers();
    // Module parameters linked to a host parameter point back at the return bank. The links are
    // the parameter pool's: a module deleted first has taken its link and the link back with it
    // (its destructor unregisters it from the pool), so every target found here is alive.
    for (int32_t k = 0; k < hostParameterCount; ++k) {
        Parameter* back = getParameter(returnParameterBase + k);
        if (back == nullptr) continue;
        std::vector<ParameterLink> links;
        getLinks(k, links);
        for (const ParameterLink& link : links)
            if (link.second != nullptr && link.second->getOwner() != nullptr)
                link.second->getOwner()->removeLinkTarget(link.second->getId(), back);
    }
    // A device deleted before its init has no instance of its own yet, but its factory claimed
    // the instance's device for it.
    if (DeviceManager* devices = DeviceManager::existingInstance(); instance == nullptr && devices != nullptr)
        if (DorvelContext* owner = getContext()) devices->pluginDeviceReleased(owner, deviceIndex);
    if (instance != nullptr) {
        if (SyncSourceManager* manager = instance->getSyncSourceManager()) manager->removeSyncSource(this);
        if (DeviceManager* devices = DeviceManager::existingInstance()) {
            // The claim made at creation is given back even when the device was never taken
            // into use, or no later device could be created for this instance.
            devices->pluginDeviceReleased(instance, deviceIndex);
            if (acquireCount > 0) --acquireCount;
            devices->setPluginDevice(instance, nullptr);
        }
        if (instance->pluginDeviceLink == static_cast<PluginDeviceInterface*>(this)) instance->pluginDeviceLink = nullptr;
    }
    logInfo() << static_cast<const void*>(instance) << " PluginDevice::~PluginDevice() out";
}

// ---------------------------------------------------------------------------------------------
// Life cycle

bool PluginDevice::init(DorvelContext* context, DSPInfo* settings) {
    instance = dynamic_cast<DorvelInstance*>(context);
    if (instance != nullptr) instance->pluginDeviceLink = this;
    if (settings != nullptr && settings->blockSize > 0) blockRate = 1.0 / (settings->blockSize * settings->samplePeriod);
    // The base's init creates the pins and makes the initial parameter exchange.
    if (!Dorvel::init(context, settings)) return false;
    allocateInputBuffers();
    inputPinList = Dorvel::getPorts(portInput);
    outputPinList = Dorvel::getPorts(portOutput);
    if (instance != nullptr)
        if (SyncSourceManager* manager = instance->getSyncSourceManager()) manager->addSyncSource(this);
    if (latencyVariant) allocateLatencyBuffers();
    return true;
}

void PluginDevice::dspInfoChanged() {
    DSPInfo* settings = getDSPInfo();
    if (settings != nullptr && settings->blockSize > 0) blockRate = 1.0 / (settings->blockSize * settings->samplePeriod);
    freeInputBuffers();
    allocateInputBuffers();
    if (latencyVariant) {
        freeLatencyBuffers();
        allocateLatencyBuffers();
    }
    if (instance == nullptr) return;
    const uint32_t oldInputs = inputsCurrent;
    const uint32_t oldOutputs = outputsCurrent;
    inputsCurrent = static_cast<uint32_t>(std::max(instance->numHostInputs, 0));
    outputsCurrent = static_cast<uint32_t>(std::max(instance->numHostOutputs, 0));
    if ((oldInputs != inputsCurrent || oldOutputs != outputsCurrent) && !latencyVariant) {
        InstanceEvent event(InstanceEvent::pluginDevicePinsChanged, getUID());
        event.payload.values[0] = static_cast<int32_t>(oldInputs);
        event.payload.values[1] = static_cast<int32_t>(oldOutputs);
        event.payload.values[2] = static_cast<int32_t>(inputsCurrent);
        event.payload.values[3] = static_cast<int32_t>(outputsCurrent);
        instance->pushEvent(InstanceEvent::pluginDevicePinsChanged, &event);
    }
}

bool PluginDevice::allocateInputBuffers() {
    DSPInfo* settings = getDSPInfo();
    currentInputChannels.assign(inputsCreated, nullptr);
    inputBuffers.assign(inputsCreated, nullptr);
    const size_t frames = settings != nullptr ? settings->blockSize : 0;
    accumulator.assign(frames, 0.0);
    if (inputsCreated == 0 || frames == 0) return false;
    // On cache lines, as the host's own buffers usually are: the conversions in and out stream
    // through them with 512-bit loads and stores, which a split line slows by half.
    const size_t stride = vdsp::lineStride<double>(frames);
    inputStorage = vdsp::newLines<double>(inputsCreated * stride);
    if (inputStorage == nullptr) return false;
    for (uint32_t i = 0; i < inputsCreated; ++i) inputBuffers[i] = inputStorage + i * stride;
    return true;
}

void PluginDevice::freeInputBuffers() {
    vdsp::deleteLines(inputStorage);
    inputStorage = nullptr;
    std::fill(inputBuffers.begin(), inputBuffers.end(), nullptr);
    std::fill(currentInputChannels.begin(), currentInputChannels.end(), nullptr);
}

bool PluginDevice::allocateLatencyBuffers() {
    DSPInfo* settings = getDSPInfo();
    if (settings == nullptr || settings->blockSize == 0) return false;
    latencyStorage = new (std::nothrow) double[2 * static_cast<size_t>(settings->blockSize)]();
    return latencyStorage != nullptr;
}

void PluginDevice::freeLatencyBuffers() {
    delete[] latencyStorage;
    latencyStorage = nullptr;
}

void PluginDevice::nameChannels() {
    if (!latencyVariant || numSampleIn < 2) return;
    for (ChannelInfo& port : inputPorts) {
        if (port.kind != portSample) continue;
        if (port.indexInKind == numSampleIn - 2) port.name = translate("Latency time in samples");
        if (port.indexInKind == numSampleIn - 1) port.name = translate("Tail time in samples");
    }
}

void PluginDevice::acquire() {
    DeviceManager* devices = DeviceManager::instance();
    if (devices != nullptr && instance != nullptr) devices->stopTimerIfRunning(instance);
    ++acquireCount;
    logInfo() << static_cast<const void*>(instance) << " PluginDevice: " << getTypeId() << " is acquired";
    if (devices != nullptr && instance != nullptr && devices->isPlaying(instance, true))
        onPlay();
    else
        playing.store(false, std::memory_order_release);
}

void PluginDevice::release() {
    if (acquireCount > 0) {
        if (DeviceManager* devices = DeviceManager::existingInstance(); devices != nullptr && instance != nullptr)
            devices->pluginDeviceReleased(instance, deviceIndex);
        --acquireCount;
    }
    logInfo() << static_cast<const void*>(instance) << " PluginDevice: " << getTypeId() << " is released";
    if (isPlaying()) onStop();
}

void PluginDevice::onPlay() {
    logInfo() << static_cast<const void*>(instance) << " PluginDevice: " << getTypeId()
              << ", has received Play command...";
    halted.store(false, std::memory_order_release);
    firstCallback.store(true, std::memory_order_release);
    smoothedLoad = 0.0;
    refreshSchedule();
    playing.store(true, std::memory_order_release);
}

void PluginDevice::hostResumed() { refreshSchedule(); }

// The host outputs' pulls in the callback's order: output by output, each output's cables in
// entry order, then the MIDI pins back to the host likewise. Reads ports and cables only, so the
// callback may run meanwhile.
void PluginDevice::refreshSchedule() {
    if (firstCallbackToLog.exchange(false, std::memory_order_acq_rel)) {
        const void* address = instance;
        const double scale = 1.0 / static_cast<double>(sharedRandomMax);
        logInfo() << address << " PluginDevice in its first callback";
        logInfo() << address << " Testing random numbers: " << sharedRandom() * scale << " " << sharedRandom() * scale
                  << " " << sharedRandom() * scale << " " << sharedRandom() * scale;
    }
    // The host may load a patch on another thread than the one that idles; the audio thread
    // never takes this lock.
    std::lock_guard<std::mutex> guard(scheduleBuilding);
    const EvaluationSchedule* current = schedules.published();
    if (current != nullptr && current->isCurrent() && current->getSegmentCount() == scheduleSegments()) {
        schedules.reclaim();
        return;
    }
    const uint32_t outputs = usableOutputs();
    std::vector<std::vector<EvaluationSchedule::Pull>> segments(scheduleSegments());
    for (int32_t kind : {portSample, portMIDI}) {
        const uint32_t first = kind == portSample ? 0 : outputs;
        const uint32_t count = kind == portSample ? outputs : numMidiIn;
        for (const CableEntry& entry : getCableEntries()) {
            const ChannelInfo* pin = getPort(portInput, entry.destinationChannel);
            if (entry.source == nullptr || pin == nullptr || pin->kind != kind || pin->indexInKind >= count) continue;
            const ChannelInfo* from = entry.source->getPort(portOutput, entry.sourceChannel);
            if (from == nullptr || from->kind != kind) continue;
            segments[first + pin->indexInKind].push_back({entry.source, from});
        }
    }
    schedules.publish(EvaluationSchedule::build(segments));
}

bool PluginDevice::onStop() {
    if (!isPlaying()) {
        logError() << static_cast<const void*>(instance) << " PluginDevice::onStop() and !_playing????";
        return false;
    }
    playing.store(false, std::memory_order_release);
    while (inCallback.load(std::memory_order_acquire)) usleep(10000);
    return true;
}

bool PluginDevice::setNumInsOuts(int32_t inputs, int32_t outputs) {
    return inputs >= 0 && outputs >= 0 && static_cast<uint32_t>(inputs) <= inputsCreated &&
           static_cast<uint32_t>(outputs) <= outputsCreated;
}

void PluginDevice::preSave() {
    const uint32_t latencyPins = latencyVariant ? 2 : 0;
    auto text = [](uint32_t value) {
        char digits[16] = {};
        std::snprintf(digits, sizeof digits, "%u", value);
        return std::string(digits);
    };
    setAttribute("numInputs", text(outputsCurrent + latencyPins + numMidiIn));
    setAttribute("numOutputs", text(numMidiOut + inputsCurrent));
    setAttribute("numAudioInsToUse", text(outputsCurrent + latencyPins));
    setAttribute("numAudioOutsToUse", text(inputsCurrent));
    if (numMidiOut != 0) setAttribute("numMIDIOutChannels", text(numMidiOut));
    if (numMidiIn != 0) setAttribute("numMIDIInChannels", text(numMidiIn));
}

// ---------------------------------------------------------------------------------------------
// Pins

const std::vector<ChannelInfo>& PluginDevice::getPorts(int32_t direction) const {
    // Before init the pin lists are still empty: the created lists are the pins then.
    auto shown = [](const std::vector<ChannelInfo>& pins, const std::vector<ChannelInfo>& created)
        -> const std::vector<ChannelInfo>& { return !pins.empty() && pins.size() != created.size() ? pins : created; };
    if (direction == portOutput) return shown(outputPinList, outputPorts);
    if (direction == portInput) return shown(inputPinList, inputPorts);
    return inputPorts;
}

void PluginDevice::updatePinLists() {
    const std::string sampleIn = translate("Sample Input Channel ");
    const std::string midiIn = translate("MIDI Input Port ");
    const std::string sampleOut = translate("Sample Output Channel ");
    const std::string midiOut = translate("MIDI Output Port ");

    inputPinList.clear();
    for (uint32_t c = 0; c < outputsCurrent; ++c) inputPinList.push_back(pinDescription(c, portSample, c, sampleIn, c + 1));
    inputPinList.push_back(pinDescription(outputsCurrent, portMIDI, 0, midiIn, 1));
    midiInputActivity.assign(midiInputActivity.size(), MIDIChannelActivity{});

    outputPinList.clear();
    for (uint32_t c = 0; c < inputsCurrent; ++c) outputPinList.push_back(pinDescription(c, portSample, c, sampleOut, c + 1));
    outputPinList.push_back(pinDescription(inputsCurrent, portMIDI, 0, midiOut, 1));
    midiOutputActivity.assign(midiOutputActivity.size(), MIDIChannelActivity{});
}

void PluginDevice::rebuildPorts() {
    DorvelGroup* group = getParentGroup();
    std::vector<LinkInfo> links;
    if (group != nullptr) {
        DorvelGroup::collectLinksOf(group->getLinkList(), getUID(), links);
        for (const LinkInfo& link : links) group->unlinkDorvels(link, true);
    }
    const std::vector<ChannelInfo> oldInputs = getPorts(portInput);
    const std::vector<ChannelInfo> oldOutputs = getPorts(portOutput);
    updatePinLists();
    const std::vector<ChannelInfo>& newInputs = getPorts(portInput);
    const std::vector<ChannelInfo>& newOutputs = getPorts(portOutput);
    if (group == nullptr) return;

    const std::string& ownUID = getUID();
    // Both ends of a cable from the device to itself (its MIDI loop, a pass-through) move.
    auto moved = [](uint32_t& port, const std::vector<ChannelInfo>& before, const std::vector<ChannelInfo>& after) {
        if (port >= before.size()) return false;
        const ChannelInfo* match = matchingPin(after, before[port]);
        if (match == nullptr) return false;  // the pin is gone, and its cable with it
        port = match->channelId;
        return true;
    };
    for (LinkInfo link : links) {
        if (link.producerId == ownUID && !moved(link.producerChannel, oldOutputs, newOutputs)) continue;
        if (link.listenerId == ownUID && !moved(link.listenerChannel, oldInputs, newInputs)) continue;
        group->linkDorvels(link, true);
    }
}

// ---------------------------------------------------------------------------------------------
// What other modules read

void PluginDevice::getSampleOutput(const ChannelInfo* port, int64_t cycle, const double*& samples) {
    (void)cycle;
    if (m_sampleOut.empty()) return;
    if (!active) {
        samples = m_sampleOut[0];
        return;
    }
    if (port == nullptr || port->kind != portSample) return;
    const uint32_t index = port->indexInKind;
    DSPInfo* settings = getDSPInfo();
    const size_t frames = settings != nullptr ? settings->blockSize : 0;
    if (index >= m_sampleOut.size()) {
        // A pin of a wider host connection than the device was made for has no buffer.
        if (settings != nullptr && settings->silentBlock != nullptr) samples = settings->silentBlock;
        return;
    }
    double* buffer = m_sampleOut[index];
    // Pins beyond the host's current channels have no host data in this block.
    const double* from = index < usableInputs() && index < currentInputChannels.size() ? currentInputChannels[index]
                                                                                       : nullptr;
    // A block the device converted or copied the host's input into stays as it is until the next
    // block: it is handed out as it is. The host's own buffer is copied, since writing the host's
    // outputs may overwrite it.
    if (from != nullptr && index < inputBuffers.size() && from == inputBuffers[index]) {
        samples = from;
        return;
    }
    if (from != nullptr)
        std::copy(from, from + frames, buffer);
    else
        std::fill(buffer, buffer + frames, 0.0);
    samples = buffer;
}

void PluginDevice::getMIDIOutput(const ChannelInfo* port, int64_t cycle, std::vector<MIDIEvent>& events) {
    (void)port;
    (void)cycle;
    if (&events == &hostMidi) return;
    events.insert(events.end(), hostMidi.begin(), hostMidi.end());
}

void PluginDevice::pullOutput(const ChannelInfo* port, int64_t cycle, const double** samples,
                              std::vector<MIDIEvent>* midi, const float** magnitudeFrames,
                              const float** frequencyFrames) {
    (void)magnitudeFrames;
    (void)frequencyFrames;
    if (!active || port == nullptr || port->kind == portSample) {
        if (samples != nullptr) getSampleOutput(port, cycle, *samples);
        return;
    }
    if (port->kind == portMIDI && midi != nullptr) getMIDIOutput(port, cycle, *midi);
}

uint32_t PluginDevice::usableInputs() const { return std::min(inputsCurrent, inputsCreated); }

uint32_t PluginDevice::usableOutputs() const { return std::min(outputsCurrent, outputsCreated); }

// ---------------------------------------------------------------------------------------------
// Parameters

PluginHostInterface* PluginDevice::host() const { return instance != nullptr ? instance->hostLink : nullptr; }

double PluginDevice::samplesToMs(double samples) const {
    DSPInfo* settings = getDSPInfo();
    return settings != nullptr && settings->sampleRate > 0.0 ? samples / settings->sampleRate * 1000.0 : 0.0;
}

double PluginDevice::userTimeMs(int32_t id) {
    double value = 0.0;
    if (Parameter* parameter = getParameter(id)) parameter->getValue(value);
    return inSamples ? samplesToMs(value) : value;
}

bool PluginDevice::loading() const { return instance != nullptr && instance->documentOpening > 0; }

void PluginDevice::tellHostValues() {
    hostValuesUntold = false;
    PluginHostInterface* hostLink = host();
    if (hostLink == nullptr) return;
    for (int32_t k = 0; k < hostParameterCount; ++k) {
        double value = 0.0;
        if (Parameter* hostParameter = getParameter(k);
            hostParameter && hostParameter->getValue(value) && hostView(value) != 0.0f)
            hostLink->automate(k, hostView(value));
    }
}

void PluginDevice::completeLoad() {
    Dorvel::completeLoad();
    if (hostValuesUntold) tellHostValues();
}

void PluginDevice::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    PluginHostInterface* hostLink = host();
    if (id == -1) {
        if (loading())
            hostValuesUntold = true;
        else
            tellHostValues();
        if (!latencyVariant) {
            if (Parameter* unit = getParameter(idInSamples)) unit->getValue(inSamples);
            if (hostLink != nullptr) {
                hostLink->setLatencyMs(userTimeMs(idUserLatency));
                hostLink->setTailMs(userTimeMs(idUserTail));
            }
        }
        return;
    }
    if (parameter == nullptr) return;
    if (id == idUserLatency || id == idUserTail) {
        if (hostLink == nullptr || latencyVariant) return;
        if (id == idUserLatency)
            hostLink->setLatencyMs(userTimeMs(id));
        else
            hostLink->setTailMs(userTimeMs(id));
    } else if (id == idInSamples) {
        parameter->getValue(inSamples);
    } else if (id >= returnParameterBase && id < returnParameterBase + hostParameterCount && hostLink != nullptr) {
        double raw = 0.0;
        parameter->getValue(raw);
        const float value = hostView(raw);
        const int32_t index = id - returnParameterBase;
        if (Parameter* hostParameter = getParameter(index)) hostParameter->setValue(value);
        if (hostValuesUntold && loading()) return;
        // A walk on the audio thread (a module's own change) leaves the host's gesture, which
        // calls into the host, to the instance's thread.
        ParameterRelay* relay = hostRelay.load(std::memory_order_acquire);
        if (ParameterSource::walkingForeign() && relay != nullptr)
            relay->markFollowUp(index, ParameterRelay::hostEcho);
        else
            hostLink->automateWithGesture(index, value);
    }
}

void PluginDevice::echoToHost(int32_t index) {
    if (PluginHostInterface* hostLink = host(); hostLink != nullptr && index >= 0 && index < hostParameterCount)
        hostLink->automateWithGesture(index, getHostParameter(index));
}

namespace {

// The host parameter that setHostParameter is carrying into the patch on this thread, and its
// device: its return parameter is not echoed back to the host.
struct HostSet {
    const PluginDevice* device = nullptr;
    int32_t index = -1;
};
thread_local HostSet t_hostSet;

}  // namespace

void PluginDevice::setHostParameter(int32_t index, float value) {
    Parameter* parameter = index >= 0 && index < hostParameterCount ? getParameter(index) : nullptr;
    if (parameter == nullptr) return;
    const HostSet outer = t_hostSet;
    t_hostSet = {this, index};
    if (instance != nullptr) instance->carryHostValue(true);
    setParameterValue(parameter, value);
    fireParameterUpdate(parameter, true);
    if (instance != nullptr && outer.device == nullptr) instance->carryHostValue(false);
    t_hostSet = outer;
}

void PluginDevice::applyRelayedHostParameters() {
    ParameterRelay* relay = hostRelay.load(std::memory_order_acquire);
    if (relay == nullptr || !relay->hasPending()) return;
    // A link edit under way, or the instance's thread setting a value itself: next block.
    const ParameterSource::ForeignWalk walk;
    if (!walk.admitted()) return;
    const ParameterRelayTurn turn(*relay, ParameterRelayTurn::tryOnly);
    if (!turn.held()) return;
    relay->drain(
        [](void* context, int32_t index, float value) {
            auto* self = static_cast<PluginDevice*>(context);
            self->setHostParameter(index, value);
            if (ParameterRelay* own = self->hostRelay.load(std::memory_order_relaxed)) own->markFollowUp(index);
        },
        this);
}

float PluginDevice::getHostParameter(int32_t index) {
    double value = 0.0;
    if (Parameter* parameter = getParameter(index)) parameter->getValue(value);
    return hostView(value);
}

void PluginDevice::addLinkTarget(int32_t id, Parameter* target) {
    Dorvel::addLinkTarget(id, target);
    if (id < 0 || id >= hostParameterCount || target == nullptr || target->getOwner() == nullptr) return;
    Parameter* back = getParameter(returnParameterBase + id);
    if (back == nullptr) return;
    target->getOwner()->addLinkTarget(target->getId(), back);
    setParameterFrom(back, target);
    fireParameterUpdate(back, true);
}

void PluginDevice::removeLinkTarget(int32_t id, Parameter* target) {
    Dorvel::removeLinkTarget(id, target);
    if (id < 0 || id >= hostParameterCount || target == nullptr || target->getOwner() == nullptr) return;
    if (Parameter* back = getParameter(returnParameterBase + id)) target->getOwner()->removeLinkTarget(target->getId(), back);
}

void PluginDevice::fireParameterUpdateQueued(Parameter* parameter, std::vector<Parameter*>& touched) {
    if (parameter == nullptr) return;
    const int32_t id = parameter->getId();
    if (id < returnParameterBase) {
        Dorvel::fireParameterUpdateQueued(parameter, touched);
        return;
    }
    // No echo of the host's own change back to the host.
    if (t_hostSet.device == this && id == t_hostSet.index + returnParameterBase) return;
    if (!touched.empty() && touched.front() != nullptr && touched.front()->getOwner() == this) return;
    touched.push_back(parameter);
}

double PluginDevice::getLatencyMs() { return latencyVariant ? samplesToMs(lastLatency) : userTimeMs(idUserLatency); }

double PluginDevice::getTailMs() { return latencyVariant ? samplesToMs(lastTail) : userTimeMs(idUserTail); }

}  // namespace quorel
