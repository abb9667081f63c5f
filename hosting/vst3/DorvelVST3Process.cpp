// Block processing of the VST3 module (the process context, MIDI to events and parameter
// points, the audio exchange, output events and values, the latency output), the GUI tick that
// hands values to the controller, and activation, DSP changes and the offline switch.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/SyncSource.h"
#include "engine/DeviceManager.h"
#include "hosting/vst3/DorvelVST3.h"

namespace quorel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// 1/127 in single precision, as the value of 7-bit controllers and velocities.
constexpr float inverse127 = 0.0078740157f;

// A note-shaped output event: the status on its channel, the pitch, the 0..1 value as 0..127.
MIDIEvent noteRecord(uint8_t status, int32_t channel, int32_t pitch, float value) {
    MIDIEvent record{};
    // The mask keeps the channel in four bits, so 17 becomes channel 1. Adding 0.5 before the cut
    // rounds the value: 0.5 gives 64.0 and so 64, and 1.0 gives 127.5 and so 127.
    record.status = static_cast<uint8_t>(status | (channel & 0x0F));
    record.data1 = static_cast<uint8_t>(pitch);
    record.data2 = static_cast<uint8_t>(value * 127.0f + 0.5f);
    return record;
}

// Stable by sample offset, in place: the sort of the standard library may allocate.
void sortByOffset(std::vector<MIDIEvent>& records) {
    // An insertion sort. The strict comparison stops at equal offsets, which keeps their order:
    // with offsets 0, 8, 8, 4 the last record moves in front of both eights, and the eights stay
    // as they were.
    for (size_t i = 1; i < records.size(); ++i) {
        const MIDIEvent record = records[i];
        size_t j = i;
        for (; j > 0 && records[j - 1].sampleOffset > record.sampleOffset; --j) records[j] = records[j - 1];
        records[j] = record;
    }
}

// Gives back a mutex that tryLock() has already taken, on whichever way the scope is left.
struct Unlock {
    MutexOLD& mutex;
    ~Unlock() { mutex.unlock(); }
};

}  // namespace

// The context is a member and keeps its fields from block to block; the state flags tell the
// plug-in which of them hold for this one. Needs dspInfo, which process() has tested.
void DorvelVST3::fillProcessContext() {
    ProcessContext& context = m_processContext;
    context.sampleRate = dspInfo->sampleRate;
    const TransportInfo* sync = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    if (sync != nullptr) {
        uint32 state = ProcessContext::kSystemTimeValid | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                       ProcessContext::kProjectTimeMusicValid | ProcessContext::kClockValid;
        // The bar position is written in either case but is marked valid only while the transport
        // plays.
        if (sync->playing) state |= ProcessContext::kPlaying | ProcessContext::kBarPositionValid;
        // Without an active cycle the old cycle bounds stay in the context, but no flag declares
        // them valid.
        if (sync->cycleActive) {
            state |= ProcessContext::kCycleActive | ProcessContext::kCycleValid;
            context.cycleStartMusic = sync->cycleStartPos;
            context.cycleEndMusic = sync->cycleEndPos;
        }
        context.state = state;
        context.projectTimeSamples = static_cast<TSamples>(sync->samplePos);
        context.continousTimeSamples = static_cast<TSamples>(sync->samplePos);
        context.systemTime = static_cast<int64>(sync->nanoSeconds);
        context.projectTimeMusic = sync->ppqPos;
        context.barPositionMusic = sync->barStartPos;
        context.tempo = sync->tempo;
        context.timeSigNumerator = sync->timeSigNumerator;
        context.timeSigDenominator = sync->timeSigDenominator;
        context.samplesToNextClock = sync->samplesToNextClock;
        return;
    }
    // With no sync source the plug-in sees a transport that is not playing, at 120 beats per
    // minute in 4/4. The musical position stays at zero while the sample position comes from the
    // device manager.
    context.state = ProcessContext::kSystemTimeValid | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
    // The block counter already counts samples: the instance's position at this block's start.
    DeviceManager* devices = DeviceManager::existingInstance();
    context.projectTimeSamples = devices != nullptr ? static_cast<TSamples>(devices->getBlockCounter(getContext())) : 0;
    context.continousTimeSamples = 0;
    context.systemTime = static_cast<int64>(hostTimeNanos());
    context.projectTimeMusic = context.barPositionMusic = 0.0;
    context.cycleStartMusic = context.cycleEndMusic = 0.0;
    context.tempo = 120.0;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    context.samplesToNextClock = 0;
}

