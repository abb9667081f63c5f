#pragma once
// Watches an audio cable without changing it: the lowest and highest sample since the last
// reset, and a log that every 4096/44100 s (in whole blocks) notes the engine's block counter
// and the first sample of the block. Every ten log lines the extremes and the log become the
// text of "Audio Activity".
//
// Threads: the clock tick (audio thread) fills the log and the summary; once ten lines are in
// it raises `pending` and leaves both alone until the idle side (main thread) has copied them
// into the parameter and cleared the flag. Formatting uses fixed buffers only.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class AudioMonitor : public Dorvel, public ClockListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idFreeze = 0;
    static constexpr int32_t idAudioActivity = 1;
    static constexpr int32_t idResetMinMax = 2;
    static constexpr size_t textCapacity = 2048;

    AudioMonitor();
    ~AudioMonitor() override;

    void dspInfoChanged() override;
    void process() override {}  // the monitor works from the clock
    void resetStaticDSP() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onNonGuiIdle() override;

    int32_t getLogInterval() const { return logInterval; }
    bool isPending() const { return pending.load(std::memory_order_acquire); }

private:
    void reset();
    void resetExtremes();
    void rebuildSummary();
    void appendLine(double firstSample);

    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
    std::atomic<bool> pending{false};
    std::atomic<bool> freeze{false};
    std::atomic<bool> resetRequested{false};

    // Audio thread, or the idle side while pending is set.
    double minimum = 0.0;
    double maximum = 0.0;
    int32_t logInterval = 0;
    int32_t blocksSinceLine = 0;
    int32_t lineCount = 0;
    bool summaryStale = false;  // the extremes moved while the summary was handed over
    size_t logLength = 0;
    char logText[textCapacity] = {};
    char minText[64] = {};
    char maxText[64] = {};
    char summary[136] = {};
    char publication[sizeof(summary) + 24 + textCapacity] = {};  // idle side only
};

}  // namespace quorel
