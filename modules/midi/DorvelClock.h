#pragma once
// Shows the time since processing started (or since "Reset clock") and the musical position of
// the followed sync source as bars, beats and ticks, in two read-only texts. No ports.
//
// Threads: the audio thread counts on its post-clock tick; the non-GUI idle side builds and
// announces the texts. The counters cross as relaxed atomics, so a text may be a block old.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class DorvelClock : public Dorvel, public ClockListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idTime = 0;
    static constexpr int32_t idMusicalTime = 1;
    static constexpr int32_t idReset = 2;

    DorvelClock();
    ~DorvelClock() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override {}
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onNonGuiIdle() override;

    // bar.beat.tick of a position in quarter notes under a time signature.
    static void musicalText(double quarterNotes, int32_t numerator, int32_t denominator, char (&text)[32]);

private:
    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
    std::atomic<int64_t> elapsed{0};
    std::atomic<bool> resetPending{false};
    std::atomic<double> position{0.0};
    std::atomic<int32_t> signature{4 * 64 + 4};  // numerator * 64 + denominator of the position
    // Audio thread.
    int32_t numerator = 4;
    int32_t denominator = 4;
    // Idle side.
    int64_t lastShownSeconds = 0;
    double lastShownPosition = 0.0;
};

}  // namespace quorel
