#pragma once
// Shows the value of an audio signal as the module's own name, so that its box on the patch
// canvas reads the current value; the terminal form has no output.
//
// Threads: the audio thread notes the first sample of a block when it differs from the last;
// the GUI idle call (main thread) turns at most one change per tick into a rename, which the
// engine instance applies on its own thread.

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/GuiIdleListener.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class AudioValueDisplay : public Dorvel, public ClockListener, public GuiIdleListener {
public:
    explicit AudioValueDisplay(int terminal = 0);
    ~AudioValueDisplay() override;

    void dspInfoChanged() override;
    void process() override;
    // The name only: the module has no window to retitle.
    void applyName(const std::string& newName) override;
    void start() override {}
    void resetStaticDSP() override;
    void initialize() override;
    // The module offers no commands at all.
    void getCommands(std::vector<std::string>& names) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onGuiIdle(double elapsedMilliseconds) override;

    bool isTerminal() const { return terminalForm; }

private:
    void take(const double* block);

    bool terminalForm = false;
    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
    std::atomic<double> lastValue{DBL_MAX};
    std::atomic<bool> changed{false};
};

}  // namespace quorel
