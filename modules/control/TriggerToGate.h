#pragma once
// Turns every trigger (a sample of exactly 1.0) on its first input into a gate whose length in
// samples it reads from its second input. A trigger inside a gate restarts it; one on the
// closing sample is ignored. No parameters, no window.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class TriggerToGate : public Dorvel {
public:
    TriggerToGate();
    ~TriggerToGate() override;

    void nameChannels() override;
    void process() override;
    // The one-sample step.
    void processDiscrete() override;

    bool isGateOpen() const { return gateOpen; }

private:
    double step(double trigger, double gateTime);

    // Audio thread only; they survive a stop.
    int32_t gateCounter = 0;
    bool gateOpen = false;
};

}  // namespace quorel
