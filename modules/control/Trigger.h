#pragma once
// Emits one trigger: a single 1.0 sample (audio form) or one value event of 1.0 (discrete form),
// on a button press, at the start of processing, at each bar of the followed sync source or
// after loading.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class Clock;

class Trigger : public Dorvel, public ClockListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idTriggerAt = 0;
    static constexpr int32_t idSendTrigger = 1;

    static constexpr int32_t modeManual = 0;
    static constexpr int32_t modeStart = 1;
    static constexpr int32_t modeMeasure = 2;
    static constexpr int32_t modeLoad = 3;

    // discrete 0: the audio form; any other value: the discrete form.
    explicit Trigger(int discrete = 0);
    ~Trigger() override;

    void postLoad() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void processDiscrete() override;  // the one-sample step
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    bool setDSPInfo(DSPInfo* settings) override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    // Main thread: releases the button the audio thread has taken.
    void onNonGuiIdle() override;

    bool isDiscreteForm() const { return discreteFlag != 0; }
    int32_t getPendingOffset() const { return pendingOffset.load(std::memory_order_relaxed); }
    int32_t getTriggerMode() const { return triggerMode.load(std::memory_order_relaxed); }

private:
    bool emit(int32_t offset);
    void afterEmission();
    bool outputHasCable() const;
    Clock* clockOf(DSPInfo* settings) const;
    void joinClock();
    void leaveClock();

    std::atomic<int32_t> pendingOffset{-1};
    std::atomic<bool> manualRequest{false};
    std::atomic<int32_t> triggerMode{modeManual};
    bool outputWritten = false;
    Parameter* sendParameter = nullptr;  // owned by the parameter map
    int32_t discreteFlag = 0;
    Clock* joinedClock = nullptr;    // the settings' own clock we listen to, null: the instance's
    bool joined = false;
    DorvelContext* idleContext = nullptr;  // where we listen for non-GUI idle, null when not yet
    // Set on the audio thread, taken on the idle side.
    std::atomic<bool> releasePending{false};
    // An automatic trigger's press, carried to what "Send Trigger" is linked to in its block.
    IdleHandOver press;
};

}  // namespace quorel
