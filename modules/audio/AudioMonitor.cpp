/*
 * Tracks the extremes and a line log of one audio input in clockTick and turns them into parameter
 * text in onNonGuiIdle. The flag pending passes the text between the two: the tick raises it when
 * the log has its ten lines or a reset was requested, and the idle side clears it after copying.
 * While it is up the tick changes neither log nor summary but goes on tracking the extremes. A
 * full log is emptied at a later tick, once the flag is down and the monitor is not frozen.
 */
#include "modules/audio/AudioMonitor.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "engine/DeviceManager.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

constexpr int32_t linesPerPublication = 10;
const char* const header = "Tick          value\n";
const char* const noMinimum = "Min: +oo      ";
const char* const noMaximum = "Max: -oo      ";

}  // namespace

AudioMonitor::AudioMonitor() {
    typeId = "com.quorel.AudioMonitor";
    typeName = "Audio Monitor";
    NamedObject::setName("Audio Monitor");
    numSampleIn = 1;
    flags &= ~(flagRandomizeParameters | flagPresets);

    auto* freezeParameter = makeCheckBox(this, idFreeze, "Freeze", false);
    freezeParameter->setSaveable(false);
    parameters.emplace(idFreeze, freezeParameter);
    auto* activity = new Parameter(this, idAudioActivity, translate("Audio Activity"), header, controlTextArea, false,
                                   "", Parameter::curveLinear);
    activity->setHostListed(true);
    activity->setSaveable(false);
    parameters.emplace(idAudioActivity, activity);
    auto* resetParameter = new Parameter(this, idResetMinMax, translate("Reset min/max"), false, controlPushButton,
                                         true, Parameter::curveLinear);
    resetParameter->setSaveable(false);
    resetParameter->setStrictBool(true);
    parameters.emplace(idResetMinMax, resetParameter);
}

AudioMonitor::~AudioMonitor() {
    // Both registrations hold a pointer to this object, so they must end before it is gone.
    clockLink.detach(this, getContext(), dspInfo);
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void AudioMonitor::resetExtremes() {
    // The start values lie at the far ends, so an ordinary first sample replaces both.
    // rebuildSummary reads them as "no sample yet" and shows the infinity texts.
    minimum = DBL_MAX;
    maximum = -DBL_MAX;
}

void AudioMonitor::rebuildSummary() {
    if (minimum == DBL_MAX)
        std::snprintf(minText, sizeof minText, "%s", noMinimum);
    else
        std::snprintf(minText, sizeof minText, "Min: %+9f", minimum);
    if (maximum == -DBL_MAX)
        std::snprintf(maxText, sizeof maxText, "%s", noMaximum);
    else
        std::snprintf(maxText, sizeof maxText, "Max: %+9f", maximum);
    std::snprintf(summary, sizeof summary, "%s %s\n", minText, maxText);
    summaryStale = false;
}

void AudioMonitor::reset() {
    // At 44100 Hz and 512 samples per block this gives 8; at 48000 Hz it gives 8.7, cut to 8.
    // Blocks longer than the interval give 0, and then each measured block is due for a line.
    const double blocks = dspInfo->sampleRate * 4096.0 / 44100.0 / dspInfo->blockSize;
    logInterval = static_cast<int32_t>(blocks);
    resetExtremes();
    rebuildSummary();
    logText[0] = '\0';
    logLength = 0;
    lineCount = 0;
    blocksSinceLine = 0;
}

void AudioMonitor::initialize() {
    reset();
    clockLink.attach(this, getContext(), dspInfo);
    // The test keeps a second initialize from adding the listener twice. The context is remembered
    // so that the destructor removes the listener from the same one.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void AudioMonitor::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void AudioMonitor::dspInfoChanged() {
    clockLink.afterChange(this, getContext(), dspInfo);
    // The line interval depends on sample rate and block size, so it is computed anew, and the log
    // and extremes start over with it.
    reset();
}

void AudioMonitor::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (parameter == nullptr) return;
    bool on = false;
    parameter->getValue(on);
    if (id == idFreeze) freeze.store(on, std::memory_order_relaxed);
    // The audio thread resets the extremes at its next tick and hands over what it has.
    if (id == idResetMinMax && on) resetRequested.store(true, std::memory_order_release);
}

