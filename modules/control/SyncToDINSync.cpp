/*
 * Makes a pulse train and a playing gate from the followed transport. Parameter changes leave the
 * half interval, the override switch and the user's length in atomics, which process() reads in
 * each block. There the tempo gives the longest pulse, the user's length is cut to it, and edges
 * at multiples of the half interval switch between low and high segments. Lengths worked out on
 * the audio thread go back through a stored value and a flag, which the idle call or a save picks
 * up to write the parameters.
 */
#include "modules/control/SyncToDINSync.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Same order as divisionDenominators: the choice parameter's index picks from both, and index 3 is
// the default "1/4".
const char* const divisionLabels[SyncToDINSync::divisionCount] = {
    "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32", "1/48", "1/64", "1/96", "1/128",
    "1/192", "1/384"};
constexpr double divisionDenominators[SyncToDINSync::divisionCount] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64,
                                                                        96, 128, 192, 384};

Parameter* makeLength(ParameterSource* owner, int32_t id, const char* name, int32_t control) {
    return new Parameter(owner, id, translate(name), control, true, 1000.0, 0.001, 999999.0, 1.0, "samples", 0,
                         Parameter::curveLinear, "");
}

// Sample counts from a parameter or a division, held to what a 32-bit count can hold.
int32_t countOf(double samples) {
    // The negated test also sends NaN to 0, and the cap below keeps the conversion to int32_t in
    // range.
    if (!(samples > 0.0)) return 0;
    if (samples >= 2147483647.0) return 2147483647;
    return static_cast<int32_t>(samples);
}

}  // namespace

// Outputs "Pulse for beat", "Playing gate".
// 0 "Pulse At"                         choice of divisions, "1/4"
// 1 "Calculated Maximum Pulse Length"  read-only, written by the module
// 2 "Override Pulse Length"            check box, off
// 3 "User-set Pulse Length"            samples, 1000
SyncToDINSync::SyncToDINSync() {
    typeId = "com.quorel.SyncToDINSync";
    typeName = "Sync To DINSync";
    NamedObject::setName("Sync To DINSync");
    numSampleOut = 2;
    flags = defaultFlags | flagFollowsSync;
    parameters.emplace(idPulseAt, makeChoice(this, idPulseAt, "Pulse At", divisionLabels, 3.0));
    auto* calculated = makeLength(this, idCalculatedLength, "Calculated Maximum Pulse Length", controlValueDisplay);
    // Derived from tempo and division, so there is nothing to restore from a saved state.
    calculated->setSaveable(false);
    parameters.emplace(idCalculatedLength, calculated);
    parameters.emplace(idOverride, makeCheckBox(this, idOverride, "Override Pulse Length", false));
    parameters.emplace(idUserLength, makeLength(this, idUserLength, "User-set Pulse Length", controlTextBox));
}

