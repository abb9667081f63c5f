#include "modules/control/TimeDomainConvolver.h"

namespace quorel {

namespace {

// out[0 .. 2m - 1] := the linear convolution of a[0 .. m - 1] and b[0 .. m - 1], last sample 0.
// The inner loop runs over contiguous doubles: one sample of a times a run of b into a run of out.
void convolveHalf(const double* a, const double* b, double* out, uint32_t m) {
    for (uint32_t i = 0; i < 2 * m; ++i) out[i] = 0.0;
    for (uint32_t i = 0; i < m; ++i) {
        const double ai = a[i];
        double* target = out + i;
        for (uint32_t j = 0; j < m; ++j) target[j] += ai * b[j];
    }
}

}  // namespace

// Ports: "Sample Input Channel 1", "Sample Input Channel 2" -> "Sample Output Channel 1" (first
// halves), "Sample Output Channel 2" (second halves). Standard parameters only.
TimeDomainConvolver::TimeDomainConvolver() {
    typeId = "com.quorel.TimeDomainConvolver";
    typeName = "Time Domain Convolver";
    NamedObject::setName("Time-Domain Convolver");
    numSampleIn = 2;
    numSampleOut = 2;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

TimeDomainConvolver::~TimeDomainConvolver() = default;

// M² multiply-adds per output and block. A block of one sample has no halves and writes nothing.
void TimeDomainConvolver::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 2) return;
    const uint32_t m = portBlockSize / 2;
    if (m == 0) return;
    convolveHalf(sampleInputs[0], sampleInputs[1], m_sampleOut[0], m);
    convolveHalf(sampleInputs[0] + m, sampleInputs[1] + m, m_sampleOut[1], m);
}

}  // namespace quorel
