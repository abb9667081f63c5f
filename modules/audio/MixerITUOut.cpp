/*
 * Pans mono strips onto five outputs. A strip's pan value becomes an angle, a fixed sum of cosines
 * and sines turns that into five gains, and these are left as targets for the base class's
 * processBus. The constructor creates the five gain sets and initialize sizes them per strip,
 * after which updatePanGains has room to write.
 */
#include "modules/audio/MixerITUOut.h"

#include <cmath>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "modules/shared/Angles.h"

namespace quorel {

MixerITUOut::MixerITUOut(unsigned strips, unsigned) : Mixer(strips, 1, true, true, true) {
    numSampleOut = 5;
    identify("MonoITUMixer", "Mono ITU Mixer");
    panGains.resize(5);
}

MixerITUOut::~MixerITUOut() = default;

void MixerITUOut::initialize() {
    Mixer::initialize();
    sizePanGains();
}

void MixerITUOut::nameChannels() {
    const std::string strip = translate("Channel Strip");
    for (uint32_t s = 0; s < stripCount && s < inputPorts.size(); ++s)
        inputPorts[s].name = cutText(strip + " " + std::to_string(s + 1), shortText);
    static const char* const names[] = {"Mix Ls", "Mix Lf", "Mix C", "Mix Rf", "Mix Rs"};
    for (size_t k = 0; k < 5 && k < outputPorts.size(); ++k) outputPorts[k].name = translate(names[k]);
}

// The cosine sums are even in the angle and shared by a left and right pair; the sine sums are odd
// and enter with opposite signs, so mirrored pans swap the sides. At pan π/4 the angle is 0 and
// the sines vanish: centre 0.931, both fronts 0.201, both surrounds -0.040.
std::array<double, 5> MixerITUOut::surroundGains(double pan) {
    const double phi = math::pi - 4 * pan;  // azimuth in radians, positive to the left
    const double c1 = std::cos(phi), c2 = std::cos(2 * phi), c3 = std::cos(3 * phi), c4 = std::cos(4 * phi);
    const double s1 = std::sin(phi), s2 = std::sin(2 * phi), s3 = std::sin(3 * phi), s4 = std::sin(4 * phi);
    const double c = 0.10492 + 0.33223 * c1 + 0.265 * c2 + 0.16902 * c3 + 0.05978 * c4;
    const double f = 0.16656 + 0.24162 * c1 - 0.05322 * c2 - 0.08418 * c3 - 0.06994 * c4;
    const double fs = 0.27215 * s1 + 0.22189 * s2 + 0.05939 * s3 + 0.08435 * s4;
    const double s = 0.35579 - 0.35965 * c1 - 0.06361 * c2 + 0.00012 * c3 + 0.02722 * c4;
    const double ss = 0.42548 * s1 - 0.11778 * s2 - 0.04692 * s3 - 0.06146 * s4;
    return {s + ss, f + fs, c, f - fs, s - ss};
}

void MixerITUOut::updatePanGains(uint32_t strip) {
    if (panGains.size() < 5 || strip >= panGains[0].target.size()) return;
    const auto gains = surroundGains(panValue(strip));
    for (size_t k = 0; k < 5; ++k) panGains[k].target[strip] = gains[k];
}

// The azimuth in degrees: 180 at pan 0, 0 at π/4, -180 at π/2.
void MixerITUOut::formatPan(std::string& text, double value) {
    doubleToString(text, true, (math::pi - 4 * value) * 180 / math::pi);
}

void MixerITUOut::process() { processBus(); }

}  // namespace quorel
