// Every module type the registry offers, with its parameters changed the way the editor or the
// host relay does on the main thread: the value through the module's setter, then the module's
// own reaction to it. Two runs per type:
// - a sweep on one thread walks the same rounds of edits and processes blocks after each edit,
//   so every setting and every mix of settings the edits can make is processed, the same in
//   every run, and the outputs must stay finite throughout;
// - then the edits run on another thread while the audio thread processes. That run checks
//   only that nothing escapes the audio thread; built with ThreadSanitizer (scripts/tsan.sh)
//   it reports every access the two threads share without order. Meanwhile a monitor is open
//   (the module meters every port, and the editing side reads and resets the records on its
//   ticks as the monitor window does), and the mixers' panel reads their output meters.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "modules/audio/Mixer.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/HostedTypes.h"
#include "tests/support/MarkingWindow.h"
#include "tests/support/OfferedTypes.h"

namespace quorel::test::threadstress {
namespace {

constexpr uint32_t blockLength = 64;
constexpr int audioBlocks = 300;
// The sweep: blocks after each round of edits, long enough for a runaway state to overflow.
constexpr int blocksPerRound = 24;
constexpr size_t mostRounds = 264;
// Beyond this many parameters the sweep processes a block after each share of the edits.
constexpr size_t editsBetweenBlocksFrom = 32;

// The protected port state of any module, reached through pointers to members.
struct Ports : Dorvel {
    static constexpr auto sampleIns = &Ports::sampleInputs;
    static constexpr auto sampleValues = &Ports::sampleInputValues;
    static constexpr auto sampleOuts = &Ports::m_sampleOut;
    static constexpr auto sampleOutValues = &Ports::sampleOutputValues;
    static constexpr auto discreteOuts = &Ports::discreteOutputs;
};

// Types whose outputs may leave the finite range by design, on ordinary input, for some settings:
// - BinaryOperator: a quotient by a zero sample, a power of a negative base;
// - UnaryOperator: the logarithm or square root of a negative sample, the reciprocal of zero;
// - UnitConverter: the logarithmic units of a zero or negative sample.
// Their outputs are not checked for being finite; everything else must stay finite.
constexpr std::array<const char*, 3> mayGiveNonFinite{
    "com.quorel.BinaryOperator", "com.quorel.UnaryOperator", "com.quorel.UnitConverter"};

bool outputsMustStayFinite(const std::string& typeId) {
    return std::none_of(mayGiveNonFinite.begin(), mayGiveNonFinite.end(),
                        [&](const char* id) { return typeId == id; });
}

// One edit of a parameter as the editor makes it; free text is left alone (file names, names).
// A parameter's edits repeat with the period editPeriod gives.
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

size_t editPeriod(const Parameter& p) {
    switch (p.getType()) {
        case Parameter::typeDouble:
        case Parameter::typeInt:
            return 11;
        case Parameter::typeBool:
            return 2;
        default:
            return std::max<size_t>(1, p.getChoices().size());
    }
}

// Rounds enough for every mix of the parameters' settings when their periods allow it.
size_t sweepRounds(const std::vector<Parameter*>& parameters) {
    size_t rounds = 1;
    for (const Parameter* p : parameters)
        if (p != nullptr) rounds = std::min(mostRounds, std::lcm(rounds, editPeriod(*p)));
    return rounds;
}

class ThreadStressTest : public testing::TestWithParam<std::string> {};

TEST_P(ThreadStressTest, ParametersChangeWhileTheAudioThreadProcesses) {
    FakeContext context;
    DSPInfo settings(44100, static_cast<int32_t>(blockLength), 512, 2, 0, false);
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&context, GetParam(), ""));
    ASSERT_NE(module, nullptr) << "the factory made nothing";
    module->setContext(&context);
    ASSERT_TRUE(module->init(&context, &settings)) << "init failed";
    // The window open: the edits and the audio thread mark it while the GUI side takes the marks.
    installMarkingWindows();
    module->openUI(nullptr);
    auto* window = dynamic_cast<MarkingWindow*>(module->getWindowGUI());
    // A hosted plug-in's windows are the plug-in's own, not a module window.
    const std::vector<std::string> hosted = hostedTestTypeIds();
    const bool hostedType = std::find(hosted.begin(), hosted.end(), GetParam()) != hosted.end();
    if (module->getUIKind() == Dorvel::uiGeneric && !hostedType) {
        ASSERT_NE(window, nullptr) << "the window did not open";
    }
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

