#pragma once
// MIDI Clock To Sync: a sync source that follows incoming MIDI real-time messages. The tempo is
// measured from the host-time stamps of timing clocks (24 per quarter note), averaged over
// "Use last n values" intervals and blended 3/4 new, 1/4 previous; Start rewinds and plays,
// Continue plays on, Stop freezes the position, Song Position Pointer moves it. While playing
// the position runs on with the tempo and is pulled to the bar line every 1, 2, 4 or 8
// measures of clocks ("Hard Clock Resynch"). Time-signature changes wait for the next stop.
// Clocks with no time between them (the host's own MIDI carries stamp 0) leave the tempo as it
// was: the published tempo is always a finite positive number.
//
// Threads: the module has no outputs; it ticks after each block on the audio thread, which
// alone writes the sync record. The settings reach it as atomics. The measured tempo is shown
// in "Tempo", and carried along its links, in the block it was measured in.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/SyncSource.h"
#include "modules/shared/IdleHandOver.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class MIDIToSync : public Dorvel, public SyncSource, public ClockListener {
public:
    static constexpr int32_t idOverride = 0;
    static constexpr int32_t idTempo = 1;
    static constexpr int32_t idNumerator = 2;
    static constexpr int32_t idDenominator = 3;
    static constexpr int32_t idResync = 4;
    static constexpr int32_t idWindow = 5;
    static constexpr int32_t idRound = 6;

    MIDIToSync();
    ~MIDIToSync() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override {}
    void clockTick(int64_t cycleId, int32_t phase) override;
    std::string getSyncSourceUID() override { return getUID(); }

    // The block's work on the MIDI input as it stands (clockTick pulls it first).
    void advanceBlock();

    double measuredTempo() const { return tempoEstimate; }
    uint64_t clockCount() const { return clocks; }

private:
    // Written by the parameter side.
    std::atomic<bool> overrideOn{false};
    std::atomic<double> overrideTempo{120.0};
    std::atomic<int32_t> numeratorSetting{4};
    std::atomic<int32_t> denominatorSetting{4};
    std::atomic<int32_t> resyncMeasures{1};
    std::atomic<int32_t> windowSize{30};
    std::atomic<bool> rounding{false};

    // Audio thread only.
    double tempoEstimate = 120.0;
    double previousEstimate = 120.0;
    int32_t windowCounter = 0;
    double intervalSum = 0.0;
    uint64_t clocks = 0;
    uint64_t lastResync = 0;
    uint64_t lastClockTime = 0;
    double barLength = 4.0;
    double postedTempo = 0.0;

    TerminalClock clockLink;
    IdleHandOver idle;
    bool listedAsSource = false;
};

}  // namespace quorel
