// The phase-vocoder file modules: the Spectral File Looper (frame timing on the frame grid, files
// of other sizes, the pooled file's hand-over) and the Spectral Freeze (gating, captures, and the
// files it saves, read back by a parser of the header layout and by the media reader).

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "media/MediaPool.h"
#include "media/PVOCFile.h"
#include "modules/files/DateStamp.h"
#include "modules/shared/Parameters.h"
#include "modules/spectral/SpectralFileLooper.h"
#include "modules/spectral/SpectralFreeze.h"
#include "tests/spectral/PVOCTestFile.h"
#include "tests/spectral/SpectralHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed when this returns.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Binary mode keeps the size equal to the byte count on disk. A file that can't be opened reads as
// an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using PooledFilesTest = test::spectral::PooledPVOCTest;

// ---- File Looper ---------------------------------------------------------------------------

using FileLooperTest = PooledFilesTest;

// In the pooled test files, bin k of frame f (from 0) has magnitude 1000 * (f + 1) + k and
// frequency k, so bin 5 of the second frame reads 2005 and 5.
TEST_F(FileLooperTest, OneFramePerHopLoopingThroughTheFile) {
    Bench bench(44100, 512, 512, 2);
    auto looper = bench.make<SpectralFileLooper>();
    bench.run({looper.get()});
    EXPECT_EQ(looper->magnitudesOut(0, 0), Frame(256, 0.0f)) << "None gives silence";
    test::harness::changeAs(*looper, SpectralFileLooper::idFile, pooled("three.pv", 512, 3));
    // Two frames per block of 512 samples: file frames 0 1, 2 0, 1 2, ...
    const std::vector<float> expected{1000, 2000, 3000, 1000, 2000, 3000};
    for (size_t b = 0; b < 3; ++b) {
        bench.run({looper.get()});
        for (uint32_t f = 0; f < 2; ++f) {
            EXPECT_EQ(looper->magnitudesOut(0, f)[5], expected[b * 2 + f] + 5.0f) << "block " << b << " frame " << f;
            EXPECT_EQ(looper->frequenciesOut(0, f)[5], 5.0f);
        }
    }
}

TEST_F(FileLooperTest, FramesFallOnTheGridOfTheFFTSize) {
    // Blocks of 64 at N = 512, overlap 2: a frame every 256 samples, counted from a multiple of N.
    Bench bench(44100, 64, 512, 2);
    auto looper = bench.make<SpectralFileLooper>();
    test::harness::changeAs(*looper, SpectralFileLooper::idFile, pooled("many.pv", 512, 100));
    std::vector<int32_t> positions;
    for (int b = 0; b < 16; ++b) {
        bench.run({looper.get()});
        positions.push_back(looper->getFramePosition());
    }
    // Four blocks of 64 make one hop of 256. After block b (from 0) the position is (b + 1) * 64 /
    // 256 rounded down: block 3 completes the first 256 samples and gives 1, block 15 completes
    // 1024 and gives 4.
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4}));
}

TEST_F(FileLooperTest, FilesOfOtherSizesFillOnlyTheBinsBothHave) {
    Bench bench(44100, 512, 512, 2);
    auto looper = bench.make<SpectralFileLooper>();
    bench.run({looper.get()});
    // The large file has to come first. It fills all 256 bins of the bench, and the small file,
    // with 128 bins, then leaves its upper half in place.
    for (auto [name, size, lit] : {std::tuple{"large.pv", 1024, 256u}, std::tuple{"small.pv", 256, 128u}}) {
        test::harness::changeAs(*looper, SpectralFileLooper::idFile, pooled(name, size, 2));
        bench.run({looper.get()});
        const Frame out = looper->magnitudesOut(0, 0);
        EXPECT_EQ(out[lit - 1], 1000.0f + static_cast<float>(lit - 1)) << name;
        if (lit < 256) {
            // The 1128 expected at bin 128 is what frame 0 of the previous block held; frame 1
            // held 2128. What is left over is thus kept separately for each frame of the block.
            EXPECT_EQ(out[lit], 1000.0f + static_cast<float>(lit)) << "bins beyond the file keep the earlier frame";
        }
    }
    // A file without frames gives silence.
    test::harness::changeAs(*looper, SpectralFileLooper::idFile, pooled("empty.pv", 512, 0));
    // Unlike the small file, which leaves old bins standing, a file with no frames clears the
    // whole output.
    bench.run({looper.get()});
    EXPECT_EQ(looper->magnitudesOut(0, 0), Frame(256, 0.0f));
}

