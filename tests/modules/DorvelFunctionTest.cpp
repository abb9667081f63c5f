/*
 * Checks the formula module in its four forms, plain and recursive, each for audio and for events.
 * The formula text is a parameter; a change of it makes the module push a compile command to its
 * context, and the contexts defined here run that command at once, so a test can look at the
 * result right after an edit. From there the tests follow the values: inputs rounded to single
 * precision, evaluation by block or by sample, and the history of the recursive forms. Others
 * cover formulas that fail, a library that cannot be loaded, and compiles that run beside the
 * audio thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/MessageBox.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/control/DorvelFunction.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// An engine instance seen from its own thread: module commands, renames and error messages are
// applied at once, as the instance does for events pushed on its thread; its error box logs the text.
class RunningContext : public test::FakeContext {
public:
    // Texts of the error messages in the order they were pushed, so a test can tell one report
    // from two.
    std::vector<std::string> errors;
    // Called from inside pushEvent, with the failing compile still on the call stack. Tests use it
    // to bring in a change at that moment.
    std::function<void()> whileErrorShown;

    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        // The base class sees every event first, including those without a record, which lets a
        // test count the commands pushed.
        FakeContext::pushEvent(kind, record);
        if (record == nullptr) return;
        if (kind == InstanceEvent::errorMessage) {
            errors.emplace_back(record->payload.text);
            showMessage(record->payload.text, MessageError);
            if (whileErrorShown) whileErrorShown();
            return;
        }
        // The record names its module by UID, so an event for a module that is no longer
        // registered is dropped here.
        Dorvel* module = Dorvel::findByUID(record->uid);
        if (module == nullptr) return;
        if (kind == InstanceEvent::moduleCommand)
            module->handleCommand(record->payload.texts.text1, record->payload.texts.text2);
        else if (kind == InstanceEvent::renameModule)
            module->applyName(record->payload.text);
    }
};

// A function module whose library is looked for at a path the test chooses.
class Relocated : public DorvelFunction {
public:
    using DorvelFunction::DorvelFunction;
    // Has to be set before init, which is when the module looks for its library.
    std::string libraryPath;

protected:
    std::string formulaLibraryPath() const override { return libraryPath; }
};

// Holds the context and settings for the modules of one test. It must outlive them, as they are
// initialised with pointers to both members.
struct FunctionBench {
    explicit FunctionBench(int32_t blockSize = static_cast<int32_t>(blockLength))
        : settings(44100, blockSize, 512, 2, 0, false) {}
    RunningContext context;
    DSPInfo settings;

    // The formula is stored before init, so the compile that init brings about already works on
    // it. An empty string keeps the module's default, x+y+z. As the context runs commands at once,
    // the returned module has been compiled, and isValid tells whether that worked.
    std::unique_ptr<Opened<DorvelFunction>> make(int variant, const std::string& formula = "") {
        auto module = std::make_unique<Opened<DorvelFunction>>(variant);
        if (!formula.empty()) module->setParameterValue(module->getParameter(DorvelFunction::idFormula), formula);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
};

// What parameter edits do: set the text, then tell everyone including the module.
void setFormula(Dorvel& module, const std::string& text) {
    test::harness::changeAs(module, DorvelFunction::idFormula, text);
}

// Rounds to the nearest float and widens it again: 0.1 becomes about 0.10000000149. Expected
// values need this because the module passes its inputs on in single precision.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// One block of evenly spaced values. With ramp(1, 1) sample i holds i + 1, so an output shows
// directly which sample it was taken from.
std::vector<double> ramp(double start, double step) {
    std::vector<double> v(blockLength);
    for (uint32_t i = 0; i < blockLength; ++i) v[i] = start + step * i;
    return v;
}

TEST(DorvelFunctionTest, NewModuleAddsItsInputsAndIsNamedAfterItsFormula) {
    FunctionBench bench;
    auto m = bench.make(DorvelFunction::variantPlain);
    EXPECT_TRUE(m->isValid());
    EXPECT_EQ(m->getName(), "x+y+z");
    EXPECT_FALSE(m->hasFlags(Dorvel::flagRandomizeParameters));
    EXPECT_TRUE(m->hasFlags(Dorvel::flagValueSignal));
    EXPECT_EQ(m->inputs()[0].name, "Variable x input");
    EXPECT_EQ(m->inputs()[2].name, "Variable z input");
    EXPECT_EQ(m->outputs()[0].name, "Function Output");
    std::string attribute;
    EXPECT_TRUE(m->getParameter(DorvelFunction::idFormula)->getAttribute("useLargeTextBoxHeight", attribute));
    EXPECT_EQ(attribute, "1");

    m->feed(0, ramp(0.1, 0.01));
    m->feed(1, ramp(-0.3, 0.03));
    // A single value holds for the whole block, as the expected sum shows by using one third at
    // every sample.
    m->feed(2, {1.0 / 3.0});
    m->process();
    const std::vector<double> x = ramp(0.1, 0.01), y = ramp(-0.3, 0.03);
    for (uint32_t i = 0; i < blockLength; ++i)
        ASSERT_EQ(m->outBlock(0)[i], single(single(x[i]) + single(y[i]) + single(1.0 / 3.0))) << i;
}

// The inputs reach the formula in single precision in every form; the block evaluation of the
// plain audio form hands back single-precision results, the per-sample evaluations doubles.
struct PrecisionCase {
    const char* formula;
    double x, y, z;
    // Gets inputs that are already rounded and calculates in double. The test decides whether the
    // result is rounded as well.
    std::function<double(double, double, double)> expected;  // of the single-precision inputs
    // True for formulas that the plain audio form also works out sample by sample. Their results
    // stay doubles, so the block result must not be rounded.
    bool perSample;
};

TEST(DorvelFunctionTest, ResultsFollowTheSinglePrecisionInputsInEveryForm) {
    // The round rows show that halves go upwards: 2.5 gives 3 and -2.5 gives -2. The trunc rows
    // cut towards zero and stop at the largest 32-bit integer, so 3e10 gives 2147483647. In the
    // prevX row the plain form has no history and prevX reads 0, which leaves z alone; the x of 4
    // would show up in the sum otherwise.
    const PrecisionCase cases[] = {
        {"x+y+z", 0.1, 0.2, 0.3, [](double x, double y, double z) { return x + y + z; }, false},
        {"x*y-z", 1.1, 2.3, 0.7, [](double x, double y, double z) { return x * y - z; }, false},
        {"x/y", 1.0, 3.0, 0.0, [](double x, double y, double) { return x / y; }, false},
        {"sin(x)*z", 0.5, 0.0, 2.0, [](double x, double, double z) { return std::sin(x) * z; }, false},
        {"x^2+y", 1.7, 0.25, 0.0, [](double x, double y, double) { return x * x + y; }, false},
        {"prevX(1)+z", 4.0, 0.0, 0.6, [](double, double, double z) { return z; }, false},
        {"round(x)", 2.5, 0, 0, [](double, double, double) { return 3.0; }, true},
        {"round(x)", -2.5, 0, 0, [](double, double, double) { return -2.0; }, true},
        {"round(x)+y", 0.49, 0.1, 0, [](double, double y, double) { return y; }, true},
        {"trunc(x)", -2.7, 0, 0, [](double, double, double) { return -2.0; }, true},
        {"trunc(x)", 3e10, 0, 0, [](double, double, double) { return 2147483647.0; }, true},
        {"log10(x)", 2.0, 0, 0, [](double x, double, double) { return std::log10(x); }, true},
        {"log10(x)", 0.0, 0, 0, [](double, double, double) { return -INFINITY; }, true},
    };
    FunctionBench bench;
    for (const PrecisionCase& c : cases) {
        SCOPED_TRACE(c.formula + std::string(" x=") + std::to_string(c.x));
        const double perSampleResult = c.expected(single(c.x), single(c.y), single(c.z));
        auto plain = bench.make(DorvelFunction::variantPlain, c.formula);
        ASSERT_TRUE(plain->isValid());
        // Checked on its own because the rounding expected below depends on it, and a formula that
        // moved to the other path would otherwise show only as a tiny difference.
        EXPECT_EQ(plain->evaluatesPerSample(), c.perSample);
        plain->feed(0, {c.x});
        plain->feed(1, {c.y});
        plain->feed(2, {c.z});
        plain->process();
        const double block = c.perSample ? perSampleResult : single(perSampleResult);
        for (uint32_t i = 0; i < blockLength; ++i) ASSERT_EQ(plain->outBlock(0)[i], block) << i;

        // The one-sample step of the same module gives the unrounded double even where its block
        // gave a single-precision value.
        plain->inValue(0) = c.x;
        plain->inValue(1) = c.y;
        plain->inValue(2) = c.z;
        plain->processDiscrete();
        EXPECT_EQ(plain->outValue(0), perSampleResult);

        // Formulas with prev are left out because the recursive form does keep a history: prevX(1)
        // would read 4 there and not the 0 that the expected function assumes.
        if (std::string(c.formula).find("prev") == std::string::npos) {
            auto recursive = bench.make(DorvelFunction::variantRecursive, c.formula);
            recursive->feed(0, {c.x});
            recursive->feed(1, {c.y});
            recursive->feed(2, {c.z});
            recursive->process();
            EXPECT_EQ(recursive->outBlock(0)[blockLength - 1], perSampleResult);
        }

        auto events = bench.make(DorvelFunction::variantDiscrete, c.formula);
        // All three values arrive at offset 3, so they count as one instant and must bring exactly
        // one output event.
        events->eventsIn(0).push_back(value(3, c.x));
        events->eventsIn(1).push_back(value(3, c.y));
        events->eventsIn(2).push_back(value(3, c.z));
        events->runEvents();
        ASSERT_EQ(events->eventsOut(0).size(), 1u);
        EXPECT_EQ(events->eventsOut(0)[0].value, perSampleResult);
    }
}

// With blocks of 4 samples the plain form leaves the block evaluation, so the product comes back
// as an unrounded double.
TEST(DorvelFunctionTest, ShortBlocksAreEvaluatedSampleBySample) {
    FunctionBench bench(4);
    auto m = bench.make(DorvelFunction::variantPlain, "x*y");
    m->feed(0, {0.1});
    m->feed(1, {0.7});
    m->process();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m->outBlock(0)[i], single(0.1) * single(0.7));
    // Guards the choice of numbers: if rounding did not change this product, the loop above would
    // pass on either path.
    EXPECT_NE(single(0.1) * single(0.7), single(single(0.1) * single(0.7)));
}

TEST(DorvelFunctionTest, FormulaThatFailsIsReportedOnceAndSilencesUntilCorrected) {
    test::LogCapture log;
    FunctionBench bench;
    auto m = bench.make(DorvelFunction::variantPlain);
    // This input stays in place for all the blocks that follow, which is why the corrected formula
    // x*3 later gives 6.
    m->feed(0, {2.0});
    setFormula(*m, "x+*");
    EXPECT_FALSE(m->isValid());
    ASSERT_EQ(bench.context.errors.size(), 1u);
    EXPECT_FALSE(bench.context.errors[0].empty());
    const std::vector<std::string> errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), bench.context.errors[0]), errors.end());
    // A failed compile does not rename the module, so it still carries the name of the last
    // formula that worked.
    EXPECT_EQ(m->getName(), "x+y+z");
    m->process();
    // The last good formula is not kept running: the output is 0 until a compile succeeds, in the
    // block and in the one-sample step below.
    for (double v : m->out(0, blockLength)) EXPECT_EQ(v, 0.0);
    m->inValue(0) = 2.0;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.0);

    setFormula(*m, "x*3");
    EXPECT_TRUE(m->isValid());
    EXPECT_EQ(m->getName(), "x*3");
    // Still 1: neither the blocks processed in between nor the successful compile added a report.
    EXPECT_EQ(bench.context.errors.size(), 1u);
    m->process();
    for (double v : m->out(0, blockLength)) EXPECT_EQ(v, 6.0);
}

// The engine instance on its own thread: module commands run at once and an error message goes to
// the error box, which logs its text.
class BoxShowingInstance : public test::layout::Instance {
public:
    // Events of other kinds, renames among them, are dropped. The base class is not called, so the
    // log lines come from the box shown here and from the loading itself.
    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        if (record == nullptr) return;
        if (kind == InstanceEvent::errorMessage) {
            showMessage(record->payload.text, MessageError);
        } else if (kind == InstanceEvent::moduleCommand) {
            if (Dorvel* module = Dorvel::findByUID(record->uid))
                module->handleCommand(record->payload.texts.text1, record->payload.texts.text2);
        }
    }
};

TEST(DorvelFunctionTest, FormulaThatFailsInALayoutIsLoggedOncePerLoad) {
    test::TempFolder folder;
    const std::string path = folder.file("bad formula.dorvel");
    {
        // Writes the layout with an instance of its own, before the log is captured, so that only
        // messages from loading are counted. The formula is stored without telling the module
        // about the change.
        test::layout::Instance quiet;
        DorvelGroup top(nullptr);
        top.init(&quiet, quiet.getDSPInfo());
        Dorvel* module = Factory::instance()->newInstance(&quiet, "com.quorel.Function", "");
        ASSERT_NE(module, nullptr);
        module->init(&quiet, quiet.getDSPInfo());
        module->setParameterValue(module->getParameter(DorvelFunction::idFormula), std::string("x+"));
        top.addDorvel(module);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded.
        std::ofstream(path, std::ios::binary) << test::layout::layoutText(top, &quiet);
    }
    // Declared before the loaded group and so destroyed after it, which keeps the instance alive
    // for as long as the modules that refer to it.
    BoxShowingInstance instance;
    test::LogCapture log;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, nullptr));
    ASSERT_NE(loaded, nullptr);
    // One line, saying which formula and what is wrong with it.
    const std::vector<std::string> errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("formula \"x+\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Unexpected end"), std::string::npos) << errors[0];
}

TEST(DorvelFunctionTest, DiscreteFormsEmitNothingWithoutAValidFormula) {
    FunctionBench bench;
    for (int variant : {DorvelFunction::variantDiscrete, DorvelFunction::variantDiscreteRecursive}) {
        auto m = bench.make(variant, "x+");
        ASSERT_FALSE(m->isValid());
        // The event brings no output, but the module must still store the 5. After the correction
        // only y arrives, and the result of 6 is the stored 5 plus 1.
        m->eventsIn(0).push_back(value(0, 5.0));
        m->runEvents();
        EXPECT_TRUE(m->eventsOut(0).empty());
        // The held value was still taken: the corrected formula sees it.
        setFormula(*m, "x+y");
        m->eventsIn(1).push_back(value(2, 1.0));
        m->runEvents();
        ASSERT_EQ(m->eventsOut(0).size(), 1u);
        EXPECT_EQ(m->eventsOut(0)[0].value, 6.0);
    }
}

// The box of a failed compile runs idle handling, which may bring the next change of the
// formula while the compile is still on the stack: that change is compiled, not lost.
TEST(DorvelFunctionTest, ChangeDuringACompileIsCompiledAfterIt) {
    FunctionBench bench;
    auto m = bench.make(DorvelFunction::variantPlain);
    bench.context.whileErrorShown = [&] {
        bench.context.whileErrorShown = nullptr;
        setFormula(*m, "x*4");
        EXPECT_FALSE(m->isValid()) << "not compiled inside the running compile";
    };
    // The failed compile of "x-" shows the box, and the callback sets "x*4" while that compile is
    // still running. The new text has to wait until the first compile ends, and it must be done by
    // the time this call returns, with no second error.
    setFormula(*m, "x-");
    EXPECT_EQ(bench.context.errors.size(), 1u);
    EXPECT_TRUE(m->isValid());
    EXPECT_EQ(m->getName(), "x*4");
    m->feed(0, {1.5});
    m->process();
    EXPECT_EQ(m->outBlock(0)[10], 6.0);
}

TEST(DorvelFunctionTest, MissingLibraryRefusesTheModuleAndKeepsItSilent) {
    struct Case {
        const char* path;
        const char* logged;
    };
    // The first two rows give a path that does not exist and an empty one. The third names a
    // library that loads but lacks the functions, so it tests the step after loading, and there
    // both messages are expected.
    const Case cases[] = {
        {"/nonexistent/formulc.bundle", "DorvelFunction::init() failure... missing formulc.dll?"},
        {"", "DorvelFunction::init() failure... missing formulc.dll?"},
        // A library without the entry points: the first name is reported and the rest not tried.
        {"libm.so.6", "CFBundleGetFunctionPointerForName failed for formu_translate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        test::LogCapture log;
        RunningContext context;
        DSPInfo settings(44100, static_cast<int32_t>(blockLength), 512, 2, 0, false);
        // All four forms share one context, so the count of compile commands after the loop covers
        // each of them.
        for (int variant : {0, 1, 2, 3}) {
            auto m = std::make_unique<Opened<Relocated>>(variant);
            m->libraryPath = c.path;
            m->setContext(&context);
            EXPECT_FALSE(m->init(&context, &settings));
            EXPECT_FALSE(m->hasLibrary());
            // The return value alone is left open. What must not happen is that the command is
            // accepted and the module then counts as valid.
            EXPECT_FALSE(m->handleCommand(DorvelFunction::compileCommand, "") && m->isValid());
            if (m->isDiscreteForm()) {
                m->eventsIn(0).push_back(value(0, 1.0));
                m->runEvents();
                EXPECT_TRUE(m->eventsOut(0).empty());
            } else {
                // Filled with 9 beforehand, so zeros afterwards show that process wrote silence
                // and did not merely leave an untouched buffer.
                std::fill(m->outBlock(0), m->outBlock(0) + blockLength, 9.0);
                m->feed(0, {1.0});
                m->process();
                for (double v : m->out(0, blockLength)) EXPECT_EQ(v, 0.0);
            }
        }
        EXPECT_EQ(context.count(InstanceEvent::moduleCommand), 0u) << "no compile is ever requested";
        const std::vector<std::string> errors = log.texts("E:");
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.logged), errors.end());
        EXPECT_NE(std::find(errors.begin(), errors.end(), "DorvelFunction::init() failure... missing formulc.dll?"),
                  errors.end());
    }
}

TEST(DorvelFunctionTest, RecursiveAudioFormReadsItsHistory) {
    FunctionBench bench;
    // Each result is the one before plus 1, starting from an empty history that reads 0. The
    // output therefore counts samples, and a gap or a repeat at a block border would show at once.
    auto m = bench.make(DorvelFunction::variantRecursive, "prevR(1)+1");
    m->process();
    EXPECT_EQ(m->outBlock(0)[0], 1.0);
    EXPECT_EQ(m->outBlock(0)[1], 2.0);
    EXPECT_EQ(m->outBlock(0)[blockLength - 1], static_cast<double>(blockLength));
    m->process();
    EXPECT_EQ(m->outBlock(0)[0], blockLength + 1.0);
    m->stop();
    EXPECT_EQ(m->outBlock(0)[0], blockLength + 1.0) << "stop leaves the output as the last block wrote it";
    m->start();
    m->process();
    EXPECT_EQ(m->outBlock(0)[0], 1.0) << "stop clears the history";
    m->processDiscrete();
    // The block before ended at blockLength, so one more step gives blockLength + 1. A separate
    // history for the step would give 1.
    EXPECT_EQ(m->outValue(0), blockLength + 1.0) << "the one-sample step shares the history";

    struct Case {
        const char* formula;
        int back;  // samples back, 0: always 0
    };
    // The argument is cut to a whole number, so 1.9 reads one sample back. The history reaches 4
    // samples; 5, 0 and negative arguments give 0 and do not fall back to the nearest entry.
    const Case cases[] = {{"prevX(1)", 1}, {"prevX(1.9)", 1}, {"prevX(4)", 4}, {"prevX(5)", 0},
                          {"prevX(0)", 0}, {"prevX(-1)", 0},  {"prevY(2)", 2}, {"prevZ(3)", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto r = bench.make(DorvelFunction::variantRecursive, c.formula);
        r->feed(0, ramp(1, 1));
        r->feed(1, ramp(1, 1));
        r->feed(2, ramp(1, 1));
        r->process();
        for (uint32_t i = 0; i < blockLength; ++i) {
            // Sample i was fed i + 1, so the value a number of samples back is i + 1 less that
            // number. With 4 back, sample 4 reads 1, and samples 0 to 3 reach before the start and
            // read 0.
            const double expected = c.back > 0 && i >= static_cast<uint32_t>(c.back) ? i + 1.0 - c.back : 0.0;
            ASSERT_EQ(r->outBlock(0)[i], expected) << i;
        }
    }
}

TEST(DorvelFunctionTest, RecursiveDiscreteFormShiftsOnlyTheInputsThatArrived) {
    FunctionBench bench;
    struct Case {
        const char* formula;
        std::vector<double> expected;  // one per instant: 0 (x=1), 5 (y=2 only), 9 (x=3)
    };
    // An input enters its history only after an instant at which it arrived. At offset 5 only y
    // arrives, so x is not stored a second time and prevX(2) still reads 0 at offset 9, where
    // shifting every input would give 1. The result is stored at each instant, so prevR(1)+1 gives
    // 1, 2, 3. In x+y the inputs keep their last values: 1 + 0, 1 + 2, 3 + 2.
    const Case cases[] = {
        {"prevX(1)", {0, 1, 1}},
        {"prevY(1)", {0, 0, 2}},
        {"prevR(1)+1", {1, 2, 3}},
        {"prevX(2)", {0, 0, 0}},
        {"x+y", {1, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto m = bench.make(DorvelFunction::variantDiscreteRecursive, c.formula);
        m->eventsIn(0).push_back(value(0, 1.0));
        m->eventsIn(0).push_back(value(9, 3.0));
        m->eventsIn(1).push_back(value(5, 2.0));
        m->runEvents();
        const std::vector<DiscreteEvent>& out = m->eventsOut(0);
        ASSERT_EQ(out.size(), 3u);
        const uint32_t offsets[] = {0, 5, 9};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(out[k].sampleOffset, offsets[k]);
            EXPECT_EQ(out[k].kind, DiscreteEvent::valueKind);
            EXPECT_EQ(out[k].value, c.expected[k]) << k;
        }
    }
}

TEST(DorvelFunctionTest, DiscreteFormEmitsOneEventPerInstant) {
    FunctionBench bench;
    // The factors put each input in a decimal place of its own, so 512 reads as z = 5, y = 1, x =
    // 2 and shows which values were held.
    auto m = bench.make(DorvelFunction::variantDiscrete, "x+y*10+z*100");
    m->eventsIn(0).push_back(value(3, 2.0));
    m->eventsIn(2).push_back(value(3, 5.0));
    m->eventsIn(1).push_back(value(7, 1.0));
    m->runEvents();
    const std::vector<DiscreteEvent>& out = m->eventsOut(0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].sampleOffset, 3u);
    EXPECT_EQ(out[0].value, 502.0) << "y has delivered nothing yet and reads 0";
    EXPECT_EQ(out[1].sampleOffset, 7u);
    EXPECT_EQ(out[1].value, 512.0);
    m->runEvents();
    // Held values alone send nothing: without a new input event there is no instant to evaluate.
    EXPECT_TRUE(m->eventsOut(0).empty());
}

TEST(DorvelFunctionTest, FunctionSetCommandTakesOnlyAString) {
    FunctionBench bench;
    auto m = bench.make(DorvelFunction::variantPlain);
    std::vector<std::string> names;
    m->getCommands(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "function_set"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "name_set"), names.end());
    std::string help;
    EXPECT_TRUE(m->getCommandHelp("function_set", help));
    EXPECT_EQ(help, "Set the function:\n[string]");

    OSCArgument number;
    number.type = OSCArgument::typeFloat;
    number.floatValue = 3.0f;
    // A number is not turned into the text of a formula, and a call without arguments does not
    // clear the one in place.
    m->executeCommand("/dorvel/Function_0/function_set", {number});
    m->executeCommand("/dorvel/Function_0/function_set", {});
    EXPECT_EQ(m->getParameter(DorvelFunction::idFormula)->getStringValue(), "x+y+z");

    OSCArgument text;
    text.type = OSCArgument::typeString;
    text.stringValue = "x-y";
    m->executeCommand("/dorvel/Function_0/function_set", {text});
    EXPECT_EQ(m->getParameter(DorvelFunction::idFormula)->getStringValue(), "x-y");
    // The command has the full effect of an edit: the text is stored, compiled and used as the new
    // name before the call returns.
    EXPECT_EQ(m->getName(), "x-y");
    m->feed(0, {5.0});
    m->feed(1, {2.0});
    m->process();
    EXPECT_EQ(m->outBlock(0)[0], 3.0);
}

// Compiles run on the instance's thread while the audio thread evaluates: every block is
// computed from one whole formula or is silent, and no formula is released under an evaluation.
TEST(DorvelFunctionTest, CompilesNeverPullTheFormulaFromUnderAnEvaluation) {
    FunctionBench bench;
    auto m = bench.make(DorvelFunction::variantPlain, "x*1");
    // With x at 1 the formula x*k gives k at every sample. A block computed from one formula is
    // therefore constant and lies between 0 and 4, and a silent block of zeros passes too.
    m->feed(0, {1.0});
    std::atomic<bool> done{false};
    // Raised once per wrong sample, so one bad block can add many. Only the comparison with 0 has
    // a meaning.
    std::atomic<int> badBlocks{0};
    std::thread audio([&] {
        while (!done.load()) {
            // The output is read on the thread that writes it, so the formula is what the two
            // threads contend for, not the buffer.
            m->process();
            const double first = m->outBlock(0)[0];
            for (uint32_t i = 0; i < blockLength; ++i)
                if (m->outBlock(0)[i] != first || first < 0.0 || first > 4.0) ++badBlocks;
        }
    });
    // Each call compiles on this thread before it returns, while the other thread keeps
    // evaluating. The factor runs from 0 to 4 again and again, so each formula differs from the
    // one before.
    for (int k = 0; k < 200; ++k) setFormula(*m, "x*" + std::to_string(k % 5));
    done.store(true);
    // The join comes before the checks and before the module and bench go out of scope, since the
    // thread uses them by reference.
    audio.join();
    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_TRUE(m->isValid());
}

TEST(DorvelFunctionTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.Function", "com.quorel.RecursiveFunction", "com.quorel.discrete.Function",
                               "com.quorel.discrete.RecursiveFunction"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(typeId, [](Dorvel& module) { setFormula(module, "x*2+prevR(1)"); });
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getParameter(DorvelFunction::idFormula)->getStringValue(), "x*2+prevR(1)");
        auto* function = static_cast<DorvelFunction*>(loaded);
        EXPECT_TRUE(function->hasLibrary());
        // The compile command is given to the module directly, so the check does not depend on
        // whether the context used for loading runs pushed commands. The formula contains prevR,
        // which has to compile in the forms without a history as well.
        EXPECT_TRUE(loaded->handleCommand(DorvelFunction::compileCommand, ""));
        EXPECT_TRUE(function->isValid());
    }
}

}  // namespace
}  // namespace quorel