// Works in two passes. The first turns controllers, program changes, channel pressure and pitch
// bend into parameter points at once and collects the note records of all ports; the second sorts
// those and makes them events. The points need no such sort, because the value queue inserts them
// by offset.
void DorvelVST3::gatherMIDI(IParameterChanges& changes) {
    m_blockMidiEvents.clear();
    for (uint32_t port = 0; port < midiInputs.size(); ++port) {
        for (const MIDIEvent& record : midiInputs[port]) {
            const uint8_t kind = record.status & 0xF0;
            const uint32_t channel = record.status & 0x0F;
            if (kind == 0x80 || kind == 0x90 || kind == 0xA0) {
                // A full buffer drops the note record, since growing it would allocate on the
                // audio thread. The loop goes on, so controllers after it still get through.
                if (m_blockMidiEvents.size() == m_blockMidiEvents.capacity()) continue;
                m_blockMidiEvents.push_back(record);
                // The port travels in data3 through the sort and becomes the event's bus index
                // below.
                m_blockMidiEvents.back().data3 = static_cast<uint8_t>(port);
                continue;
            }
            const std::map<uint64_t, int32_t>* map = nullptr;
            // Program change, channel pressure and pitch bend are looked up by port and channel
            // alone; a controller adds its number to the key.
            uint64_t key = midiKey(port, channel);
            double value = 0.0;
            switch (kind) {
                case 0xB0:
                    map = &m_ccToParam;
                    key = midiKey(port, channel, record.data1 & 0x7F);
                    // The 7-bit value is scaled in single precision and then widened: 64 gives
                    // about 0.504 and 127 about 1.
                    value = static_cast<double>(static_cast<float>(record.data2 & 0x7F) * inverse127);
                    break;
                case 0xC0:
                    map = &m_pcToParam;
                    // Program change and channel pressure carry their value in the first data
                    // byte, having no second one.
                    value = static_cast<double>(static_cast<float>(record.data1 & 0x7F) * inverse127);
                    break;
                case 0xD0:
                    map = &m_cpToParam;
                    value = static_cast<double>(static_cast<float>(record.data1 & 0x7F) * inverse127);
                    break;
                case 0xE0:
                    map = &m_pbToParam;
                    // The two 7-bit halves form a 14-bit number with the second byte on top. The
                    // centre, 64 and 0, is 8192 and gives about 0.50003; 127 and 127 is 16383 and
                    // gives exactly 1.
                    value = static_cast<double>((record.data2 & 0x7F) * 128 + (record.data1 & 0x7F)) / 16383.0;
                    break;
                default:
                    continue;
            }
            auto found = map->find(key);
            // A message the plug-in has assigned no parameter to is dropped.
            if (found == map->end()) continue;
            int32 index = 0;
            const ParamID id = static_cast<ParamID>(found->second);
            // Two messages for the same parameter at the same offset leave one point, with the
            // value of the later message.
            if (IParamValueQueue* queue = changes.addParameterData(id, index))
                queue->addPoint(record.sampleOffset, value, index);
        }
    }
    // The records were collected port by port, so those of port 1 follow all of port 0 whatever
    // their offsets. Sorting puts the events of all ports in time order.
    sortByOffset(m_blockMidiEvents);
    for (const MIDIEvent& record : m_blockMidiEvents) {
        Event event{};
        event.busIndex = record.data3;
        event.sampleOffset = record.sampleOffset;
        event.flags = kIsLive;
        const uint8_t kind = record.status & 0xF0;
        const auto channel = static_cast<int16>(record.status & 0x0F);
        const auto pitch = static_cast<int16>(record.data1 & 0x7F);
        const float velocity = static_cast<float>(record.data2 & 0x7F) * inverse127;
        // MIDI lets a note-on with velocity 0 stand for a note-off, so it is sent as one.
        if (kind == 0x80 || (kind == 0x90 && (record.data2 & 0x7F) == 0)) {
            event.type = kNoteOffEvent;
            // The note id -1 says that the host assigns none, so the plug-in matches the note by
            // channel and pitch.
            event.noteOff = NoteOffEvent{channel, pitch, velocity, -1, record.detune};
        } else if (kind == 0x90) {
            event.type = kNoteOnEvent;
            // The tuning comes before the velocity here but last in the note-off event, so the two
            // lists of values cannot be swapped.
            event.noteOn = NoteOnEvent{channel, pitch, record.detune, velocity, 0, -1};
        } else {
            event.type = kPolyPressureEvent;
            event.polyPressure = PolyPressureEvent{channel, pitch, velocity, -1};
        }
        // Once the list is full the rest would be refused as well. As the records are sorted, it
        // is the latest ones of the block that are lost.
        if (m_inputEvents.addEvent(event) != kResultOk) break;
    }
}

