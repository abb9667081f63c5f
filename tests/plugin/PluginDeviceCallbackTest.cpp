#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/Mutex.h"
#include "core/Parameter.h"
#include "modules/audio/Gain.h"
#include "platform/cpu/FloatControl.h"
#include "tests/plugin/PluginDeviceTestSupport.h"

namespace quorel {
namespace {

std::string addressText(const void* address) {
    std::ostringstream text;
    text << address;
    return text.str();
}

class PluginDeviceCallbackTest : public test::PluginDeviceFixture {
protected:
    // A playing device of two channels, host inputs 0.25 and -0.5.
    PluginDevice& playingDevice(const std::string& typeId = "PluginDuplex_0") {
        PluginDevice& device = makeDevice(typeId, 2);
        play();
        return device;
    }
    template <typename T>
    test::HostBuffers<T> hostInput() {
        test::HostBuffers<T> in(2, 512);
        std::fill(in.data[0].begin(), in.data[0].end(), T(0.25));
        std::fill(in.data[1].begin(), in.data[1].end(), T(-0.5));
        return in;
    }
    size_t errorCount(const std::string& text) const {
        const auto lines = log.texts("E:");
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
    }
};

template <typename T>
void expectAll(const std::vector<T>& channel, T value) {
    for (size_t i = 0; i < channel.size(); ++i) ASSERT_EQ(channel[i], value) << "sample " << i;
}

TEST_F(PluginDeviceCallbackTest, CablesFromTheDeviceOutputsToItsInputsCarryTheHostAudioInBothPrecisions) {
    PluginDevice& device = playingDevice();
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 0, device, 0), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 1, device, 0), false));  // two cables: summed

    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512, 9.0f);
    for (int block = 0; block < 3; ++block) {
        runBlock(device, in, out);
        expectAll(out.data[0], -0.25f);
        expectAll(out.data[1], 0.0f);  // no cable: silence
    }

    auto inDouble = hostInput<double>();
    test::HostBuffers<double> outDouble(2, 512, 9.0);
    runBlock(device, inDouble, outDouble);
    expectAll(outDouble.data[0], -0.25);
    expectAll(outDouble.data[1], 0.0);

    // In place: the patch still sees the whole host input of the block.
    runBlock(device, inDouble, inDouble);
    expectAll(inDouble.data[0], -0.25);
}

// A float host's input is widened into blocks of the device's own, each on a cache line, which
// is what the patch reads from the device's outputs.
TEST_F(PluginDeviceCallbackTest, WidenedHostInputIsHandedOutFromBlocksOnCacheLines) {
    PluginDevice& device = playingDevice();
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512);
    runBlock(device, in, out);
    for (uint32_t c = 0; c < 2; ++c) {
        const double* samples = nullptr;
        device.getSampleOutput(device.getPort(portOutput, c), 0, samples);
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(samples) % 64, 0u) << "channel " << c;
        EXPECT_EQ(samples[511], c == 0 ? 0.25 : -0.5);
    }
}

