// Block evaluation by pulling: a module computes a cycle at most once, pulling its inputs from
// the sources of its cables first. Everything here runs on the audio thread: no allocation
// beyond event lists outgrowing their reserve, no locks, no logging, no system calls.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/Dorvel.h"
#include "engine/DSPInfo.h"

namespace quorel {

namespace {

// Stable sort that never allocates: insertion sort for short runs, in-place merges by rotation
// above. Event lists normally arrive nearly sorted (each cable's events are), so the
// already-sorted check usually ends it.
template <typename T, typename Less>
void insertionSort(T* first, T* last, Less less) {
    for (T* i = first + 1; i < last; ++i) {
        if (!less(*i, *(i - 1))) continue;
        T moving = *i;
        T* j = i;
        do {
            *j = *(j - 1);
            --j;
        } while (j > first && less(moving, *(j - 1)));
        *j = moving;
    }
}

template <typename T, typename Less>
void mergeInPlace(T* first, T* middle, T* last, Less less) {
    const ptrdiff_t left = middle - first;
    const ptrdiff_t right = last - middle;
    if (left == 0 || right == 0) return;
    if (left + right == 2) {
        if (less(*middle, *first)) std::iter_swap(first, middle);
        return;
    }
    T* leftCut;
    T* rightCut;
    if (left > right) {
        leftCut = first + left / 2;
        rightCut = std::lower_bound(middle, last, *leftCut, less);
    } else {
        rightCut = middle + right / 2;
        leftCut = std::upper_bound(first, middle, *rightCut, less);
    }
    T* newMiddle = std::rotate(leftCut, middle, rightCut);
    mergeInPlace(first, leftCut, newMiddle, less);
    mergeInPlace(newMiddle, rightCut, last, less);
}

template <typename T, typename Less>
void sortRange(T* first, T* last, Less less) {
    if (last - first <= 32) {
        insertionSort(first, last, less);
        return;
    }
    T* middle = first + (last - first) / 2;
    sortRange(first, middle, less);
    sortRange(middle, last, less);
    mergeInPlace(first, middle, last, less);
}

template <typename T, typename Less>
void stableSortInPlace(std::vector<T>& list, Less less) {
    if (list.size() < 2 || std::is_sorted(list.begin(), list.end(), less)) return;
    sortRange(list.data(), list.data() + list.size(), less);
}

bool midiEarlier(const MIDIEvent& a, const MIDIEvent& b) { return a.sampleOffset < b.sampleOffset; }

bool discreteEarlier(const DiscreteEvent& a, const DiscreteEvent& b) { return a.sampleOffset < b.sampleOffset; }

bool mergedEarlier(const DiscreteEvent& a, const DiscreteEvent& b) {
    if (a.sampleOffset != b.sampleOffset) return a.sampleOffset < b.sampleOffset;
    if (a.port != b.port) return a.port < b.port;
    return a.arrival < b.arrival;
}

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

template <typename List>
void clearAll(std::vector<List>& lists) {
    for (List& list : lists) list.clear();
}

void scaleNoteOn(MIDIEvent& event, double gain) {
    if (event.status >= 0x90 && event.status <= 0x9F)
        event.data2 = static_cast<uint8_t>(static_cast<int32_t>((event.data2 & 0x7F) * gain));
}

void meterBlock(PeakMeter& meter, const double* samples, uint32_t count, double decay, double blockTime) {
    double peak = 0.0;
    double signedPeak = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const double magnitude = std::fabs(samples[k]);
        if (magnitude > peak) {
            peak = magnitude;
            signedPeak = samples[k];
        }
    }
    meter.signedPeak = static_cast<float>(signedPeak);
    if (peak > 1.0001) meter.clipped = 1;
    const float q = static_cast<float>(std::min(peak, static_cast<double>(FLT_MAX)));
    if (q > meter.decayingPeak)
        meter.decayingPeak = q;
    else
        meter.decayingPeak = static_cast<float>(meter.decayingPeak * decay);
    if (meter.decayingPeak > meter.maxPeak) meter.maxPeak = meter.decayingPeak;
    if (q > meter.holdPeak) {
        meter.holdPeak = q;
        meter.holdTime = 0.0;
    }
    meter.holdTime += blockTime;
    if (meter.holdTime >= 1.0) meter.holdPeak = 0.0f;
    meter.updated = 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The guard and the block-rate cycle

// Once per cycle, never re-entered: a module pulled again while it evaluates (a feedback
// loop) hands out what its outputs hold, its previous block.
bool Dorvel::mayEvaluate(int64_t cycle) const {
    return active && buffersReady && lastCycle != cycle && inProgress == 0;
}

void Dorvel::beginBlockInputs(bool clearDiscrete) {
    for (ChannelInfo& port : inputPorts)
        if (port.connectionCount >= 2) port.filled = 0;
    clearAll(midiInputs);
    if (clearDiscrete) clearAll(discreteInputs);
}

void Dorvel::resetInputEvents() { beginBlockInputs(true); }

void Dorvel::processCycle(int64_t cycle) {
    if (!buffersReady) return;
    beginBlockInputs(true);
    inProgress = 1;
    currentCycle = cycle;
    for (const CableEntry& entry : cables) fillInput(entry, cycle, false);
    clearAll(midiOutputs);
    clearAll(discreteOutputs);
    sortInputEvents(true);
    applyMode(false);
    if (metering) updateMeters(true, true);
    lastCycle = cycle;
    inProgress = 0;
}

void Dorvel::pullOutput(const ChannelInfo* port, int64_t cycle, const double** samples,
                        std::vector<MIDIEvent>* midi, const float** magnitudeFrames,
                        const float** frequencyFrames) {
    if (!active) {
        handOutFirstOutputs(samples, magnitudeFrames, frequencyFrames);
        return;
    }
    if (mayEvaluate(cycle)) {
        beginBlockInputs(false);
        inProgress = 1;
        currentCycle = cycle;
        for (const CableEntry& entry : cables) fillInput(entry, cycle, true);
        clearAll(midiOutputs);
        sortInputEvents(false);
        applyMode(true);
        if (metering) updateMeters(true, true);
        lastCycle = cycle;
        inProgress = 0;
    }
    if (port == nullptr) return;
    switch (port->kind) {
        case portSample:
            if (samples) handOutSamples(*port, *samples);
            break;
        case portMIDI:
            if (midi && port->indexInKind < midiOutputs.size()) append(*midi, midiOutputs[port->indexInKind]);
            break;
        case portMagnitude:
            if (magnitudeFrames) handOutFrames(*port, magnitudeFrames);
            break;
        case portFrequency:
            if (frequencyFrames) handOutFrames(*port, frequencyFrames);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Filling inputs from cables

// Source and destination must agree on the buffer layout, or a copy would run past a buffer.
bool Dorvel::sharesLayoutWith(const Dorvel& source, int32_t kind) const {
    if (kind == portSample) return source.portBlockSize == portBlockSize;
    if (kind == portMagnitude || kind == portFrequency)
        return source.portFrames == portFrames && source.portBins == portBins;
    return true;
}

void Dorvel::fillInput(const CableEntry& entry, int64_t cycle, bool viaPull) {
    if (entry.source == nullptr || entry.destinationChannel >= inputPorts.size()) return;
    ChannelInfo& in = inputPorts[entry.destinationChannel];
    Dorvel& source = *entry.source;
    const ChannelInfo* from = source.getPort(portOutput, entry.sourceChannel);
    if (from == nullptr || from->kind != in.kind || !sharesLayoutWith(source, in.kind)) return;
    const uint32_t i = in.indexInKind;
    const bool single = in.connectionCount <= 1;

    switch (in.kind) {
        case portSample: {
            if (single) {
                // One cable: read the source's buffer itself.
                const double* samples = sampleInputs[i];
                if (viaPull)
                    source.pullOutput(from, cycle, &samples, nullptr, nullptr, nullptr);
                else
                    source.getSampleOutput(from, cycle, samples);
                sampleInputs[i] = samples ? samples : m_sampleIn[i];
                break;
            }
            const double* samples = nullptr;
            if (viaPull)
                source.pullOutput(from, cycle, &samples, nullptr, nullptr, nullptr);
            else
                source.getSampleOutput(from, cycle, samples);
            double* own = m_sampleIn[i];
            sampleInputs[i] = own;
            const uint32_t n = portBlockSize;
            if (!in.filled) {
                if (samples)
                    std::memcpy(own, samples, n * sizeof(double));
                else
                    std::memset(own, 0, n * sizeof(double));
                in.filled = 1;
            } else if (samples) {
                for (uint32_t k = 0; k < n; ++k) own[k] += samples[k];
            }
            break;
        }
        case portMIDI:
            if (viaPull)
                source.pullOutput(from, cycle, nullptr, &scratchMIDI, nullptr, nullptr);
            else
                source.getMIDIOutput(from, cycle, scratchMIDI);
            append(midiInputs[i], scratchMIDI);
            scratchMIDI.clear();
            break;
        case portMagnitude:
        case portFrequency: {
            const bool magnitude = in.kind == portMagnitude;
            const float** table = (magnitude ? magnitudeInputs : frequencyInputs).data() + i * portFrames;
            const float* silence = dspInfo->silentFrame;
            auto pull = [&](const float** frames) {
                if (viaPull)
                    source.pullOutput(from, cycle, nullptr, nullptr, magnitude ? frames : nullptr,
                                      magnitude ? nullptr : frames);
                else if (magnitude)
                    source.getMagnitudeOutput(from, cycle, frames);
                else
                    source.getFrequencyOutput(from, cycle, frames);
            };
            if (single) {
                pull(table);
                for (uint32_t f = 0; f < portFrames; ++f)
                    if (table[f] == nullptr) table[f] = silence;
                break;
            }
            std::vector<const float*>& scratch = magnitude ? scratchMagnitudeFrames : scratchFrequencyFrames;
            pull(scratch.data());
            float* const* own = (magnitude ? m_magnitudeIn : m_frequencyIn).data() + i * portFrames;
            const uint32_t bins = portBins;
            for (uint32_t f = 0; f < portFrames; ++f) {
                table[f] = own[f];
                const float* frame = scratch[f];
                if (!in.filled) {
                    if (frame)
                        std::memcpy(own[f], frame, bins * sizeof(float));
                    else
                        std::memset(own[f], 0, bins * sizeof(float));
                } else if (frame) {
                    for (uint32_t b = 0; b < bins; ++b) own[f][b] += frame[b];
                }
                scratch[f] = nullptr;
            }
            in.filled = 1;
            break;
        }
        case portDiscrete:
            // The block-rate pull of the plug-in device and the adapter carries no discrete data.
            if (viaPull) break;
            source.getDiscreteOutput(from, cycle, scratchDiscrete);
            append(discreteInputs[i], scratchDiscrete);
            scratchDiscrete.clear();
            break;
        default:
            break;
    }
}

// Events of several cables: earlier offsets first, ties in cable order, then list order.
void Dorvel::sortInputEvents(bool includeDiscrete) {
    for (auto& list : midiInputs) stableSortInPlace(list, midiEarlier);
    if (includeDiscrete)
        for (auto& list : discreteInputs) stableSortInPlace(list, discreteEarlier);
}

// ---------------------------------------------------------------------------------------------
// Handing out outputs

void Dorvel::handOutSamples(const ChannelInfo& port, const double*& samples) const {
    if (port.indexInKind < m_sampleOut.size())
        samples = m_sampleOut[port.indexInKind];
    else if (dspInfo)
        samples = dspInfo->silentBlock;
}

void Dorvel::handOutFrames(const ChannelInfo& port, const float** frames) const {
    const std::vector<float*>& table = port.kind == portMagnitude ? m_magnitudeOut : m_frequencyOut;
    const size_t first = static_cast<size_t>(port.indexInKind) * portFrames;
    for (uint32_t f = 0; f < portFrames; ++f)
        frames[f] = first + f < table.size() ? table[first + f] : (dspInfo ? dspInfo->silentFrame : nullptr);
}

// What an inactive module gives whatever port was asked for.
void Dorvel::handOutFirstOutputs(const double** samples, const float** magnitudeFrames,
                                 const float** frequencyFrames) const {
    if (samples && !m_sampleOut.empty()) *samples = m_sampleOut[0];
    if (magnitudeFrames && !m_magnitudeOut.empty())
        for (uint32_t f = 0; f < portFrames; ++f) magnitudeFrames[f] = m_magnitudeOut[f];
    if (frequencyFrames && !m_frequencyOut.empty())
        for (uint32_t f = 0; f < portFrames; ++f) frequencyFrames[f] = m_frequencyOut[f];
}

const ChannelInfo* Dorvel::outputPortOfKind(const ChannelInfo* port, int32_t kind) const {
    return port != nullptr && port->kind == kind ? port : nullptr;
}

void Dorvel::getSampleOutput(const ChannelInfo* port, int64_t cycle, const double*& samples) {
    if (!active) {
        if (!m_sampleOut.empty()) samples = m_sampleOut[0];
        return;
    }
    if (mayEvaluate(cycle)) processCycle(cycle);
    if (const ChannelInfo* output = outputPortOfKind(port, portSample)) handOutSamples(*output, samples);
}

void Dorvel::getMIDIOutput(const ChannelInfo* port, int64_t cycle, std::vector<MIDIEvent>& events) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    const ChannelInfo* output = outputPortOfKind(port, portMIDI);
    if (output && output->indexInKind < midiOutputs.size()) append(events, midiOutputs[output->indexInKind]);
}

void Dorvel::getMagnitudeOutput(const ChannelInfo* port, int64_t cycle, const float** frames) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    const ChannelInfo* output = outputPortOfKind(port, portMagnitude);
    if (output && frames) handOutFrames(*output, frames);
}

void Dorvel::getFrequencyOutput(const ChannelInfo* port, int64_t cycle, const float** frames) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    const ChannelInfo* output = outputPortOfKind(port, portFrequency);
    if (output && frames) handOutFrames(*output, frames);
}

void Dorvel::getDiscreteOutput(const ChannelInfo* port, int64_t cycle, std::vector<DiscreteEvent>& events) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    const ChannelInfo* output = outputPortOfKind(port, portDiscrete);
    if (output && output->indexInKind < discreteOutputs.size())
        append(events, discreteOutputs[output->indexInKind]);
}

