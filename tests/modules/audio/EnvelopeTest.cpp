/*
 * Drives the envelope module through its triggered, basic and synced forms and compares its
 * outputs sample by sample. In the basic form an input is a position in samples and its output is
 * the curve read there; in the triggered form output 0 is the value and output 1 is a gate that
 * stays 1 while a segment runs. A module keeps its points and its last value from one run to the
 * next, and several tests depend on that, so the order of the runs matters. The last tests send
 * the drawn points through text, presets, layouts and whole documents and expect them back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/ModulePreset.h"
#include "core/SyncSource.h"
#include "modules/audio/Envelope.h"
#include "registry/Factory.h"
#include "tests/modules/audio/EnvelopeHarness.h"
#include "tests/persistence/DocumentTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using namespace test::envelopes;
using Points = std::map<double, double>;

// Matches a part of a line, so a test does not depend on the rest of the log text.
bool logged(const test::LogCapture& log, const std::string& part) {
    for (const std::string& line : log.texts())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Adds to the points already there, and a time that is already taken keeps its old value because
// addPoint refuses it.
void setPoints(Envelope& m, const Points& points) {
    for (const auto& [x, y] : points) m.addPoint(x, y);
}

// One unit of point time is one second, so at 44100 Hz the position 22050 reads the curve at 0.5.
TEST(EnvelopeTest, BasicFormReadsTheCurveAtEachPosition) {
    struct Case { double position; bool zeroPast; double expected; };
    const double rate = 44100.0;
    const Case cases[] = {
        {0.5 * rate, true, 0.5},  {0.0, true, 0.0},   {rate, true, 1.0},     // between and on points
        {2 * rate, true, 0.0},    {2 * rate, false, 0.25},                      // past the last point
        {-1.0, true, 0.0},        {-1.0, false, 0.25},                          // before the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.zeroPast);
        Bench bench;
        auto m = bench.make<Envelope>(1);
        EXPECT_TRUE(m->isBasicForm());
        setPoints(*m, {{0.0, 0.0}, {1.0, 1.0}});
        change(*m, Envelope::idOutputZeroPast, c.zeroPast ? 1.0 : 0.0);
        // 11025 samples read 0.25, a value that neither end point has, so a held output cannot be
        // mistaken for one clamped to 0 or 1.
        run(*m, {{0.25 * rate}}, 64);  // leaves 0.25 as the held output
        const auto out = run(*m, {{c.position}, {0.5 * rate}}, 64);
        EXPECT_DOUBLE_EQ(out[0][63], c.expected);
        EXPECT_DOUBLE_EQ(out[1][63], 0.5) << "each position reads on its own";
    }
}

// The text is a run of time;value; pairs. Whole numbers are written with one decimal and others
// with six.
TEST(EnvelopeTest, MapContentsTextAndItsReading) {
    Bench bench;
    auto m = bench.make<Envelope>(0);
    m->preSave();
    EXPECT_EQ(m->getAttribute("mapContents"), "");
    setPoints(*m, {{0.0, 0.0}, {0.5, 1.0}, {2.0, 0.0}});
    m->preSave();
    EXPECT_EQ(m->getAttribute("mapContents"), "0.0;0.0;0.500000;1.0;2.0;0.0;");
    m->postLoad();
    EXPECT_EQ(m->getPoints(), (Points{{0.0, 0.0}, {0.5, 1.0}, {2.0, 0.0}}));

    struct Case { const char* text; Points points; };
    // In the first text the comma is a decimal mark, so it holds the one pair 0.5 and 1. A
    // repeated time takes the later value here, while addPoint keeps the earlier one.
    const Case cases[] = {
        {"0,5;1;", {{0.5, 1.0}}},
        {"1;0.5;2", {{1.0, 0.5}}},                 // a lone last piece is ignored
        {"1;x;2;0.25;", {{2.0, 0.25}}},            // a pair that is no number is skipped
        {"1;0.5;1;0.75;", {{1.0, 0.75}}},          // a repeated time replaces the value
        {"", {}},
    };
    // The cases share one module, so they also prove that postLoad drops the points of the text
    // before; an empty text leaves none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m->setAttribute("mapContents", c.text);
        m->postLoad();
        EXPECT_EQ(m->getPoints(), c.points);
    }
    m->setAttribute("mapContents", "");
    m->postLoad();
    m->addPoint(1.0, 0.1234567);
    // Six decimals turn 0.1234567 into 0.123457, so a save and load rounds a point for good.
    m->preSave();
    m->postLoad();
    EXPECT_EQ(m->getPoints().at(1.0), 0.123457);
}

// A taken time leaves the old value in place.
TEST(EnvelopeTest, AddAndDeletePointLogTheirRefusals) {
    test::LogCapture log;
    Bench bench;
    auto m = bench.make<Envelope>(0);
    m->addPoint(0.5, 0.25);
    m->addPoint(0.5, 0.75);
    EXPECT_EQ(m->getPoints().at(0.5), 0.25);
    EXPECT_TRUE(logged(log, "point already exist!"));
    // The value 1.5 is logged as out of bounds but is stored all the same.
    m->addPoint(0.7, 1.5);
    EXPECT_EQ(m->getPoints().at(0.7), 1.5);
    EXPECT_TRUE(logged(log, "OUT OF BOUNDS!"));
    m->deletePoint(0.6);
    EXPECT_TRUE(logged(log, "point DOESNT exist!"));
    m->deletePoint(0.5);
    EXPECT_EQ(m->getPoints().count(0.5), 0u);
}

// The point at time 0 is reached on the trigger sample itself: the 64 samples before it ramp from
// 0 to 1.0, so sample 32 reads 0.5. No later point exists, so the gate falls on sample 64 and the
// run is over.
TEST(EnvelopeTest, TriggerMidBlockApproachesThePointBeforeIt) {
    Bench bench;
    auto m = bench.make<Envelope>(0);
    // With these settings one process call covers all 512 samples, which puts the trigger inside
    // the block instead of at its edge.
    DSPInfo settings(44100, 512, 512, 2, 0, false);
    ASSERT_TRUE(m->setDSPInfo(&settings));
    m->addPoint(0.0, 1.0);
    m->feed(0, pulseAt(512, 64));
    m->process();
    const auto value = m->out(0, 512);
    const auto gate = m->out(1, 512);
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(value[i], i / 64.0, 1e-9) << i;
        EXPECT_EQ(gate[i], 1.0) << i;
    }
    for (size_t i = 64; i < 512; ++i) {
        EXPECT_NEAR(value[i], 1.0, 1e-9) << i;
        EXPECT_EQ(gate[i], 0.0) << i;
    }
    EXPECT_FALSE(m->isRunning());
}

TEST(EnvelopeTest, TriggerRules) {
    // The field second is the output expected at sample 1; above 0 it also means that the gate
    // must be open there.
    struct Case { const char* what; std::vector<double> trigger; bool force; double speed; double second; };
    // A trigger on sample 0 has no samples before it in which to approach the point at 0, so its
    // 0.5 is never used. The value climbs from the held 0 to 1.0 over 44100 samples, which is
    // 1/44100 per sample, or 2/44100 at speed 2.
    const double step = 1.0 / 44100;
    const Case cases[] = {
        {"a point at 0 is not targeted", pulseAt(64, 0), false, 1.0, step},
        {"speed 2 halves the segment", pulseAt(64, 0), false, 2.0, 2 * step},
        {"0.999 does not trigger", pulseAt(64, 0, 0.999), false, 1.0, 0.0},
        {"2.0 does not trigger", pulseAt(64, 0, 2.0), false, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench bench;
        auto m = bench.make<Envelope>(0);
        setPoints(*m, {{0.0, 0.5}, {1.0, 1.0}});
        change(*m, Envelope::idSpeed, c.speed);
        const auto out = run(*m, {c.trigger}, 64);
        EXPECT_EQ(out[0][0], 0.0);
        EXPECT_NEAR(out[0][1], c.second, 1e-12);
        EXPECT_EQ(out[1][1], c.second > 0.0 ? 1.0 : 0.0);
    }
}

// The first run leaves 0.5 as the held value, which is where the second run starts unless force to
// zero is on.
TEST(EnvelopeTest, LaterTriggerWinsAndForceStartsFromZero) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        Bench bench;
        auto m = bench.make<Envelope>(0);
        m->addPoint(0.0, 0.5);
        change(*m, Envelope::idForceToZero, force ? 1.0 : 0.0);
        run(*m, {pulseAt(64, 32)}, 64);
        ASSERT_NEAR(m->getTriggerValue(), 0.5, 1e-9);
        // The old point has to go first, because addPoint would refuse a second point at time 0.
        m->deletePoint(0.0);
        m->addPoint(0.0, 1.0);
        std::vector<double> two = pulseAt(64, 10);
        two[40] = 1.0;
        const auto out = run(*m, {two}, 64);
        // Sample 20 is halfway to the trigger at 40, so it reads 0.5 + 0.5 * 0.5 = 0.75, or 0.5
        // when forced to start from 0. A ramp aimed at the trigger at 10 would already be at 1.0
        // there.
        const double from = force ? 0.0 : 0.5;
        EXPECT_NEAR(out[0][0], from, 1e-9);
        EXPECT_NEAR(out[0][20], from + (1.0 - from) * 0.5, 1e-9) << "the ramp aims at the later trigger";
        EXPECT_EQ(out[1][39], 1.0);
        EXPECT_EQ(out[1][40], 0.0);
    }
}

TEST(EnvelopeTest, BusyLockHoldsTheOutputs) {
    Bench bench;
    auto basic = bench.make<Envelope>(1);
    change(*basic, Envelope::idOutputZeroPast, 0.0);
    setPoints(*basic, {{0.0, 0.0}, {1.0, 1.0}});
    run(*basic, {{22050.0}}, 64);
    // The test holds the lock on the thread that runs the blocks, so a block that waited for it
    // would never return. Position 0 would read 0.0, which tells a held 0.5 from a fresh reading.
    ASSERT_TRUE(basic->pointLock().tryLock());
    EXPECT_EQ(run(*basic, {{0.0}}, 64)[0], constant(64, 0.5));
    basic->pointLock().unlock();

    auto trig = bench.make<Envelope>(0);
    setPoints(*trig, {{1.0, 1.0}});
    // The point is 44100 samples away, so the envelope is still in its segment after these 64.
    run(*trig, {pulseAt(64, 0)}, 64);
    const double reached = trig->getTriggerValue();
    ASSERT_TRUE(trig->pointLock().tryLock());
    // A busy lock does more than hold the value here: it closes the gate and ends the run.
    const auto out = run(*trig, {{0.0}}, 64);
    trig->pointLock().unlock();
    EXPECT_EQ(out[0], constant(64, reached));
    EXPECT_EQ(out[1], constant(64, 0.0));
    EXPECT_FALSE(trig->isRunning());
}

struct Transport : SyncSource {
    std::string getSyncSourceUID() override { return "UID_transport"; }
};

// The same trigger is sent without a source, with a stopped transport and with a playing one; only
// the last opens the gate.
TEST(EnvelopeTest, SyncedFormRunsInBeatsOnlyWhileThePlayFlagIsSet) {
    Bench bench;
    auto m = bench.make<EnvelopeSynced>();
    EXPECT_TRUE(m->hasFlags(Dorvel::flagFollowsSync));
    m->addPoint(1.0, 1.0);
    auto out = run(*m, {pulseAt(64, 0)}, 64);
    EXPECT_EQ(out[0], constant(64, 0.0)) << "no sync source";
    EXPECT_FALSE(m->isRunning());

    Transport transport;
    transport.getTransportInfo().tempo = 120.0;
    m->setSyncSource(&transport);
    ASSERT_TRUE(transport.addListener(m.get()));
    transport.broadcastSyncInfo();
    out = run(*m, {pulseAt(64, 0)}, 64);
    EXPECT_EQ(out[1], constant(64, 0.0)) << "stopped transport";
    // The test sends no further broadcast after setting this flag, and the next run must still see
    // it.
    transport.getTransportInfo().playing = 1;
    out = run(*m, {pulseAt(64 * 400, 0)}, 64 * 400);
    // 120 beats per minute: the point at beat 1 is half a second away.
    EXPECT_EQ(out[1][22049], 1.0);
    // The segment lasts 60 / 120 = 0.5 s, or 22050 samples. The checks take the samples on either
    // side of that end, not the end itself.
    EXPECT_EQ(out[1][22051], 0.0);
    EXPECT_NEAR(out[0][22051], 1.0, 1e-6);
    // The transport is declared after the module and so is destroyed before it; detaching keeps
    // the module from holding a pointer to a dead source.
    m->setSyncSource(nullptr);
}

TEST(EnvelopeTest, PresetsCarryThePointsAndAskTheEditorToReload) {
    Bench bench;
    auto m = bench.make<Envelope>(0);
    m->addPoint(0.5, 0.5);
    EXPECT_EQ(m->addPreset(false, true), 1u);
    EXPECT_EQ(m->getPresets()[0]->attributes["mapContents"], "0.500000;0.500000;");
    m->addPreset(false, false);
    // The live points now differ from preset 0, so the recall has to replace them, not merely
    // leave them as they are.
    m->deletePoint(0.5);
    m->addPoint(0.25, 1.0);
    m->copyPreset(0, 1);
    m->recallPreset(0);
    EXPECT_EQ(m->getPoints(), (Points{{0.5, 0.5}}));
    EXPECT_TRUE(m->editorRefreshPending());
    // The request to reload stays pending until this idle call takes it.
    m->onNonGuiIdle();
    EXPECT_FALSE(m->editorRefreshPending());
}

TEST(EnvelopeTest, EveryFormComesFromTheRegistryAndSurvivesALayout) {
    for (const char* typeId : {"com.quorel.GraphicalTriggeredEnvelope", "com.quorel.basic.GraphicalEnvelope_4",
                               "com.quorel.GraphicalTriggeredEnvelopeSynced"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(typeId, [](Dorvel& module) {
            auto& envelope = dynamic_cast<Envelope&>(module);
            envelope.addPoint(0.0, 0.0);
            envelope.addPoint(0.5, 1.0);
            envelope.addPoint(2.0, 0.0);
            module.prepareSave();  // what the document does before it writes the layout
        });
        ASSERT_NE(loaded, nullptr);
        auto* envelope = dynamic_cast<Envelope*>(loaded);
        ASSERT_NE(envelope, nullptr);
        EXPECT_EQ(envelope->getPoints(), (Points{{0.0, 0.0}, {0.5, 1.0}, {2.0, 0.0}}));
        // Of the three type ids only the one that contains "basic" may give the basic form.
        EXPECT_EQ(envelope->isBasicForm(), std::string(typeId).find("basic") != std::string::npos);
    }
}

// The document's own save paths (the layout file and the host's state chunk) must carry the
// points: nothing here prepares the module by hand before saving.
class EnvelopeDocumentTest : public test::DocumentFixture {};

TEST_F(EnvelopeDocumentTest, PointsSurviveTheDocumentsSaveAndOpen) {
    const Points drawn{{0.0, 0.0}, {0.5, 1.0}, {2.0, 0.0}};
    for (const bool asChunk : {true, false}) {
        for (const char* typeId : {"com.quorel.GraphicalTriggeredEnvelope", "com.quorel.basic.GraphicalEnvelope_4",
                                   "com.quorel.GraphicalTriggeredEnvelopeSynced"}) {
            SCOPED_TRACE(std::string(typeId) + (asChunk ? ", chunk" : ", file"));
            // Each pass must begin with an empty root, or the later count of one member would not
            // hold.
            document().closeDocument();
            document().openDocument(files.file("none.dorvel"), nullptr);
            Dorvel* module = Factory::instance()->newInstance(instance.get(), typeId, "");
            ASSERT_NE(module, nullptr);
            module->init(instance.get(), instance->getDSPInfo());
            module->createChannels();
            root().addDorvel(module);
            setPoints(dynamic_cast<Envelope&>(*module), drawn);

            if (asChunk) {
                const uint8_t* chunk = nullptr;
                uint64_t size = 0;
                ASSERT_TRUE(document().saveDocumentChunk(chunk, size));
                // The copy lets the open call read memory that the test owns, not the buffer that
                // the document handed out.
                const std::vector<uint8_t> bytes(chunk, chunk + size);
                ASSERT_TRUE(document().openDocumentChunk(bytes.data(), bytes.size()));
            } else {
                const std::string path = files.file("envelope.dorvel");
                ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, true));
                // Closing first means that the points can come only from the file.
                document().closeDocument();
                ASSERT_TRUE(document().openDocument(path, nullptr));
            }
            ASSERT_EQ(root().getMembers().size(), 1u);
            // The module is fetched again from the root, since the pointer from before the open
            // belongs to the old document.
            auto* loaded = dynamic_cast<Envelope*>(root().getMembers().begin()->second);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->getTypeId(), typeId);
            EXPECT_EQ(loaded->getPoints(), drawn);
        }
    }
}

}  // namespace
}  // namespace quorel
