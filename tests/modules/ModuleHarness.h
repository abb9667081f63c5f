#pragma once
// What every module test shares: a running module of any class with its ports open to the test,
// the settings and recording instance it runs in, parameter edits as a window or automation makes
// them, whole signals run through the block and one-sample forms, a layout round trip through the
// real registry, and the small signal builders and measurements the audio tests read results with.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/MIDIEvent.h"
#include "core/OSCCallback.h"
#include "core/Parameter.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test::harness {

inline constexpr uint32_t blockLength = 64;

using Signal = std::vector<double>;

template <class M>
class Opened : public M {
public:
    using M::M;

    // Points sample input i at the test's own block (what a cable would hand over).
    void feed(uint32_t i, const std::vector<double>& block) {
        ownBlocks.resize(this->sampleInputs.size());
        ownBlocks[i] = block;
        ownBlocks[i].resize(this->portBlockSize, block.empty() ? 0.0 : block.back());
        this->sampleInputs[i] = ownBlocks[i].data();
    }
    // Points sample input i at a block the test holds for several modules (one source's cables).
    void share(uint32_t i, const double* block) { this->sampleInputs[i] = block; }
    std::vector<double> out(uint32_t i, size_t count) const {
        return std::vector<double>(this->m_sampleOut[i], this->m_sampleOut[i] + count);
    }
    double* outBlock(uint32_t i) { return this->m_sampleOut[i]; }
    double& inValue(uint32_t i) { return this->sampleInputValues[i]; }
    double outValue(uint32_t i) const { return this->sampleOutputValues[i]; }
    // Lets the test write the single-sample outputs (what the base does in mute and bypass).
    double& outValueRef(uint32_t i) { return this->sampleOutputValues[i]; }
    std::vector<DiscreteEvent>& eventsIn(uint32_t i) { return this->discreteInputs[i]; }
    std::vector<DiscreteEvent>& eventsOut(uint32_t i) { return this->discreteOutputs[i]; }
    std::vector<MIDIEvent>& midiIn(uint32_t i) { return this->midiInputs[i]; }
    std::vector<MIDIEvent>& midiOut(uint32_t i) { return this->midiOutputs[i]; }
    // What the pull does around process: fresh output lists, then the block.
    void runEvents() {
        for (auto& list : this->discreteOutputs) list.clear();
        this->process();
        for (auto& list : this->discreteInputs) list.clear();
    }
    // The cycle id a pull would give the block.
    void setCycle(int64_t cycle) { this->currentCycle = cycle; }
    // Cables stood in for by connection counts set by hand.
    void plugInput(uint32_t port, bool on = true) { this->inputPorts[port].connectionCount = on ? 1 : 0; }
    void plugOutput(uint32_t port, bool on = true) { this->outputPorts[port].connectionCount = on ? 1 : 0; }
    const std::vector<ChannelInfo>& inputs() const { return this->getPorts(portInput); }
    // The type's lane kernel (null when it has none).
    LaneKernel lanes() const { return this->laneKernel; }
    // As a pull's lane group finishes the module: in steady processing its block goes through
    // the type's lane kernel between the cycle's marks, otherwise the whole cycle runs as the
    // pull's own would.
    void finishInLanes(int64_t cycle) {
        if ((this->mode | this->previousMode) != Dorvel::modeProcessing) {
            this->processCycle(cycle);
            return;
        }
        this->currentCycle = cycle;
        Dorvel* self = this;
        this->laneKernel(&self, 1);
        this->lastCycle = cycle;
    }
    const std::vector<ChannelInfo>& outputs() const { return this->getPorts(portOutput); }

private:
    std::vector<std::vector<double>> ownBlocks;
};

// The settings and the recording instance the modules run in (another rate or block size when
// the test asks for one).
struct Bench {
    explicit Bench(int32_t rate = 44100, int32_t block = static_cast<int32_t>(blockLength))
        : settings(rate, block, 512, 2, 0, false) {}

