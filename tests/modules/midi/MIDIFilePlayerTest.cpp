#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/InstanceEvent.h"
#include "core/OSCCallback.h"
#include "modules/midi/MIDIFileLooper.h"
#include "modules/midi/MIDIFilePlayer.h"
#include "tests/modules/SyncHarness.h"
#include "tests/modules/midi/MIDIFileTestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midifiles;
using P = MIDIFilePlayer;
using L = MIDIFileLooper;

// 1024 / 44100 quarter notes per 512-sample block at 120 beats per minute.
constexpr uint32_t block = 512;

class MIDIFilePlayerTest : public FileFixture {
protected:
    void SetUp() override {
        FileFixture::SetUp();
        SKIP_WITHOUT("csvmidi");
    }
    template <class M>
    std::unique_ptr<Opened<M>> make(int32_t outputs, Bench& rig) {
        return rig.make<M>(outputs);
    }
    // A module whose file parameter names the file before the initial exchange, as a layout does.
    std::unique_ptr<Opened<P>> loadedFromLayout(int32_t outputs, const std::string& path) {
        auto module = std::make_unique<Opened<P>>(outputs);
        module->setContext(&bench.context);
        module->getParameter(P::idFilePath)->setValue(path);
        EXPECT_TRUE(module->init(&bench.context, &bench.settings));
        return module;
    }
    static void choose(Dorvel& m, int32_t id, const std::string& name) { changeAs(m, id, name); }
    // Blocks as the engine runs them: the block start, then the pull.
    template <class M>
    std::vector<Heard> run(Opened<M>& m, int blocks, uint32_t output = 0) {
        std::vector<Heard> heard;
        for (int k = 0; k < blocks; ++k) {
            m.broadcastSyncInfo();
            test::midi::runBlock(m, {});
            for (const MIDIEvent& e : m.midiOut(output)) heard.push_back({clock + e.sampleOffset, e.status, e.data1, e.data2});
            clock += m.getDSPInfo()->blockSize;
        }
        return heard;
    }
    // Blocks computed on a thread of their own until `edits` has run on this one; every event sent
    // passes `check`.
    template <class M, class Edits, class Check>
    void whileComputing(Opened<M>& m, Edits edits, Check check) {
        std::atomic<bool> done{false};
        std::thread audio([&] {
            while (!done.load()) {
                m.broadcastSyncInfo();
                m.midiOut(0).clear();
                m.process();
                for (const MIDIEvent& e : m.midiOut(0)) check(e);
            }
        });
        edits();
        done.store(true);
        audio.join();
    }
    std::string smallFile() {
        return pooled(written("a.mid", {{0.0, 0x90, 60, 100}, {0.01, 0x80, 60, 0}, {1.0, 0xB0, 1, 1}}));
    }
    static void command(Dorvel& m, const std::string& name, const OSCArgument& argument) {
        m.executeCommand("/dorvel/module/" + name, {argument});
    }

    Bench bench{44100, static_cast<int32_t>(block)};
    int64_t clock = 0;
};