// ---------------------------------------------------------------------------------------------
// Modes and fades

void Dorvel::applyMode(bool clearMuteOnce) {
    const uint32_t requested = mode;
    if (requested > modeBypass) return;
    effectiveMode = static_cast<int32_t>(requested);
    if (requested != modeMute) muteCleared = false;
    const bool fading = useFades && dspInfo->fadeLength > 0 && dspInfo->fadeCurve != nullptr;

    switch (requested) {
        case modeBypass:
            if (previousMode == modeBypass || !fading) {
                previousMode = modeBypass;
                bypassChannels(portAllKinds);
            } else if (previousMode == modeMute) {
                bypassChannels(portAllKinds);
                fadeOutputs(true);
                advanceFade();
            } else {
                process();
                fadeOutputs(false);
                mixInputs(true);
                advanceFade();
            }
            break;
        case modeMute:
            if (previousMode == modeMute || !fading) {
                previousMode = modeMute;
                // The block-rate pull leaves silent outputs alone after clearing them once.
                if (!clearMuteOnce || !muteCleared) clearChannels(true, portAllKinds);
                muteCleared = clearMuteOnce;
            } else if (previousMode == modeBypass) {
                bypassChannels(portAllKinds);
                fadeOutputs(false);
                advanceFade();
            } else {
                process();
                fadeOutputs(false);
                advanceFade();
            }
            break;
        default:
            process();
            if (previousMode == modeProcessing) break;
            if (!fading) {
                previousMode = modeProcessing;
            } else {
                fadeOutputs(true);
                if (previousMode != modeMute) mixInputs(false);
                advanceFade();
            }
            break;
    }
}

