// The plug-in object's own logic with a stand-in engine instance and device: host automation
// from other threads, the lazy start's sizes, speaker arrangements and latency reports.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/Preferences.h"
#include "engine/DocumentInterface.h"
#include "plugin/Adapter.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/ParameterRelay.h"
#include "plugin/PluginEntry.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/VstPluginTestAccess.h"

namespace {

using quorel::test::FakePluginDevice;
using quorel::test::FakeVstHost;
using quorel::test::ScopedFakeVstHost;

// Exercises the plug-in object mostly through its AEffect entry points, as a host would, and tests
// ParameterRelay, the block size rule and the arrangement helpers on their own. A parameter set on
// another thread waits in the relay until an idle or state call on the main thread applies it to
// the device, while one set on the main thread goes there at once. Switching the effect on sizes
// the buffers for the host's block and channel counts, and initialDelay follows from the mode
// chosen. Plug-ins made by one fixture share its fake host and device, so counts add up within a
// test.
bool startOk() { return true; }
void stopNothing() {}

class PluginShellTest : public ::testing::Test {
protected:
    void SetUp() override { DorvelVSTPlugin::setApplicationHooks(&startOk, &stopNothing); }
    void TearDown() override {
        // The plug-ins must go while the application hooks are still set; clearing the hooks first
        // would leave their destructors without them.
        plugins.clear();
        DorvelVSTPlugin::setApplicationHooks(nullptr, nullptr);
    }

    // A plug-in object with a never-initialised instance whose device is the fake.
    DorvelVSTPlugin& make(const BuildIdentity& identity, bool withDevice = true) {
        // The vector holds pointers, so a reference returned earlier stays valid when a later
        // make() grows it.
        plugins.push_back(std::make_unique<DorvelVSTPlugin>(FakeVstHost::callback, identity));
        DorvelVSTPlugin& plugin = *plugins.back();
        // Without a device the plug-in has no instance, which is its state before the lazy start.
        if (withDevice) {
            auto* instance = new quorel::DorvelInstance();
            instance->sampleRate = 44100;
            instance->blockSize = 512;
            instance->numHostInputs = identity.channels;
            instance->numHostOutputs = identity.channels;
            // The device belongs to the fixture and is declared before the plug-ins, so it
            // outlives the instances that point to it.
            instance->pluginDeviceLink = &device;
            DorvelVSTPluginTestAccess::attach(plugin, instance);
        }
        return plugin;
    }

    static bool logged(const quorel::test::LogCapture& log, const std::string& text) {
        for (const std::string& line : log.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    quorel::test::LogCapture log;
    quorel::test::ScopedPreferences preferences;
    ScopedFakeVstHost host;
    FakePluginDevice device;
    std::vector<std::unique_ptr<DorvelVSTPlugin>> plugins;
};

// ---- Host automation from other threads ----------------------------------------------------------

TEST(ParameterRelayTest, KeepsTheNewestValuePerParameterUntilDrained) {
    quorel::ParameterRelay relay;
    float value = 0.0f;
    EXPECT_FALSE(relay.pending(3, value));
    relay.post(3, 0.25f);
    relay.post(3, 0.75f);
    relay.post(10, 0.5f);
    // Valid indexes run from 0 to 511, so 512 is the first one refused at the upper end and -1 at
    // the lower.
    relay.post(512, 1.0f);  // out of range: ignored
    relay.post(-1, 1.0f);
    ASSERT_TRUE(relay.pending(3, value));
    EXPECT_EQ(value, 0.75f);

    std::vector<std::pair<int32_t, float>> applied;
    // The lambda captures nothing and reaches its vector through the context pointer that drain
    // passes along.
    auto collect = [](void* context, int32_t index, float v) {
        static_cast<std::vector<std::pair<int32_t, float>>*>(context)->push_back({index, v});
    };
    // Four posts in range would be wrong here: index 3 was posted twice but holds one value, so
    // the drain reports 2, lowest index first.
    EXPECT_EQ(relay.drain(collect, &applied), 2);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0], std::make_pair(3, 0.75f));
    EXPECT_EQ(applied[1], std::make_pair(10, 0.5f));
    EXPECT_FALSE(relay.hasPending());
    EXPECT_EQ(relay.drain(collect, &applied), 0);

