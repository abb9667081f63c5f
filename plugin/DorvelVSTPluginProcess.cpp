// The plug-in object's process calls: block-path choice, host transport and offline state, the
// host's MIDI in and out, and the copy-through path for misaligned host buffers. Host audio
// thread only: no allocation beyond vector growth, no lock, no throw out of a call.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <type_traits>

#include "base/PluginLog.h"
#include "engine/DorvelInstance.h"
#include "engine/HostGUITimerInterface.h"
#include "engine/VstTimeInfoSync.h"
#include "plugin/Adapter.h"
#include "plugin/BlockPath.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/ParameterRelay.h"
#include "plugin/PluginDevice.h"
#include "plugin/PluginDeviceInterface.h"

namespace {

// The records prepared for the host per block; the storage holds one more pointer.
constexpr size_t sendableEvents = 1352;

template <typename T>
void addDeviceBlock(quorel::PluginDeviceInterface& device, T** inputs, T** outputs, int32_t n,
                    const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                    const quorel::TransportInfo& transport) {
    if constexpr (std::is_same_v<T, double>)
        device.duplexCallbackDouble(inputs, outputs, n, midiIn, midiOut, transport);
    else
        device.duplexCallback(inputs, outputs, n, midiIn, midiOut, transport);
}

template <typename T>
bool hostPointersAligned(T** inputs, int32_t numIns, T** outputs, int32_t numOuts) {
    return quorel::pointersAligned(reinterpret_cast<void* const*>(inputs), numIns,
                                   reinterpret_cast<void* const*>(outputs), numOuts);
}

// Copies n samples of each channel; a missing source channel gives silence.
template <typename T>
void copyChannels(T** from, T** to, int32_t channels, int32_t n) {
    for (int32_t i = 0; i < channels; ++i) {
        if (to[i] == nullptr) continue;
        const T* source = from != nullptr ? from[i] : nullptr;
        if (source != nullptr)
            std::copy(source, source + n, to[i]);
        else
            std::fill(to[i], to[i] + n, T(0));
    }
}

// Fills the host's event list from the patch's MIDI of the block: as many as the records hold,
// the count never beyond the records filled. Answers the count.
VstInt32 packMidiForHost(const std::vector<HostMidiEvent>& midiOut, VstEventsBlock<DorvelVSTPlugin::outEventCapacity>& block,
                         VstMidiEvent* records) {
    const size_t count = std::min(midiOut.size(), sendableEvents);
    for (size_t i = 0; i < count; ++i) {
        const HostMidiEvent& event = midiOut[i];
        VstMidiEvent& record = records[i];
        record = VstMidiEvent{};
        record.type = kVstMidiType;
        record.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent) - 2 * sizeof(VstInt32));  // after type and size
        record.deltaFrames = event.sampleOffset;
        record.midiData[0] = static_cast<char>(event.status);
        record.midiData[1] = static_cast<char>(event.data1);
        record.midiData[2] = static_cast<char>(event.data2);
        record.midiData[3] = 0;
        // Truncated toward zero, kept within a signed byte.
        record.detune = static_cast<char>(static_cast<int32_t>(std::clamp(event.detune, -128.0f, 127.0f)));
        block.events[i] = reinterpret_cast<VstEvent*>(&record);
    }
    block.numEvents = static_cast<VstInt32>(count);
    block.reserved = 0;
    return block.numEvents;
}

}  // namespace

// Counts a process call in for its whole length; admitted is false while a hold is on (suspend
// or resume rebuilding the buffers, a load replacing the patch): the call must then touch nothing
// of them. Sequentially consistent, so that either the call sees the hold or the hold sees the
// call. The calls a thread is inside are chained, innermost first, so that a hold made from
// inside one (a host calling back into the plug-in from its process call) does not wait for it.
class ProcessCall {
public:
    explicit ProcessCall(DorvelVSTPlugin& plugin) : owner(plugin), calls(plugin.m_processCalls), outer(innermost) {
        innermost = this;
        calls.fetch_add(1);
        admitted = plugin.m_holds.load() == 0;
    }
    ~ProcessCall() {
        calls.fetch_sub(1);
        innermost = outer;
    }
    ProcessCall(const ProcessCall&) = delete;
    ProcessCall& operator=(const ProcessCall&) = delete;
    bool admitted = false;