// The host outputs through the compiled pull, once the idle side has worked it out, give what
// the pull gives: a chain with a feedback loop and a summed input, block after block.
TEST_F(PluginDeviceCallbackTest, TheCompiledPullOfTheHostOutputsGivesWhatThePullGives) {
    PluginDevice& device = playingDevice();
    test::TestModule& a = addModule({.sampleIn = 1, .sampleOut = 1});
    test::TestModule& b = addModule({.sampleIn = 1, .sampleOut = 1});
    for (test::TestModule* m : {&a, &b})
        m->onProcess = [](test::TestModule& t) {
            for (uint32_t k = 0; k < t.blockSize(); ++k) t.out(0)[k] = 0.5 * t.in(0)[k] + 0.25 * t.out(0)[k] + 0.125;
        };
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 0, a, 0), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(b, 0, a, 0), false));  // feedback, summed with the host input
    ASSERT_TRUE(root()->linkDorvels(test::cable(a, 0, b, 0), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(b, 0, device, 0), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(a, 0, device, 1), false));

    auto in = hostInput<double>();
    std::vector<std::vector<double>> pulled;
    test::HostBuffers<double> out(2, 512, 9.0);
    for (int block = 0; block < 3; ++block) {  // the wiring changed after the last schedule: pulled
        EXPECT_TRUE(device.getSchedule() == nullptr || !device.getSchedule()->isCurrent());
        runBlock(device, in, out);
        pulled.insert(pulled.end(), out.data.begin(), out.data.end());
    }
    // The same blocks again from the same state, through the compiled pull.
    device.refreshSchedule();
    ASSERT_NE(device.getSchedule(), nullptr);
    EXPECT_TRUE(device.getSchedule()->isCurrent());
    EXPECT_EQ(2u, device.getSchedule()->getInlinedCount());
    for (test::TestModule* m : {&a, &b}) std::fill(m->out(0), m->out(0) + m->blockSize(), 0.0);
    std::vector<std::vector<double>> compiled;
    for (int block = 0; block < 3; ++block) {
        runBlock(device, in, out);
        compiled.insert(compiled.end(), out.data.begin(), out.data.end());
    }
    EXPECT_EQ(pulled, compiled);
    EXPECT_NE(pulled[0][0], 0.0);
}

// A chain from the host input to the host output of modules that read no output back works in a
// few blocks of the schedule's own instead of one per module, and gives what the pull gives;
// outputs without a cable are left alone.
TEST_F(PluginDeviceCallbackTest, AChainOfFreshModulesSharesAFewBlocksAndGivesWhatThePullGives) {
    PluginDevice& device = playingDevice();
    std::vector<test::TestModule*> chain;
    int unreadSeen = 0;
    for (int i = 0; i < 20; ++i) {
        test::TestModule& m = addModule({.sampleIn = 1, .sampleOut = 2});
        m.markOutputsRewritten();
        m.onProcess = [i, &unreadSeen](test::TestModule& t) {
            for (uint32_t c = 0; c < 2; ++c) {
                if (t.isSampleOutputUnread(c)) {
                    ++unreadSeen;
                    continue;
                }
                for (uint32_t k = 0; k < t.blockSize(); ++k)
                    t.out(c)[k] = 0.5 * t.in(0)[k] + 0.001 * (i + 1) + 1e-6 * k;
            }
        };
        const LinkInfo link = chain.empty() ? test::cable(device, 0, m, 0) : test::cable(*chain.back(), 0, m, 0);
        ASSERT_TRUE(root()->linkDorvels(link, false));
        chain.push_back(&m);
    }
    ASSERT_TRUE(root()->linkDorvels(test::cable(*chain.back(), 0, device, 0), false));

    auto in = hostInput<double>();
    test::HostBuffers<double> out(2, 512, 9.0);
    std::vector<std::vector<double>> pulled, compiled;
    for (int block = 0; block < 3; ++block) {
        runBlock(device, in, out);
        pulled.insert(pulled.end(), out.data.begin(), out.data.end());
    }
    EXPECT_EQ(0, unreadSeen);
    device.refreshSchedule();
    ASSERT_NE(device.getSchedule(), nullptr);
    // Nineteen outputs cabled to the next module and twenty without a cable; the last module's
    // first output goes to the host.
    EXPECT_LE(device.getSchedule()->getReusedBlockCount(), 3u);
    EXPECT_TRUE(device.getSchedule()->reusesOutput(*chain[0], 0));
    EXPECT_TRUE(device.getSchedule()->reusesOutput(*chain[0], 1));
    EXPECT_FALSE(device.getSchedule()->reusesOutput(*chain.back(), 0));
    for (int block = 0; block < 3; ++block) {
        runBlock(device, in, out);
        compiled.insert(compiled.end(), out.data.begin(), out.data.end());
    }
    EXPECT_EQ(pulled, compiled);
    EXPECT_EQ(3 * 20, unreadSeen);

    // A meter reads every output: with meters on, none is left alone.
    unreadSeen = 0;
    chain[3]->setMetering(true);
    runBlock(device, in, out);
    EXPECT_EQ(19, unreadSeen);
    EXPECT_GT(chain[3]->getSampleOutputMeters()[0].maxPeak, 0.0);
}

