#pragma once
// White noise, pink noise (Voss-McCartney: sixteen rows refreshed at octave-spaced rates, from
// a process-wide linear congruential generator of its own) or "HP Tri", a high-passed noise
// made of differences of uniform values. The plain form makes a new value every sample; the
// trigger form only where its trigger input equals 1.0, holding it in between.
//
// Threads: the noise type is published through an atomic and read once per block (or sample);
// the generator states belong to the audio thread.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class NoiseGenerator : public Dorvel {
public:
    static constexpr int32_t idNoiseType = 0;
    static constexpr int32_t typeWhite = 0;
    static constexpr int32_t typePink = 1;
    static constexpr int32_t typeHPTri = 2;

    // trigger 0: the plain form; 1: the trigger form.
    explicit NoiseGenerator(int trigger = 0);
    ~NoiseGenerator() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isTriggerForm() const { return triggerFlag != 0; }
    int32_t getNoiseType() const { return noiseType.load(std::memory_order_relaxed); }
    double getHeldValue() const { return heldValue; }

    // The process-wide pink generator: one 64-bit word, 22222 when the program starts, shared
    // by every noise generator and updated without a lock.
    static uint64_t pinkGeneratorState();
    static void setPinkGeneratorState(uint64_t state);
    // The next draw of it: a signed 24-bit value.
    static int64_t drawPink();

private:
    static constexpr int32_t pinkRowCount = 16;

    struct PinkState {
        int64_t rows[pinkRowCount] = {};
        int64_t runningSum = 0;
        uint32_t index = 0;
        uint32_t indexMask = (1u << pinkRowCount) - 1;
        double scale = 1.0 / (17.0 * 8388608.0);  // rows plus one, times the largest 24-bit draw
    };

    // One new value of the given type; false for a type that draws nothing.
    bool draw(int32_t type, double& value);
    double drawWhite();
    double drawPinkValue();
    double drawHPTri();

    std::atomic<int32_t> noiseType{typeWhite};
    int32_t triggerFlag = 0;
    double heldValue = 0.0;
    double uniform = 0.0;
    double previousUniform = 0.0;
    double difference1 = 0.0;
    double difference2 = 0.0;
    PinkState pink;
};

}  // namespace quorel
