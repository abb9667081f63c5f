// The effect record and the property answers of every build, made in process with the
// application's start-up replaced by a counting stand-in.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/BuildIdentity.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/PluginEntry.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/LogCapture.h"

namespace {

using quorel::test::FakeVstHost;
using quorel::test::ScopedFakeVstHost;

// The hooks are handed over as bare function addresses, so the counts and the scripted result have
// to be static. They outlive each test, and SetUp must reset them.
struct AppHooks {
    static inline int starts = 0;
    static inline int stops = 0;
    static inline bool result = true;
    // Counts before it answers, so a start that is told to fail still raises the count.
    static bool start() {
        ++starts;
        return result;
    }
    static void stop() { ++stops; }
};

class EffectRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppHooks::starts = AppHooks::stops = 0;
        AppHooks::result = true;
        DorvelVSTPlugin::setApplicationHooks(&AppHooks::start, &AppHooks::stop);
    }
    // From here on a stop no longer reaches the counters, so every test closes its effects inside
    // its own body.
    void TearDown() override { DorvelVSTPlugin::setApplicationHooks(nullptr, nullptr); }

    static AEffect* make(const BuildIdentity& identity) { return createDorvelEffect(FakeVstHost::callback, identity); }
    // Goes through the function pointer in the record itself, as a host would. The float argument
    // is 0 in every call made here.
    static VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }
    // The object goes away with this call and the object count drops, so the pointer must not be
    // used afterwards.
    static void close(AEffect* e) { dispatch(e, effClose); }

    quorel::test::LogCapture log;
    ScopedFakeVstHost host;
};

TEST_F(EffectRecordTest, EveryBuildFillsItsRecord) {
    // Each pass closes its effect before the next one opens. That is why the object count at the
    // end of the pass can be compared with 0 for every build.
    for (const BuildIdentity& identity : allBuildIdentities) {
        SCOPED_TRACE(std::string(identity.effectName()));
        AEffect* e = make(identity);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, fourCharCode('V', 's', 't', 'P'));
        EXPECT_EQ(e->numPrograms, 0);
        EXPECT_EQ(e->numParams, 512);
        EXPECT_EQ(e->numInputs, identity.channels);
        EXPECT_EQ(e->numOutputs, identity.channels);
        EXPECT_EQ(e->uniqueID, identity.uniqueId);
        EXPECT_EQ(e->version, 1);
        EXPECT_EQ(e->initialDelay, 0);
        EXPECT_EQ(e->ioRatio, 1.0f);
        // Masking first means the three flags must all be set while other bits stay free. The
        // synth and editor bits are checked on their own below.
        const VstInt32 always = effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks;
        EXPECT_EQ(e->flags & always, always);
        EXPECT_EQ((e->flags & effFlagsIsSynth) != 0, identity.instrument);
        EXPECT_EQ(e->flags & effFlagsHasEditor, 0) << "no editor in this build";
        EXPECT_NE(e->processReplacing, nullptr);
        EXPECT_NE(e->processDoubleReplacing, nullptr);

        // One byte more than the longest allowed text, and zeroed, so even a name of full length
        // ends in a terminator.
        char name[kVstMaxEffectNameLen + 1] = {};
        EXPECT_EQ(dispatch(e, effGetEffectName, 0, 0, name), 1);
        EXPECT_EQ(std::string(name), identity.effectName());
        char vendor[kVstMaxVendorStrLen + 1] = {};
        EXPECT_EQ(dispatch(e, effGetVendorString, 0, 0, vendor), 1);
        EXPECT_STREQ(vendor, "Quorel");
        EXPECT_EQ(dispatch(e, effGetVendorVersion), 9767);
        EXPECT_EQ(dispatch(e, effGetVstVersion), 2400);

        // One record serves all the pin queries. Indices count from 0 but labels from 1, so input
        // 0 reads "In 1" and output 1 reads "Out 2". Only the first pin of the pair carries the
        // stereo flag.
        VstPinProperties pin{};
        EXPECT_EQ(dispatch(e, effGetInputProperties, 0, 0, &pin), 1);
        EXPECT_STREQ(pin.label, "In 1");
        EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
        EXPECT_EQ(dispatch(e, effGetOutputProperties, 1, 0, &pin), 1);
        EXPECT_STREQ(pin.label, "Out 2");
        EXPECT_EQ(pin.flags, kVstPinIsActive);
        // Valid pins run from 0 to channels - 1, so the channel count itself is the first refused
        // index: with 2 channels, index 2 answers 0.
        EXPECT_EQ(dispatch(e, effGetInputProperties, identity.channels, 0, &pin), 0);
        EXPECT_EQ(dispatch(e, effGetOutputProperties, identity.channels, 0, &pin), 0);

        VstSpeakerArrangement* in = nullptr;
        VstSpeakerArrangement* out = nullptr;
        // The address of the input pointer travels as an integer in the value argument, that of
        // the output pointer in the last one. The plug-in fills in pointers to records that the
        // test only reads and doesn't free.
        const VstIntPtr answered = dispatch(e, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out);
        EXPECT_EQ(answered != 0, identity.hasArrangementRecords());
        if (answered) {
            ASSERT_NE(in, nullptr);
            EXPECT_EQ(in->numChannels, identity.channels);
            EXPECT_EQ(in->type, kSpeakerArrStereo);
        }
        close(e);
        EXPECT_EQ(DorvelVSTPlugin::objectCount(), 0);
    }
}

