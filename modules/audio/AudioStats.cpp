/*
 * Computes five values per input block in measure and posts the changed ones to the parameters.
 * The form chosen at construction decides what drives it: the passthrough form works from process
 * and also fills six outputs, while the plain form has no outputs and works from clockTick as a
 * sink on the clock. Each of the two entry points returns at once in the other form, so only one
 * of them ever measures.
 */
#include "modules/audio/AudioStats.h"

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

// Indexed by parameter id, so the order has to follow idFirst to idAverage.
const char* const valueNames[AudioStats::valueCount] = {"First sample", "Last sample", "Minimum sample",
                                                        "Maximum sample", "Average sample"};
// Indexed by output port. Entry 0 is the forwarded audio, which puts the value with id i on port i
// + 1: the maximum, id 3, is on port 4.
const char* const outputNames[] = {"Passthrough Audio",        "First sample of buffer",   "Last sample of buffer",
                                   "Minimum sample of buffer", "Maximum sample of buffer", "Average sample of buffer"};

}  // namespace

AudioStats::AudioStats(bool passthroughForm)
    : passthrough(passthroughForm), handOver(*this, {idFirst, idLast, idMinimum, idMaximum, idAverage}, "Audio Stats") {
    typeId = passthrough ? "com.quorel.AudioStats.passthrough" : "com.quorel.AudioStats";
    typeName = passthrough ? "Audio Stats (Passthrough)" : "Audio Stats";
    NamedObject::setName("Audio Stats");
    numSampleIn = 1;
    numSampleOut = passthrough ? 6 : 0;
    flags &= ~(flagRandomizeParameters | flagPresets);
    for (int32_t id = 0; id < valueCount; ++id) {
        auto* p = new Parameter(this, id, translate(valueNames[id]), controlValueDisplay, false, 0.0, -1e10, 1e10,
                                0.01, "", 3, Parameter::curveLinear, "");
        p->setHostListed(true);
        p->setSaveable(false);
        parameters.emplace(id, p);
    }
}

AudioStats::~AudioStats() {
    // Only the plain form attaches to the clock in initialize, so only it has something to detach.
    if (!passthrough) clockLink.detach(this, getContext(), dspInfo);
}

void AudioStats::nameChannels() {
    if (!passthrough) return;
    for (ChannelInfo& port : outputPorts)
        if (port.kind == portSample && port.indexInKind < 6) port.name = translate(outputNames[port.indexInKind]);
}

void AudioStats::initialize() {
    if (!passthrough) clockLink.attach(this, getContext(), dspInfo);
    // Not tied to one form, unlike the clock, because both publish their values through handOver.
    handOver.listen(getContext());
}

void AudioStats::resetStaticDSP() {
    if (!passthrough) clockLink.beforeChange(dspInfo);
}

void AudioStats::dspInfoChanged() {
    if (!passthrough) clockLink.afterChange(this, getContext(), dspInfo);
}

// Only raises a flag: published belongs to the audio thread, so measure does the zeroing at its
// next block.
void AudioStats::start() { started.store(true, std::memory_order_relaxed); }

void AudioStats::measure(double (&values)[valueCount]) {
    const double* in = sampleInput(0);
    const uint32_t n = portBlockSize;
    // Starting from the first sample instead of 0 keeps the range true for one-sided blocks: 0.2,
    // 0.5, 0.3 gives a minimum of 0.2, not 0.
    double low = in[0];
    double high = in[0];
    double sum = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        const double x = in[k];
        if (x < low) low = x;
        if (x > high) high = x;
        sum += x;
    }
    values[idFirst] = in[0];
    values[idLast] = in[n - 1];
    values[idMinimum] = low;
    values[idMaximum] = high;
    values[idAverage] = sum * dspInfo->inverseBlockSize;
    if (started.exchange(false, std::memory_order_relaxed))
        for (double& value : published) value = 0.0;
    // Only values that differ from the last published (neither equal nor unordered) go out.
    for (int32_t id = 0; id < valueCount; ++id) {
        const double v = values[id];
        if (!(v < published[id] || v > published[id])) continue;
        published[id] = v;
        // The id doubles as the position in the list given to handOver in the constructor, so that
        // list must stay in id order.
        handOver.post(static_cast<size_t>(id), v);
    }
}

void AudioStats::process() {
    // measure reads the first and the last sample, so a block without samples or without an input
    // must not reach it.
    if (!passthrough || sampleInputs.empty() || m_sampleOut.size() < 6 || portBlockSize == 0) return;
    double values[valueCount];
    measure(values);
    const double* in = sampleInput(0);
    double* through = sampleOutput(0);
    for (uint32_t k = 0; k < portBlockSize; ++k) through[k] = in[k];
    for (int i = 0; i < valueCount; ++i) {
        double* out = sampleOutput(static_cast<uint32_t>(i + 1));
        for (uint32_t k = 0; k < portBlockSize; ++k) out[k] = values[i];
    }
}

void AudioStats::clockTick(int64_t cycleId, int32_t) {
    // Without a cable nothing is measured and nothing is posted, so the last published values
    // stand.
    if (passthrough || getMode() != modeProcessing || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    processAsSink(cycleId, true);
    if (sampleInputs.empty() || portBlockSize == 0) return;
    double values[valueCount];
    measure(values);
}

}  // namespace quorel
