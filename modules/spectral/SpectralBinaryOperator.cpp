#include "modules/spectral/SpectralBinaryOperator.h"

#include <algorithm>
#include <string>

#include "core/DorvelContext.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

constexpr const char* operatorTexts[] = {"+", "-", "*", "/", "Min", "Max"};
// Divisors this close to zero give 1 instead of a quotient.
constexpr double divisorLimit = 5e-10;

template <class Operation>
void combine(const float* const* x, const float* const* y, float* const* z, uint32_t frames, uint32_t bins,
             Operation operation) {
    for (uint32_t i = 0; i < frames; ++i) {
        const float* a = x[i];
        const float* b = y[i];
        float* out = z[i];
        for (uint32_t k = 0; k < bins; ++k) out[k] = operation(a[k], b[k]);
    }
}

int32_t validOperator(int32_t op) { return std::clamp(op, 0, SpectralBinaryOperator::operatorCount - 1); }

}  // namespace

// Ports: two inputs and one output of the twin's kind. Parameter 0 "Operator" (default "+").
SpectralBinaryOperator::SpectralBinaryOperator(SpectralKind kind) : SpectralTwin(kind) {
    setTwinPorts(2, 1);
    parameters.emplace(idOperator, makeChoice(this, idOperator, "Operator", operatorTexts));
}

MagBinaryOperator::MagBinaryOperator() : SpectralBinaryOperator(SpectralKind::magnitude) {
    typeId = "com.quorel.MagBinaryOperator";
    typeName = "Magnitude Binary Operator";
    NamedObject::setName(typeName);
}

FrequencyBinaryOperator::FrequencyBinaryOperator() : SpectralBinaryOperator(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyBinaryOperator";
    typeName = "Frequency Binary Operator";
    NamedObject::setName(typeName);
}

SpectralBinaryOperator::~SpectralBinaryOperator() { leaveSync(); }

// One entry per FFT sync: a second settings change without a reset first must not make the
// sync call the module twice, nor leave an entry behind when it goes.
void SpectralBinaryOperator::registerWithSync() {
    if (syncContext != nullptr || getContext() == nullptr) return;
    syncContext = getContext();
    syncContext->addFFTSyncListener(this);
}

void SpectralBinaryOperator::leaveSync() {
    if (syncContext == nullptr) return;
    syncContext->removeFFTSyncListener(this);
    syncContext = nullptr;
}

void SpectralBinaryOperator::initialize() { registerWithSync(); }

void SpectralBinaryOperator::dspInfoChanged() { registerWithSync(); }

void SpectralBinaryOperator::resetStaticDSP() { leaveSync(); }

void SpectralBinaryOperator::fftSyncTick(int64_t cycleId) {
    (void)cycleId;
    activeOperator.store(pendingOperator.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void SpectralBinaryOperator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // A loaded module processes with its operator from the first block and keeps its name.
        const int32_t op = validOperator(intOf(getParameter(idOperator)));
        pendingOperator.store(op, std::memory_order_relaxed);
        activeOperator.store(op, std::memory_order_relaxed);
        return;
    }
    if (id != idOperator || parameter == nullptr) return;
    const int32_t op = validOperator(intOf(parameter));
    pendingOperator.store(op, std::memory_order_relaxed);
    // Deferred to the engine instance's thread.
    setName(operatorTexts[op]);
}

void SpectralBinaryOperator::process() {
    if (!framesReady()) return;
    const float* const* x = twinInput(0);
    const float* const* y = twinInput(1);
    float* const* z = twinOutput(0);
    const uint32_t f = frames();
    const uint32_t h = bins();
    switch (getActiveOperator()) {
        case 0: combine(x, y, z, f, h, [](float a, float b) { return a + b; }); break;
        case 1: combine(x, y, z, f, h, [](float a, float b) { return a - b; }); break;
        case 2: combine(x, y, z, f, h, [](float a, float b) { return a * b; }); break;
        case 3:
            // A divisor that is no number divides.
            combine(x, y, z, f, h, [](float a, float b) {
                const double d = b;
                return d >= -divisorLimit && d <= divisorLimit ? 1.0f : a / b;
            });
            break;
        case 4: combine(x, y, z, f, h, [](float a, float b) { return b < a || a != a || b != b ? b : a; }); break;
        default: combine(x, y, z, f, h, [](float a, float b) { return a < b || a != a || b != b ? b : a; }); break;
    }
}

}  // namespace quorel
