// Every module type the registry offers, run as the audio thread runs it: created through the
// factory, initialised for 64-sample blocks, fed a signal on every sample input and a few
// events on every MIDI and discrete input, then processed block by block (and sample by sample
// where the module steps at the discrete rate). While it processes it must not allocate or
// release memory, wait for a lock, sleep or let an exception out; neither may it after new
// settings, nor with non-finite or huge input, which must not make it hang either: a hang
// shows as the test's timeout.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ClockListener.h"
#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/Dorvel.h"
#include "core/MIDIEvent.h"
#include "core/SyncSource.h"
#include "registry/BuiltinCatalogue.h"
#include "registry/Factory.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/HostedTypes.h"
#include "tests/support/MarkingWindow.h"
#include "tests/support/OfferedTypes.h"

namespace quorel::test::audiothread {
namespace {

constexpr uint32_t blockLength = 64;
// The feeds are this long, so that they serve every block size the tests set.
constexpr uint32_t longestBlock = 256;
constexpr int warmUpBlocks = 4;
constexpr int checkedBlocks = 8;

// Types that may still allocate, lock, sleep or throw on the audio thread, each with the
// reason; their checks are skipped. Keep it empty: a type listed here is a fault waiting for a
// fix, never a way to quiet the check.
struct KnownOffender {
    const char* typeId;
    const char* reason;
};
constexpr std::array<KnownOffender, 0> knownOffenders{};

bool isKnownOffender(const std::string& typeId) {
    return std::any_of(knownOffenders.begin(), knownOffenders.end(),
                       [&](const KnownOffender& k) { return typeId == k.typeId; });
}

// The protected port state of any module, reached through pointers to members (legal for a
// class derived from the module base, whatever the module's own class).
struct Ports : Dorvel {
    static constexpr auto sampleIns = &Ports::sampleInputs;
    static constexpr auto sampleValues = &Ports::sampleInputValues;
    static constexpr auto midiIns = &Ports::midiInputs;
    static constexpr auto midiOuts = &Ports::midiOutputs;
    static constexpr auto discreteIns = &Ports::discreteInputs;
    static constexpr auto discreteOuts = &Ports::discreteOutputs;
};

// What one evaluation step fed to the inputs.
struct Feed {
    const std::vector<double>* block = nullptr;  // every sample input
    double value = 0.0;                          // every sample input at the discrete rate
    bool events = false;                         // a few MIDI and discrete events
    double eventValue = 0.0;                     // the value of the discrete events
};

class Runner {
public:
    explicit Runner(const std::string& typeId) {
        module.reset(Factory::instance()->newInstance(&context, typeId, ""));
        if (module == nullptr) return;
        module->setContext(&context);
        initialised = module->init(&context, settings.get());
        stepsDiscretely = module->hasFlags(Dorvel::flagValueSignal);
        // With its window open, as in the plug-in: every parameter the module sets while it
        // processes is marked for the window's refresh from the audio thread.
        installMarkingWindows();
        if (initialised) module->openUI(nullptr);
    }

    Dorvel* get() const { return module.get(); }
    bool ready() const { return module != nullptr && initialised; }

    // New settings, as the engine hands them over between blocks: everything they need must be
    // sized here, not on the first block after.
    bool changeSettings(int32_t sampleRate, uint32_t blockSize) {
        auto next = std::make_unique<DSPInfo>(sampleRate, static_cast<int32_t>(blockSize), 1024, 2, 0, false);
        if (!module->setDSPInfo(next.get())) return false;
        previousSettings = std::move(settings);
        settings = std::move(next);
        return true;
    }

    // What the editor does when cables arrive: every port counts one, and the module hears of
    // it, so that modules that only read connected inputs read them all.
    void connectEveryPort() {
        for (int32_t direction : {portInput, portOutput}) {
            const size_t count = module->getPorts(direction).size();
            for (uint32_t id = 0; id < count; ++id) module->channelConnectionOperation(direction, id, 0);
        }
    }

