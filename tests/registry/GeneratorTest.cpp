#include "registry/Generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "registry/CatalogueCreators.h"

namespace quorel {
namespace {

int g_failNextConstruction = 0;
int g_liveVariants = 0;

// A module with the constructor shapes of the catalogue's classes: values with defaults.
class VariantModule : public Dorvel {
public:
    explicit VariantModule(unsigned int count = 8, bool stereo = false, int discrete = 0)
        : count(count), stereo(stereo), discrete(discrete) {
        if (g_failNextConstruction > 0) {
            --g_failNextConstruction;
            throw std::runtime_error("constructor failed");
        }
        typeId = "com.quorel.Variant_" + std::to_string(count) + (stereo ? "S" : "") + (discrete ? "D" : "");
        ++g_liveVariants;
    }
    ~VariantModule() override { --g_liveVariants; }
    void process() override {}
    unsigned int count;
    bool stereo;
    int discrete;
};

class ShortModule : public Dorvel {
public:
    ShortModule(unsigned short strips, unsigned short channels) : strips(strips), channels(channels) {}
    void process() override {}
    unsigned short strips, channels;
};

template <class T>
std::unique_ptr<T> made(Generator& creator) {
    return std::unique_ptr<T>(static_cast<T*>(creator.create()));
}

TEST(GeneratorTest, EachCreatorConstructsWithItsStoredValuesAndTheClassDefaults) {
    Generator0<VariantModule> none;
    Generator1<VariantModule, unsigned int> one(16);
    Generator2<VariantModule, unsigned int, bool> two(32, true);
    Generator3<VariantModule, unsigned int, bool, int> three(1, false, 1);

    auto a = made<VariantModule>(none);
    auto b = made<VariantModule>(one);
    auto c = made<VariantModule>(two);
    auto d = made<VariantModule>(three);
    EXPECT_EQ(a->getTypeId(), "com.quorel.Variant_8");
    EXPECT_EQ(b->getTypeId(), "com.quorel.Variant_16");
    EXPECT_EQ(c->getTypeId(), "com.quorel.Variant_32S");
    EXPECT_EQ(d->getTypeId(), "com.quorel.Variant_1D");
}

TEST(GeneratorTest, OneCreatorClassWithTwoStoredValuesMakesTwoVariants) {
    Generator1<VariantModule, unsigned int> four(4);
    Generator1<VariantModule, unsigned int> sixtyFour(64);
    auto first = made<VariantModule>(four);
    auto second = made<VariantModule>(sixtyFour);
    EXPECT_NE(first->getTypeId(), second->getTypeId());
    EXPECT_NE(first->getUID(), second->getUID());
}

TEST(GeneratorTest, AThrowingConstructorLeavesNothingBehindAndTheCreatorStaysUsable) {
    Generator1<VariantModule, unsigned int> creator(2);
    const int before = g_liveVariants;
    g_failNextConstruction = 1;
    EXPECT_THROW(creator.create(), std::runtime_error);
    EXPECT_EQ(g_liveVariants, before);
    auto module = made<VariantModule>(creator);
    EXPECT_EQ(module->count, 2u);
}

TEST(GeneratorTest, ModulesOutliveTheirCreator) {
    auto creator = std::make_unique<Generator0<VariantModule>>();
    auto module = made<VariantModule>(*creator);
    creator.reset();
    EXPECT_EQ(module->getTypeId(), "com.quorel.Variant_8");
}

TEST(GeneratorTest, CatalogueRowsConvertTheirValuesToTheStoredTypes) {
    const CatalogueRow stereo{"com.quorel.Variant_16S", "Variant", "Test\tVariant", MODULE_CLASS(VariantModule), "ub",
                              {16, 1}};
    const CatalogueRow discrete{"com.quorel.Variant_0D", "Variant", "Test\tVariant", MODULE_CLASS(VariantModule), "ubi",
                                {0, 0, 1}};
    const CatalogueRow mixer{"com.quorel.Short", "Short", "Test\tShort", MODULE_CLASS(ShortModule), "ss", {24, 2}};
    EXPECT_STREQ(stereo.moduleClass, "VariantModule");

    auto a = stereo.creator();
    auto b = discrete.creator();
    auto c = mixer.creator();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(made<VariantModule>(*a)->getTypeId(), "com.quorel.Variant_16S");
    EXPECT_EQ(made<VariantModule>(*b)->getTypeId(), "com.quorel.Variant_0D");
    auto mixerModule = made<ShortModule>(*c);
    EXPECT_EQ(mixerModule->strips, 24);
    EXPECT_EQ(mixerModule->channels, 2);
}

TEST(GeneratorTest, ARowTheClassCannotBeBuiltWithGivesNoCreator) {
    const CatalogueRow noValues{"x", "x", "x", MODULE_CLASS(ShortModule), "", {}};
    const CatalogueRow unknownTypes{"x", "x", "x", MODULE_CLASS(ShortModule), "zz", {1, 2}};
    const CatalogueRow noClass{"x", "x", "x", "ShortModule", nullptr, "ss", {24, 2}};
    EXPECT_EQ(noValues.creator(), nullptr);
    EXPECT_EQ(unknownTypes.creator(), nullptr);
    EXPECT_EQ(noClass.creator(), nullptr);
}

}  // namespace
}  // namespace quorel