TEST_F(FileLooperTest, TheChosenFileIsHeldAndReleasedOnce) {
    Bench bench(44100, 512, 512, 2);
    auto looper = bench.make<SpectralFileLooper>();
    const std::string first = pooled("first.pv", 512, 2);
    const std::string second = pooled("second.pv", 512, 2);
    MediaPool* pool = MediaPool::instance();
    // The parameter takes the unique name but the pool unloads by path, so the path is looked up
    // while the file is still pooled.
    const std::string firstPath = pool->pathOfUniqueName(first);
    test::harness::changeAs(*looper, SpectralFileLooper::idFile, first);
    bench.run({looper.get()});
    EXPECT_FALSE(pool->unload(firstPath)) << "in use";
    // Two choices before the audio side looks: the last one wins, the first is given back.
    test::harness::changeAs(*looper, SpectralFileLooper::idFile, second);
    test::harness::changeAs(*looper, SpectralFileLooper::idFile, std::string("        None"));
    bench.run({looper.get()});
    // The block above takes over the last choice, and the count is read only after the idle calls
    // that follow it. Checked straight after the parameter change, the first file could still be
    // in use by the audio side.
    bench.context.idle();
    bench.context.idle();
    EXPECT_EQ(pool->refCount(firstPath), 0);
    EXPECT_TRUE(pool->unload(firstPath));
    const auto& choices = looper->getParameter(SpectralFileLooper::idFile)->getChoices();
    EXPECT_EQ(std::find(choices.begin(), choices.end(), first), choices.end()) << "its name left the choices";
}

// ---- Freeze --------------------------------------------------------------------------------

struct FreezeRig {
    explicit FreezeRig(int32_t fft = 512) : bench(44100, 512, fft, 2), freeze(bench.make<SpectralFreeze>()) {}
    // One block: gate and trigger samples, magnitude and frequency frames of one value each.
    void block(double gate, double trigger, float magnitude, float frequency) {
        gateSamples.assign(512, gate);
        triggerSamples.assign(512, trigger);
        run(magnitude, frequency);
    }
    // Feeds the sample vectors as they stand. Tests call it directly when they have edited single
    // gate samples, which block() would overwrite.
    void run(float magnitude, float frequency) {
        setInput(0, gateSamples);
        setInput(1, triggerSamples);
        freeze->feedMagnitudeFrames(0, {Frame(bins(), magnitude), Frame(bins(), magnitude + 1.0f)});
        freeze->feedFrequencyFrames(0, {Frame(bins(), frequency), Frame(bins(), frequency + 1.0f)});
        freeze->process();
    }
    uint32_t bins() const { return bench.settings->numBins; }
    float magnitude(uint32_t f = 0) const { return freeze->magnitudesOut(0, f)[3]; }
    float frequency(uint32_t f = 0) const { return freeze->frequenciesOut(0, f)[3]; }
    void setInput(uint32_t port, const std::vector<double>& samples) {
        // The inputs aren't accessible from outside the module. A derived struct may name the
        // member, and the member pointer formed that way can be applied to any Dorvel, not only to
        // an Access.
        struct Access : SpectralFreeze {
            // Only the pointer is stored, so the vector must stay alive and must not reallocate
            // until process() has run. This is why the rig keeps both vectors as members.
            static void set(Dorvel& m, uint32_t port, const double* data) { (m.*(&Access::sampleInputs))[port] = data; }
        };
        Access::set(*freeze, port, samples.data());
    }

