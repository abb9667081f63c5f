/*
 * Spreads the followed source's transport record over the outputs, in a sample or an event form
 * chosen once at construction. Each block process() fetches the record, or null without a source,
 * and passes it on: processSamples fills every sample of its outputs, processEvents adds events
 * where a value changed. Both forms share one output order, so the name table and outTrigger fit
 * either. refresh() has to follow a rate change, since the fallback for samples per quarter note
 * comes from it.
 */
#include "modules/control/SyncExtractor.h"

#include <cfloat>

#include "base/Translation.h"
#include "core/DSPInfo.h"

namespace quorel {

namespace {

// Indexed by output number, in the order of the values arrays below. "Sample Pos" has to stay
// last: the event form stops one short of it.
const char* const outputNames[SyncExtractor::sampleOutputs] = {
    "Playing (1 or 0)", "BPM", "Numerator", "Denominator", "Samples per ppq", "ppqPos (in 1 ppq)",
    "Last Bar Started at (in 1 ppq)", "Trigger on bar Start", "Looping", "Cycle Start Pos", "Cycle End Pos",
    "Sample Pos"};

}  // namespace

SyncExtractor::SyncExtractor(int variant) : discreteForm(variant == 1) {
    typeId = discreteForm ? "com.quorel.discrete.SyncExtractor" : "com.quorel.SyncExtractor";
    typeName = "Sync Extractor";
    NamedObject::setName("Sync Extractor");
    if (discreteForm)
        numDiscreteOut = discreteOutputCount;
    else
        numSampleOut = sampleOutputs;
    uiKind = uiNone;
    flags = (defaultFlags | flagFollowsSync) & ~(flagRandomizeParameters | flagPresets);
    for (double& v : lastSent) v = static_cast<double>(FLT_MAX);  // the first record sends every value
}

SyncExtractor::~SyncExtractor() = default;

void SyncExtractor::nameChannels() {
    for (ChannelInfo& port : outputPorts)
        if (port.indexInKind < sampleOutputs) port.name = translate(outputNames[port.indexInKind]);
}

void SyncExtractor::refresh() {
    // 120 beats per minute are two quarter notes per second, so 48000 Hz gives 24000 samples.
    if (dspInfo != nullptr) halfRate = dspInfo->sampleRate * 0.5;
    // Room for one event per output and block, so the audio thread never grows a list.
    for (auto& list : discreteOutputs) list.reserve(2);
}

void SyncExtractor::initialize() { refresh(); }

void SyncExtractor::dspInfoChanged() { refresh(); }

void SyncExtractor::process() {
    const TransportInfo* record = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    if (discreteForm)
        processEvents(record);
    else
        processSamples(record);
}

void SyncExtractor::processSamples(const TransportInfo* record) {
    if (m_sampleOut.size() < sampleOutputs) return;
    const uint32_t n = portBlockSize;
    // Without a source the outputs hold a stopped 4/4 transport at 120 beats per minute.
    double values[sampleOutputs] = {0.0, 120.0, 4.0, 4.0, halfRate, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // One past the block's end or more means no trigger; a stopped transport keeps this value.
    int64_t trigger = static_cast<int64_t>(n) + 1;
    bool counting = false;
    if (record != nullptr) {
        const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 0.0;
        values[0] = record->playing ? 1.0 : 0.0;
        values[1] = record->tempo;
        values[2] = record->timeSigNumerator;
        values[3] = record->timeSigDenominator;
        // At 48000 Hz and 120 beats per minute: 48000 * 60 / 120 = 24000. A zero tempo would
        // divide by zero.
        values[4] = record->tempo != 0.0 ? rate * 60.0 / record->tempo : halfRate;
        values[5] = record->ppqPos;
        values[6] = record->barStartPos;
        values[8] = record->cycleActive ? 1.0 : 0.0;
        values[9] = record->cycleStartPos;
        values[10] = record->cycleEndPos;
        values[11] = record->samplePos;
        if (record->playing) trigger = record->barStartOffset;
        counting = record->playing != 0;
    }
    for (uint32_t o = 0; o < sampleOutputs; ++o) {
        double* out = m_sampleOut[o];
        if (o == outTrigger) {
            for (uint32_t k = 0; k < n; ++k) out[k] = 0.0;
            if (trigger >= 0 && trigger < n) out[trigger] = 1.0;
        } else if (o == sampleOutputs - 1 && counting) {
            // Record values hold for the block's first sample, so 1000 runs on as 1001, 1002 while
            // playing; a stopped transport repeats it.
            for (uint32_t k = 0; k < n; ++k) out[k] = values[o] + k;
        } else {
            for (uint32_t k = 0; k < n; ++k) out[k] = values[o];
        }
    }
}

void SyncExtractor::processEvents(const TransportInfo* record) {
    if (record == nullptr || discreteOutputs.size() < discreteOutputCount) return;
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 0.0;
    // Slot 7 only keeps the order; the trigger is sent separately below.
    const double values[discreteOutputCount] = {
        record->playing ? 1.0 : 0.0,
        record->tempo,
        static_cast<double>(record->timeSigNumerator),
        static_cast<double>(record->timeSigDenominator),
        record->tempo != 0.0 ? rate * 60.0 / record->tempo : 0.0,
        record->ppqPos,
        record->barStartPos,
        0.0,
        record->cycleActive ? 1.0 : 0.0,
        record->cycleStartPos,
        record->cycleEndPos};
    for (uint32_t o = 0; o < discreteOutputCount; ++o) {
        if (o == outTrigger || values[o] == lastSent[o]) continue;
        discreteOutputs[o].push_back(DiscreteEvent::makeValue(0, values[o]));
        lastSent[o] = values[o];
    }
    // The trigger bypasses lastSent: its value is 1.0 each time, so a change test would let only
    // the first through.
    const int64_t trigger = record->playing ? record->barStartOffset : static_cast<int64_t>(portBlockSize) + 1;
    if (trigger >= 0 && trigger < portBlockSize)
        discreteOutputs[outTrigger].push_back(DiscreteEvent::makeValue(static_cast<uint32_t>(trigger), 1.0));
}

}  // namespace quorel
