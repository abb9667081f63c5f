// The rules a hosted VST2 module applies by the vendor of its scan record and by its display
// name: each name the rule names gets it, a name that is only close does not.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "hosting/vst2/DorvelVST.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/hosting/PluginWatchSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

const std::string passPath = std::string(DORVEL_TEST_VST) + "/Testpass.so";

template <typename Fn>
Fn control(const char* name) {
    return reinterpret_cast<Fn>(dlsym(dlopen(passPath.c_str(), RTLD_NOW | RTLD_LOCAL), name));
}

// Our pass-through plug-in as a scan record of the given vendor and display name names it.
struct Rig {
    Rig(const std::string& displayName, const std::string& vendor) {
        dlopen(passPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        module = std::make_unique<DorvelVST>(std::to_string(fourCharCode('D', 't', 'P', 'a')), displayName, vendor,
                                             passPath);
    }
    bool load() { return module->init(&context, &settings); }
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<DorvelVST> module;
};

// While it lives, the plug-in says it sends time information.
struct SendsTimeInfo {
    SendsTimeInfo() { control<void (*)(int)>("dorvelTestSendsTimeInfo")(1); }
    ~SendsTimeInfo() { control<void (*)(int)>("dorvelTestSendsTimeInfo")(0); }
};

TEST(VST2VendorRules, TheNamedVendorsLoadWithTheEventLoopGetNoEditKeysAndSendNoTimeInfo) {
    const struct Case {
        const char* vendor;
        bool eventLoop;     // load with the event loop, no edit key opcodes
        bool timeIgnored;   // the plug-in's sendVstTimeInfo is not believed
    } cases[] = {
        {"Quorel Software Synthesis GmbH", true, true},
        {"Quorel GmbH", true, true},
        {"Plug and Mix", false, true},
        // Exact and case-sensitive: close names are other vendors.
        {"Quorel", false, false},
        {"quorel gmbh", false, false},
        {"Quorel GmbH ", false, false},
        {"Quorel Software Synthesis", false, false},
        {"Plug And Mix", false, false},
        {"Dorvel, Tests", false, false},
    };
    ScopedPreferences preferences;
    SendsTimeInfo sends;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        LogCapture log;
        Rig rig("Test Effect", c.vendor);
        ASSERT_TRUE(rig.load());
        const std::string name = rig.module->getName();
        EXPECT_EQ(rig.module->acceptsEditKeys(), !c.eventLoop);
        EXPECT_EQ(linesWith(log, name + " will use load with eventloop"), c.eventLoop ? 1u : 0u);
        EXPECT_EQ(linesWith(log, name + " will not get edit key opcodes"), c.eventLoop ? 1u : 0u);
        EXPECT_EQ(rig.module->canDo(DorvelVST::sendVstTimeInfo), !c.timeIgnored);
        EXPECT_EQ(linesWith(log, "can't really do sendVstTimeInfo so turning it off"), c.timeIgnored ? 1u : 0u);
    }
}

TEST(VST2VendorRules, ADisplayNameHoldingTheNamedVersionGetsTheEventListEveryBlock) {
    const struct Case {
        const char* displayName;
        bool always;
    } cases[] = {
        {"Orsyth 2.", true},
        {"Orsyth 2.5", true},
        {"My Orsyth 2.0 Pad", true},
        {"Orsyth 2", false},
        {"orsyth 2.5", false},
        {"Orsyth 3.0", false},
        {"Orsyth  2.5", false},
        {"Test Effect", false},
    };
    ScopedPreferences preferences;
    auto calls = control<std::vector<int>* (*)()>("dorvelTestCalls");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayName);
        LogCapture log;
        Rig rig(c.displayName, "Dorvel, Tests");
        ASSERT_TRUE(rig.load());
        EXPECT_EQ(linesWith(log, "Enabling makes-me-sick-always-need-to-send-processEvents-even-when-theres-no-event-"
                                 "for-a-plugin-that-i-wont-name workaround"),
                  c.always ? 1u : 0u);
        rig.module->start();
        calls()->clear();
        rig.module->process();  // a block without MIDI
        EXPECT_EQ(std::count(calls()->begin(), calls()->end(), effProcessEvents), c.always ? 1 : 0);
        rig.module->stop();
    }
}

}  // namespace
}  // namespace quorel::test