    // Must be declared before freeze: members are initialized in declaration order, and the
    // constructor makes freeze from bench. Destruction runs in reverse, so the module goes before
    // its bench.
    Bench bench;
    std::unique_ptr<Open<SpectralFreeze>> freeze;
    std::vector<double> gateSamples, triggerSamples;
};

TEST(SpectralFreezeTest, TheGateHoldsTheBlockCapturedAtItsRisingEdge) {
    FreezeRig rig;
    rig.block(1.0, 0.0, 10, 100);  // rising edge: captured and passed
    EXPECT_EQ(rig.magnitude(), 10.0f);
    EXPECT_EQ(rig.magnitude(1), 11.0f);
    rig.block(1.0, 0.0, 20, 200);
    EXPECT_EQ(rig.magnitude(), 10.0f) << "replayed frame by frame";
    EXPECT_EQ(rig.magnitude(1), 11.0f);
    EXPECT_EQ(rig.frequency(), 100.0f);
    rig.block(1.0, 1.0, 30, 300);  // a trigger while open captures again
    // The replay is checked one block after the trigger: 30 and not 40 shows that the triggered
    // block replaced the one captured at 10.
    rig.block(1.0, 0.0, 40, 400);
    EXPECT_EQ(rig.magnitude(), 30.0f);
    // One sample short of 1.0 closes the gate for the block: everything passes, the freeze is gone.
    rig.gateSamples.assign(512, 1.0);
    rig.gateSamples[77] = 0.999;
    rig.triggerSamples.assign(512, 0.0);
    rig.run(50, 500);
    EXPECT_EQ(rig.magnitude(), 50.0f);
    EXPECT_FALSE(rig.freeze->magnitudesAreFrozen());
}

// The gate samples stay at 0 throughout, so every freeze here comes from the forced gate.
TEST(SpectralFreezeTest, ForceGateAndTheSeparateFreezes) {
    FreezeRig rig;
    test::harness::changeAs(*rig.freeze, SpectralFreeze::idForceGate, true);
    rig.block(0.0, 0.0, 10, 100);
    rig.block(0.0, 0.0, 20, 200);
    EXPECT_EQ(rig.magnitude(), 10.0f) << "a forced gate captures its first block";
    test::harness::changeAs(*rig.freeze, SpectralFreeze::idFreezeMagnitudes, false);
    rig.block(0.0, 0.0, 30, 300);
    EXPECT_EQ(rig.magnitude(), 30.0f) << "the frozen magnitudes are dropped at once";
    EXPECT_EQ(rig.frequency(), 100.0f) << "the frequencies stay frozen";
    test::harness::changeAs(*rig.freeze, SpectralFreeze::idFreezeMagnitudes, true);
    // Switching the magnitudes back on doesn't capture by itself. The forced gate has been open
    // all along, so there is no new edge and the input 40 passes through.
    rig.block(0.0, 0.0, 40, 400);
    EXPECT_EQ(rig.magnitude(), 40.0f) << "no recapture until a trigger or a rising edge";
    // "Save" is enabled after the first freeze, on the idle side.
    EXPECT_FALSE(rig.freeze->getParameter(SpectralFreeze::idSave)->isEditable());
    rig.bench.context.idle();
    EXPECT_TRUE(rig.freeze->getParameter(SpectralFreeze::idSave)->isEditable());
}

TEST(SpectralFreezeTest, ADSPChangeWhileFrozenGivesZeroFramesUntilTheNextCapture) {
    FreezeRig rig;
    rig.block(1.0, 0.0, 10, 100);
    // The settings are the same as before, yet the captured frames are lost. The gate stays open
    // across the change, so the next block is no rising edge and replays zeros instead of
    // capturing 20.
    rig.bench.change({rig.freeze.get()}, 44100, 512, 512, 2);
    rig.block(1.0, 0.0, 20, 200);
    EXPECT_EQ(rig.magnitude(), 0.0f);
    rig.block(1.0, 1.0, 30, 300);
    EXPECT_EQ(rig.magnitude(), 30.0f);
}

