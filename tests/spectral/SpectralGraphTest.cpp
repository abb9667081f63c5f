// The per-bin graph base (its parameters, the "valuesForBin" text and the six mappings of a stored
// graph onto other bins, presets) and the Spectral Graph source with its phase-vocoder file.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "modules/spectral/SpectralGraph.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/spectral/PVOCTestFile.h"
#include "tests/spectral/SpectralHarness.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

// The bins come in by value and are returned after mapping, so a caller passes the state before
// and gets the state after. An entry the mapping does not write keeps its old value, which the
// tests make visible by filling with 9.
std::vector<double> mapped(const std::vector<float>& stored, uint32_t r0, uint32_t n0, uint32_t r1, uint32_t n1,
                           std::vector<double> bins) {
    mapStoredGraph(stored, r0, n0, r1, n1, static_cast<double>(r1), bins);
    return bins;
}

// ---- Parameters ----------------------------------------------------------------------------

TEST(SpectralUsingGraphTest, PerBinParametersAreHiddenUntilTheirBinsAreLive) {
    Bench bench(44100, 512, 512, 2);
    auto graph = bench.make<SpectralGraph>();
    ASSERT_EQ(graph->getNumBins(), 256);
    // The ids sit on the edges: 255 is the last live bin at this size, 256 the first unused one
    // and 8191 the last parameter that exists at all.
    for (int32_t id : {0, 1, 255, 256, 8191}) {
        Parameter* p = graph->getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->getHardMin(), 0.0);
        EXPECT_EQ(p->getHardMax(), 1.0);
        EXPECT_EQ(p->getStep(), 0.01);
        EXPECT_EQ(p->getPrecision(), 6);
        std::string disabled;
        p->getAttribute("isDisabled", disabled);
        const bool live = id < 256;
        EXPECT_EQ(p->isListed(), live) << id;
        EXPECT_EQ(p->isHostListed(), live) << id;
        EXPECT_EQ(disabled, live ? "0" : "1") << id;
        if (!live) {
            EXPECT_EQ(p->getName(), "unused");
        }
    }
    // Hidden parameters still exist and can be looked up, but past the 8192 per-bin ones there is
    // nothing, and the lookup gives null.
    EXPECT_EQ(graph->getParameter(8192), nullptr);
    EXPECT_EQ(graph->getParameter(0)->getName(), "Mag for        0 Hz");
    // Bin k lies at k * 44100 / 512 Hz, so bin 1 is 86.1328125 and bin 255 is 21963.87. Names show
    // six digits, padded on the left to a fixed width.
    EXPECT_EQ(graph->getParameter(1)->getName(), "Mag for  86.1328 Hz");
    EXPECT_EQ(graph->getParameter(255)->getName(), "Mag for  21963.9 Hz");
    // A DSP change hides what is no longer a bin.
    bench.change({graph.get()}, 44100, 512, 1024, 2);
    // With 512 bins id 300 has become live, at 300 * 44100 / 1024 = 12919.9 Hz. The next change
    // leaves 128 bins and hides it again.
    EXPECT_EQ(graph->getParameter(300)->getName(), "Mag for  12919.9 Hz");
    bench.change({graph.get()}, 44100, 256, 256, 2);
    EXPECT_EQ(graph->getParameter(300)->getName(), "unused");
    EXPECT_FALSE(graph->getParameter(300)->isListed());
}

TEST(SpectralUsingGraphTest, BinValuesReachTheGraphThroughTheirParameters) {
    Bench bench(44100, 512, 512, 2);
    auto graph = bench.make<SpectralGraph>();
    test::harness::change(*graph, 7, 0.25);
    EXPECT_EQ(graph->getBinValue(7), 0.25f);
    graph->setBinValue(9, -3.0f);  // held at the minimum
    EXPECT_EQ(graph->getBinValue(9), 0.0f);
    // The other direction: a value set on the graph must also arrive in the parameter, or the two
    // would disagree.
    graph->setBinValue(10, 0.75f);
    EXPECT_EQ(test::harness::valueOf(*graph, 10), 0.75);
    // Ids past the live bins change no bin; indices outside the graph read 0.
    test::harness::change(*graph, 300, 0.5);
    for (int32_t index : {-1, 256, 300, 100000}) EXPECT_EQ(graph->getBinValue(index), 0.0f) << index;
    graph->clearGraphs();
    EXPECT_EQ(graph->getBinValue(10), 0.0f);
    EXPECT_TRUE(graph->hasChanged());
}