// Turns the plug-in's note events back into MIDI records on the output of their bus. Other event
// types are skipped, and the list is emptied at the end so that no event is delivered twice.
void DorvelVST3::deliverOutputEvents() {
    const int32 block = static_cast<int32>(dspInfo->blockSize);
    for (int32 i = 0; i < m_outputEvents.getEventCount(); ++i) {
        Event event{};
        m_outputEvents.getEvent(i, event);
        // The bus index comes from the plug-in and is used as an array index below, so it is
        // tested against the outputs there are.
        if (event.busIndex < 0 || static_cast<size_t>(event.busIndex) >= midiOutputs.size()) continue;
        MIDIEvent record{};
        switch (event.type) {
            case kNoteOnEvent:
                record = noteRecord(0x90, event.noteOn.channel, event.noteOn.pitch, event.noteOn.velocity);
                record.detune = event.noteOn.tuning;
                break;
            case kNoteOffEvent:
                record = noteRecord(0x80, event.noteOff.channel, event.noteOff.pitch, event.noteOff.velocity);
                record.detune = event.noteOff.tuning;
                break;
            case kPolyPressureEvent:
                record = noteRecord(0xA0, event.polyPressure.channel, event.polyPressure.pitch,
                                    event.polyPressure.pressure);
                break;
            default:
                continue;
        }
        // Keeps the offset inside the block: with 256 samples, 300 becomes 255 and -5 becomes 0.
        // For an empty block the inner maximum keeps the upper bound at 0, because clamp needs
        // bounds in order.
        record.sampleOffset = std::clamp(event.sampleOffset, 0, std::max(block - 1, 0));
        auto& list = midiOutputs[static_cast<size_t>(event.busIndex)];
        // An output at its reserved capacity drops the record instead of allocating.
        if (list.size() < list.capacity()) list.push_back(record);
    }
    m_outputEvents.clear();
}

namespace {

// A later value of an id replaces the earlier one; a full array drops new ids.
void keepValue(std::vector<DorvelVST3::OutputValue>& values, uint32_t id, double value) {
    // A linear search in a fixed array keeps this free of allocation, which an insertion into a
    // map is not.
    auto same = std::find_if(values.begin(), values.end(), [id](const auto& v) { return v.id == id; });
    if (same != values.end())
        same->value = value;
    else if (values.size() < values.capacity())
        values.push_back({id, value});
}

}  // namespace

// The caller must hold m_handOver, as both callers do. A handed value is newer than a pending one
// of the same id and replaces it.
void DorvelVST3::collectHandedValues() {
    for (const OutputValue& entry : m_handedValues) m_pendingControllerValues[entry.id] = entry.value;
    m_handedValues.clear();
}

// The last value of every output queue waits for the controller: kept in fixed arrays on the
// audio side (the pending map would allocate) until the GUI tick moves them into the map.
void DorvelVST3::takeOutputValues() {
    for (int32 q = 0; q < m_outputChanges.getParameterCount(); ++q) {
        IParamValueQueue* queue = m_outputChanges.getParameterData(q);
        const int32 points = queue->getPointCount();
        // A queue the plug-in asked for but gave no point has no value to report.
        if (points == 0) continue;
        int32 offset = 0;
        double value = 0.0;
        // Points are sorted by offset, so the last is the value at the end of the block; the ones
        // before it do not reach the controller.
        queue->getPoint(points - 1, offset, value);
        keepValue(m_outputValues, queue->getParameterId(), value);
    }
    m_outputChanges.clear();
    // The audio thread does not wait for the lock. If another thread holds it, the values stay in
    // m_outputValues and go over after a later block, with newer values of the same ids already
    // put in their place.
    if (m_outputValues.empty() || !m_handOver.tryLock()) return;
    for (const OutputValue& entry : m_outputValues) keepValue(m_handedValues, entry.id, entry.value);
    m_handOver.unlock();
    m_outputValues.clear();
}

