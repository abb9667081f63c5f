/*
 * Exercises a filter that parses a text list of coefficients into a table and convolves its input
 * with it. Setup follows a fixed order, parameters first and the FIR_setZeroes command last,
 * because that command rebuilds the table. An impulse or a sine then runs through the block or the
 * one-sample form; output 0 is compared with the expected sum, and output 1 carries the latency in
 * samples. Other tests hold the table lock, send the OSC command that queues a rebuild, and load
 * the module from a layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/InstanceEvent.h"
#include "modules/audio/FIR.h"
#include "tests/modules/audio/FilterHarness.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using namespace test::filters;

class FIRTest : public ::testing::Test {
protected:
    // A module whose "Zeroes" text is set and whose table was rebuilt, as the instance thread does.
    std::unique_ptr<Opened<FIR>> make(const std::string& zeroes, double gain = 1.0) {
        auto module = rig.make<FIR>();
        module->setParameterValue(module->getParameter(FIR::idZeroes), zeroes);
        module->parameterChanged(FIR::idZeroes, module->getParameter(FIR::idZeroes));
        edit(*module, FIR::idGain, gain);
        module->handleCommand("FIR_setZeroes", "");
        return module;
    }
    // Tests keep their modules as locals, so each module is destroyed before the bench it was
    // opened on.
    Bench rig;
};

TEST_F(FIRTest, TextBecomesTheImpulseResponseAndTheLatency) {
    struct Case {
        const char* text;
        double gain;
        std::vector<double> response;
        double latency;
    };
    // The latency is half of the coefficient count less one: three coefficients give (3 - 1) / 2 =
    // 1.0 and two give 0.5. With Gain at 0.5, the list 1, -1 comes out as 2, -2.
    const Case cases[] = {
        {"1", 1.0, {1.0}, 0.0},
        {"0.25, 0.5, 0.25", 1.0, {0.25, 0.5, 0.25}, 1.0},
        {"0.25 ,0.5", 1.0, {0.5}, 0.0},              // a token ending in a blank is skipped
        {"", 1.0, {0.0}, 0.0},                      // silent
        {"  a, 2, , 3e-1,x ", 1.0, {2.0, 0.3}, 0.5},  // unreadable tokens leave no hole
        {"1", 10.0, {0.1}, 0.0},                     // Gain divides
        {"1, -1", 0.5, {2.0, -2.0}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto module = make(c.text, c.gain);
        const std::vector<double> y = runBlocks(*module, {impulse(64)}, 0);
        const std::vector<double> latency = runBlocks(*module, {impulse(64)}, 1);
        // An impulse makes sample n of the output equal to coefficient n. The longest response
        // here has three values, so checking eight samples also proves that nothing follows it.
        for (size_t n = 0; n < 8; ++n) EXPECT_DOUBLE_EQ(y[n], n < c.response.size() ? c.response[n] : 0.0) << n;
        EXPECT_EQ(latency, std::vector<double>(64, c.latency));
    }
}

TEST_F(FIRTest, RebuildLogsTokensAndTableSize) {
    // The capture has to exist before make(), which triggers the rebuild whose messages are read.
    // Setup may log other lines first, so the two of interest are counted from the end.
    test::LogCapture log;
    auto module = make("");
    const std::vector<std::string> texts = log.texts();
    ASSERT_GE(texts.size(), 2u);
    // Empty text still counts as one token, yet that token yields no number, hence a table of 0
    // zeroes.
    EXPECT_EQ(texts[texts.size() - 2], module->getName() + " num tokens:1");
    EXPECT_EQ(texts.back(), module->getName() + ", new table of 0 zeroes. EvenZeros opt:1");
}

TEST_F(FIRTest, SparseListsGiveTheFullSum) {
    const std::string sparseText = "0.5, 0.3, 0, 0.2, 0, 0.1, 0.4";
    auto sparse = make(sparseText);
    // 1e-300 is too small to change the sum noticeably but is not exactly zero, so this single
    // value at index 2 is enough to rule out the sparse form.
    auto dense = make("0.5, 0.3, 1e-300, 0.2, 0, 0.1, 0.4");
    EXPECT_TRUE(sparse->isSparse());
    EXPECT_FALSE(dense->isSparse());
    const std::vector<double> h = {0.5, 0.3, 0.0, 0.2, 0.0, 0.1, 0.4};
    const std::vector<double> x = sine(128, 2000.0, 44100.0);
    const std::vector<double> y = runBlocks(*sparse, {x});
    for (size_t n = 0; n < x.size(); ++n) {
        double expected = 0.0;
        // Plain convolution as the reference; terms that would reach before the first sample (n <
        // k) count as zero.
        for (size_t k = h.size(); k-- > 0;) expected += n >= k ? h[k] * x[n - k] : 0.0;
        ASSERT_DOUBLE_EQ(y[n], expected) << n;
    }
}

TEST_F(FIRTest, ABlockDuringARebuildIsSilentButKeepsTheLatency) {
    auto module = make("0.25, 0.5, 0.25");
    // Holding the lock here stands in for a rebuild in progress. The runs below can finish only
    // because processing gives up on a taken lock instead of waiting for it.
    ASSERT_TRUE(module->tableLock().lock());
    const std::vector<double> y = runBlocks(*module, {std::vector<double>(64, 1.0)}, 0);
    const std::vector<double> latency = runBlocks(*module, {std::vector<double>(64, 1.0)}, 1);
    // The one-sample form's cycle cannot take the lock either.
    module->beginCycle();
    module->inValue(0) = 1.0;
    module->processDiscrete();
    EXPECT_EQ(module->outValue(0), 0.0);
    EXPECT_EQ(module->outValue(1), 1.0);
    module->endCycle();
    module->tableLock().unlock();
    EXPECT_EQ(y, std::vector<double>(64, 0.0));
    EXPECT_EQ(latency, std::vector<double>(64, 1.0));
}

TEST_F(FIRTest, OneSampleFormMatchesTheBlockAndStopClearsTheHistory) {
    auto blocks = make("0.1, 0.2, 0.3, 0.4");
    auto samples = make("0.1, 0.2, 0.3, 0.4");
    const std::vector<double> x = sine(64, 1000.0, 44100.0);
    const std::vector<double> a = runBlocks(*blocks, {x});
    samples->beginCycle();
    const std::vector<double> b = runSamples(*samples, {x});
    samples->endCycle();
    // Compared exactly, not within a tolerance: both forms have to produce the same bits.
    for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;

    // Four coefficients look back over three samples, so without the clearing done by stop() the
    // end of the sine would leak into the first three values of the impulse response.
    blocks->stop();
    const std::vector<double> h = runBlocks(*blocks, {impulse(64)});
    EXPECT_EQ(std::vector<double>(h.begin(), h.begin() + 5), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.0}));
}

TEST_F(FIRTest, BeforeTheFirstTableTheFilterIsSilent) {
    auto module = rig.make<FIR>();
    EXPECT_EQ(rig.context.count(InstanceEvent::moduleCommand), 1u);  // the initial pass asks for a table
    EXPECT_EQ(runBlocks(*module, {std::vector<double>(64, 1.0)}), std::vector<double>(64, 0.0));
}

TEST_F(FIRTest, OscCommandSetsTheTextAndSchedulesARebuild) {
    auto module = rig.make<FIR>();
    std::vector<std::string> names;
    module->getCommands(names);
    EXPECT_EQ(names.back(), "zeroes_set");
    std::string help;
    EXPECT_TRUE(module->getCommandHelp("zeroes_set", help));
    EXPECT_EQ(help, "Set the list of zeroes:\n[string]");

    struct Case {
        std::vector<OSCArgument> arguments;
        std::string text;
    };
    OSCArgument text;
    text.type = OSCArgument::typeString;
    text.stringValue = "0.5,0.5";
    OSCArgument number;
    number.type = OSCArgument::typeFloat;
    number.floatValue = 3.0f;
    // The cases share one module and run in order, so the empty results also show that the earlier
    // "0.5,0.5" is overwritten. Only a string in first place is taken: a number followed by the
    // text gives "".
    for (const Case& c : {Case{{text}, "0.5,0.5"}, Case{{number, text}, ""}, Case{{}, ""}}) {
        const size_t before = rig.context.count(InstanceEvent::moduleCommand);
        module->executeCommand("/dorvel/FIR_0/zeroes_set", c.arguments);
        EXPECT_EQ(module->getParameter(FIR::idZeroes)->getStringValue(), c.text);
        // A rebuild is queued even when the text ends up empty. This is an ASSERT because the next
        // line reads the last event.
        ASSERT_EQ(rig.context.count(InstanceEvent::moduleCommand), before + 1);
        EXPECT_STREQ(rig.context.events.back().record.payload.texts.text1, "FIR_setZeroes");
    }
}

TEST(FIRRegistry, ComesFromTheRegistryAndRebuildsItsTableAfterALayout) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.FIR", [](Dorvel& module) {
        module.setParameter(FIR::idZeroes, "0.25, 0.5, 0.25");
        module.setParameter(FIR::idGain, "2");
    });
    auto* fir = dynamic_cast<FIR*>(loaded);
    ASSERT_NE(fir, nullptr);
    // Loading restores only the parameters here; the test runs the rebuild command itself before
    // asking for the order, which is one less than the three coefficients.
    fir->handleCommand("FIR_setZeroes", "");
    EXPECT_EQ(fir->getOrder(), 2u);
    Parameter* rate = fir->getParameter(FIR::idIntendedRate);
    EXPECT_EQ(rate->getHardMax(), 16.0);
    EXPECT_EQ(rate->getChoices().size(), 17u);
    Parameter* gain = fir->getParameter(FIR::idGain);
    EXPECT_EQ(gain->getUserMax(), 100.0);
    double value = 0;
    gain->getValue(value);
    EXPECT_EQ(value, 2.0);
    EXPECT_FALSE(fir->hasFlags(Dorvel::flagRandomizeParameters));
    EXPECT_EQ(fir->getPorts(portOutput)[1].name, "Latency (samples)");
}

}  // namespace
}  // namespace quorel