TEST_F(EffectRecordTest, CanDoAnswersOnlyTheListedTexts) {
    AEffect* e = make(findBuildIdentity(false, 2));
    ASSERT_NE(e, nullptr);
    // 1 means yes and -1 a plain no. The empty text gets -1 as well, so an unlisted question is
    // refused instead of being left open with 0.
    const struct {
        const char* text;
        VstIntPtr answer;
    } cases[] = {{"sendVstMidiEvent", 1},  {"sendVstEvents", 1}, {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1},
                 {"receiveVstTimeInfo", 1}, {"offline", -1},     {"bypass", -1},          {"", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(dispatch(e, effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
    }
    EXPECT_EQ(dispatch(e, effKeysRequired), 0) << "0 tells the host that keys are wanted";
    EXPECT_EQ(dispatch(e, effIdle), 1);
    close(e);
}

TEST_F(EffectRecordTest, ParameterTextsStayInsideTheParameterStringLength) {
    AEffect* e = make(findBuildIdentity(true, 32));
    ASSERT_NE(e, nullptr);
    // Names count from 1 with three digits, so index 511 gives "Param512". An index outside 0 to
    // 511 leaves the name buffer alone, yet the display text is written even for index 600. An
    // empty label is still a written text: its terminator replaces the first '#'.
    const struct {
        VstInt32 opcode;
        VstInt32 index;
        const char* expected;  // null: nothing written
    } cases[] = {{effGetParamName, 0, "Param001"},    {effGetParamName, 511, "Param512"},
                 {effGetParamName, 512, nullptr},     {effGetParamName, -1, nullptr},
                 {effGetParamDisplay, 0, "0.000000"}, {effGetParamDisplay, 600, "0.000000"},
                 {effGetParamLabel, 3, ""}};
    for (const auto& c : cases) {
        char buffer[64];
        // Refilled for each case, so a byte that still holds '#' was not written by this call.
        std::memset(buffer, '#', sizeof(buffer));
        dispatch(e, c.opcode, c.index, 0, buffer);
        if (c.expected == nullptr) {
            EXPECT_EQ(buffer[0], '#') << c.index;
            // An untouched buffer has no terminator, so it must not reach the string comparison
            // below.
            continue;
        }
        EXPECT_STREQ(buffer, c.expected) << c.opcode << " " << c.index;
        // kVstMaxParamStrLen characters and the terminator: nothing beyond.
        for (size_t i = kVstMaxParamStrLen + 1; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], '#') << i;
    }
    // No instance and no device yet: parameters read 0 and setting them changes nothing.
    e->setParameter(e, 3, 0.5f);
    EXPECT_EQ(e->getParameter(e, 3), 0.0f);
    // 512 is the first index past the 512 parameters: setting it must be ignored and reading it
    // must give 0.
    e->setParameter(e, 512, 0.5f);
    EXPECT_EQ(e->getParameter(e, 512), 0.0f);
    close(e);
}

TEST_F(EffectRecordTest, CopyHostStringCutsToTheGivenLength) {
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    // The length leaves out the terminator: with 4, the characters fill bytes 0 to 3, the
    // terminator takes byte 4, and byte 5 is the first that must keep its '#'.
    copyHostString(buffer, "0123456789", 4);
    EXPECT_STREQ(buffer, "0123");
    EXPECT_EQ(buffer[5], '#');
    // A null source counts as an empty text, so the old "0123" must not remain in the buffer.
    copyHostString(buffer, nullptr, 4);
    EXPECT_STREQ(buffer, "");
    copyHostString(nullptr, "x", 4);  // must not crash
}

TEST_F(EffectRecordTest, ObjectsOfOneProcessShareOneStartUp) {
    const BuildIdentity identity = findBuildIdentity(false, 16);
    AEffect* first = make(identity);
    AEffect* second = make(identity);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(AppHooks::starts, 1);
    EXPECT_EQ(DorvelVSTPlugin::objectCount(), 2);
    // The first object to be made is also the first to go, which shows that the stop depends on
    // the number of living objects and not on the one that caused the start.
    close(first);
    EXPECT_EQ(AppHooks::stops, 0) << "the application stays while an object lives";
    close(second);
    EXPECT_EQ(AppHooks::stops, 1);

    AEffect* again = make(identity);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(AppHooks::starts, 2) << "a new first object starts the application again";
    close(again);
    EXPECT_EQ(AppHooks::stops, 2);
}

// The counts run like this: the first object starts (1) and fails; the second closes that cycle
// (stop 1) and fails too (start 2); the third starts well (3). Once all are closed, the three
// cycles have run three stops.
TEST_F(EffectRecordTest, AFailedStartUpLeavesItsObjectInertAndEachLaterObjectTriesAgain) {
    // Has to be set before the first object is made, because the start-up runs during creation.
    AppHooks::result = false;
    AEffect* e = make(findBuildIdentity(false, 32));
    ASSERT_NE(e, nullptr);
    AEffect* other = make(findBuildIdentity(false, 32));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(AppHooks::starts, 2) << "the second object tries the start-up again";
    EXPECT_EQ(AppHooks::stops, 1) << "after the failed cycle was closed";
    EXPECT_FALSE(DorvelVSTPlugin::startupSucceeded());
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    size_t reasons = 0;
    for (const std::string& line : log.texts("E:"))
        if (line.find("Dorvel VST 32 nogo ctor: the application did not start") != std::string::npos) ++reasons;
    EXPECT_EQ(reasons, 2u) << "each failure says why";

    // What the first objects lacked is there now: the next object starts, the failed ones stay inert.
    AppHooks::result = true;
    AEffect* third = make(findBuildIdentity(false, 32));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(AppHooks::starts, 3);
    EXPECT_TRUE(DorvelVSTPlugin::startupSucceeded());
    // A later success must not revive these two. They are switched on, asked for data and switched
    // off like working effects, and have to answer with empty results.
    for (AEffect* inert : {e, other}) {
        VstSpeakerArrangement* in = nullptr;
        VstSpeakerArrangement* out = nullptr;
        EXPECT_EQ(dispatch(inert, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0);
        dispatch(inert, effMainsChanged, 0, 1);
        // A non-null placeholder that is never read through; only the returned size of 0 is
        // checked.
        void* chunk = reinterpret_cast<void*>(1);
        EXPECT_EQ(dispatch(inert, effGetChunk, 0, 0, &chunk), 0);
        char display[64];
        dispatch(inert, effGetParamDisplay, 2, 0, display);
        EXPECT_STREQ(display, "0.000000");
        dispatch(inert, effMainsChanged, 0, 0);
    }
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    EXPECT_EQ(dispatch(third, effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    // The working object is closed last, so the application's exit is counted when no object is
    // left.
    close(other);
    close(e);
    close(third);
    EXPECT_EQ(AppHooks::stops, 3) << "the failed cycles and the last object's each ran the exit";
}

TEST_F(EffectRecordTest, HostWithoutVersionGetsNoEffect) {
    host->version = 0;
    EXPECT_EQ(make(findBuildIdentity(false, 2)), nullptr);
    // The refusal comes before the start-up, so a host that is turned away costs no start and
    // needs no stop.
    EXPECT_EQ(AppHooks::starts, 0);
    EXPECT_EQ(createDorvelEffect(nullptr, findBuildIdentity(false, 2)), nullptr);
}

TEST_F(EffectRecordTest, BuildTableNamesAndIdsAreDistinct) {
    for (size_t i = 0; i < allBuildIdentities.size(); ++i)
        for (size_t j = i + 1; j < allBuildIdentities.size(); ++j) {
            EXPECT_NE(allBuildIdentities[i].uniqueId, allBuildIdentities[j].uniqueId);
            EXPECT_NE(allBuildIdentities[i].effectName(), allBuildIdentities[j].effectName());
        }
    EXPECT_EQ(findBuildIdentity(false, 2).uniqueId, fourCharCode('K', 'V', 'X', 'I'));
    EXPECT_TRUE(findBuildIdentity(false, 2).bundleIdentifier.empty());
    EXPECT_EQ(findBuildIdentity(true, 64).uniqueId, fourCharCode('K', 'V', 'X', 'W'));
    // This lookup still yields a record, but its id is 0.
    EXPECT_EQ(findBuildIdentity(true, 8).uniqueId, 0);
}

}  // namespace