// Switches the 64-bit channel pointers between the module's outputs and the module's own buffers.
// The counter runs on across the buses, so the own buffers are one flat list in bus order: after a
// stereo bus the next bus starts at buffer 2. Both directions have to walk the channels alike for
// each to get its buffer back.
void DorvelVST3::pointOutputs(bool toModule) {
    size_t owned = 0;
    for (const auto& [bus, entry] : m_audioOutputBuses) {
        if (static_cast<int32>(bus) >= m_processData.numOutputs) continue;
        AudioBusBuffers& buffers = m_processData.outputs[bus];
        for (uint32_t c = 0; c < entry.second && static_cast<int32>(c) < buffers.numChannels; ++c, ++owned)
            buffers.channelBuffers64[c] = toModule ? m_sampleOut[entry.first + c] : m_ownedOutputs[owned];
    }
}

// A block the plug-in cannot take (being set up on another thread, or not started) gives silence,
// never the outputs of the block before; the GUI tick logs how many there were.
void DorvelVST3::silenceUnreachedBlock(uint32_t n) {
    // Stops before the latency output, which process() fills separately.
    for (uint32_t port = 0; port < static_cast<uint32_t>(m_outputsBeforeLatency) && port < numSampleOut; ++port)
        std::memset(m_sampleOut[port], 0, n * sizeof(double));
    m_unreachedBlocks.fetch_add(1, std::memory_order_relaxed);
}

