/*
 * Filters samples by the exponent bits of their double format; the block and one-sample paths
 * share the same sanitize function.
 */
#include "modules/audio/Sanitizer.h"

#include <bit>

namespace quorel {

namespace {

constexpr uint64_t exponentMask = 0x7FF0000000000000ull;

// An exponent of all zeros means zero or denormal, all ones means infinite or not a number. A true
// keep gives 0 - 1, which wraps to all ones and leaves the bits alone; a false one clears them,
// sign included. So 1.0, with exponent 0x3FF, passes and -0.0 becomes +0.0.
inline uint64_t sanitizedBits(uint64_t bits) {
    const uint64_t exponent = bits & exponentMask;
    const bool keep = exponent != 0 && exponent != exponentMask;
    return bits & (0 - static_cast<uint64_t>(keep));  // all ones or all zeros
}

}  // namespace

Sanitizer::Sanitizer() {
    typeId = "com.quorel.Sanitizer";
    typeName = "Sanitizer";
    NamedObject::setName("Sanitizer");
    numSampleIn = 1;
    numSampleOut = 1;
    uiKind = uiNone;
    flags = (flags & ~(flagRandomizeParameters | flagPresets)) | flagValueSignal;
}

Sanitizer::~Sanitizer() = default;

double Sanitizer::sanitize(double x) { return std::bit_cast<double>(sanitizedBits(std::bit_cast<uint64_t>(x))); }

// A branch-free loop over the bit patterns, which the compiler turns into vector code.
void Sanitizer::process() {
    if (sampleInputs.empty() || m_sampleOut.empty()) return;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = sanitize(in[i]);
}

void Sanitizer::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = sanitize(sampleInputValues[0]);
}

}  // namespace quorel