    FakeContext context;
    DSPInfo settings;

    template <class M, class... A>
    std::unique_ptr<Opened<M>> make(A... arguments) {
        auto module = std::make_unique<Opened<M>>(arguments...);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
    size_t renames() const { return context.count(InstanceEvent::renameModule); }
    std::string lastRename() const {
        for (auto it = context.events.rbegin(); it != context.events.rend(); ++it)
            if (it->kind == InstanceEvent::renameModule && it->hadRecord) return it->record.payload.text;
        return "";
    }
};

inline DiscreteEvent value(uint32_t offset, double v) { return DiscreteEvent::makeValue(offset, v); }

// What automation, OSC or the generic panel do: set the value, then tell the module.
inline void edit(Dorvel& module, int32_t id, double v) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr) << "parameter " << id;
    module.setParameterValue(parameter, v);
    module.parameterChanged(id, parameter);
}

// What a window or a link does: set the value, then tell everyone including the module.
inline void change(Dorvel& module, int32_t id, double v) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr) << "parameter " << id;
    module.setParameterValue(parameter, v);
    module.fireParameterUpdate(parameter, true);
}

// The same with the value handed over in its own type (a bool, an int or a text reaches the
// parameter as such, not as a number).
template <class V>
void changeAs(Dorvel& module, int32_t id, const V& v) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr) << "parameter " << id;
    module.setParameterValue(parameter, v);
    module.fireParameterUpdate(parameter, true);
}

// The parameter's value; not a number (and a failure) when there is no such parameter or it
// has no number, so that no expected value can match by accident.
inline double valueOf(Dorvel& module, int32_t id) {
    double v = std::numeric_limits<double>::quiet_NaN();
    Parameter* parameter = module.getParameter(id);
    if (parameter == nullptr) {
        ADD_FAILURE() << "no parameter " << id;
        return v;
    }
    parameter->getValue(v);
    return v;
}

inline OSCArgument intArgument(int32_t v) {
    OSCArgument a;
    a.type = OSCArgument::typeInt;
    a.intValue = v;
    return a;
}

inline OSCArgument floatArgument(float v) {
    OSCArgument a;
    a.type = OSCArgument::typeFloat;
    a.floatValue = v;
    return a;
}

inline OSCArgument stringArgument(const std::string& v) {
    OSCArgument a;
    a.type = OSCArgument::typeString;
    a.stringValue = v;
    return a;
}

// Runs `length` samples through the block form, a block of the module's settings at a time;
// input k reads sample(k, n) at sample n of the run. Returns the first `outputs` outputs.
template <class M, class Sample>
std::vector<Signal> runThroughBlocks(Opened<M>& module, size_t inputs, size_t length, uint32_t outputs,
                                     Sample sample) {
    const size_t block = module.getDSPInfo()->blockSize;
    std::vector<Signal> result(outputs);
    for (size_t start = 0; start < length; start += block) {
        for (size_t k = 0; k < inputs; ++k) {
            Signal piece(block);
            for (size_t j = 0; j < block; ++j) piece[j] = sample(k, start + j);
            module.feed(static_cast<uint32_t>(k), piece);
        }
        module.process();
        for (uint32_t o = 0; o < outputs; ++o) {
            const Signal part = module.out(o, block);
            result[o].insert(result[o].end(), part.begin(), part.end());
        }
    }
    for (Signal& s : result) s.resize(length);
    return result;
}

// The same through the one-sample form.
template <class M, class Sample>
std::vector<Signal> runThroughSamples(Opened<M>& module, size_t inputs, size_t length, uint32_t outputs,
                                      Sample sample) {
    std::vector<Signal> result(outputs);
    for (size_t n = 0; n < length; ++n) {
        for (size_t k = 0; k < inputs; ++k) module.inValue(static_cast<uint32_t>(k)) = sample(k, n);
        module.processDiscrete();
        for (uint32_t o = 0; o < outputs; ++o) result[o].push_back(module.outValue(o));
    }
    return result;
}