    relay.post(4, 0.1f);
    // A discarded value is gone without having been applied, so there is nothing left to read
    // back.
    relay.discard(4);
    EXPECT_FALSE(relay.pending(4, value));
}

// The host reads back the value it set while a drain applies it, and one it sets meanwhile waits
// for the next drain instead of being forgotten with the one applied.
TEST(ParameterRelayTest, AValueIsForgottenOnlyOnceAppliedAndANewerOneWaitsOn) {
    // The relay sits in the same struct as the results, because the callback gets one context
    // pointer and has to ask and post to the relay while it is being drained.
    struct During {
        quorel::ParameterRelay relay;
        bool shownWhileApplied = false;
        std::vector<float> applied;
    } during;
    during.relay.post(7, 0.25f);
    during.relay.drain(
        [](void* context, int32_t index, float value) {
            auto* d = static_cast<During*>(context);
            float shown = 0.0f;
            // The value must still be readable while it is being applied, otherwise a host asking
            // at that moment would get the old one.
            d->shownWhileApplied = d->relay.pending(index, shown) && shown == value;
            d->applied.push_back(value);
            // Posts once, on the first application; the new value for the same index must survive
            // the clearing of the one just applied.
            if (d->applied.size() == 1) d->relay.post(index, 0.5f);
        },
        &during);
    EXPECT_TRUE(during.shownWhileApplied);
    float value = 0.0f;
    // The drain did not pick up the 0.5 it was given on the way, so it is still waiting for the
    // next one.
    ASSERT_TRUE(during.relay.pending(7, value));
    EXPECT_EQ(value, 0.5f);
    during.relay.drain([](void* context, int32_t, float v) { static_cast<During*>(context)->applied.push_back(v); },
                       &during);
    // Two drains applied two values: neither was lost and neither was applied twice.
    EXPECT_EQ(during.applied, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_FALSE(during.relay.pending(7, value));
}

// One applier at a time: another thread does not get the turn while it is held, its holder does
// again (a host that sets a value from inside a call the walk makes).
TEST(ParameterRelayTest, TheTurnIsOneThreadsAtATime) {
    quorel::ParameterRelay relay;
    {
        // The outer turn waits for its place and the second merely tries; on the same thread the
        // try succeeds, so a nested call cannot block itself.
        const quorel::ParameterRelayTurn held(relay, quorel::ParameterRelayTurn::wait);
        const quorel::ParameterRelayTurn again(relay, quorel::ParameterRelayTurn::tryOnly);
        EXPECT_TRUE(again.held());
        // Starts as true, so the false expected below can come only from the thread's failed try.
        // The check after the scope starts from false for the same reason.
        bool other = true;
        // The turn is a temporary that ends with the statement inside the thread, and the join
        // makes the result readable here.
        std::thread([&] { other = quorel::ParameterRelayTurn(relay, quorel::ParameterRelayTurn::tryOnly).held(); }).join();
        EXPECT_FALSE(other);
    }
    // Both turns ended with the scope above, so another thread can now get one.
    bool other = false;
    std::thread([&] { other = quorel::ParameterRelayTurn(relay, quorel::ParameterRelayTurn::tryOnly).held(); }).join();
    EXPECT_TRUE(other);
}

TEST(ParameterRelayTest, PostsFromManyThreadsAreAllSeen) {
    quorel::ParameterRelay relay;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&relay, t] {
            // Each writer has its own 128 indexes, for example 384 to 511 for the last, so
            // together they fill the relay's range without overlapping.
            for (int32_t i = t * 128; i < (t + 1) * 128; ++i) relay.post(i, static_cast<float>(i) / 512.0f);
        });
    for (auto& w : writers) w.join();
    std::vector<int32_t> seen;
    // Draining starts after the writers are joined, and the seen list must come out as 0 to 511 in
    // order, with no gap or repeat.
    relay.drain([](void* c, int32_t index, float) { static_cast<std::vector<int32_t>*>(c)->push_back(index); }, &seen);
    ASSERT_EQ(seen.size(), 512u);
    for (int32_t i = 0; i < 512; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST_F(PluginShellTest, AudioThreadParameterChangesReachTheDeviceOnTheIdleSide) {
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 2));
    AEffect* e = plugin.getAeffect();