// An effect's chain of Gain modules from the host's input back to the host's output is scaled by
// the walk in one pass, which opens the modules itself as it does for a chain fed by a module
// (the device's getters evaluate nothing), and gives what the pull gives.
TEST_F(PluginDeviceCallbackTest, AGainChainFromTheHostInputToItsOutputIsScaledInOnePassAsThePullGives) {
    PluginDevice& device = playingDevice();
    std::vector<Gain*> chain;
    for (int i = 0; i < 30; ++i) {
        auto* gain = new Gain;
        ASSERT_TRUE(gain->init(engine, engine->getDSPInfo()));
        root()->addDorvel(gain);
        const LinkInfo link = chain.empty() ? test::cable(device, 0, *gain, 0) : test::cable(*chain.back(), 0, *gain, 0);
        ASSERT_TRUE(root()->linkDorvels(link, false));
        Parameter* amplitude = gain->getParameter(Gain::idAmplitude);
        ASSERT_NE(amplitude, nullptr);
        gain->setParameterValue(amplitude, 0.99 - 0.01 * (i % 3));
        gain->fireParameterUpdate(amplitude, true);
        chain.push_back(gain);
    }
    ASSERT_TRUE(root()->linkDorvels(test::cable(*chain.back(), 0, device, 0), false));

    test::HostBuffers<float> in(2, 512);
    for (size_t k = 0; k < 512; ++k) in.data[0][k] = static_cast<float>(std::sin(0.05 * static_cast<double>(k)));
    test::HostBuffers<float> out(2, 512, 9.0f);
    // Pulled until every ramp has ended; then the steady blocks.
    for (int block = 0; block < 20; ++block) runBlock(device, in, out);
    std::vector<std::vector<float>> pulled, compiled;
    for (int block = 0; block < 3; ++block) {
        runBlock(device, in, out);
        pulled.push_back(out.data[0]);
    }
    device.refreshSchedule();
    ASSERT_NE(device.getSchedule(), nullptr);
    EXPECT_EQ(device.getSchedule()->getScaledInRunsCount(), chain.size());
    EXPECT_EQ(device.getSchedule()->getDeferringRunCount(), 1u);
    for (int block = 0; block < 3; ++block) {
        runBlock(device, in, out);
        compiled.push_back(out.data[0]);
    }
    EXPECT_EQ(pulled, compiled);
    EXPECT_NE(pulled[0][20], 0.0f);
    EXPECT_NE(pulled[0][20], in.data[0][20]);
}

// Each host output is the sum of its cables started from silence and taken in cable order: a
// lone cable's negative zero comes out positive, and three cables whose sum depends on the order
// (1e16 + 1 rounds back to 1e16) give the sum in the order they were cabled, in both precisions.
TEST_F(PluginDeviceCallbackTest, AHostOutputIsTheSumOfItsCablesStartedFromSilenceInCableOrder) {
    PluginDevice& device = playingDevice();
    auto constant = [&](double value) -> test::TestModule& {
        test::TestModule& module = addModule({.sampleOut = 1});
        module.onProcess = [value](test::TestModule& m) { std::fill(m.out(0), m.out(0) + m.blockSize(), value); };
        return module;
    };
    ASSERT_TRUE(root()->linkDorvels(test::cable(constant(-0.0), 0, device, 0), false));
    for (double value : {1e16, 1.0, -1e16})
        ASSERT_TRUE(root()->linkDorvels(test::cable(constant(value), 0, device, 1), false));

    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512, 9.0f);
    runBlock(device, in, out);
    for (float sample : out.data[0]) ASSERT_FALSE(std::signbit(sample) || sample != 0.0f);
    expectAll(out.data[1], 0.0f);

    auto inDouble = hostInput<double>();
    test::HostBuffers<double> outDouble(2, 512, 9.0);
    runBlock(device, inDouble, outDouble);
    for (double sample : outDouble.data[0]) ASSERT_FALSE(std::signbit(sample) || sample != 0.0);
    expectAll(outDouble.data[1], 0.0);
}

