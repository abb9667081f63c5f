#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/InstanceEvent.h"
#include "core/OSCCallback.h"
#include "core/Preferences.h"
#include "modules/midi/MIDIBuffers.h"
#include "modules/midi/shared/TakeFiles.h"
#include "tests/modules/SyncHarness.h"
#include "tests/modules/midi/MIDIFileTestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;
using test::midifiles::FileFixture;
using B = MIDIBuffer;
using S = MIDISyncedBuffer;

class MIDIBuffersTest : public FileFixture {
protected:
    // One block: the input given, then what came out.
    template <class M>
    std::vector<Msg> block(Opened<M>& m, std::vector<MIDIEvent> input = {}) {
        runBlock(m, {input});
        return msgs(m.midiOut(0));
    }
    Bench bench;  // 44100 Hz, 64-sample blocks
};

TEST_F(MIDIBuffersTest, LoopGeometry) {
    auto m = bench.make<B>();
    EXPECT_EQ(m->getLength(), 88200.0);  // 2000 ms
    struct Case {
        double ms, in, out;
        double length, loopIn, loopOut;
    };
    for (const Case& c : {Case{2500, 0, 100, 110250, 0, 110250}, Case{1, 0, 100, 44, 0, 44},
                          Case{1000, 80, 20, 44100, 8820, 35280}, Case{1000, 33.3333, 66.6666, 44100, 14699, 29399}}) {
        change(*m, B::idLength, c.ms);
        change(*m, B::idLoopIn, c.in);
        change(*m, B::idLoopOut, c.out);
        EXPECT_EQ(m->getLength(), c.length) << c.ms;
        EXPECT_EQ(m->getLoopIn(), c.loopIn) << c.ms;
        EXPECT_EQ(m->getLoopOut(), c.loopOut) << c.ms;
    }
    auto synced = bench.make<S>();
    change(*synced, S::idLoopIn, 75);
    change(*synced, S::idLoopOut, 25);
    EXPECT_EQ(synced->getLength(), 8.0);
    EXPECT_EQ(synced->getLoopIn(), 2.0);
    EXPECT_EQ(synced->getLoopOut(), 6.0);
    EXPECT_EQ(synced->getParameter(5)->getName(), "File");  // no "Speed": the ids move down
    EXPECT_EQ(synced->getFlags() & Dorvel::flagFollowsSync, Dorvel::flagFollowsSync);
}

TEST_F(MIDIBuffersTest, CaptureOverdubsAndPlaysBackOverTheWrap) {
    auto m = bench.make<B>();
    change(*m, B::idLength, 10.0);  // 441 samples
    EXPECT_EQ(block(*m, {ev(0x90, 60, 100, 5)}), (std::vector<Msg>{{0x90, 60, 100, 5}}));  // bypass
    change(*m, B::idMode, B::modeCapture);
    // Captured events come out twice: passed through and from the store, at the same offset.
    EXPECT_EQ(block(*m, {ev(0x92, 60, 100, 36)}), (std::vector<Msg>{{0x92, 60, 100, 36}, {0x92, 60, 100, 36}}));
    EXPECT_EQ(block(*m, {ev(0xB0, 7, 1, 2)}), (std::vector<Msg>{{0xB0, 7, 1, 2}, {0xB0, 7, 1, 2}}));
    for (int k = 2; k < 6; ++k) block(*m);
    // The block from 384 passes loop out 441: the held note ends at 57 (note-on velocity 0 on
    // channel 1), then the loop from 0 follows, its CC at 57 + 66. An event captured at exactly
    // 441 goes to loop in, so that it is played too.
    EXPECT_EQ(block(*m, {ev(0xC0, 3, 0, 57)}),
              (std::vector<Msg>{{0xC0, 3, 0, 57}, {0x90, 60, 0, 57}, {0xC0, 3, 0, 57}}));
    EXPECT_EQ(m->getPosition(), 7.0);
    change(*m, B::idMode, B::modePlayback);  // restarts at loop in; input is dropped
    EXPECT_EQ(block(*m, {ev(0x90, 1, 1, 0)}), (std::vector<Msg>{{0xC0, 3, 0, 0}, {0x92, 60, 100, 36}}));
    EXPECT_EQ(block(*m), (std::vector<Msg>{{0xB0, 7, 1, 2}}));
    EXPECT_EQ(m->storedCount(), 3u);
}

TEST_F(MIDIBuffersTest, SpeedScalesOffsetsAndSlowSpeedsStillMove) {
    auto m = bench.make<B>();
    change(*m, B::idMode, B::modeCapture);
    block(*m, {ev(0x90, 60, 100, 10), ev(0x80, 60, 0, 40)});
    change(*m, B::idSpeed, 2.0);
    change(*m, B::idMode, B::modePlayback);
    EXPECT_EQ(block(*m), (std::vector<Msg>{{0x90, 60, 100, 5}, {0x80, 60, 0, 20}}));
    EXPECT_EQ(m->getPosition(), 128.0);
    change(*m, B::idSpeed, 0.001);  // 0.064 positions per block
    for (int k = 0; k < 1000; ++k) block(*m);
    EXPECT_NEAR(m->getPosition(), 128.0 + 64.0, 1.0);
}

