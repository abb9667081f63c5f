#pragma once
// Gate-driven ADSR envelope with stage times and sustain level from parameters. The AHDSR form
// (AHDSREnvelope) adds a hold stage and follows the sustain level at every sample.
//
// Threads: a parameter changes on whichever thread set it, which only publishes the stage
// lengths and switches it derives through atomics; the audio thread takes them into the machine
// at its next block or sample, so the machine is written by the audio thread alone.

#include <atomic>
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

    // The machine as the audio thread left it (settings changed since are taken at its next block).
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
    // Any thread: the parameters' settings published for the audio thread.
    void publishAttack();
    void publishHold();
    void publishDecaySustainRelease();
    void publishSwitch(int32_t id, uint32_t bit, std::atomic<bool>& into);
    void publishAll();
    // Audio thread (or while none runs): what was published since the last take, into the machine.
    void takeSettings() {
        if (changed.load(std::memory_order_relaxed) != 0) takeSettingsNow();
    }
    void takeSettingsNow();

    enum : uint32_t { changedAttack = 1, changedHold = 2, changedDecaySustainRelease = 4, changedZeroOnRetrigger = 8,
                      changedSmoothZero = 16, changedReleaseFromCurrent = 32, changedAll = 63 };
    std::atomic<uint32_t> changed{0};
    std::atomic<int32_t> attackLength{0}, holdLength{0}, decayLength{0}, releaseLength{0};
    std::atomic<double> sustainLevel{0.0};
    std::atomic<bool> zeroOnRetrigger{false}, smoothZero{false}, releaseFromCurrent{false};

    audio::ADSRMachine envelope;
    bool withHold = false;
    SteadyBlocks<2> steadyBlocks;  // what the last block through the lanes left
};

class AHDSREnvelope : public ADSREnvelope {
public:
    AHDSREnvelope() : ADSREnvelope(true) {}
};

}  // namespace quorel
