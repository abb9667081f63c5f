#pragma once
// MIDI stand-in: passes its MIDI events through unchanged, or, as a terminal without an output,
// pulls its input once per block while a cable arrives so that the source upstream runs.

#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class MIDIDummy : public Dorvel, public ClockListener {
public:
    explicit MIDIDummy(bool terminal = false);
    ~MIDIDummy() override;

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
