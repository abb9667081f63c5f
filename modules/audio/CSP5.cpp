/*
 * Turns one angle into five speaker gains and applies them to a mono input. parameterChanged sets
 * the result of speakerGains as the targets of a ramp, which process uses for whole blocks and
 * processDiscrete for single samples. The order Ls, Lf, C, Rf, Rs is shared by the port names, the
 * gains and the outputs, so it must change in all of them together.
 */
#include "modules/audio/CSP5.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/Angles.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

CSP5::CSP5() {
    typeId = "com.quorel.CSP5";
    typeName = "Continuous Surround Panner";
    NamedObject::setName("Continuous Surround Panner");
    numSampleIn = 1;
    numSampleOut = 5;
    flags |= flagValueSignal;
    parameters.emplace(idAngle, new Parameter(this, idAngle, translate("angle"), controlSlider, true, 0.0, -180.0,
                                              180.0, 0.01, "", 3, Parameter::curveLinear, ""));
}

CSP5::~CSP5() = default;

void CSP5::nameChannels() {
    static const char* const names[] = {"Ls", "Lf", "C", "Rf", "Rs"};
    for (size_t i = 0; i < outputPorts.size() && i < 5; ++i) outputPorts[i].name = translate(names[i]);
}

std::array<double, 5> CSP5::speakerGains(double angle) {
    // The multiples are formed directly from the angle, not by doubling a.
    const double a = math::pi * angle * 0.005555555555555556;
    const double a2 = math::pi * angle * (1.0 / 90.0);
    const double a3 = math::pi * angle * (1.0 / 60.0);
    const double a4 = math::pi * angle * (1.0 / 45.0);
    const double c1 = std::cos(a), c2 = std::cos(a2), c3 = std::cos(a3), c4 = std::cos(a4);
    const double s1 = std::sin(a), s2 = std::sin(a2), s3 = std::sin(a3), s4 = std::sin(a4);
    // u and v are the cosine parts shared by the front pair and the surround pair. The sine terms
    // enter left and right with opposite signs, so negating the angle swaps the sides. At angle 0
    // the sines vanish, leaving u = 0.20084, v = -0.04013 and a centre gain of 0.93095.
    const double u = 0.16656 + 0.24162 * c1 - 0.05322 * c2 - 0.08418 * c3 - 0.06994 * c4;
    const double v = 0.35579 - 0.35965 * c1 - 0.06361 * c2 + 0.00012 * c3 + 0.02722 * c4;
    return {
        v - 0.42548 * s1 + 0.11778 * s2 + 0.04692 * s3 + 0.06146 * s4,
        u - 0.27215 * s1 - 0.22189 * s2 - 0.05939 * s3 - 0.08435 * s4,
        0.10492 + 0.33223 * c1 + 0.265 * c2 + 0.16902 * c3 + 0.05978 * c4,
        u + 0.27215 * s1 + 0.22189 * s2 + 0.05939 * s3 + 0.08435 * s4,
        v + 0.42548 * s1 - 0.11778 * s2 - 0.04692 * s3 - 0.06146 * s4,
    };
}

void CSP5::initialize() {
    // The ramp length depends on the sample rate, which is why dspInfoChanged comes through here
    // too. Without dspInfo the length stays as it was.
    if (dspInfo != nullptr) gains.setLength(routing::gainRampLength(dspInfo->sampleRate));
}

void CSP5::dspInfoChanged() { initialize(); }

void CSP5::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idAngle && id != -1) return;
    double angle = doubleOf(getParameter(idAngle), 0.0);
    gains.setTargets(speakerGains(angle));
}

void CSP5::process() {
    if (sampleInputs.empty() || m_sampleOut.size() < 5) return;
    double* const out[5] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3), sampleOutput(4)};
    gains.processBlock(sampleInput(0), out, portBlockSize);
}

void CSP5::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.size() < 5) return;
    gains.processSample(sampleInputValues[0], sampleOutputValues.data());
}

}  // namespace quorel