    // One block, and at the discrete rate one step per sample where the module has them.
    // False when an exception escaped.
    bool step(const Feed& feed) {
        Dorvel& m = *module;
        for (const double*& input : m.*Ports::sampleIns) input = feed.block->data();
        for (double& value : m.*Ports::sampleValues) value = feed.value;
        // Sync sources and clock listeners do their work in the block's tick and update.
        auto* ticked = dynamic_cast<ClockListener*>(&m);
        auto* source = dynamic_cast<SyncSource*>(&m);
        if (!run([&] { blockWork(m, ticked, source); }, feed)) return false;
        if (!stepsDiscretely) return true;
        for (uint32_t k = 0; k < settings->blockSize; ++k)
            if (!run([&] { m.processDiscrete(); }, feed, k == 0)) return false;
        return true;
    }

private:
    void blockWork(Dorvel& m, ClockListener* ticked, SyncSource* source) {
        m.process();
        cycle += settings->blockSize;
        if (ticked != nullptr) ticked->clockTick(cycle, ClockListener::postClockPhase);
        if (source != nullptr) source->broadcastSyncInfo();
    }

    template <class Call>
    bool run(Call call, const Feed& feed, bool withEvents = true) {
        Dorvel& m = *module;
        for (auto& list : m.*Ports::midiOuts) list.clear();
        for (auto& list : m.*Ports::discreteOuts) list.clear();
        if (feed.events && withEvents) {
            for (auto& list : m.*Ports::midiIns) {
                list.push_back(note(0x90, 60, 100, 0));
                list.push_back(note(0xB0, 1, 64, 8));
                list.push_back(note(0xC0, 3, 0, 16));
                list.push_back(note(0xE0, 0, 80, 24));
                list.push_back(note(0x80, 60, 0, 40));
            }
            for (auto& list : m.*Ports::discreteIns) {
                list.push_back(DiscreteEvent::makeValue(0, feed.eventValue));
                list.push_back(DiscreteEvent::makeValue(blockLength / 2, feed.eventValue));
                DiscreteEvent other = DiscreteEvent::makeValue(blockLength / 2, feed.eventValue);
                other.kind = 1;  // not a value: a module passes it on or leaves it
                other.payload[0] = 0x7F;
                list.push_back(other);
            }
        }
        bool returned = true;
        try {
            call();
        } catch (...) {
            returned = false;
        }
        for (auto& list : m.*Ports::midiIns) list.clear();
        for (auto& list : m.*Ports::discreteIns) list.clear();
        return returned;
    }

    static MIDIEvent note(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset) {
        MIDIEvent event;
        event.status = status;
        event.data1 = data1;
        event.data2 = data2;
        event.sampleOffset = offset;
        return event;
    }

    FakeContext context;
    std::unique_ptr<DSPInfo> previousSettings;
    std::unique_ptr<DSPInfo> settings =
        std::make_unique<DSPInfo>(44100, static_cast<int32_t>(blockLength), 512, 2, 0, false);
    std::unique_ptr<Dorvel> module;
    bool initialised = false;
    int64_t cycle = 0;
    bool stepsDiscretely = false;
};

std::vector<double> signalBlock() {
    std::vector<double> block(longestBlock);
    for (uint32_t k = 0; k < longestBlock; ++k) block[k] = 0.8 * std::sin(0.3 * k) + (k % 16 == 0 ? 0.2 : 0.0);
    return block;
}

class AudioThreadTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        runner = std::make_unique<Runner>(GetParam());
        ASSERT_NE(runner->get(), nullptr) << "the factory made nothing";
        ASSERT_TRUE(runner->ready()) << "init failed";
        if (isKnownOffender(GetParam())) GTEST_SKIP() << "listed as a known offender";
    }

