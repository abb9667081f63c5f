/*
 * Checks what happens to a running patch when its sample rate, block size or FFT settings change
 * through resetStaticDSP. The reset either updates the modules in place or saves the patch to a
 * temporary file and opens it again, and two preferences choose between these ways. The tests set
 * preferences and failure options before makeInstance, call the reset, then compare the journal,
 * the log, the fake document and the temp folder with what should be there. Shared helpers check
 * that the root group, its members and the modules kept for undo all point to the same settings
 * record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "engine/FFTSync.h"
#include "platform/fft/FFTReal.h"
#include "tests/engine/InstanceTestSupport.h"

namespace quorel {
namespace {

using test::InstanceFixture;
using test::JournalModule;
namespace fs = std::filesystem;

class DSPResetTest : public InstanceFixture {
protected:
    // Every module of the patch and every module kept for undo holds these settings.
    static void expectEverywhere(DorvelInstance& instance, DSPInfo* settings) {
        DorvelGroup* root = instance.getRootGroup();
        // A fatal assertion only leaves this helper, not the calling test, so the caller carries
        // on after a null root. The checks below compare pointers: a module holding an equal copy
        // of the settings would still fail.
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getDSPInfo(), settings);
        for (const auto& entry : root->getMembers()) EXPECT_EQ(entry.second->getDSPInfo(), settings) << entry.first;
        for (Dorvel* kept : instance.detachedModules) EXPECT_EQ(kept->getDSPInfo(), settings);
    }
    JournalModule& keepForUndo(DorvelInstance& instance) {
        // The module starts on the settings current at this moment and is not a member of the root
        // group. A reset that walked only the group would therefore leave it on the old record.
        // The tests do not delete it themselves.
        auto* kept = new JournalModule(&journal, "kept");
        kept->init(&instance, instance.getDSPInfo());
        instance.detachedModules.push_back(kept);
        return *kept;
    }
    std::vector<std::string> filesInTemp() const {
        std::vector<std::string> found;
        std::error_code ignored;
        // A temp folder that was never created counts as empty. The walk below lists folders as
        // well as files, so an empty folder left behind by a reload also fails a check for no
        // leftovers.
        if (!fs::exists(tempFolder(), ignored)) return found;
        for (const auto& item : fs::recursive_directory_iterator(tempFolder())) found.push_back(item.path().string());
        return found;
    }
};

TEST_F(DSPResetTest, ZerosKeepTheCurrentSettings) {
    writeConfigInt("Plugin.DSP.FFTSize", 1024);
    writeConfigInt("Plugin.DSP.FFTOverlap", 4);
    writeConfigInt("Plugin.DSP.FFTHigherPrecision", 1);
    DorvelInstance& instance = makeInstance(256);
    DSPInfo* before = instance.getDSPInfo();
    // Zero means "keep" for block size, FFT size and overlap. Precision uses -1 for that, because
    // 0 is a real value there, as the second reset below shows by turning 1 into 0.
    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    DSPInfo* after = instance.getDSPInfo();
    // Different addresses show that a reset makes a new settings record and does not edit the one
    // modules may still be reading.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->sampleRateInt, 48000u);
    EXPECT_EQ(after->blockSize, 256u);
    EXPECT_EQ(after->fftSize, 1024u);
    EXPECT_EQ(after->fftOverlap, 4u);
    EXPECT_EQ(after->higherPrecision, 1);

    instance.resetStaticDSP(44100, 64, 2048, 2, 0);
    EXPECT_EQ(instance.getDSPInfo()->blockSize, 64u);
    EXPECT_EQ(instance.getDSPInfo()->fftSize, 2048u);
    EXPECT_EQ(instance.getDSPInfo()->higherPrecision, 0);
    EXPECT_EQ(instance.getFFTSync()->getPeriod(), 16);  // 2048 / (64 x 2)
}

// The instance's own settings carry no transform: the instance holds one of their FFT size,
// made anew at every change.
TEST_F(DSPResetTest, TheInstanceTransformFollowsTheFFTSize) {
    writeConfigInt("Plugin.DSP.FFTSize", 1024);
    DorvelInstance& instance = makeInstance(256);
    EXPECT_EQ(instance.getDSPInfo()->fft, nullptr);
    ASSERT_NE(instance.getFFT(), nullptr);
    EXPECT_TRUE(instance.getFFT()->isReady());
    EXPECT_EQ(instance.getFFT()->getLength(), 1024u);
    FFTReal* first = instance.getFFT();
    for (int32_t size : {4096, 32, 131072}) {
        instance.resetStaticDSP(44100, 32, size, 2, 0);
        ASSERT_NE(instance.getFFT(), nullptr);
        EXPECT_EQ(instance.getFFT()->getLength(), static_cast<uint32_t>(size));
        EXPECT_EQ(instance.getDSPInfo()->fft, nullptr);
    }
    // A module left with old settings by a failed reset still holds a working transform.
    EXPECT_TRUE(first->isReady());
    instance.resetStaticDSP(44100, 32, 1024, 2, 0);
    // Going back to 1024 must return the very same object, so a transform outlives a change of
    // size and is found again by its length. This is also why the pointer taken before the loop
    // can still be used above.
    EXPECT_EQ(instance.getFFT(), first);
}

TEST_F(DSPResetTest, InPlaceTellsEveryModuleBeforeAndAfter) {
    DorvelInstance& instance = makeInstance();
    JournalModule& kept = keepForUndo(instance);
    // Drops what was recorded while the modules were being set up, so the comparison below sees
    // the reset alone.
    journal.clear();
    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    // Two full passes: no module hears dspInfoChanged until the last one, including the module
    // kept for undo, has had resetStaticDSP. Merging the passes would let a module react while
    // others still hold old settings.
    EXPECT_EQ(journal, (std::vector<std::string>{"a: resetStaticDSP", "b: resetStaticDSP", "kept: resetStaticDSP",
                                                 "a: dspInfoChanged", "b: dspInfoChanged", "kept: dspInfoChanged"}));
    expectEverywhere(instance, instance.getDSPInfo());
    EXPECT_EQ(kept.getDSPInfo()->sampleRateInt, 48000u);
    EXPECT_TRUE(documentOf(instance).saves.empty());
    for (const char* line : {"preDSPInfoChanged in", "preDSPInfoChanged out", "resetDSPInfo in", "resetDSPInfo out"})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_TRUE(log.texts("E:").empty());
}

// One row of preferences and the expected way of resetting. As with the first key, -1 leaves the
// second one unwritten.
struct MethodCase {
    int32_t useOldReset;  // -1: key absent
    int32_t alwaysUseDeviceRate;
    bool reloads;
};

TEST_F(DSPResetTest, PreferencesChooseTheMethod) {
    // Only a value of exactly 1 for the old reset, without the device rate forced, leads to a
    // reload. {1, 1} goes in place because the device rate preference wins, and {2, -1} goes in
    // place because 2 does not count as on.
    const MethodCase cases[] = {{-1, -1, false}, {1, -1, true}, {1, 1, false}, {0, 1, false}, {2, -1, false}};
    for (const MethodCase& c : cases) {
        test::ScopedPreferences scoped;
        writeConfigInt("Plugin.autoProcess", 0);
        if (c.useOldReset >= 0) writeConfigInt("DSP.useOldResetDSP", c.useOldReset);
        if (c.alwaysUseDeviceRate >= 0) writeConfigInt("DSP.alwaysUseDeviceSampleRate", c.alwaysUseDeviceRate);
        DorvelInstance& instance = makeInstance();
        instance.resetStaticDSP(48000, 0, 0, 0, -1);
        const test::FakeDocument& document = documentOf(instance);
        EXPECT_EQ(document.saves.size(), c.reloads ? 1u : 0u) << c.useOldReset << " " << c.alwaysUseDeviceRate;
        EXPECT_EQ(document.opened.size(), c.reloads ? 1u : 0u);
        EXPECT_TRUE(filesInTemp().empty());
        expectEverywhere(instance, instance.getDSPInfo());
        // Ends this row's instance while its preferences are still in force. The references taken
        // above must not be used past this point.
        instances.clear();
    }
    // The log is read once after the loop, so this proves that some row gave the message, not
    // which one.
    EXPECT_TRUE(logged("but set to always use device SR, so forcing it to new method"));
}

TEST_F(DSPResetTest, SaveAndReloadRebuildsThePatchKeepingItsNameAndModifiedMark) {
    writeConfigInt("DSP.useOldResetDSP", 1);
    DorvelInstance& instance = makeInstance();
    keepForUndo(instance);
    test::FakeMainWindow window(instance);
    instance.mainWindow = &window;
    instance.modified = 1;
    // The number is copied out before the reset because the old module may be gone afterwards, and
    // a new one could be given the same address.
    const int oldA = documentOf(instance).module("a")->serial;
    instance.resetStaticDSP(96000, 0, 0, 0, -1);
    // The window is a local of this test, so the instance must let go of it before it is
    // destroyed.
    instance.mainWindow = nullptr;

    test::FakeDocument& document = documentOf(instance);
    ASSERT_EQ(document.saves.size(), 1u);
    const test::FakeDocument::Save& save = document.saves[0];
    const fs::path saved(save.path);
    EXPECT_EQ(saved.filename(), "resetDSP.dorvel");
    // The path has the shape temp folder, then a folder starting with "resetDSP-", then the file.
    // The rfind call with position 0 is a prefix test.
    EXPECT_EQ(saved.parent_path().parent_path(), fs::path(tempFolder()));
    EXPECT_EQ(saved.parent_path().filename().string().rfind("resetDSP-", 0), 0u);
    EXPECT_TRUE(save.hadPlacement);
    EXPECT_FALSE(save.rememberPath);
    EXPECT_FALSE(save.clearModified);
    EXPECT_FALSE(document.savedFileExisted);
    ASSERT_EQ(document.opened, (std::vector<std::string>{save.path}));
    EXPECT_EQ(document.getFilePath(), "/songs/Song.dorvel");

    // A rebuilt patch: new modules of the same labels, all under the new settings.
    JournalModule* newA = document.module("a");
    ASSERT_NE(newA, nullptr);
    EXPECT_NE(newA->serial, oldA);
    ASSERT_NE(document.module("b"), nullptr);
    EXPECT_EQ(instance.getDSPInfo()->sampleRateInt, 96000u);
    expectEverywhere(instance, instance.getDSPInfo());
    EXPECT_EQ(instance.modified.load(), 1);  // the user's changes are still not saved
    // After a successful reload both the file and its private folder are removed.
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(saved.parent_path()));
}

TEST_F(DSPResetTest, ReloadFilesAreNeverShared) {
    writeConfigInt("DSP.useOldResetDSP", 1);
    // Somebody else's file of the documented name is left alone.
    ASSERT_FALSE(getTempFolder().empty());
    const std::string foreign = tempFolder() + "/resetDSP.dorvel";
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // reset runs.
    std::ofstream(foreign) << "not ours\n";
    DorvelInstance& first = makeInstance();
    DorvelInstance& second = makeInstance();
    // Covers both ways paths could collide: two instances resetting in turn, and one instance
    // resetting twice.
    first.resetStaticDSP(48000, 0, 0, 0, -1);
    second.resetStaticDSP(48000, 0, 0, 0, -1);
    first.resetStaticDSP(44100, 0, 0, 0, -1);
    const std::string a = documentOf(first).saves[0].path;
    const std::string b = documentOf(second).saves[0].path;
    const std::string c = documentOf(first).saves[1].path;
    EXPECT_NE(a, b);
    EXPECT_NE(a, foreign);
    EXPECT_NE(fs::path(a).parent_path(), fs::path(c).parent_path());
    std::ifstream in(foreign);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "not ours");
    // The list holds exactly one entry, so all three reload folders are gone too and not merely
    // emptied.
    EXPECT_EQ(filesInTemp(), (std::vector<std::string>{foreign}));
}

TEST_F(DSPResetTest, FailedReloadLeavesAConsistentPatchAndKeepsTheFile) {
    writeConfigInt("DSP.useOldResetDSP", 1);
    documentOptions.failOpen = true;
    DorvelInstance& instance = makeInstance();
    keepForUndo(instance);
    instance.modified = 1;
    ASSERT_TRUE(DeviceManager::instance()->setPlaying(&instance, true));
    instance.resetStaticDSP(48000, 0, 0, 0, -1);

    // The patch that stayed is on the new settings, nothing holds the old ones.
    expectEverywhere(instance, instance.getDSPInfo());
    EXPECT_EQ(instance.getDSPInfo()->sampleRateInt, 48000u);
    EXPECT_EQ(instance.modified.load(), 1);
    EXPECT_TRUE(playing(instance));
    const std::string path = documentOf(instance).saves[0].path;
    EXPECT_TRUE(logged("resetStaticDSP, on open:" + path + " failure!", "E:"));
    // The saved patch is the only complete copy: it stays.
    ASSERT_TRUE(fs::exists(path));
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // The fake document's file has one label per line, "a" then "b", so joining the two lines
    // shows that both modules were saved.
    EXPECT_EQ(first + second, "ab");
}

TEST_F(DSPResetTest, ReloadThatFailsHalfWayLeavesNoStaleSettings) {
    writeConfigInt("DSP.useOldResetDSP", 1);
    documentOptions.failOpenHalfWay = true;
    DorvelInstance& instance = makeInstance();
    keepForUndo(instance);
    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    // The members left after a half-finished open are not counted here; whichever remain must be
    // on the new record, and so must the module kept for undo.
    expectEverywhere(instance, instance.getDSPInfo());
    EXPECT_TRUE(fs::exists(documentOf(instance).saves[0].path));
}

TEST_F(DSPResetTest, FailedSaveFallsBackToTheInPlaceMethod) {
    writeConfigInt("DSP.useOldResetDSP", 1);
    documentOptions.failSave = true;
    DorvelInstance& instance = makeInstance();
    journal.clear();
    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    // Nothing was opened, so the patch in memory was left standing and the reset could go on with
    // it in place.
    EXPECT_TRUE(documentOf(instance).opened.empty());
    EXPECT_EQ(journal, (std::vector<std::string>{"a: resetStaticDSP", "b: resetStaticDSP", "a: dspInfoChanged",
                                                 "b: dspInfoChanged"}));
    expectEverywhere(instance, instance.getDSPInfo());
    EXPECT_TRUE(filesInTemp().empty());
    EXPECT_FALSE(log.texts("E:").empty());
}

TEST_F(DSPResetTest, PlayStateIsKept) {
    DorvelInstance& instance = makeInstance();
    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    EXPECT_FALSE(playing(instance));
    // The log keeps growing through the test, so this check has to come before the reset that does
    // stop the audio.
    EXPECT_FALSE(logged("reset DSP audio stop"));

    ASSERT_TRUE(DeviceManager::instance()->setPlaying(&instance, true));
    instance.resetStaticDSP(44100, 0, 0, 0, -1);
    EXPECT_TRUE(playing(instance));
    EXPECT_TRUE(logged("reset DSP audio stop"));
    EXPECT_TRUE(logged("reset DSP audio start"));

    // With an editor open both go through its play toggle.
    test::FakeMainWindow window(instance);
    instance.mainWindow = &window;
    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    // One toggle stops the audio before the reset and the second starts it again.
    EXPECT_EQ(window.toggles, 2);
    EXPECT_TRUE(playing(instance));
    instance.mainWindow = nullptr;
}

TEST_F(DSPResetTest, MembersAfterAFailingOneStillGetTheNewSettings) {
    DorvelInstance& instance = makeInstance();
    DorvelGroup* root = instance.getRootGroup();
    // The group hands settings on in uid order and stops at the first member that fails.
    auto* failing = new JournalModule(&journal, "failing");
    failing->setUID("UID_000_failing");
    auto* later = new JournalModule(&journal, "later");
    later->setUID("UID_001_later");
    auto* refusing = new JournalModule(&journal, "refusing");
    refusing->setUID("UID_002_refusing");
    for (JournalModule* module : {failing, later, refusing}) {
        module->init(&instance, instance.getDSPInfo());
        root->addDorvel(module);
    }
    // Both faults are switched on only after init and addDorvel, so these modules join the group
    // normally with the old settings and fail during the reset alone.
    failing->setCounts({.sampleIn = Dorvel::maxPortsPerKind + 1});  // its ports cannot be made any more
    refusing->failSetDSPInfo = true;                                  // keeps whatever it had

    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    DSPInfo* fresh = instance.getDSPInfo();
    EXPECT_EQ(failing->getDSPInfo(), fresh);
    EXPECT_EQ(later->getDSPInfo(), fresh);
    // A module that will not take the new record keeps a live old one, never a freed one.
    ASSERT_NE(refusing->getDSPInfo(), fresh);
    // Reading through the old pointer needs the old record to be still allocated. The log below
    // counts one module, not two, because the failing one did end up with the new settings.
    EXPECT_EQ(refusing->getDSPInfo()->sampleRateInt, 44100u);
    EXPECT_TRUE(logged("resetStaticDSP: 1 module(s) kept the old DSP settings; they are kept alive", "E:"));
}

TEST_F(DSPResetTest, FFTSyncListenersAndBlockCounterStartAgain) {
    DorvelInstance& instance = makeInstance(64);
    EXPECT_EQ(instance.getFFTSync()->getPeriod(), 4);
    struct Spectral : FFTSyncListener {
        int ticks = 0;
        void fftSyncTick(int64_t) override { ++ticks; }
    } spectral;
    instance.addFFTSyncListener(&spectral);

    DeviceManager* manager = DeviceManager::instance();
    manager->beginProcessBlock(&instance);
    manager->endProcessBlock(&instance);
    // The counter advances by samples: one block of 64 gives 64, not 1.
    EXPECT_EQ(manager->getBlockCounter(&instance), 64u);

    instance.resetStaticDSP(44100, 512, 0, 0, -1);
    EXPECT_EQ(manager->getBlockCounter(&instance), 0u);
    // A period of 4 at block size 64 means 256 samples between transforms. A block of 512 is
    // longer than that, and the period stops at 1 instead of falling to 0.
    EXPECT_EQ(instance.getFFTSync()->getPeriod(), 1);
    // A listener still registered could be ticked here, so a count of zero shows that the reset
    // dropped it.
    instance.getClock()->firePostClock(0);
    EXPECT_EQ(spectral.ticks, 0);  // a spectral module registers again when it takes the new settings
    EXPECT_EQ(instance.getFFTSync()->listenerCount(), 0u);
}

}  // namespace
}  // namespace quorel
