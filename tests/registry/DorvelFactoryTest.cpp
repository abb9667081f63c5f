/*
 * Pins down what a factory does when it supplies only the pure operations, and that
 * InstantiationException can be caught as std::exception with its text intact.
 */
#include "registry/DorvelFactory.h"

#include <gtest/gtest.h>

#include "registry/InstantiationException.h"

namespace quorel {
namespace {

// Overrides nothing but the pure operations.
class MinimalFactory : public DorvelFactory {
public:
    void getModuleInfos(std::vector<ModuleInfo>& list) override { list.clear(); }
    Dorvel* newInstance(DorvelContext*, const std::string&) override { return nullptr; }
    void clear() override {}
};

TEST(DorvelFactoryTest, TheDefaultsRefuseCreationByNameAndTreatScansAsDone) {
    MinimalFactory factory;
    // Null is the whole refusal: neither call throws, and the variant with a value answers like
    // the one without.
    EXPECT_EQ(factory.newInstanceNamed(nullptr, "Keyboard", "MidiInput_0"), nullptr);
    EXPECT_EQ(factory.newInstanceWithValue(nullptr, "Keyboard", "MidiVirtual_0", 1), nullptr);
    factory.rescan();
    factory.rebuildList();
    // True means the scan has nothing left to do, even straight after a rescan and a rebuild.
    EXPECT_TRUE(factory.internalUpdate());
}

TEST(DorvelFactoryTest, InstantiationExceptionCarriesItsMessage) {
    try {
        throw InstantiationException("Only one plugin/audio device on the patchbay at the same time");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "Only one plugin/audio device on the patchbay at the same time");
    }
}

}  // namespace
}  // namespace quorel
