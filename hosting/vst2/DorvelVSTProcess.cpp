// Ports and buffers of the hosted VST2 module (channel negotiation, the latency output, pin
// names, the rebuild after an I/O change) and its block processing: time information, MIDI to
// and from the plug-in, the audio exchange, exception containment, resume and suspend.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "engine/VstTimeInfoSync.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/DorvelVSTInternal.h"
#include "platform/vdsp/BlockKernels.h"

namespace quorel {

namespace {

// Matches the module's ports and sample buffers to the plug-in's channels and runs the plug-in
// once per block. setupIOBuffers fixes the counts, buffers and ports; process then fills the time
// information, delivers MIDI, exchanges audio and collects the plug-in's MIDI. walkLock separates
// blocks from rebuilds, program changes, resume and suspend: process only tries it and outputs
// silence if it is taken. The audio path works in storage prepared beforehand, and an exception
// from the plug-in leads to silence and bypass. start and stop switch the plug-in on and off, and
// mainsOn records which state it is in.
VstSpeakerArrangement arrangement(VstInt32 type, VstInt32 channels) {
    VstSpeakerArrangement record{};
    record.type = type;
    record.numChannels = channels;
    return record;
}

// Ties the flag to a scope, so it is cleared on every way out, exceptions included. It does not
// restore an earlier value, so scopes on the same thread must not be nested.
struct OnAudioPath {
    OnAudioPath() { vst2detail::onAudioPath = true; }
    ~OnAudioPath() { vst2detail::onAudioPath = false; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Channels

void DorvelVST::negotiateChannels(uint32_t& inputs, uint32_t& outputs) {
    // Plug-ins with these two ids are never offered an arrangement; their own channel counts are
    // used.
    if (effect->uniqueID == fourCharCode('p', 'l', 'a', 'y') || effect->uniqueID == fourCharCode('v', 's', 'e', 'p'))
        hasIOConfig = false;
    if (hasIOConfig) {
        logInfo() << "uses IO Config";
        bool success = false;
        // Takes both records by value because VST2 passes them as writable pointers: the plug-in
        // may change the copies without altering what a second offer is built from. The input
        // record travels in the value argument, the output record in the pointer argument.
        auto offer = [&](VstSpeakerArrangement in, VstSpeakerArrangement out) {
            return safeDispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out);
        };
        const int32_t ins = configInputs;
        const int32_t outs = configOutputs;
        if (effect->numInputs != 0) {
            const VstSpeakerArrangement in = ins == 1   ? arrangement(kSpeakerArrMono, 1)
                                             : ins == 6 ? arrangement(kSpeakerArr51, 6)
                                                        : arrangement(kSpeakerArrStereo, ins);
            const VstSpeakerArrangement out = outs == 6   ? arrangement(kSpeakerArr51, 6)
                                              : outs == 1 ? arrangement(kSpeakerArrMono, 1)
                                              : outs == 8 ? arrangement(kSpeakerArr71Music, 8)
                                                          : arrangement(kSpeakerArrStereo, outs);
            success = offer(in, out) != 0;
            // Some plug-ins know only the channel count and not the surround types. The second
            // offer keeps the count and names the type stereo: for 2 in and 8 out it changes from
            // 7.1 music with 8 channels to stereo with 8. It must be answered with exactly 1,
            // while the first accepts any answer but 0.
            if (!success) {
                const VstSpeakerArrangement retryIn = ins == 6 ? arrangement(kSpeakerArrStereo, 6) : in;
                const VstSpeakerArrangement retryOut =
                    outs == 6 || outs == 8 ? arrangement(kSpeakerArrStereo, outs) : out;
                success = offer(retryIn, retryOut) == 1;
            }
            if (success) {
                inputs = static_cast<uint32_t>(std::max(ins, 0));
                outputs = static_cast<uint32_t>(std::max(outs, 0));
            }
        } else {
            // A plug-in without inputs, typically an instrument, is offered an empty input
            // arrangement, and only the output side is negotiated.
            const VstSpeakerArrangement in = arrangement(kSpeakerArrEmpty, 0);
            if (outs == 1) {
                success = offer(in, arrangement(kSpeakerArrMono, 1)) == 1;
            } else if (outs == 6) {
                success = offer(in, arrangement(kSpeakerArr51, 6)) != 0 ||
                          offer(in, arrangement(kSpeakerArrStereo, 6)) == 1;
            } else {
                success = offer(in, arrangement(kSpeakerArrStereo, outs)) == 1;
            }
            if (success) {
                inputs = 0;
                outputs = static_cast<uint32_t>(std::max(outs, 0));
            }
        }
        if (success) {
            logInfo() << "ioConfig successful with " << inputs << " ins " << outputs << " outs";
            return;
        }
        logError() << "ioConfig failed reverting to " << effect->numInputs << " ins " << effect->numOutputs << " outs";
    }
    logInfo() << "No io config using " << effect->numInputs << " ins " << effect->numOutputs << " outs";
    // Used without negotiation or after it failed. The counts come from the plug-in, so they are
    // held between 0 and maxPortsPerKind before ports and buffers are sized by them.
    inputs = static_cast<uint32_t>(std::clamp<VstInt32>(effect->numInputs, 0, maxPortsPerKind));
    outputs = static_cast<uint32_t>(std::clamp<VstInt32>(effect->numOutputs, 0, maxPortsPerKind));
}

void DorvelVST::freeExchangeBuffers() {
    // Pointer lists and the stores they point into are emptied together, so no list keeps an
    // address of freed memory. With the lists empty, runPlugin returns false before it calls the
    // plug-in.
    doubleInputs.clear();
    doubleInputStore.clear();
    floatInputs.clear();
    floatInputStore.clear();
    floatOutputs.clear();
    floatOutputStore.clear();
    doubleInList.clear();
    doubleOutList.clear();
    floatInList.clear();
    floatOutList.clear();
}

void DorvelVST::buildExchangeBuffers() {
    freeExchangeBuffers();
    const size_t block = dspInfo != nullptr ? dspInfo->blockSize : 0;
    // A mono plug-in gets a second input buffer. runPlugin fills only numSampleIn buffers, so the
    // second one stays at its initial zeros.
    const size_t inputs = numSampleIn == 1 ? 2 : numSampleIn;
    try {
        // Inputs in both precisions: the accumulating call is single precision whatever was negotiated.
        if (inputs > 0) {
            doubleInputStore.assign(inputs * block, 0.0);
            floatInputStore.assign(inputs * block, 0.0f);
            for (size_t i = 0; i < inputs; ++i) {
                // One store holds the channels one after another: with 2 inputs and a block of
                // 512, the store has 1024 samples and the channels start at 0 and 512. The store
                // must not be resized after this, or the pointers would dangle.
                doubleInputs.push_back(doubleInputStore.data() + i * block);
                floatInputs.push_back(floatInputStore.data() + i * block);
            }
        }
        // At least two output buffers, even for a plug-in with one output or none, since runPlugin
        // hands over at least two output pointers.
        const size_t outputs = std::max<size_t>(pluginOutputs, 2);
        floatOutputStore.assign(outputs * block, 0.0f);
        for (size_t i = 0; i < outputs; ++i) floatOutputs.push_back(floatOutputStore.data() + i * block);
        spareDoubleIn.assign(block, 0.0);
        spareDoubleOut.assign(block, 0.0);
        spareFloatIn.assign(block, 0.0f);
        spareFloatOut.assign(block, 0.0f);
        const VstInt32 ownIns = effect != nullptr ? effect->numInputs : 0;
        const VstInt32 ownOuts = effect != nullptr ? effect->numOutputs : 0;
        // The lists are sized for the largest count runPlugin may ask for, as it must not
        // allocate. It compares against these sizes before use, which matters if the plug-in
        // raises its counts later.
        const size_t lists = std::max<size_t>({size_t(std::clamp<VstInt32>(ownIns, 0, maxPortsPerKind)),
                                               size_t(std::clamp<VstInt32>(ownOuts, 0, maxPortsPerKind)),
                                               size_t(outputsWorkaroundCount), size_t(inputsWorkaroundCount),
                                               size_t(pluginOutputs), inputs, size_t(2)});
        doubleInList.assign(lists, nullptr);
        doubleOutList.assign(lists, nullptr);
        floatInList.assign(lists, nullptr);
        floatOutList.assign(lists, nullptr);
    } catch (const std::bad_alloc&) {
        logError() << getName() << " cannot allocate its plug-in buffers";
        // A partly built set would mix valid and missing buffers, so a failed allocation drops
        // them all.
        freeExchangeBuffers();
    }
}

void DorvelVST::nameChannels() {
    // True only if setupIOBuffers added the latency output, which follows the plug-in's own. With
    // 2 plug-in outputs it is the sample port with index 2.
    if (pluginOutputs < numSampleOut && pluginOutputs < outputPorts.size()) {
        for (ChannelInfo& port : outputPorts)
            if (port.kind == portSample && port.indexInKind == pluginOutputs) port.name = translate("Latency in samples");
    }
}

void DorvelVST::updatePinNames() {
    if (effect == nullptr) return;
    // Without a negotiated arrangement, the ports must mirror the plug-in's counts. If they
    // differ, an index might no longer mean the same pin, so the names are left as they are.
    if (!hasIOConfig) {
        if (static_cast<VstInt32>(numSampleIn) != effect->numInputs) {
            logError() << getName() << " Number of input channels changed?? unsupported! old:" << numSampleIn
                       << " new:" << effect->numInputs;
            return;
        }
        if (static_cast<VstInt32>(pluginOutputs) != effect->numOutputs) {
            logError() << getName() << " Number of output channels changed?? unsupported! old:" << pluginOutputs
                       << " new:" << effect->numOutputs;
            return;
        }
    }
    auto name = [&](std::vector<ChannelInfo>& ports, VstInt32 opcode, uint32_t count) {
        for (ChannelInfo& port : ports) {
            // Skips ports that are not audio and those beyond the plug-in's own pins, which for
            // outputs leaves out the latency port.
            if (port.kind != portSample || port.indexInKind >= count) continue;
            VstPinProperties properties{};
            const VstIntPtr answer = safeDispatch(opcode, static_cast<VstInt32>(port.indexInKind), 0, &properties);
            // The plug-in filled these texts, so both get a final zero before they are read. The
            // long label wins, then the short one; if neither is given, the port keeps its present
            // name.
            properties.label[sizeof(properties.label) - 1] = 0;
            properties.shortLabel[sizeof(properties.shortLabel) - 1] = 0;
            if (answer != 0 && properties.label[0] != 0)
                port.name = properties.label;
            else if (answer != 0 && properties.shortLabel[0] != 0)
                port.name = properties.shortLabel;
        }
    };
    name(inputPorts, effGetInputProperties, numSampleIn);
    name(outputPorts, effGetOutputProperties, pluginOutputs);
}

void DorvelVST::setupIOBuffers() {
    if (effect == nullptr) return;
    // The order matters: old ports and buffers go first, then the counts are set, as
    // buildExchangeBuffers sizes by them. The pin names come last because they are written into
    // the ports that createChannels has made.
    freeChannels();
    freeExchangeBuffers();
    numSampleIn = static_cast<uint32_t>(std::clamp<VstInt32>(effect->numInputs, 0, maxPortsPerKind));
    pluginOutputs = static_cast<uint32_t>(std::clamp<VstInt32>(effect->numOutputs, 0, maxPortsPerKind));
    numSampleOut = pluginOutputs;
    // Latency is offered as an ordinary audio output that carries the delay in samples, so other
    // modules can read it. It counts in numSampleOut but not in pluginOutputs.
    if (latency > 0.0f) {
        logInfo() << getName() << " adding an extra output for latency";
        ++numSampleOut;
    }
    buildExchangeBuffers();
    createChannels();
    // Room is reserved here because collectPluginMIDI drops events once a list is full instead of
    // letting it grow on the audio thread.
    for (auto& list : midiOutputs) list.reserve(maxEvents);
    updatePinNames();
}

void DorvelVST::applyIOChange() {
    std::vector<LinkInfo> removed;
    DorvelGroup* group = getParentGroup();
    if (group != nullptr) {
        // Links name channels by id, and the rebuild makes new ports. The links are therefore
        // taken off first, kept in removed, and put back with the new ids.
        DorvelGroup::collectLinksOf(group->getLinkList(), getUID(), removed);
        for (const LinkInfo& link : removed) group->unlinkDorvels(link, true);
    }
    // Copies are needed: setupIOBuffers replaces the ports, and the old ids can only be resolved
    // to kind and index with the old lists.
    const std::vector<ChannelInfo> oldInputs = inputPorts;
    const std::vector<ChannelInfo> oldOutputs = outputPorts;
    {
        // The audio thread reads these ports and buffers: it waits (skips its blocks) meanwhile.
        MutexOLD* graph = getContext() != nullptr ? getContext()->getGraphLock() : nullptr;
        if (graph != nullptr) graph->lock();
        ScopedLock guard(walkLock);
        setupIOBuffers();
        if (graph != nullptr) graph->unlock();
    }
    // Finds the new port with the same kind and position as an old one. A link to the third audio
    // output goes to the new third audio output; if only two remain there is no match, and that
    // link is not restored.
    auto counterpart = [](const std::vector<ChannelInfo>& before, const std::vector<ChannelInfo>& after,
                          uint32_t channel, uint32_t& found) {
        const ChannelInfo* old = nullptr;
        for (const ChannelInfo& port : before)
            if (port.channelId == channel) old = &port;
        if (old == nullptr) return false;
        for (const ChannelInfo& port : after)
            if (port.kind == old->kind && port.indexInKind == old->indexInKind) {
                found = port.channelId;
                return true;
            }
        return false;
    };
    if (group != nullptr) {
        for (LinkInfo link : removed) {
            uint32_t channel = 0;
            if (link.producerId == getUID()) {
                if (!counterpart(oldOutputs, outputPorts, link.producerChannel, channel)) continue;
                link.producerChannel = channel;
            } else {
                if (!counterpart(oldInputs, inputPorts, link.listenerChannel, channel)) continue;
                link.listenerChannel = channel;
            }
            group->linkDorvels(link, true);
        }
    }
    // The rebuilt module is set back to processing, with fades enabled before the mode changes.
    useFades = true;
    setMode(modeProcessing, true);
}

void DorvelVST::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    const ChannelInfo* port = getPort(direction, channelId);
    // Only audio ports have a matching pin in the plug-in; MIDI connections end here.
    if (port == nullptr || port->kind != portSample) return;
    const auto index = static_cast<VstInt32>(port->indexInKind);
    if (direction == 1) {
        if (change == 0) {
            outputConnected = true;
            // A change of 0 means connected. The latency output has no pin in the plug-in, so its
            // connections are not passed on, but it still counts for outputConnected.
            if (effect != nullptr && port->indexInKind < pluginOutputs) safeDispatch(effConnectOutput, index, 1, nullptr);
        } else {
            if (effect != nullptr && port->indexInKind < pluginOutputs) safeDispatch(effConnectOutput, index, 0, nullptr);
            // Other outputs may still be in use when one link goes, so the ports are looked
            // through again instead of simply clearing the flag that clockTick reads.
            outputConnected = std::any_of(outputPorts.begin(), outputPorts.end(),
                                          [](const ChannelInfo& p) { return p.connectionCount > 0; });
        }
    } else if (effect != nullptr) {
        safeDispatch(effConnectInput, index, change == 0 ? 1 : 0, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Processing

void DorvelVST::fillNotesOff(VstMidiEvent* records) {
    // Writes 32 records, two per MIDI channel: controller 123 (all notes off) and controller 120
    // (all sound off), which also silences release tails. For channel index 3 these are records 6
    // and 7 with status 0xB3. The caller must provide room for all 32.
    for (int channel = 0; channel < 16; ++channel) {
        for (int k = 0; k < 2; ++k) {
            VstMidiEvent& event = records[2 * channel + k];
            event = VstMidiEvent{};
            event.type = kVstMidiType;
            event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
            event.midiData[0] = static_cast<char>(0xB0 + channel);
            event.midiData[1] = static_cast<char>(k == 0 ? 123 : 120);
        }
    }
}

void DorvelVST::fillTimeInfo() {
    // Transport values are taken over only when a sync source is set; otherwise the fixed values
    // further down apply.
    const TransportInfo* sync = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    if (sync != nullptr) {
        timeInfo.samplePos = sync->samplePos;
        timeInfo.sampleRate = sync->sampleRate;
        timeInfo.nanoSeconds = sync->nanoSeconds;
        timeInfo.ppqPos = sync->ppqPos;
        timeInfo.tempo = sync->tempo;
        timeInfo.barStartPos = sync->barStartPos;
        timeInfo.cycleStartPos = sync->cycleStartPos;
        timeInfo.cycleEndPos = sync->cycleEndPos;
        timeInfo.timeSigNumerator = sync->timeSigNumerator;
        timeInfo.timeSigDenominator = sync->timeSigDenominator;
        timeInfo.smpteOffset = 0;
        timeInfo.smpteFrameRate = 0;
        timeInfo.samplesToNextClock = sync->samplesToNextClock;
        VstInt32 bits = 0x3F00;
        if (sync->playing) bits |= kVstTransportPlaying;
        if (sync->cycleActive) bits |= kVstTransportCycleActive;
        if (sync->transportChanged) bits |= kVstTransportChanged;
        // The last tempo is kept in single precision: compared as such, a steady tempo that a
        // float cannot hold (133.7) is no change at every block.
        if (static_cast<float>(sync->tempo) != lastTempo) bits |= kVstTransportChanged;
        timeInfo.flags = bits;
        tempo = static_cast<float>(sync->tempo);
        lastTempo = tempo;
        return;
    }
    // Without a source the plug-in sees a transport at position 0 with 120 BPM in 4/4, and only
    // the clock time advances. lastTempo is left alone, so when a source returns, its tempo is
    // compared with the last one a source gave.
    timeInfo.samplePos = 0.0;
    timeInfo.sampleRate = dspInfo != nullptr ? dspInfo->sampleRate : 44100.0;
    timeInfo.nanoSeconds = static_cast<double>(hostTimeNanos());
    timeInfo.ppqPos = 0.0;
    timeInfo.tempo = 120.0;
    timeInfo.barStartPos = timeInfo.cycleStartPos = timeInfo.cycleEndPos = 0.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.smpteOffset = timeInfo.smpteFrameRate = timeInfo.samplesToNextClock = 0;
    timeInfo.flags = 0x2F00;
    tempo = 120.0f;
}

void DorvelVST::deliverEvents() {
    // Only the pointers the last block set can be other than null.
    for (VstInt32 i = 0; i < eventList.numEvents && i < maxEvents; ++i) eventList.events[i] = nullptr;
    eventList.numEvents = 0;
    eventList.reserved = 0;
    VstInt32 count = 0;
    // Taking and clearing the request in one step makes sure it is used once. Its records take the
    // first slots, ahead of the block's own notes, so that a note starting in this block is not
    // cut off.
    if (notesOffRequest.exchange(false)) {
        fillNotesOff(midiStore.data());
        for (; count < notesOffEvents; ++count) eventList.events[count] = reinterpret_cast<VstEvent*>(&midiStore[count]);
    }
    if (numMidiIn == 0) {
        eventList.numEvents = count;
        return;
    }
    size_t total = static_cast<size_t>(count);
    for (const auto& port : midiInputs) total += port.size();
    auto convert = [&](const MIDIEvent& record, size_t port) {
        // Each record lives in midiStore at the position of its pointer in the event list. The
        // storage is not resized here, so the pointers hold until the next block fills them again.
        VstMidiEvent& event = midiStore[static_cast<size_t>(count)];
        event = VstMidiEvent{};
        event.type = kVstMidiType;
        event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        event.deltaFrames = record.sampleOffset;
        event.midiData[0] = static_cast<char>(record.status);
        event.midiData[1] = static_cast<char>(record.data1);
        event.midiData[2] = static_cast<char>(record.data2);
        // The fourth MIDI byte, unused by ordinary messages, carries the input port's number.
        event.midiData[3] = static_cast<char>(port);
        // Detune is a single byte in VST2, so it is rounded and held within -128 to 127: 200
        // becomes 127 instead of wrapping to a negative value.
        event.detune = static_cast<char>(std::clamp<long>(std::lround(record.detune), -128, 127));
        eventList.events[count] = reinterpret_cast<VstEvent*>(&event);
        ++count;
    };
    if (total <= static_cast<size_t>(maxEvents)) {
        for (size_t port = 0; port < midiInputs.size(); ++port)
            for (const MIDIEvent& record : midiInputs[port]) convert(record, port);
    } else {
        // More than one block holds: the earliest reach the plug-in, in time order across the ports.
        deferredProblems.fetch_or(vst2detail::problemTooManyEvents, std::memory_order_relaxed);
        // Merges the ports with one read position for each, taking the smallest offset every time.
        // Offsets 0 and 64 on port 0 and 32 on port 1 come out as 0, 32, 64. This relies on each
        // port being in time order; on equal offsets the lower port goes first.
        size_t next[16] = {};
        while (count < maxEvents) {
            size_t best = midiInputs.size();
            for (size_t port = 0; port < midiInputs.size() && port < 16; ++port)
                if (next[port] < midiInputs[port].size() &&
                    (best == midiInputs.size() ||
                     midiInputs[port][next[port]].sampleOffset < midiInputs[best][next[best]].sampleOffset))
                    best = port;
            if (best == midiInputs.size()) break;
            convert(midiInputs[best][next[best]++], best);
        }
    }
    eventList.numEvents = count;
    const bool receives = capabilities[receiveVstMidiEvent] || (effect->flags & effFlagsIsSynth);
    // An empty list is sent only if alwaysSendEvents is set, for plug-ins that are to get the call
    // in every block.
    if (receives && (count > 0 || alwaysSendEvents)) {
        try {
            // Has its own handler, so an exception over MIDI is noted and the block's audio is
            // still processed, without going to bypass.
            dispatcherProc(effect, effProcessEvents, 0, 0, eventList.asEvents(), 0.0f);
        } catch (...) {
            deferredProblems.fetch_or(vst2detail::problemEventsCrash, std::memory_order_relaxed);
        }
    }
}

bool DorvelVST::runPlugin(uint32_t n) {
    const auto frames = static_cast<VstInt32>(n);
    // A plug-in that uses more channels than we have ports for reads silence and writes into a
    // spare buffer for the rest (the workarounds of two known plug-ins are this rule).
    const size_t ins = std::max<size_t>({doubleInputs.size(), size_t(std::max(effect->numInputs, 0)),
                                         size_t(inputsWorkaroundCount)});
    const size_t outs = std::max<size_t>({size_t(pluginOutputs), size_t(std::max(effect->numOutputs, 0)),
                                          size_t(outputsWorkaroundCount), size_t(2)});
    // The plug-in may have raised its counts since the buffers were built, and growing the lists
    // here would allocate. The block is refused before the plug-in is called, and process outputs
    // silence.
    if (ins > doubleInList.size() || outs > doubleOutList.size() || floatOutputs.size() < pluginOutputs) return false;
    // A plug-in without the replacing flag only adds to its output, and that call exists in single
    // precision only. Double precision is thus used only if the plug-in replaces and offers the
    // double call.
    const bool accumulating = (effect->flags & effFlagsCanReplacing) == 0;
    const bool doublePrecision = processDouble != nullptr && !accumulating;
    for (uint32_t i = 0; i < numSampleIn; ++i) {
        const double* in = sampleInput(i);
        if (doublePrecision) {
            std::memcpy(doubleInputs[i], in, n * sizeof(double));
        } else {
            vdsp::narrowSamples(in, floatInputs[i], n);
        }
    }
    // The pointer lists are filled anew for each block, since the plug-in receives them as
    // writable arrays and may have changed entries.
    for (size_t i = 0; i < ins; ++i) {
        const bool own = i < doubleInputs.size();
        doubleInList[i] = own ? doubleInputs[i] : spareDoubleIn.data();
        floatInList[i] = own ? floatInputs[i] : spareFloatIn.data();
    }
    for (size_t i = 0; i < outs; ++i) {
        const bool own = i < pluginOutputs;
        // In double precision the plug-in writes straight into the module's outputs; single
        // precision goes through floatOutputs and is widened afterwards. Surplus outputs share one
        // spare buffer whose contents are not read.
        doubleOutList[i] = own ? m_sampleOut[i] : spareDoubleOut.data();
        floatOutList[i] = own ? floatOutputs[i] : spareFloatOut.data();
    }
    // A plug-in with one output is handed that buffer twice.
    if (pluginOutputs == 1) {
        doubleOutList[1] = doubleOutList[0];
        floatOutList[1] = floatOutList[0];
    }
    if (accumulating) {
        for (uint32_t i = 0; i < pluginOutputs; ++i) std::memset(m_sampleOut[i], 0, n * sizeof(double));
        // The call adds to what the buffers hold, so without clearing them the previous block
        // would sound again. It also yields silence if the plug-in offers no accumulating
        // function.
        std::fill(floatOutputStore.begin(), floatOutputStore.end(), 0.0f);
        if (processAccumulating != nullptr) processAccumulating(effect, floatInList.data(), floatOutList.data(), frames);
    } else if (doublePrecision) {
        processDouble(effect, doubleInList.data(), doubleOutList.data(), frames);
        // Returns before the widening step, which would overwrite the finished outputs with the
        // unused single-precision buffers.
        return true;
    } else {
        processReplacing(effect, floatInList.data(), floatOutList.data(), frames);
    }
    for (uint32_t i = 0; i < pluginOutputs; ++i) vdsp::widenSamples(floatOutputs[i], m_sampleOut[i], n);
    return true;
}

void DorvelVST::collectPluginMIDI() {
    if (!capabilities[sendVstMidiEvent]) {
        // A plug-in that did not declare MIDI output has its events discarded and the problem
        // noted. Clearing also keeps them from piling up over the blocks.
        if (!collectedMIDI.empty()) {
            deferredProblems.fetch_or(vst2detail::problemMIDIWithoutCando, std::memory_order_relaxed);
            collectedMIDI.clear();
        }
        return;
    }
    // The audio thread must not wait for a reader of the outputs. If the lock is taken, the events
    // stay in collectedMIDI.
    if (!midiOutLock.tryLock()) return;
    for (const MIDIEvent& record : collectedMIDI) {
        size_t port = 0;
        if (capabilities[sendVstMidiEventWithPorts]) {
            // The fourth byte selects the output only if the plug-in declared that it sends ports;
            // otherwise everything goes to port 0. A number past the last output drops that one
            // event.
            port = record.data3;
            if (port >= midiOutputs.size()) {
                deferredProblems.fetch_or(vst2detail::problemMIDIHighPort, std::memory_order_relaxed);
                continue;
            }
        }
        if (port >= midiOutputs.size()) break;
        auto& list = midiOutputs[port];
        // push_back on a full list would reallocate on the audio thread, so the event is dropped
        // and the loss noted. Later events may still fit on another port.
        if (list.size() == list.capacity()) {
            deferredProblems.fetch_or(vst2detail::problemMIDIOutFull, std::memory_order_relaxed);
            continue;
        }
        list.push_back(record);
    }
    collectedMIDI.clear();
    midiOutLock.unlock();
}

void DorvelVST::process() {
    if (!initialised || effect == nullptr || dspInfo == nullptr || !hasBuffers()) return;
    const uint32_t n = dspInfo->blockSize;
    // A program walk, a rebuild, a resume or a suspend holds the lock, and a suspended plug-in
    // gets no blocks (only start() resumes it): this block stays silent.
    const bool locked = walkLock.tryLock();
    if (!locked || !mainsOn) {
        for (uint32_t i = 0; i < numSampleOut && i < m_sampleOut.size(); ++i) std::memset(m_sampleOut[i], 0, n * sizeof(double));
        if (locked) walkLock.unlock();
        return;
    }
    // Starts only after the early exits and lasts to the end of the method, so problems noted from
    // inside the plug-in's calls, such as from the host callback, are deferred.
    OnAudioPath audioPath;
    fillTimeInfo();
    bool caught = false;
    bool ran = false;
    try {
        HostedPluginWatch::InProcess watched(pluginWatch);
        // VST2 expects a block's events before its audio call; in the other order the notes would
        // sound one block late.
        deliverEvents();
        ran = runPlugin(n);
    } catch (const std::exception& e) {
        caught = true;
        // Only the first exception writes the text and raises the crash bit; later ones still
        // silence the block and lead to bypass. The text goes into a fixed array, as a string
        // could allocate here.
        if (!crashReported) {
            std::snprintf(crashText, sizeof(crashText), "caused a %s and will be set to bypass!!", e.what());
            crashReported = true;
            deferredProblems.fetch_or(vst2detail::problemCrash, std::memory_order_relaxed);
        }
    } catch (...) {
        caught = true;
        if (!crashReported) {
            std::snprintf(crashText, sizeof(crashText), "caused an unknown exception and will be set to bypass!!");
            crashReported = true;
            deferredProblems.fetch_or(vst2detail::problemCrash, std::memory_order_relaxed);
        }
    }
    // No exception, but runPlugin refused the block because of its channel counts. The module
    // stays in its mode, so the next block tries again.
    if (!ran && !caught) {
        for (uint32_t i = 0; i < numSampleOut && i < m_sampleOut.size(); ++i) std::memset(m_sampleOut[i], 0, n * sizeof(double));
        deferredProblems.fetch_or(vst2detail::problemChannelCounts, std::memory_order_relaxed);
    } else if (caught) {
        // The plug-in may have stopped halfway through writing, so what it left in the outputs is
        // overwritten with silence.
        for (uint32_t i = 0; i < numSampleOut && i < m_sampleOut.size(); ++i) std::memset(m_sampleOut[i], 0, n * sizeof(double));
        // Takes effect at once, without the work of setMode, which belongs to the idle side. The
        // bit lets reportDeferredProblems carry the change through to the mode parameter.
        mode = modeBypass;
        deferredProblems.fetch_or(vst2detail::problemBypassed, std::memory_order_relaxed);
    } else if (numSampleOut > pluginOutputs && pluginOutputs < m_sampleOut.size()) {
        double* out = m_sampleOut[pluginOutputs];
        // The whole block carries one constant, so the first sample shows whether a refill is
        // needed. A latency of 64 samples gives 64.0 in each sample.
        if (n > 0 && out[0] != static_cast<double>(latency))
            for (uint32_t s = 0; s < n; ++s) out[s] = static_cast<double>(latency);
    }
    notesOffRequest.store(false);
    collectPluginMIDI();
    walkLock.unlock();
}

void DorvelVST::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    if (!initialised || getMode() != modeProcessing) return;
    const bool noOutputs = numSampleOut + numMidiOut == 0;
    // Drives the cycle from the clock if the module has no outputs at all, or if it supplies time
    // information and nothing is connected to its outputs. Its plug-in then keeps running although
    // no other module takes audio from it.
    if (noOutputs || (capabilities[sendVstTimeInfo] && !outputConnected)) processCycle(cycleId);
}

void DorvelVST::start() {
    // The list that stop sends is prepared here with storage of its own, apart from midiStore,
    // which deliverEvents refills with each block. The pointers refer into notesOffStore, so it
    // must keep its size.
    if (notesOffStore.empty()) notesOffStore.assign(notesOffEvents, VstMidiEvent{});
    fillNotesOff(notesOffStore.data());
    for (int i = 0; i < notesOffEvents; ++i) notesOffList.events[i] = reinterpret_cast<VstEvent*>(&notesOffStore[i]);
    notesOffList.numEvents = notesOffEvents;
    notesOffList.reserved = 0;
    if (effect == nullptr) return;
    // Under the lock process try-locks: its first block after this finds the plug-in resumed.
    ScopedLock guard(walkLock);
    // A start of a running plug-in resumes it afresh.
    if (mainsOn) safeDispatch(effMainsChanged, 0, 0, nullptr);
    resumePlugin();
}

void DorvelVST::resumePlugin() {
    logInfo() << getName() << " resume in";
    // The caller holds walkLock, so no block runs between the switch and mainsOn being set.
    safeDispatch(effMainsChanged, 0, 1, nullptr);
    mainsOn = true;
    logInfo() << getName() << " resume out";
    // A plug-in may settle its delay only on being switched on, so it is read afterwards. The
    // latency output sends the new value from the next block; the number of outputs does not
    // change here.
    if (latency != static_cast<float>(effect->initialDelay)) {
        logInfo() << getName() << " restarted with latency: " << effect->initialDelay;
        latency = static_cast<float>(effect->initialDelay);
    }
    const auto tail = static_cast<int32_t>(safeDispatch(effGetTailSize, 0, 0, nullptr));
    // In VST2 an answer of 1 means no tail, which leaves the known size in place. With a tailSize
    // of 44100, an answer of 22050 replaces it and 1 does not. A tailSize of 0 is not updated
    // here.
    if (tailSize != 0 && tail != 1 && tail != tailSize) {
        logInfo() << getName() << " restarted with tailSize: " << tail;
        tailSize = tail;
    }
}

void DorvelVST::stop() {
    Dorvel::stop();
    reportDeferredProblems();
    if (effect == nullptr || !mainsOn) return;
    const bool receives = capabilities[receiveVstMidiEvent] || (effect->flags & effFlagsIsSynth);
    // Sent while the plug-in is still switched on, so that held notes do not sound on when it is
    // started again.
    if (receives && !notesOffStore.empty()) safeDispatch(effProcessEvents, 0, 0, notesOffList.asEvents());
    // Waits for a running block to finish. Once the lock is free again, process sees mainsOn as
    // false and outputs silence.
    ScopedLock guard(walkLock);
    logInfo() << getName() << " suspend in";
    safeDispatch(effMainsChanged, 0, 0, nullptr);
    mainsOn = false;
    logInfo() << getName() << " suspend out";
}

void DorvelVST::broadcastSyncInfo() {
    if (initialised && capabilities[sendVstTimeInfo] && pluginTimeInfo != nullptr) {
        TransportInfo& info = getTransportInfo();
        // The record is reset so that no value from an earlier plug-in report survives, but the
        // serial number is carried over.
        const int32_t serial = info.serial;
        info = TransportInfo{};
        info.serial = serial;
        info.previousPpq = -1.0;
        info.barStartOffset = TransportInfo::noBarStartOffset;
        info.sampleRate = 0.0;
        try {
            bool quiet = true;
            syncFromVstTimeInfo(*pluginTimeInfo, info, quiet);
            // The values come from the plug-in, so they are checked before other modules see them.
            // Without DSP information the check uses a block size of 0 and 44100 Hz.
            info.validate(dspInfo != nullptr ? static_cast<int32_t>(dspInfo->blockSize) : 0, typeName,
                          dspInfo != nullptr ? dspInfo->sampleRate : 44100.0);
        } catch (...) {
            deferredProblems.fetch_or(vst2detail::problemTimeInfoCrash, std::memory_order_relaxed);
        }
    }
    // Runs in every case: when the plug-in supplies no time, and also after an exception while its
    // record was read.
    SyncSource::broadcastSyncInfo();
}

}  // namespace quorel
