// A change of the host's process level reaches a hosted VST3 plug-in in the patch from the audio
// thread: there it must neither wait for a lock nor allocate, and the plug-in is set up again for
// the new mode at the next non-GUI idle beat, with the same calls as before.

#include <gtest/gtest.h>

#include <memory>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "hosting/vst3/DorvelVST3.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/hosting/VST3TestSupport.h"

namespace quorel::test::audiothread {
namespace {

using namespace Steinberg::Vst;  // the process modes

TEST(VST3OfflineAudioThread, ALevelChangeWaitsForTheIdleBeatWithoutBlocking) {
    LogCapture log;
    VST3Folder folder({"Effect"});
    TestVST3Probe& probe = probeOf("Effect");
    probe = TestVST3Probe{};
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    DorvelGroup root(nullptr);
    root.init(&context, &settings);
    auto* module = new DorvelVST3(testClassId(1), "Test VST3 Effect", "Dorvel Tests", folder.bundle("Effect"));
    ASSERT_TRUE(module->init(&context, &settings));
    root.addDorvel(module);
    module->start();
    for (int b = 0; b < 4; ++b) module->process();

    struct Step {
        int offline;
        Steinberg::int32 mode;
    };
    for (const Step step : {Step{1, kOffline}, Step{0, kRealtime}, Step{1, kOffline}}) {
        SCOPED_TRACE(step.offline != 0 ? "to offline" : "to realtime");
        const Steinberg::int32 before = step.mode == kOffline ? kRealtime : kOffline;
        const TestVST3Probe calls = probe;
        AudioThreadCounts counts;
        {
            OnAudioThread audio;
            // What the engine does when the host's level changes inside its block.
            settings.offline = step.offline;
            root.setOffline();
            for (int b = 0; b < 4; ++b) module->process();
            counts = audio.counts();
        }
        EXPECT_EQ(counts, AudioThreadCounts{}) << "what the audio thread did";
        // Until the beat the blocks keep the mode the plug-in was set up for.
        EXPECT_EQ(probe.processMode, before);
        EXPECT_EQ(probe.setupCalls, calls.setupCalls);

        context.notifyNonGuiIdleListeners();
        EXPECT_EQ(probe.setProcessingFalse, calls.setProcessingFalse + 1);
        EXPECT_EQ(probe.setActiveFalse, calls.setActiveFalse + 1);
        EXPECT_EQ(probe.setupCalls, calls.setupCalls + 1);
        EXPECT_EQ(probe.lastSetup.processMode, step.mode);
        EXPECT_EQ(probe.lastSetup.maxSamplesPerBlock, 64);
        EXPECT_EQ(probe.setActiveTrue, calls.setActiveTrue + 1);
        EXPECT_EQ(probe.setProcessingTrue, calls.setProcessingTrue + 1);
        module->process();
        EXPECT_EQ(probe.processMode, step.mode);
        // A second beat has nothing more to do.
        context.notifyNonGuiIdleListeners();
        EXPECT_EQ(probe.setupCalls, calls.setupCalls + 1);
    }
    module->stop();
}

}  // namespace
}  // namespace quorel::test::audiothread
