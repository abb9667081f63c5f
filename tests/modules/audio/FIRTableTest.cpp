#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "modules/audio/FIRTable.h"
#include "tests/modules/audio/FilterHarness.h"

namespace quorel {
namespace {

using namespace test::filters;

// A FIR table that finds its audio files in the test's own pool.
class PooledTable : public FIRTable {
public:
    std::map<std::string, std::vector<double>> files;

    void addFile(const std::string& name, std::vector<double> samples) {
        files[name] = std::move(samples);
        fileAdded("/tmp/" + name + ".wav", name, 0);
    }

protected:
    bool findPooledAudio(const std::string& name, PooledAudio& out) const override {
        auto found = files.find(name);
        if (found == files.end()) return false;
        out.samples = found->second.data();
        out.frames = found->second.size();
        return true;
    }
};

void chooseFile(Dorvel& module, const std::string& name) {
    Parameter* file = module.getParameter(FIRTable::idAudioFile);
    module.setParameterValue(file, name);
    module.parameterChanged(FIRTable::idAudioFile, file);
}

int32_t lengthParameter(Dorvel& module) {
    int32_t n = 0;
    module.getParameter(FIRTable::idLength)->getValue(n);
    return n;
}

class FIRTableTest : public ::testing::Test {
protected:
    Bench rig;
};

TEST_F(FIRTableTest, FreshModulePassesTheInputAndLengthSetsTheLatency) {
    auto module = rig.make<FIRTable>();
    const std::vector<double> x = sine(128, 500.0, 44100.0);
    EXPECT_EQ(runBlocks(*module, {x}), x);
    EXPECT_EQ(module->out(1, 64), std::vector<double>(64, 2048.0));
    struct Case {
        int32_t length;
        double latency;
    };
    edit(*module, 0, 0.3);
    for (const Case& c : {Case{1, 0.0}, Case{5, 2.0}, Case{4096, 2048.0}, Case{2, 1.0}}) {
        edit(*module, FIRTable::idLength, c.length);
        runBlocks(*module, {{2.0}});
        EXPECT_EQ(module->out(1, 64), std::vector<double>(64, c.latency)) << c.length;
    }
    edit(*module, FIRTable::idLength, 1);
    EXPECT_EQ(runBlocks(*module, {{2.0}})[0], 2.0 * static_cast<double>(0.3f));  // points are single precision
}

TEST_F(FIRTableTest, PooledFileBecomesThePointsAndTheLength) {
    struct Case {
        size_t frames;
        int32_t length;
        double latency;
    };
    for (const Case& c : {Case{1000, 1000, 500.0}, Case{10000, 4096, 2048.0}}) {
        SCOPED_TRACE(c.frames);
        auto module = rig.make<PooledTable>();
        std::vector<double> samples(c.frames);
        for (size_t j = 0; j < c.frames; ++j) samples[j] = 0.9 * std::sin(0.01 * static_cast<double>(j));
        module->addFile("tone", samples);
        EXPECT_EQ(module->getParameter(FIRTable::idAudioFile)->getChoices().back(), "tone");
        chooseFile(*module, "tone");
        EXPECT_EQ(lengthParameter(*module), c.length);
        EXPECT_EQ(module->getLength(), c.length);
        for (int32_t j = 0; j < FIRTable::pointCount; ++j) {
            const double expected = j < c.length ? static_cast<double>(static_cast<float>(samples[j])) : 0.0;
            ASSERT_EQ(module->getRawPoint(j), expected) << j;
        }
        const std::vector<double> h = runBlocks(*module, {impulse(64)});
        EXPECT_EQ(h[10], module->getRawPoint(10));
        EXPECT_EQ(module->out(1, 64), std::vector<double>(64, c.latency));
    }
}

TEST_F(FIRTableTest, UnknownOrRemovedFilesLeaveTheSoundAlone) {
    auto module = rig.make<PooledTable>();
    module->addFile("click", std::vector<double>(300, 0.5));
    module->fileAdded("/tmp/song.mid", "song", 1);  // any kind is offered; only audio is taken
    chooseFile(*module, "song");
    EXPECT_EQ(module->getCurrentFile(), "song");
    EXPECT_EQ(module->getLength(), 4096);
    EXPECT_EQ(module->getRawPoint(0), 1.0);

    chooseFile(*module, "click");
    module->fileRemoved("/tmp/click.wav", "click", 0);
    EXPECT_EQ(module->getParameter(FIRTable::idAudioFile)->getStringValue(), "        None");
    const std::vector<std::string> left = module->getParameter(FIRTable::idAudioFile)->getChoices();
    EXPECT_EQ(std::count(left.begin(), left.end(), "click"), 0);
    EXPECT_EQ(module->getRawPoint(299), 0.5);
    EXPECT_EQ(module->getLength(), 300);
}

TEST_F(FIRTableTest, LoadingTakesTheStoredFileAtFullPrecisionAndKeepsLength) {
    auto module = rig.make<PooledTable>();
    module->files["fine"] = std::vector<double>(50, 0.1);
    module->getParameter(FIRTable::idAudioFile)->addChoice("fine");
    module->getParameter(FIRTable::idAudioFile)->setValue(std::string("fine"));
    module->getParameter(FIRTable::idLength)->setValue(static_cast<int32_t>(64));
    module->parameterChanged(-1, nullptr);
    EXPECT_EQ(module->getRawPoint(49), 0.1);  // not rounded to single precision
    EXPECT_EQ(module->getRawPoint(50), 0.0);
    EXPECT_EQ(module->getLength(), 64);
}

TEST_F(FIRTableTest, FadeShapesTheTailAndSwitchingItOffRestoresThePoints) {
    auto module = rig.make<PooledTable>();
    const double* fade = rig.settings.fadeCurve;
    ASSERT_EQ(rig.settings.fadeLength, 264);
    module->addFile("flat", std::vector<double>(4096, 0.5));
    chooseFile(*module, "flat");
    edit(*module, FIRTable::idFadeOut, 1.0);
    struct Case {
        int32_t point;
        double factor;
    };
    for (const Case& c : {Case{0, 1.0}, Case{3831, 1.0}, Case{3832, 1.0}, Case{3833, 1.0 - fade[1]},
                          Case{4095, 1.0 - std::sin(263 * 3.141592653589793 / 528)}})
        EXPECT_NEAR(module->getWorkingPoint(c.point), 0.5 * c.factor, 1e-15) << c.point;

    edit(*module, FIRTable::idLength, 100);
    edit(*module, 0, 0.5);  // a point edit refades at the new length
    EXPECT_NEAR(module->getWorkingPoint(0), 0.5 * (1.0 - fade[164]), 1e-15);
    EXPECT_NEAR(module->getWorkingPoint(99), 0.5 * (1.0 - fade[263]), 1e-15);

    edit(*module, FIRTable::idFadeOut, 0.0);
    for (int32_t j = 0; j < FIRTable::pointCount; ++j) ASSERT_EQ(module->getWorkingPoint(j), 0.5) << j;
}

TEST_F(FIRTableTest, HistoryOutlivesLengthChanges) {
    auto module = rig.make<FIRTable>();
    edit(*module, 0, 0.0);
    edit(*module, 2, 1.0);  // y is the input of two samples ago
    edit(*module, FIRTable::idLength, 3);
    runBlocks(*module, {std::vector<double>(64, 5.0)});
    edit(*module, FIRTable::idLength, 1);  // only position 0 moves now
    runBlocks(*module, {std::vector<double>(64, 0.0)});
    edit(*module, FIRTable::idLength, 3);
    // Position 2 still holds a 5 from before the length shrank, and it comes back once.
    const std::vector<double> y = runBlocks(*module, {std::vector<double>(64, 0.0)});
    EXPECT_EQ(y[0], 5.0);
    EXPECT_EQ(y[1], 0.0);
    module->stop();
    module->start();
    EXPECT_EQ(runBlocks(*module, {impulse(4)}), (std::vector<double>{0.0, 0.0, 1.0, 0.0}));
}

// A block that the audio thread runs while the parameter side is halfway through a change.
class InterruptedTable : public PooledTable {
public:
    int32_t blockAfter = -1;  // the parameter id after whose exchange a block runs
    std::vector<double> output, latency;

