// The step sequencer's saved forms: layout attributes (compressed bank, checksums, channel
// assignment with its byte-order test, playlist lines) and ".dmsd" sequence files, with the
// damaged and crafted inputs a layout, preset or file can carry.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

using harness::Bench;
using S = MIDIStepSequencer;

// Source and target modules share one bench. The bench is declared first because a and b are made
// from it, and reverse destruction order then lets it outlive both.
struct Two {
    Bench bench;
    std::unique_ptr<harness::Opened<S>> a = bench.make<S>();
    std::unique_ptr<harness::Opened<S>> b = bench.make<S>();
    // a's attributes into b, then b's postLoad.
    void carry() {
        std::vector<std::string> names;
        a->getAttributeNames(names);
        for (const std::string& name : names) b->setAttribute(name, a->getAttribute(name));
        b->postLoad();
    }
};

// Each step gets one cell that depends on q and step alone, so two modules filled this way hold
// equal banks. An even q + step gives a velocity, an odd one -1: sequence 2, step 0 sets note 14
// to 3, while sequence 1, step 2 sets note 33 to -1. The modulo keeps velocities within 1 to 127,
// which fits int8_t.
void fillBank(S& m) {
    for (int32_t q = 0; q < S::sequenceCount; ++q)
        for (int32_t step = 0; step < S::stepCount; ++step)
            m.setCell(q, step, (q * 7 + step * 13) % 128, static_cast<int8_t>((q + step) % 2 == 0 ? 1 + (q + step) % 127 : -1));
}

bool sameBank(const S& x, const S& y) {
    // Running q up to and including sequenceCount takes in the empty sequence behind the bank. The
    // used-note flags are compared beside the cells, so a load that restores cells but leaves
    // those flags stale fails here.
    for (int32_t q = 0; q <= S::sequenceCount; ++q)
        for (int32_t step = 0; step < S::stepCount; ++step)
            for (int32_t n = 0; n < S::noteCount; ++n)
                if (x.cell(q, step, n) != y.cell(q, step, n) || x.noteUsed(q, n) != y.noteUsed(q, n)) return false;
    return true;
}

// base64Encode returns the checksum that the matching Sum attribute carries; with sum left null it
// is dropped.
std::string encoded(const void* bytes, size_t length, int64_t* sum = nullptr) {
    std::string text;
    const int64_t s = base64Encode(bytes, length, text);
    if (sum != nullptr) *sum = s;
    return text;
}