TEST_F(MIDIFilePlayerTest, VariantsParametersAndInfo) {
    for (int32_t outputs : {1, 32, 64}) {
        auto m = make<P>(outputs, bench);
        EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIFilePlayer_" + std::to_string(outputs));
        EXPECT_EQ(m->getPortCount(portOutput, portMIDI), static_cast<uint32_t>(outputs));
        EXPECT_EQ(m->getFlags(), 111u);
        EXPECT_EQ(m->getInfoText(), "no info yet");
        EXPECT_FALSE(m->hasFile());  // "        None" names nothing
    }
    auto m = make<P>(1, bench);
    EXPECT_EQ(m->getParameter(P::idFileChoice)->getChoices(), std::vector<std::string>{"        None"});
    const std::string name = pooled(written("late.mid", {{0.0, 0x90, 60, 100}}));
    EXPECT_EQ(m->getParameter(P::idFileChoice)->getChoices(), (std::vector<std::string>{"        None", name}));
    // "Play" and "Home" turn on only with a full 1.
    edit(*m, P::idPlay, 0.99);
    EXPECT_FALSE(m->isPlaying());
    edit(*m, P::idPlay, 1.0);
    EXPECT_TRUE(m->isPlaying());

    std::vector<std::string> names;
    m->getCommands(names);
    EXPECT_EQ(names[names.size() - 2], "midifile_seek");
    EXPECT_EQ(names.back(), "position_set");
    std::string help;
    EXPECT_TRUE(m->getCommandHelp("position_set", help));
    EXPECT_EQ(help, "Seek to a specific position in PPQ or musical time :\n [float|string]");

    const std::string three = pooled(fromCSV("three.mid",
                                             "0, 0, Header, 1, 3, 480\n"
                                             "1, 0, Start_track\n1, 0, Tempo, 500000\n1, 15360, End_track\n"
                                             "2, 0, Start_track\n2, 0, Note_on_c, 0, 60, 100\n2, 10, End_track\n"
                                             "3, 0, Start_track\n3, 0, Note_on_c, 1, 62, 100\n3, 10, End_track\n"
                                             "0, 0, End_of_file\n"));
    choose(*m, P::idFileChoice, three);
    EXPECT_EQ(m->getInfoText(), "trks:3 bpm:120.00 4/4 ppq:0.00/32.00");
    choose(*m, P::idFileChoice, "        None");
    EXPECT_FALSE(m->hasFile());
}

// The offset rule: (block size - 1) x (t - block start) / span, truncated; t = block start is
// offset 0 of its block, t = block start + span belongs to the next block.
TEST_F(MIDIFilePlayerTest, EventsLandOnTheirSamples) {
    auto m = make<P>(1, bench);
    choose(*m, P::idFileChoice,
           pooled(written("notes.mid", {{0.0, 0x90, 60, 100}, {0.5, 0x80, 60, 0}, {1.0, 0xB0, 7, 90}, {2.0, 0xC0, 5, 0}})));
    change(*m, P::idPlay, 1.0);
    const std::vector<Heard> heard = run(*m, 100);
    EXPECT_EQ(heard, (std::vector<Heard>{{0, 0x90, 60, 100}, {11024, 0x80, 60, 0}, {22049, 0xB0, 7, 90}, {44099, 0xC0, 5, 0}}));
    const TransportInfo& record = m->getTransportInfo();
    EXPECT_EQ(record.playing, 1);
    EXPECT_DOUBLE_EQ(record.tempo, 120.0);
}

TEST_F(MIDIFilePlayerTest, OwnLoopWrapsWithoutClosingNotes) {
    auto m = make<P>(1, bench);
    choose(*m, P::idFileChoice,
           pooled(written("loop.mid",
                          {{0.0, 0x90, 60, 100}, {0.01, 0x80, 60, 0}, {7.99, 0x90, 64, 100}, {8.0, 0xB0, 7, 1}})));
    EXPECT_NE(m->getInfoText().find("/8.00"), std::string::npos) << m->getInfoText();
    change(*m, P::idLoopMode, 1.0);
    change(*m, P::idPlay, 1.0);
    run(*m, 344);
    // This block spans 8 (8 / span = 344.53125): the events before 8, then those from 0 counted
    // from the wrap offset trunc(511 x 0.53125) = 271. Note 64 is not closed by the wrap (the
    // writer ended it at the last event). The file holds times on its 960-tick grid: 7.98958 and
    // 0.0104167.
    const int64_t start = clock;
    const std::vector<Heard> wrap = run(*m, 1);
    EXPECT_EQ(wrap, (std::vector<Heard>{{start + 42, 0x90, 64, 100},
                                        {start + 271, 0xB0, 7, 1},
                                        {start + 271, 0x80, 64, 0},
                                        {start + 271, 0x90, 60, 100},
                                        {start + 500, 0x80, 60, 0}}));
    EXPECT_NEAR(m->getPosition(), 345 * 1024.0 / 44100 - 8, 1e-9);
}

