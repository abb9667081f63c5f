#pragma once
// Mono or stereo strips mixed onto a stereo bus with the constant-power pan law, then the main
// volume. A stereo strip sends its left input to the left bus only and its right input to the
// right bus only, so its pan acts as a balance.

#include "modules/audio/Mixer.h"
#include "modules/audio/shared/GainRamp.h"

namespace quorel {

class MixerStereoOut : public Mixer {
public:
    // channelsPerStrip 1: "Mono Mixer N", 2: "Stereo Mixer N".
    MixerStereoOut(unsigned stripCount, unsigned channelsPerStrip);
    ~MixerStereoOut() override;

    void nameChannels() override;
    void process() override;
    void initialize() override;
    void updatePanGains(uint32_t strip) override;
    void formatPan(std::string& text, double value) override;

    // The gain the strip's current pan value asks of an output (the audio thread takes it over at
    // its next block).
    double getPanTarget(uint32_t output, uint32_t strip) const {
        return equalPowerGains(panValue(strip))[output];
    }
};

}  // namespace quorel