// ---- The stored text -----------------------------------------------------------------------

TEST(SpectralUsingGraphTest, PreSaveWritesEveryBinAsItsParameterText) {
    // An FFT of 256 gives 128 bins, the number of commas expected in the text.
    Bench bench(48000, 256, 256, 2);
    auto graph = bench.make<SpectralGraph>();
    graph->setBinValue(1, 1.0f);
    graph->setBinValue(2, 0.5f);
    // This value shows that small numbers keep full precision: the text holds the double nearest
    // to the float, 9.9999999747524271e-07, not a rounded 0.000001.
    graph->setBinValue(3, 0.000001f);
    graph->preSave();
    EXPECT_EQ(graph->getAttribute("SampleRate"), "48000");
    EXPECT_EQ(graph->getAttribute("FFTSize"), "256");
    const std::string text = graph->getAttribute("valuesForBin");
    EXPECT_EQ(text.substr(0, 50), "0.0,1.0,0.500000,9.9999999747524271e-07,0.0,0.0,0.");
    // Each value is followed by a comma, the last one too, so commas and bins are equal in number.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 128);
    EXPECT_EQ(text.back(), ',');
}

TEST(SpectralUsingGraphTest, TheValueListReaderKeepsWhatItCanRead) {
    bool damaged = false;
    // The closing comma ends the third value and does not start a fourth, which matches the text
    // preSave() writes.
    EXPECT_EQ(readGraphValues("1.0,0.5,2,", damaged), (std::vector<float>{1.0f, 0.5f, 2.0f}));
    EXPECT_FALSE(damaged);
    // Each entry keeps its place, so bad ones do not shift later bins. "x", the empty entry and
    // the overflowing 1e999 become 0, while "0.25junk" keeps its readable start. Unlike in a
    // dropped curve, a last value without a separator counts.
    EXPECT_EQ(readGraphValues("1,x,,0.25junk,1e999", damaged), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.25f, 0.0f}));
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(readGraphValues("", damaged).empty());
}

// ---- The six mappings ----------------------------------------------------------------------

TEST(SpectralUsingGraphTest, ASavedGraphIsMappedOntoOtherBins) {
    // Each value is twice its index, so a copy, a mean and a halfway value can be told apart in
    // the results.
    const std::vector<float> v{0, 2, 4, 6, 8, 10, 12, 14};  // 8 bins: N0 = 16
    struct Case {
        const char* what;
        uint32_t r0, n0, r1, n1;
        std::vector<double> before, after;
    };
    // Two cases traced. Half the size: bin 0 is (0 + 2) / 2 = 1. Twice the rate: stored bins 0 and
    // 1 both go to bin 0 and the later one leaves its 2, bin 3 ends with stored bin 7, and bins 4
    // to 7 keep their 9. Twice the rate at half the size does both: pair means 1, 5, 9, 13, of
    // which 5 and 13 remain.
    const std::vector<Case> cases{
        {"unchanged", 44100, 16, 44100, 16, std::vector<double>(8, 9), {0, 2, 4, 6, 8, 10, 12, 14}},
        {"half the size: means of pairs", 44100, 16, 44100, 8, std::vector<double>(4, 9), {1, 5, 9, 13}},
        {"twice the size: halfway, the last repeated", 44100, 16, 44100, 32, std::vector<double>(16, 9),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14}},
        {"twice the rate: s to s/2, the last wins, the rest kept", 44100, 16, 88200, 16, std::vector<double>(8, 9),
         {2, 6, 10, 14, 9, 9, 9, 9}},
        {"half the rate: s to 2s, odd bins halfway, the rest dropped", 88200, 16, 44100, 16,
         std::vector<double>(8, 9), {0, 1, 2, 3, 4, 5, 6, 9}},
        {"twice the rate, half the size", 44100, 16, 88200, 8, std::vector<double>(4, 9), {5, 13, 9, 9}},
        {"half the rate, twice the size", 88200, 16, 44100, 32, std::vector<double>(16, 9),
         {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 7.5}},
    };
    for (const Case& c : cases) EXPECT_EQ(mapped(v, c.r0, c.n0, c.r1, c.n1, c.before), c.after) << c.what;
}