// A block of one value, or a signal of n samples of one value.
inline Signal constant(double v) { return Signal(blockLength, v); }
inline Signal constant(size_t n, double v) { return Signal(n, v); }

// n samples of silence with one sample set.
inline Signal pulseAt(size_t n, size_t at, double v = 1.0) {
    Signal signal(n, 0.0);
    if (at < n) signal[at] = v;
    return signal;
}

inline Signal impulse(size_t length) { return pulseAt(length, 0); }

// 1, 2, 3, ...: every sample tells how long ago it was written.
inline Signal ramp(size_t length) {
    Signal s(length);
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<double>(i + 1);
    return s;
}

inline Signal sine(size_t length, double frequency, double rate) {
    Signal x(length);
    for (size_t n = 0; n < length; ++n) x[n] = std::sin(6.283185307179586 * frequency * static_cast<double>(n) / rate);
    return x;
}

// |X[k]| of the plain discrete Fourier transform of x at bin k.
inline double dftMagnitude(const Signal& x, size_t k) {
    std::complex<double> sum = 0.0;
    const double w = -2.0 * 3.141592653589793 * static_cast<double>(k) / static_cast<double>(x.size());
    for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, w * static_cast<double>(n));
    return std::abs(sum);
}

// |H| of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2 at the frequency.
inline double magnitude(double b0, double b1, double b2, double a1, double a2, double frequency, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -6.283185307179586 * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

inline double mean(const Signal& x) {
    double sum = 0.0;
    for (double v : x) sum += v;
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

inline double variance(const Signal& x) {
    const double m = mean(x);
    double sum = 0.0;
    for (double v : x) sum += (v - m) * (v - m);
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

// Saves a patch holding one module of the type, loads it back and returns the loaded module's
// copy (owned by the returned group). The caller prepares the module before the save.
class RoundTrip {
public:
    template <class Prepare>
    Dorvel* run(const std::string& typeId, Prepare prepare) {
        auto top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&instance, instance.getDSPInfo());
        std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, typeId, ""));
        if (module == nullptr) return nullptr;
        EXPECT_EQ(module->getTypeId(), typeId);
        module->init(&instance, instance.getDSPInfo());
        prepare(*module);
        const std::string uid = module->getUID();
        top->addDorvel(module.release());
        const std::string text = layout::layoutText(*top, &instance);
        const std::string path = folder.file("layout.dorvel");
        std::ofstream(path, std::ios::binary) << text;
        XMLSerializer reader;
        loaded.reset(reader.load(path, &instance, nullptr));
        if (loaded == nullptr) return nullptr;
        for (const auto& entry : loaded->getMembers())
            if (entry.second->getTypeId() == typeId) return entry.second;
        return nullptr;
    }

private:
    TempFolder folder;
    layout::Instance instance;
    std::unique_ptr<DorvelGroup> loaded;
};

// Creates the type through the registry, changes the parameters (id, value), saves and loads the
// patch, and expects the loaded copy to carry the type id and every value exactly. Returns the
// loaded copy, nullptr when there is none.
inline Dorvel* roundTrip(RoundTrip& trip, const std::string& typeId,
                         const std::vector<std::pair<int32_t, double>>& values) {
    Dorvel* loaded = trip.run(typeId, [&](Dorvel& module) {
        for (const auto& [id, v] : values) change(module, id, v);
    });
    EXPECT_NE(loaded, nullptr) << typeId;
    if (loaded == nullptr) return nullptr;
    EXPECT_EQ(loaded->getTypeId(), typeId);
    for (const auto& [id, v] : values) EXPECT_EQ(valueOf(*loaded, id), v) << typeId << " parameter " << id;
    return loaded;
}

}  // namespace quorel::test::harness
