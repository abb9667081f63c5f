#pragma once
// Attack-release envelope with linear, logarithmic or exponential segments. A gate starts it
// and sets (and is followed as) its peak level; a trigger pulse plays one attack and release at
// level 1; in cycle mode it repeats by itself. Times arrive on inputs in samples, per sample.

#include <atomic>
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
    // The settings word: attack and release curves a byte each, the cycle mode, and the marks of
    // what changed since the audio thread last took it.
    static constexpr uint32_t fieldMask = 0xFF;
    static constexpr uint32_t attackShift = 0;
    static constexpr uint32_t releaseShift = 8;
    static constexpr uint32_t cycleBit = 1u << 16;
    static constexpr uint32_t attackMark = 1u << 24;
    static constexpr uint32_t releaseMark = 1u << 25;
    static constexpr uint32_t cycleMark = 1u << 26;
    static constexpr uint32_t takeAllMark = 1u << 27;
    static constexpr uint32_t changeMarks = attackMark | releaseMark | cycleMark | takeAllMark;

    static uint32_t field(int32_t value, uint32_t shift);
    void post(uint32_t replaced, uint32_t bits);
    void adoptSettings();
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
    std::atomic<uint32_t> settings{0};
};

}  // namespace quorel