TEST_F(MIDIBuffersTest, ClearEndsHeldNotesOnChannelOne) {
    auto m = bench.make<B>();
    change(*m, B::idMode, B::modeCapture);
    block(*m, {ev(0x95, 64, 90, 0, 12.5f)});
    change(*m, B::idClear, 1.0);
    const std::vector<MIDIEvent> out = (block(*m), m->midiOut(0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(msgs(out), (std::vector<Msg>{{0x90, 64, 0, 0}}));
    EXPECT_EQ(out[0].detune, 12.5f);
    EXPECT_EQ(m->storedCount(), 0u);
    EXPECT_EQ(valueOf(*m, B::idClear), 1.0);
    bench.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(valueOf(*m, B::idClear), 0.0);
}

TEST_F(MIDIBuffersTest, AFullStorePassesEventsThroughAndSaysSo) {
    test::LogCapture log;
    auto m = bench.make<B>();
    change(*m, B::idLength, 300000.0);
    change(*m, B::idMode, B::modeCapture);
    std::vector<MIDIEvent> many;
    for (int k = 0; k < 64; ++k) many.push_back(ev(0xB0, 1, 1, k));
    for (size_t k = 0; k < B::storeCapacity / 64 + 1; ++k) runBlock(*m, {many});
    EXPECT_EQ(m->storedCount(), B::storeCapacity);
    runBlock(*m, {{ev(0xB0, 2, 2, 3)}});
    EXPECT_EQ(m->midiOut(0).size(), 1u);  // passed through, not stored
    bench.context.notifyNonGuiIdleListeners();
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("65 captured events"), std::string::npos) << errors[0];
}

TEST_F(MIDIBuffersTest, SyncedBufferRunsWithTheTransport) {
    auto m = bench.make<S>();
    // Without a source: 120 beats per minute, always.
    block(*m);
    EXPECT_DOUBLE_EQ(m->getPosition(), 64.0 / 44100 * 2);
    test::sync::FixedSource source;
    source.follow(*m);
    source.playAt(0.0, 120.0, 64, 44100);
    source.record().playing = 0;
    EXPECT_TRUE(block(*m, {ev(0x90, 60, 100, 3)}).empty());  // stopped: nothing, not even in Bypass
    change(*m, S::idMode, S::modeCapture);
    source.record().playing = 1;
    source.record().tempo = 60.0;
    EXPECT_EQ(block(*m, {ev(0x90, 60, 100, 32)}).size(), 2u);
    EXPECT_DOUBLE_EQ(m->getPosition(), 64.0 / 44100);  // from loop in, at the upstream tempo
    source.record().playing = 0;
    EXPECT_EQ(block(*m), (std::vector<Msg>{{0x90, 60, 0, 0}}));  // the stop ends the held note
    EXPECT_FALSE(m->isRunning());
    source.record().tempo = 0.0;
    source.record().playing = 1;
    block(*m);
    EXPECT_EQ(m->getPosition(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Take files

class MIDIBufferTakesTest : public MIDIBuffersTest {
protected:
    void SetUp() override {
        MIDIBuffersTest::SetUp();
        SKIP_WITHOUT("midicsv");
        takes::setWallClockForTesting([] { return std::time_t{1700000000}; });
        // Names from the network must lie in the audio folder.
        writeConfigString("Application.audioDir", folder.str());
    }
    void TearDown() override {
        writeConfigString("Application.audioDir", "");
        takes::setWallClockForTesting(nullptr);
        MIDIBuffersTest::TearDown();
    }
    // Presses "Save" and lets the idle side serve it; the path the pool was asked to load.
    template <class M>
    std::string save(Opened<M>& m, int32_t saveId) {
        const size_t before = rig.context.count(InstanceEvent::mediaFileLoad);
        change(m, saveId, 1.0);
        rig.context.notifyNonGuiIdleListeners();
        EXPECT_EQ(valueOf(m, saveId), 0.0);
        if (rig.context.count(InstanceEvent::mediaFileLoad) == before) return "";
        return rig.context.events.back().record.payload.text;
    }
    template <class M>
    void name(Opened<M>& m, const std::string& text) {
        m.executeCommand("/dorvel/x/filename_set", {stringArgument(text)});
    }
    std::unique_ptr<Opened<B>> captured() {
        auto m = rig.make<B>();
        change(*m, B::idMode, B::modeCapture);
        for (int k = 0; k < 93; ++k) runBlock(*m, {});
        // Sample 48000 is quarter note 2.0, tick 1920; blocks of 512 at 48000 Hz: block 93 offset 384.
        runBlock(*m, {{ev(0x91, 62, 80, 384)}});
        return m;
    }
    Bench rig{48000, 512};
};

TEST_F(MIDIBufferTakesTest, NumberedTakesAndWhatTheFileHolds) {
    auto m = captured();
    EXPECT_FALSE(m->getParameter(7)->isEditable());
    change(*m, 8, 1.0);  // "Create new file for each record"
    name(*m, file("take.mid"));
    EXPECT_TRUE(m->getParameter(7)->isEditable());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(save(*m, 7), file("take_000" + std::to_string(k) + ".mid"));
        EXPECT_EQ(m->getParameter(9)->getStringValue(), "000" + std::to_string(k + 1));
    }
    name(*m, file("other.mid"));
    EXPECT_EQ(save(*m, 7), file("other_0000.mid"));

    const auto lines = csvLines(file("take_0001.mid"));
    EXPECT_EQ(lines, (std::vector<std::string>{"0, 0, Header, 1, 1, 960", "1, 0, Start_track",
                                               "1, 0, Tempo, 500000", "1, 0, Time_signature, 4, 2, 24, 8",
                                               "1, 1920, Note_on_c, 1, 62, 80", "1, 1920, Note_on_c, 1, 62, 0",
                                               "1, 1920, End_track", "0, 0, End_of_file"}));
}

TEST_F(MIDIBufferTakesTest, NamesWithoutDotsStampsAndFormat) {
    auto m = captured();
    change(*m, 11, 0.0);  // type 0
    name(*m, file("song"));
    EXPECT_EQ(save(*m, 7), file("song"));
    EXPECT_EQ(csvLines(file("song")).front(), "0, 0, Header, 0, 1, 960");
    change(*m, 10, 1.0);  // never overwrite: the file exists now
    EXPECT_EQ(save(*m, 7), file("song_" + takes::timeStamp() + ".mid"));
    change(*m, 8, 1.0);
    EXPECT_EQ(save(*m, 7), file("song_0000.mid"));
    // A dot in a folder name is no extension.
    std::filesystem::create_directory(file("mix.old"));
    change(*m, 10, 0.0);
    name(*m, file("mix.old/song"));
    EXPECT_EQ(save(*m, 7), file("mix.old/song_0000.mid"));
}

TEST_F(MIDIBufferTakesTest, RefusedTakesLeaveFilesAndTheCounterAlone) {
    auto m = captured();
    change(*m, 8, 1.0);
    // Not a MIDI file: never replaced, whoever named it.
    std::ofstream(file("notes_0000.mid")) << "precious";
    name(*m, file("notes.mid"));
    EXPECT_EQ(save(*m, 7), "");
    EXPECT_EQ(test::readBytes(file("notes_0000.mid")), (std::vector<uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(m->getTake(), 0);
    EXPECT_EQ(rig.context.count(InstanceEvent::errorMessage), 1u);
    // A folder that does not exist.
    name(*m, file("missing/take.mid"));
    EXPECT_EQ(save(*m, 7), "");
    EXPECT_EQ(m->getTake(), 0);
    EXPECT_EQ(rig.context.count(InstanceEvent::errorMessage), 2u);
    // A MIDI file is replaced.
    name(*m, file("notes.mid"));
    std::filesystem::remove(file("notes_0000.mid"));
    EXPECT_EQ(save(*m, 7), file("notes_0000.mid"));
    EXPECT_EQ(save(*m, 7), file("notes_0001.mid"));
    m->getParameter(8)->setValue(false);
    m->parameterChanged(8, m->getParameter(8));
    name(*m, file("notes_0000.mid"));
    EXPECT_EQ(save(*m, 7), file("notes_0000.mid"));
    // A name from the network outside the audio folder is refused and leaves the last one.
    name(*m, file("../elsewhere.mid"));
    EXPECT_EQ(rig.context.count(InstanceEvent::errorMessage), 3u);
    EXPECT_EQ(save(*m, 7), file("notes_0000.mid"));
    // An empty name drops the request.
    auto synced = rig.make<S>();
    EXPECT_EQ(save(*synced, 6), "");
    std::vector<std::string> names;
    synced->getCommands(names);
    EXPECT_EQ(names.back(), "filename_set");
}

TEST_F(MIDIBufferTakesTest, SurviveALayoutRoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDIBuffer", {{0, 2.0}, {1, 500.0}, {5, 0.5}, {11, 0.0}});
    RoundTrip trip2;
    roundTrip(trip2, "com.quorel.MIDISyncedBuffer", {{0, 1.0}, {1, 16.0}, {3, 50.0}, {7, 1.0}});
}


// Saves polling the lock while the audio thread captures: each save holds a whole store.
TEST_F(MIDIBufferTakesTest, SavesWhileTheAudioThreadCaptures) {
    auto m = rig.make<B>();
    change(*m, B::idMode, B::modeCapture);
    change(*m, 8, 1.0);
    name(*m, file("busy.mid"));
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load()) runBlock(*m, {{ev(0x90, 60, 100, 1), ev(0x80, 60, 0, 2)}});
    });
    for (int k = 0; k < 5; ++k) EXPECT_EQ(save(*m, 7), file("busy_000" + std::to_string(k) + ".mid"));
    done.store(true);
    audio.join();
    EXPECT_EQ(m->getTake(), 5);
}

}  // namespace
}  // namespace quorel