    e->setParameter(e, 1, 0.5f);
    ASSERT_EQ(device.sets.size(), 1u) << "a main-thread change goes straight to the device";
    EXPECT_EQ(device.sets[0].thread, std::this_thread::get_id());

    // Two values for one index and one index out of range: of these three calls, one value, 0.25
    // for parameter 5, may reach the device.
    std::thread audio([e] {
        e->setParameter(e, 5, 0.125f);
        e->setParameter(e, 5, 0.25f);
        e->setParameter(e, 512, 0.75f);
    });
    audio.join();
    EXPECT_EQ(device.sets.size(), 1u) << "nothing ran on the audio thread";
    // The device has not been told yet, so this answer, like the display text below, comes from
    // the value still waiting.
    EXPECT_EQ(e->getParameter(e, 5), 0.25f) << "the host reads back what it set";
    char display[64];
    e->dispatcher(e, effGetParamDisplay, 5, 0, display, 0.0f);
    EXPECT_STREQ(display, "0.250000");

    // Idle runs on the main thread and drains the relay; the thread id noted by the device proves
    // which side made the call.
    e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(device.sets.size(), 2u);
    EXPECT_EQ(device.sets[1].index, 5);
    EXPECT_EQ(device.sets[1].value, 0.25f);
    EXPECT_EQ(device.sets[1].thread, std::this_thread::get_id());
    EXPECT_EQ(e->getParameter(e, 5), 0.25f);

    // A later main-thread change wins over one still waiting.
    std::thread([e] { e->setParameter(e, 7, 0.9f); }).join();
    // Setting it directly must also drop the 0.9 that is waiting, or the idle call would put the
    // older value back over 0.1.
    e->setParameter(e, 7, 0.1f);
    e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(device.values[7], 0.1f);
}

// ---- Lazy start and its sizes -------------------------------------------------------------------

TEST(EngineBlockSizeTest, FollowsTheHostMaximum) {
    // Powers of two from 32 to 2048 are used as they are, in direct mode. Others go up to the next
    // power of two through the adapter, 33 to 64 and 1000 to 1024, with 32 as the least. Above
    // 2048 the engine runs at 512.
    const struct {
        int32_t hostMaximum;
        int32_t engine;
        bool direct;
    } cases[] = {{32, 32, true},     {64, 64, true},     {512, 512, true}, {2048, 2048, true}, {16, 32, false},
                 {1, 32, false},     {31, 32, false},    {33, 64, false},  {1000, 1024, false}, {2047, 2048, false},
                 {2049, 512, false}, {4096, 512, false}, {0, 32, false}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so the function has to write it.
        bool direct = !c.direct;
        EXPECT_EQ(DorvelVSTPlugin::engineBlockSizeFor(c.hostMaximum, direct), c.engine) << c.hostMaximum;
        EXPECT_EQ(direct, c.direct) << c.hostMaximum;
    }
}