    // The metering the module base does after each block while a monitor is open.
    const auto meterPorts = [&] {
        if (!m.isMetering()) return;
        std::vector<MeterRecord>& outputs = m.getSampleOutputMeters();
        for (size_t k = 0; k < outputs.size() && k < (m.*Ports::sampleOuts).size(); ++k)
            if ((m.*Ports::sampleOuts)[k] != nullptr)
                meterBlock(outputs[k], (m.*Ports::sampleOuts)[k], blockLength, 0.9, blockLength / 44100.0);
        for (MeterRecord& record : m.getSampleInputMeters())
            meterBlock(record, signal.data(), blockLength, 0.9, blockLength / 44100.0);
        for (MIDIChannelActivity& activity : m.getMIDIInputActivity()) activity.markEvents({});
        for (MIDIChannelActivity& activity : m.getMIDIOutputActivity()) activity.markEvents({});
    };
    const auto processBlock = [&] {
        for (auto& list : m.*Ports::discreteOuts) list.clear();
        m.process();
        if (stepsDiscretely)
            for (uint32_t k = 0; k < blockLength; ++k) m.processDiscrete();
        meterPorts();
    };
    // The monitor's and the mixer panel's tick: every record read and reset.
    auto* mixer = dynamic_cast<Mixer*>(&m);
    const auto readMeters = [&] {
        MeterReading reading;
        bool channels[MIDIChannelActivity::channelCount];
        for (MeterRecord& record : m.getSampleInputMeters()) takeMeterReading(record, reading);
        for (MeterRecord& record : m.getSampleOutputMeters()) takeMeterReading(record, reading);
        for (MIDIChannelActivity& activity : m.getMIDIInputActivity()) activity.fetchAndClear(channels);
        for (MIDIChannelActivity& activity : m.getMIDIOutputActivity()) activity.fetchAndClear(channels);
        if (mixer != nullptr)
            for (MeterRecord& record : mixer->getMeters()) takeMeterReading(record, reading);
    };
    const auto outputsFinite = [&] {
        for (double* out : m.*Ports::sampleOuts)
            if (out != nullptr)
                for (uint32_t k = 0; k < blockLength; ++k)
                    if (!std::isfinite(out[k])) return false;
        if (stepsDiscretely)
            for (double value : m.*Ports::sampleOutValues)
                if (!std::isfinite(value)) return false;
        return true;
    };
    const bool checkFinite = outputsMustStayFinite(GetParam());

    // The sweep: every state the edits can leave between two blocks is processed.
    const size_t rounds = sweepRounds(parameters);
    const size_t share = std::max<size_t>(1, parameters.size() / editsBetweenBlocksFrom);
    for (uint32_t round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i] != nullptr) edit(m, *parameters[i], round);
            if ((i + 1) % share == 0) processBlock();
        }
        for (int b = 0; b < blocksPerRound; ++b) {
            processBlock();
            if (checkFinite) {
                ASSERT_TRUE(outputsFinite()) << "an output turned non-finite in round " << round << " (of "
                                             << rounds << "), block " << b;
            }
        }
    }

    m.setMetering(true);
    std::atomic<bool> done{false};
    bool returned = true;
    std::thread audio([&] {
        try {
            for (int b = 0; b < audioBlocks; ++b) processBlock();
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
        if (window != nullptr) window->tick();
        readMeters();
    } while (!done.load(std::memory_order_acquire));
    audio.join();
    EXPECT_TRUE(returned) << "an exception escaped the audio thread";
}

// The hosted VST2 module with our own test plug-ins (the registry is made again with them).
INSTANTIATE_TEST_SUITE_P(HostedVST2, ThreadStressTest, testing::ValuesIn(hostedTestTypeIds()), testNameOf);
INSTANTIATE_TEST_SUITE_P(Offered, ThreadStressTest, testing::ValuesIn(offeredTypeIds()), testNameOf);

}  // namespace
}  // namespace quorel::test::threadstress