TEST(MIDIStepSequencerStorage, AFullBankAndPlaylistSurviveTheLayoutForm) {
    Two two;
    fillBank(*two.a);
    for (int32_t c = 0; c < 16; ++c) two.a->setSequenceOfChannel(c, 63 - c);
    ASSERT_TRUE(two.a->resizePlayList(40));
    for (uint32_t i = 0; i < 40; ++i) {
        PlayListEvent event;
        for (int32_t c = 0; c < 16; ++c) event.seq[c] = static_cast<int32_t>((i + c) % 65);
        // Each BPM ends in .25, which a float holds exactly, and the step counts run through 1 to
        // 32 and wrap: event 31 has 32 steps, event 32 has 1.
        event.bpm = 60.25f + static_cast<float>(i);
        event.numSteps = static_cast<int32_t>(1 + i % 32);
        two.a->setPlayListEvent(i, event);
    }
    two.a->setPlayListStartEvent(3);
    two.a->setPlayListEndEvent(37);
    two.a->setDefaultBPM(99.5f);
    two.a->setDefaultNumSteps(12);
    two.a->preSave();
    EXPECT_EQ(two.a->getAttribute("sequencesCompressed"), "yes");
    std::vector<uint8_t> compressed(S::bankBytes);
    size_t count = 0;
    int64_t sum = 0;
    const std::string text = two.a->getAttribute("sequences");
    // The capacity is an upper bound taken from the text length. count receives the bytes really
    // decoded, and that number is what the size attribute must hold and what uncompress is given.
    std::vector<uint8_t> raw(base64DecodeCapacity(text.size()));
    ASSERT_TRUE(base64Decode(text, count, sum, raw.data(), raw.size()));
    EXPECT_EQ(two.a->getAttribute("sequencesCompressedSize"), std::to_string(count));
    EXPECT_EQ(two.a->getAttribute("sequencesSum"), std::to_string(sum));
    uLongf length = S::bankBytes;
    EXPECT_EQ(uncompress(compressed.data(), &length, raw.data(), count), Z_OK);
    EXPECT_EQ(length, S::bankBytes);
    EXPECT_EQ(two.a->getAttribute("playListSize"), "40");

    LogCapture log;
    two.carry();
    EXPECT_TRUE(log.texts("E:").empty());
    EXPECT_TRUE(sameBank(*two.a, *two.b));
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(two.b->sequenceOfChannel(c), 63 - c);
    ASSERT_EQ(two.b->playListSize(), 40u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(two.b->playListEvent(i), two.a->playListEvent(i)) << i;
    EXPECT_EQ(two.b->getPlayListStartEvent(), 3u);
    EXPECT_EQ(two.b->getPlayListEndEvent(), 37u);
    EXPECT_EQ(two.b->getDefaultBPM(), 99.5f);
    EXPECT_EQ(two.b->getDefaultNumSteps(), 12);
}

TEST(MIDIStepSequencerStorage, AFullBankSurvivesTheLayoutFileExactly) {
    Bench bench;
    auto reference = bench.make<S>();
    fillBank(*reference);
    harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.MidiStepSequencer", [](Dorvel& module) {
        auto& m = dynamic_cast<S&>(module);
        harness::change(m, S::idSteps, 16.0);
        fillBank(m);
        m.setSequenceOfChannel(7, 41);
        // A fatal assertion returns from the lambda alone, so the rest of the test would still
        // run. The resize comes first because the last event index exists only once the list is
        // this long.
        ASSERT_TRUE(m.resizePlayList(S::maxPlayListSize));
        PlayListEvent event = m.freshEvent();
        event.seq[3] = 17;
        event.bpm = 133.33f;
        m.setPlayListEvent(S::maxPlayListSize - 1, event);
        m.setPlayListEndEvent(S::maxPlayListSize - 1);
        m.prepareSave();  // what the document does before it writes the layout
    });
    auto* m = dynamic_cast<S*>(loaded);
    ASSERT_NE(m, nullptr);
    m->completeLoad();
    EXPECT_TRUE(sameBank(*m, *reference));
    EXPECT_EQ(m->sequenceOfChannel(7), 41);
    EXPECT_EQ(m->sequenceOfChannel(8), 8);
    ASSERT_EQ(m->playListSize(), S::maxPlayListSize);
    EXPECT_EQ(m->playListEvent(S::maxPlayListSize - 1).seq[3], 17);
    // 133.33 has no exact float form, so equality here needs a saved text with enough digits to
    // give back the same float.
    EXPECT_EQ(m->playListEvent(S::maxPlayListSize - 1).bpm, 133.33f);
    EXPECT_EQ(m->getPlayListEndEvent(), S::maxPlayListSize - 1);
    // The loaded "Steps" is what plays: 16 steps announce 2/4.
    m->setPlaying(true);
    m->broadcastSyncInfo();
    EXPECT_EQ(m->getTransportInfo().timeSigNumerator, 2);
}