TEST_F(PluginShellTest, LazyStartSizesForTheHostAndFollowsChannelChanges) {
    host->blockSize = 1000;
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 32));
    AEffect* e = plugin.getAeffect();
    // 1000 is not a power of two, so the start has to choose an engine block of 1024 and the
    // adapter.
    e->dispatcher(e, effSetBlockSize, 0, 1000, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_TRUE(plugin.isInitialized());
    EXPECT_EQ(plugin.getInstance()->blockSize, 1024);
    EXPECT_FALSE(plugin.isDirect());
    EXPECT_EQ(plugin.getPreparedIns(), 32);
    EXPECT_EQ(plugin.getPreparedOuts(), 32);
    // The buffers are prepared for the host's 1000 samples, not for the engine's 1024.
    EXPECT_EQ(plugin.getPreparedBlockSize(), 1000);
    EXPECT_TRUE(DorvelVSTPluginTestAccess::ready(plugin));
    EXPECT_EQ(e->initialDelay, 1024) << "adapter latency of one engine block";
    EXPECT_EQ(device.resumed, 1);

    // Larger blocks than the buffers were built for never reach them, even when the host raises
    // its maximum without a suspend.
    EXPECT_TRUE(DorvelVSTPluginTestAccess::fits(plugin, 1000));
    // Only the announced maximum changes here; the buffers keep the size they were built for, so
    // 4096 must not fit.
    e->dispatcher(e, effSetBlockSize, 0, 4096, nullptr, 0.0f);
    EXPECT_FALSE(DorvelVSTPluginTestAccess::fits(plugin, 4096));
    EXPECT_FALSE(DorvelVSTPluginTestAccess::fits(plugin, 0));

    // The host narrows the channels without a suspend: nothing processes on the old buffers,
    // and the next resume rebuilds them for the new counts.
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    ASSERT_TRUE(AudioEffectX::allocateArrangement(&in, 2));
    ASSERT_TRUE(AudioEffectX::allocateArrangement(&out, 2));
    // This call takes the input arrangement in the value argument and the output arrangement in
    // the pointer.
    EXPECT_EQ(e->dispatcher(e, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in), out, 0.0f), 1);
    EXPECT_EQ(plugin.getNumIns(), 2);
    // The buffers still stand for 32 channels while the plug-in now has 2, and that mismatch is
    // what makes it not ready.
    EXPECT_FALSE(DorvelVSTPluginTestAccess::ready(plugin));

    host->blockSize = 512;
    e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.0f);
    // Switching on again without switching off first must notice the changed counts and block size
    // and rebuild, now in direct mode because 512 is a power of two.
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(plugin.getPreparedIns(), 2);
    EXPECT_EQ(plugin.getPreparedOuts(), 2);
    EXPECT_EQ(plugin.getPreparedBlockSize(), 512);
    EXPECT_TRUE(plugin.isDirect());
    EXPECT_EQ(plugin.getAdapter()->m_numIns, 2);
    EXPECT_TRUE(DorvelVSTPluginTestAccess::ready(plugin));
    // The device has to learn the new counts too, otherwise it would go on working with 32
    // channels.
    EXPECT_EQ(device.countsIns, 2);
    EXPECT_EQ(device.countsOuts, 2);
    EXPECT_EQ(plugin.getInstance()->numHostInputs, 2);
    EXPECT_EQ(e->initialDelay, 0) << "direct mode adds no latency";

    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(plugin.isInitialized());
    EXPECT_EQ(plugin.getPreparedIns(), 0);
    // One suspend in the whole test: the rebuild during the second switch-on did not add one.
    EXPECT_EQ(device.suspended, 1);
    EXPECT_NE(plugin.getInstance(), nullptr) << "suspend keeps the engine instance";
    AudioEffectX::deallocateArrangement(&in);
    AudioEffectX::deallocateArrangement(&out);
}

TEST_F(PluginShellTest, ProcessBeforeTheLazyStartWritesSilenceOnly) {
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 2), false);
    AEffect* e = plugin.getAeffect();
    constexpr int32_t frames = 64;
    // Eight samples more than the block, filled with 7.0, show whether the silence stops at the
    // right place.
    std::vector<float> left(frames + 8, 7.0f), right(frames + 8, 7.0f);
    float* outs[2] = {left.data(), right.data()};
    std::vector<float> inLeft(frames, 1.0f), inRight(frames, 1.0f);
    float* ins[2] = {inLeft.data(), inRight.data()};
    e->processReplacing(e, ins, outs, frames);
    for (int32_t i = 0; i < frames; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f);
    for (int32_t i = frames; i < frames + 8; ++i) EXPECT_EQ(right[static_cast<size_t>(i)], 7.0f) << "past the block";

    std::vector<double> dl(frames, 3.0), dr(frames, 3.0);
    double* douts[2] = {dl.data(), dr.data()};
    std::vector<double> di(frames, 1.0);
    // Both inputs may share one buffer, since the test looks at the outputs alone.
    double* dins[2] = {di.data(), di.data()};
    e->processDoubleReplacing(e, dins, douts, frames);
    EXPECT_EQ(dr[frames - 1], 0.0);

    // The accumulating call has no scratch yet: it must leave the host's outputs alone or add silence.
    std::fill(left.begin(), left.end(), 2.0f);
    e->process(e, ins, outs, 4096);
    EXPECT_EQ(left[0], 2.0f);
}

