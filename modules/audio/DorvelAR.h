#pragma once
// Attack-release envelope with linear, logarithmic or exponential segments. A gate starts it
// and sets (and is followed as) its peak level; a trigger pulse plays one attack and release at
// level 1; in cycle mode it repeats by itself. Times arrive on inputs in samples, per sample.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class DorvelAR : public Dorvel {
public:
    static constexpr int32_t idAttackCurve = 0;
    static constexpr int32_t idReleaseCurve = 1;
    static constexpr int32_t idCycleMode = 2;

    static constexpr int32_t curveLinear = 0;
    static constexpr int32_t curveLogarithmic = 1;
    static constexpr int32_t curveExponential = 2;

    enum Stage : int32_t { idle, attack, sustain, release };

    DorvelAR();

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getStage() const { return stage; }
    double getPhase() const { return phase; }

private:
    struct Outputs {
        double value;
        double activity;
        double endOfAttack;
        double endOfRelease;
    };
    Outputs step(double attackTime, double releaseTime, double gate, double trigger);
    void attackStep(double levelInput);
    void releaseStep(Outputs& out);
    void startRelease(Outputs& out);

    double phase = 0.0;
    double previousOutput = 0.0;
    double level = 0.0;
    double output = 0.0;
    double attackIncrement = 0.0;
    double releaseDecrement = 0.0;
    int32_t stage = idle;
    int32_t attackCurve = curveLinear;
    int32_t releaseCurve = curveLinear;
    bool cycleMode = false;
    bool cycleFlag = false;
    bool triggerLatch = false;
};

}  // namespace quorel
