#pragma once
// Requantises a signal in -1..1 to a final word length of 1 to 24 bits: triangular dither of
// one step, a second-order error-feedback noise shaper and clipping, or plain truncation.
//
// Threads: the depth (as an index into the step table, always inside it), the shaping amount
// and the truncation switch are published through atomics and read once per block (or sample);
// the dither and error states belong to the audio thread.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Dither : public Dorvel {
public:
    static constexpr int32_t idFinalBitDepth = 0;
    static constexpr int32_t idNoiseShaping = 1;
    static constexpr int32_t idTruncateOnly = 2;
    static constexpr int32_t depthCount = 13;

    Dither();
    ~Dither() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getWordLength() const {
        const int32_t k = depthIndex.load(std::memory_order_relaxed);
        return k == 0 ? 1 : 2 * k;
    }
    double getStep() const { return steps[depthIndex.load(std::memory_order_relaxed)]; }

private:
    // One block's (or sample's) copy of the parameters.
    struct Settings {
        double step = 1.0;
        double perUnit = 1.0;  // 1 / step = 2^(w-1), exact
        double shaping = 0.0;
        bool truncateOnly = false;
    };

    Settings takeSettings() const;
    double requantise(const Settings& s, double x);

    std::atomic<int32_t> depthIndex{0};
    double steps[depthCount];  // steps[k] = 2^(1 - w): one grid step of w bits over -1..1
    std::atomic<double> shaping{0.0};
    std::atomic<bool> truncateOnly{false};
    double random = 0.0;          // the latest uniform draw
    double previousRandom = 0.0;
    double error1 = 0.0;          // the last two requantisation errors
    double error2 = 0.0;
};

}  // namespace quorel