TEST_F(PluginDeviceCallbackTest, HostMidiIsSortedStablyAndComesBackThroughTheMidiPins) {
    PluginDevice& device = playingDevice();
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 2, device, 2), false));
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512);
    runBlock(device, in, out, {{0x90, 1, 1, 0, 40, 0.0f}, {0x90, 2, 1, 0, 10, 0.0f}, {0x80, 3, 0, 0, 10, 0.0f}});
    ASSERT_EQ(midiOut.size(), 3u);
    EXPECT_EQ(midiOut[0].data1, 2);
    EXPECT_EQ(midiOut[1].data1, 3);
    EXPECT_EQ(midiOut[2].data1, 1);
    EXPECT_EQ(midiOut[2].sampleOffset, 40);
    EXPECT_EQ(midiOut[0].zero, 2);  // the MIDI pin's index after the two sample pins
}

TEST_F(PluginDeviceCallbackTest, TwoMidiSourcesIntoOnePinAreMerged) {
    PluginDevice& device = playingDevice();
    test::TestModule& other = addModule({.midiOut = 1});
    other.onProcess = [](test::TestModule& module) {
        module.midiOut(0).push_back(test::noteOn(5, 64, 90));
    };
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 2, device, 2), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(other, 0, device, 2), false));
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512);
    runBlock(device, in, out, {{0x90, 60, 100, 0, 17, 0.0f}});
    ASSERT_EQ(midiOut.size(), 2u);
    EXPECT_EQ(midiOut[0].data1, 64);
    EXPECT_EQ(midiOut[1].data1, 60);
    EXPECT_EQ(midiOut[1].sampleOffset, 17);
}

TEST_F(PluginDeviceCallbackTest, ABusyGraphLockSkipsTheBlockWithSilenceAndOneLinePerBlock) {
    PluginDevice& device = playingDevice();
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 0, device, 0), false));
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512, 9.0f);
    ASSERT_TRUE(engine->getGraphLock()->lock());
    runBlockOnAudioThread(device, in, out);
    runBlockOnAudioThread(device, in, out);
    engine->getGraphLock()->unlock();
    expectAll(out.data[0], 0.0f);
    expectAll(out.data[1], 0.0f);
    EXPECT_EQ(errorCount("PluginDevice m_inst->GraphTryLock() FAILED!! BIG graph operation taking place"), 2u);
    EXPECT_FALSE(device.isInCallback());

    runBlock(device, in, out);
    expectAll(out.data[0], 0.25f);
}

TEST_F(PluginDeviceCallbackTest, AStoppedInstanceOrDeviceGivesSilence) {
    PluginDevice& device = makeDevice("PluginDuplex_0", 2);
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 0, device, 0), false));
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512, 9.0f);
    runBlock(device, in, out);  // not playing at all
    expectAll(out.data[0], 0.0f);

    device.onPlay();  // the device plays, the instance does not
    std::fill(out.data[0].begin(), out.data[0].end(), 9.0f);
    runBlock(device, in, out);
    expectAll(out.data[0], 0.0f);
    EXPECT_EQ(errorCount(addressText(engine) + " Plugin DuplexCallback after stop!!!"), 1u);
    EXPECT_FALSE(device.isInCallback());
    EXPECT_TRUE(engine->getGraphLock()->tryLock());
    engine->getGraphLock()->unlock();
}

