// Block processing of the hosted Audio Unit module and the callbacks the unit makes while it
// renders. Everything here runs on the audio thread: no allocation, no lock, no log line.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/TransportInfo.h"
#include "engine/DeviceManager.h"
#include "hosting/au/DorvelAU.h"
#include "platform/vdsp/BlockKernels.h"

namespace quorel {

// Renders one block in a fixed order: offline state, MIDI, audio for each output bus, then the
// clock and the latency output. MIDI has to precede rendering, because the unit applies the events
// in the render that follows.
void DorvelAU::process() {
    if (audioUnit == nullptr || dspInfo == nullptr) return;
    // A scope object that lives until the function returns, so it covers the property, MIDI and
    // render calls below.
    HostedPluginWatch::InProcess watched(pluginWatch);
    const bool offline = dspInfo->offline.load(std::memory_order_relaxed) != 0;
    // The property is set only when the state flips, not once per block; offlineRender holds what
    // the unit was last told.
    if (offline != offlineRender) {
        const uint32_t flag = offline ? 1u : 0u;
        AudioUnitSetProperty(audioUnit, kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &flag, 4);
        offlineRender = offline;
    }
    if (numMidiIn > 0 && isSpeechUnit()) {
        speechMIDI();
    } else if (numMidiIn > 0) {
        // exchange reads and clears the request in one step, so one raised by parameterChanged is
        // served once, and a new one raised meanwhile is kept for the next block.
        if (notesOff.exchange(false, std::memory_order_relaxed)) {
            for (uint32_t channel = 0; channel < 16; ++channel) {
                // Controller 123 is all notes off and 120 is all sound off, which also cuts
                // release tails. Both go to all 16 channels at offset 0 and before this block's
                // events, so notes starting in this block are not cut.
                MusicDeviceMIDIEvent(audioUnit, 0xB0 + channel, 123, 0, 0);
                MusicDeviceMIDIEvent(audioUnit, 0xB0 + channel, 120, 0, 0);
            }
        }
        for (const std::vector<MIDIEvent>& list : midiInputs)
            for (const MIDIEvent& event : list)
                MusicDeviceMIDIEvent(audioUnit, event.status, event.data1, event.data2,
                                     static_cast<uint32_t>(std::max(event.sampleOffset, 0)));
    }
    const uint32_t frames = dspInfo->blockSize;
    AudioUnitRenderActionFlags renderFlags = 0;
    // MIDI processors render into a scratch block of their own, and nothing is copied from it to
    // the outputs here. The render call is still needed to make the unit process its events.
    if (componentType == auCode("aumi")) {
        if (midiProcessorList != nullptr) {
            // Buffers lie one after another in the scratch block: with 512 frames, buffer 2 starts
            // at float 1024.
            for (uint32_t k = 0; k < midiProcessorList->mNumberBuffers; ++k)
                midiProcessorList->mBuffers[k] = {1, frames * 4, midiProcessorBlock.data() + static_cast<size_t>(k) * frames};
            AudioUnitRender(audioUnit, &renderFlags, &timeStamp, 0, frames, midiProcessorList);
        }
    } else {
        for (uint32_t bus = 0; bus < numOutputBuses && bus < outputBufferLists.size(); ++bus) {
            AudioBufferList* list = outputBufferLists[bus];
            if (list == nullptr) continue;
            const BusChannels channels = outputBusTable[bus];
            // The unit may have nulled or swapped a pointer last block: hand it our memory again.
            for (uint32_t j = 0; j < list->mNumberBuffers; ++j) {
                // A bus covers a run of consecutive pins. With two stereo buses, bus 1 starts at
                // pin 2, so its second buffer is pin 3 and starts at float 1536 for 512 frames. A
                // buffer beyond the module's outputs gets a null pointer.
                const uint32_t pin = channels.first + j;
                list->mBuffers[j].mNumberChannels = 1;
                list->mBuffers[j].mDataByteSize = frames * 4;
                list->mBuffers[j].mData =
                    pin < audioOutputCount ? outputBlock.data() + static_cast<size_t>(pin) * frames : nullptr;
            }
            AudioUnitRender(audioUnit, &renderFlags, &timeStamp, bus, frames, list);
            // Reads through the pointer in the list and not from outputBlock, because a unit may
            // answer with its own memory. The channel count also bounds the loop, so extra buffers
            // do not spill into the next bus's pins.
            for (uint32_t j = 0; j < channels.count && j < list->mNumberBuffers; ++j) {
                const uint32_t pin = channels.first + j;
                if (pin >= audioOutputCount) break;
                double* out = sampleOutput(pin);
                const auto* data = static_cast<const float*>(list->mBuffers[j].mData);
                // A null or short buffer gives silence for the whole block, so neither stale
                // samples nor memory past the buffer's end reach the output.
                if (data != nullptr && list->mBuffers[j].mDataByteSize >= frames * 4) {
                    vdsp::widenSamples(data, out, frames);
                } else {
                    std::fill(out, out + frames, 0.0);
                    // Records the event without logging on the audio thread. While a pin's mark is
                    // set, further bad blocks on that pin do not raise nullBufferSeen again.
                    if (nullBufferMarks && nullBufferMarks[pin].load(std::memory_order_relaxed) == 0) {
                        nullBufferMarks[pin].store(1, std::memory_order_relaxed);
                        nullBufferSeen.store(true, std::memory_order_relaxed);
                    }
                }
            }
        }
    }
    // Advances only after all buses are rendered. Units use the sample time to recognise one
    // render cycle, so every bus of a block must see the same stamp.
    timeStamp.mSampleTime += frames;
    // An output beyond the audio channels carries the latency in samples as a constant signal.
    // Comparing the first sample is enough to detect a change and avoids refilling each block.
    if (audioOutputCount < numSampleOut && frames > 0) {
        double* latency = sampleOutput(audioOutputCount);
        if (latency[0] != latencySamples) std::fill(latency, latency + frames, latencySamples);
    }
}

// The unit calls this while AudioUnitRender runs, to pull the input of one bus. It converts the
// module's double samples to the unit's float buffers, using the same bus-to-pin scheme as
// process().
OSStatus DorvelAU::renderInputCallback(void* object, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                                       uint32_t bus, uint32_t frames, AudioBufferList* data) {
    auto* module = static_cast<DorvelAU*>(object);
    if (module == nullptr || data == nullptr) return paramErr;
    if (bus < module->inputBusTable.size() && module->dspInfo != nullptr) {
        const BusChannels channels = module->inputBusTable[bus];
        // Bounded by the list's buffers, each buffer's size, the block and a null pointer: the
        // unit's request may exceed any of them.
        const uint32_t count = std::min(channels.count, data->mNumberBuffers);
        const uint32_t limit = std::min(frames, module->dspInfo->blockSize);
        for (uint32_t i = 0; i < count; ++i) {
            AudioBuffer& buffer = data->mBuffers[i];
            const uint32_t pin = channels.first + i;
            if (buffer.mData == nullptr || pin >= module->numSampleIn) continue;
            // Samples are 4-byte floats: a request for 1024 frames with a block of 512 and a
            // 1024-byte buffer yields 256.
            const uint32_t n = std::min(limit, buffer.mDataByteSize / 4);
            const double* in = module->sampleInput(pin);
            auto* out = static_cast<float*>(buffer.mData);
            vdsp::narrowSamples(in, out, n);
        }
    }
    // With no audio input connected, the silence flag lets the unit skip work on input it knows to
    // be empty.
    if (flags != nullptr && module->connectedAudioInputs.load(std::memory_order_relaxed) == 0)
        *flags = kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

namespace {

// Full length in bytes, status included. Channel messages are told apart by the high nibble, so
// 0x93 counts as a note-on with 3 bytes; system messages need the whole byte, and the rest of
// them, such as clock 0xF8, take 1.
uint32_t messageLength(uint8_t status) {
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 3;
    case 0xC0: case 0xD0: return 2;
    default: break;
    }
    switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
    }
}

}  // namespace

