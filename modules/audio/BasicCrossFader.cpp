/*
 * Mixes two stereo pairs into one, weighting them with two gains worked out from the fade input at
 * every sample. The curve number comes from the base class, which keeps it current as the
 * parameter changes. The block form and the one-sample form apply the same mixing formula, and
 * this class carries nothing over from one sample to the next.
 */
#include "modules/audio/BasicCrossFader.h"

#include "modules/audio/shared/CrossfadeCurves.h"

namespace quorel {

BasicCrossFader::BasicCrossFader() {
    typeId = "com.quorel.BasicCrossFader";
    typeName = "CrossFader";
    NamedObject::setName("CrossFader");
    numSampleIn = 5;
    numSampleOut = 2;
}

BasicCrossFader::~BasicCrossFader() = default;

void BasicCrossFader::nameChannels() {
    static const char* const names[] = {"Left Signal L", "Left Signal R", "Right Signal L", "Right Signal R",
                                        "Fade value [0,1]"};
    for (ChannelInfo& port : inputPorts)
        if (port.kind == portSample && port.indexInKind < 5) port.name = names[port.indexInKind];
}

void BasicCrossFader::process() {
    if (sampleInputs.size() < 5 || m_sampleOut.size() < 2) return;
    // Read once, so a curve change during the block takes effect only at the next one.
    const int32_t kind = currentCurve();
    const double* in[5] = {sampleInput(0), sampleInput(1), sampleInput(2), sampleInput(3), sampleInput(4)};
    double* out0 = sampleOutput(0);
    double* out1 = sampleOutput(1);
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        double left = 0.0;
        double right = 0.0;
        crossfade::gains(kind, crossfade::fromFadeValue(in[4][s], false), left, right);
        // With gains of 0.25 and 0.75, inputs of 1.0 and 0.5 give 0.25 + 0.375 = 0.625.
        out0[s] = left * in[0][s] + right * in[2][s];
        out1[s] = left * in[1][s] + right * in[3][s];
    }
}

void BasicCrossFader::processDiscrete() {
    if (sampleInputValues.size() < 5 || sampleOutputValues.size() < 2) return;
    const double* in = sampleInputValues.data();
    double left = 0.0;
    double right = 0.0;
    crossfade::gains(currentCurve(), crossfade::fromFadeValue(in[4], false), left, right);
    sampleOutputValues[0] = left * in[0] + right * in[2];
    sampleOutputValues[1] = left * in[1] + right * in[3];
}

}  // namespace quorel
