#pragma once
// Discrete stand-in: passes its discrete events through unchanged, or, as a terminal without an output,
// pulls its input once per block while a cable arrives so that the source upstream runs.

#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class DiscreteDummy : public Dorvel, public ClockListener {
public:
    explicit DiscreteDummy(bool terminal = false);
    ~DiscreteDummy() override;

    void dspInfoChanged() override;
    void process() override;
    void resetStaticDSP() override;
    void initialize() override;
    void clockTick(int64_t cycleId, int32_t phase) override;

    bool isTerminal() const { return terminalForm; }

private:
    bool terminalForm = false;
    TerminalClock clockLink;
};

}  // namespace quorel
