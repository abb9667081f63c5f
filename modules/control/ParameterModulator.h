#pragma once
// Signals or discrete values as changes of linked parameters. The absolute kind moves its own
// "Modulation" parameter to a value taken from the input, held to that parameter's user range;
// every parameter linked from it takes the same position within its own range. The relative
// kind steps every parameter linked from its "Relative Modulation" up or down by a whole
// number taken from the input.
//
// Threads: the block step (audio thread) writes "Modulation" and steps the linked parameters in
// that block, carried along the links as host values are (IdleHandOver); while a link edit is
// under way the write waits for the idle side. The OSC sends follow there.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

// The clock registration of the modulators without outputs, and the hand-over of "Modulation"
// (id 0 in both kinds).
class ModulatorBase : public Dorvel, public ClockListener {
public:
    ModulatorBase(uint32_t passthrough, int discrete);
    ~ModulatorBase() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void process() override;
    void clockTick(int64_t cycleId, int32_t phase) override;

    bool isDiscrete() const { return discreteForm; }
    bool hasPassthrough() const { return passthrough; }

protected:
    // One block: the inputs are in place; out is the passthrough block or null.
    virtual void stepBlock(double* out) = 0;
    virtual void stepEvents(std::vector<DiscreteEvent>* out) = 0;
    // The terminal discrete forms and the relative kind do nothing without an input cable.
    virtual bool needsInputCable() const { return discreteForm; }
    void reserveEvents();

    bool discreteForm = false;
    bool passthrough = false;
    IdleHandOver handOver;

private:
    TerminalClock clockLink;
};

class ParameterModulator : public ModulatorBase {
public:
    static constexpr int32_t idModulation = 0;
    static constexpr double noValue = 1.7976931348623157e308;

    ParameterModulator(uint32_t passthrough = 0, bool trigger = false, int discrete = 0);
    ~ParameterModulator() override;

    void nameChannels() override;
    void addLinkTarget(int32_t id, Parameter* target) override;

protected:
    void stepBlock(double* out) override;
    void stepEvents(std::vector<DiscreteEvent>* out) override;

private:
    double clamped(double v);
    void hand(double v, bool always);

    bool trigger = false;
    std::atomic<double> lastReceived{noValue};
    // Audio thread only: the value the block step wrote last.
    double lastWritten = 0.0;
};

class ParameterModulatorRelative : public ModulatorBase {
public:
    static constexpr int32_t idRelativeModulation = 0;

    ParameterModulatorRelative(uint32_t passthrough = 0, int discrete = 0);
    ~ParameterModulatorRelative() override;

protected:
    void stepBlock(double* out) override;
    void stepEvents(std::vector<DiscreteEvent>* out) override;
    bool needsInputCable() const override { return true; }

private:
    void push(double value);
};

}  // namespace quorel