void Dorvel::advanceFade() {
    fadeCounter += portBlockSize;
    if (fadeCounter >= static_cast<uint32_t>(dspInfo->fadeLength)) {
        fadeCounter = 0;
        previousMode = mode;
    }
}

namespace {

// The part of this block inside the fade: t, the samples done before it, and m, the samples
// of this block to shape. A counter left from longer settings ends the fade at once.
struct FadeSpan {
    const double* curve;
    uint32_t t;
    uint32_t m;
    uint32_t n;

    FadeSpan(const DSPInfo& info, uint32_t counter, uint32_t blockSize) : curve(info.fadeCurve), n(blockSize) {
        const uint32_t length = static_cast<uint32_t>(info.fadeLength);
        t = counter < length ? counter : length - 1;
        m = t + n < length ? n : length - t - 1;
    }
    double gain(uint32_t k, bool in) const { return in ? curve[t + k] : 1.0 - curve[t + k]; }
    double blockGain(bool in) const { return in ? curve[t] : 1.0 - curve[t]; }
};

}  // namespace

void Dorvel::fadeOutputs(bool fadeIn) {
    const FadeSpan span(*dspInfo, fadeCounter, portBlockSize);
    for (double* out : m_sampleOut) {
        for (uint32_t k = 0; k < span.m; ++k) out[k] *= span.gain(k, fadeIn);
        if (!fadeIn) std::fill(out + span.m, out + span.n, 0.0);
    }
    const double g = span.blockGain(fadeIn);
    for (auto& list : midiOutputs)
        for (MIDIEvent& event : list) scaleNoteOn(event, g);
    for (const std::vector<float*>* table : {&m_magnitudeOut, &m_frequencyOut})
        for (float* frame : *table)
            for (uint32_t b = 0; b < portBins; ++b) frame[b] = static_cast<float>(frame[b] * g);
}