SyncToDINSync::~SyncToDINSync() {
    // Uses the context remembered at registration, so the listener leaves the same one it joined;
    // null means it never joined.
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void SyncToDINSync::nameChannels() {
    if (outputPorts.size() >= 2) {
        outputPorts[0].name = translate("Pulse for beat");
        outputPorts[1].name = translate("Playing gate");
    }
}

void SyncToDINSync::refreshRate() {
    if (dspInfo != nullptr && dspInfo->blockSize > 0 && dspInfo->sampleRate > 0.0)
        quartersPerSample = 2.0 * (dspInfo->blockSize / dspInfo->sampleRate) / dspInfo->blockSize;
}

void SyncToDINSync::initialize() {
    refreshRate();
    // The null test makes a repeated initialize() register once, and lets a later call try again
    // when there was no context yet.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void SyncToDINSync::dspInfoChanged() { refreshRate(); }

void SyncToDINSync::takeDivision() {
    double index = 3.0;
    if (Parameter* pulseAt = getParameter(idPulseAt)) pulseAt->getValue(index);
    // NaN and out-of-range indexes fail the comparisons and fall back to 1/4.
    const int32_t i = index >= 0.0 && index < divisionCount ? static_cast<int32_t>(index) : 3;
    // A whole note is 4 quarter notes, so 1/16 gives 4 / 16 / 2 = 0.125: high for 0.125 quarter
    // notes, then low for as long.
    halfInterval.store(4.0 / divisionDenominators[i] / 2.0, std::memory_order_relaxed);
}

void SyncToDINSync::takeUserLength() {
    userLength.store(countOf(doubleOf(getParameter(idUserLength), 1000.0)), std::memory_order_relaxed);
}

void SyncToDINSync::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    switch (id) {
        case idPulseAt: takeDivision(); break;
        case idOverride:
            override.store(boolOf(getParameter(idOverride)), std::memory_order_relaxed);
            takeDivision();
            break;
        case idUserLength:
            if (!override.load(std::memory_order_relaxed)) break;
            takeUserLength();
            takeDivision();
            break;
        // Id -1 stands for no single parameter: everything is read again, the user's length even
        // with the override off.
        case -1:
            override.store(boolOf(getParameter(idOverride)), std::memory_order_relaxed);
            takeUserLength();
            takeDivision();
            break;
        default: break;
    }
}

void SyncToDINSync::onNonGuiIdle() {
    // The flag is cleared before the value is read, so a newer maximum raises it again and is
    // shown next time. Acquire pairs with the release store in process(), which makes the value
    // stored before it visible here.
    if (maximumToShow.exchange(false, std::memory_order_acquire)) {
        if (Parameter* parameter = getParameter(idCalculatedLength)) {
            setParameterValue(parameter, static_cast<double>(calculatedMaximum.load(std::memory_order_relaxed)));
            fireParameterUpdate(parameter, true);
        }
    }
    showUserLength();
}

void SyncToDINSync::preSave() { showUserLength(); }

void SyncToDINSync::showUserLength() {
    if (!userLengthToShow.exchange(false, std::memory_order_acquire)) return;
    if (Parameter* parameter = getParameter(idUserLength))
        setParameterValue(parameter, static_cast<double>(userLength.load(std::memory_order_relaxed)));
}

void SyncToDINSync::process() {
    if (m_sampleOut.size() < 2) return;
    const uint32_t n = portBlockSize;
    double* pulse = m_sampleOut[0];
    double* gate = m_sampleOut[1];
    const TransportInfo* record = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    if (record == nullptr || !record->playing || dspInfo == nullptr || dspInfo->sampleRate <= 0.0) {
        for (uint32_t k = 0; k < n; ++k) pulse[k] = gate[k] = 0.0;
        return;
    }
    // 512 samples at 48000 Hz and 120 beats per minute are about 0.0213 quarter notes, or 1/24000
    // per sample.
    const double blockQuarters = n / dspInfo->sampleRate / 60.0 * record->tempo;
    const double s = blockQuarters / n;
    // False only for NaN, which an empty block gives as 0 / 0; the last good value then stays.
    if (s == s) quartersPerSample = s;
    const double h = halfInterval.load(std::memory_order_relaxed);

    int32_t maximum = calculatedMaximum.load(std::memory_order_relaxed);
    if (s > 0.0) {
        // With 1/4 at that tempo, 0.5 quarter notes divided by 1/24000 is a maximum of about 12000
        // samples.
        const int32_t c = countOf(std::trunc(h / s));
        if (c != maximum) {
            maximum = c;
            calculatedMaximum.store(c, std::memory_order_relaxed);
            if (segmentSamples > c) segmentSamples = 0;
            maximumToShow.store(true, std::memory_order_release);
        }
    }
    const bool overriding = override.load(std::memory_order_relaxed);
    int32_t user = userLength.load(std::memory_order_relaxed);
    // The cut length is stored back, so it stays short when a slower tempo later allows more.
    if (overriding && user > maximum) {
        user = maximum;
        userLength.store(user, std::memory_order_relaxed);
        if (segmentSamples > user) segmentSamples = 0;
        userLengthToShow.store(true, std::memory_order_release);
    }
    const int64_t highLength = overriding ? user : maximum;

    // Edges every H quarter notes after the position; each starts a segment and toggles the phase.
    int64_t nextEdge = INT64_MAX;
    double edge = 0.0;
    const bool edgesFound = s > 0.0 && h > 0.0 && std::isfinite(record->ppqPos) && std::isfinite(blockQuarters);
    // A tempo so high that edges come faster than samples gives no pulses: they could not be told apart.
    if (edgesFound && blockQuarters / h <= 2.0 * n) {
        // From position 1.49 with H = 0.5: trunc(2.98) + 1 = 3, so the edge is at 1.5, about 240
        // samples into the block at 1/24000 per sample.
        edge = (std::trunc(record->ppqPos / h) + 1.0) * h;
        if (edge <= record->ppqPos + blockQuarters) nextEdge = static_cast<int64_t>((edge - record->ppqPos) / s);
    }
    for (uint32_t k = 0; k < n; ++k) {
        // A loop rather than a single test, because at high tempos several edges can fall on one
        // sample, and each must toggle the phase.
        while (static_cast<int64_t>(k) >= nextEdge) {
            // The segment takes the phase from before the toggle. As phase starts at 0, the first
            // segment is low and the second high.
            segmentHigh = phase == 1;
            phase ^= 1;
            segmentSamples = 0;
            edge += h;
            nextEdge = edge <= record->ppqPos + blockQuarters ? static_cast<int64_t>((edge - record->ppqPos) / s)
                                                              : INT64_MAX;
        }
        // A user length shorter than the segment leaves the rest of it low.
        level = segmentHigh && segmentSamples < highLength ? 1.0 : 0.0;
        pulse[k] = level;
        ++segmentSamples;
        gate[k] = 1.0;
    }
}

}  // namespace quorel