TEST(MIDIStepSequencerStorage, PlaylistLinesAndTheirShortForms) {
    Two two;
    two.a->preSave();
    const std::string lines = two.a->getAttribute("playList");
    // A line has eighteen fields: sixteen sequences, BPM and step count. A fresh event holds 64,
    // the empty sequence, on all channels. The + 1 keeps the newline in the comparison.
    EXPECT_EQ(lines.substr(0, lines.find('\n') + 1), "64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,64,120.0,32\n");

    two.b->setAttribute("playListSize", "2");
    // The first line stops after three fields, and its last value fills the rest: channels 4 to
    // 16, the BPM and the step count all become 3. The carriage return must not disturb that
    // number, and the second line must be read without a closing newline.
    two.b->setAttribute("playList", "1,2,3\r\n5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,90.5,8");
    two.b->postLoad();
    PlayListEvent shortLine = two.b->playListEvent(0);
    EXPECT_EQ(shortLine.seq[0], 1);
    EXPECT_EQ(shortLine.seq[2], 3);
    EXPECT_EQ(shortLine.seq[15], 3);
    EXPECT_EQ(shortLine.bpm, 3.0f);
    EXPECT_EQ(shortLine.numSteps, 3);
    EXPECT_EQ(two.b->playListEvent(1).bpm, 90.5f);
    EXPECT_EQ(two.b->playListEvent(1).numSteps, 8);
}

TEST(MIDIStepSequencerStorage, BoundsDefaultsAndRefusedSizes) {
    struct Case {
        const char* size;
        const char* start;
        const char* end;
        uint32_t wantSize, wantStart, wantEnd;
    };
    // A size that is zero, negative, too large or beyond 32 bits leaves the list at its initial 16
    // events. Start and end are then checked against the size in force: with 4 events, start 7
    // falls back to 0 and end 9 to the last index 3; with "0" refused, 30 and 40 become 0 and 15.
    // Indexes within range stay as given, such as 19 of 20.
    const std::vector<Case> cases{
        {"4", "7", "9", 4, 0, 3},       {"20", "2", "19", 20, 2, 19},     {"-3", "1", "2", 16, 1, 2},
        {"99999999999", "1", "2", 16, 1, 2}, {"0", "30", "40", 16, 0, 15}, {"1025", "1", "1", 16, 1, 1}};
    for (const Case& c : cases) {
        Bench bench;
        auto m = bench.make<S>();
        LogCapture log;
        m->setAttribute("playListSize", c.size);
        m->setAttribute("playListStartEvent", c.start);
        m->setAttribute("playListEndEvent", c.end);
        m->setAttribute("playList", "");
        m->postLoad();
        EXPECT_EQ(m->playListSize(), c.wantSize) << c.size;
        EXPECT_EQ(m->getPlayListStartEvent(), c.wantStart) << c.size;
        EXPECT_EQ(m->getPlayListEndEvent(), c.wantEnd) << c.size;
    }
    Bench bench;
    auto m = bench.make<S>();
    LogCapture log;
    // The default BPM is parsed even though no "playList" is set here. Unreadable text leaves 120
    // in place and logs one line, matched character by character.
    m->setAttribute("defaultBPM", "fast");
    m->postLoad();
    EXPECT_EQ(m->getDefaultBPM(), 120.0f);
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"Dorvel MIDI SEquencer default bpm read error!!"});
    // Without "playList" every attribute is dropped.
    std::vector<std::string> names;
    m->getAttributeNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(MIDIStepSequencerStorage, UncompressedBanksAndOtherByteOrders) {
    Bench bench;
    auto m = bench.make<S>();
    std::vector<int8_t> bank(S::bankBytes, 0);
    // Cells are single bytes ordered by sequence, step, then note, so this is sequence 5, step 3,
    // note 77, which lies 461 bytes into its sequence.
    bank[5 * S::sequenceBytes + 3 * 128 + 77] = 42;
    int64_t sum = 0;
    m->setAttribute("sequences", encoded(bank.data(), bank.size(), &sum));
    m->setAttribute("sequencesSum", std::to_string(sum));
    // Values 1 .. 16 written big-endian; a layout test takes any value of 64 or more as that sign.
    uint8_t playing[64] = {};
    // The low byte goes last. A little-endian host reads the first entry, 00 00 00 01, as
    // 16777216; that is far above 63, so the values are taken as reversed and swapped back to 1 to
    // 16.
    for (int c = 0; c < 16; ++c) playing[4 * c + 3] = static_cast<uint8_t>(c + 1);
    m->setAttribute("seqsPlaying", encoded(playing, sizeof playing, &sum));
    m->setAttribute("seqsPlayingSum", std::to_string(sum));
    m->setAttribute("playList", "");
    LogCapture log;
    m->postLoad();
    EXPECT_TRUE(log.texts("E:").empty());
    EXPECT_EQ(m->cell(5, 3, 77), 42);
    EXPECT_TRUE(m->noteUsed(5, 77));
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(m->sequenceOfChannel(c), c + 1);
    // All zero loads unchanged.
    std::memset(playing, 0, sizeof playing);
    m->setAttribute("seqsPlaying", encoded(playing, sizeof playing, &sum));
    m->setAttribute("seqsPlayingSum", std::to_string(sum));
    m->postLoad();
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(m->sequenceOfChannel(c), 0);
}

