/*
 * Copies one host time report into the engine's transport record. Position, sample rate and the
 * play flags are taken on each call; the other fields change only when their validity flag is set,
 * so an unflagged one keeps its value from an earlier call. The bar start is worked out last, from
 * the merged position and time signature.
 */
#include "plugin/VstTimeInfoSync.h"

#include <cmath>

#include "base/PluginLog.h"

namespace quorel {

void syncFromVstTimeInfo(const VstTimeInfo& time, TransportInfo& info, bool& barsWarned) {
    const VstInt32 flags = time.flags;
    info.samplePos = time.samplePos;
    info.sampleRate = time.sampleRate;
    info.playing = (flags & kVstTransportPlaying) != 0 ? 1 : 0;
    info.transportChanged = (flags & kVstTransportChanged) != 0 ? 1 : 0;
    info.cycleActive = (flags & kVstTransportCycleActive) != 0 ? 1 : 0;
    if (flags & kVstNanosValid) info.nanoSeconds = time.nanoSeconds;
    if (flags & kVstPpqPosValid) info.ppqPos = time.ppqPos;
    if (flags & kVstTempoValid) info.tempo = time.tempo;
    if (flags & kVstTimeSigValid) {
        info.timeSigNumerator = time.timeSigNumerator;
        info.timeSigDenominator = time.timeSigDenominator;
    }
    if (flags & kVstCyclePosValid) {
        info.cycleStartPos = time.cycleStartPos;
        info.cycleEndPos = time.cycleEndPos;
    } else {
        // Without a range the loop counts as off, whatever the host's cycle flag said; the old
        // bounds stay.
        info.cycleActive = 0;
    }
    if (flags & kVstSmpteValid) {
        info.smpteOffset = time.smpteOffset;
        info.smpteFrameRate = time.smpteFrameRate;
    }
    if (flags & kVstClockValid) info.samplesToNextClock = time.samplesToNextClock;

    // In quarter notes: 7/8 gives 7 * 4 / 8 = 3.5. A zero or negative signature counts as 4/4.
    const double barLength = info.timeSigDenominator > 0 && info.timeSigNumerator > 0
                                 ? info.timeSigNumerator * 4.0 / info.timeSigDenominator
                                 : 4.0;
    const bool barsGiven = (flags & kVstBarsValid) != 0;
    const bool barsFit = barsGiven && time.barStartPos <= info.ppqPos && info.ppqPos <= time.barStartPos + barLength;
    if (barsFit) {
        info.barStartPos = time.barStartPos;
        return;
    }
    // Assumes one signature since position 0: at 9.0 in 7/8, floor(2.57) * 3.5 = 7.0. Floor also
    // keeps pre-roll right: -1 in 4/4 gives -4.
    info.barStartPos = std::isfinite(info.ppqPos) ? std::floor(info.ppqPos / barLength) * barLength : 0.0;
    if (!barsWarned && (flags & kVstPpqPosValid)) {
        barsWarned = true;
        logInfo() << "Host gives no usable bar start, working it out from the quarter-note position";
    }
}

}  // namespace quorel
