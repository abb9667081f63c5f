// Links between module parameters and the host's parameters as the user makes them, in either
// direction, through the edits that take modules out and bring them back (a delete and its undo)
// and through the host's state: a module parameter linked to host parameter k still moves it
// after each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "tests/support/PluginDevicePatch.h"

namespace quorel::test {
namespace {

// CC 1 and CC 4 of channel 1 into host parameters 1 and 4, beside CC 7 to a Gain and CC 8 to a
// MIDI Switcher; a second Gain into host parameter 3; the host's parameter 5 to the first Gain.
std::string layout() {
    return layoutText(layoutModuleLine("PluginDuplex_0", "D_plugin", "Dorvel Plugin") +
                          layoutModuleLine("com.quorel.MIDICCToParams", "C_cc", "CC") +
                          layoutModuleLine("com.quorel.Gain", "G_gain", "Gain") +
                          layoutModuleLine("com.quorel.Gain", "G1", "Other") +
                          layoutModuleLine("com.quorel.MIDISwitcher", "W_switch", "Switch"),
                      layoutParameterLinkLine("C_cc", 1, "D_plugin", 1) +
                          layoutParameterLinkLine("C_cc", 4, "D_plugin", 4) +
                          layoutParameterLinkLine("C_cc", 7, "G_gain", 0) +
                          layoutParameterLinkLine("C_cc", 8, "W_switch", 0) +
                          layoutParameterLinkLine("G1", 0, "D_plugin", 3) +
                          layoutParameterLinkLine("D_plugin", 5, "G_gain", 0));
}

class HostParameterLinks : public PluginDevicePatch {
protected:
    void SetUp() override { open(layout()); }

    // Host parameter k after the module's parameter was moved to a position: what the host reads.
    float hostAfter(const std::string& name, int32_t id, int32_t k, double position) {
        Dorvel* module = named(name);
        Parameter* parameter = module != nullptr ? module->getParameter(id) : nullptr;
        double value = 0.0;
        if (parameter == nullptr || !parameter->fromNormalized(value, position)) return -1.0f;
        module->setParameterValue(parameter, value);
        module->fireParameterUpdate(parameter, true);
        return device()->getHostParameter(k);
    }
    bool linked(const std::string& from, int32_t fromId, const std::string& to, int32_t toId) {
        Parameter* source = named(from) != nullptr ? named(from)->getParameter(fromId) : nullptr;
        Parameter* target = named(to) != nullptr ? named(to)->getParameter(toId) : nullptr;
        for (const ParameterLink& link : ParameterPool::instance()->getLinkList())
            if (link == ParameterLink(source, target)) return source != nullptr;
        return false;
    }

    void deleteAndUndo(const std::vector<std::string>& names) {
        const std::string text = takeOutNamed(root(), names);
        for (const std::string& name : names) ASSERT_EQ(named(name), nullptr) << name;
        ASSERT_TRUE(bringBack(root(), text));
        for (const std::string& name : names) ASSERT_NE(named(name), nullptr) << name << " did not come back";
    }

    // Every link of the layout still does what it did.
    void expectLinksKept(const char* after) {
        struct Case {
            const char* module;
            int32_t id;
            int32_t hostIndex;
        };
        for (const Case& c : {Case{"CC", 1, 1}, Case{"CC", 4, 4}, Case{"Other", 0, 3}})
            for (double position : {0.25, 0.75})
                EXPECT_NEAR(hostAfter(c.module, c.id, c.hostIndex, position), position, 1e-3)
                    << after << ": " << c.module << " parameter " << c.id << " no longer moves host parameter "
                    << c.hostIndex;
        EXPECT_TRUE(linked("CC", 7, "Gain", 0)) << after;
        EXPECT_TRUE(linked("CC", 8, "Switch", 0)) << after;
        EXPECT_TRUE(linked("Dorvel Plugin", 5, "Gain", 0)) << after;
    }

};

TEST_F(HostParameterLinks, KeptThroughDeleteAndUndoAndThroughTheHostsState) {
    expectLinksKept("loaded");
    deleteAndUndo({"CC"});
    expectLinksKept("CC deleted and back");
    deleteAndUndo({"Other", "Gain"});
    expectLinksKept("the Gains deleted and back");

    const uint8_t* chunk = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(document().saveDocumentChunk(chunk, size));
    const std::string state(reinterpret_cast<const char*>(chunk), size);
    ASSERT_TRUE(document().openDocumentChunk(reinterpret_cast<const uint8_t*>(state.data()), state.size()));
    ASSERT_NE(device(), nullptr);
    expectLinksKept("the host's state saved and restored");
}

// Asked for into a host parameter, a link is made from it: the link the layouts keep, which
// carries the host's values to the module too.
TEST_F(HostParameterLinks, ALinkIntoAHostParameterIsMadeFromIt) {
    Parameter* cc = named("CC")->getParameter(9);
    Parameter* hostParameter = device()->getParameter(7);
    ASSERT_TRUE(ParameterPool::instance()->linkParameters(cc, hostParameter, nullptr, true));
    EXPECT_TRUE(linked("Dorvel Plugin", 7, "CC", 9));
    EXPECT_FALSE(linked("CC", 9, "Dorvel Plugin", 7));
    EXPECT_NEAR(hostAfter("CC", 9, 7, 0.5), 0.5, 1e-3);
    device()->setHostParameter(7, 0.25f);
    double value = 0.0;
    cc->fromNormalized(value, 0.25);
    double now = 0.0;
    cc->getValue(now);
    EXPECT_NEAR(now, value, 1e-3);
    ASSERT_TRUE(ParameterPool::instance()->unlinkParameters(cc, hostParameter, nullptr));
    EXPECT_FALSE(linked("Dorvel Plugin", 7, "CC", 9));
}

}  // namespace
}  // namespace quorel::test
