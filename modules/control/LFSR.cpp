#include "modules/control/LFSR.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/Translation.h"
#include "core/Parameter.h"

namespace quorel {

namespace {

// Ports, in the order the module shows them.
const char* const periodInputName = "Period [1, ...] in samples";
const char* const resetInputName = "Reset Trigger";
const char* const bitOutputName = "Current LFSR bit ";

// A period input read as the whole number of samples it stands for; 0 (and anything that is no
// number) clocks every sample, and values beyond the int range saturate rather than overflow.
int64_t periodFromInput(double value) {
    if (!(std::fabs(value) < 2147483648.0)) {
        if (std::isnan(value)) return 1;
        return value > 0 ? 2147483647 : -2147483648LL;
    }
    const int64_t d = static_cast<int32_t>(value);
    return d == 0 ? 1 : d;
}

}  // namespace

LFSR::LFSR() {
    typeId = "com.quorel.LFSR";
    typeName = "Linear Feedback Shift Register";
    NamedObject::setName("Linear Feedback Shift Register");
    numSampleIn = 2;
    numSampleOut = tapCount;
    flags |= flagValueSignal;

    for (int32_t id = 0; id < tapCount; ++id) {
        char name[32];
        std::snprintf(name, sizeof name, "Tap Active %2d", static_cast<int>(id));
        parameters.emplace(id, new Parameter(this, id, name, false, 2, true, Parameter::curveLinear));
    }
    parameters.emplace(idLength, new Parameter(this, idLength, translate("Length"), 32, 1, true, "", 1, 32,
                                               Parameter::curveIntegerSteps));
    parameters.emplace(idDirection, new Parameter(this, idDirection, translate("Direction"), 0, 1, true, "", 0, 1,
                                                  Parameter::curveIntegerSteps));
    parameters.emplace(idLeftResetValue,
                       new Parameter(this, idLeftResetValue, translate("LeftResetVal"), 8388600, 1, true, "", 1,
                                     2147483647, Parameter::curveIntegerSteps));
}

LFSR::~LFSR() = default;

void LFSR::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate(periodInputName);
        inputPorts[1].name = translate(resetInputName);
    }
    const std::string bitText = translate(bitOutputName);
    for (size_t j = 0; j < outputPorts.size() && j < static_cast<size_t>(tapCount); ++j) {
        char name[160];
        std::snprintf(name, sizeof name, "%s %u", bitText.c_str(), static_cast<unsigned>(j));
        outputPorts[j].name = name;
    }
}

void LFSR::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id < -1 || id > idLeftResetValue) return;
    auto readLength = [this] {
        if (Parameter* p = getParameter(idLength)) {
            int32_t value = 32;
            p->getValue(value);
            wantedLength.store(value < 1 ? 1 : (value > 32 ? 32 : value), std::memory_order_relaxed);
        }
    };
    auto readDirection = [this] {
        if (Parameter* p = getParameter(idDirection)) {
            int32_t value = 0;
            p->getValue(value);
            wantedLeft.store(value != 0, std::memory_order_relaxed);
        }
    };
    auto readLeftReset = [this] {
        if (Parameter* p = getParameter(idLeftResetValue)) {
            double value = 0;
            p->getValue(value);
            const double rounded = std::floor(value + 0.5);
            wantedLeftReset.store(rounded >= 0 && rounded < 4294967296.0 ? static_cast<uint32_t>(rounded) : 0u,
                                  std::memory_order_relaxed);
        }
    };
    if (id == -1) {
        readLength();
        readDirection();
        readLeftReset();
    } else if (id == idLength) {
        readLength();
    } else if (id == idDirection) {
        readDirection();
    } else if (id == idLeftResetValue) {
        readLeftReset();
    }
    publish();
}

