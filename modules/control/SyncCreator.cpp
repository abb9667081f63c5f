/*
 * Builds a transport from input signals. On each tick clockTick() reduces the block to gates, a
 * mean tempo, an offset and loop bounds, then advances, wraps or resets the position;
 * broadcastSyncInfo() copies that state into the transport record and sends it on. Parameter
 * changes only leave a requested time signature in atomics. The tick adopts it at position zero,
 * at a reset or when a bar is complete, so the bar length does not change in the middle of a bar.
 */
#include "modules/control/SyncCreator.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/control/shared/TimeSignature.h"

namespace quorel {


// Inputs: "Playing Gate", "Tempo in BPM", "Reset to 0 at trigger", "Offset in PPQ", "Looping Gate",
// "Cycle Start Pos in PPQ", "Cycle End Pos in PPQ".
// 0 "Time signature numerator"    choice "1" .. "64", index 3 ("4")
// 1 "Time signature denominator"  choice "1", "2", "4", "8", "16", "32", index 2 ("4")
SyncCreator::SyncCreator() {
    typeId = "com.quorel.SyncCreator";
    typeName = "Sync Creator";
    NamedObject::setName("Sync Creator");
    numSampleIn = inputCount;
    flags = defaultFlags | flagIsSyncSource;
    // The module is its own sync source as well as the owner of it.
    setOwnSyncSource(this);
    setSyncOwner(this);

    parameters.emplace(idNumerator, timesig::makeNumerator(this, idNumerator));
    parameters.emplace(idDenominator, timesig::makeDenominator(this, idDenominator));
}

SyncCreator::~SyncCreator() {
    // Removes only what initialize() managed to add.
    if (registeredSource)
        if (DorvelContext* context = getContext())
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(this);
    clockLink.detach(this, getContext(), dspInfo);
}

void SyncCreator::nameChannels() {
    static const char* const names[inputCount] = {"Playing Gate",  "Tempo in BPM",          "Reset to 0 at trigger",
                                                  "Offset in PPQ", "Looping Gate",          "Cycle Start Pos in PPQ",
                                                  "Cycle End Pos in PPQ"};
    for (uint32_t i = 0; i < inputCount && i < inputPorts.size(); ++i) inputPorts[i].name = translate(names[i]);
}

void SyncCreator::initialize() {
    // The flag prevents a second registration when this runs again. It stays false while there is
    // no context or manager, so a later call tries once more.
    if (!registeredSource)
        if (DorvelContext* context = getContext())
            if (SyncSourceManager* manager = context->getSyncSourceManager()) {
                manager->addSyncSource(this);
                registeredSource = true;
            }
    clockLink.attach(this, getContext(), dspInfo);
}

void SyncCreator::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void SyncCreator::dspInfoChanged() { clockLink.afterChange(this, getContext(), dspInfo); }

void SyncCreator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idNumerator || id == -1)
        requestedNumerator.store(timesig::numeratorOf(getParameter(idNumerator)), std::memory_order_relaxed);
    if (id == idDenominator || id == -1)
        requestedDenominator.store(timesig::denominatorOf(getParameter(idDenominator)), std::memory_order_relaxed);
}

void SyncCreator::takeRequestedSignature() {
    numerator = requestedNumerator.load(std::memory_order_relaxed);
    denominator = requestedDenominator.load(std::memory_order_relaxed);
    // The display is given only a pair that passes the validity check.
    if (timesig::valid(numerator, denominator)) display.setTimeSignature(numerator, denominator);
}