TEST_F(MIDIFilePlayerTest, EndOfFileStopsClosesNotesAndResets) {
    auto m = make<P>(1, bench);
    choose(*m, P::idFileChoice,
           pooled(fromCSV("hang.mid", "0, 0, Header, 0, 1, 480\n1, 0, Start_track\n1, 480, Note_on_c, 2, 60, 100\n"
                                      "1, 3840, End_track\n0, 0, End_of_file\n")));
    change(*m, P::idResetAtEnd, 1.0);
    change(*m, P::idPlay, 1.0);
    const std::vector<Heard> heard = run(*m, 346);  // 8 / span = 344.53: the last bar ends in block 344
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (Heard{22049, 0x92, 60, 100}));
    EXPECT_EQ(heard[1], (Heard{345 * int64_t{block}, 0x92, 60, 0}));
    EXPECT_FALSE(m->isPlaying());
    EXPECT_EQ(m->getPosition(), 0.0);
    EXPECT_TRUE(m->takePositionReset());
    // The parameter follows in the block the file ends in.
    EXPECT_EQ(valueOf(*m, P::idPlay), 0.0);
    bench.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(valueOf(*m, P::idPlay), 0.0);
}

TEST_F(MIDIFilePlayerTest, TempoChangeActsForTheWholeBlock) {
    auto m = make<P>(1, bench);
    choose(*m, P::idFileChoice, pooled(written("tempo.mid", {{0.0, 0xB0, 1, 1}, {16.0, 0xB0, 1, 2}},
                                                {{0.0, 120.0}, {4.0, 60.0}})));
    command(*m, "position_set", floatArgument(3.99f));
    change(*m, P::idPlay, 1.0);
    const double from = m->getPosition();
    run(*m, 1);
    EXPECT_DOUBLE_EQ(m->getTransportInfo().tempo, 60.0);
    EXPECT_NEAR(m->getPosition() - from, 512.0 / 44100, 1e-12);
}

TEST_F(MIDIFilePlayerTest, SeeksAndPositionTexts) {
    auto m = make<P>(1, bench);
    choose(*m, P::idFileChoice, pooled(written("long.mid", {{0.0, 0x90, 60, 100}, {32.0, 0x80, 60, 0}})));
    struct Case {
        const char* text;
        double expected;  // -1: rejected
    };
    for (const Case& c : {Case{"3.2.60", 9.5}, Case{"3.5.0", -1}, Case{"3.1.120", -1}, Case{"1.1.0", 0.0},
                          Case{"x.y", -1}, Case{"", -1}}) {
        command(*m, "position_set", floatArgument(20.0f));
        command(*m, "position_set", stringArgument(c.text));
        EXPECT_EQ(m->getPosition(), c.expected < 0 ? 20.0 : c.expected) << c.text;
    }
    command(*m, "position_set", floatArgument(32.0f));  // not below the length: ignored
    EXPECT_EQ(m->getPosition(), 20.0);
    command(*m, "midifile_seek", floatArgument(0.5f));
    EXPECT_EQ(m->getPosition(), 16.0);
    command(*m, "midifile_seek", intArgument(0));  // not a float: ignored
    EXPECT_EQ(m->getPosition(), 16.0);

    // A seek closes the notes held at the next block's start.
    command(*m, "midifile_seek", floatArgument(0.0f));
    change(*m, P::idPlay, 1.0);
    run(*m, 2);
    change(*m, P::idHome, 1.0);
    EXPECT_TRUE(m->takeHomePressed());
    EXPECT_EQ(valueOf(*m, P::idHome), 0.0);
    const int64_t start = clock;
    EXPECT_EQ(run(*m, 1), (std::vector<Heard>{{start, 0x90, 60, 0}, {start, 0x90, 60, 100}}));
}