// Runs one block: inputs are copied in, staged changes and MIDI become points and events, the
// plug-in processes, and its results go to the outputs. The part that touches the plug-in runs
// under m_mutex; values and events the plug-in gave back are handed on after that.
void DorvelVST3::process() {
    if (!loaded || dspInfo == nullptr || !hasBuffers()) return;
    const uint32_t n = dspInfo->blockSize;
    // The latency output keeps the value of the block before: the set-up may be changing it.
    if (!m_mutex.tryLock()) {
        silenceUnreachedBlock(n);
        return;
    }
    {
        Unlock unlock{m_mutex};
        // Cleared even if the plug-in takes no block, so that events of an earlier one are neither
        // played again nor sent on.
        m_inputEvents.clear();
        m_outputEvents.clear();
        // Only a plug-in that start() has set up, activated and set processing takes blocks.
        if (m_processor != nullptr && !m_active) silenceUnreachedBlock(n);
        if (m_processor != nullptr && m_active) {
            fillProcessContext();
            const bool wide = !m_use32BitSamples;
            for (const auto& [bus, entry] : m_audioInputBuses) {
                // A bus in the map that the process data does not count has no buffers to copy to.
                if (static_cast<int32>(bus) >= m_processData.numInputs) continue;
                AudioBusBuffers& buffers = m_processData.inputs[bus];
                for (uint32_t c = 0; c < entry.second && static_cast<int32>(c) < buffers.numChannels; ++c) {
                    const double* in = sampleInput(entry.first + c);
                    if (wide)
                        std::memcpy(buffers.channelBuffers64[c], in, n * sizeof(double));
                    else
                        for (uint32_t s = 0; s < n; ++s) buffers.channelBuffers32[c][s] = static_cast<float>(in[s]);
                }
            }
            // Points staged by other threads join this block when the hand-over is free.
            if (m_handOver.tryLock()) {
                // Merged before the MIDI is gathered, so a controller at offset 0 overrides a
                // staged value of the same parameter. If the lock is busy, the points stay staged
                // for a later block.
                m_inputChanges.mergeFrom(m_stagedChanges);
                m_stagedChanges.clear();
                m_handOver.unlock();
            }
            gatherMIDI(m_inputChanges);
            m_processData.numSamples = static_cast<int32>(n);
            // The mode the plug-in was set up for: a new process level reaches it at the idle beat.
            m_processData.processMode = m_offline ? kOffline : kRealtime;
            // With 64-bit samples the processor writes straight into the module's outputs.
            if (wide) pointOutputs(true);
            // An exception from the plug-in is caught so that it does not unwind through the audio
            // thread. It is counted here and logged from the GUI tick, and the block is silenced
            // below.
            bool ran = true;
            try {
                HostedPluginWatch::InProcess watched(pluginWatch);
                m_processor->process(m_processData);
            } catch (...) {
                ran = false;
                m_processFailures.fetch_add(1, std::memory_order_relaxed);
            }
            // The process data goes back to the module's own buffers, so no pointer into this
            // block's outputs stays in it. flushStagedChanges copies this structure later,
            // pointers included.
            if (wide) pointOutputs(false);
            for (const auto& [bus, entry] : m_audioOutputBuses) {
                if (static_cast<int32>(bus) >= m_processData.numOutputs) continue;
                AudioBusBuffers& buffers = m_processData.outputs[bus];
                for (uint32_t c = 0; c < entry.second && static_cast<int32>(c) < buffers.numChannels; ++c) {
                    double* out = m_sampleOut[entry.first + c];
                    // After a failed call the outputs may be half written, so they are zeroed.
                    // After a good one only 32-bit samples need copying, as 64-bit ones are
                    // already in place.
                    if (!ran)
                        std::memset(out, 0, n * sizeof(double));
                    else if (!wide)
                        for (uint32_t s = 0; s < n; ++s) out[s] = static_cast<double>(buffers.channelBuffers32[c][s]);
                }
            }
        }
        // Cleared under the lock, so that the points of this block are not sent again with the
        // next.
        m_inputChanges.clear();
    }
    takeOutputValues();
    deliverOutputEvents();
    if (static_cast<uint32_t>(m_outputsBeforeLatency) < numSampleOut) {
        double* out = m_sampleOut[static_cast<size_t>(m_outputsBeforeLatency)];
        const double latency = m_latencyValue.load(std::memory_order_relaxed);
        // The first sample stands for the whole buffer: while the latency stays at 512, for
        // example, one comparison replaces the fill. This works because the output is written with
        // a single value throughout.
        if (n > 0 && out[0] != latency) std::fill(out, out + n, latency);
    }
}

void DorvelVST3::onGuiIdle(double) {
    // The editor's timers and descriptors run on the GUI thread, as Linux editors expect.
    m_callbacks.runLoop().tick();
    // The audio thread only counts its failures, and the text is written here. The number logged
    // is the total so far, and it is logged again only when it has grown.
    const uint32_t failures = m_processFailures.load(std::memory_order_relaxed);
    if (failures != m_failuresLogged) {
        logError() << getName() << " process threw; " << failures << " blocks were skipped";
        m_failuresLogged = failures;
    }
    const uint32_t unreached = m_unreachedBlocks.load(std::memory_order_relaxed);
    if (unreached != m_unreachedLogged) {
        // Here the difference is logged: with 7 reported before and 10 now, the message says 3.
        logError() << getName() << " " << unreached - m_unreachedLogged
                   << " blocks did not reach the plug-in (another thread held it, or it was not started); they were"
                      " silent";
        m_unreachedLogged = unreached;
    }
    deliverControllerValues();
}

void DorvelVST3::deliverControllerValues() {
    std::map<uint32_t, double> values;
    {
        ScopedLock guard(m_handOver);
        collectHandedValues();
        // The swap empties the pending map in one step, and the controller is called after the
        // lock is gone. Its answer may be a performEdit, which takes the same lock.
        values.swap(m_pendingControllerValues);
    }
    // The values have been taken out by now, so without a controller they are dropped.
    if (m_controller == nullptr) return;
    for (const auto& [id, value] : values) m_controller->setParamNormalized(id, value);
}

