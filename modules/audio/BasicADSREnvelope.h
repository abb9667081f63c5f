#pragma once
// Gate-driven ADSR envelope whose stage times and sustain level arrive on input ports, read
// from the first sample of each block. BasicAHDSREnvelope adds a hold time input.

#include <cstddef>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/audio/shared/ADSRMachine.h"

namespace quorel {

class BasicADSREnvelope : public Dorvel {
public:
    static constexpr int32_t idZeroOnRetrigger = 0;
    static constexpr int32_t idSmoothZero = 1;
    static constexpr int32_t idReleaseFromCurrent = 2;

    BasicADSREnvelope() : BasicADSREnvelope(false) {}

    void nameChannels() override;
    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // The type's lane kernel (both forms): the steady blocks of several envelopes side by side,
    // each taking its times from its inputs first as process does.
    static void processLanes(Dorvel* const* members, size_t count);

    const audio::ADSRMachine& machine() const { return envelope; }

protected:
    explicit BasicADSREnvelope(bool hold);

private:
    // Reads the time and sustain inputs (milliseconds and percent, by absolute value) from
    // the given per-port values, in port order.
    void takeTimes(const double* values);
    // What process does before the machine runs; false (nothing done) where process does nothing.
    bool prepareBlock();

    audio::ADSRMachine envelope;
    bool withHold = false;
    SteadyBlocks<2> steadyBlocks;  // what the last block through the lanes left
    uint32_t timeInputs = 4;  // ports before "Gate Input"
};

class BasicAHDSREnvelope : public BasicADSREnvelope {
public:
    BasicAHDSREnvelope() : BasicADSREnvelope(true) {}
};

}  // namespace quorel