void SyncCreator::clockTick(int64_t cycleId, int32_t) {
    if (getMode() != modeProcessing) return;
    processAsSink(cycleId, true);
    if (sampleInputs.size() < inputCount || portBlockSize == 0 || dspInfo == nullptr) return;
    const uint32_t n = portBlockSize;

    // Zero means nothing has been played since the start or the last reset, so no bar is under way
    // and a new signature can apply at once.
    if (accumulated == 0.0) takeRequestedSignature();

    const double* gate = sampleInput(inPlaying);
    const double* loopGate = sampleInput(inLooping);
    const double* reset = sampleInput(inReset);
    const double* tempoIn = sampleInput(inTempo);
    const double* offsetIn = sampleInput(inOffset);
    // Both start true and are combined over the block: a single sample that is not exactly 1.0
    // makes the whole block count as not playing or not looping.
    playing = true;
    looping = true;
    resetSeen = false;
    int32_t resetIndex = 0;
    double tempoSum = 0.0;
    double offsetSum = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        playing = playing && gate[k] == 1.0;
        looping = looping && loopGate[k] == 1.0;
        if (!resetSeen && reset[k] == 1.0) {
            resetSeen = true;
            resetIndex = static_cast<int32_t>(k);  // the first sample at 1.0 is the reset point
        }
        tempoSum += tempoIn[k];
        offsetSum += offsetIn[k];
    }
    // The loop bounds are taken from the first sample of the block, whereas tempo and offset are
    // averaged over it.
    loopStart = sampleInput(inCycleStart)[0];
    loopEnd = sampleInput(inCycleEnd)[0];
    const double meanTempo = tempoSum / n;
    // A mean of 0.05 or less, or NaN, falls back to 120.
    tempo = meanTempo > 0.05 ? meanTempo : 120.0;
    const double offset = offsetSum / n;

    if (resetSeen) {
        // Samples elapsed from the reset point to the end of the block: a reset at sample 100 of
        // 512 gives 412.
        resetSamplePos = static_cast<int32_t>(n) - resetIndex;
        accumulated = 0.0;
        barMark = 0.0;
        published = offset;
        takeRequestedSignature();
        display.setPPQ(0.0);
        // The display moves to the loop start while the accumulated position stays at zero. The
        // tick ends here, so the position does not advance in the block of a reset.
        if (looping && loopStart >= 0.0) display.setPPQ(loopStart);
        return;
    }
    if (!playing) return;

    // Quarter notes played in this block: 480 samples at 48000 Hz and 120 BPM add 0.02. The offset
    // is kept out of the sum and added anew each tick, so a changing offset does not pile up.
    accumulated += n / 60.0 * tempo / dspInfo->sampleRate;
    published = accumulated + offset;
    // A negative position, possible with a negative offset, is published but not shown; the
    // display stays where it was.
    if (published >= 0.0) display.setPPQ(published);
    const double barLength = timesig::barLength(numerator, denominator);
    if (looping && display.positionInQuarters > loopEnd) {
        // Keeps the overshoot past the loop end: with a loop from 4 to 8, position 8.02 becomes
        // 4.02.
        const double wrapped = display.positionInQuarters + loopStart - loopEnd;
        if (wrapped >= 0.0) display.setPPQ(wrapped);
        published = display.positionInQuarters;
        // The offset is taken out again because the next tick adds it back; otherwise it would
        // count twice after a wrap.
        accumulated = published - offset;
        const double bars = loopStart / barLength;
        // Start of the bar that holds the loop start: a loop start of 6 with bars of 4 quarters
        // gives 4. The finite check turns an unusable quotient into bar zero.
        barMark = (std::isfinite(bars) ? std::trunc(bars) : 0.0) * barLength;
    }
    // A full bar has passed since the mark: mark 4 and position 8.01 with bars of 4 move the mark
    // to 8. The mark moves by one bar per tick at most.
    if ((accumulated - barMark) / barLength >= 1.0) {
        barMark += barLength;
        if (requestedNumerator.load(std::memory_order_relaxed) != numerator ||
            requestedDenominator.load(std::memory_order_relaxed) != denominator)
            takeRequestedSignature();
    }
}

void SyncCreator::broadcastSyncInfo() {
    TransportInfo& record = getTransportInfo();
    const int32_t n = dspInfo != nullptr ? static_cast<int32_t>(dspInfo->blockSize) : 0;
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 0.0;
    record.barStartPos = display.barStartInQuarters;
    record.playing = playing ? 1 : 0;
    record.ppqPos = published;
    // After a reset the count restarts at the samples since the reset point; otherwise it grows by
    // one block per broadcast, whether playing or not.
    record.samplePos = resetSeen ? resetSamplePos : record.samplePos + n;
    record.samplesToNextClock = 0;
    record.tempo = tempo;
    record.timeSigNumerator = numerator;
    record.timeSigDenominator = denominator;
    // A change is a start or stop, the loop going on or off, or, while looping, a moved loop
    // bound. Without a loop the record keeps its earlier bounds.
    bool changed = playing != wasPlaying || looping != wasLooping;
    record.nanoSeconds = static_cast<double>(hostTimeNanos());
    record.cycleActive = looping ? 1 : 0;
    if (looping) {
        record.cycleStartPos = loopStart;
        record.cycleEndPos = loopEnd;
        changed = changed || loopStart != lastLoopStart || loopEnd != lastLoopEnd;
        lastLoopStart = loopStart;
        lastLoopEnd = loopEnd;
    }
    record.transportChanged = changed ? 1 : 0;
    record.validate(n, typeName, rate);  // the user's name may change under the audio thread
    // Updated only after the comparison above, so that the next broadcast compares with this one.
    wasPlaying = playing;
    wasLooping = looping;
    // Comes last, once the record is completely filled in.
    SyncSource::broadcastSyncInfo();
}

}  // namespace quorel
