/*
 * Spreads one stereo pair over two output pairs, scaling the first pair by the left gain and the
 * second by the right. Both gains are worked out from the fade input at every sample, with the
 * curve number held by the base class. The block and one-sample forms share the same formula and
 * keep no history.
 */
#include "modules/audio/BasicFrossCader.h"

#include "modules/audio/shared/CrossfadeCurves.h"

namespace quorel {

BasicFrossCader::BasicFrossCader() {
    // The id is spelled differently from the class name, so a lookup by id has to use this form.
    typeId = "com.quorel.BasicFaderCross";
    typeName = "FaderCross";
    NamedObject::setName("FaderCross");
    numSampleIn = 3;
    numSampleOut = 4;
}

BasicFrossCader::~BasicFrossCader() = default;

void BasicFrossCader::nameChannels() {
    for (ChannelInfo& port : inputPorts)
        if (port.kind == portSample && port.indexInKind == 2) port.name = "Fade value [0,1]";
}

void BasicFrossCader::process() {
    if (sampleInputs.size() < 3 || m_sampleOut.size() < 4) return;
    const int32_t kind = currentCurve();
    const double* in0 = sampleInput(0);
    const double* in1 = sampleInput(1);
    const double* fade = sampleInput(2);
    double* out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        double left = 0.0;
        double right = 0.0;
        crossfade::gains(kind, crossfade::fromFadeValue(fade[s], true), left, right);
        out[0][s] = left * in0[s];
        out[1][s] = left * in1[s];
        out[2][s] = right * in0[s];
        out[3][s] = right * in1[s];
    }
}

void BasicFrossCader::processDiscrete() {
    if (sampleInputValues.size() < 3 || sampleOutputValues.size() < 4) return;
    const double* in = sampleInputValues.data();
    double left = 0.0;
    double right = 0.0;
    crossfade::gains(currentCurve(), crossfade::fromFadeValue(in[2], true), left, right);
    // With gains of 0.6 and 0.8, inputs of 1.0 and 0.5 give 0.6, 0.3, 0.8 and 0.4 in output order.
    sampleOutputValues[0] = left * in[0];
    sampleOutputValues[1] = left * in[1];
    sampleOutputValues[2] = right * in[0];
    sampleOutputValues[3] = right * in[1];
}

}  // namespace quorel