void AudioMonitor::appendLine(double firstSample) {
    // Stays 0 in the log line when there is no device manager or no context.
    uint64_t counter = 0;
    if (DeviceManager* manager = DeviceManager::existingInstance())
        if (DorvelContext* instance = getContext()) counter = manager->getBlockCounter(instance);
    char line[128];
    const int length = std::snprintf(line, sizeof line, "0x%llx %+9f\n", static_cast<unsigned long long>(counter),
                                     firstSample);
    if (length <= 0 || logLength + static_cast<size_t>(length) >= textCapacity) return;
    std::memcpy(logText + logLength, line, static_cast<size_t>(length) + 1);
    logLength += static_cast<size_t>(length);
    // The tenth line hands the log over. The release store makes the finished text visible to the
    // idle side, which reads the flag with acquire.
    if (++lineCount >= linesPerPublication) pending.store(true, std::memory_order_release);
}

void AudioMonitor::clockTick(int64_t cycleId, int32_t) {
    // Stands before the mode and connection tests, so a request is taken even while no cable is
    // connected.
    if (resetRequested.exchange(false, std::memory_order_acquire)) {
        resetExtremes();
        pending.store(true, std::memory_order_release);
    }
    if (getMode() != modeProcessing || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    ++blocksSinceLine;
    processAsSink(cycleId, true);
    if (sampleInputs.empty() || portBlockSize == 0) return;
    const double* in = sampleInput(0);
    const double first = in[0];
    const bool takesLine = blocksSinceLine >= logInterval;
    // The count restarts even if freeze or a hand-over then suppresses the line, so a missed line
    // is not made up for later.
    if (takesLine) blocksSinceLine = 0;

    // Read once for the whole tick. If the idle side clears the flag in the meantime, this tick
    // still leaves the text alone and the next one takes it back.
    const bool handedOver = pending.load(std::memory_order_acquire);
    const bool frozen = freeze.load(std::memory_order_relaxed);
    // Ten lines with the flag down mean that the log has been copied. After a hand-over caused by
    // a reset the count may be lower, and the log then goes on filling.
    if (!frozen && lineCount >= linesPerPublication && !handedOver) {
        lineCount = 0;
        logLength = 0;
        logText[0] = '\0';
    }
    bool moved = false;
    for (uint32_t k = 0; k < portBlockSize; ++k) {
        const double x = in[k];
        // Two separate tests rather than an else, because the first sample after a reset has to
        // set both extremes. A NaN fails both and changes nothing.
        if (x > maximum) {
            maximum = x;
            moved = true;
        }
        if (x < minimum) {
            minimum = x;
            moved = true;
        }
    }
    // Stays set across ticks while a hand-over blocks the rebuild, so the movement still reaches
    // the summary afterwards.
    if (moved) summaryStale = true;
    // While the idle side copies the summary, it stays as it was handed over.
    if (summaryStale && !handedOver) rebuildSummary();
    if (takesLine && !frozen && !handedOver) appendLine(first);
}

void AudioMonitor::onNonGuiIdle() {
    if (!pending.load(std::memory_order_acquire)) return;
    std::snprintf(publication, sizeof publication, "%s%s%s", summary, header, logText);
    if (Parameter* activity = getParameter(idAudioActivity)) {
        setParameterValue(activity, std::string(publication));
        fireParameterUpdate(activity, false);
    }
    // Cleared only after the copy into publication, since from here on clockTick may rewrite the
    // summary and the log.
    pending.store(false, std::memory_order_release);
    if (Parameter* resetParameter = getParameter(idResetMinMax)) setParameterValue(resetParameter, false);
}

}  // namespace quorel
