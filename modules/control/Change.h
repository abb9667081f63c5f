#pragma once
// Reports the direction its input moves: +1 rising, -1 falling, and at audio rate 0 steady.
// One class, two module types: sample ports (block and one-sample) or discrete ports.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Change : public Dorvel {
public:
    // discrete 0: the audio form; any other value: the discrete form.
    explicit Change(int discrete = 0);
    ~Change() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step

    bool isDiscreteForm() const { return discreteFlag != 0; }

private:
    double step(double value);
    void processEvents();

    double previousValue = 0.0;
    bool firstValuePending = true;  // discrete form: the first value only primes the detector
    int32_t discreteFlag = 0;
};

}  // namespace quorel