// Builds the next setup from the parameters and hands it over; the audio thread reloads the
// register when it takes it. parameterChanged may run on the audio thread (automation), so no
// writer ever waits for another: one that finds a write in progress leaves a request behind,
// and the writer at work builds again from the parameters once it is done.
void LFSR::publish() {
    republish.store(true);
    for (;;) {
        // Sequentially consistent on purpose: a writer that sees the count odd and leaves must
        // have its request seen by the writer at work after that one's closing store.
        uint32_t seen = sequence.load();
        if ((seen & 1u) != 0) return;
        if (!republish.load()) return;  // another writer took the request after we made it
        if (!sequence.compare_exchange_weak(seen, seen + 1)) continue;
        // Taking the request makes the parameter values of every writer that asked visible here.
        republish.exchange(false);
        // A reader that sees any of the stores below also sees the count odd.
        std::atomic_thread_fence(std::memory_order_release);

        Setup next;
        for (int32_t t = 0; t < tapCount; ++t) {
            Parameter* p = getParameter(t);
            bool on = false;
            if (p != nullptr) p->getValue(on);
            if (on) next.taps[next.count++] = 1u << t;
        }
        next.length = wantedLength.load(std::memory_order_relaxed);
        next.shiftLeft = wantedLeft.load(std::memory_order_relaxed);
        if (next.shiftLeft) {
            next.resetValue = wantedLeftReset.load(std::memory_order_relaxed);
            next.insertMask = 1;
        } else {
            next.resetValue = next.insertMask = 1u << (next.length - 1);
        }

        for (int32_t t = 0; t < tapCount; ++t) sharedTaps[t].store(next.taps[t], std::memory_order_relaxed);
        sharedTapCount.store(next.count, std::memory_order_relaxed);
        sharedResetValue.store(next.resetValue, std::memory_order_relaxed);
        sharedInsertMask.store(next.insertMask, std::memory_order_relaxed);
        sharedLength.store(next.length, std::memory_order_relaxed);
        sharedLeft.store(next.shiftLeft, std::memory_order_relaxed);
        sequence.store(seen + 2);
    }
}

// Audio thread: takes a newer setup when one is complete, else keeps running with the old one
// and looks again at the next step.
void LFSR::pickUpSetup() {
    const uint32_t before = sequence.load(std::memory_order_acquire);
    if (before == takenSequence || (before & 1u) != 0) return;
    Setup next;
    for (int32_t t = 0; t < tapCount; ++t) next.taps[t] = sharedTaps[t].load(std::memory_order_relaxed);
    next.count = sharedTapCount.load(std::memory_order_relaxed);
    next.resetValue = sharedResetValue.load(std::memory_order_relaxed);
    next.insertMask = sharedInsertMask.load(std::memory_order_relaxed);
    next.length = sharedLength.load(std::memory_order_relaxed);
    next.shiftLeft = sharedLeft.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence.load(std::memory_order_relaxed) != before) return;
    if (next.count < 0 || next.count > tapCount) return;
    takenSequence = before;
    setup = next;
    length = next.length;
    shiftLeft = next.shiftLeft;
    state = next.resetValue;
    for (float& bit : bits) bit = 0.0f;
}

void LFSR::step(double periodInput, double resetInput, double* const* outputs, uint32_t at, double* single) {
    const int32_t shown = length < 0 ? 0 : (length > tapCount ? tapCount : length);
    for (int32_t j = 0; j < tapCount; ++j) {
        const double v = j < shown ? static_cast<double>(bits[j]) : 0.0;
        if (outputs != nullptr)
            outputs[j][at] = v;
        else
            single[j] = v;
    }

    const int64_t d = periodFromInput(periodInput);
    if (d != lastPeriodInput) {
        lastPeriodInput = d;
        period = d;
        if (static_cast<uint64_t>(counter) >= static_cast<uint64_t>(period)) counter = 0;
    }

    if (resetInput > 0) {
        state = setup.resetValue;
        counter = 0;
    }

    if (++counter != period) return;
    uint32_t feedback = 0;
    for (int32_t t = 0; t < setup.count; ++t) feedback ^= (state & setup.taps[t]) != 0 ? 1u : 0u;
    state = shiftLeft ? state << 1 : state >> 1;
    for (int32_t j = 0; j < shown; ++j) bits[j] = ((state >> j) & 1u) != 0 ? 1.0f : 0.0f;
    if (feedback != 0) state |= setup.insertMask;
    counter = 0;
}

void LFSR::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < static_cast<size_t>(tapCount)) return;
    pickUpSetup();
    const double* periodIn = sampleInput(0);
    const double* resetIn = sampleInput(1);
    double* const* outputs = m_sampleOut.data();
    const uint32_t n = portBlockSize;
    for (uint32_t i = 0; i < n; ++i) step(periodIn[i], resetIn[i], outputs, i, nullptr);
}

void LFSR::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.size() < static_cast<size_t>(tapCount)) return;
    pickUpSetup();
    step(sampleInputValues[0], sampleInputValues[1], nullptr, 0, sampleOutputValues.data());
}

}  // namespace quorel
