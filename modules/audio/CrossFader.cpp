/*
 * Mixes inputs 0 and 1 with inputs 2 and 3 into two outputs, as a weighted sum per channel. The
 * inherited runBlock and runSample hand both gains to the lambdas here, so the block and
 * one-sample forms differ only in the buffers they touch.
 */
#include "modules/audio/CrossFader.h"

namespace quorel {

CrossFader::CrossFader() {
    typeId = "com.quorel.CrossFader";
    typeName = "Cross Fader";
    NamedObject::setName("CrossFader");
    numSampleIn = 4;
    numSampleOut = 2;
}

CrossFader::~CrossFader() = default;

void CrossFader::process() {
    // With too few ports connected it returns before any write, so the output buffers keep their
    // contents.
    if (sampleInputs.size() < 4 || m_sampleOut.size() < 2) return;
    const double* in0 = sampleInput(0);
    const double* in1 = sampleInput(1);
    const double* in2 = sampleInput(2);
    const double* in3 = sampleInput(3);
    double* out0 = sampleOutput(0);
    double* out1 = sampleOutput(1);
    runBlock(portBlockSize, [&](uint32_t s, double left, double right) {
        out0[s] = left * in0[s] + right * in2[s];
        out1[s] = left * in1[s] + right * in3[s];
    });
}

void CrossFader::processDiscrete() {
    if (sampleInputValues.size() < 4 || sampleOutputValues.size() < 2) return;
    const double* in = sampleInputValues.data();
    double* out = sampleOutputValues.data();
    runSample([&](double left, double right) {
        out[0] = left * in[0] + right * in[2];
        out[1] = left * in[1] + right * in[3];
    });
}

}  // namespace quorel
