// Every module type the registry offers, processed on one thread while another changes its
// parameters the way the editor or the host relay does on the main thread: the value through
// the module's setter, then the module's own reaction to it. In an ordinary build this only
// shows that nothing crashes and the outputs stay finite; built with ThreadSanitizer
// (scripts/tsan.sh) it reports every access the two threads share without order.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DiscreteEvent.h"
#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "engine/DSPInfo.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/OfferedTypes.h"

namespace quorel::test::threadstress {
namespace {

constexpr uint32_t blockLength = 64;
constexpr int audioBlocks = 300;

// The protected port state of any module, reached through pointers to members.
struct Ports : Dorvel {
    static constexpr auto sampleIns = &Ports::sampleInputs;
    static constexpr auto sampleValues = &Ports::sampleInputValues;
    static constexpr auto sampleOuts = &Ports::m_sampleOut;
    static constexpr auto discreteOuts = &Ports::discreteOutputs;
};

// Types whose own arithmetic gives infinities or no numbers for some settings on ordinary input
// (a quotient by zero, the logarithm of a negative sample, an accumulator dividing again and again
// by samples below 1, as long as it happens to stay on "/=" without wrapping); their outputs are
// not checked for being finite.
constexpr std::array<const char*, 4> mayGiveNonFinite{"com.quorel.BinaryOperator", "com.quorel.UnaryOperator",
                                                      "com.quorel.UnitConverter", "com.quorel.Accum"};

bool outputsMustStayFinite(const std::string& typeId) {
    return std::none_of(mayGiveNonFinite.begin(), mayGiveNonFinite.end(),
                        [&](const char* id) { return typeId == id; });
}

// One edit of a parameter as the editor makes it; free text is left alone (file names, names).
void edit(Dorvel& module, Parameter& p, uint32_t round) {
    const double x = static_cast<double>((round * 7 + static_cast<uint32_t>(p.getId()) * 3) % 11) / 10.0;
    switch (p.getType()) {
        case Parameter::typeDouble: {
            double value = 0.0;
            if (!p.fromNormalized(value, x)) value = p.getHardMin() + x * (p.getHardMax() - p.getHardMin());
            module.setParameterValue(&p, value);
            break;
        }
        case Parameter::typeInt: {
            const double span = p.getHardMax() - p.getHardMin();
            module.setParameterValue(&p, static_cast<int32_t>(std::lround(p.getHardMin() + x * span)));
            break;
        }
        case Parameter::typeBool:
            module.setParameterValue(&p, round % 2 == 0);
            break;
        default: {
            const std::vector<std::string> choices = p.getChoices();
            if (choices.empty()) return;
            module.setParameterValue(&p, choices[round % choices.size()]);
            break;
        }
    }
    module.parameterChanged(p.getId(), &p);
}

class ThreadStressTest : public testing::TestWithParam<std::string> {};

TEST_P(ThreadStressTest, ParametersChangeWhileTheAudioThreadProcesses) {
    FakeContext context;
    DSPInfo settings(44100, static_cast<int32_t>(blockLength), 512, 2, 0, false);
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&context, GetParam(), ""));
    ASSERT_NE(module, nullptr) << "the factory made nothing";
    module->setContext(&context);
    ASSERT_TRUE(module->init(&context, &settings)) << "init failed";
    for (int32_t direction : {portInput, portOutput}) {
        const size_t count = module->getPorts(direction).size();
        for (uint32_t id = 0; id < count; ++id) module->channelConnectionOperation(direction, id, 0);
    }
    std::vector<Parameter*> parameters;
    module->collectParameters(parameters);

    std::vector<double> signal(blockLength);
    for (uint32_t k = 0; k < blockLength; ++k) signal[k] = 0.8 * std::sin(0.3 * k);
    Dorvel& m = *module;
    for (const double*& input : m.*Ports::sampleIns) input = signal.data();
    for (double& value : m.*Ports::sampleValues) value = 0.5;
    const bool stepsDiscretely = m.hasFlags(Dorvel::flagValueSignal);

    std::atomic<bool> done{false};
    bool finite = true;
    bool returned = true;
    std::thread audio([&] {
        try {
            for (int b = 0; b < audioBlocks; ++b) {
                for (auto& list : m.*Ports::discreteOuts) list.clear();
                m.process();
                if (stepsDiscretely)
                    for (uint32_t k = 0; k < blockLength; ++k) m.processDiscrete();
                for (double* out : m.*Ports::sampleOuts)
                    if (out != nullptr)
                        for (uint32_t k = 0; k < blockLength; ++k) finite = finite && std::isfinite(out[k]);
            }
        } catch (...) {
            returned = false;
        }
        done.store(true, std::memory_order_release);
    });
    // At least one full pass over the parameters, then on until the audio thread is through.
    uint32_t round = 0;
    do {
        for (Parameter* p : parameters)
            if (p != nullptr) edit(m, *p, round);
        ++round;
    } while (!done.load(std::memory_order_acquire));
    audio.join();
    EXPECT_TRUE(returned) << "an exception escaped the audio thread";
    if (outputsMustStayFinite(GetParam())) {
        EXPECT_TRUE(finite) << "an output turned non-finite";
    }
}

INSTANTIATE_TEST_SUITE_P(Offered, ThreadStressTest, testing::ValuesIn(offeredTypeIds()), testNameOf);

}  // namespace
}  // namespace quorel::test::threadstress