    // Runs the feeds for the warm-up blocks uncounted, then for the checked blocks counted.
    void expectQuiet(const std::vector<Feed>& feeds, const std::string& what, int warmUp = warmUpBlocks) {
        for (int b = 0; b < warmUp; ++b)
            for (const Feed& feed : feeds) ASSERT_TRUE(runner->step(feed)) << "threw while warming up, " << what;
        bool returned = true;
        AudioThreadCounts counts;
        {
            OnAudioThread audio;
            for (int b = 0; b < checkedBlocks && returned; ++b)
                for (const Feed& feed : feeds) returned = returned && runner->step(feed);
            counts = audio.counts();
        }
        EXPECT_TRUE(returned) << "an exception escaped, " << what;
        EXPECT_EQ(counts.allocations, 0u) << "allocated on the audio thread, " << what;
        EXPECT_EQ(counts.releases, 0u) << "released memory on the audio thread, " << what;
        EXPECT_EQ(counts.blockingLocks, 0u) << "waited for a lock on the audio thread, " << what;
        EXPECT_EQ(counts.sleeps, 0u) << "slept on the audio thread, " << what;
    }

    std::unique_ptr<Runner> runner;
};

TEST_P(AudioThreadTest, ProcessesWithoutAllocatingBlockingOrThrowing) {
    const std::vector<double> signal = signalBlock();
    const std::vector<double> silence(longestBlock, 0.0);
    const std::vector<Feed> feeds = {{&signal, 0.5, true, 1.0}, {&silence, 0.0, false, 0.0}, {&signal, -0.25, true, 3.0}};
    expectQuiet(feeds, "with a signal and events, nothing connected");
    runner->connectEveryPort();
    expectQuiet(feeds, "with a signal and events, every port connected");
}

TEST_P(AudioThreadTest, NonFiniteAndHugeInputNeitherHangsNorAllocates) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300};
    const std::vector<double> signal = signalBlock();
    std::vector<std::vector<double>> blocks;
    for (double v : bad) blocks.emplace_back(longestBlock, v);
    // One value among ordinary samples as well, where a filter or a detector meets it mid-block.
    for (double v : bad) {
        blocks.push_back(signal);
        blocks.back()[blockLength / 2] = v;
    }
    std::vector<Feed> feeds;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const double v = bad[i % std::size(bad)];
        feeds.push_back({&blocks[i], v, true, v});
    }
    feeds.push_back({&signal, 0.5, true, 1.0});  // and back to ordinary input
    runner->connectEveryPort();
    expectQuiet(feeds, "with non-finite and huge input");
}

TEST_P(AudioThreadTest, NewSettingsAreReadyBeforeTheNextBlock) {
    const std::vector<double> signal = signalBlock();
    const std::vector<Feed> feeds = {{&signal, 0.5, true, 1.0}, {&signal, -0.25, true, 3.0}};
    runner->connectEveryPort();
    ASSERT_TRUE(runner->changeSettings(96000, longestBlock));
    expectQuiet(feeds, "from the first block after new settings (96 kHz, 256 samples)", 0);
}

// The hosted VST2 module with our own test plug-ins (the registry is made again with them).
INSTANTIATE_TEST_SUITE_P(HostedVST2, AudioThreadTest, testing::ValuesIn(hostedTestTypeIds()), testNameOf);
INSTANTIATE_TEST_SUITE_P(Offered, AudioThreadTest, testing::ValuesIn(offeredTypeIds()), testNameOf);

// The check itself: what the marked span does is seen, what happens outside it is not, and a
// try-lock is allowed.
TEST(AudioThreadCoverage, TheCountsSeeWhatTheMarkedThreadDoes) {
    auto outside = std::make_unique<std::vector<int>>(8);
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    AudioThreadCounts counts;
    {
        OnAudioThread audio;
        auto inside = std::make_unique<std::string>(100, 'x');
        inside.reset();
        mutex.lock();
        mutex.unlock();
        if (mutex.try_lock()) mutex.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(1));
        counts = audio.counts();
    }
    outside.reset();
    EXPECT_EQ(counts.allocations, 2u);
    EXPECT_EQ(counts.releases, 2u);
    EXPECT_EQ(counts.blockingLocks, 1u);
    EXPECT_EQ(counts.sleeps, 1u);
}

TEST(AudioThreadCoverage, EveryOfferedTypeIsChecked) {
    EXPECT_EQ(offeredTypeIds().size(), builtinCatalogue().size());
    for (const KnownOffender& k : knownOffenders) EXPECT_NE(*k.reason, '\0') << k.typeId << " is listed without a reason";
}

}  // namespace
}  // namespace quorel::test::audiothread
