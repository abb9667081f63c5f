#pragma once
// Feedback comb filter with the delay in samples: the loop recirculates at the integer delay and
// the output is read at the fractional delay by four-point cubic interpolation; a damping low
// pass inside the loop follows a frequency input. The ring is a power of two long and grows as
// longer delays are asked for.
//
// Threads: the audio thread never allocates. When a delay needs a longer ring it only posts the
// length; the worker thread (non-GUI idle) makes the zeroed ring and hands it over through an
// atomic, and the audio thread adopts it at the start of a block or sample (the loop then
// restarts from silence). Until then the taps wrap around the ring in use. The ring never grows
// beyond maxRingSize. Feedback is published through an atomic.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"

namespace quorel {

class DorvelContext;

class CombFilter2 : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idFeedback = 0;
    static constexpr uint32_t initialRingSize = 131072;
    // A ring of at most 4194304 samples may still grow once, to the next power of two.
    static constexpr uint32_t lastGrowableSize = 4194304;
    static constexpr uint32_t maxRingSize = 8388608;
    // Delays are held inside [0, maxDelay] so that every tap, interpolation points included,
    // fits the largest ring.
    static constexpr double maxDelay = static_cast<double>(maxRingSize - 3);

    CombFilter2();
    ~CombFilter2() override;

    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    void processDiscrete() override;  // the one-sample step
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // Worker thread: frees a ring the audio thread let go of and makes the one it asked for.
    void onNonGuiIdle() override;

    // 0 while there is no ring.
    uint32_t getRingSize() const { return ring != nullptr ? ring->mask + 1 : 0; }
    // Between stop and start the filter is silent; the ring itself stays allocated.
    bool isStopped() const { return stopped.load(std::memory_order_relaxed); }
    uint32_t getRequestedLength() const { return requestedLength.load(std::memory_order_relaxed); }

private:
    struct Ring {
        explicit Ring(uint32_t size) : samples(size, 0.0), mask(size - 1), write(size - 1) {}
        std::vector<double> samples;
        uint32_t mask;
        uint32_t write;  // written towards lower positions: write + n holds the value of n samples ago
    };

    void createInitialRing();
    // Audio thread: takes over a ring the worker made.
    void adoptPreparedRing();
    // Audio thread: a tap needs `length` samples; asks for a longer ring when the rules allow.
    void askForLength(uint32_t length);
    double step(double x, double delay, double frequency);
    void dropHandOvers();

    std::unique_ptr<Ring> ring;
    std::atomic<Ring*> prepared{nullptr};       // made by the worker, not yet adopted
    std::atomic<Ring*> retired{nullptr};        // let go of by the audio thread, not yet freed
    std::atomic<uint32_t> requestedLength{0};   // the longest tap asked for, 0: none
    std::atomic<uint32_t> sizeInUse{0};         // the worker's view of the ring in use
    std::atomic<bool> stopped{false};
    DorvelContext* idleContext = nullptr;
    double damped = 0.0;
    double feedback = 0.5;
    std::atomic<double> feedbackValue{0.5};
};

}  // namespace quorel
