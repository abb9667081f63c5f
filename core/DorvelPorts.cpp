// Ports of a module: descriptors, buffers sized from the DSP settings, cable entries and
// connection counts. Everything here runs while the audio thread is kept out of the module.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/InstanceEvent.h"

namespace quorel {

namespace {

// Room for a dense block of events per list (10 KiB of MIDI records), so the audio thread does not
// grow a list in practice; a list that still outgrows it keeps the larger capacity afterwards.
constexpr size_t reservedEvents = 256;

// Creation order of the kinds; channelIds run through them in this order.
constexpr int32_t creationOrder[] = {portSample, portMIDI, portFrequency, portMagnitude, portDiscrete};

// Each stem ends in a space, because portName puts the number right behind it.
const char* nameStem(int32_t kind, bool output) {
    switch (kind) {
        case portSample: return output ? "Sample Output Channel " : "Sample Input Channel ";
        case portMIDI: return output ? "MIDI Output Port " : "MIDI Input Port ";
        case portFrequency: return output ? "Frequency Output Channel " : "Frequency Input Channel ";
        case portMagnitude: return output ? "Magnitude Output Port " : "Magnitude Input Channel ";
        default: return output ? "Discrete Output Port " : "Discrete Input Port ";
    }
}

// Names count from 1 while indices count from 0: index 0 gives "MIDI Input Port 1". The buffer
// holds 62 characters and the terminator; longer text is cut there, number included.
std::string portName(const std::string& stem, uint32_t index) {
    char text[63];
    std::snprintf(text, sizeof text, "%s%d", stem.c_str(), static_cast<int>(index + 1));
    return text;
}

// A zeroed block starting on a cache line, so that vector loads and stores of whole ports do
// not straddle lines, in the huge-page arena with the modules (released with freeBlock); a failed
// allocation is logged with the table's message.
template <typename T>
T* allocateZeroed(size_t count, const char* failure, bool& failed) {
    // No ports of a kind is not a failure: null comes back and failed stays as it was.
    if (count == 0) return nullptr;
    // Dividing instead of multiplying keeps the size check itself from overflowing.
    void* block = count <= SIZE_MAX / sizeof(T) ? hugePages::allocateOrNull(count * sizeof(T)) : nullptr;
    if (block == nullptr) {
        logError() << failure;
        failed = true;
        return nullptr;
    }
    std::memset(block, 0, count * sizeof(T));
    return static_cast<T*>(block);
}

// Points one pointer per port (sample) or per port and frame (spectral) into a block.
template <typename T, typename Allocator>
void pointInto(std::vector<T*, Allocator>& table, T* block, size_t entries, size_t stride) {
    // A null block leaves the table empty, so loops over the table's size do nothing. With a
    // stride of 512, entry 2 points at block + 1024.
    table.clear();
    if (block == nullptr) return;
    table.resize(entries);
    for (size_t i = 0; i < entries; ++i) table[i] = block + i * stride;
}

// Swapping with a temporary gives the memory back, where clear() would keep the capacity.
template <typename T, typename Allocator>
void releaseList(std::vector<T, Allocator>& list) {
    std::vector<T, Allocator>().swap(list);
}

// Sets the pointer to null as well, so that clearChannels, which tests it, cannot write to a
// released block.
template <typename T>
void freeBlock(T*& block) {
    hugePages::release(block);
    block = nullptr;
}

}  // namespace

std::atomic<uint64_t> Dorvel::wiringEpoch{1};

// ---------------------------------------------------------------------------------------------
// Creating and freeing ports

bool Dorvel::createChannels() {
    // Starting from nothing lets this be called again on a module that already has ports. It also
    // means that a refusal below leaves the module with no ports and not ready.
    freeChannels();
    if (dspInfo == nullptr) {
        logError() << "createChannels: no DSP settings for " << getName() << " - " << typeId;
        return false;
    }
    // Checked before the counts enter the size products below; one kind over the limit refuses the
    // whole module.
    for (uint32_t count : {numSampleIn, numSampleOut, numMidiIn, numMidiOut, numMagIn, numMagOut, numFreqIn,
                           numFreqOut, numDiscreteIn, numDiscreteOut}) {
        if (count > maxPortsPerKind) {
            logError() << "createChannels: " << count << " ports of one kind refused for " << getName() << " - "
                       << typeId;
            return false;
        }
    }

    // Inputs and outputs are paired by index as far as both exist: with 2 inputs and 4 outputs the
    // count is 2, and bypassChannels silences outputs 2 and 3.
    passThroughCounts[portSample] = std::min(numSampleIn, numSampleOut);
    passThroughCounts[portMIDI] = std::min(numMidiIn, numMidiOut);
    passThroughCounts[portMagnitude] = std::min(numMagIn, numMagOut);
    passThroughCounts[portFrequency] = std::min(numFreqIn, numFreqOut);
    passThroughCounts[portDiscrete] = std::min(numDiscreteIn, numDiscreteOut);

    portBlockSize = dspInfo->blockSize;
    portBins = dspInfo->numBins;
    portFrames = dspInfo->framesPerBlock;
    const double rate = dspInfo->sampleRate;
    // Gives a half-life of a tenth of a second whatever the block size: 480 samples at 48000 Hz
    // make an exponent of 0.1 and a factor of about 0.933, and ten such blocks halve the value. A
    // rate of zero gives 1, no decay, and avoids the division.
    meterDecay = rate > 0.0 ? std::pow(0.5, 10.0 * portBlockSize / rate) : 1.0;
    meterBlockTime = rate > 0.0 ? portBlockSize / rate : 0.0;

    bool failed = false;
    try {
        // Inputs and outputs are numbered separately. With two sample inputs and one MIDI input
        // the channelIds are 0, 1 and 2, while the MIDI port has indexInKind 0.
        for (bool output : {false, true}) {
            std::vector<ChannelInfo>& ports = output ? outputPorts : inputPorts;
            size_t total = 0;
            for (int32_t kind : creationOrder) total += getPortCount(output ? portOutput : portInput, kind);
            ports.reserve(total);
            for (int32_t kind : creationOrder) {
                const uint32_t count = getPortCount(output ? portOutput : portInput, kind);
                if (count == 0) continue;
                const std::string stem = translate(nameStem(kind, output));
                for (uint32_t n = 0; n < count; ++n) {
                    ChannelInfo port;
                    // The id is the position in the vector, and getPort indexes by it, so ports
                    // must not be reordered or removed singly.
                    port.channelId = static_cast<uint32_t>(ports.size());
                    port.kind = kind;
                    port.indexInKind = n;
                    port.name = portName(stem, n);
                    ports.push_back(std::move(port));
                }
            }
        }

        const size_t block = portBlockSize;
        const size_t frameSize = portBins;
        const size_t frames = portFrames;

        // The two block tables every block reads, one after the other in the arena.
        sampleInputs.assign(numSampleIn, dspInfo->silentBlock);
        m_sampleOut.reserve(numSampleOut);
        // The ports of a kind share one block, port after port: two inputs of 512 samples take
        // 1024 doubles, the second starting at 512.
        sampleInStorage = allocateZeroed<double>(numSampleIn * block, "BAD m_sampleIn ALLOC!", failed);
        pointInto(m_sampleIn, sampleInStorage, numSampleIn, block);
        sampleInputValues.assign(numSampleIn, 0.0);
        sampleInputMeters.assign(numSampleIn, MeterRecord{});
        midiInputs.resize(numMidiIn);
        // Reserved here so that filling the lists later need not allocate.
        for (auto& list : midiInputs) list.reserve(reservedEvents);
        midiInputActivity.assign(numMidiIn, MIDIChannelActivity{});
        // Spectral tables hold one entry per port and frame, port by port. With 4 frames of 513
        // bins, port 1 frame 2 is entry 1 * 4 + 2 = 6 and starts at float 3078.
        frequencyInStorage = allocateZeroed<float>(numFreqIn * frames * frameSize, "BAD m_frequencyIn ALLOC!", failed);
        pointInto(m_frequencyIn, frequencyInStorage, numFreqIn * frames, frameSize);
        frequencyInputs.assign(numFreqIn * frames, dspInfo->silentFrame);
        magnitudeInStorage = allocateZeroed<float>(numMagIn * frames * frameSize, "BAD m_magnitudeIn ALLOC!", failed);
        pointInto(m_magnitudeIn, magnitudeInStorage, numMagIn * frames, frameSize);
        magnitudeInputs.assign(numMagIn * frames, dspInfo->silentFrame);
        discreteInputs.resize(numDiscreteIn);
        for (auto& list : discreteInputs) list.reserve(reservedEvents);
        discreteInputLatches.assign(numDiscreteIn, DiscreteEvent::makeNoEvent());
        // These two lists get their reserve only with two or more discrete inputs, when there is
        // something to merge.
        if (numDiscreteIn > 1) {
            mergedDiscreteInputs.reserve(reservedEvents);
            discreteTimeSlices.reserve(reservedEvents);
        }
        // Only cables into MIDI or discrete inputs pass through the scratch lists. Unused
        // reserves would spread the modules over many more memory pages, which costs every pull.
        if (numMidiIn > 0) scratchMIDI.reserve(reservedEvents);
        if (numDiscreteIn > 0) scratchDiscrete.reserve(reservedEvents);

        sampleOutStorage = allocateZeroed<double>(numSampleOut * block, "BAD m_sampleOut ALLOC!", failed);
        pointInto(m_sampleOut, sampleOutStorage, numSampleOut, block);
        sampleOutputValues.assign(numSampleOut, 0.0);
        sampleOutputMeters.assign(numSampleOut, MeterRecord{});
        midiOutputs.resize(numMidiOut);
        for (auto& list : midiOutputs) list.reserve(reservedEvents);
        midiOutputActivity.assign(numMidiOut, MIDIChannelActivity{});
        frequencyOutStorage =
            allocateZeroed<float>(numFreqOut * frames * frameSize, "BAD m_frequencyOut ALLOC!", failed);
        pointInto(m_frequencyOut, frequencyOutStorage, numFreqOut * frames, frameSize);
        magnitudeOutStorage =
            allocateZeroed<float>(numMagOut * frames * frameSize, "BAD m_magnitudeOut ALLOC!", failed);
        pointInto(m_magnitudeOut, magnitudeOutStorage, numMagOut * frames, frameSize);
        discreteOutputs.resize(numDiscreteOut);
        for (auto& list : discreteOutputs) list.reserve(reservedEvents);

        // One pointer per frame, enough for the frames of a single spectral port.
        scratchMagnitudeFrames.assign(frames, nullptr);
        scratchFrequencyFrames.assign(frames, nullptr);
    } catch (const std::bad_alloc&) {
        // The vectors report lack of memory by throwing, the blocks through the flag. Both end in
        // failed, so the caller gets false and no exception; what was already built stays until
        // freeChannels.
        logError() << "createChannels: out of memory for " << getName() << " - " << typeId;
        failed = true;
    }

    // Unconnected inputs read the shared silence; without it the module cannot run.
    const bool hasSpectral = numFreqIn + numMagIn > 0;
    // Only kinds the module has inputs for are checked: one without sample inputs runs without a
    // silent block.
    if ((numSampleIn > 0 && dspInfo->silentBlock == nullptr) || (hasSpectral && dspInfo->silentFrame == nullptr)) {
        logError() << "createChannels: DSP settings without silent buffers for " << getName();
        failed = true;
    }
    // Set once the tables are complete; while it is false bypassChannels leaves the buffers alone.
    buffersReady = !failed;
    wiringChanged();
    nameChannels();
    return buffersReady;
}

// Takes down buffers, tables and descriptors together. The cables list is not touched, so it
// outlasts the ports when they are created anew.
void Dorvel::freeChannels() {
    // The flag falls and the wiring change is announced before the first block is released, so
    // ready does not stand over freed memory.
    buffersReady = false;
    wiringChanged();
    freeBlock(sampleInStorage);
    freeBlock(sampleOutStorage);
    freeBlock(magnitudeInStorage);
    freeBlock(magnitudeOutStorage);
    freeBlock(frequencyInStorage);
    freeBlock(frequencyOutStorage);
    // The tables point into the blocks released above and must go with them.
    releaseList(m_sampleIn);
    releaseList(sampleInputs);
    releaseList(sampleInputValues);
    releaseList(sampleInputMeters);
    releaseList(midiInputs);
    releaseList(midiInputActivity);
    releaseList(m_magnitudeIn);
    releaseList(magnitudeInputs);
    releaseList(m_frequencyIn);
    releaseList(frequencyInputs);
    releaseList(discreteInputs);
    releaseList(discreteInputLatches);
    releaseList(mergedDiscreteInputs);
    releaseList(discreteTimeSlices);
    releaseList(m_sampleOut);
    releaseList(sampleOutputValues);
    releaseList(sampleOutputMeters);
    releaseList(midiOutputs);
    releaseList(midiOutputActivity);
    releaseList(m_magnitudeOut);
    releaseList(m_frequencyOut);
    releaseList(discreteOutputs);
    releaseList(scratchMIDI);
    releaseList(scratchDiscrete);
    releaseList(scratchMagnitudeFrames);
    releaseList(scratchFrequencyFrames);
    // The descriptor vectors keep their storage, so re-created ports land where they were.
    inputPorts.clear();
    outputPorts.clear();
}

// Rebuilds the ports for new settings, as block size, bins and frames decide the buffer sizes.
// Null settings are refused before anything is freed.
bool Dorvel::setDSPInfo(DSPInfo* settings) {
    if (settings == nullptr) {
        logError() << "setDSPInfo: no DSP settings for " << getName() << " - " << typeId;
        return false;
    }
    // Copies, because freeChannels clears the descriptors and the connection counts with them.
    const std::vector<ChannelInfo> oldInputs = inputPorts;
    const std::vector<ChannelInfo> oldOutputs = outputPorts;
    freeChannels();
    dspInfo = settings;
    const bool created = createChannels();
    // Counts go back by position. Both sizes are tested because a refused createChannels leaves no
    // ports at all.
    for (size_t i = 0; i < inputPorts.size() && i < oldInputs.size(); ++i)
        inputPorts[i].connectionCount = oldInputs[i].connectionCount;
    for (size_t i = 0; i < outputPorts.size() && i < oldOutputs.size(); ++i)
        outputPorts[i].connectionCount = oldOutputs[i].connectionCount;
    // Announced again, since createChannels did so while the counts were still zero.
    wiringChanged();
    // Called after a failed creation too, so an implementation cannot take the buffers as ready.
    dspInfoChanged();
    return created;
}

// ---------------------------------------------------------------------------------------------
// Clearing and bypassing

void Dorvel::clearChannels(bool outputs, int32_t kind) {
    // The range test relies on the kinds being numbered from portSample up to portAllKinds.
    if (kind < portSample || kind > portAllKinds) return;
    const bool all = kind == portAllKinds;
    if (all || kind == portSample) {
        double* block = outputs ? sampleOutStorage : sampleInStorage;
        const size_t count = outputs ? m_sampleOut.size() : m_sampleIn.size();
        // One call covers the ports because they lie back to back: 2 ports of 512 doubles are 8192
        // bytes.
        if (block) std::memset(block, 0, count * portBlockSize * sizeof(double));
    }
    // Clearing keeps each list's capacity, so the next block can fill it without allocating.
    if (all || kind == portMIDI)
        for (auto& list : outputs ? midiOutputs : midiInputs) list.clear();
    if (all || kind == portMagnitude) {
        float* block = outputs ? magnitudeOutStorage : magnitudeInStorage;
        // The table already has a row per port and frame, so portFrames must not be multiplied in
        // again.
        const size_t frameCount = outputs ? m_magnitudeOut.size() : m_magnitudeIn.size();
        if (block) std::memset(block, 0, frameCount * portBins * sizeof(float));
    }
    if (all || kind == portFrequency) {
        float* block = outputs ? frequencyOutStorage : frequencyInStorage;
        const size_t frameCount = outputs ? m_frequencyOut.size() : m_frequencyIn.size();
        if (block) std::memset(block, 0, frameCount * portBins * sizeof(float));
    }
    if (all || kind == portDiscrete)
        for (auto& list : outputs ? discreteOutputs : discreteInputs) list.clear();
}

// Copies inputs to the outputs of the same index and empties the outputs that have no partner.
// With portAllKinds it calls itself once per kind.
void Dorvel::bypassChannels(int32_t kind) {
    if (kind == portAllKinds) {
        for (int32_t each = portSample; each < portKindCount; ++each) bypassChannels(each);
        return;
    }
    if (!buffersReady || kind < portSample || kind > portDiscrete) return;
    const uint32_t through = passThroughCounts[kind];
    switch (kind) {
        case portSample: {
            const size_t bytes = portBlockSize * sizeof(double);
            // memmove: a module cabled to itself reads its own output.
            for (size_t i = 0; i < m_sampleOut.size(); ++i) {
                // Copies from sampleInputs, the pointers actually in effect, not from m_sampleIn:
                // an unconnected input points at the shared silence there.
                if (i < through)
                    std::memmove(m_sampleOut[i], sampleInputs[i], bytes);
                else
                    std::memset(m_sampleOut[i], 0, bytes);
            }
            break;
        }
        case portMagnitude:
        case portFrequency: {
            const bool magnitude = kind == portMagnitude;
            std::vector<float*>& out = magnitude ? m_magnitudeOut : m_frequencyOut;
            const std::vector<const float*>& in = magnitude ? magnitudeInputs : frequencyInputs;
            const size_t bytes = portBins * sizeof(float);
            // Rows run port by port on both sides, so row f is the same port and frame in each.
            // Two ports of 4 frames pass rows 0 to 7; later rows are zeroed.
            const size_t throughFrames = static_cast<size_t>(through) * portFrames;
            for (size_t f = 0; f < out.size(); ++f) {
                if (f < throughFrames)
                    std::memmove(out[f], in[f], bytes);
                else
                    std::memset(out[f], 0, bytes);
            }
            break;
        }
        case portMIDI:
            for (size_t i = 0; i < midiOutputs.size(); ++i) {
                // Emptied first, also for outputs without a partner, so that events of the last
                // block are not sent again.
                midiOutputs[i].clear();
                if (i < through) midiOutputs[i].insert(midiOutputs[i].end(), midiInputs[i].begin(), midiInputs[i].end());
            }
            break;
        case portDiscrete:
            for (size_t i = 0; i < discreteOutputs.size(); ++i) {
                discreteOutputs[i].clear();
                if (i < through)
                    discreteOutputs[i].insert(discreteOutputs[i].end(), discreteInputs[i].begin(),
                                              discreteInputs[i].end());
            }
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Port lookup

const std::vector<ChannelInfo>& Dorvel::getPorts(int32_t direction) const {
    // Anything but portOutput gives the inputs, which is why getPortNames and getPort test the
    // direction before calling.
    return direction == portOutput ? outputPorts : inputPorts;
}

// Appends copies in channelId order and leaves what the list already holds; a bad direction adds
// nothing.
void Dorvel::getPortNames(int32_t direction, int32_t kind, std::vector<ChannelInfo>& out) const {
    if (direction != portInput && direction != portOutput) return;
    for (const ChannelInfo& port : getPorts(direction))
        if (port.kind == kind) out.push_back(port);
}

// The pointer leads into the port vector, so it must not be kept across createChannels,
// freeChannels or setDSPInfo. An unknown id or direction gives null.
const ChannelInfo* Dorvel::getPort(int32_t direction, uint32_t channelId) const {
    if (direction != portInput && direction != portOutput) return nullptr;
    const std::vector<ChannelInfo>& ports = getPorts(direction);
    return channelId < ports.size() ? &ports[channelId] : nullptr;
}

// Reads the configured counts, not the descriptors, because createChannels needs them before any
// port exists.
uint32_t Dorvel::getPortCount(int32_t direction, int32_t kind) const {
    const bool output = direction == portOutput;
    switch (kind) {
        case portSample: return output ? numSampleOut : numSampleIn;
        case portMIDI: return output ? numMidiOut : numMidiIn;
        case portMagnitude: return output ? numMagOut : numMagIn;
        case portFrequency: return output ? numFreqOut : numFreqIn;
        case portDiscrete: return output ? numDiscreteOut : numDiscreteIn;
        default: return 0;
    }
}

uint32_t Dorvel::getPassThroughCount(int32_t kind) const {
    return kind >= portSample && kind < portKindCount ? passThroughCounts[kind] : 0;
}

// ---------------------------------------------------------------------------------------------
// Cables

void Dorvel::addCable(Dorvel* source, const LinkInfo& link) {
    const ChannelInfo* destination = getPort(portInput, link.listenerChannel);
    const ChannelInfo* origin = source ? source->getPort(portOutput, link.producerChannel) : nullptr;
    // Both ends must exist and be of one kind; a null source has no origin and is refused here
    // too.
    if (destination == nullptr || origin == nullptr || destination->kind != origin->kind) {
        logError() << "addCable refused for " << getName() << " - " << typeId << " : from " << link.producerId
                   << " " << link.producerChannel << " to " << link.listenerChannel;
        return;
    }
    CableEntry entry;
    entry.source = source;
    entry.destinationChannel = link.listenerChannel;
    entry.sourceChannel = link.producerChannel;
    // Equal cables are not filtered out, so adding one twice gives two entries. The port's
    // connection count is not touched here; channelConnectionOperation keeps it.
    cables.push_back(entry);
    wiringChanged();
    postInstanceEvent(InstanceEvent::modifiedMark);
}

// Removes the first entry that matches both channels and the source's uid, so of two equal cables
// one remains. The modified mark is posted even when nothing matched.
void Dorvel::removeCable(const LinkInfo& link) {
    for (auto entry = cables.begin(); entry != cables.end(); ++entry) {
        if (entry->destinationChannel == link.listenerChannel && entry->sourceChannel == link.producerChannel &&
            entry->source != nullptr && entry->source->getUID() == link.producerId) {
            cables.erase(entry);
            wiringChanged();
            break;
        }
    }
    postInstanceEvent(InstanceEvent::modifiedMark);
}

// Does nothing here. channelConnectionOperation calls it with change 0 when a port gets its first
// cable, and with 1 when a disconnect leaves it without any.
void Dorvel::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    (void)direction;
    (void)channelId;
    (void)change;
}

// Keeps a port's connection count: operation 0 connects, 1 disconnects. Anything else, or a
// channel that does not exist, is logged and changes nothing.
void Dorvel::channelConnectionOperation(int32_t direction, uint32_t channelId, int32_t operation) {
    if (direction != portInput && direction != portOutput) return;
    const bool output = direction == portOutput;
    std::vector<ChannelInfo>& ports = output ? outputPorts : inputPorts;
    if (channelId >= ports.size()) {
        logError() << (output ? "channelConnectionOperation.output" : "channelConnectionOperation.input")
                   << " ChannelId out of bounds! for " << getName() << " - " << typeId << " : " << channelId
                   << " but " << ports.size();
        return;
    }
    if (operation != 0 && operation != 1) {
        logError() << "channelConnectionOperation: unknown operation " << operation << " for " << getName();
        return;
    }
    ChannelInfo& port = ports[channelId];
    const int32_t before = port.connectionCount;
    wiringChanged();

    if (operation == 0) {
        port.connectionCount = before + 1;
        // From now on the port sums its cables into its own buffer, starting from silence.
        if (!output && before == 1) zeroOwnInput(port);
        // Only the step from 0 to 1 is reported; a second or third cable changes the count alone.
        if (before == 0) channelConnectionChanged(direction, channelId, 0);
        return;
    }

    // A disconnect on a port without cables is logged and the count held at 0 rather than going to
    // -1; the hook is still called.
    if (before < 1) {
        logError() << (output ? "output disconnect?!?!?" : "disconnect?!?!?");
        port.connectionCount = 0;
        channelConnectionChanged(direction, channelId, 1);
    } else {
        port.connectionCount = before - 1;
        if (port.connectionCount == 0) channelConnectionChanged(direction, channelId, 1);
    }
    if (!output) {
        // Back to the shared silence even if other cables remain, so the pointer cannot stay on
        // the buffer of the source just removed.
        resetEffectiveInput(port);
        // Zeroing is skipped in one case only: a departing module whose port has just lost its
        // last cable.
        if (!departing || port.connectionCount != 0) zeroOwnInput(port);
        // Evaluation empties the event lists only of inputs with cables: an input losing its
        // last one keeps nothing of its last block.
        if (port.connectionCount == 0) {
            if (port.kind == portMIDI && port.indexInKind < midiInputs.size()) midiInputs[port.indexInKind].clear();
            if (port.kind == portDiscrete && port.indexInKind < discreteInputs.size())
                discreteInputs[port.indexInKind].clear();
        }
    }
}

// Silences the port's own buffer, not the one it currently reads. MIDI and discrete ports have no
// such buffer and pass through untouched.
void Dorvel::zeroOwnInput(const ChannelInfo& port) {
    const uint32_t i = port.indexInKind;
    if (port.kind == portSample) {
        if (i < m_sampleIn.size()) std::memset(m_sampleIn[i], 0, portBlockSize * sizeof(double));
    } else if (port.kind == portMagnitude || port.kind == portFrequency) {
        std::vector<float*>& own = port.kind == portMagnitude ? m_magnitudeIn : m_frequencyIn;
        // Port 1 with 4 frames covers rows 4 to 7; 1ull makes the end a 64-bit product. The test
        // against the table's size keeps out rows that were not allocated.
        for (size_t f = static_cast<size_t>(i) * portFrames; f < (i + 1ull) * portFrames && f < own.size(); ++f)
            std::memset(own[f], 0, portBins * sizeof(float));
    }
}

// Moves only the pointers an input reads through and leaves its own buffer as it is. Without DSP
// settings there is no shared silence to point at, so they become null.
void Dorvel::resetEffectiveInput(const ChannelInfo& port) {
    const uint32_t i = port.indexInKind;
    if (port.kind == portSample) {
        if (i < sampleInputs.size()) sampleInputs[i] = dspInfo ? dspInfo->silentBlock : nullptr;
    } else if (port.kind == portMagnitude || port.kind == portFrequency) {
        std::vector<const float*>& effective = port.kind == portMagnitude ? magnitudeInputs : frequencyInputs;
        for (size_t f = static_cast<size_t>(i) * portFrames; f < (i + 1ull) * portFrames && f < effective.size(); ++f)
            effective[f] = dspInfo ? dspInfo->silentFrame : nullptr;
    }
}

}  // namespace quorel
