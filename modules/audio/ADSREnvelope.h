#pragma once
// Gate-driven ADSR envelope with stage times and sustain level from parameters. The AHDSR form
// (AHDSREnvelope) adds a hold stage and follows the sustain level at every sample.

#include <cstddef>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/audio/shared/ADSRMachine.h"

namespace quorel {

class ADSREnvelope : public Dorvel {
public:
    static constexpr int32_t idAttack = 0;

    ADSREnvelope() : ADSREnvelope(false) {}

    void nameChannels() override;
    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // The type's lane kernel (both forms): the steady blocks of several envelopes side by side.
    static void processLanes(Dorvel* const* members, size_t count);

    const audio::ADSRMachine& machine() const { return envelope; }
    // Ids of the parameters after "Attack": the hold form has "Hold" as id 1.
    int32_t idHold() const { return withHold ? 1 : -100; }
    int32_t idDecay() const { return 1 + holdShift(); }
    int32_t idSustain() const { return 2 + holdShift(); }
    int32_t idRelease() const { return 3 + holdShift(); }
    int32_t idZeroOnRetrigger() const { return 4 + holdShift(); }
    int32_t idSmoothZero() const { return 5 + holdShift(); }
    int32_t idReleaseFromCurrent() const { return 6 + holdShift(); }

protected:
    explicit ADSREnvelope(bool hold);

private:
    int32_t holdShift() const { return withHold ? 1 : 0; }
    void takeAttack();
    void takeHold();
    void takeDecaySustainRelease();
    void takeAll();

    audio::ADSRMachine envelope;
    bool withHold = false;
    SteadyBlocks<2> steadyBlocks;  // what the last block through the lanes left
};

class AHDSREnvelope : public ADSREnvelope {
public:
    AHDSREnvelope() : ADSREnvelope(true) {}
};

}  // namespace quorel