TEST_F(MIDIFilePlayerTest, UpstreamLoopClosesNotesAndWrapsToItsStart) {
    auto m = make<P>(1, bench);
    choose(*m, P::idFileChoice,
           pooled(written("up.mid", {{16.0, 0xB0, 1, 16}, {23.995, 0x90, 70, 100}, {30.0, 0xB0, 1, 30}})));
    test::sync::FixedSource source;
    source.follow(*m);
    change(*m, P::idFollowTransport, 1.0);
    source.playAt(23.99, 120.0, block, 44100);
    source.record().cycleActive = 1;
    source.record().cycleStartPos = 16.0;
    source.record().cycleEndPos = 24.0;
    source.broadcastSyncInfo();
    const std::vector<Heard> heard = run(*m, 1);
    // Loop point 24 lies 0.01 into the 0.02322-quarter-note block: wrap offset trunc(511 x 0.4307) = 220.
    // The note started before it in the same block (23.99479 on the file's grid) ends there.
    EXPECT_EQ(heard, (std::vector<Heard>{{105, 0x90, 70, 100}, {220, 0x90, 70, 0}, {220, 0xB0, 1, 16}}));
    EXPECT_TRUE(m->isPlaying());  // followed the upstream transport

    // Synced, a normalized seek does nothing; "position_set" sets the position the next block overwrites.
    command(*m, "midifile_seek", floatArgument(0.5f));
    EXPECT_EQ(m->getPosition(), 23.99);
    command(*m, "position_set", floatArgument(12.0f));
    EXPECT_EQ(m->getPosition(), 12.0);
    // The upstream stopping stops the player and ends what it holds; the parameter follows on the
    // idle side.
    source.playAt(23.99, 120.0, block, 44100);  // no loop now
    int64_t start = clock;
    EXPECT_EQ(run(*m, 1), (std::vector<Heard>{{start + 105, 0x90, 70, 100}}));
    source.record().playing = 0;
    start = clock;
    EXPECT_EQ(run(*m, 1), (std::vector<Heard>{{start, 0x90, 70, 0}}));
    EXPECT_FALSE(m->isPlaying());
    bench.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(valueOf(*m, P::idPlay), 0.0);
    EXPECT_FALSE(m->getParameter(P::idLoopMode)->isEditable());  // only while free running
}

TEST_F(MIDIFilePlayerTest, SeparateOutputsAndTheTrackLimit) {
    std::string csv = "0, 0, Header, 1, 33, 480\n";
    for (int t = 1; t <= 33; ++t)
        csv += std::to_string(t) + ", 0, Start_track\n" + std::to_string(t) + ", 0, Note_on_c, 0, " +
               std::to_string(30 + t) + ", 100\n" + std::to_string(t) + ", 480, End_track\n";
    csv += "0, 0, End_of_file\n";
    const std::string path = fromCSV("many.mid", csv);

    auto separate = loadedFromLayout(32, path);
    EXPECT_FALSE(separate->hasFile());
    EXPECT_EQ(separate->getParameter(P::idFilePath)->getStringValue(), "");
    ASSERT_EQ(bench.context.count(InstanceEvent::errorMessage), 1u);
    EXPECT_STREQ(bench.context.events.back().record.payload.text,
                 "MIDI file has 33 tracks and this dorvel can only process the first 32 channel(s). Please use the "
                 "Merged tracks dorvel");

    auto wide = loadedFromLayout(64, path);
    ASSERT_TRUE(wide->hasFile());
    change(*wide, P::idPlay, 1.0);
    wide->broadcastSyncInfo();
    test::midi::runBlock(*wide, {});
    for (uint32_t k = 0; k < 33; ++k) {
        ASSERT_EQ(wide->midiOut(k).size(), 1u) << k;
        EXPECT_EQ(wide->midiOut(k)[0].data1, 31 + k);
    }
    EXPECT_TRUE(wide->midiOut(33).empty());

    auto mergedPlayer = loadedFromLayout(1, path);
    ASSERT_TRUE(mergedPlayer->hasFile());
    change(*mergedPlayer, P::idPlay, 1.0);
    EXPECT_EQ(run(*mergedPlayer, 1).size(), 33u);
}

