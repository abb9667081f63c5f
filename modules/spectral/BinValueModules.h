#pragma once
// The value of one bin of a spectral stream made visible: the displays take it as their module
// name (read on the patch canvas), the extractors put it into a parameter ("Frequency Value" or
// "Magnitude Value") and, passing through, out as a signal. The bin is chosen by a sample input.
// The passthrough variant forwards the frames; the terminal one has no outputs and pulls its
// inputs on the clock at the end of each block.
//
// Threads: the extractors' audio thread sets and fires the parameter in its block, carried along
// the links as host values are (IdleHandOver); the displays' audio thread only records a changed
// value (atomics) and the idle side renames the module, so the audio thread never waits on the
// event queue.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/IdleHandOver.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class SpectralBinValue : public Dorvel, public ClockListener, public NonGuiIdleListener {
public:
    enum class Kind { frequency, magnitude };
    enum class Role { display, extractor };
    static constexpr int32_t idValue = 0;

    ~SpectralBinValue() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onNonGuiIdle() override;
    // The name only: the module has no window to retitle.
    void applyName(const std::string& newName) override;

    bool isTerminal() const { return terminal; }
    int32_t getBinIndex() const { return binIndex; }

protected:
    SpectralBinValue(Kind kind, Role role, int32_t variant, const char* id, const char* label);

private:
    // Bin selection and the look at frame 0 (steps the terminal tick runs again).
    void watch();

    Kind kind;
    Role role;
    bool terminal;
    int32_t binIndex = 0;
    std::atomic<double> lastValue{0.0};
    std::atomic<bool> changed{false};
    IdleHandOver handOver;
    TerminalClock clockLink;
    DorvelContext* idleContext = nullptr;
};

class FrequencyValueDisplay : public SpectralBinValue {
public:
    explicit FrequencyValueDisplay(int32_t variant = 0);
};

class MagnitudeValueDisplay : public SpectralBinValue {
public:
    explicit MagnitudeValueDisplay(int32_t variant = 0);
};

class FrequencyValueExtractor : public SpectralBinValue {
public:
    explicit FrequencyValueExtractor(int32_t variant = 0);
};

class MagnitudeValueExtractor : public SpectralBinValue {
public:
    explicit MagnitudeValueExtractor(int32_t variant = 0);
};

}  // namespace quorel