TEST(SpectralUsingGraphTest, ShortOrDamagedStoredGraphsNeverReadPastTheirEnd) {
    // Short lists count as zeros beyond their end, in every mapping.
    EXPECT_EQ(mapped({5, 6}, 44100, 16, 44100, 16, std::vector<double>(4, 9)), (std::vector<double>{5, 6, 0, 0}));
    // The missing partner counts as 0, so the first mean is (4 + 0) / 2 = 2.
    EXPECT_EQ(mapped({4}, 44100, 16, 44100, 8, std::vector<double>(2, 9)), (std::vector<double>{2, 0}));
    // An empty list still writes every bin: zeros replace the 9s.
    EXPECT_EQ(mapped({}, 44100, 8, 44100, 16, std::vector<double>(8, 9)), std::vector<double>(8, 0));
    EXPECT_EQ(mapped({}, 88200, 8, 44100, 16, std::vector<double>(8, 9)), std::vector<double>(8, 0));
    // A size or rate of 0, or one no transform has: loaded one to one, reported.
    for (auto [r0, n0] : {std::pair{44100u, 0u}, std::pair{0u, 512u}, std::pair{44100u, 4000000000u}}) {
        std::vector<double> bins(3, 9);
        // The false result tells the caller that nothing was mapped. The copy stops at the shorter
        // side, here three bins for four stored values.
        EXPECT_FALSE(mapStoredGraph({1, 2, 3, 4}, r0, n0, 44100, 8, 44100.0, bins)) << r0 << " " << n0;
        EXPECT_EQ(bins, (std::vector<double>{1, 2, 3}));
    }
    // A stored size of 1 (no stored bins) at another rate changes nothing.
    EXPECT_EQ(mapped({1, 2}, 88200, 1, 44100, 8, std::vector<double>(4, 9)), std::vector<double>(4, 9));
}

// A layout saved at one setting and loaded at another, through the registry and the real reader.
std::unique_ptr<DorvelGroup> reloadAt(const std::string& text, test::layout::Instance& instance,
                                      test::TempFolder& folder) {
    const std::string path = folder.file("graph.dorvel");
    // The stream is a temporary, so it is closed and its text written out before the reader opens
    // the path. Repeated calls overwrite the same file.
    std::ofstream(path, std::ios::binary) << text;
    XMLSerializer reader;
    // The reader returns a raw pointer that is owned from here on. It may be null, which the
    // caller checks.
    std::unique_ptr<DorvelGroup> group(reader.load(path, &instance, nullptr));
    // What the document does after a load.
    if (group != nullptr)
        for (const auto& entry : group->getMembers()) entry.second->completeLoad();
    return group;
}

// The parameter is a registered type id, so each module type is created by the registry and runs
// through the same save and load.
class GraphReloadTest : public testing::TestWithParam<const char*> {};