// Gives the staged changes to the processor without any audio, so they arrive even when no block
// is running. VST 3 allows such a call with zero samples for parameters alone.
void DorvelVST3::flushStagedChanges() {
    if (!loaded || m_processor == nullptr || m_component == nullptr || dspInfo == nullptr) return;
    DorvelVST3ParameterChanges in;
    DorvelVST3ParameterChanges out;
    // Waits for the lock and keeps it to the end, so a block meanwhile fails its tryLock and is
    // silent. m_mutex is taken before m_handOver, the same order as in process().
    ScopedLock guard(m_mutex);
    {
        ScopedLock handOver(m_handOver);
        // Nothing staged means the plug-in is not called at all. The inner scope frees the
        // hand-over before the plug-in runs.
        if (m_stagedChanges.getParameterCount() == 0) return;
        in.mergeFrom(m_stagedChanges);
        m_stagedChanges.clear();
    }
    // Lists of its own: the audio thread reads the module's output lists outside m_mutex.
    DorvelVST3EventList inEvents{1};
    DorvelVST3EventList outEvents{eventCapacity};
    // A copy, so the sample count and lists set below leave the data of the audio thread's blocks
    // as it was. The audio buffers are still shared, through the copied pointers.
    ProcessData data = m_processData;
    data.numSamples = 0;
    data.inputParameterChanges = &in;
    data.outputParameterChanges = &out;
    data.inputEvents = &inEvents;
    data.outputEvents = &outEvents;
    // A stopped plug-in is brought up for this one call and taken down again. m_active stays false
    // meanwhile, so the module still counts as stopped.
    const bool activate = !m_active;
    if (activate) {
        pluginWatch.entering("resume");
        ProcessSetup setup = processSetup();
        m_processor->setupProcessing(setup);
        // Remembers the mode of this set-up, which is the mode reported in the process data below.
        m_offline = setup.processMode == kOffline;
        m_component->setActive(true);
        m_processor->setProcessing(true);
    }
    data.processMode = m_offline ? kOffline : kRealtime;
    try {
        m_processor->process(data);
    } catch (...) {
        logError() << getName() << " process threw while its parameters were flushed";
    }
    if (activate) {
        m_processor->setProcessing(false);
        m_component->setActive(false);
    }
    // The plug-in may answer with values of its own. The last one of each queue waits for the
    // controller, as after a normal block, but goes straight into the map.
    ScopedLock handOver(m_handOver);
    for (int32 q = 0; q < out.getParameterCount(); ++q) {
        IParamValueQueue* queue = out.getParameterData(q);
        int32 offset = 0;
        double value = 0.0;
        if (queue->getPointCount() > 0 && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
            m_pendingControllerValues[queue->getParameterId()] = value;
    }
}

// ---- Activation ----------------------------------------------------------------------------------

// Under the set-up lock: a block on the audio thread meanwhile does not reach the plug-in, and
// the first block that does finds it set up, active and processing.
void DorvelVST3::start() {
    if (!loaded) return;
    ScopedLock guard(m_mutex);
    bringUp();
}

// The caller must hold m_mutex. VST 3 fixes the order: set up while inactive, then activate, then
// start processing; bringDown() goes the opposite way.
void DorvelVST3::bringUp() {
    ProcessSetup setup = processSetup();
    m_offline = setup.processMode == kOffline;
    if (m_processor == nullptr) {
        logError() << getName() << "no _audioProcessor!?!?";
        return;
    }
    // A start of a running plug-in sets it up again: the set-up is only for an inactive one.
    if (m_active) bringDown();
    pluginWatch.entering("resume");
    if (const tresult result = m_processor->setupProcessing(setup); result != kResultOk)
        logError() << "setupProcessing failed " << m_pluginName << " :" << result;
    if (m_component == nullptr) {
        logError() << getName() << "no _component!?!?";
        return;
    }
    if (const tresult result = m_component->setActive(true); result != kResultOk)
        logError() << "setActive failed " << m_pluginName << " :" << result;
    // Answering kNotImplemented is common for plug-ins that do not care about this call, so it is
    // not logged as an error.
    if (const tresult result = m_processor->setProcessing(true); result != kResultOk && result != kNotImplemented)
        logError() << "setProcessing failed " << m_pluginName << " :" << result;
    m_active = true;
    // The latency can depend on the set-up, so it is read after it. The stored values change only
    // if the number does.
    const uint32_t latency = m_processor->getLatencySamples();
    if (latency != m_latencySamples) {
        logInfo() << "latency changed to " << latency;
        m_latencySamples = latency;
        m_latencyValue.store(static_cast<double>(latency), std::memory_order_relaxed);
    }
}

void DorvelVST3::stop() {
    // The base class stops first and outside m_mutex, and it does so even if no plug-in is loaded.
    Dorvel::stop();
    if (!loaded) return;
    ScopedLock guard(m_mutex);
    bringDown();
}

// The caller must hold m_mutex. Processing is switched off before the component is deactivated.
// Each part is tested for null, so a half-loaded plug-in can be taken down as well.
void DorvelVST3::bringDown() {
    m_active = false;
    pluginWatch.entering("suspend");
    if (m_processor != nullptr)
        if (const tresult result = m_processor->setProcessing(false); result != kResultOk && result != kNotImplemented)
            logError() << "setProcessing(false) failed : " << m_pluginName;
    if (m_component != nullptr)
        if (m_component->setActive(false) != kResultOk) logError() << "setActive(false) failed : " << m_pluginName;
}

// May run on the audio thread, where the plug-in must not be set up again: the idle beat does it.
void DorvelVST3::setOffline() { m_offlineChanged.store(true, std::memory_order_release); }

void DorvelVST3::pluginIdle() {
    // Reading and clearing the flag are one step: several requests before this beat lead to one
    // call, and a request that comes during it sets the flag again for the next beat.
    if (m_offlineChanged.exchange(false, std::memory_order_acq_rel)) applyOffline();
}

void DorvelVST3::applyOffline() {
    // A stopped plug-in is set up for the engine's level at its next start.
    if (!loaded || dspInfo == nullptr || !m_active) return;
    const bool offline = dspInfo->offline.load() != 0;
    // A switch that was taken back before the idle beat ends here, so the plug-in is not
    // interrupted for it.
    if (offline == m_offline) return;
    logInfo() << "VST3 " << getName() << " offline changed : " << (offline ? "offline" : "realtime");
    if (m_processor == nullptr) {
        logError() << getName() << " offlineChanged no _audioProcessor!?!?";
        return;
    }
    if (m_component == nullptr) {
        logError() << getName() << " offlineChanged no _component!?!?";
        return;
    }
    // Held over the whole cycle, so the audio thread finds the plug-in either in the old set-up or
    // in the new one. Blocks that come in between are silent.
    ScopedLock guard(m_mutex);
    pluginWatch.entering("resume");
    tresult result = m_processor->setProcessing(false);
    if (result != kResultOk && result != kNotImplemented)
        logError() << "offlineChanged setProcessing(false) failed : " << m_pluginName;
    if (m_component->setActive(false) != kResultOk) logError() << "offlineChanged setActive(false) failed : " << m_pluginName;
    // The set-up may change only while the plug-in is inactive, hence the switching off before it
    // and on again after it.
    ProcessSetup setup = processSetup();
    if ((result = m_processor->setupProcessing(setup)) != kResultOk)
        logError() << "offlineChanged setupProcessing failed " << m_pluginName << " :" << result;
    if ((result = m_component->setActive(true)) != kResultOk)
        logError() << "offlineChanged setActive failed " << m_pluginName << " :" << result;
    result = m_processor->setProcessing(true);
    if (result != kResultOk && result != kNotImplemented)
        logError() << "offlineChanged setProcessing failed " << m_pluginName << " :" << result;
    // Changed under the lock, so the next block reports the mode the plug-in was just set up for.
    m_offline = offline;
}

void DorvelVST3::dspInfoChanged() {
    if (!loaded || dspInfo == nullptr) return;
    ScopedLock guard(m_mutex);
    // A running plug-in is set up again for the new settings: its blocks must never be longer than
    // the set-up it has.
    const bool running = m_active;
    // The state is kept in a local because bringDown() clears m_active. A plug-in that was stopped
    // stays stopped and takes the new settings at its next start.
    if (running) bringDown();
    // Runs under m_mutex with the plug-in down, because process() reads and fills these buffers.
    buildProcessData();
    if (running) bringUp();
}

}  // namespace quorel
