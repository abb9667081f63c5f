#pragma once
// Signals or discrete values as changes of linked parameters. The absolute kind moves its own
// "Modulation" parameter to a value taken from the input, held to that parameter's user range;
// every parameter linked from it takes the same position within its own range. The relative
// kind steps every parameter linked from its "Relative Modulation" up or down by a whole
// number taken from the input.
//
// Threads: the block step (audio thread) only works out what to write and hands it over
// without a lock; the writes themselves, which run the link machinery, the target modules'
// own reactions and the OSC client, happen on the idle side, where parameters are edited.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

// What the block step leaves for the idle side, in order: one producer (the audio thread), one
// consumer (the idle side), no lock. A full queue drops the newest and says so once.
template <typename T, size_t length>
class IdleQueue {
public:
    void push(T value) {
        const size_t write = writeIndex.load(std::memory_order_relaxed);
        if (write - readIndex.load(std::memory_order_acquire) >= length) {
            dropped.store(true, std::memory_order_relaxed);
            return;
        }
        items[write % length] = value;
        writeIndex.store(write + 1, std::memory_order_release);
    }
    template <typename Take>
    void drain(Take&& take) {
        size_t read = readIndex.load(std::memory_order_relaxed);
        const size_t write = writeIndex.load(std::memory_order_acquire);
        for (; read != write; ++read) take(items[read % length]);
        readIndex.store(read, std::memory_order_release);
    }
    size_t size() const { return writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire); }
    bool takeDropped() { return dropped.exchange(false, std::memory_order_relaxed); }

private:
    std::array<T, length> items{};
    std::atomic<size_t> writeIndex{0};
    std::atomic<size_t> readIndex{0};
    std::atomic<bool> dropped{false};
};

// The clock registration of the modulators without outputs, and the idle-side hand-over.
class ModulatorBase : public Dorvel, public ClockListener, public NonGuiIdleListener {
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

private:
    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
};

class ParameterModulator : public ModulatorBase {
public:
    static constexpr int32_t idModulation = 0;
    static constexpr double noValue = 1.7976931348623157e308;
    static constexpr size_t queueLength = 1024;

    ParameterModulator(uint32_t passthrough = 0, bool trigger = false, int discrete = 0);
    ~ParameterModulator() override;

    void nameChannels() override;
    void addLinkTarget(int32_t id, Parameter* target) override;
    void onNonGuiIdle() override;

protected:
    void stepBlock(double* out) override;
    void stepEvents(std::vector<DiscreteEvent>* out) override;

private:
    double clamped(double v);
    void hand(double v, bool always);

    bool trigger = false;
    // Audio thread to idle side.
    std::atomic<double> pendingValue{0.0};
    std::atomic<bool> pendingWrite{false};
    std::atomic<bool> pendingAlways{false};
    std::atomic<double> lastReceived{noValue};
    // The discrete form's changed values: each one is a write of its own.
    IdleQueue<double, queueLength> discreteValues;
    // Idle side only.
    double lastWritten = 0.0;
};

class ParameterModulatorRelative : public ModulatorBase {
public:
    static constexpr int32_t idRelativeModulation = 0;
    static constexpr size_t queueLength = 1024;

    ParameterModulatorRelative(uint32_t passthrough = 0, int discrete = 0);
    ~ParameterModulatorRelative() override;

    void onNonGuiIdle() override;
    // Steps waiting for the idle side.
    size_t pendingSteps() const;

protected:
    void stepBlock(double* out) override;
    void stepEvents(std::vector<DiscreteEvent>* out) override;
    bool needsInputCable() const override { return true; }

private:
    void push(double value);

    IdleQueue<int32_t, queueLength> steps;
};

}  // namespace quorel
