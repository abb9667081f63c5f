#pragma once
// Frame-by-frame spectral modules on the pitch and loudness of bins: the Inverter (the loudest
// bins take the magnitudes of the quietest), the Cherizer (every frequency moved to the nearest
// equal-tempered note) and the CrossFader (equal-power magnitudes, linear frequencies).

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

// The nearest MIDI note of a frequency in its 32-bit form: 0 to 127 name a note; a frequency
// without a logarithm (0, negative, no number) gives note 0, as the conversion always has.
uint32_t nearestNoteBits(float frequency);

class SpectralInverter : public Dorvel {
public:
    static constexpr int32_t idInvertRatio = 0;
    static constexpr int32_t idMinimum = 1;

    SpectralInverter();
    ~SpectralInverter() override;

    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

    double getPeakMagnitude() const { return peakMagnitude; }

private:
    using Entry = std::pair<float, int32_t>;  // magnitude, bin
    void reserveLists();

    std::atomic<int32_t> invertCount{0};
    std::atomic<double> minRelative{0.001};
    double peakMagnitude = 0.0;
    std::vector<Entry> aboveAscending;
    std::vector<Entry> aboveDescending;
    std::vector<Entry> belowThreshold;
};

class SpectralCherizer : public Dorvel {
public:
    SpectralCherizer();
    ~SpectralCherizer() override;
    void process() override;
};

class SpectralCrossFader : public Dorvel {
public:
    static constexpr int32_t idFader = 0;

    SpectralCrossFader();
    ~SpectralCrossFader() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

private:
    std::atomic<double> fader{0.5};
};

}  // namespace quorel
