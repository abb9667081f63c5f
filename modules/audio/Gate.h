#pragma once
// A constant 1 or 0 set by a switch.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Gate : public Dorvel {
public:
    static constexpr int32_t idGate = 0;

    Gate();
    ~Gate() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    std::atomic<double> level{0.0};
};

}  // namespace quorel
