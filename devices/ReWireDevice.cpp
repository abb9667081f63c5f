/*
 * Exchanges one block at a time with a ReWire device: driveBlock fills driveIn with transport,
 * requested channels and MIDI, calls the library, and takeDeviceEvents turns the answer into MIDI
 * outputs and transport requests. The requests gather in pending, and advanceTransport applies
 * them at the end of the block, so the device hears of them in the next drive. A block is driven
 * either from publishTransport, when no audio output is connected, or from process;
 * drivenAtBlockStart keeps the second from repeating the first. The constructor and destructor
 * take the device handle from the manager's slot entry and hand it back, so an opened device can
 * outlive its module.
 */
#include "devices/ReWireDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/DorvelPorts.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "devices/ReWireManager.h"

namespace quorel {

namespace {

// A transport position in ReWire's pulses as the records carry it: nearest whole pulse, held to
// the 32-bit range (a device may report any tempo, so positions may run far).
int32_t pulseOf(double position) {
    // Only NaN differs from itself. It has to go first, because both range tests below are false
    // for NaN and the cast would then be undefined.
    if (!(position == position)) return 0;
    // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2.
    const double rounded = std::floor(position + 0.5);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// Callers test an entry point for null before relying on the library, since the mixer can close
// while a module still exists.
const ReWireEntryPoints& rw() { return ReWireManager::library(); }

// 64 quarter notes, which is sixteen bars of 4/4.
constexpr int32_t defaultLoopEnd = 64 * reWirePPQ;

// Expects the status with its channel bits masked off: 0xE0 passes but 0xE3 would not. Code that
// gets an unmasked status has to test the low four bits itself.
bool isChannelVoice(uint8_t kind) { return kind >= 0x80 && kind <= 0xE0; }

}  // namespace

// Takes over the handle that an earlier module of this slot left in the manager's entry. With a
// handle other than zero, init skips openDevice and carries on with the device that is already
// open.
ReWireDevice::ReWireDevice(int32_t slot, ReWireDeviceInfo* info) : ReWireDeviceModule(slot, info) {
    setOwnSyncSource(this);
    if (deviceInfo != nullptr) {
        ownInfo = *deviceInfo;
        deviceInfo = &ownInfo;
    }
    inputEvents = std::make_unique<ReWireEvent[]>(inputEventCapacity);
    // The capacity fixed here is the bound for every later use of outputEvents: the count a drive
    // returns is clamped to it, and the MIDI output lists reserve as much.
    if (deviceInfo != nullptr) outputCapacity = std::clamp(deviceInfo->eventCapacity, 0, 16384);
    outputEvents = std::make_unique<ReWireEvent[]>(size_t(std::max(outputCapacity, 1)));
    if (ReWireManager* manager = ReWireManager::existingInstance())
        if (ReWireManager::DeviceEntry* entry = manager->getEntry(slot)) handle = entry->handle;
}

std::string ReWireDevice::deviceName() const { return deviceInfo != nullptr ? std::string(deviceInfo->name) : typeId; }

// The order matters. The slot is released first, which clears the manager's pointer to this
// module, so its tick no longer calls driveWhenIdle here; the handle stored there lets the manager
// keep the device alive. Then stop sends the last drive, and the panel is asked to quit after
// that.
ReWireDevice::~ReWireDevice() {
    if (registeredSource)
        if (DorvelContext* context = getContext())
            if (SyncSourceManager* sources = context->getSyncSourceManager()) sources->removeSyncSource(this);
    if (ReWireManager* manager = ReWireManager::existingInstance()) manager->releaseModule(slotIndex, handle);
    if (!open) return;
    open = false;
    stop();
    if (!autoLaunch || handle == 0 || rw().isPanelAppLaunched == nullptr) return;  // the mixer closed first
    uint8_t launched = 0;
    int32_t result = rw().isPanelAppLaunched(handle, &launched);
    // A panel that is not running leaves result at success, so nothing is quit and the success
    // line is logged.
    if (result == reWireResultSuccess && launched != 0) result = rw().quitPanelApp(handle);
    if (result == reWireResultSuccess)
        logInfo() << deviceName() << " Close Panel on dtor success";
    else
        logInfo() << deviceName() << " Close Panel on dtor failure:" << result;
}

// Returns true even if the device could not be opened: the module then stays in the patch with
// open false and handle 0, and the failure reaches the user as a log line and an error event. Only
// a failing base init returns false.
bool ReWireDevice::init(DorvelContext* instance, DSPInfo* settings) {
    setContext(instance);
    if (instance != nullptr) {
        InstanceEvent rename(InstanceEvent::renameModule, getUID());
        rename.setText(deviceName());
        instance->pushEvent(InstanceEvent::renameModule, &rename);
        if (SyncSourceManager* sources = instance->getSyncSourceManager()) {
            sources->addSyncSource(this);
            registeredSource = true;
        }
    }
    if (!Dorvel::init(instance, settings)) return false;
    int32_t result = reWireResultSuccess;
    // A handle taken over in the constructor is used as it is. Without an openDevice entry point
    // the result is "not open", which leads to the same failure branch as an error from the
    // library.
    if (handle == 0) result = rw().openDevice != nullptr ? rw().openDevice(slotIndex, &handle) : reWireResultNotOpen;
    if (result != reWireResultSuccess) handle = 0;
    prepareRecords();
    if (result == reWireResultSuccess && handle != 0) {
        // These point into sampleBuffers, which must have its size by now. Whatever reallocates
        // that vector has to set them again, as dspInfoChanged does.
        for (uint32_t i = 0; i < numSampleOut; ++i) driveIn.buffers[i] = &sampleBuffers[size_t(i) * dspInfo->blockSize];
        position = 0.0;
        // Tempo is held in thousandths of a beat per minute, so this is 120 BPM.
        tempo = 120000;
        signatureNumerator = signatureDenominator = 4;
        loopStart = 0;
        loopEnd = defaultLoopEnd;
        loopOn = playing = positionChanged = false;
        if (autoLaunch && rw().isPanelAppLaunched != nullptr) {
            uint8_t launched = 0;
            if (rw().isPanelAppLaunched(handle, &launched) == reWireResultSuccess && launched == 0) {
                if (rw().launchPanelApp(handle) == reWireResultSuccess)
                    logInfo() << deviceName() << " panel OK1";
                else
                    logError() << deviceName() << " panel BAD1";
            }
        }
        buildMidiInfo();
        // Set last, because publishTransport and driveWhenIdle drive the device only once open is
        // true, and by then records, buffers and bus maps are ready.
        open = true;
    } else {
        char text[128];
        std::snprintf(text, sizeof text, "Failed to start %s error:%d", deviceName().c_str(), result);
        logError() << text;
        if (instance != nullptr) {
            InstanceEvent message(InstanceEvent::errorMessage, getUID());
            message.setText(text);
            instance->pushEvent(InstanceEvent::errorMessage, &message);
        }
    }
    setSyncOwner(this);
    return true;
}

void ReWireDevice::initialize() {
    allocateBuffers();
    // The device's MIDI comes back into these lists without growing them.
    for (auto& list : midiOutputs) list.reserve(size_t(std::max(outputCapacity, 1)));
}

void ReWireDevice::resetStaticDSP() { sampleBuffers.clear(); }

// Reassigning the vector may move its storage, so the old channel pointers are wiped and, for an
// open device, computed again from the new block size.
void ReWireDevice::dspInfoChanged() {
    allocateBuffers();
    std::memset(driveIn.buffers, 0, sizeof driveIn.buffers);
    if (open)
        for (uint32_t i = 0; i < numSampleOut; ++i) driveIn.buffers[i] = &sampleBuffers[size_t(i) * dspInfo->blockSize];
}

// Output i begins at i * blockSize: with blocks of 256 frames, output 3 starts at float 768.
// Without DSP settings nothing is allocated.
void ReWireDevice::allocateBuffers() {
    if (dspInfo != nullptr) sampleBuffers.assign(size_t(numSampleOut) * dspInfo->blockSize, 0.0f);
}

// Resets both drive records to a known state. The channel pointers are saved around the memset, so
// pointers that were already set survive it.
void ReWireDevice::prepareRecords() {
    float* buffers[reWireMaxChannels];
    std::memcpy(buffers, driveIn.buffers, sizeof buffers);
    std::memset(&driveIn, 0, sizeof driveIn);
    std::memcpy(driveIn.buffers, buffers, sizeof buffers);
    // The library's records carry their own size and that of their events, so these fields must be
    // filled again after each clearing.
    driveIn.size = sizeof(ReWireDriveIn);
    driveIn.eventSize1 = driveIn.eventSize2 = sizeof(ReWireEvent);
    driveIn.eventCapacity = inputEventCapacity;
    std::memset(inputEvents.get(), 0, sizeof(ReWireEvent) * inputEventCapacity);
    driveIn.events = inputEvents.get();
    std::memset(&driveOut, 0, sizeof driveOut);
    driveOut.size = sizeof(ReWireDriveOut);
    driveOut.eventSize1 = driveOut.eventSize2 = sizeof(ReWireEvent);
    driveOut.eventCapacity = outputCapacity;
    driveOut.events = outputEvents.get();
}

// Ports beyond the device's name table keep the name they had.
void ReWireDevice::nameChannels() {
    if (deviceInfo == nullptr) return;
    for (ChannelInfo& port : outputPorts)
        if (port.kind == portSample && port.indexInKind < uint32_t(reWireMaxDeviceChannels))
            port.name = deviceInfo->channelNames[port.indexInKind];
}

// Starting the module also sets its own transport running; stop halts both.
void ReWireDevice::start() {
    started.store(true);
    playing = true;
}

// Numbers the MIDI ports by counting the buses in use, and fills both lookup directions. If only
// buses 0 and 3 are in use, portToBus[1] is 3 and busToPort[3] is 1. Entries without a bus or port
// stay at 0, so they lead to bus 0 or port 0. The maps are atomic because drives read them while
// the GUI tick may be rebuilding them.
void ReWireDevice::buildMidiInfo() {
    for (auto& bus : portToBus) bus.store(0, std::memory_order_relaxed);
    for (auto& port : busToPort) port.store(0, std::memory_order_relaxed);
    std::string text;
    ReWireEventInfo info{};
    info.size = sizeof info;
    if (handle != 0 && rw().getEventInfo != nullptr && rw().getEventInfo(handle, &info) == reWireResultSuccess) {
        uint32_t port = 0;
        for (int32_t bus = 0; bus < reWireMaxBuses; ++bus) {
            if (!info.usedBuses.has(bus)) continue;
            ReWireBusInfo busInfo{};
            busInfo.size = sizeof busInfo;
            // A bus whose details cannot be read is skipped before port is raised, so the ports
            // stay numbered without gaps.
            if (rw().getEventBusInfo(handle, uint16_t(bus), &busInfo) != reWireResultSuccess) continue;
            // The name comes from the library; ending it here keeps the string operations below
            // inside the array.
            busInfo.name[sizeof busInfo.name - 1] = '\0';
            portToBus[port].store(uint32_t(bus), std::memory_order_relaxed);
            busToPort[bus].store(port, std::memory_order_relaxed);
            text += "----MIDI In:" + std::to_string(port + 1) + " (ReWire Bus " + std::to_string(bus);
            if (busInfo.name[0] != '\0') text += std::string(" ") + busInfo.name;
            text += ")----\n";
            ++port;
            for (uint16_t channel = 0; channel < 16; ++channel) {
                ReWireChannelInfo channelInfo{};
                channelInfo.size = sizeof channelInfo;
                const ReWireBusChannel which{uint16_t(bus), channel};
                if (rw().getEventChannelInfo(handle, &which, &channelInfo) != reWireResultSuccess) continue;
                channelInfo.name[sizeof channelInfo.name - 1] = '\0';
                char line[64];
                std::snprintf(line, sizeof line, "chn:%2d %s\n", channel + 1, channelInfo.name);
                text += line;
            }
        }
    }
    if (Parameter* p = getParameter(idMIDIInfo)) setParameterValue(p, text);
}

// Tells the device the transport and the MIDI of this block, lets it render, then takes in its
// answer. Runs in three situations: from publishTransport, from process, and from the GUI tick
// while the module is not started.
void ReWireDevice::driveBlock(int32_t frames) {
    if (handle == 0 || rw().driveAudio == nullptr) {  // not open, or the mixer closed under the module
        // pending is filled with the current state, so that advanceTransport, which copies it
        // back, changes nothing but the position and a loop jump.
        pending = {tempo, loopStart, loopEnd, pulseOf(position),
                   uint16_t(signatureNumerator), uint16_t(signatureDenominator), loopOn, playing, false};
        advanceTransport(frames);
        return;
    }
    driveIn.frames = frames;
    synced = getSyncSource() != nullptr;
    bool stateChanged = false;
    if (synced != syncedBefore) {
        // The log line waits for the GUI tick. The value names the new state: 2 if the module was
        // synced until now, else 1.
        syncLogPending.store(syncedBefore ? 2 : 1);
        stateChanged = true;
    }
    // A source without a record falls through to the module's own transport below, even though
    // synced is true.
    const TransportInfo* record = synced ? getSyncInfo() : nullptr;
    if (synced && record != nullptr) {
        driveIn.playPosition = static_cast<int32_t>(record->ppqPos * reWirePPQ);
        // Beats per minute become thousandths: 128.5 is sent as 128500. A record without a tempo
        // gives 120 BPM.
        driveIn.tempo = record->tempo == 0.0 ? 120000 : static_cast<int32_t>(record->tempo * 1000.0);
        const bool signature = record->timeSigNumerator != 0 && record->timeSigDenominator != 0;
        driveIn.numerator = signature ? record->timeSigNumerator : 4;
        driveIn.denominator = signature ? record->timeSigDenominator : 4;
        driveIn.loopStart = static_cast<int32_t>(reWirePPQ * record->cycleStartPos);
        driveIn.loopEnd = static_cast<int32_t>(reWirePPQ * record->cycleEndPos);
        driveIn.loopOn = record->cycleActive != 0;
        // 0 is stopped, 1 is running on from the last block, and 2 is running with a jump, which
        // is also sent when the source itself has just changed, as the position may then leap.
        driveIn.transport = record->playing == 0 ? 0 : (stateChanged || record->transportChanged != 0) ? 2 : 1;
    } else {
        driveIn.playPosition = pulseOf(position);
        driveIn.tempo = tempo;
        driveIn.numerator = signatureNumerator;
        driveIn.denominator = signatureDenominator;
        driveIn.loopStart = loopStart;
        driveIn.loopEnd = loopEnd;
        driveIn.loopOn = loopOn ? 1 : 0;
        // positionChanged was set by the block before, through a loop jump, a device request or
        // stop.
        driveIn.transport = !playing ? 0 : (positionChanged || stateChanged) ? 2 : 1;
    }
    syncedBefore = synced;

    // Both sets start empty: a module that is not started requests no channel, and a device that
    // renders nothing leaves no channels marked from the last drive.
    std::memset(&driveIn.requested, 0, sizeof driveIn.requested);
    std::memset(&driveOut.rendered, 0, sizeof driveOut.rendered);
    if (started.load())
        for (const ChannelInfo& port : outputPorts)
            if (port.kind == portSample && port.connectionCount > 0 && port.indexInKind < uint32_t(reWireMaxChannels))
                driveIn.requested.set(int32_t(port.indexInKind));

    int32_t count = 0;
    for (size_t k = 0; k < midiInputs.size(); ++k) {
        for (const MIDIEvent& event : midiInputs[k]) {
            uint8_t kind = event.status & 0xF0;
            if (!isChannelVoice(kind)) continue;  // system messages stay here
            // A note-on with velocity 0 means note-off in MIDI and is sent as one: 0x90 60 0 goes
            // out with status 0x80.
            if (kind == 0x90 && event.data2 == 0) kind = 0x80;
            // Further events are counted but not stored. The loop runs on so that the count logged
            // by driveWhenIdle covers them all.
            if (count >= inputEventCapacity) {
                droppedIn.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            ReWireEvent& out = inputEvents[size_t(count++)];
            out = ReWireEvent{};
            out.type = reWireEventMIDI;
            out.value1 = event.sampleOffset;
            // The index of the input list is its port number. Ports beyond the map go to bus 0.
            out.bus = uint16_t(k < size_t(reWireMaxChannels) ? portToBus[k].load(std::memory_order_relaxed) : 0);
            // Channel and kind travel in separate fields: status 0x93 becomes channel 3 and status
            // 0x90.
            out.channel = event.status & 0x0F;
            out.status = kind;
            out.data1 = event.data1;
            out.data2 = event.data2;
        }
    }
    driveIn.eventCount = count;
    // The library gets this record to write in, so count, capacity and buffer are set afresh
    // before each drive.
    driveOut.eventCount = 0;
    driveOut.eventCapacity = outputCapacity;
    driveOut.events = outputEvents.get();
    const int32_t result = rw().driveAudio(handle, &driveIn, &driveOut);
    // A failed drive bypasses the module and skips the transport step, so the position stays where
    // it was. The code is kept for the GUI tick to log.
    if (result != reWireResultSuccess) {
        setMode(modeBypass, false);
        driveError.store(result);
        if (DorvelContext* context = getContext()) context->pushEvent(InstanceEvent::redrawRequest, nullptr);
        return;
    }
    takeDeviceEvents(driveIn.playPosition);
}

// Starts from the module's own transport and lets the returned events overwrite it in their order,
// so of two tempo events the later one counts. Nothing takes effect before advanceTransport at the
// end. rounded is the default target: play or stop without a reposition puts the module's position
// at the one the device was just told.
void ReWireDevice::takeDeviceEvents(int32_t rounded) {
    pending = {tempo, loopStart, loopEnd, rounded, uint16_t(signatureNumerator), uint16_t(signatureDenominator),
               loopOn, playing, false};
    // The count and the records come from the library: held to the buffer handed to it.
    const int32_t count = std::clamp(driveOut.eventCount, 0, outputCapacity);
    // At least 1, since the clamp of the sample offsets below needs an upper bound that is not
    // negative.
    const int32_t frames = std::max(driveIn.frames, 1);
    for (int32_t i = 0; i < count; ++i) {
        const ReWireEvent& event = outputEvents[size_t(i)];
        switch (event.type) {
            case reWireEventMIDI: {
                // The bus number comes from the device and is used as an index, so one outside the
                // map is read as bus 0.
                const uint32_t bus = event.bus < reWireMaxChannels ? event.bus : 0;
                const uint32_t port = busToPort[bus].load(std::memory_order_relaxed);
                if (port >= midiOutputs.size()) break;
                std::vector<MIDIEvent>& list = midiOutputs[port];
                if (list.size() >= list.capacity()) break;  // never grows on the audio thread
                MIDIEvent out;
                const uint8_t kind = uint8_t(event.status);
                // Kind and channel are joined again: 0x90 with channel 3 gives 0x93. A status that
                // is no channel message, or already has channel bits, becomes 0, and the event is
                // still passed on with it.
                out.status = isChannelVoice(kind) && (kind & 0x0F) == 0 ? uint8_t(kind | (event.channel & 0x0F)) : 0;
                out.data1 = uint8_t(event.data1 & 0x7F);
                out.data2 = uint8_t(event.data2 & 0x7F);
                // Held to the block: with 256 frames, offsets end up in 0 to 255.
                out.sampleOffset = std::clamp(event.value1, 0, frames - 1);
                list.push_back(out);
                break;
            }
            case reWireEventReposition:
                pending.target = event.value1;
                pending.change = true;
                break;
            case reWireEventSignature: {
                // The first byte in memory is the numerator and the second the denominator,
                // whatever the machine's byte order: bytes 3 and 4 mean 3/4.
                const auto* bytes = reinterpret_cast<const uint8_t*>(&event.value1);
                if (bytes[0] != 0 && bytes[1] != 0) {  // a zero signature would divide by zero later
                    pending.numerator = bytes[0];
                    pending.denominator = bytes[1];
                }
                break;
            }
            case reWireEventTempo:
                // A tempo of zero or less is ignored, and the last valid one stays.
                if (event.value1 > 0) pending.tempo = event.value1;
                break;
            case reWireEventLoop:
                pending.loopStart = event.value1;
                pending.loopEnd = event.value2;
                // Loop events carry the on/off flag in the low byte of the bus field.
                pending.loopOn = (event.bus & 0xFF) != 0;
                break;
            case reWireEventPlay:
                pending.playing = true;
                pending.change = true;
                break;
            case reWireEventStop:
                pending.playing = false;
                pending.change = true;
                break;
            case reWireEventInfoChanged:
                midiInfoChanged.store(true);  // rebuilt on the GUI tick: it asks the library and makes text
                break;
            default: break;
        }
    }
    advanceTransport(driveIn.frames);
}

// Copies no more than the buffer holds, but hands the claimed count on unchanged, so that
// takeDeviceEvents applies the same clamp as after a real drive.
void ReWireDevice::takeReturnedEvents(const ReWireEvent* events, int32_t claimedCount, int32_t frames) {
    const int32_t copied = std::clamp(claimedCount, 0, outputCapacity);
    if (copied > 0) std::memcpy(outputEvents.get(), events, sizeof(ReWireEvent) * size_t(copied));
    driveOut.eventCount = claimedCount;
    driveIn.frames = frames;
    takeDeviceEvents(pulseOf(position));
}

// Moves the position over the block just driven, then takes over pending. The step uses the tempo
// and playing state from before the requests, so these count from the next block on.
void ReWireDevice::advanceTransport(int32_t frames) {
    if (playing && dspInfo != nullptr && dspInfo->sampleRate > 0.0) {
        // Tempo is in thousandths, hence 60000 instead of 60. At 120000 and 48000 Hz, 480 frames
        // last 0.01 seconds, which is 0.02 quarter notes, or 0.02 * reWirePPQ.
        const double next = position + double(frames) * reWirePPQ * tempo / (dspInfo->sampleRate * 60000.0);
        // A loop with its end after its start wraps once the end is reached. With the end at or
        // before the start, it wraps only between the two; from the start onwards playback runs
        // on.
        const bool wraps = loopOn && ((loopEnd > loopStart && next >= loopEnd) ||
                                      (loopEnd <= loopStart && next >= loopEnd && next < loopStart));
        if (wraps) {
            // The overshoot is kept: in a loop from 1000 to 5000, a next position of 5003.7 lands
            // on 1003.
            pending.target = pulseOf(std::floor(next - loopEnd + loopStart));
            pending.change = true;
        } else {
            position = next;
        }
    }
    tempo = pending.tempo;
    signatureNumerator = pending.numerator;
    signatureDenominator = pending.denominator;
    loopStart = pending.loopStart;
    loopEnd = pending.loopEnd;
    loopOn = pending.loopOn;
    playing = pending.playing;
    // The flag lasts for one drive: cleared here and set again only if this block ended in a jump,
    // which the next drive reports.
    positionChanged = false;
    if (pending.change) {
        position = pending.target;
        positionChanged = true;
    }
}

// Copies the rendered channels to the outputs, driving the device first unless publishTransport
// has done so for this block.
void ReWireDevice::process() {
    if (!drivenAtBlockStart) driveBlock(static_cast<int32_t>(dspInfo->blockSize));
    drivenAtBlockStart = false;
    const uint32_t frames = dspInfo->blockSize;
    for (const ChannelInfo& port : outputPorts) {
        if (port.kind != portSample || port.indexInKind >= numSampleOut) continue;
        const int32_t i = int32_t(port.indexInKind);
        double* out = sampleOutput(port.indexInKind);
        if (port.connectionCount > 0 && driveOut.rendered.has(i)) {
            const float* in = &sampleBuffers[size_t(i) * frames];
            // The device renders floats, while the module's outputs are doubles.
            for (uint32_t s = 0; s < frames; ++s) out[s] = in[s];
        } else if (servedBefore.has(i) && !driveOut.rendered.has(i)) {
            // A channel that was rendered last time but not now is zeroed, otherwise its old block
            // would go on sounding. Later silent blocks leave it alone, which is why servedBefore
            // is updated after the loop.
            std::fill(out, out + frames, 0.0);
        }
    }
    servedBefore = driveOut.rendered;
}

// The module's own record is refreshed first, so the base class has this block's values to send.
void ReWireDevice::broadcastSyncInfo() {
    publishTransport();
    SyncSource::broadcastSyncInfo();
}

void ReWireDevice::publishTransport() {
    drivenAtBlockStart = false;
    if (!open) return;
    if (isActive()) {
        TransportInfo& own = getTransportInfo();
        // INT64_MAX stands for no cycle so far and is published as sample 0.
        own.samplePos = double(lastCycle == INT64_MAX ? 0 : lastCycle);
        own.sampleRate = dspInfo->sampleRate;
        own.nanoSeconds = double(hostTimeNanos());
        own.ppqPos = position / reWirePPQ;
        own.tempo = tempo / 1000.0;
        // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3, so at quarter 7.5 the bar started
        // at 6.
        const double bar = double(signatureNumerator) * 4.0 / double(std::max(signatureDenominator, 1));
        own.barStartPos = bar > 0.0 ? std::floor(own.ppqPos / bar) * bar : 0.0;
        own.cycleStartPos = double(loopStart) / reWirePPQ;
        own.cycleEndPos = double(loopEnd) / reWirePPQ;
        own.timeSigNumerator = signatureNumerator;
        own.timeSigDenominator = signatureDenominator;
        own.playing = playing ? 1 : 0;
        own.cycleActive = loopOn ? 1 : 0;
        own.transportChanged = positionChanged ? 1 : 0;
        own.validate(static_cast<int32_t>(dspInfo->blockSize), "ReWireDevice", dspInfo->sampleRate);
    }
    for (const ChannelInfo& port : outputPorts)
        if (port.kind == portSample && port.connectionCount > 0) return;  // the pull drives it
    // Events left in the lists from an earlier block would otherwise be sent to the device a
    // second time.
    for (auto& list : midiInputs) list.clear();  // not refreshed for this block
    driveBlock(static_cast<int32_t>(dspInfo->blockSize));
    // Set after the drive, so that a later process call in this block uses its result.
    drivenAtBlockStart = true;
}

// Sends one last drive with the transport stopped, no channels requested and no MIDI, so the
// device learns that playback has ended. What it returns is not decoded.
void ReWireDevice::stop() {
    Dorvel::stop();
    logInfo() << "Stopping ReWire device " << deviceName();
    if (handle == 0 || rw().driveAudio == nullptr) {
        started.store(false);
        return;
    }
    std::memset(&driveIn.requested, 0, sizeof driveIn.requested);
    std::memset(&driveOut.rendered, 0, sizeof driveOut.rendered);
    playing = false;
    // The next time the transport runs, the device is told of a jump and not of a continuation.
    positionChanged = true;
    driveIn.eventCount = 0;
    driveOut.eventCount = 0;
    // Zero if no drive has run yet; the device is then given a full block's length.
    if (driveIn.frames == 0 && dspInfo != nullptr) driveIn.frames = static_cast<int32_t>(dspInfo->blockSize);
    driveIn.transport = 0;
    // started falls only after this drive has returned, which keeps driveWhenIdle from driving the
    // device at the same time.
    const int32_t result = rw().driveAudio(handle, &driveIn, &driveOut);
    if (result == reWireResultSuccess)
        started.store(false);
    else
        logError() << deviceName() << " stop ReWire Error:" << result;
}

void ReWireDevice::driveWhenIdle() {
    // exchange takes the value and clears it in one step, so each report is logged once and one
    // set in between is not lost.
    if (const int32_t error = driveError.exchange(0)) logError() << deviceName() << " ReWire Error:" << error;
    if (const int32_t change = syncLogPending.exchange(0))
        logInfo() << "ReWire syncing changed on: " << getName() << (change == 2 ? " Now free running" : " Now synced");
    // droppedIn only grows, and the difference to the last logged total is reported: 1500 after
    // 1200 logs 300.
    const uint64_t dropped = droppedIn.load(std::memory_order_relaxed);
    if (dropped != droppedLogged) {
        logError() << deviceName() << ": " << dropped - droppedLogged
                   << " MIDI events beyond the device's input capacity were dropped";
        droppedLogged = dropped;
    }
    // The flag is cleared before the rebuild, so a change announced meanwhile causes another one
    // on the next tick.
    if (midiInfoChanged.exchange(false)) buildMidiInfo();
    // Once started, the audio thread does the driving, and a drive from here would share its
    // records.
    if (started.load()) return;
    if (open && dspInfo != nullptr) driveBlock(static_cast<int32_t>(dspInfo->blockSize));
}

}  // namespace quorel