// ---- Speaker arrangements ------------------------------------------------------------------------

struct Arrangements {
    // Allocates a pair of arrangements for one test and frees them at its end, so a plug-in that
    // is to keep an arrangement needs its own copy.
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    Arrangements(int32_t ins, int32_t outs) {
        AudioEffectX::allocateArrangement(&in, ins);
        AudioEffectX::allocateArrangement(&out, outs);
        // Marks the input side alone, so a test can tell whether the plug-in took over the offered
        // record or kept its own.
        in->type = kSpeakerArrUserDefined;
    }
    ~Arrangements() {
        AudioEffectX::deallocateArrangement(&in);
        AudioEffectX::deallocateArrangement(&out);
    }
};

TEST_F(PluginShellTest, HostsThatMisreportArrangementsAreRefused) {
    const struct {
        const char* vendor;
        const char* product;
    } quirks[] = {{"Any", "SONAR X3"}, {"Any", "Cakewalk by BandLab"}, {"Any", "Vienna Ensemble Pro 7"},
                  {"FX-MAX GmbH", "Host"}, {"Vienna Symphonic Library GmbH", "Host"}};
    for (const auto& q : quirks) {
        // The host's names are set before the plug-in is made, and each pair gets a new plug-in
        // because a refusal sticks to the object.
        host->vendor = q.vendor;
        host->product = q.product;
        DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 32), false);
        Arrangements offer(2, 2);
        EXPECT_FALSE(plugin.setSpeakerArrangement(offer.in, offer.out)) << q.product;
        // A refused offer of 2 channels leaves the 32 of the build as they were.
        EXPECT_EQ(plugin.getNumIns(), 32);
        EXPECT_FALSE(plugin.setSpeakerArrangement(offer.in, offer.out)) << "the refusal stays";
    }
    EXPECT_TRUE(logged(log, "Don't believe the speaker arrangement hype!"));
}

TEST_F(PluginShellTest, PreferenceCanDisableArrangements) {
    // The setting is stored under the host's name and written before the plug-in is created.
    quorel::writeConfigInt("VSTHosts.Test Host.disableSetSpeakerArrangement", 1);
    DorvelVSTPlugin& plugin = make(findBuildIdentity(true, 16), false);
    Arrangements offer(2, 2);
    EXPECT_FALSE(plugin.setSpeakerArrangement(offer.in, offer.out));
    EXPECT_EQ(plugin.getNumOuts(), 16);
}

TEST_F(PluginShellTest, TooManyChannelsOnOneSideKeepsThatSide) {
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 16), false);
    // 17 inputs are one more than the build has, while 2 outputs fit. The sides are judged
    // separately: the call reports failure, yet the outputs change to 2.
    Arrangements offer(17, 2);
    EXPECT_FALSE(plugin.setSpeakerArrangement(offer.in, offer.out));
    EXPECT_EQ(plugin.getNumIns(), 16);
    EXPECT_EQ(plugin.getNumOuts(), 2);
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    ASSERT_TRUE(plugin.getSpeakerArrangement(&in, &out));
    EXPECT_EQ(in->numChannels, 16);
    // The offer's input was marked user-defined, so finding stereo here means that its type was
    // not copied either.
    EXPECT_EQ(in->type, kSpeakerArrStereo) << "the refused side keeps its own record";
    EXPECT_EQ(out->numChannels, 2);
    EXPECT_EQ(out->type, offer.out->type) << "the taken side is the host's copy";
}

TEST_F(PluginShellTest, TwoChannelBuildsHaveArrangementsOnlyOnceSet) {
    DorvelVSTPlugin& plugin = make(findBuildIdentity(true, 2), false);
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // With two channels there is no record to hand out until the host has set one, so the call
    // fails and the pointers stay unused.
    EXPECT_FALSE(plugin.getSpeakerArrangement(&in, &out));
    Arrangements offer(1, 2);
    EXPECT_TRUE(plugin.setSpeakerArrangement(offer.in, offer.out));
    ASSERT_TRUE(plugin.getSpeakerArrangement(&in, &out));
    ASSERT_NE(in, nullptr);
    // The host asked for fewer inputs than the build has, which is accepted and also becomes the
    // plug-in's input count.
    EXPECT_EQ(in->numChannels, 1);
    EXPECT_EQ(in->type, kSpeakerArrUserDefined);
    EXPECT_NE(in, offer.in) << "the record is the plug-in's own copy";
    EXPECT_EQ(plugin.getNumIns(), 1);
}