TEST(MIDIStepSequencerStorage, DamagedAttributesAreLoggedAndBounded) {
    // An empty string in a case means that the attribute is not set at all. errors is the exact
    // number of "E:" lines, so an extra message fails as surely as a lost one.
    struct Case {
        const char* what;
        std::string sequences, compressed, size, sum, seqsPlaying;
        bool bankEmpty;
        size_t errors;
    };
    std::vector<uint8_t> zlibBank(compressBound(S::bankBytes));
    std::vector<int8_t> bank(S::bankBytes, 9);
    uLongf zlibLength = zlibBank.size();
    compress(zlibBank.data(), &zlibLength, reinterpret_cast<const Bytef*>(bank.data()), bank.size());
    int64_t zlibSum = 0;
    const std::string zlibText = encoded(zlibBank.data(), zlibLength, &zlibSum);
    const std::string cut = encoded(zlibBank.data(), zlibLength / 2);
    std::vector<int8_t> huge(S::bankBytes + 5000, 3);
    int32_t outside[16];
    // 70000 is 0x00011170 and its reversal 0x70110100, so neither byte order brings it into the
    // bank. It also marks the whole array as reversed, which turns each 2 into 33554432; the loop
    // at the end demands a usable sequence on every channel regardless.
    for (int c = 0; c < 16; ++c) outside[c] = c == 4 ? 70000 : 2;  // still outside after reversal
    // The cases separate two outcomes. A wrong checksum is logged but the decoded bank is kept,
    // and a raw bank that is too long still delivers cells. A stream that cannot be inflated, or a
    // compressed size that is negative, too large or smaller than the data, leaves the bank empty.
    const std::vector<Case> cases{
        {"good", zlibText, "yes", std::to_string(zlibLength), std::to_string(zlibSum), "", false, 0},
        {"wrong sum", zlibText, "yes", std::to_string(zlibLength), "12", "", false, 1},
        {"cut zlib", cut, "yes", std::to_string(zlibLength / 2), "0", "", true, 2},
        {"size beyond any bank", zlibText, "yes", "999999999999", std::to_string(zlibSum), "", true, 1},
        {"negative size", zlibText, "yes", "-4", std::to_string(zlibSum), "", true, 1},
        {"text longer than size", zlibText, "yes", "10", std::to_string(zlibSum), "", true, 2},
        {"raw bank too long", encoded(huge.data(), huge.size()), "", "", "0", "", false, 1},
        {"not base64", "@@@@", "", "", "0", "", true, 1},
        {"channel outside bank", "", "", "", "", encoded(outside, sizeof outside), true, 1},
    };
    for (const Case& c : cases) {
        Bench bench;
        auto m = bench.make<S>();
        // This marker tells a cleared bank from an untouched one: after a failed compressed load
        // it must read 0, not 5. Sequence 1 has no marker, so a nonzero cell there can come only
        // from the attribute.
        m->setCell(0, 0, 1, 5);
        if (!c.sequences.empty()) m->setAttribute("sequences", c.sequences);
        if (!c.compressed.empty()) m->setAttribute("sequencesCompressed", c.compressed);
        if (!c.size.empty()) m->setAttribute("sequencesCompressedSize", c.size);
        if (!c.sum.empty()) m->setAttribute("sequencesSum", c.sum);
        if (!c.seqsPlaying.empty()) m->setAttribute("seqsPlaying", c.seqsPlaying);
        m->setAttribute("playList", "");
        LogCapture log;
        m->postLoad();
        EXPECT_EQ(log.texts("E:").size(), c.errors) << c.what;
        if (c.bankEmpty && !c.sequences.empty() && c.compressed == "yes") {
            EXPECT_EQ(m->cell(0, 0, 1), 0) << c.what;
        }
        if (!c.bankEmpty) {
            EXPECT_NE(m->cell(1, 0, 0), 0) << c.what;
        }
        for (int32_t ch = 0; ch < 16; ++ch) {
            EXPECT_GE(m->sequenceOfChannel(ch), 0) << c.what;
            EXPECT_LT(m->sequenceOfChannel(ch), 64) << c.what;
        }
    }
}