    void parameterChanged(int32_t id, Parameter* parameter) override {
        PooledTable::parameterChanged(id, parameter);
        if (id != blockAfter) return;
        this->process();
        output.assign(m_sampleOut[0], m_sampleOut[0] + portBlockSize);
        latency.assign(m_sampleOut[1], m_sampleOut[1] + portBlockSize);
    }
};

// Taking a file rewrites Length and every point, one exchange each: a block in the middle still
// runs on the whole old impulse with its own length, and the next block on the whole new one.
TEST_F(FIRTableTest, ABlockDuringAFileTakeOverSeesTheOldImpulseWhole) {
    auto module = rig.make<InterruptedTable>();
    module->addFile("ramp", std::vector<double>(1000, 0.5));
    module->blockAfter = 500;  // Length is already 1000 and points 0 .. 500 are the file's
    module->feed(0, impulse(64));
    chooseFile(*module, "ramp");
    EXPECT_EQ(module->output, impulse(64));
    EXPECT_EQ(module->latency, std::vector<double>(64, 2048.0));

    module->blockAfter = -1;
    runBlocks(*module, {std::vector<double>(1024, 0.0)});  // the earlier impulse leaves the history
    EXPECT_EQ(runBlocks(*module, {impulse(64)}), std::vector<double>(64, 0.5));
    EXPECT_EQ(module->out(1, 64), std::vector<double>(64, 500.0));
}

// Any number of changes between two blocks: the block takes the newest set, impulse and length
// together; a block with no change between keeps the set it has (never an older one).
TEST_F(FIRTableTest, EachBlockTakesTheNewestWholeSet) {
    auto module = rig.make<FIRTable>();
    edit(*module, 1, 0.5);
    edit(*module, 2, 0.25);
    edit(*module, FIRTable::idLength, 3);
    runBlocks(*module, {{1.0}});  // positions 0 .. 2 of the history hold ones from here on
    struct Edit {
        int32_t id;
        double value;
    };
    struct Step {
        std::vector<Edit> edits;
        double output, latency;  // on a steady input of ones
    };
    const Step steps[] = {
        {{{FIRTable::idLength, 1}}, 1.0, 0.0},
        {{}, 1.0, 0.0},
        {{{FIRTable::idLength, 2}, {FIRTable::idLength, 3}, {1, 0.25}}, 1.5, 1.0},
        {{{2, 0.0}}, 1.25, 1.0},
        {{}, 1.25, 1.0},
        {{{FIRTable::idLength, 2}, {0, 0.5}, {FIRTable::idLength, 3}, {FIRTable::idLength, 2}}, 0.75, 1.0},
    };
    for (size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        for (const Edit& e : steps[n].edits) edit(*module, e.id, e.value);
        runBlocks(*module, {{1.0}});
        EXPECT_EQ(module->out(0, 64), std::vector<double>(64, steps[n].output));
        EXPECT_EQ(module->out(1, 64), std::vector<double>(64, steps[n].latency));
    }
}

TEST(FIRTableRegistry, ComesFromTheRegistryAndKeepsItsImpulseThroughALayout) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.FIRTable", [](Dorvel& module) {
        module.setParameter(0, "0.5");
        module.setParameter(7, "-0.25");
        module.setParameter(FIRTable::idLength, "8");
    });
    auto* table = dynamic_cast<FIRTable*>(loaded);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getLength(), 8);
    EXPECT_EQ(table->getRawPoint(0), 0.5);
    EXPECT_EQ(table->getRawPoint(7), -0.25);
    EXPECT_EQ(table->getParameter(FIRTable::idAudioFile)->getStringValue(), "        None");
    EXPECT_EQ(table->getPorts(portOutput)[1].name, "Latency in samples");
}

}  // namespace
}  // namespace quorel
