#pragma once
// A tempo and transport source made of signals: gates for playing and looping, a tempo signal,
// a reset trigger, a position offset and the loop points. Followers read its transport record
// as they would read the host's.
//
// Threads: the clock tick (after each block's evaluation) and the sync-source update (at the
// start of the next block) run on the audio thread; the parameter side only writes the two
// requested signature indexes, which the tick reads.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/MusicalTime.h"
#include "core/SyncSource.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class SyncCreator : public Dorvel, public ClockListener, public SyncSource {
public:
    static constexpr int32_t idNumerator = 0;
    static constexpr int32_t idDenominator = 1;

    enum Input : uint32_t {
        inPlaying,
        inTempo,
        inReset,
        inOffset,
        inLooping,
        inCycleStart,
        inCycleEnd,
        inputCount
    };

    SyncCreator();
    ~SyncCreator() override;

    void nameChannels() override;
    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void process() override {}  // the work happens in the clock tick
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void clockTick(int64_t cycleId, int32_t phase) override;

    // Publishes the latest tick's state (one block per call), then hands the record out.
    void broadcastSyncInfo() override;
    std::string getSyncSourceUID() override { return getUID(); }

    const MusicalTime& getDisplay() const { return display; }
    double getAccumulatedPosition() const { return accumulated; }

private:
    void takeRequestedSignature();

    TerminalClock clockLink;
    bool registeredSource = false;

    std::atomic<int32_t> requestedNumerator{4};
    std::atomic<int32_t> requestedDenominator{4};

    // Audio thread only.
    double tempo = 120.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    double accumulated = 0.0;  // quarter notes since the last reset, without the offset
    double published = 0.0;
    double barMark = 0.0;      // accumulated position where the current bar began
    int32_t resetSamplePos = 0;
    bool playing = false;
    bool resetSeen = false;
    bool looping = false;
    bool wasPlaying = false;
    bool wasLooping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double lastLoopStart = 0.0;
    double lastLoopEnd = 0.0;
    MusicalTime display;
};

}  // namespace quorel