TEST_F(PluginDeviceCallbackTest, ABlockSizeMismatchHaltsWithSilenceAndAsksForNewSettings) {
    PluginDevice& device = playingDevice();
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 0, device, 0), false));
    engine->blockSize = 256;
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512, 9.0f);
    runBlockOnAudioThread(device, in, out);
    EXPECT_TRUE(device.isHalted());
    expectAll(out.data[0], 0.0f);
    EXPECT_EQ(errorCount(addressText(engine) + " dsp mismatch!! client: 256 dorvel: 512"), 1u);

    engine->blockSize = 512;
    std::fill(out.data[0].begin(), out.data[0].end(), 9.0f);
    runBlockOnAudioThread(device, in, out);
    expectAll(out.data[0], 0.0f);  // halted until play restarts
    device.onPlay();
    runBlockOnAudioThread(device, in, out);
    expectAll(out.data[0], 0.25f);
}

TEST_F(PluginDeviceCallbackTest, AThrowingModuleHaltsTheDeviceOnce) {
    PluginDevice& device = playingDevice();
    test::TestModule& faulty = addModule({.sampleIn = 1, .sampleOut = 1});
    faulty.onProcess = [](test::TestModule&) { throw std::runtime_error("boom"); };
    ASSERT_TRUE(root()->linkDorvels(test::cable(faulty, 0, device, 0), false));
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512, 9.0f);
    // The failing block hands the host's thread its floating-point control back as it found it.
    const uint32_t hostControl = readFloatControl() & ~flushDenormalsBits;
    uint32_t controlAfter = 0;
    std::thread audio([&] {
        writeFloatControl(hostControl);
        runBlock(device, in, out);
        controlAfter = readFloatControl();
    });
    audio.join();
    EXPECT_EQ(controlAfter, hostControl);
    expectAll(out.data[0], 0.0f);  // not what the host left there
    for (int block = 0; block < 2; ++block) runBlockOnAudioThread(device, in, out);
    EXPECT_TRUE(device.isHalted());
    EXPECT_EQ(errorCount("std::exception(boom) in audio thread setting crashed flag"), 1u);
    EXPECT_EQ(errorCount("std::exception in host audio thread:boom"), 1u);
    expectAll(out.data[0], 0.0f);
    EXPECT_FALSE(device.isInCallback());
}

TEST_F(PluginDeviceCallbackTest, ConstantLatencyInputIsReportedOnce) {
    PluginDevice& device = playingDevice("PluginDuplex_1");
    test::TestModule& constant = addModule({.sampleOut = 1});
    constant.onProcess = [](test::TestModule& module) { module.fillOutput(0, 441.0); };
    ASSERT_TRUE(root()->linkDorvels(test::cable(constant, 0, device, 2), false));
    host.latencies.clear();
    auto in = hostInput<float>();
    test::HostBuffers<float> out(2, 512);
    for (int block = 0; block < 4; ++block) runBlock(device, in, out);
    ASSERT_EQ(host.latencies.size(), 1u);
    EXPECT_DOUBLE_EQ(host.latencies[0], 10.0);
    EXPECT_DOUBLE_EQ(device.getLatencyMs(), 10.0);
}

TEST_F(PluginDeviceCallbackTest, PinsBeyondTheCurrentHostChannelsReadNoHostPointer) {
    PluginDevice& device = makeDevice("PluginDuplex_1", 2);  // the latency variant keeps its pins
    play();
    test::TestModule& sink = addModule({.sampleIn = 2, .sampleOut = 2});
    sink.onProcess = [](test::TestModule& module) { module.passThrough(); };
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 0, sink, 0), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 1, sink, 1), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(sink, 0, device, 0), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(sink, 1, device, 1), false));

    engine->numHostInputs = 1;  // the host now hands one input channel
    device.dspInfoChanged();
    ASSERT_EQ(device.getInputsCurrent(), 1u);
    test::HostBuffers<float> in(1, 512, 0.25f);  // exactly one host pointer
    test::HostBuffers<float> out(2, 512, 9.0f);
    runBlock(device, in, out);
    expectAll(out.data[0], 0.25f);
    expectAll(out.data[1], 0.0f);
}

}  // namespace
}  // namespace quorel