OSStatus DorvelAU::midiOutputCallback(void* object, const AudioTimeStamp*, uint32_t output,
                                      const AUMIDIPacketList* packets) {
    auto* module = static_cast<DorvelAU*>(object);
    if (module == nullptr || output >= module->numMidiOut || output >= module->midiOutputs.size()) return paramErr;
    if (packets == nullptr) return noErr;
    std::vector<MIDIEvent>& list = module->midiOutputs[output];
    const double rate = module->dspInfo != nullptr ? module->dspInfo->sampleRate : 44100.0;
    uint64_t blockStart = 0;
    if (DeviceManager* devices = DeviceManager::existingInstance()) blockStart = devices->getBlockStartTime(module->getContext());
    // Packets have variable length, so the list is walked as bytes: 8 for the time stamp, 2 for
    // the length, then the data. A packet with 3 data bytes takes 13, which leaves the next one
    // unaligned; hence memcpy and not a pointer cast.
    const auto* packet = reinterpret_cast<const uint8_t*>(&packets->packet[0]);
    for (uint32_t p = 0; p < packets->numPackets; ++p) {
        uint64_t stamp = 0;
        uint16_t length = 0;
        std::memcpy(&stamp, packet, 8);
        std::memcpy(&length, packet + 8, 2);
        const uint8_t* bytes = packet + 10;
        const uint32_t size = std::min<uint32_t>(length, 256);
        uint32_t at = 0;
        while (at < size) {
            const uint8_t status = bytes[at];
            if ((status & 0x80) == 0) {
                while (at < size && (bytes[at] & 0x80) == 0) ++at;  // running status is skipped
                continue;
            }
            // Adding only within the reserved capacity keeps push_back from allocating on the
            // audio thread. When the list is full, events are dropped but parsing goes on.
            if (list.size() < list.capacity()) {
                MIDIEvent event;
                event.status = status;
                event.data1 = at + 1 < size ? bytes[at + 1] : 0;
                event.data2 = at + 2 < size ? bytes[at + 2] : 0;
                event.sampleOffset = static_cast<int32_t>(static_cast<uint32_t>(stamp));
                // Converts the offset in samples to nanoseconds and adds the block's start: stamp
                // 441 at 44100 Hz adds 10,000,000. Without a device manager, the time counts from
                // 0.
                event.reserved1 = blockStart + static_cast<uint64_t>(static_cast<double>(stamp) * 1e9 / rate);
                list.push_back(event);
            }
            // System exclusive has no fixed length, so it is skipped up to the next byte with the
            // high bit set.
            if (status == 0xF0) {
                ++at;
                while (at < size && (bytes[at] & 0x80) == 0) ++at;
            } else {
                // May step past size for a truncated message. That only ends the loop, since the
                // next packet is located from size and not from at.
                at += messageLength(status);
            }
        }
        packet = bytes + size;  // packets follow each other directly
    }
    return noErr;
}