TEST(SpeakerArrangementTest, MatchCopiesRecordsLongerThanEightSpeakers) {
    VstSpeakerArrangement* from = nullptr;
    ASSERT_TRUE(AudioEffectX::allocateArrangement(&from, 64));
    // The struct declares eight speakers and the longer record continues behind them, so the
    // speakers are reached from the start of the record by offset rather than by indexing the
    // declared array.
    auto* speakers = reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(from) +
                                                            offsetof(VstSpeakerArrangement, speakers));
    // A different azimuth for each speaker makes the last one, 63, proof that the copy reached the
    // end.
    for (int32_t i = 0; i < 64; ++i) speakers[i].azimuth = static_cast<float>(i);
    VstSpeakerArrangement* to = nullptr;
    // The target starts as null, so matching has to allocate a record of the right length before
    // it copies.
    ASSERT_TRUE(AudioEffectX::matchArrangement(&to, from));
    auto* copied = reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(to) +
                                                          offsetof(VstSpeakerArrangement, speakers));
    EXPECT_EQ(to->numChannels, 64);
    EXPECT_EQ(copied[63].azimuth, 63.0f);
    EXPECT_FALSE(AudioEffectX::matchArrangement(&to, nullptr));
    EXPECT_EQ(to->numChannels, 64) << "a failed match keeps the old record";
    AudioEffectX::deallocateArrangement(&to);
    AudioEffectX::deallocateArrangement(&from);
    // Deallocating also clears the caller's pointer.
    EXPECT_EQ(from, nullptr);
}

// ---- State calls ---------------------------------------------------------------------------------

// A document that only takes chunks; the instance owns and deletes it.
class ChunkDocument : public quorel::DocumentInterface {
public:
    explicit ChunkDocument(std::vector<uint8_t>& received) : received(received) {}
    quorel::DorvelGroup* getRootGroup() override { return nullptr; }
    std::string getFilePath() override { return ""; }
    void openDefaultDocument() override {}
    bool openDocument(const std::string&, const std::string*) override { return false; }
    bool saveDocument(const std::string&, const quorel::WindowPlacement*, bool, bool, bool, bool) override { return false; }
    bool openDocumentChunk(const uint8_t* bytes, uint64_t size) override {
        received.assign(bytes, bytes + size);
        // Refuses four bytes or fewer, but after storing them, so received shows the latest chunk
        // whether or not it was accepted.
        return size > 4;
    }

private:
    // Belongs to the test, whose local vector is gone before TearDown destroys the plug-in; the
    // destructor must therefore not touch it.
    std::vector<uint8_t>& received;
};

TEST_F(PluginShellTest, StateCallsGoToTheDocumentAfterWaitingAutomation) {
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 2));
    AEffect* e = plugin.getAeffect();
    std::vector<uint8_t> received;
    plugin.getInstance()->document = new ChunkDocument(received);

    // Posted from another thread, so the value waits in the relay when the state call arrives.
    std::thread([e] { e->setParameter(e, 9, 0.75f); }).join();
    uint8_t bytes[] = {'D', 'o', 'r', 'C', 1, 2, 3, 4};
    // The size goes in the value argument and the bytes in the pointer; 8 bytes are enough for the
    // document to accept.
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, sizeof(bytes), bytes, 0.0f), 1);
    EXPECT_EQ(received, std::vector<uint8_t>(bytes, bytes + sizeof(bytes)));
    EXPECT_EQ(device.values[9], 0.75f) << "automation waiting from the audio thread is applied first";

    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 3, bytes, 0.0f), 0) << "the document refused it";
    // An empty chunk and a null pointer also give 0.
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 0, bytes, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 8, nullptr, 0.0f), 0);

    // Only the patch document can write chunks: anything else gives none, and says so.
    void* data = bytes;
    // The pointer is set beforehand, so the next check shows that a failed call leaves the host's
    // variable alone.
    EXPECT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f), 0);
    EXPECT_EQ(data, static_cast<void*>(bytes));
    EXPECT_TRUE(logged(log, "DorvelVSTPlugin::getChunk no chunk from the document"));
}