TEST_F(MIDIFilePlayerTest, SurvivesALayoutRoundTrip) {
    const std::string name = pooled(written("kept.mid", {{0.0, 0x90, 60, 100}, {4.0, 0x80, 60, 0}}));
    for (const char* type : {"com.quorel.MIDIFilePlayer_1", "com.quorel.MIDIFileLooper_1"}) {
        RoundTrip trip;
        Dorvel* loaded = trip.run(type, [&](Dorvel& m) {
            choose(m, m.getParameter(P::idFileChoice) != nullptr ? P::idFileChoice : L::idFile, name);
            change(m, 2, 2.0);  // "Speed" in both
        });
        ASSERT_NE(loaded, nullptr) << type;
        EXPECT_EQ(valueOf(*loaded, 2), 2.0);
        if (auto* player = dynamic_cast<P*>(loaded)) {
            EXPECT_TRUE(player->hasFile());
        }
        if (auto* looper = dynamic_cast<L*>(loaded)) {
            EXPECT_TRUE(looper->changePending());
        }
    }
    for (const char* type : {"com.quorel.MIDIFilePlayer_32", "com.quorel.MIDIFilePlayer_64"}) {
        RoundTrip trip;
        roundTrip(trip, type, {{P::idSpeed, 3.0}, {P::idLoopMode, 1.0}});
    }
}

// ---------------------------------------------------------------------------------------------
// Looper

class MIDIFileLooperTest : public MIDIFilePlayerTest {
protected:
    static constexpr double span = 1024.0 / 44100;
    std::string file16() { return pooled(written("16.mid", {{0.0, 0x90, 60, 100}, {16.0, 0x80, 60, 0}})); }
};

TEST_F(MIDIFileLooperTest, WrapOffsetScalesByTheBlockSize) {
    auto m = make<L>(1, bench);
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIFileLooper_1");
    EXPECT_EQ(m->getFlags(), 127u);
    // Length 3853 / 960: block 172 reaches the end 0.8488 of the way, so the events after the
    // wrap start at trunc(512 x 0.8488) = 434, while those before it scale by 511 (433).
    choose(*m, L::idFile, pooled(written("edge.mid", {{0.0, 0x90, 60, 100}, {3853.0 / 960, 0xB0, 1, 2}})));
    EXPECT_TRUE(m->changePending());
    run(*m, 172);
    const int64_t start = clock;
    EXPECT_EQ(run(*m, 1), (std::vector<Heard>{
                              {start + 433, 0xB0, 1, 2}, {start + 433, 0x80, 60, 0}, {start + 434, 0x90, 60, 100}}));
    EXPECT_NEAR(m->getPosition(), 173 * span - 3853.0 / 960, 1e-9);
}

TEST_F(MIDIFileLooperTest, KeepPositionOnlyWhereTheNewFileReaches) {
    auto m = make<L>(1, bench);
    const std::string f32 = pooled(written("32.mid", {{0.0, 0xB0, 1, 1}, {32.0, 0xB0, 1, 2}}));
    const std::string f16 = file16();
    const std::string f64 = pooled(written("64.mid", {{0.0, 0xB0, 1, 1}, {64.0, 0xB0, 1, 2}}));
    auto refs = [](const std::string& name) {
        return MediaPool::instance()->refCount(MediaPool::instance()->pathOfUniqueName(name));
    };
    change(*m, L::idKeepPosition, 1.0);
    choose(*m, L::idFile, f32);
    run(*m, 1292);
    const double thirty = m->getPosition();
    EXPECT_NEAR(thirty, 30.0, 0.03);
    choose(*m, L::idFile, f16);
    run(*m, 1);
    EXPECT_NEAR(m->getPosition(), span, 1e-12);  // 30 lies beyond 16: from 0
    run(*m, 645);
    const double fifteen = m->getPosition();
    choose(*m, L::idFile, f64);
    choose(*m, L::idFile, f32);  // a later choice replaces one not yet taken over
    choose(*m, L::idFile, f64);
    run(*m, 1);
    EXPECT_NEAR(m->getPosition(), fifteen + span, 1e-9);
    EXPECT_EQ(refs(f32), 1);  // still held by its replaced take-over, until the idle side runs
    bench.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(refs(f32), 0);
    EXPECT_EQ(refs(f16), 0);
    EXPECT_EQ(refs(f64), 1);

    // "        None" closes the held notes at the next block and silences the output.
    change(*m, L::idKeepPosition, 0.0);
    choose(*m, L::idFile, f16);
    run(*m, 1);
    choose(*m, L::idFile, "        None");
    const int64_t start = clock;
    EXPECT_EQ(run(*m, 3), (std::vector<Heard>{{start, 0x90, 60, 0}}));
}