// The idle side posts the announcement's events.
DorvelAU* DorvelAU::syncCaller(void* object) {
    auto* module = static_cast<DorvelAU*>(object);
    // The exchange lets only the first sync call through, so the announcement is requested once
    // however often the unit asks. The flag is all the audio thread sets.
    if (module != nullptr && !module->syncAnnounced.exchange(true, std::memory_order_relaxed))
        module->syncAnnouncePending.store(true, std::memory_order_release);
    return module;
}

OSStatus DorvelAU::getBeatAndTempo(void* object, double* beat, double* tempo) {
    DorvelAU* module = syncCaller(object);
    if (module == nullptr) return paramErr;
    const TransportInfo* info = module->getSyncSource() != nullptr ? module->getSyncInfo() : nullptr;
    // Without a sync source the unit gets a resting beat 0 at 120 bpm and a success code. Any
    // output pointer may be null when the unit does not want that value.
    if (beat != nullptr) *beat = info != nullptr ? info->ppqPos : 0.0;
    if (tempo != nullptr) *tempo = info != nullptr ? info->tempo : 120.0;
    return noErr;
}

OSStatus DorvelAU::getMusicalTimeLocation(void* object, uint32_t* samplesToNextBeat, float* numerator,
                                          uint32_t* denominator, double* downBeat) {
    DorvelAU* module = syncCaller(object);
    if (module == nullptr) return paramErr;
    const TransportInfo* info = module->getSyncSource() != nullptr ? module->getSyncInfo() : nullptr;
    if (info == nullptr) {
        if (samplesToNextBeat != nullptr) *samplesToNextBeat = 0;
        if (numerator != nullptr) *numerator = 4.0f;
        if (denominator != nullptr) *denominator = 4;
        if (downBeat != nullptr) *downBeat = 0.0;
        return noErr;
    }
    if (samplesToNextBeat != nullptr) {
        // Bar length in quarter notes: 7/8 gives 3.5. A zero denominator or an unusable result
        // falls back to 4.
        double bar = info->timeSigDenominator != 0 ? info->timeSigNumerator * 4.0 / info->timeSigDenominator : 0.0;
        if (!(bar > 0.0)) bar = 4.0;
        // The next beat is the next whole quarter or the bar's end, whichever is nearer. In 7/8
        // from bar start 0 at position 3.25, the bar ends at 3.5, before 4; at 120 bpm and 48000
        // Hz the remaining 0.25 is 6000 samples. Exactly on a beat the result is 0.
        const double boundary = std::min(info->barStartPos + bar, std::ceil(info->ppqPos));
        const double rate = module->dspInfo != nullptr ? module->dspInfo->sampleRate : 44100.0;
        const double samples = info->tempo > 0.0 ? (boundary - info->ppqPos) * rate / (info->tempo / 60.0) : 0.0;
        *samplesToNextBeat = samples > 0.0 && samples < 4294967295.0 ? static_cast<uint32_t>(samples) : 0;
    }
    if (numerator != nullptr) *numerator = static_cast<float>(info->timeSigNumerator);
    if (denominator != nullptr) *denominator = static_cast<uint32_t>(info->timeSigDenominator);
    if (downBeat != nullptr) *downBeat = info->barStartPos;
    return noErr;
}

OSStatus DorvelAU::getTransportState(void* object, uint8_t* playing, uint8_t* changed, double* sample,
                                     uint8_t* cycling, double* cycleStart, double* cycleEnd) {
    DorvelAU* module = syncCaller(object);
    if (module == nullptr) return paramErr;
    const TransportInfo* info = module->getSyncSource() != nullptr ? module->getSyncInfo() : nullptr;
    // Unlike the two callbacks above, this one reports an error when there is no transport,
    // instead of inventing a stopped one.
    if (info == nullptr) return kAudioUnitErr_CannotDoInCurrentContext;
    if (playing != nullptr) *playing = info->playing != 0;
    if (changed != nullptr) *changed = info->transportChanged != 0;
    if (sample != nullptr) *sample = info->samplePos;
    if (cycling != nullptr) *cycling = info->cycleActive != 0;
    // Cycle bounds are written only while cycling is active; otherwise the caller's variables keep
    // their values.
    if (info->cycleActive != 0) {
        if (cycleStart != nullptr) *cycleStart = info->cycleStartPos;
        if (cycleEnd != nullptr) *cycleEnd = info->cycleEndPos;
    }
    return noErr;
}

}  // namespace quorel
