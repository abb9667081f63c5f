#pragma once
// Mono strips panned around five loudspeakers (left surround, left front, centre, right front,
// right surround) by a fixed harmonic law of the pan angle, then the main volume. Some gains
// are slightly negative and are applied as they are.

#include <array>

#include "modules/audio/Mixer.h"

namespace quorel {

class MixerITUOut : public Mixer {
public:
    MixerITUOut(unsigned stripCount, unsigned channelsPerStrip);
    ~MixerITUOut() override;

    void nameChannels() override;
    void process() override;
    void initialize() override;
    void updatePanGains(uint32_t strip) override;
    void formatPan(std::string& text, double value) override;

    // Ls, Lf, C, Rf, Rs for a pan angle from 0 (behind, left) through π/4 (ahead) to π/2.
    static std::array<double, 5> surroundGains(double pan);
    // The gain the strip's current pan value asks of an output (the audio thread takes it over at
    // its next block).
    double getPanTarget(uint32_t output, uint32_t strip) const { return surroundGains(panValue(strip))[output]; }
};

}  // namespace quorel