    // The calls of the plug-in this thread is inside.
    static int32_t onThisThread(const DorvelVSTPlugin& plugin) {
        int32_t count = 0;
        for (const ProcessCall* call = innermost; call != nullptr; call = call->outer)
            if (&call->owner == &plugin) ++count;
        return count;
    }

private:
    const DorvelVSTPlugin& owner;
    std::atomic<int32_t>& calls;
    const ProcessCall* outer;
    static thread_local const ProcessCall* innermost;
};

thread_local const ProcessCall* ProcessCall::innermost = nullptr;

bool DorvelVSTPlugin::holdCalls() {
    m_holds.fetch_add(1);
    const int32_t own = ProcessCall::onThisThread(*this);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_processCalls.load() > own) {
        if (std::chrono::steady_clock::now() >= deadline) {
            quorel::logError() << static_cast<const void*>(m_instance) << " a process call did not end within 2 s";
            return false;
        }
        usleep(100);
    }
    return own == 0;
}

bool DorvelVSTPlugin::holdProcessCalls() {
    if (holdCalls()) return true;
    quorel::logError() << static_cast<const void*>(m_instance)
                       << " the patch is not replaced: a process call is still inside it";
    return false;
}

void DorvelVSTPlugin::releaseProcessCalls(bool held) {
    // No call runs while this hold is the only one: the adapter's output of the old patch, not
    // yet paid out, gives way to silence before the new patch's first block.
    if (held && m_holds.load() == 1 && m_adapter != nullptr) m_adapter->dropQueuedOutput();
    releaseCalls();
}

void DorvelVSTPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames, "DorvelVSTPlugin::process() _iter: ", "DorvelVSTPlugin::process()");
}

void DorvelVSTPlugin::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames, "DorvelVSTPlugin::processDouble() m_iter: ",
                 "DorvelVSTPlugin::processDouble()");
}

template <typename T>
void DorvelVSTPlugin::processBlock(T** inputs, T** outputs, VstInt32 sampleFrames, const char* badBlockText,
                                   const char* failedText) {
    constexpr bool doublePrecision = std::is_same_v<T, double>;
    const ProcessCall call(*this);
    m_lastBlockAt.store(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                        std::memory_order_relaxed);
    m_lastBlockLength.store(static_cast<int64_t>(static_cast<double>(std::max(sampleFrames, 0)) * 1e9 / std::max(sampleRate, 1.0f)),
                            std::memory_order_relaxed);
    // A host that processes on the instance's own thread (an offline render, the test host):
    // what its blocks move is playback there too.
    std::optional<quorel::NotAnEdit> playback;
    if (m_instance != nullptr && m_instance->isInitThread()) playback.emplace();
    ++m_iter;
    if (!call.admitted) {
        writeSilence(outputs, sampleFrames);
        return;
    }
    if (!readyToProcess()) {
        writeSilence(outputs, sampleFrames);
        // Nothing could ever deliver them: a host that keeps sending must not grow the list.
        m_midiIn.clear();
        return;
    }
    if (!blockFits(sampleFrames)) {
        quorel::logError() << static_cast<const void*>(m_instance) << " " << badBlockText << m_iter
                           << " BAD sampleFrames! (" << sampleFrames << ")";
        return;
    }
    const int32_t n = sampleFrames;
    // Values the host set on another thread act in the device's next block, which this call
    // (or, while the adapter fills an engine block, a later one) runs; what the patch's own
    // changes in the block leave for the instance's thread goes through the relay too.
    if (auto* target = dynamic_cast<quorel::PluginDevice*>(device())) target->setHostParameterRelay(m_relay.get());

    const bool offlineLevel = getCurrentProcessLevel() == kVstProcessLevelOffline;
    if (offlineLevel != m_instance->isOffline()) m_instance->setOffline(offlineLevel);

    const bool wasDirect = m_direct;
    quorel::BlockPathState path{m_instance->blockSize, m_lastSizes, m_direct, m_forceAdapter, m_adapter, m_instance};
    const bool aligned = quorel::chooseBlockPath(path, n, hostPointersAligned(inputs, m_numIns, outputs, m_numOuts));
    // The output is one engine block later from this block on: the host hears of it before it
    // receives the block.
    if (wasDirect && !m_direct) reportLatencyToHost();

    m_transport.reset();
    if (m_hostSendsTimeInfo)
        if (const VstTimeInfo* time = getTimeInfo(0xffff)) quorel::syncFromVstTimeInfo(*time, m_transport, m_barsWarned);
    m_transport.validate(n, "DorvelVSTPlugin", sampleRate);
    m_midiOut.clear();

    // Nothing may be thrown into the host (the queues can fail to grow).
    try {
        if (m_direct) {
            m_adapter->takeDirectTransport(m_transport, n);
            if (n < m_instance->blockSize)
                runPadded(inputs, outputs, n, m_instance->blockSize);
            else if (aligned)
                addDeviceBlock(*device(), inputs, outputs, n, m_midiIn, m_midiOut, m_transport);
            else if constexpr (doublePrecision)
                duplexCallbackDouble(inputs, outputs, n, m_midiIn, m_midiOut, m_transport);
            else
                duplexCallback(inputs, outputs, n, m_midiIn, m_midiOut, m_transport);
            // Should a later host block end direct mode, the adapter pays this block out again.
            m_adapter->keepDirectOutput(outputs, n);
        } else if (m_adapter->isDouble() == doublePrecision) {
            m_adapter->run(inputs, outputs, n, m_midiIn, m_transport, m_midiOut);
        }
    } catch (...) {
        quorel::logError() << static_cast<const void*>(m_instance) << " " << failedText << " block failed";
        writeSilence(outputs, sampleFrames);
    }

    if (packMidiForHost(m_midiOut, *m_outEvents, m_outMidiEvents) > 0) sendVstEventsToHost(m_outEvents->asEvents());
    m_midiIn.clear();
}

void DorvelVSTPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    const ProcessCall call(*this);
    // The scratch exists only after the lazy start and holds scratchFrames samples a channel.
    if (!call.admitted || !readyToProcess() || m_accumulateScratch == nullptr || sampleFrames <= 0 || sampleFrames > scratchFrames) {
        ++m_iter;
        return;
    }
    processReplacing(inputs, m_accumulateScratch, sampleFrames);
    if (outputs == nullptr) return;
    for (int32_t channel = 0; channel < m_numOuts; ++channel) {
        float* out = outputs[channel];
        if (out == nullptr) continue;
        const float* added = m_accumulateScratch[channel];
        for (VstInt32 i = 0; i < sampleFrames; ++i) out[i] += added[i];
    }
}

VstInt32 DorvelVSTPlugin::processEvents(VstEvents* events) {
    const ProcessCall call(*this);
    if (!call.admitted || !isLive() || events == nullptr) return 1;
    try {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = events->list()[i];
            if (event == nullptr || event->type != kVstMidiType) continue;
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            HostMidiEvent record;
            record.status = static_cast<uint8_t>(midi->midiData[0]);
            record.data1 = static_cast<uint8_t>(midi->midiData[1]);
            record.data2 = static_cast<uint8_t>(midi->midiData[2]);
            record.zero = 0;
            record.sampleOffset = midi->deltaFrames;
            record.detune = static_cast<float>(midi->detune);
            m_midiIn.push_back(record);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// A direct block shorter than the engine's: its engine block runs on the host's samples and
// silence after them, and the host hears its start; the engine's MIDI beyond the host block comes
// at its last sample.
template <typename T>
void DorvelVSTPlugin::runPadded(T** inputs, T** outputs, int32_t n, int32_t engineBlock) {
    constexpr bool doublePrecision = std::is_same_v<T, double>;
    quorel::PluginDeviceInterface* target = device();
    T** inScratch = nullptr;
    T** outScratch = nullptr;
    if constexpr (doublePrecision) {
        inScratch = m_inScratchDouble;
        outScratch = m_outScratchDouble;
    } else {
        inScratch = m_inScratch;
        outScratch = m_outScratch;
    }
    if (target == nullptr || inScratch == nullptr || outScratch == nullptr || engineBlock > scratchFrames) {
        writeSilence(outputs, n);
        return;
    }
    const int32_t ins = std::min(m_numIns, m_scratchIns);
    const int32_t outs = std::min(m_numOuts, m_scratchOuts);
    copyChannels(inputs, inScratch, ins, n);
    for (int32_t c = 0; c < ins; ++c) std::fill(inScratch[c] + n, inScratch[c] + engineBlock, T(0));
    addDeviceBlock(*target, inScratch, outScratch, engineBlock, m_midiIn, m_midiOut, m_transport);
    if (outputs != nullptr) copyChannels(outScratch, outputs, outs, n);
    for (HostMidiEvent& event : m_midiOut) event.sampleOffset = std::min(event.sampleOffset, n - 1);
}

void DorvelVSTPlugin::duplexCallback(float** inputs, float** outputs, int32_t sampleCount,
                                     const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                                     const quorel::TransportInfo& transport) {
    quorel::PluginDeviceInterface* target = device();
    if (target == nullptr || m_inScratch == nullptr || m_outScratch == nullptr || sampleCount <= 0 ||
        sampleCount > scratchFrames) {
        if (outputs != nullptr && sampleCount > 0) writeSilence(outputs, std::min(sampleCount, scratchFrames));
        return;
    }
    const int32_t ins = std::min(m_numIns, m_scratchIns);
    const int32_t outs = std::min(m_numOuts, m_scratchOuts);
    copyChannels(inputs, m_inScratch, ins, sampleCount);
    target->duplexCallback(m_inScratch, m_outScratch, sampleCount, midiIn, midiOut, transport);
    if (outputs != nullptr) copyChannels(m_outScratch, outputs, outs, sampleCount);
}

void DorvelVSTPlugin::duplexCallbackDouble(double** inputs, double** outputs, int32_t sampleCount,
                                           const std::vector<HostMidiEvent>& midiIn,
                                           std::vector<HostMidiEvent>& midiOut,
                                           const quorel::TransportInfo& transport) {
    quorel::PluginDeviceInterface* target = device();
    if (target == nullptr || m_inScratchDouble == nullptr || m_outScratchDouble == nullptr || sampleCount <= 0 ||
        sampleCount > scratchFrames) {
        if (outputs != nullptr && sampleCount > 0) writeSilence(outputs, std::min(sampleCount, scratchFrames));
        return;
    }
    const int32_t ins = std::min(m_numIns, m_scratchIns);
    const int32_t outs = std::min(m_numOuts, m_scratchOuts);
    copyChannels(inputs, m_inScratchDouble, ins, sampleCount);
    target->duplexCallbackDouble(m_inScratchDouble, m_outScratchDouble, sampleCount, midiIn, midiOut, transport);
    if (outputs != nullptr) copyChannels(m_outScratchDouble, outputs, outs, sampleCount);
}

template <typename T>
void DorvelVSTPlugin::runPieces(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t sampleCount,
                                const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                                const quorel::TransportInfo& transport) {
    quorel::PluginDeviceInterface* target = device();
    if (target == nullptr) {
        silencePieces(outputs, sampleCount);
        return;
    }
    target->duplexCallbackPieces(inputs, outputs, sampleCount, midiIn, midiOut, transport);
}

void DorvelVSTPlugin::duplexCallbackPieces(const BlockPieces<float>& inputs, const BlockPieces<float>& outputs,
                                           int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                                           std::vector<HostMidiEvent>& midiOut,
                                           const quorel::TransportInfo& transport) {
    runPieces(inputs, outputs, sampleCount, midiIn, midiOut, transport);
}

void DorvelVSTPlugin::duplexCallbackPieces(const BlockPieces<double>& inputs, const BlockPieces<double>& outputs,
                                           int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                                           std::vector<HostMidiEvent>& midiOut,
                                           const quorel::TransportInfo& transport) {
    runPieces(inputs, outputs, sampleCount, midiIn, midiOut, transport);
}