// A constant clock, so that the stamp a test works out beforehand equals the one the module puts
// into the file name.
std::time_t fixedTime() { return 1700000000; }

class FreezeSaveTest : public PooledFilesTest {
protected:
    // The clock is set globally and would carry over into later tests. Resetting it here also
    // covers a test that stops early at a failed ASSERT.
    void TearDown() override {
        datestamp::setWallClock(nullptr);
        PooledFilesTest::TearDown();
    }
    // Saves the frozen block to the path and returns the load events posted.
    std::vector<std::string> save(FreezeRig& rig, const std::string& path) {
        // Old events are dropped first, so the returned loads, and the event counts a test reads
        // afterwards, belong to this save alone.
        rig.bench.context.events.clear();
        test::harness::changeAs(*rig.freeze, SpectralFreeze::idFile, path);
        rig.freeze->handleCommand(SpectralFreeze::saveCommand, "");
        std::vector<std::string> loads;
        for (const auto& pushed : rig.bench.context.events)
            if (pushed.kind == InstanceEvent::mediaFileLoad) loads.push_back(pushed.record.payload.text);
        return loads;
    }
};

TEST_F(FreezeSaveTest, TheSavedFileHoldsTheHeaderAndTheFramesAsCaptured) {
    FreezeRig rig;
    rig.block(1.0, 0.0, 0.25f, 440.0f);
    const std::string path = folder.file("take.pv");
    EXPECT_EQ(save(rig, path), std::vector<std::string>{path});
    test::spectral::ParsedPVOC parsed;
    ASSERT_TRUE(test::spectral::parsePVOC(path, parsed));
    const auto& h = parsed.header;
    EXPECT_EQ(h.magic, 517730);
    EXPECT_EQ(h.headerSize, 56);
    // Two frames of 257 pairs: 256 bins and a closing pair make 512 + 2 floats of 4 bytes, or 2056
    // bytes a frame and 4112 in all.
    EXPECT_EQ(h.dataSize, 2 * (512 + 2) * 4);
    EXPECT_EQ(h.dataFormat, 36);
    EXPECT_EQ(h.sampleRate, 44100.0f);
    EXPECT_EQ(h.channels, 1);
    EXPECT_EQ(h.frameSize, 512);
    EXPECT_EQ(h.frameIncrement, 256);
    EXPECT_EQ(h.bytesPerFrame, 512 * 4 + 8);
    EXPECT_EQ(h.frameFormat, 7);
    EXPECT_EQ(h.lowest, 0.0f);
    EXPECT_EQ(h.highest, 22050.0f);
    EXPECT_EQ(h.frequencyFormat, 1);
    EXPECT_EQ(std::vector<uint8_t>(h.information, h.information + 4), std::vector<uint8_t>(4, 0));
    ASSERT_EQ(parsed.frames.size(), 2u);
    // Magnitudes are written multiplied by the frame size: the second frame was fed 0.25 + 1,
    // stored as 512 * 1.25 = 640. The reader undoes this, so the check below gets 0.25 back.
    // Frequencies are stored unscaled.
    EXPECT_EQ(parsed.frames[1][3], (std::pair{512.0f * 1.25f, 441.0f}));
    EXPECT_EQ(parsed.frames[0][256], (std::pair{0.0f, 22050.0f})) << "the closing pair";
    // The media reader gives the frozen magnitudes back.
    PVOCFile pvoc(path);
    ASSERT_TRUE(pvoc.read());
    EXPECT_EQ(pvoc.m_numFrames, 2);
    EXPECT_EQ(pvoc.m_magnitudes[0][3], 0.25f);
    EXPECT_EQ(pvoc.m_frequencies[1][3], 441.0f);
    // A successful save clears the file name and releases the button, so the next save needs a new
    // name.
    EXPECT_EQ(rig.freeze->getParameter(SpectralFreeze::idFile)->getStringValue(), "");
    EXPECT_FALSE(boolOf(rig.freeze->getParameter(SpectralFreeze::idSave)));
}