void Dorvel::mixInputs(bool fadeIn) {
    const FadeSpan span(*dspInfo, fadeCounter, portBlockSize);
    for (uint32_t i = 0; i < passThroughCounts[portSample]; ++i) {
        double* out = m_sampleOut[i];
        const double* in = sampleInputs[i];
        for (uint32_t k = 0; k < span.m; ++k) out[k] += span.gain(k, fadeIn) * in[k];
        if (fadeIn)
            for (uint32_t k = span.m; k < span.n; ++k) out[k] += in[k];
    }
    const double g = span.blockGain(fadeIn);
    for (uint32_t i = 0; i < passThroughCounts[portMIDI]; ++i) {
        for (MIDIEvent event : midiInputs[i]) {
            scaleNoteOn(event, g);
            midiOutputs[i].push_back(event);
        }
    }
    const uint32_t bins = portBins;
    auto mixFrames = [&](std::vector<float*>& out, const std::vector<const float*>& in, uint32_t through) {
        const size_t frames = static_cast<size_t>(through) * portFrames;
        for (size_t f = 0; f < frames; ++f)
            for (uint32_t b = 0; b < bins; ++b) out[f][b] = static_cast<float>(out[f][b] + g * in[f][b]);
    };
    mixFrames(m_magnitudeOut, magnitudeInputs, passThroughCounts[portMagnitude]);
    mixFrames(m_frequencyOut, frequencyInputs, passThroughCounts[portFrequency]);
}