// ---- Latency, tail and automation towards the host ------------------------------------------------

TEST_F(PluginShellTest, LatencyReportsBecomeInitialDelay) {
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 2));
    AEffect* e = plugin.getAeffect();
    DorvelVSTPluginTestAccess::setDirect(plugin, true);
    // 10 ms at 44100 samples per second are 441 samples, and direct mode adds nothing to them.
    plugin.setLatencyMs(10.0);
    EXPECT_EQ(e->initialDelay, 441);
    EXPECT_EQ(host->count(audioMasterIOChanged), 1u);
    plugin.setLatencyMs(10.0);
    EXPECT_EQ(host->count(audioMasterIOChanged), 1u) << "a repeated report changes nothing";

    DorvelVSTPluginTestAccess::setDirect(plugin, false);
    // Still 441 samples, but not the same number as before, so it does not count as a repeated
    // report. With direct mode off, 441 + 512 gives 953.
    plugin.setLatencyMs(10.000001);
    EXPECT_EQ(e->initialDelay, 953) << "441 plus the engine block of 512";

    // The largest float value in milliseconds gives far more samples than 32 bits can hold.
    plugin.setLatencyMs(3.4028234663852886e38);
    EXPECT_EQ(e->initialDelay, std::numeric_limits<int32_t>::max()) << "saturates instead of overflowing";

    DorvelVSTPluginTestAccess::setUseInitialDelay(plugin, false);
    plugin.setLatencyMs(20.0);
    // With the initial delay turned off, the 20 ms report leaves the last value standing.
    EXPECT_EQ(e->initialDelay, std::numeric_limits<int32_t>::max());

    device.tailMs = 1000.0;
    plugin.setTailMs(1000.0);
    // The total fits three changes of initialDelay, to 441, to 953 and to the maximum, plus the
    // tail report.
    EXPECT_EQ(host->count(audioMasterIOChanged), 4u);
    // 1000 ms at 44100 samples per second.
    EXPECT_EQ(e->dispatcher(e, effGetTailSize, 0, 0, nullptr, 0.0f), 44100);
}

TEST_F(PluginShellTest, UseInitialDelayPreferenceSilencesLatency) {
    quorel::writeConfigInt("VSTHosts.Test Host.useInitialDelay", 0);
    // Without the preference this latency would show up as a delay, so the 0 expected after the
    // start is the setting's doing.
    device.latencyMs = 10.0;
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 2));
    AEffect* e = plugin.getAeffect();
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_TRUE(plugin.isInitialized());
    EXPECT_FALSE(plugin.usesInitialDelay());
    EXPECT_EQ(e->initialDelay, 0);
    // A report that comes after the start must be held back as well, not just the one read while
    // starting.
    plugin.setLatencyMs(25.0);
    EXPECT_EQ(e->initialDelay, 0);
}

TEST_F(PluginShellTest, AutomationGoesOutWithItsGesture) {
    DorvelVSTPlugin& plugin = make(findBuildIdentity(false, 2));
    // Drops the requests made while the plug-in was created, so the list below holds the two
    // automation calls alone.
    host->requests.clear();
    plugin.automateWithGesture(3, 0.5f);
    plugin.automate(4, 0.25f);
    std::vector<VstInt32> opcodes;
    for (const auto& r : host->requests) opcodes.push_back(r.opcode);
    // The gesture wraps its change in a begin and an end; the plain call sends the change by
    // itself.
    EXPECT_EQ(opcodes, (std::vector<VstInt32>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit,
                                              audioMasterAutomate}));
    // Request 1 is the change inside the gesture and request 3 the plain one.
    EXPECT_EQ(host->requests[1].index, 3);
    EXPECT_EQ(host->requests[1].opt, 0.5f);
    EXPECT_EQ(host->requests[3].index, 4);
}

}  // namespace
