/*
 * Writes each of two inputs twice, once per gain. The gains, their ramp and both parameters come
 * from FaderModule, whose runBlock and runSample call the lambdas here once for every sample.
 */
#include "modules/audio/FrossCader.h"

namespace quorel {

FrossCader::FrossCader() {
    typeId = "com.quorel.FaderCross";
    typeName = "Fader Cross";
    NamedObject::setName("FaderCross");
    numSampleIn = 2;
    numSampleOut = 4;
}

FrossCader::~FrossCader() = default;

void FrossCader::process() {
    // Leaving here also skips takeChange, so a new fader position stays waiting until a call finds
    // all its ports.
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 4) return;
    const double* in0 = sampleInput(0);
    const double* in1 = sampleInput(1);
    double* out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
    runBlock(portBlockSize, [&](uint32_t s, double left, double right) {
        out[0][s] = left * in0[s];
        out[1][s] = left * in1[s];
        out[2][s] = right * in0[s];
        out[3][s] = right * in1[s];
    });
}

void FrossCader::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.size() < 4) return;
    const double* in = sampleInputValues.data();
    double* out = sampleOutputValues.data();
    runSample([&](double left, double right) {
        out[0] = left * in[0];
        out[1] = left * in[1];
        out[2] = right * in[0];
        out[3] = right * in[1];
    });
}

}  // namespace quorel