// ---------------------------------------------------------------------------------------------
// Meters

void Dorvel::updateMeters(bool inputs, bool outputs) {
    if (inputs) {
        for (size_t i = 0; i < sampleInputMeters.size(); ++i)
            meterBlock(sampleInputMeters[i], sampleInputs[i], portBlockSize, meterDecay, meterBlockTime);
        for (size_t i = 0; i < midiInputActivity.size(); ++i) midiInputActivity[i].markEvents(midiInputs[i]);
    }
    if (outputs) {
        for (size_t i = 0; i < sampleOutputMeters.size(); ++i)
            meterBlock(sampleOutputMeters[i], m_sampleOut[i], portBlockSize, meterDecay, meterBlockTime);
        for (size_t i = 0; i < midiOutputActivity.size(); ++i) midiOutputActivity[i].markEvents(midiOutputs[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Sinks

void Dorvel::processAsSink(int64_t cycle, bool resetInputs) {
    if (!mayEvaluate(cycle)) return;
    inProgress = 1;
    currentCycle = cycle;
    if (resetInputs) beginBlockInputs(true);
    for (const CableEntry& entry : cables) fillInput(entry, cycle, false);
    if (metering) updateMeters(true, false);
    clearAll(midiOutputs);
    clearAll(discreteOutputs);
    sortInputEvents(true);
    lastCycle = cycle;
    inProgress = 0;
}

// The caller resets the inputs itself (resetInputEvents).
void Dorvel::processAsSinkForAdapter(int64_t cycle) {
    if (!mayEvaluate(cycle)) return;
    inProgress = 1;
    currentCycle = cycle;
    for (const CableEntry& entry : cables) fillInput(entry, cycle, true);
    if (metering) updateMeters(true, false);
    clearAll(midiOutputs);
    sortInputEvents(false);
    lastCycle = cycle;
    inProgress = 0;
}

// ---------------------------------------------------------------------------------------------
// Discrete rate: one value per sample port and cycle, every sample its own cycle id

void Dorvel::fillDiscreteRateInput(const CableEntry& entry, int64_t cycle) {
    if (entry.source == nullptr || entry.destinationChannel >= inputPorts.size()) return;
    const ChannelInfo& in = inputPorts[entry.destinationChannel];
    Dorvel& source = *entry.source;
    const ChannelInfo* from = source.getPort(portOutput, entry.sourceChannel);
    if (from == nullptr || from->kind != in.kind) return;
    const uint32_t i = in.indexInKind;
    switch (in.kind) {
        case portDiscrete:
            source.processCycleFor(from, cycle, nullptr, nullptr, &scratchDiscrete);
            append(discreteInputs[i], scratchDiscrete);
            scratchDiscrete.clear();
            break;
        case portMIDI:
            source.processCycleFor(from, cycle, nullptr, &scratchMIDI, nullptr);
            append(midiInputs[i], scratchMIDI);
            scratchMIDI.clear();
            break;
        case portSample:
            if (in.connectionCount < 2) {
                source.processCycleFor(from, cycle, &sampleInputValues[i], nullptr, nullptr);
            } else {
                double value = 0.0;
                source.processCycleFor(from, cycle, &value, nullptr, nullptr);
                sampleInputValues[i] += value;
            }
            break;
        default:
            break;
    }
}

void Dorvel::applyDiscreteRateMode() {
    switch (mode) {
        case modeBypass: {
            bypassChannels(portMIDI);
            bypassChannels(portDiscrete);
            std::fill(sampleOutputValues.begin(), sampleOutputValues.end(), 0.0);
            for (uint32_t i = 0; i < passThroughCounts[portSample]; ++i) sampleOutputValues[i] = sampleInputValues[i];
            break;
        }
        case modeMute:
            std::fill(sampleOutputValues.begin(), sampleOutputValues.end(), 0.0);
            clearAll(midiOutputs);
            clearAll(discreteOutputs);
            break;
        case modeProcessing:
            processDiscrete();
            break;
        default:
            break;
    }
}

void Dorvel::processCycleFor(const ChannelInfo* port, int64_t cycle, double* value, std::vector<MIDIEvent>* midi,
                             std::vector<DiscreteEvent>* discrete) {
    if (!active) {
        if (value && numSampleOut > 0) *value = 0.0;
        return;
    }
    if (mayEvaluate(cycle)) {
        for (const ChannelInfo& in : inputPorts)
            if (in.kind == portSample && in.connectionCount >= 2) sampleInputValues[in.indexInKind] = 0.0;
        inProgress = 1;
        currentCycle = cycle;
        for (const CableEntry& entry : cables) fillDiscreteRateInput(entry, cycle);
        applyDiscreteRateMode();
        lastCycle = cycle;
        inProgress = 0;
    }
    if (port == nullptr) return;
    const uint32_t i = port->indexInKind;
    switch (port->kind) {
        case portDiscrete:
            if (discrete && i < discreteOutputs.size()) append(*discrete, discreteOutputs[i]);
            break;
        case portMIDI:
            if (midi && i < midiOutputs.size()) append(*midi, midiOutputs[i]);
            break;
        case portSample:
            if (value && i < sampleOutputValues.size()) *value = sampleOutputValues[i];
            break;
        default:
            break;
    }
}

void Dorvel::resetDiscreteInputs() {
    for (const ChannelInfo& in : inputPorts)
        if (in.kind == portSample && in.connectionCount > 1 && in.indexInKind < sampleInputValues.size())
            sampleInputValues[in.indexInKind] = 0.0;
    clearAll(midiInputs);
    clearAll(discreteInputs);
}

void Dorvel::pullDiscreteInputs(int64_t cycle) {
    if (!mayEvaluate(cycle)) return;
    currentCycle = cycle;
    inProgress = 1;
    for (const CableEntry& entry : cables) fillDiscreteRateInput(entry, cycle);
    lastCycle = cycle;
    inProgress = 0;
    clearAll(midiOutputs);
    clearAll(discreteOutputs);
}

// ---------------------------------------------------------------------------------------------
// Merged discrete inputs

void Dorvel::mergeDiscreteInputs() {
    mergedDiscreteInputs.clear();
    discreteTimeSlices.clear();
    for (size_t p = 0; p < discreteInputs.size(); ++p) {
        const std::vector<DiscreteEvent>& list = discreteInputs[p];
        for (size_t a = 0; a < list.size(); ++a) {
            DiscreteEvent event = list[a];
            event.port = static_cast<uint32_t>(p);
            event.arrival = static_cast<uint32_t>(a);
            mergedDiscreteInputs.push_back(event);
        }
    }
    stableSortInPlace(mergedDiscreteInputs, mergedEarlier);

    // Every event is named by one slice: a second event of a port at the same offset opens a
    // further slice at that offset.
    DiscreteTimeSlice slice;
    bool open = false;
    for (const DiscreteEvent& event : mergedDiscreteInputs) {
        if (event.port >= static_cast<uint32_t>(DiscreteTimeSlice::portCapacity)) continue;
        if (open && (event.sampleOffset != slice.sampleOffset || slice.positions[event.port] >= 0)) {
            discreteTimeSlices.push_back(slice);
            open = false;
        }
        if (!open) {
            slice = DiscreteTimeSlice();
            slice.sampleOffset = event.sampleOffset;
            open = true;
        }
        slice.positions[event.port] = static_cast<int32_t>(event.arrival);
    }
    if (open) discreteTimeSlices.push_back(slice);
}

}  // namespace quorel
