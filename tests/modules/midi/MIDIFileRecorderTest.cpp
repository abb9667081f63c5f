/*
 * Records scripted notes with the file recorder and checks the written files, their names and the
 * events posted to the context. A linked source module plays the notes that run() queues, and
 * run() advances the recorder by hand, one clock tick per block. Ending a take needs two steps,
 * switching the parameter off and then handling the command the recorder posted, and stop() does
 * both. Wall clock and transport are scripted too, so time stamps and bar lines are predictable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/InstanceEvent.h"
#include "modules/midi/MIDIFileRecorder.h"
#include "modules/midi/shared/TakeFiles.h"
#include "tests/modules/SyncHarness.h"
#include "tests/modules/midi/MIDIFileTestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using test::midifiles::FileFixture;
using R = MIDIFileRecorder;
using test::PortCounts;
using test::TestModule;

// 44100 Hz, blocks of 512: a quarter note is 22050 samples at 120 beats per minute.
class MIDIFileRecorderTest : public FileFixture {
protected:
    // The recorder is made and linked only after the source has been initialised. A skip leaves
    // both pointers null, and TearDown still runs then.
    void SetUp() override {
        FileFixture::SetUp();
        SKIP_WITHOUT("midicsv");
        // A fixed time lets a test build the expected stamped file name with takes::timeStamp()
        // and get the same text as the recorder.
        takes::setWallClockForTesting([] { return std::time_t{1700000000}; });
        source = std::make_unique<TestModule>(PortCounts{0, 0, 0, 1});
        source->setContext(&bench.context);
        ASSERT_TRUE(source->init(&bench.context, &bench.settings));
        // Hands over the queued notes and empties the queue, so that no note sounds again in the
        // next block.
        source->onProcess = [this](TestModule& m) {
            m.midiOut(0) = next;
            next.clear();
        };
        recorder = bench.make<R>();
        link(*source, 0, *recorder, 0);
    }
    void TearDown() override {
        // The clock override outlives the fixture, so it has to be taken back before other tests
        // run. The recorder goes next, while the source it is linked to still exists.
        takes::setWallClockForTesting(nullptr);
        recorder.reset();
        FileFixture::TearDown();
    }
    // Blocks as the engine runs them; events at absolute sample positions from the first block.
    void run(int blocks, const std::vector<std::pair<int64_t, uint8_t>>& notes = {}) {
        // Turns absolute positions into block offsets: 22050 falls in the block starting at 22016,
        // at offset 34. A position outside the blocks run here is dropped silently. The tick
        // carries the position of the block's end, because cycle moves on first.
        for (int k = 0; k < blocks; ++k) {
            for (auto [at, key] : notes)
                if (at >= cycle && at < cycle + 512)
                    next.push_back(test::midi::ev(0x90, key, 100, static_cast<int32_t>(at - cycle)));
            cycle += 512;
            recorder->clockTick(cycle, ClockListener::postClockPhase);
        }
    }
    // "Stop", then what the instance does with the command the module posted itself.
    void stop() {
        // The command must be the newest event in the context. A failed assertion leaves only this
        // helper, not the calling test.
        change(*recorder, R::idRecording, 0.0);
        const auto& last = bench.context.events.back();
        ASSERT_EQ(last.kind, InstanceEvent::moduleCommand);
        EXPECT_STREQ(last.record.payload.texts.text1, "DMFR_endRecording");
        recorder->handleCommand(last.record.payload.texts.text1, "");
    }
    void named(const std::string& path) { changeAs(*recorder, R::idFile, path); }

    // Declared first and so destroyed last, since source and recorder are given pointers to its
    // context and settings.
    Bench bench{44100, 512};
    std::unique_ptr<TestModule> source;
    std::unique_ptr<Opened<R>> recorder;
    std::vector<MIDIEvent> next;
    // Never goes back between takes, so {cycle, key} in a call of run() means the first sample of
    // the next block.
    int64_t cycle = 0;
};

TEST_F(MIDIFileRecorderTest, UnsyncedTakeTimesAtOneHundredTwenty) {
    EXPECT_FALSE(recorder->getParameter(R::idRecording)->isEditable());
    EXPECT_EQ(recorder->getFlags() & (Dorvel::flagFollowsSync | Dorvel::flagRandomizeParameters),
              Dorvel::flagFollowsSync);
    named(file("take.mid"));
    EXPECT_TRUE(recorder->getParameter(R::idRecording)->isEditable());
    change(*recorder, R::idRecording, 1.0);
    EXPECT_TRUE(recorder->isRecording());
    // 100 blocks last 51200 samples, about 2.32 quarter notes, yet the held notes and the track
    // end at tick 960, the time of the last event, not at the stop.
    run(100, {{0, 60}, {22050, 62}});
    bench.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(recorder->getParameter(R::idElapsed)->getStringValue(), R::elapsedText(recorder->getRecordingPosition()));
    stop();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(csvLines(file("take.mid")),
              (std::vector<std::string>{"0, 0, Header, 1, 1, 960", "1, 0, Start_track", "1, 0, Note_on_c, 0, 60, 100",
                                        "1, 0, Tempo, 500000", "1, 0, Time_signature, 4, 2, 24, 8",
                                        "1, 960, Note_on_c, 0, 62, 100", "1, 960, Note_on_c, 0, 60, 0",
                                        "1, 960, Note_on_c, 0, 62, 0", "1, 960, End_track", "0, 0, End_of_file"}));
}

TEST_F(MIDIFileRecorderTest, ElapsedTimeTexts) {
    struct Case {
        double quarters;
        const char* text;
    };
    // Bar and beat count from 1, with four beats to a bar and 120 ticks to a beat, truncated: 5.5
    // is one bar, one beat and 60 ticks; 0.999 x 120 = 119.88 gives 119.
    for (const Case& c : {Case{0.0, "1.01.000"}, Case{5.5, "2.02.060"}, Case{3.999, "1.04.119"}, Case{16.0, "5.01.000"}})
        EXPECT_EQ(R::elapsedText(c.quarters), c.text) << c.quarters;
}

TEST_F(MIDIFileRecorderTest, NumberedTakesStampsAndThePool) {
    change(*recorder, R::idNewFile, 1.0);
    change(*recorder, R::idAddToPool, 1.0);
    named(file("take.mid"));
    for (int k = 1; k <= 3; ++k) {
        change(*recorder, R::idRecording, 1.0);
        // The take number is already shown when recording starts, before anything is written.
        EXPECT_EQ(recorder->getParameter(R::idCurrentTake)->getStringValue(), "000" + std::to_string(k));
        run(2, {{cycle, 60}});
        stop();
        EXPECT_EQ(recorder->lastWritten(), file("take_000" + std::to_string(k) + ".mid"));
        EXPECT_EQ(bench.context.count(InstanceEvent::mediaFileLoad), static_cast<size_t>(k));
        // Searched from the back, as the newest load event need not be the last event of all.
        for (auto it = bench.context.events.rbegin(); it != bench.context.events.rend(); ++it)
            if (it->kind == InstanceEvent::mediaFileLoad) {
                EXPECT_STREQ(it->record.payload.text, recorder->lastWritten().c_str());
                break;
            }
    }
    change(*recorder, R::idNewFile, 0.0);
    change(*recorder, R::idNeverOverwrite, 1.0);
    // The temporary stream closes at the end of the statement, so the file exists before the take
    // starts and the recorder has to turn to a stamped name. The take holds no notes and is
    // written all the same.
    std::ofstream(file("take.mid")) << "MThd";
    change(*recorder, R::idRecording, 1.0);
    run(1);
    stop();
    EXPECT_EQ(recorder->lastWritten(), file("take_" + takes::timeStamp() + ".mid"));
    // A name without extension gets ".mid", and the numbering starts at 0001 again for the new
    // name.
    named(file("song"));
    change(*recorder, R::idNewFile, 1.0);
    change(*recorder, R::idRecording, 1.0);
    run(1);
    stop();
    EXPECT_EQ(recorder->lastWritten(), file("song_0001.mid"));
}

TEST_F(MIDIFileRecorderTest, RefusedTakesAndStartsThatEndAnUnwrittenTake) {
    change(*recorder, R::idNewFile, 1.0);
    // The numbered name is taken by a file with other content. The take is refused with one error
    // message and the 8 bytes stay as they were.
    std::ofstream(file("keep_0001.mid")) << "not midi";
    named(file("keep.mid"));
    change(*recorder, R::idRecording, 1.0);
    run(1, {{cycle, 60}});
    stop();
    EXPECT_EQ(recorder->lastWritten(), "");
    EXPECT_EQ(bench.context.count(InstanceEvent::errorMessage), 1u);
    EXPECT_EQ(test::readBytes(file("keep_0001.mid")).size(), 8u);
    // A start before the end was served writes the running take first (the number came back).
    std::filesystem::remove(file("keep_0001.mid"));
    change(*recorder, R::idRecording, 1.0);
    run(1, {{cycle, 61}});
    // Off and on again without stop(), so the posted command is still unhandled when the second
    // start comes.
    changeAs(*recorder, R::idRecording, false);
    changeAs(*recorder, R::idRecording, true);
    EXPECT_EQ(recorder->lastWritten(), file("keep_0001.mid"));
    EXPECT_TRUE(recorder->isRecording());
    // Muted: nothing is recorded, also while "Recording" is on.
    recorder->setMode(Dorvel::modeMute, false);
    run(4, {{cycle, 62}});
    EXPECT_EQ(recorder->getRecordingPosition(), 0.0);
}

TEST_F(MIDIFileRecorderTest, SyncedTakeStartsAtABarLineWithTheSourcesTempo) {
    test::sync::FixedSource sync;
    sync.follow(*recorder);
    named(file("synced.mid"));
    // 3/4 at 90 beats per minute; the block is 0.01741 quarter notes long.
    auto at = [&](double ppq) {
        sync.playAt(ppq, 90.0, 512, 44100);
        TransportInfo& r = sync.record();
        r.timeSigNumerator = 3;
        // Start of the 3/4 bar that holds ppq: 0 for 2.99, 3 for 3.01.
        r.barStartPos = std::floor(ppq / 3.0) * 3.0;
    };
    // 90 beats per minute are 1.5 quarter notes per second.
    const double span = 512.0 / 44100 * 1.5;
    // While synced this only arms the recorder; the take begins in the block that reaches a bar
    // line with the transport playing.
    change(*recorder, R::idRecording, 1.0);
    EXPECT_FALSE(recorder->isRecording());
    at(0.0);
    sync.record().playing = 0;
    run(1);
    EXPECT_FALSE(recorder->isRecording());  // on a bar line, but the transport is stopped
    at(2.9);
    run(1);
    EXPECT_FALSE(recorder->isRecording());  // 2.9 + span does not reach 3
    at(2.99);
    // An event before the bar line is not part of the take; the one after is at 0.0034.
    run(1, {{cycle + 100, 60}, {cycle + 500, 62}});
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_NEAR(recorder->getRecordingPosition(), 2.99 + span - 3.0, 1e-9);
    double ppq = 2.99 + span;
    // About 7 quarter notes, so the take runs on across further bar lines.
    for (int k = 0; k < 400; ++k) {
        at(ppq);
        run(1);
        ppq += span;
    }
    stop();
    const auto lines = csvLines(file("synced.mid"));
    // Guards the fixed indices below.
    ASSERT_GE(lines.size(), 6u);
    // 60000000 / 90 = 666666.67 microseconds per quarter note, truncated.
    EXPECT_EQ(lines[2], "1, 0, Tempo, 666666");
    EXPECT_EQ(lines[3], "1, 0, Time_signature, 3, 2, 24, 8");
    EXPECT_EQ(lines[4].substr(0, 19), "1, 7, Note_on_c, 0,");  // 500 / 512 x span - 0.01: tick 7
    // The tempo of an unsynced take must not appear next to the source's.
    for (const std::string& line : lines) EXPECT_EQ(line.find("Tempo, 500000"), std::string::npos) << line;
}

TEST_F(MIDIFileRecorderTest, SurvivesALayoutRoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDIFileRecorder", {{R::idNewFile, 1.0}, {R::idTypeOne, 0.0}, {R::idSaveFilename, 1.0}});
}

}  // namespace
}  // namespace quorel