TEST_P(GraphReloadTest, ALayoutLoadsAtAnotherFFTSizeAndSampleRate) {
    test::TempFolder folder;
    test::layout::Instance saving(44100, 64, 1024, 2);
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&saving, saving.getDSPInfo());
    Dorvel* made = Factory::instance()->newInstance(&saving, GetParam(), "");
    ASSERT_NE(made, nullptr);
    made->init(&saving, saving.getDSPInfo());
    auto* graph = dynamic_cast<SpectralUsingGraph*>(made);
    ASSERT_NE(graph, nullptr);
    // The pattern 0, 0.25, 0.5, 0.75 repeats every four bins. These values and their pair means
    // are exact in binary, so the checks below can compare without a tolerance.
    for (int32_t k = 0; k < 512; ++k) graph->setBinValue(k, static_cast<float>(k % 4) * 0.25f);
    top->addDorvel(made);
    // This has to run before the layout is written, since it puts the graph's current values into
    // what gets saved.
    made->prepareSave();  // what the document does before a save
    const std::string text = test::layout::layoutText(*top, &saving);

    // The expectations follow from the pattern. Half the size gives the pair means (0 + 0.25) / 2
    // = 0.125 and (0.5 + 0.75) / 2 = 0.625. At twice the rate the second of each pair wins: 0.25,
    // then 0.75, with stored bin 511 ending in bin 255.
    for (auto [rate, fft, expectations] :
         {std::tuple{44100, 1024, std::vector<std::pair<int32_t, float>>{{1, 0.25f}, {3, 0.75f}, {511, 0.75f}}},
          std::tuple{44100, 512, std::vector<std::pair<int32_t, float>>{{0, 0.125f}, {1, 0.625f}, {255, 0.625f}}},
          std::tuple{88200, 1024, std::vector<std::pair<int32_t, float>>{{0, 0.25f}, {1, 0.75f}, {255, 0.75f}}}}) {
        // Declared before the loaded group, so it outlives the modules that were loaded against
        // it.
        test::layout::Instance loading(rate, 64, fft, 2);
        auto loaded = reloadAt(text, loading, folder);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->getMembers().size(), 1u);
        auto* copy = dynamic_cast<SpectralUsingGraph*>(loaded->getMembers().begin()->second);
        ASSERT_NE(copy, nullptr);
        // The id must survive the round trip, which also keeps the two Bin Delay variants apart
        // although both are graphs of the same base.
        EXPECT_EQ(copy->getTypeId(), GetParam());
        ASSERT_EQ(copy->getNumBins(), fft / 2);
        for (auto [bin, value] : expectations) {
            EXPECT_EQ(copy->getBinValue(bin), value) << rate << " " << fft << " bin " << bin;
            EXPECT_EQ(test::harness::valueOf(*copy, bin), value) << "the parameter follows the graph";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PerBinGraphs, GraphReloadTest,
                         testing::Values("com.quorel.SpectralGraph", "com.quorel.SpectralGraphEditor",
                                         "com.quorel.SpectralGraphAnalyzer_1", "com.quorel.SpectralBinDelay2",
                                         "com.quorel.SpectralBinDelay"));

TEST(SpectralUsingGraphTest, DamagedStoredSettingsLoadUnmappedAndAreLogged) {
    Bench bench(44100, 512, 512, 2);
    auto graph = bench.make<SpectralGraph>();
    test::LogCapture log;
    // A size of 0, a rate that is no number and a rate of 0: in each case the values are taken bin
    // by bin, without mapping.
    for (auto [rate, size] : {std::pair{"44100", "0"}, std::pair{"junk", "512"}, std::pair{"0", "1024"}}) {
        graph->setAttribute("SampleRate", rate);
        graph->setAttribute("FFTSize", size);
        graph->setAttribute("valuesForBin", "0.5,0.25,");
        graph->postLoad();
        EXPECT_EQ(graph->getBinValue(0), 0.5f) << rate << " " << size;
        EXPECT_EQ(graph->getBinValue(1), 0.25f);
        // The stored list has two entries, so bin 2 reads as 0.
        EXPECT_EQ(graph->getBinValue(2), 0.0f);
    }
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "SpectralUsingGraph::internalLoad2"), errors.end());
}

TEST(SpectralUsingGraphTest, TransformsAboveTheOfferedSizesKeepTheirUpperBinsInTheGraph) {
    // An FFT of 32768 has 16384 bins, twice as many as there are per-bin parameters. The upper
    // half lives in the graph alone.
    Bench bench(44100, 512, 32768, 2);
    auto graph = bench.make<SpectralGraph>();
    ASSERT_EQ(graph->getNumBins(), 16384);
    graph->setBinValue(10000, 0.5f);  // no parameter mirrors it
    graph->setBinValue(8191, 0.25f);
    EXPECT_EQ(graph->getBinValue(10000), 0.5f);
    graph->preSave();
    // This reads back what preSave() just wrote, so bin 10000 survives only if the text covers all
    // bins and not just those with a parameter.
    graph->postLoad();
    EXPECT_EQ(graph->getBinValue(10000), 0.5f);
    EXPECT_EQ(graph->getBinValue(8191), 0.25f);
    graph->process();
    EXPECT_EQ(graph->magnitudesOut(0, 0)[10000], 0.5f);
}

// ---- Presets -------------------------------------------------------------------------------

