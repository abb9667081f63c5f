// The plug-in device's duplex callback: one engine block of the whole patch on the host's
// audio thread. It never blocks (the graph lock is only try-locked), never allocates beyond
// the growth of the MIDI lists and lets no exception out.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <type_traits>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "base/SharedRandom.h"
#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "plugin/PluginDevice.h"

#include "base/SharedRandom.h"
#include "engine/PluginHostInterface.h"
#include "platform/vdsp/BlockKernels.h"

namespace quorel {

namespace {

// Stable by sample offset without a temporary buffer: host and patch MIDI arrive nearly sorted.
void sortByOffset(std::vector<MIDIEvent>& events) {
    // Insertion sort: each event moves left past the events with a greater offset. A list already
    // in order costs one comparison per event; a reversed one costs quadratic time.
    for (size_t i = 1; i < events.size(); ++i) {
        const MIDIEvent moving = events[i];
        size_t j = i;
        // The strict comparison keeps events of equal offset in arrival order: offsets 5, 9, 5, 7
        // become 5, 5, 7, 9 with the first 5 still in front. With >= a note-off and note-on at the
        // same sample could change places.
        while (j > 0 && events[j - 1].sampleOffset > moving.sampleOffset) {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}


}  // namespace

void PluginDevice::duplexCallback(float** inputs, float** outputs, int32_t sampleCount,
                                  const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                                  const TransportInfo& transport) {
    // The host's pointer arrays carry no length of their own, so the current channel counts go
    // along with them.
    runCallback(BlockPieces<float>::whole(inputs, sampleCount, static_cast<int32_t>(inputsCurrent)),
                BlockPieces<float>::whole(outputs, sampleCount, static_cast<int32_t>(outputsCurrent)), sampleCount,
                midiIn, midiOut, transport);
}

void PluginDevice::duplexCallbackDouble(double** inputs, double** outputs, int32_t sampleCount,
                                        const std::vector<HostMidiEvent>& midiIn,
                                        std::vector<HostMidiEvent>& midiOut, const TransportInfo& transport) {
    // Doubles take the same path as floats, but with T = double the input can be read, and an
    // output summed, directly in the host's memory.
    runCallback(BlockPieces<double>::whole(inputs, sampleCount, static_cast<int32_t>(inputsCurrent)),
                BlockPieces<double>::whole(outputs, sampleCount, static_cast<int32_t>(outputsCurrent)), sampleCount,
                midiIn, midiOut, transport);
}

void PluginDevice::duplexCallbackPieces(const BlockPieces<float>& inputs, const BlockPieces<float>& outputs,
                                        int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                                        std::vector<HostMidiEvent>& midiOut, const TransportInfo& transport) {
    // The block already comes as head and tail pieces with its own channel counts, so it is handed
    // on as it is.
    runCallback(inputs, outputs, sampleCount, midiIn, midiOut, transport);
}

void PluginDevice::duplexCallbackPieces(const BlockPieces<double>& inputs, const BlockPieces<double>& outputs,
                                        int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                                        std::vector<HostMidiEvent>& midiOut, const TransportInfo& transport) {
    runCallback(inputs, outputs, sampleCount, midiIn, midiOut, transport);
}

// Runs the block in a fixed order: checks that need no lock, the try-lock, host values and
// transport, input, then the pulls for audio, latency and MIDI. Each early return silences the
// outputs first, and midiOut gains nothing on those paths.
template <typename T>
void PluginDevice::runCallback(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t n,
                               const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                               const TransportInfo& transport) {
    const void* address = instance;
    // The exchange lets just one block take the flag, however often onPlay set it before. It comes
    // ahead of the play-state checks, so a block that is then silenced still uses it up.
    if (firstCallback.exchange(false, std::memory_order_acq_rel)) {
        // Dorvel's own random source: the C library's belongs to the host and its other plug-ins.
        seedSharedRandom(static_cast<uint64_t>(std::time(nullptr)));
        firstCallbackToLog.store(true, std::memory_order_release);
    }
    if (!isPlaying() || isHalted() || instance == nullptr) {
        silencePieces(outputs, n);
        return;
    }
    DSPInfo* settings = getDSPInfo();
    if (settings == nullptr) {
        silencePieces(outputs, n);
        return;
    }
    // The instance and the DSP settings disagree on the block length. The event asks for the
    // instance's length at the settings' sample rate. Setting halted makes later blocks leave at
    // the check above, so the request is not pushed again for each block.
    if (instance->blockSize != static_cast<int32_t>(settings->blockSize)) {
        logError() << address << " dsp mismatch!! client: " << instance->blockSize << " dorvel: " << settings->blockSize;
        InstanceEvent event(InstanceEvent::dspChangeRequest, getUID());
        event.payload.dsp.sampleRate = static_cast<int32_t>(settings->sampleRate);
        event.payload.dsp.blockSize = instance->blockSize;
        instance->pushEvent(InstanceEvent::dspChangeRequest, &event);
        halted.store(true, std::memory_order_release);
        silencePieces(outputs, n);
        return;
    }
    // Every buffer of the patch is one engine block long: another length (a short host block in
    // direct mode) would run past the host's buffers or leave part of them stale.
    const bool buffersMissing = usableInputs() > 0 && inputStorage == nullptr;
    // With an engine block of 512, a host block of 100 gives 100 samples of silence and runs
    // nothing in the patch. A missing input buffer matters only when there are usable inputs.
    if (n != static_cast<int32_t>(settings->blockSize) || buffersMissing || accumulator.size() < settings->blockSize) {
        silencePieces(outputs, n);
        return;
    }

    MutexOLD* graphLock = instance->getGraphLock();
    if (graphLock == nullptr || !graphLock->tryLock()) {
        logError() << "PluginDevice m_inst->GraphTryLock() FAILED!! BIG graph operation taking place";
        // Silence rather than whatever the host left in its buffers (often its own input).
        silencePieces(outputs, n);
        return;
    }
    inCallback.store(true, std::memory_order_release);
    // This one start time serves both the device manager's framing and the load measure at the
    // end, so the load covers all work done under the lock.
    const uint64_t startNanos = blockClock.now();

    DeviceManager* devices = DeviceManager::existingInstance();
    if (devices == nullptr || !devices->isPlaying(instance, false)) {
        logError() << address << " Plugin DuplexCallback after stop!!!";
        graphLock->unlock();
        inCallback.store(false, std::memory_order_release);
        silencePieces(outputs, n);
        return;
    }

    bool failed = false;
    bool framing = false;  // between beginProcessBlock and endProcessBlock
    try {
        // Values the host set before this block act in it.
        applyRelayedHostParameters();
        // The assignment below replaces the whole struct, serial included, so the device's own
        // serial is set aside first and put back after it.
        TransportInfo& own = getTransportInfo();
        const int32_t serial = own.serial;  // names this source, not the host's transport
        own = transport;
        own.serial = serial;
        devices->beginProcessBlock(instance, startNanos);
        framing = true;
        // Input has to be taken before any output is written: a host may pass the same buffers for
        // both, and writeHostOutputs would then destroy the input before the patch had read it.
        if (inputsCurrent > 0 && outputsCurrent > 0) takeHostInput(inputs, outputs, n);
        takeHostMidi(midiIn, n, settings->sampleRate);
        // Read once, after beginProcessBlock, and given to each pull of this block, so that audio,
        // latency and MIDI all ask for the same cycle.
        const int64_t cycle = static_cast<int64_t>(devices->getBlockCounter(instance));
        // The compiled pull, when it was worked out for the wiring as it is; the same pulls otherwise.
        const EvaluationSchedule* schedule = schedules.acquire();
        // Segments are addressed by number: host outputs first, then MIDI pins. With 2 usable
        // outputs and 1 MIDI pin there must be 3, and MIDI runs segment 2. A schedule with another
        // count would be indexed wrongly, so the cables are walked instead.
        if (schedule != nullptr && (!schedule->isCurrent() || schedule->getSegmentCount() != scheduleSegments()))
            schedule = nullptr;
        writeHostOutputs(outputs, n, cycle, schedule);
        if (latencyVariant) reportLatencyInputs(cycle);
        sendMidiToHost(midiOut, cycle, schedule);
        // Let go only after sendMidiToHost, its last user. This also pairs with acquire when the
        // schedule was found out of date and the local pointer set to null.
        schedules.release();
        // Cleared before the call, so that if endProcessBlock itself throws, the failure path
        // below does not call it a second time.
        framing = false;
        devices->endProcessBlock(instance);
    } catch (const std::exception& failure) {
        // Only the failure that finds the device not yet halted sets the flag and pushes the
        // event. Later callbacks then end in silence at the halted check near the top.
        if (!isHalted()) {
            halted.store(true, std::memory_order_release);
            pushAudioFailure();
            logError() << "std::exception(" << failure.what() << ") in audio thread setting crashed flag";
        }
        logError() << "std::exception in host audio thread:" << failure.what();
        failed = true;
    } catch (...) {
        failed = true;
        if (!isHalted()) {
            halted.store(true, std::memory_order_release);
            pushAudioFailure();
            logError() << "unknown exception in audio thread setting crashed flag";
        }
        logError() << "Unknown exception in host audio thread!!!";
    }
    if (failed) {
        // The schedule is let go, the block's framing ends (it gives the host's thread its own
        // floating-point control back), and what the block left in the outputs is no output of
        // the patch.
        schedules.release();
        // True only when the exception came between the two framing calls. The inner try keeps a
        // second exception from reaching the host and from skipping the unlock below.
        if (framing) {
            try {
                devices->endProcessBlock(instance);
            } catch (...) {
                logError() << "endProcessBlock failed after a failed block";
            }
        }
        silencePieces(outputs, n);
    }

    // Reached after good and failed blocks alike, and still under the graph lock, so the smoothed
    // load is updated by one block at a time.
    measureLoad(startNanos);
    graphLock->unlock();
    inCallback.store(false, std::memory_order_release);
}

// Float and double are the two sample types a host block can have. The conversions below choose
// between these two alone, so a third type would need branches of its own.
template void PluginDevice::runCallback<float>(const BlockPieces<float>&, const BlockPieces<float>&, int32_t,
                                               const std::vector<HostMidiEvent>&, std::vector<HostMidiEvent>&,
                                               const TransportInfo&);
template void PluginDevice::runCallback<double>(const BlockPieces<double>&, const BlockPieces<double>&, int32_t,
                                                const std::vector<HostMidiEvent>&, std::vector<HostMidiEvent>&,
                                                const TransportInfo&);

template <typename T>
void PluginDevice::takeHostInput(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t n) {
    // Inputs that were created but are not usable now keep the null set by the fill below, which
    // marks them as having no host channel.
    const uint32_t channels = usableInputs();
    std::fill(currentInputChannels.begin(), currentInputChannels.end(), nullptr);
    // Samples 0 to split - 1 lie in the head and the rest in the tail. For n = 512, a split of 200
    // means 200 and 312 samples; a split of 600 is cut to 512 and leaves no tail.
    const int32_t split = std::min(inputs.split, n);
    // A whole double block is read where the host keeps it, unless the outputs are the same
    // buffers (the patch would overwrite what it still reads) or it is not on a vector boundary.
    const bool readWhereKept = split == n && inputs.head != nullptr && outputs.head != nullptr &&
                               !(outputs.channels > 0 && inputs.headOf(0) == outputs.headOf(0));
    for (uint32_t i = 0; i < channels; ++i) {
        // The host may hand over fewer channels than are usable. The missing ones get null pieces,
        // which take turns into silence, so the patch never reads an old block there.
        const bool given = static_cast<int32_t>(i) < inputs.channels;
        const T* head = given ? inputs.headOf(static_cast<int32_t>(i)) : nullptr;
        const T* tail = given && split < n ? inputs.tailOf(static_cast<int32_t>(i)) : nullptr;
        double* buffer = inputBuffers[i];
        if constexpr (std::is_same_v<T, double>) {
            // Decided channel by channel: a misaligned channel is copied while its neighbour is
            // read in place. The pointer kept here refers to host memory and is good for this
            // block only.
            if (readWhereKept && head != nullptr && reinterpret_cast<uintptr_t>(head) % 16 == 0) {
                currentInputChannels[i] = head;
                continue;
            }
        }
        // Copies one piece as doubles, with a null source giving zeros. The count check lets the
        // tail call below run unconditionally, since an unsplit block has a tail of 0 samples.
        auto take = [](const T* from, double* to, int32_t count) {
            if (count <= 0) return;
            if (from == nullptr)
                std::fill(to, to + count, 0.0);
            else if constexpr (std::is_same_v<T, float>)
                vdsp::widenSamples(from, to, static_cast<size_t>(count));
            else
                std::copy(from, from + count, to);
        };
        take(head, buffer, split);
        take(tail, buffer + split, n - split);
        currentInputChannels[i] = buffer;
    }
    // Metering follows the loop because it reads through currentInputChannels, which by now points
    // at either the host's block or the device's copy.
    if (isMetering()) {
        std::vector<MeterRecord>& meters = getSampleOutputMeters();
        for (uint32_t i = 0; i < channels && i < meters.size(); ++i)
            meterBlock(meters[i], currentInputChannels[i], static_cast<uint32_t>(n), meterDecay, meterBlockTime);
    }
}

void PluginDevice::takeHostMidi(const std::vector<HostMidiEvent>& midiIn, int32_t n, double sampleRate) {
    // The list holds the current block's events only; an event not read during its block is gone
    // with the next one.
    hostMidi.clear();
    // Without a valid sample rate the factor is 0 and each stamp becomes 0, instead of dividing by
    // zero.
    const double nanosPerSample = sampleRate > 0.0 ? 1e9 / sampleRate : 0.0;
    for (const HostMidiEvent& in : midiIn) {
        MIDIEvent event;
        event.status = in.status;
        event.data1 = in.data1;
        event.data2 = in.data2;
        event.data3 = in.zero;
        event.sampleOffset = in.sampleOffset;
        event.detune = in.detune;
        // Stream time in samples: at 48000 Hz, with 1024 samples before this block and an offset
        // of 56, the event is at 1080 samples, stamped 22500000 ns. A negative offset counts as 0
        // in the stamp, while sampleOffset keeps the host's value.
        const double at = static_cast<double>(hostMidiSamples) + std::max(in.sampleOffset, 0);
        event.reserved1 = static_cast<uint64_t>(std::llround(at * nanosPerSample));
        hostMidi.push_back(event);
    }
    // Advanced only after the loop; adding n earlier would stamp this block's events one block
    // late. Blocks without events count too, so the stream time keeps pace.
    hostMidiSamples += static_cast<uint64_t>(std::max(n, 0));
    sortByOffset(hostMidi);
    if (isMetering() && !getMIDIOutputActivity().empty()) getMIDIOutputActivity()[0].markEvents(hostMidi);
}

// The caller must not write through the answer or keep it beyond the block: with one cable it is
// the source module's own memory. viaPull chooses between pullOutput and getSampleOutput on the
// source.
const double* PluginDevice::gatherSampleCables(uint32_t inputIndex, double* scratch, int32_t n, int64_t cycle,
                                              bool viaPull) {
    // Every output channel looks through all cables, so the pin is found once and each cable
    // costs one comparison. Pins are numbered by their place in the list, and each sample index
    // has one pin (nearly always at that same place).
    const std::vector<ChannelInfo>& pins = getPorts(portInput);
    auto isPin = [&](size_t place) { return pins[place].kind == portSample && pins[place].indexInKind == inputIndex; };
    // The guess fails when another kind of pin comes first: with a MIDI pin at place 0, sample
    // index 0 is found by the search at place 1.
    size_t pin = inputIndex < pins.size() && isPin(inputIndex) ? inputIndex : 0;
    while (pin < pins.size() && !isPin(pin)) ++pin;
    if (pin == pins.size()) return nullptr;

    const std::vector<CableEntry>& entries = getCableEntries();
    auto into = [&](const CableEntry& entry) { return entry.destinationChannel == pin && entry.source != nullptr; };
    auto samplesOf = [&](const CableEntry& entry) -> const double* {
        // A cable from a port that is gone or is not a sample output delivers null and so adds
        // nothing to the sum.
        const ChannelInfo* from = entry.source->getPort(portOutput, entry.sourceChannel);
        if (from == nullptr || from->kind != portSample) return nullptr;
        const double* samples = nullptr;
        if (viaPull)
            entry.source->pullOutput(from, cycle, &samples, &scratchMidi, nullptr, nullptr);
        else
            entry.source->getSampleOutput(from, cycle, samples);
        return samples;
    };
    auto first = std::find_if(entries.begin(), entries.end(), into);
    if (first == entries.end()) return nullptr;
    // The usual case, one cable: its block as it is, without a copy.
    if (std::find_if(first + 1, entries.end(), into) == entries.end()) return samplesOf(*first);

    // Stays null until a cable delivers. If the first of three cables gives null, the second
    // starts the sum and the third is added. Since startSum overwrites, scratch needs no clearing;
    // if none delivers, it is left untouched and the answer is null.
    const double* sum = nullptr;
    for (auto entry = first; entry != entries.end(); ++entry) {
        if (!into(*entry)) continue;
        const double* samples = samplesOf(*entry);
        if (samples == nullptr) continue;
        // Taken in at once: a later pull may run the module that wrote it again.
        if (sum == nullptr)
            vdsp::startSum(scratch, samples, static_cast<size_t>(n));
        else
            vdsp::addSamples(scratch, samples, static_cast<size_t>(n));
        sum = scratch;
    }
    return sum;
}

void PluginDevice::sumSampleCables(uint32_t inputIndex, double* target, int32_t n, int64_t cycle, bool viaPull) {
    // The target doubles as the scratch, so a sum of several cables is already in place. Otherwise
    // the answer is null, which becomes zeros, or a single cable's own block, which is copied in.
    const double* sum = gatherSampleCables(inputIndex, target, n, cycle, viaPull);
    if (sum == nullptr)
        std::fill(target, target + n, 0.0);
    else if (sum != target)
        vdsp::startSum(target, sum, static_cast<size_t>(n));
}

template <typename T>
void PluginDevice::writeHostOutputs(const BlockPieces<T>& outputs, int32_t n, int64_t cycle,
                                    const EvaluationSchedule* schedule) {
    std::vector<MeterRecord>& meters = getSampleInputMeters();
    const uint32_t channels = usableOutputs();
    // Uses the same division as the input: output sample k goes to head[k] while k < split, and to
    // tail[k - split] from there on.
    const int32_t split = std::min(outputs.split, n);
    // The sum started from silence, made on the way into the host's pieces.
    auto deliver = [&](const double* sum, T* head, T* tail) {
        const auto headCount = static_cast<size_t>(split), tailCount = static_cast<size_t>(n - split);
        if constexpr (std::is_same_v<T, double>) {
            if (head != nullptr) vdsp::startSum(head, sum, headCount);
            if (tail != nullptr && tailCount > 0) vdsp::startSum(tail, sum + split, tailCount);
        } else {
            if (head != nullptr) vdsp::narrowSum(sum, head, headCount);
            if (tail != nullptr && tailCount > 0) vdsp::narrowSum(sum + split, tail, tailCount);
        }
    };
    // Goes by the host's channel count, not the device's, so that each buffer the host handed over
    // gets written, usable or not.
    for (int32_t channel = 0; channel < outputs.channels; ++channel) {
        const auto i = static_cast<uint32_t>(channel);
        T* head = outputs.headOf(channel);
        T* tail = split < n ? outputs.tailOf(channel) : nullptr;
        // A channel without any buffer is skipped before its cables are pulled, and its meter is
        // not updated.
        if (head == nullptr && tail == nullptr) continue;
        // A host channel the patch has no usable output for is silenced; left alone, it would play
        // whatever the buffer held.
        if (i >= channels) {
            if (head != nullptr) std::fill(head, head + split, T(0));
            if (tail != nullptr) std::fill(tail, tail + (n - split), T(0));
            continue;
        }
        // The commonest output, one cable: its block is read where it is.
        if (schedule != nullptr && schedule->getPullCount(i) == 1) {
            const double* only = nullptr;
            // With no target buffer, the run hands back the pulled block through the last
            // argument. It can leave that null, which the next lines turn into silence.
            schedule->run(i, cycle, nullptr, static_cast<uint32_t>(n), &only);
            if (only == nullptr) {  // nothing handed out: the sum stays silence, and is metered as such
                std::fill(accumulator.data(), accumulator.data() + n, 0.0);
                only = accumulator.data();
            }
            deliver(only, head, tail);
            if (isMetering() && i < meters.size()) meterBlock(meters[i], only, static_cast<uint32_t>(n), meterDecay, meterBlockTime);
            continue;
        }
        if constexpr (std::is_same_v<T, double>) {
            // A whole block of doubles is summed where the host keeps it.
            if (head != nullptr && split == n) {
                if (schedule != nullptr) {
                    // The schedule adds into its target, so the host's buffer must be zeroed
                    // first. The other branch needs no fill, because sumSampleCables overwrites
                    // its target.
                    std::fill(head, head + n, 0.0);
                    schedule->run(i, cycle, head, static_cast<uint32_t>(n));
                } else {
                    sumSampleCables(i, head, n, cycle, false);
                }
                if (isMetering() && i < meters.size()) meterBlock(meters[i], head, static_cast<uint32_t>(n), meterDecay, meterBlockTime);
                continue;
            }
        }
        // The meter sees the cables' block itself: a sum started from silence differs from it
        // only in the sign of zeros, which the meter ignores.
        const double* sum = schedule != nullptr ? nullptr : gatherSampleCables(i, accumulator.data(), n, cycle, false);
        // Two cases meet here: a schedule that has yet to add its pulls to the accumulator, and a
        // cable walk in which nothing delivered. Both need the accumulator zeroed.
        if (sum == nullptr) {
            std::fill(accumulator.data(), accumulator.data() + n, 0.0);
            if (schedule != nullptr) schedule->run(i, cycle, accumulator.data(), static_cast<uint32_t>(n));
            sum = accumulator.data();
        }
        deliver(sum, head, tail);
        if (isMetering() && i < meters.size()) meterBlock(meters[i], sum, static_cast<uint32_t>(n), meterDecay, meterBlockTime);
    }
}

void PluginDevice::reportLatencyInputs(int64_t cycle) {
    DSPInfo* settings = getDSPInfo();
    // The last two sample inputs are latency and tail: with 4 sample inputs, index 2 and index 3.
    // The indices are unsigned, so fewer than two inputs would wrap around to a huge number.
    if (latencyStorage == nullptr || settings == nullptr || numSampleIn < 2) return;
    const int32_t n = static_cast<int32_t>(settings->blockSize);
    double* latency = latencyStorage;
    double* tail = latencyStorage + n;
    std::fill(latency, latency + 2 * n, 0.0);
    sumSampleCables(numSampleIn - 2, latency, n, cycle, true);
    sumSampleCables(numSampleIn - 1, tail, n, cycle, true);
    PluginHostInterface* hostLink = host();
    // Only the block's first sample counts, and the host hears of it only when it changes. The
    // remembered value is in samples: 480 at 48000 Hz is reported as 10 ms.
    if (latency[0] != lastLatency) {
        lastLatency = latency[0];
        if (hostLink != nullptr) hostLink->setLatencyMs(lastLatency / settings->sampleRate * 1000.0);
    }
    if (tail[0] != lastTail) {
        lastTail = tail[0];
        if (hostLink != nullptr) hostLink->setTailMs(lastTail / settings->sampleRate * 1000.0);
    }
}

void PluginDevice::sendMidiToHost(std::vector<HostMidiEvent>& midiOut, int64_t cycle,
                                  const EvaluationSchedule* schedule) {
    const std::vector<ChannelInfo>& pins = getPorts(portInput);
    // MIDI pins are numbered for the host after the sample pins: with 2 sample pins, events from
    // MIDI pin 1 leave with 3 in the zero field.
    const uint32_t samplePins = static_cast<uint32_t>(
        std::count_if(pins.begin(), pins.end(), [](const ChannelInfo& pin) { return pin.kind == portSample; }));
    for (uint32_t j = 0; j < numMidiIn; ++j) {
        // Emptied for each pin, or the events of one pin would go out again under the number of
        // the next. The member list keeps its storage from block to block.
        gatheredMidi.clear();
        if (schedule != nullptr)
            schedule->run(usableOutputs() + j, cycle, nullptr, 0, nullptr, &gatheredMidi);
        else
            for (const CableEntry& entry : getCableEntries()) {
                const ChannelInfo* pin = getPort(portInput, entry.destinationChannel);
                if (entry.source == nullptr || pin == nullptr || pin->kind != portMIDI || pin->indexInKind != j)
                    continue;
                const ChannelInfo* from = entry.source->getPort(portOutput, entry.sourceChannel);
                if (from == nullptr || from->kind != portMIDI) continue;
                entry.source->getMIDIOutput(from, cycle, gatheredMidi);
            }
        // Cables are appended one after another, so two of them can give offsets 0, 300, 10.
        // Sorting is per pin: midiOut holds all of pin 0's events, then all of pin 1's, and is not
        // in order across pins.
        sortByOffset(gatheredMidi);
        if (isMetering() && j < getMIDIInputActivity().size()) getMIDIInputActivity()[j].markEvents(gatheredMidi);
        for (const MIDIEvent& event : gatheredMidi) {
            HostMidiEvent out;
            out.status = event.status;
            out.data1 = event.data1;
            out.data2 = event.data2;
            out.zero = static_cast<uint8_t>(samplePins + j);
            out.sampleOffset = event.sampleOffset;
            out.detune = event.detune;
            midiOut.push_back(out);
        }
    }
}

void PluginDevice::measureLoad(uint64_t startNanos) {
    const double seconds = static_cast<double>(blockClock.now() - startNanos) * 1e-9;
    // The share of one block's duration that was used: 512 samples at 48000 Hz make 93.75 blocks
    // per second, so 4 ms of work is a load of 0.375.
    const double load = seconds * blockRate;
    DeviceManager* devices = DeviceManager::existingInstance();
    if (devices == nullptr) return;
    // Judged on this block's own load, not the smoothed one, so a single late block is enough to
    // signal.
    if (load >= overloadThreshold) devices->signalCPUOverload(instance);
    // Each block contributes about 5 percent: from 0, a block at load 1 gives 0.049999. The
    // weights add up to just under 1, so a constant load of 1 settles at 0.99998.
    smoothedLoad = 0.95 * smoothedLoad + 0.049999 * load;
    // The list has its one element from construction, so publishing the load allocates nothing
    // here.
    loadList[0] = static_cast<float>(smoothedLoad);
    devices->setCPULoads(instance, loadList);
}

void PluginDevice::pushAudioFailure() {
    // Both callers set halted first and come here only if it was not set already, which keeps it
    // to one event per halt. The instance must not be null, as runCallback has checked by then.
    InstanceEvent event(InstanceEvent::audioThreadCrash, getUID());
    instance->pushEvent(InstanceEvent::audioThreadCrash, &event);
}

}  // namespace quorel
