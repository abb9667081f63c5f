#pragma once
// Linear four-pole low pass with resonance feedback and a cutoff-dependent input gain. Two
// module types: the effect form takes cutoff and resonance from parameters, the basic form
// from audio-rate inputs (and has no parameters and no window).
//
// Threads: the effect form's parameters are published through atomics; the audio thread
// derives the whole coefficient set from them at the start of a block or sample, so it never
// reads a half-written set.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MoogVCF : public Dorvel {
public:
    static constexpr int32_t idCutoff = 0;
    static constexpr int32_t idResonance = 1;

    struct Coefficients {
        double f = 0.0, q = 0.0, fb = 0.0, g = 0.0;
    };

    // basic false: the effect form; true: the form with audio-rate controls.
    explicit MoogVCF(bool basic = false);
    ~MoogVCF() override;

    void nameChannels() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isBasicForm() const { return basic; }
    const Coefficients& getCoefficients() const { return coefficients; }
    // f raised to 0.05, then the feedback and input gain that follow from f and q.
    static Coefficients derive(double f, double q);

private:
    void adoptParameters();
    // Basic form: the coefficients for one sample's cutoff (Hz) and resonance (0..1).
    void followInputs(double cutoff, double resonance);
    void clearStages();
    double step(double x) {
        const Coefficients& k = coefficients;
        const double u = (x - k.fb * out4) * k.g;
        const double decay = 1.0 - k.f;
        out1 = u + 0.3 * in1 + decay * out1;
        in1 = u;
        out2 = out1 + 0.3 * in2 + decay * out2;
        in2 = out1;
        out3 = out2 + 0.3 * in3 + decay * out3;
        in3 = out2;
        out4 = out3 + 0.3 * in4 + decay * out4;
        in4 = out3;
        return out4;
    }

    bool basic = false;
    Coefficients coefficients;
    double in1 = 0.0, in2 = 0.0, in3 = 0.0, in4 = 0.0;
    double out1 = 0.0, out2 = 0.0, out3 = 0.0, out4 = 0.0;
    std::atomic<double> cutoffValue{0.58};
    std::atomic<double> resonanceValue{2.0};
    std::atomic<uint32_t> parameterVersion{0};
    uint32_t versionSeen = 0;
};

}  // namespace quorel