TEST(SpectralUsingGraphTest, PresetsCarryTheirGraphAcrossADSPChange) {
    Bench bench(44100, 512, 512, 2);
    auto graph = bench.make<SpectralGraph>();
    for (int32_t k = 0; k < 256; ++k) graph->setBinValue(k, static_cast<float>(k % 2));
    graph->addPreset(false, true);
    // The preset takes the graph along with the FFT size it was made at. Without that size, a
    // later load at another setting could not map the values.
    graph->saveCustomState();
    ModulePreset* preset = graph->getPresets().at(0);
    EXPECT_EQ(preset->attributes["FFTSize"], "512");
    EXPECT_EQ(preset->attributes["valuesForBin"].substr(0, 16), "0.0,1.0,0.0,1.0,");
    // Loaded at half the FFT size: every stored pair becomes one mean.
    bench.change({graph.get()}, 44100, 256, 256, 2);
    // Loading maps the stored text into the preset's parameter values: (0 + 1) / 2 = 0.5 in each
    // of the 128 bins. The recall below then brings them into the graph.
    graph->loadCustomState();
    EXPECT_EQ(preset->values.at(0).doubleValue, 0.5);
    EXPECT_EQ(preset->values.at(127).doubleValue, 0.5);
    graph->recallPreset(0);
    EXPECT_EQ(graph->getBinValue(127), 0.5f);
}

// ---- Spectral Graph ------------------------------------------------------------------------

TEST(SpectralGraphTest, EveryFrameCarriesTheGraphAndTheFrequenciesOfItsLitBins) {
    // At overlap 4 a block of 512 holds four frames, and each has to carry the same graph.
    Bench bench(44100, 512, 512, 4);
    auto graph = bench.make<SpectralGraph>();
    graph->process();
    for (uint32_t f = 0; f < 4; ++f) {
        EXPECT_EQ(graph->magnitudesOut(0, f), Frame(256, 0.0f));
        EXPECT_EQ(graph->frequenciesOut(0, f), Frame(256, 0.0f));
    }
    graph->setBinValue(3, 0.5f);
    graph->process();
    for (uint32_t f = 0; f < 4; ++f) {
        EXPECT_EQ(graph->magnitudesOut(0, f)[3], 0.5f);
        // A lit bin gets its centre frequency, 3 * 44100 / 512 = 258.4 Hz. Bin 4 has no magnitude,
        // so its frequency stays 0.
        EXPECT_EQ(graph->frequenciesOut(0, f)[3], static_cast<float>(3 * 44100.0 / 512.0));
        EXPECT_EQ(graph->frequenciesOut(0, f)[4], 0.0f);
    }
}

using SpectralGraphFileTest = test::spectral::PooledPVOCTest;

TEST_F(SpectralGraphFileTest, TheFirstFrameOfAPooledFileBecomesTheGraph) {
    Bench bench(44100, 1024, 1024, 2);
    auto graph = bench.make<SpectralGraph>();
    // The file is pooled after the module was made, so its name can only be among the choices if
    // the module hears of later additions.
    const std::string name = pooled("small.pv", 512, 3);
    Parameter* file = graph->getParameter(SpectralGraph::idFile);
    const auto& choices = file->getChoices();
    ASSERT_NE(std::find(choices.begin(), choices.end(), name), choices.end()) << "the pool told the module";
    // Bin 300 is live here but beyond the file's 256 bins. Lighting it first shows that choosing a
    // file clears the rest of the graph.
    graph->setBinValue(300, 0.5f);
    // The file's magnitudes enter the graph unscaled by the parameter range: bin 10 reads 1010
    // although its parameter ends at 1.
    test::harness::changeAs(*graph, SpectralGraph::idFile, name);
    // The file's bins 0 to 255 (its magnitudes as the reader scales them); 256 up are silenced.
    EXPECT_EQ(graph->getBinValue(10), 1010.0f);
    EXPECT_EQ(graph->getBinValue(300), 0.0f);
    graph->process();
    // By its position in this transform bin 10 would be at 10 * 44100 / 1024 = 430.7 Hz, so the 10
    // can only have come from the file.
    EXPECT_EQ(graph->frequenciesOut(0, 0)[10], 10.0f) << "the file's frequency";
    // "None" keeps the graph; removing the chosen file goes back to "None", graph unchanged.
    test::harness::changeAs(*graph, SpectralGraph::idFile, std::string("        None"));
    EXPECT_EQ(graph->getBinValue(10), 1010.0f);
    // The file is chosen again so that the unload below hits the current choice and not one
    // already set to "None".
    test::harness::changeAs(*graph, SpectralGraph::idFile, name);
    unloadAll();
    EXPECT_EQ(file->getStringValue(), "        None");
    EXPECT_EQ(graph->getBinValue(10), 1010.0f);
}

}  // namespace
}  // namespace quorel
