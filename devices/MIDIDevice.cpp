/*
 * Connects one MIDI endpoint to the patch, as a source of events or as a sink for them. init finds
 * or opens the driver, makes the channels and attaches the clock links; clockTick then runs each
 * block through process, which either empties the driver's ring into the output list or sends the
 * input events, system-exclusive data and queued controller values. Parameter changes reach the
 * sending side only through pendingValues and pendingBits. Feedback pairs are kept on both sides,
 * in targets and sources, and both entries have to go before a device does.
 */
#include "devices/MIDIDevice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <exception>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "modules/midi/shared/ControllerNames.h"
#include "platform/midi/MIDIDriver.h"
#include "registry/ModuleInfo.h"

namespace quorel {

namespace {

bool isVirtualType(const std::string& typeId) { return typeId.find("MidiVirtual") != std::string::npos; }

// The manager's entry wins, then the driver's endpoint table; an endpoint known to neither is
// named by its type id, so the name does not depend on the device being present.
std::string deviceNameOf(int32_t deviceId, const std::string& typeId) {
    if (DeviceManager* manager = DeviceManager::existingInstance())
        if (const MIDIDeviceEntry* entry = manager->getMIDIDevice(deviceId)) return entry->name;
    auto endpoint = MIDIDriver::endpoints().find(deviceId);
    if (endpoint != MIDIDriver::endpoints().end()) return endpoint->second.name;
    return typeId;
}

// "CC_%03d %s %s%2d": the output device's names.
std::string outputParameterName(int32_t channel, int32_t controller, const std::string& channelText) {
    // snprintf cuts a long translated channel text to the buffer. Channel 1 with controller 7
    // starts with "CC_007" and ends in " 2", since channels count from 0 here and from 1 in the
    // name.
    char name[160];
    std::snprintf(name, sizeof name, "CC_%03d %s %s%2d", controller, controllerNames[controller & 0x7F],
                  channelText.c_str(), channel + 1);
    return name;
}

Dorvel* makeMIDIDevice(const ModuleInfo& info, int32_t deviceId, int32_t isInput, int32_t isOutput, int32_t direction) {
    return new MIDIDevice(info.typeId, deviceId, isInput, isOutput, direction);
}

}  // namespace

void installMIDIDeviceModules() { setMIDIDeviceMaker(makeMIDIDevice); }

void carryMIDIDeviceState(Dorvel& from, Dorvel& to) {
    auto* ccFrom = dynamic_cast<MIDICCSource*>(&from);
    auto* ccTo = dynamic_cast<MIDICCSource*>(&to);
    // The types go over before the feedback pairs, because addMIDIFeedback below copies deviceTo's
    // types onto each target as it mirrors the links.
    if (ccFrom != nullptr && ccTo != nullptr)
        for (int32_t index = 0; index < MIDICCSource::ccCount; ++index) ccTo->setCCTypeOf(index, ccFrom->getCCTypeOf(index));
    auto* deviceFrom = dynamic_cast<MIDIDevice*>(&from);
    auto* deviceTo = dynamic_cast<MIDIDevice*>(&to);
    if (deviceFrom == nullptr || deviceTo == nullptr) return;
    // addMIDIFeedback records only the target side of a pair. This adds the other side, once, so
    // that endAllFeedback can later find every partner.
    auto keep = [](std::vector<MIDIDevice*>& list, MIDIDevice* device) {
        if (std::find(list.begin(), list.end(), device) == list.end()) list.push_back(device);
    };
    // The loop runs over a copy, so the lists may change while pairs are added. A pair between the
    // two modules themselves is skipped, as it would make deviceTo its own target. deviceFrom's
    // pairs are left in place.
    for (MIDIDevice* target : std::vector<MIDIDevice*>(deviceFrom->feedbackTargets())) {
        if (target == deviceTo) continue;
        deviceTo->addMIDIFeedback(target);
        keep(target->feedbackSources(), deviceTo);
    }
    for (MIDIDevice* source : std::vector<MIDIDevice*>(deviceFrom->feedbackSources())) {
        if (source == deviceTo) continue;
        source->addMIDIFeedback(deviceTo);
        keep(deviceTo->feedbackSources(), source);
    }
}

// ---------------------------------------------------------------------------------------------
// Construction

MIDIDevice::MIDIDevice(const std::string& type, int32_t id, int32_t inputs, int32_t outputs, int32_t deviceKind)
    : deviceId(id), ins(inputs), outs(outputs), kind(deviceKind) {
    typeId = type;
    deviceName = deviceNameOf(id, type);
    // Directions swap between port and patch: a device that sends to its port has a MIDI input in
    // the patch, and one that receives has a MIDI output.
    numMidiIn = static_cast<uint32_t>(outs > 0 ? 1 : 0);
    numMidiOut = static_cast<uint32_t>(ins > 0 ? 1 : 0);
    logInfo() << "MIDIDevice: " << typeId << " id: " << deviceId << " ins: " << ins << " outs: " << outs
              << " name: " << deviceName << " allocated";
    setAttribute("DeviceName", deviceName);
    typeName = deviceName;
    NamedObject::setName(deviceName);
    if (kind == 0) {
        createCCParameters(0);
    } else {
        const std::string channelText = translate("Channel ");
        for (int32_t channel = 0; channel < 16; ++channel) {
            for (int32_t controller = 0; controller < 128; ++controller) {
                // The index is also the parameter id, and sendOutput splits it again: channel 1,
                // controller 7 gives 1 * 128 + 7 = 135.
                const int32_t index = channel * 128 + controller;
                auto* parameter = new Parameter(this, index, outputParameterName(channel, controller, channelText), 0,
                                                true, 0.0, 0.0, 1.0, 0.01, "", 0, Parameter::curveLinear, "");
                parameter->setLockedForRandom(true);
                parameters.emplace(index, parameter);
                ccParameters[static_cast<size_t>(index)] = parameter;
            }
        }
        // Allocated for output kinds only; queueValue takes a null array as the sign that there is
        // nothing to send.
        pendingValues.reset(new std::atomic<double>[ccCount]);
        for (int32_t k = 0; k < ccCount; ++k) pendingValues[k].store(0.0, std::memory_order_relaxed);
    }
    if (outs > 0) uiKind = uiNone;
    flags = 72;
    int32_t jitter = readPreference(pref::midiReduceJitter);
    reduceJitter = reduceJitterConfigured = jitter == 1;
    if (kind == 0) sysexBuffer.reset(new uint8_t[MIDIDriver::sysexCapacity]);
}

MIDIDevice::~MIDIDevice() {
    // Only a driver opened by init through openPort is deleted; a virtual driver belongs to the
    // driver table.
    if (ownsDriver) delete driver;
    driver = nullptr;
    preClockLink.detach(this, getContext(), dspInfo);
    postClockLink.detach(this, getContext(), dspInfo);
    if (DeviceManager* manager = DeviceManager::existingInstance()) {
        if (DorvelContext* instance = getContext()) manager->releaseMIDIDevice(instance, deviceId);
        if (kind != 0)
            manager->forgetOutputPortName(getUID());
        else
            manager->forgetInputPortName(getUID());
    }
    // Partners hold plain pointers to this device, so both directions must be undone before it is
    // gone.
    endAllFeedback();
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

uint64_t MIDIDevice::now() const { return hostTimeNs != nullptr ? hostTimeNs() : midiHostTimeNs(); }

// Sets how many messages one block may take, with a floor of 64 and a cap of 65536. At 48000 Hz
// and 512 samples there are 93.75 blocks a second, 1042 / 93.75 rounds up to 12, and the floor
// gives 64. At 44100 Hz and 8192 samples the result is 194. Without usable settings the previous
// limit stays.
void MIDIDevice::computeEventLimit() {
    if (dspInfo == nullptr || dspInfo->sampleRate <= 0.0 || dspInfo->blockSize == 0) return;
    const double blocksPerSecond = dspInfo->sampleRate / static_cast<double>(dspInfo->blockSize);
    const double perBlock = std::max(1.0, std::ceil(1042.0 / blocksPerSecond));
    maxEventsPerBlock = std::max(64, static_cast<int32_t>(std::min(perBlock, 65536.0)));
    // The intake appends into the output list: room for a whole block's share, made here.
    for (auto& list : midiOutputs) list.reserve(static_cast<size_t>(maxEventsPerBlock));
}

bool MIDIDevice::init(DorvelContext* instance, DSPInfo* settings) {
    setContext(instance);
    dspInfo = settings;
    // A virtual driver is looked up afresh on each init. If none is found the device still
    // initialises, and takeReceived and sendOutput return early on the null driver.
    if (isVirtualType(typeId)) {
        auto found = MIDIDriver::virtualDrivers().find(deviceId);
        driver = found != MIDIDriver::virtualDrivers().end() ? found->second : nullptr;
        ownsDriver = false;
        if (driver == nullptr) logError() << "couldn't find virtual device!?!?!!!";
        // A rename that came before the driver was known is passed on here.
        if (namePending && driver != nullptr) {
            driver->setEndpointName(getName());
            namePending = false;
        }
    } else if (driver == nullptr) {
        // A failed open still creates the channels, so the module keeps its ports in the patch,
        // but returns before any clock link or idle listener is attached.
        try {
            driver = MIDIDriver::openPort(deviceId);
            ownsDriver = true;
        } catch (const std::exception& error) {
            logError() << "MIDIDevice::init()" << error.what();
            createChannels();
            return false;
        } catch (...) {
            logError() << "ERROR: init Of MIDIDevice " << deviceName;
            createChannels();
            return false;
        }
    }
    if (!createChannels()) {
        logError() << "MIDIDevice::init: no ports for " << deviceName;
        return false;
    }
    // This has to follow createChannels, because it reserves room in the output lists that call
    // makes.
    computeEventLimit();
    parameterChanged(-1, nullptr);
    preClockLink.attach(this, instance, settings);
    postClockLink.attach(this, instance, settings);
    // Long blocks force placement by arrival time whatever the preference says. 1024 samples last
    // about 0.02322 s at 44100 Hz and pass the threshold; at 48000 Hz they last about 0.02133 s
    // and do not. The preference itself stays in reduceJitterConfigured.
    if (settings != nullptr && settings->blockTime >= jitterBlockTime) reduceJitter = true;
    listenForAnnouncements();
    // The context is remembered so that a second init does not register again and the destructor
    // unregisters from the same context.
    if (idleContext == nullptr && instance != nullptr) {
        idleContext = instance;
        instance->addNonGuiIdleListener(this);
    }
    return true;
}

void MIDIDevice::resetStaticDSP() {
    preClockLink.beforeChange(dspInfo);
    postClockLink.beforeChange(dspInfo);
}

void MIDIDevice::dspInfoChanged() {
    computeEventLimit();
    // Back at a shorter block the configured choice returns, which is why it is stored apart from
    // the value in use.
    if (dspInfo != nullptr) reduceJitter = dspInfo->blockTime < jitterBlockTime ? reduceJitterConfigured : true;
    preClockLink.afterChange(this, getContext(), dspInfo);
    postClockLink.afterChange(this, getContext(), dspInfo);
}

// ---------------------------------------------------------------------------------------------
// Life cycle (main thread)

void MIDIDevice::acquire() {
    if (DeviceManager* manager = DeviceManager::instance()) manager->acquireMIDIDevice(getContext(), deviceId);
    logInfo() << "MIDIDevice: " << typeId << " " << getName() << " is acquired";
}

void MIDIDevice::endAllFeedback() {
    // removeMIDIFeedback erases the target from targets, so the loop ends. It leaves the target's
    // sources alone, so the reverse entry is erased here.
    while (!targets.empty()) {
        MIDIDevice* target = targets.front();
        removeMIDIFeedback(target);
        auto& back = target->sources;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
    }
    // For devices that feed this one, the call removes their links to this device's parameters;
    // this device's own list is then cleared in one go.
    const std::vector<MIDIDevice*> mirrored = sources;
    for (MIDIDevice* source : mirrored) source->removeMIDIFeedback(this);
    sources.clear();
}

void MIDIDevice::release() {
    endAllFeedback();
    if (DeviceManager* manager = DeviceManager::instance()) manager->releaseMIDIDevice(getContext(), deviceId);
    logInfo() << "MIDIDevice: " << typeId << " " << getName() << " is released";
}

void MIDIDevice::start() {
    logInfo() << "MIDIDevice::start()";
    if (isActive() && driver != nullptr) {
        driver->setEnabled(true);
        // With no previous block time, the first block after a start measures from 0. Under jitter
        // reduction a message 5 ms old on a clock at 1000 s has a share of 0.999995, so in a block
        // of 512 it lands on sample 511.
        lastBlockNs = 0;
    }
}

void MIDIDevice::stop() {
    logInfo() << "MIDIDevice::stop()";
    Dorvel::stop();
    if (!isActive() || driver == nullptr || !driver->isEnabled()) return;
    try {
        // The driver is disabled under its own lock, and the scoped guard lets go of the lock even
        // if setEnabled throws.
        ScopedLock guard(driver->getLock());
        driver->setEnabled(false);
    } catch (...) {
        logError() << "MidiDevice: " << typeId << " unknown exception in stop";
    }
}

void MIDIDevice::setActive(bool flag) {
    Dorvel::setActive(flag);
    if (flag) return;
    // The name is stored under the module's UID when the device goes inactive; the destructor
    // forgets the entry again.
    if (DeviceManager* manager = DeviceManager::instance()) {
        if (kind == 0)
            manager->rememberInputPortName(getUID(), getName());
        else
            manager->rememberOutputPortName(getUID(), getName());
    }
}

void MIDIDevice::applyName(const std::string& newName) {
    // Compared before the base class runs, since afterwards getName would already return the new
    // name.
    const bool changed = newName != getName();
    Dorvel::applyName(newName);
    if (!changed || !isVirtualType(typeId)) return;
    // Without a driver the rename waits in namePending until init finds one.
    if (driver != nullptr)
        driver->setEndpointName(newName);
    else
        namePending = true;
}

void MIDIDevice::preSave() {
    MIDICCSource::preSave();
    if (getName() != deviceName)
        setAttribute("displayName", getName());
    else
        attributes.erase("displayName");
}

void MIDIDevice::postLoad() {
    MIDICCSource::postLoad();
    if (hasAttribute("displayName")) setName(getAttribute("displayName"));
}

void MIDIDevice::applyConfig(const std::string& key, const std::string& value) {
    if (key != pref::midiReduceJitter.name) return;
    if (value == "1") {
        reduceJitter = reduceJitterConfigured = true;
        logInfo() << "Reduce Jitter turned on through config for: " << deviceName;
    } else if (value == "0") {
        reduceJitter = reduceJitterConfigured = false;
        logInfo() << "Reduce Jitter turned off through config for: " << deviceName;
    }
}

void MIDIDevice::onNonGuiIdle() {
    if (driver == nullptr || !driver->receives()) return;
    const uint64_t lost = driver->takeOverruns();
    if (lost > 0) logError() << "MIDIDevice: " << deviceName << ": " << lost << " messages found the ring full; dropped";
    const uint64_t chunks = driver->takeSysexDrops();
    if (chunks > 1)
        logError() << "MIDIDevice: " << deviceName << ": " << chunks << " system-exclusive chunks found no room; dropped";
}

// ---------------------------------------------------------------------------------------------
// Blocks (audio thread)

void MIDIDevice::clockTick(int64_t cycleId, int32_t phase) {
    // Once per cycle, and not for a module that is not active (its endpoint went away).
    if (getLastCycle() == cycleId) return;
    if (phase == preClockPhase && ins > 0) {
        // Marks the cycle as done, so pulls in this cycle take the block made here.
        processAsSink(cycleId, true);
        // processAsSink may leave the cycle unmarked, in which case nothing is taken from the
        // driver in this tick.
        if (getLastCycle() != cycleId) return;
        process();
        // The intake runs first and its result is thrown away afterwards, so messages received
        // outside processing mode, or in the block where the mode changes, are used up instead of
        // piling up for later.
        if (getMode() != modeProcessing || previousMode != getMode()) {
            clearChannels(true, portMIDI);
            sysexLength = 0;
        }
        // Marked after the clearing above, so discarded events do not show as activity.
        if (isMetering() && !midiOutputs.empty() && !midiOutputActivity.empty())
            midiOutputActivity[0].markEvents(midiOutputs[0]);
    } else if (phase == postClockPhase && outs > 0 && getMode() == modeProcessing) {
        // Outside processing mode this branch is skipped and queued controller values stay
        // pending; the next block sent then carries just the latest value of each.
        processAsSink(cycleId, true);
        if (getLastCycle() == cycleId) process();
    }
}

void MIDIDevice::process() {
    if (ins > 0)
        takeReceived();
    else if (outs > 0)
        sendOutput();
}

void MIDIDevice::takeReceived() {
    // Reset before the early returns, so getExternalBuffer never hands out an earlier block's
    // bytes again.
    sysexLength = 0;
    if (midiOutputs.empty() || dspInfo == nullptr) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    if (driver == nullptr || !driver->receives()) return;
    if (driver->sysexPending() > 0) sysexLength = driver->takeSysex(sysexBuffer.get());
    const uint64_t current = now();
    const uint64_t elapsed = current - lastBlockNs;
    // Live input has no place in offline rendering, so what has gathered is dropped.
    if (dspInfo->offline.load(std::memory_order_relaxed) != 0) driver->dropReceived();
    const int32_t blockSize = static_cast<int32_t>(dspInfo->blockSize);
    MIDIDriver::ReceivedMessage message;
    // The limit is tested before takeMessage, so a message over the limit stays in the ring for
    // the next block.
    for (int32_t taken = 0; taken < maxEventsPerBlock && driver->takeMessage(message); ++taken) {
        // Without jitter reduction the nth message goes to sample n, counted from 0, which keeps
        // the order but not the spacing.
        int32_t offset = taken;
        if (reduceJitter) {
            offset = 0;
            if (message.timeNs > lastBlockNs && elapsed > 0) {
                // Arrival time is scaled onto the block: with 10 ms since the last block and 512
                // samples, a message 2.5 ms in lands on sample 128. One that arrived after current
                // was read has a share above 1, which is limited to 512 here and to 511 by the
                // clamp below.
                const double share = static_cast<double>(message.timeNs - lastBlockNs) / static_cast<double>(elapsed);
                offset = static_cast<int32_t>(std::min(static_cast<double>(blockSize), blockSize * share));
            }
        }
        MIDIEvent event;
        event.status = message.bytes[0];
        event.data1 = message.bytes[1];
        event.data2 = message.bytes[2];
        event.sampleOffset = std::clamp(offset, 0, blockSize - 1);
        event.reserved1 = message.timeNs;
        // A full list drops the message, because growing it would allocate memory on the audio
        // thread.
        if (out.size() < out.capacity()) out.push_back(event);
    }
    // Read again after the loop. A message left in the ring that arrived before this moment counts
    // as older than the next block's start and goes to sample 0 there.
    lastBlockNs = now();
    // Runs once the events are in the list, so the CC parameters follow the same messages the
    // block passes on.
    processCCMessages(out);
}

void MIDIDevice::sendOutput() {
    if (driver == nullptr || dspInfo == nullptr) return;
    for (const CableEntry& cable : cables) {
        Dorvel* source = cable.source;
        if (source == nullptr) continue;
        size_t length = 0;
        const uint8_t* bytes = source->getExternalBuffer(length);
        if (bytes != nullptr && length > 0) driver->sendSysex(bytes, length);
        for (const SysExRecord& record : source->getSysExOut())
            if (record.length > 0) driver->sendSysex(record.data, record.length);
    }
    const bool offline = dspInfo->offline.load(std::memory_order_relaxed) != 0;
    if (offline) {
        // Changes made during offline rendering are forgotten, so they do not burst out to the
        // hardware when live processing resumes.
        for (auto& word : pendingBits) word.store(0, std::memory_order_relaxed);
        return;
    }
    DeviceManager* manager = DeviceManager::existingInstance();
    const uint64_t blockStart =
        manager != nullptr && getContext() != nullptr ? manager->getBlockStartTime(getContext()) : 0;
    const int32_t lastOffset = static_cast<int32_t>(dspInfo->blockSize) - 1;
    int32_t s = 0;
    if (!midiInputs.empty()) {
        for (const MIDIEvent& event : midiInputs[0]) {
            const uint8_t message[3] = {event.status, event.data1, event.data2};
            driver->send(message, event.sampleOffset, blockStart, dspInfo->blockTime, dspInfo->inverseBlockSize);
            // Tracks the latest event offset, from which the controller values continue.
            s = std::max(s, event.sampleOffset);
        }
    }
    // The queued controller values, in id order, each after the block's events.
    auto sendAt = [&](uint8_t status, uint8_t controller, uint8_t value) {
        // Each value goes one sample later, held at the block's end: in a block of 512 whose last
        // event is at 509, values go to 510, 511, 511 and so on.
        s = std::min(s + 1, lastOffset);
        const uint8_t message[3] = {status, controller, value};
        driver->send(message, s, blockStart, dspInfo->blockTime, dspInfo->inverseBlockSize);
    };
    for (size_t word = 0; word < pendingBits.size(); ++word) {
        // Taking and clearing the word in one step means a bit set meanwhile is not lost but waits
        // for the next block. The acquire side pairs with queueValue, so the value stored before
        // the bit is visible.
        uint64_t bits = pendingBits[word].exchange(0, std::memory_order_acq_rel);
        while (bits != 0) {
            // The lowest set bit gives the id: word 2, bit 7 is 135, which becomes status 0xB1 and
            // controller 7. The next line clears that bit.
            const int32_t id = static_cast<int32_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
            bits &= bits - 1;
            const double v = pendingValues[id].load(std::memory_order_relaxed);
            const uint8_t status = static_cast<uint8_t>(0xB0 | (id / 128));
            const uint8_t controller = static_cast<uint8_t>(id % 128);
            if (getCCTypeOf(id) == ccAbsolute7) {
                // Rounded to the nearest step: 0.5 gives 127 * 0.5 + 0.5 = 64.
                sendAt(status, controller, static_cast<uint8_t>(std::clamp(static_cast<int32_t>(127.0 * v + 0.5), 0, 127)));
            } else {
                // Every other type goes out as two messages, high part first, the low part on the
                // controller 32 higher. 0.5 gives 8191, sent as 63 and 127; for controller 7 the
                // second message uses 39.
                const int32_t w = std::clamp(static_cast<int32_t>(16383.0 * v), 0, 16383);
                sendAt(status, controller, static_cast<uint8_t>(w / 128));
                sendAt(status, static_cast<uint8_t>((controller + 32) & 0x7F), static_cast<uint8_t>(w % 128));
            }
        }
    }
}

// The pointer is to the device's own buffer, which a later block overwrites; with no bytes in this
// block it is null.
uint8_t* MIDIDevice::getExternalBuffer(size_t& byteCount) {
    byteCount = sysexLength;
    return sysexLength > 0 ? sysexBuffer.get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Parameters and feedback

void MIDIDevice::queueValue(int32_t id, double value) {
    if (!pendingValues || id < 0 || id >= ccCount) return;
    if (!(value == value)) return;  // not a number: nothing to send
    // The value must be stored before its bit is set, or the audio thread could see the bit and
    // send the old value. A second change before the next block overwrites the first.
    pendingValues[id].store(value, std::memory_order_relaxed);
    pendingBits[static_cast<size_t>(id / 64)].fetch_or(uint64_t{1} << (id % 64), std::memory_order_acq_rel);
}

void MIDIDevice::parameterChanged(int32_t id, Parameter* parameter) {
    MIDICCSource::parameterChanged(id, parameter);
    // Queues for kind 1 only; the id check also turns away the -1 that init passes.
    if (kind != 1 || id < 0 || id >= ccCount || parameter == nullptr) return;
    double value = 0.0;
    parameter->getValue(value);
    queueValue(id, value);
}

// The target's parameter of the same controller follows the linked parameter from now on.
void MIDIDevice::mirrorLink(MIDIDevice& target, Parameter* own, Parameter* linked) {
    Parameter* mirror = target.getParameter(own->getId());
    if (mirror == nullptr || linked == nullptr || linked->getOwner() == nullptr) return;
    linked->getOwner()->addLinkTarget(linked->getId(), mirror);
    target.setCCTypeOf(own->getId(), getCCTypeOf(own->getId()));
    target.setParameterFrom(mirror, linked);
    target.fireParameterUpdate(mirror, true);
}

void MIDIDevice::addMIDIFeedback(MIDIDevice* target) {
    // Null and repeated targets are ignored, so links are not mirrored twice.
    if (target == nullptr || std::find(targets.begin(), targets.end(), target) != targets.end()) return;
    targets.push_back(target);
    std::vector<ParameterLink> links;
    getAllLinks(links);
    // Ids from 2048 up, such as "Assume Channel 1", are not controllers and have no mirror.
    for (const ParameterLink& link : links)
        if (link.first != nullptr && link.first->getId() < ccCount) mirrorLink(*target, link.first, link.second);
}

void MIDIDevice::removeMIDIFeedback(MIDIDevice* target) {
    auto found = std::find(targets.begin(), targets.end(), target);
    if (found == targets.end()) return;
    // Only this side of the pair is removed; whoever calls this has to take this device out of the
    // target's sources.
    targets.erase(found);
    std::vector<ParameterLink> links;
    getAllLinks(links);
    for (const ParameterLink& link : links) {
        if (link.first == nullptr || link.second == nullptr || link.second->getOwner() == nullptr) continue;
        if (Parameter* mirror = target->getParameter(link.first->getId()))
            link.second->getOwner()->removeLinkTarget(link.second->getId(), mirror);
    }
}

void MIDIDevice::addLinkTarget(int32_t id, Parameter* target) {
    MIDICCSource::addLinkTarget(id, target);
    // Links made while feedback is on are mirrored too, but only for the two absolute types, whose
    // value is a position that can be sent back.
    const int32_t type = getCCTypeOf(id);
    if (id < 0 || id >= ccCount || (type != ccAbsolute7 && type != ccAbsolute14)) return;
    for (MIDIDevice* device : targets)
        if (Parameter* own = getParameter(id)) mirrorLink(*device, own, target);
}

void MIDIDevice::removeLinkTarget(int32_t id, Parameter* target) {
    MIDICCSource::removeLinkTarget(id, target);
    const int32_t type = getCCTypeOf(id);
    if (id < 0 || id >= ccCount || (type != ccAbsolute7 && type != ccAbsolute14)) return;
    if (target == nullptr || target->getOwner() == nullptr) return;
    // The mirror was linked from the target parameter's owner, so the link is removed there too.
    for (MIDIDevice* device : targets)
        if (Parameter* mirror = device->getParameter(id)) target->getOwner()->removeLinkTarget(target->getId(), mirror);
}

// touched.front() is the parameter where the change began. If controller 135 of an input device
// moves a linked parameter whose mirror here is also 135, the ids match and the mirror is not
// added.
void MIDIDevice::fireParameterUpdateQueued(Parameter* parameter, std::vector<Parameter*>& touched) {
    if (kind == 0) {
        MIDICCSource::fireParameterUpdateQueued(parameter, touched);
        return;
    }
    if (parameter == nullptr) return;
    // An output device ends the propagation. A change that started at an input device's
    // controller of the same number is not sent back to the controller it came from.
    if (!touched.empty() && touched.front() != nullptr && touched.front()->getId() == parameter->getId() &&
        dynamic_cast<MIDIDevice*>(touched.front()->getOwner()) != nullptr)
        return;
    touched.push_back(parameter);
}

}  // namespace quorel
