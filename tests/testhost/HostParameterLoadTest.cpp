// What a host hears of its parameters when a state is set: each host parameter that is not 0 once,
// with its value, however many module parameters it drives, in the host's process and bridged
// (ctest's Bridged.* run).

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/testhost/BridgeChildren.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// Builds layout text with one device element holding four saved parameter values, plus as many
// Gains and links as the case asks for, and sets it on a host that has already loaded and resumed
// the plug-in. The automation records made from then on are tallied by parameter index and checked
// against the plug-in's own values. The same id must go to the module and its link, because the
// link refers to its Gain by id alone.
std::string gainModule(const std::string& id) {
    return "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"" + id + "\" displayName=\"" + id + "\"/>\n";
}

std::string linkOf(int32_t hostParameter, const std::string& gain) {
    return "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"" + std::to_string(hostParameter) +
           "\" listenerId=\"" + gain + "\" listenerParamId=\"0\"/>\n";
}

struct LoadCase {
    const char* name;
    std::map<int32_t, int> gainsLinked;  // host parameter: how many Gains follow it
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

// Host parameters 0 to 3 at 0.25, 0.5, 0.75 and 1 in the device's saved state; the others at 0.
const float savedValues[] = {0.25f, 0.5f, 0.75f, 1.0f};

const LoadCase loadCases[] = {
    {"no links", {}},
    {"one Gain on each", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
    {"three Gains on one", {{1, 3}}},
    {"three Gains on one and two on another", {{1, 3}, {2, 2}}},
};

class HostParameterLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(HostParameterLoad, EachHostParameterThatIsNotZeroIsToldOnce) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const LoadCase& c = GetParam();
    SCOPED_TRACE(bridgeForced() ? "bridged" : "in the host's process");
    std::string device = "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\">\n";
    // The index k serves both as the parameter id and as the place in savedValues. std::to_string
    // writes six decimals, so 0.25 becomes "0.250000" and none of the four values loses precision.
    for (int32_t k = 0; k < 4; ++k)
        device += "\t\t\t<Parameter id=\"" + std::to_string(k) + "\">" + std::to_string(savedValues[k]) +
                  "</Parameter>\n";
    device += "\t\t</Dorvel>\n";
    std::string gains, links;
    for (const auto& [hostParameter, count] : c.gainsLinked)
        for (int n = 0; n < count; ++n) {
            // Both numbers are needed to keep ids unique: {{1, 3}, {2, 2}} gives A_gain1_0,
            // A_gain1_1, A_gain1_2, A_gain2_0 and A_gain2_1.
            const std::string id = "A_gain" + std::to_string(hostParameter) + "_" + std::to_string(n);
            gains += gainModule(id);
            links += linkOf(hostParameter, id);
        }
    const std::string layout = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                               "\t<DorvelGroup id=\"G_testhost\" displayName=\"Loaded\">\n" +
                               device + gains + "\t</DorvelGroup>\n" + links + "</BoardLayout>\n";

    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.resume(false);
    // Drops whatever was recorded during load and resume, so that the counts below cover the
    // layout alone.
    host.automation.clear();
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    // Records made during these idle calls count too, so a repeat that comes after setLayoutText
    // has returned still fails the test.
    for (int tick = 0; tick < 5; ++tick) host.dispatch(effIdle);

    // Each told once, with the value the host reads from the plug-in after the load.
    std::map<int32_t, int> told;
    std::map<int32_t, float> value;
    for (const AutomationRecord& record : host.automation) {
        if (record.opcode != audioMasterAutomate) continue;
        ++told[record.index];
        value[record.index] = record.value;
    }
    for (int32_t k = 0; k < 4; ++k) {
        // For a parameter never told, operator[] inserts a count of 0, which fails here. The keys
        // it adds are below 4, so they don't upset the loop that follows.
        EXPECT_EQ(told[k], 1) << "host parameter " << k;
        EXPECT_NEAR(value[k], host.effect()->getParameter(host.effect(), k), 1e-6f) << "host parameter " << k;
    }
    for (const auto& [index, count] : told)
        EXPECT_LT(index, 4) << "host parameter " << index << " is 0 and was told " << count << " times";
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostParameterLoad, ::testing::ValuesIn(loadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             // GoogleTest allows no spaces in test names, so "one Gain on each"
                             // becomes "oneGainoneach". Case names must still differ once reduced
                             // to letters and digits.
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
