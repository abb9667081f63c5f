#pragma once
// Audio stand-in: passes n sample channels through unchanged, or, as a terminal without outputs,
// pulls its inputs once per block so that everything feeding it is processed.

#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class AudioDummy : public Dorvel, public ClockListener {
public:
    explicit AudioDummy(unsigned int channels, bool terminal = false);
    ~AudioDummy() override;

    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void resetStaticDSP() override;
    void initialize() override;
    void clockTick(int64_t cycleId, int32_t phase) override;

    bool isTerminal() const { return terminalForm; }

private:
    uint32_t channelCount = 0;
    bool terminalForm = false;
    TerminalClock clockLink;
};

}  // namespace quorel
