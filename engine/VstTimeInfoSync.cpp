/*
 * Merges one host time record into a transport record that persists between calls. Groups the host
 * does not flag keep their earlier values, and the bar start is then checked against the merged
 * position and time signature, so those copies must come first. A bar start that fails the check
 * is replaced by a computed one.
 */
#include "engine/VstTimeInfoSync.h"

#include "base/PluginLog.h"

namespace quorel {

namespace {

// Truncation toward zero to a 32-bit count; out-of-range or undefined quotients saturate (0 for NaN)
// instead of being undefined behaviour.
int32_t truncatedBars(double quotient) {
    // A numerator of 0 makes the bar length 0, so the quotient can be NaN or infinite; the finite
    // result times that length still gives a bar start of 0.
    if (!(quotient == quotient)) return 0;
    if (quotient >= 2147483647.0) return 2147483647;
    if (quotient <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(quotient);
}

}  // namespace

void syncFromVstTimeInfo(const VstTimeInfo& time, TransportInfo& info, bool& barsWarned) {
    const VstInt32 flags = time.flags;
    info.samplePos = time.samplePos;
    info.sampleRate = time.sampleRate;
    if (flags & kVstNanosValid) info.nanoSeconds = time.nanoSeconds;
    if (flags & kVstPpqPosValid) info.ppqPos = time.ppqPos;
    if (flags & kVstTempoValid) info.tempo = time.tempo;
    if (flags & kVstCyclePosValid) {
        info.cycleStartPos = time.cycleStartPos;
        info.cycleEndPos = time.cycleEndPos;
    }
    if (flags & kVstTimeSigValid) {
        info.timeSigNumerator = time.timeSigNumerator;
        info.timeSigDenominator = time.timeSigDenominator;
    }
    if (flags & kVstSmpteValid) {
        info.smpteOffset = time.smpteOffset;
        info.smpteFrameRate = time.smpteFrameRate;
    }
    if (flags & kVstClockValid) info.samplesToNextClock = time.samplesToNextClock;

    // A denominator below 1 would divide by zero (or flip the sign): such a bar counts as 4/4.
    const double barLength =
        info.timeSigDenominator < 1 ? 4.0 : info.timeSigNumerator * 4.0 / info.timeSigDenominator;

    // 0 accepts the host's bar start; 1 means the position lies past the end of that bar, 2 before
    // its start, and 3 that no bar start was flagged.
    int report = 3;
    if (flags & kVstBarsValid) {
        info.barStartPos = time.barStartPos;
        // A position exactly on the bar's end is still accepted.
        if (info.ppqPos > info.barStartPos + barLength)
            report = 1;
        else if (info.ppqPos < info.barStartPos)
            report = 2;
        else
            report = 0;
    }
    if (report != 0) {
        // One flag covers all three cases: after the first message the others stay silent too,
        // while the correction below still runs on each call.
        if (!barsWarned) {
            barsWarned = true;
            if (report == 1) {
                logError() << "kVstBarsValid is set but its NOT RIGHT! Compensating, but NO time signatures "
                              "changes can occur";
                logError() << "in more details, sync->ppqPos:" << info.ppqPos
                           << " and sync->barStartPos:" << time.barStartPos;
            } else if (report == 2) {
                logError() << "2 -kVstBarsValid is set but its NOT RIGHT! Compensating, but NO time signatures "
                              "changes can occur";
                logError() << "2- in more details, sync->ppqPos:" << info.ppqPos
                           << " and sync->barStartPos:" << time.barStartPos;
            } else {
                logError() << "kVstBarsValid NOT SET ! Compensating, but NO time signatures changes can occur";
            }
        }
        // Counts whole bars from position 0, as if the current signature had applied throughout.
        // In 3/4 a bar is 3 quarter notes, so position 13.5 gives 4.5, cut to 4 bars, and a bar
        // start of 12.
        info.barStartPos = truncatedBars(info.ppqPos / barLength) * barLength;
    }

    // Unlike the groups above, these three are rewritten on every call, so a cleared flag resets
    // them to 0.
    info.playing = (flags & kVstTransportPlaying) != 0 ? 1 : 0;
    info.cycleActive = (flags & kVstTransportCycleActive) != 0 ? 1 : 0;
    info.transportChanged = (flags & kVstTransportChanged) != 0 ? 1 : 0;
}

}  // namespace quorel
