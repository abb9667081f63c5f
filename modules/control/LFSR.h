#pragma once
// A shift register of 1 to 32 bits clocked every N samples at audio rate; the parity of the
// chosen tap bits is fed back, and every register bit is an output of 0.0 or 1.0.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class LFSR : public Dorvel {
public:
    LFSR();
    ~LFSR() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    static constexpr int32_t tapCount = 32;
    static constexpr int32_t idLength = 32;
    static constexpr int32_t idDirection = 33;
    static constexpr int32_t idLeftResetValue = 34;

    // What the audio thread currently runs with (for tests and the panel).
    uint32_t getState() const { return state; }
    int32_t getLength() const { return length; }
    bool isShiftingLeft() const { return shiftLeft; }

private:
    // The settings one reload needs, handed from the parameter side to the audio thread as a
    // whole: a step never sees a tap list without its reset value and insert mask.
    struct Setup {
        uint32_t taps[tapCount] = {};
        int32_t count = 0;
        uint32_t resetValue = 1;
        uint32_t insertMask = 0;
        int32_t length = 0;
        bool shiftLeft = false;
    };

    void publish();
    void pickUpSetup();
    void step(double periodInput, double resetInput, double* const* outputs, uint32_t at, double* single);

    // Parameter side: the values read from the parameters (any thread may change a parameter).
    std::atomic<int32_t> wantedLength{32};
    std::atomic<bool> wantedLeft{false};
    std::atomic<uint32_t> wantedLeftReset{0x7FFFF8u};

    // Hand-over: a sequence count (odd while a write is in progress) guarding the shared copy,
    // and a request for one more write left by a writer that found another at work.
    std::atomic<uint32_t> sequence{0};
    std::atomic<bool> republish{false};
    std::atomic<uint32_t> sharedTaps[tapCount] = {};
    std::atomic<int32_t> sharedTapCount{0};
    std::atomic<uint32_t> sharedResetValue{1};
    std::atomic<uint32_t> sharedInsertMask{0};
    std::atomic<int32_t> sharedLength{0};
    std::atomic<bool> sharedLeft{false};
    uint32_t takenSequence = 0;

    // Audio side.
    Setup setup;
    uint32_t state = 0;
    int32_t length = 0;
    bool shiftLeft = false;
    int64_t period = 0;
    int64_t counter = 0;
    int64_t lastPeriodInput = 0;
    float bits[tapCount] = {};
};

}  // namespace quorel
