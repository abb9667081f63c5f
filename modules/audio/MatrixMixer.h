#pragma once
// N inputs into N outputs (N = 4, 8 or 16) through an N x N matrix of gains from 0 to +10 dB:
// every output is the sum of all inputs, each times its crosspoint's gain. A gain change
// glides linearly over the gain ramp from the gain reached so far. In the stereo form a
// crosspoint joins input pair i to output pair j with one gain for left and right.
//
// Threads: parameterChanged (any thread) posts the new gain of a crosspoint; the audio thread
// starts its ramp at the next block and alone owns the ramp state.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class MatrixMixer : public Dorvel {
public:
    explicit MatrixMixer(unsigned int n, bool stereoForm = false);
    ~MatrixMixer() override;

    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    uint32_t getSize() const { return size; }
    uint32_t getRampLength() const { return rampLength; }
    double gainAt(uint32_t input, uint32_t output) const { return currentGain[input * size + output]; }

private:
    void takeRequests();
    double mixBlock(uint32_t index, const double* in, double* out, uint32_t h) const;
    void advance(uint32_t index, uint32_t h, double reached);

    uint32_t size = 0;
    bool stereo = false;
    uint32_t rampLength = 1;

    // Handed over from the parameter side.
    std::unique_ptr<std::atomic<double>[]> requestedGain;
    std::unique_ptr<std::atomic<uint8_t>[]> gainChanged;
    std::atomic<bool> requestsPending{false};
    std::atomic<bool> rampAllFromSilence{false};

    // Audio thread only; N x N, one row per input.
    std::vector<double> currentGain;
    std::vector<double> targetGain;
    std::vector<double> gainStep;
    std::vector<uint8_t> ramping;
    std::vector<int32_t> rampLeft;
};

}  // namespace quorel