TEST(MIDIStepSequencerStorage, SequenceFilesRoundTripAndTellTheirFailures) {
    TempFolder folder;
    Two two;
    fillBank(*two.a);
    for (int32_t c = 0; c < 16; ++c) two.a->setSequenceOfChannel(c, c * 3);
    std::string error;
    const std::string path = folder.file("bank.dmsd");
    ASSERT_TRUE(two.a->saveSequenceFile(path, error)) << error;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<size_t>(in.tellg()), S::sequenceFileBytes);
    ASSERT_TRUE(two.b->loadSequenceFile(path, error)) << error;
    EXPECT_TRUE(sameBank(*two.a, *two.b));
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(two.b->sequenceOfChannel(c), c * 3);

    // Byte-reversed values load as native ones; the file test only reverses values above 64.
    std::vector<uint8_t> bytes(S::sequenceFileBytes, 0);
    // The sixteen channel values follow the bank, four bytes each. Channel 1 is stored as 00 00 00
    // 0A, which a little-endian host reads as 167772160, well above 64.
    for (int c = 0; c < 16; ++c) bytes[S::bankBytes + 4 * c + 3] = static_cast<uint8_t>(10 + c);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(folder.file("reversed.dmsd"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(two.b->loadSequenceFile(folder.file("reversed.dmsd"), error));
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(two.b->sequenceOfChannel(c), 10 + c);

    // A short file fills what it covers.
    Bench bench;
    auto m = bench.make<S>();
    // The two bytes written below reach notes 0 and 1 of the first step. This cell lies beyond
    // them and must keep its 7, just as the channels keep their initial sequences, and the load
    // still reports success.
    m->setCell(10, 0, 0, 7);
    std::ofstream(folder.file("short.dmsd"), std::ios::binary).write("\x05\x06", 2);
    ASSERT_TRUE(m->loadSequenceFile(folder.file("short.dmsd"), error));
    EXPECT_EQ(m->cell(0, 0, 0), 5);
    EXPECT_EQ(m->cell(0, 0, 1), 6);
    EXPECT_EQ(m->cell(10, 0, 0), 7);
    EXPECT_EQ(m->sequenceOfChannel(3), 3);

    EXPECT_FALSE(m->loadSequenceFile(folder.file("missing.dmsd"), error));
    EXPECT_EQ(error, "Midi Sequencer loading error : Unable to load " + folder.file("missing.dmsd"));
    EXPECT_FALSE(m->saveSequenceFile(folder.file("no/such/folder.dmsd"), error));
    EXPECT_NE(error.find("Unable to save"), std::string::npos);
    // Loading and saving hand their failure back in the string; the event is posted by
    // reportError. A count of exactly one shows that the two failures above posted nothing
    // themselves.
    m->reportError(error);
    ASSERT_EQ(bench.context.count(InstanceEvent::errorMessage), 1u);
}

}  // namespace
}  // namespace quorel::test