TEST_F(FreezeSaveTest, NeverOverwriteNamesTheTakeByDateAndTime) {
    datestamp::setWallClock(fixedTime);
    const std::string stamp = datestamp::now();
    FreezeRig rig;
    rig.block(1.0, 0.0, 0.5f, 100.0f);
    test::harness::changeAs(*rig.freeze, SpectralFreeze::idNeverOverwrite, true);
    for (auto [name, expected] : {std::pair{"take.pv", "take_" + stamp + ".pv"}, std::pair{"noext", "noext_" + stamp + ".pv"}}) {
        // The file has to exist before the save, because the stamp is added only when the name is
        // taken. It goes before the extension, and a name without one gets ".pv" as well, whereas
        // the unused name "fresh" stays without.
        writeBytes(folder.file(name), {1, 2, 3});
        EXPECT_EQ(save(rig, folder.file(name)), std::vector<std::string>{folder.file(expected)});
        // Three bytes are far fewer than a header, so an overwritten file would show by its size.
        EXPECT_EQ(readText(folder.file(name)).size(), 3u) << "the existing file is kept";
    }
    // A new name is used as given.
    EXPECT_EQ(save(rig, folder.file("fresh")), std::vector<std::string>{folder.file("fresh")});
}

TEST_F(FreezeSaveTest, AFailedOrEmptySaveIsReportedAndLoadsNothing) {
    FreezeRig rig;
    rig.block(1.0, 0.0, 0.5f, 100.0f);
    EXPECT_TRUE(save(rig, "").empty());
    EXPECT_FALSE(boolOf(rig.freeze->getParameter(SpectralFreeze::idSave)));
    // Starts after the save with the empty name, so the single line expected below comes from the
    // unwritable path alone.
    test::LogCapture log;
    const std::string unwritable = folder.file("missing/folder/take.pv");
    EXPECT_TRUE(save(rig, unwritable).empty());
    EXPECT_EQ(rig.freeze->getParameter(SpectralFreeze::idFile)->getStringValue(), unwritable) << "the text stays";
    EXPECT_EQ(rig.bench.context.count(InstanceEvent::errorMessage), 1u);
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"SpectralFreeze: cannot write " + unwritable});
}

TEST_F(FreezeSaveTest, AFileNameFromOSCStaysInsideTheAudioFolder) {
    test::ScopedPreferences preferences;
    std::filesystem::create_directories(folder.file("audio"));
    writeConfigString("Application.audioDir", folder.file("audio"));
    FreezeRig rig;
    Parameter* file = rig.freeze->getParameter(SpectralFreeze::idFile);
    // The second path begins with the audio folder's own path but leads out of it through "..", so
    // comparing prefixes without resolving the path would let it in.
    for (const std::string& outside : {folder.file("elsewhere.pv"), folder.file("audio/../elsewhere.pv")}) {
        rig.freeze->executeCommand("/dorvel/freeze/filename_set", {test::harness::stringArgument(outside)});
        // A refused name leaves the parameter as it was, here still empty.
        EXPECT_EQ(file->getStringValue(), "") << outside;
    }
    // Only the folder was created, not this file: a name is accepted for where it lies, whether or
    // not the file exists yet.
    rig.freeze->executeCommand("/dorvel/freeze/filename_set", {test::harness::stringArgument(folder.file("audio/in.pv"))});
    EXPECT_EQ(file->getStringValue(), folder.file("audio/in.pv"));
    std::vector<std::string> names;
    rig.freeze->getCommands(names);
    // The module lists the bare command name, without the address prefix used in the calls above.
    EXPECT_NE(std::find(names.begin(), names.end(), "filename_set"), names.end());
}

}  // namespace
}  // namespace quorel
