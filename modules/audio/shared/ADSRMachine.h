#pragma once
// The gate-driven state machine of the ADSR and AHDSR envelopes, one value per sample. The
// modules own one each and differ only in where lengths and increments come from.

#include <cstddef>
#include <cstdint>

#include "modules/shared/SteadyBlocks.h"

namespace quorel::audio {

struct ADSRMachine;

// One machine's block for ADSRMachine::runLanes: the machine and the signals run would take.
struct ADSRLane {
    ADSRMachine* machine = nullptr;
    const double* gate = nullptr;
    const double* retrigger = nullptr;
    double* valueOut = nullptr;
    double* activityOut = nullptr;
    bool trackSustain = false;
    // The retrigger is the shared block of zeros (unconnected): no sample of it retriggers.
    bool silentRetrigger = false;
    // The outputs hold what the machine's last block wrote, one value each from the first sample
    // to the last (SteadyBlocks::holds): a block that would write the same again leaves them.
    bool keeps = false;
    // The module's record, marked where this block writes (or keeps) one value into each output,
    // whole; may be null.
    SteadyBlocks<2>* steady = nullptr;

    // Takes the module's record of its last block through the lanes; this block is the next one.
    void useRecord(SteadyBlocks<2>& record, int64_t last, int64_t current) {
        keeps = record.holds(last, current, {valueOut, activityOut});
        record.record(current, {valueOut, activityOut}, false);
        steady = &record;
    }
};

struct ADSRMachine {
    enum Stage : int32_t { idle, attack, hold, decay, sustain, release, fade };

    // One sample. gate and retrigger count only when exactly 1.0. With trackSustain the sustain
    // stage follows the sustain level at every sample. Answers the activity (0 or 1).
    double step(double gate, double retrigger, bool trackSustain);
    // n samples into the value and activity outputs.
    void run(const double* gate, const double* retrigger, double* valueOut, double* activityOut, uint32_t n,
             bool trackSustain) {
        for (uint32_t i = 0; i < n; ++i) {
            activityOut[i] = step(gate[i], retrigger[i], trackSustain);
            valueOut[i] = value;
        }
    }
    // The blocks of count machines, n samples each, as run would write them and with the state
    // run would leave. A machine whose gate stays on (no retrigger) in attack, hold, decay or
    // sustain, or stays off (no retrigger) in release or idle, runs beside others of its kind
    // in the processor's lanes, each lane doing run's operations in run's order; the others run.
    static void runLanes(const ADSRLane* lanes, size_t count, uint32_t n);
    // runLanes over count modules, a few dozen at a time: take(k, lane) fills module k's lane, or
    // answers false where the module needs none (it ran, or does nothing).
    template <class Take>
    static void runLanesOf(size_t count, uint32_t n, Take take) {
        constexpr size_t chunk = 64;
        ADSRLane lanes[chunk];
        size_t taken = 0;
        for (size_t k = 0; k < count; ++k) {
            if (!take(k, lanes[taken])) continue;
            if (++taken == chunk) {
                runLanes(lanes, taken, n);
                taken = 0;
            }
        }
        runLanes(lanes, taken, n);
    }

    void useFade(const double* curve, int32_t length) {
        fadeCurve = curve;
        fadeLength = length;
    }

    // Increments as the parameter forms derive them: a stage of 0 samples steps infinitely.
    void setParameterIncrements();
    // As the input forms derive them: a stage shorter than a sample takes one full step.
    // keepHeldRelease leaves a release increment taken from the value at gate-off in force.
    void setInputIncrements(bool keepHeldRelease);
    double releaseIncrementFromSustain() const { return sustainLevel > 0.0 ? -(sustainLevel / releaseLength) : 0.0; }

    double value = 0.0;
    int32_t stage = idle;
    double target = 0.0;  // during hold: the hold samples passed
    uint32_t fadeCounter = 0;

    int32_t attackLength = 0;
    int32_t holdLength = 0;
    int32_t decayLength = 0;
    int32_t releaseLength = 0;
    double sustainLevel = 0.0;  // a fraction
    double attackIncrement = 0.0;
    double decayIncrement = 0.0;
    double releaseIncrement = 0.0;
    bool releaseFromValue = false;  // the running release took its increment from the value

    bool zeroOnRetrigger = false;
    bool smoothZero = false;
    bool releaseFromCurrent = false;
    bool hasHold = false;

    // The settings' fade window (not owned): entry i = sin(i / length * pi/2).
    const double* fadeCurve = nullptr;
    int32_t fadeLength = 0;

    void reset() {
        stage = idle;
        value = 0.0;
        target = 0.0;
        releaseFromValue = false;
    }

private:
    // Each answers the activity of its sample.
    double attackStep(double from);
    void releaseStep();
    double retrigger();
    double fadeStep();
};

}  // namespace quorel::audio
