/*
 * Mixes mono or stereo strips to a left and a right output. Each strip's pan value gives two gains
 * through equalPowerGains, stored as targets for the base class's processBus. The constructor
 * makes the two gain sets and initialize sizes them per strip; until then updatePanGains returns
 * without writing.
 */
#include "modules/audio/MixerStereoOut.h"

#include <cmath>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "modules/audio/shared/GainRamp.h"
#include "modules/shared/Angles.h"

namespace quorel {

MixerStereoOut::MixerStereoOut(unsigned strips, unsigned width) : Mixer(strips, width, true, true, true) {
    numSampleOut = 2;
    identify(channelsPerStrip == 1 ? "MonoMixer" : "StereoMixer",
             channelsPerStrip == 1 ? "Mono Mixer" : "Stereo Mixer");
    panGains.resize(2);
}

MixerStereoOut::~MixerStereoOut() = default;

void MixerStereoOut::initialize() {
    Mixer::initialize();
    sizePanGains();
}

void MixerStereoOut::nameChannels() {
    const std::string strip = translate("Channel Strip");
    for (uint32_t s = 0; s < stripCount; ++s) {
        const std::string base = strip + " " + std::to_string(s + 1);
        if (channelsPerStrip == 1) {
            if (s < inputPorts.size()) inputPorts[s].name = cutText(base, shortText);
            continue;
        }
        // A stereo strip needs ports 2s and 2s+1. With 4 ports, strips 0 and 1 are named, and
        // strip 2 would need port 5, so the loop ends.
        if (2 * s + 1 >= inputPorts.size()) break;
        inputPorts[2 * s].name = cutText(base + " " + translate("Left"), longText);
        inputPorts[2 * s + 1].name = cutText(base + " " + translate("Right"), longText);
    }
    if (outputPorts.size() >= 2) {
        outputPorts[0].name = translate("Mix Left");
        outputPorts[1].name = translate("Mix Right");
    }
}

void MixerStereoOut::updatePanGains(uint32_t strip) {
    if (panGains.size() < 2 || strip >= panGains[0].target.size()) return;
    const auto gains = equalPowerGains(panValue(strip));
    panGains[0].target[strip] = gains[0];
    panGains[1].target[strip] = gains[1];
}

// Only an exact 0 reads as left, while the centre and the right end allow 0.000001 for rounding,
// as π/4 and π/2 have no exact double. Values between print as the plain pan number.
void MixerStereoOut::formatPan(std::string& text, double value) {
    if (value == 0.0)
        text = translate("Left");
    else if (std::fabs(value - math::quarterPi) <= 0.000001)
        text = translate("Center");
    else if (value < math::halfPi - 0.000001)
        doubleToString(text, true, value);
    else
        text = translate("Right");
}

void MixerStereoOut::process() { processBus(); }

}  // namespace quorel
