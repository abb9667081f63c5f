#pragma once
// Feedback allpass over a delay of D samples (set in milliseconds by the second input, read
// every 8 samples): the output is the delayed sample minus the input, and the stored sample is
// the input plus "Allpass coefficient" times the delayed sample. The ring holds one second.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Dorvel.h"

namespace quorel {

class AllpassFilter : public Dorvel {
public:
    static constexpr int32_t idCoefficient = 0;

    AllpassFilter();

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void processDiscrete() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getDelay() const { return delay; }
    int32_t getIndex() const { return index; }
    int32_t getRingLength() const { return ringLength; }

private:
    // Off the audio thread: a zeroed ring of one second at the current rate.
    void makeRing();
    void updateDelay(double delayInput);
    void run(const double* in, double* out, uint32_t n);

    int32_t ringLength = 0;
    double samplesPerMs = 0.0;
    std::atomic<double> coefficient{0.5};  // set on any thread, read once per block
    double lastDelayInput = -1.0;
    std::unique_ptr<double[]> ring;
    int32_t delay = 0;
    int32_t index = 0;
};

}  // namespace quorel