TEST_F(MIDIFileLooperTest, FollowsTheUpstreamTempoAndRestartsAfterAStop) {
    auto m = make<L>(1, bench);
    choose(*m, L::idFile, file16());
    test::sync::FixedSource source;
    source.follow(*m);
    edit(*m, L::idSpeed, 4.0);  // ignored while synced
    source.playAt(100.0, 60.0, block, 44100);
    source.broadcastSyncInfo();
    EXPECT_EQ(run(*m, 2), (std::vector<Heard>{{0, 0x90, 60, 100}}));
    EXPECT_NEAR(m->getPosition(), span, 1e-12);  // the upstream tempo, not its position
    source.record().playing = 0;
    const int64_t start = clock;
    EXPECT_EQ(run(*m, 1), (std::vector<Heard>{{start, 0x90, 60, 0}}));
    EXPECT_EQ(m->getPosition(), 0.0);
    source.record().playing = 1;
    EXPECT_EQ(run(*m, 1).size(), 1u);  // from the file's start again
}

TEST_F(MIDIFileLooperTest, AModuleNotComputedTakesItsFileOverOnTheIdleSide) {
    auto m = make<L>(1, bench);
    m->setActive(false);
    choose(*m, L::idFile, file16());
    run(*m, 2);
    EXPECT_TRUE(m->changePending());
    bench.context.notifyNonGuiIdleListeners();
    EXPECT_FALSE(m->changePending());
    EXPECT_TRUE(m->hasFile());
}


// Another thread changes files, seeks and plays while the audio thread computes blocks: the block
// only try-locks, so nothing waits, and every event it sends belongs to one of the two files.
TEST_F(MIDIFilePlayerTest, FileChangesAndSeeksWhileTheAudioThreadPlays) {
    auto m = make<P>(1, bench);
    const std::string a = smallFile();
    const std::string b = pooled(written("b.mid", {{0.0, 0x90, 61, 100}, {0.02, 0x80, 61, 0}, {2.0, 0xB0, 2, 2}}));
    change(*m, P::idLoopMode, 1.0);
    whileComputing(
        *m,
        [&] {
            for (int k = 0; k < 200; ++k) {
                choose(*m, P::idFileChoice, k % 3 == 2 ? std::string("        None") : (k % 2 ? a : b));
                change(*m, P::idPlay, 1.0);
                command(*m, "midifile_seek", floatArgument(0.25f * (k % 4)));
                command(*m, "position_set", stringArgument("1.2.0"));
                if (k % 5 == 0) change(*m, P::idPlay, 0.0);
            }
        },
        [](const MIDIEvent& e) { EXPECT_TRUE(e.data1 == 60 || e.data1 == 61 || e.data1 <= 2); });
}

TEST_F(MIDIFileLooperTest, FileChangesWhileTheAudioThreadPlays) {
    auto m = make<L>(1, bench);
    const std::string a = smallFile();
    const std::string b = file16();
    whileComputing(
        *m,
        [&] {
            for (int k = 0; k < 200; ++k) {
                choose(*m, L::idFile, k % 3 == 2 ? std::string("        None") : (k % 2 ? a : b));
                change(*m, L::idKeepPosition, k % 2);
                bench.context.notifyNonGuiIdleListeners();
            }
        },
        [](const MIDIEvent& e) { EXPECT_TRUE(e.data1 == 60 || e.data1 <= 1); });
    bench.context.notifyNonGuiIdleListeners();
    m.reset();
    EXPECT_EQ(MediaPool::instance()->refCount(MediaPool::instance()->pathOfUniqueName(a)), 0);
    EXPECT_EQ(MediaPool::instance()->refCount(MediaPool::instance()->pathOfUniqueName(b)), 0);
}

}  // namespace
}  // namespace quorel
