#pragma once
// The basic oscillator: sine, triangle, saw, square, noise and ramp, with frequency,
// amplitude, phase reset and phase offset arriving sample by sample. Triangle, saw and square
// can be read from the band-limited table sets, blending the two tables around the highest
// harmonic that still fits below half the sample rate.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/control/shared/SteadyTone.h"

namespace quorel {

struct WaveTableSet;
struct BandLimitedSets;

// Reading state of one band-limited set.
struct WaveTableVoice {
    const WaveTableSet* set = nullptr;  // shared, not owned
    double phase = 0.0;                 // cycles, [0, 1)
    double blendGain = 1.0;             // when two neighbouring tables are blended
    double singleGain = 1.0;            // when one table is read alone
};

class ToneGenerator : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idWaveType = 0;
    static constexpr int32_t idBandLimited = 1;

    enum WaveType : int32_t { sine = 0, triangular = 1, saw = 2, square = 3, noise = 4, ramp = 5 };

    ToneGenerator();
    ~ToneGenerator() override;

    void nameChannels() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;  // the one-sample step
    // The lane kernel: the steady basic-table blocks (one frequency, no reset, no offset) of
    // several oscillators side by side; every other member runs its own process().
    static void processLanes(Dorvel* const* members, size_t count);
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // Main thread: greys or enables "Band Limited" as the wave type asks.
    void onNonGuiIdle() override;

    int32_t getWaveType() const { return waveType.load(std::memory_order_relaxed); }
    int32_t getSetIndex() const { return setIndex.load(std::memory_order_relaxed); }
    bool isBandLimited() const { return bandLimited.load(std::memory_order_relaxed); }
    double getPhase() const { return phase; }
    const WaveTableVoice& getVoice(int32_t index) const { return voices[index]; }

private:
    // The next white-noise value in [-1, 1], single precision.
    float nextNoise();
    double bandLimitedSample(WaveTableVoice& voice, int32_t wave, double f, double a, double r, double o,
                             bool signedFrequency);
    void applyEditable();
    // The frequency block the lanes checked last, and its phase step (negative: not steady).
    struct CheckedFrequency {
        const double* block = nullptr;
        uint32_t samples = 0;
        const DSPInfo* settings = nullptr;
        double increment = -1.0;
    };
    // This block as the lanes take it; false where process() must play it. last: the frequency
    // block checked before in this pass over the members, which no member can have written.
    bool steadyVoice(SteadyVoice& voice, CheckedFrequency& last);

    // What a steady block reads, in one cache line: the phase beside the wave's settings.
    double phase = 0.0;  // position in a 512-entry basic table, [0, 512)
    std::atomic<int32_t> waveType{sine};
    std::atomic<int32_t> setIndex{0};
    std::atomic<bool> bandLimited{true};
    std::array<WaveTableVoice, 3> voices{};
    // Keeps the shared sets the voices read alive for as long as this oscillator exists.
    std::shared_ptr<const BandLimitedSets> tables;
    // "Band Limited" is only enabled for waves that have a band-limited form. Parameter changes
    // may come from the audio thread, so the idle side applies the flag (and readies the set a
    // band-limited wave reads).
    std::atomic<bool> wantEditable{false};
    std::atomic<bool> editablePending{false};
    DorvelContext* idleContext = nullptr;
    uint32_t noiseState = 1;  // the module's own generator: the C library's one takes a lock
};

}  // namespace quorel
