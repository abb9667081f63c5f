// The DSP adapt commands on a real patch: a group wrapped in a one-sample and a resampling
// adapter and unwrapped, each undone and redone, with the cables following by port index.

#include <gtest/gtest.h>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "engine/DSPAdapter.h"
#include "gui/main/DSPAdaptCommands.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/gui/main/CommandTestSupport.h"

namespace quorel::test {
namespace {

// Drives the adapt and unadapt commands through the undo processor on a patch with a source on the
// left, a mixer on the right and a group between them. Adapting puts an adapter in the group's
// place in the root and moves the group inside it; unadapting reverses that, and each undo has to
// restore the former state. Modules are checked by uid, since a step may take them out of the root
// or make them again, while boxes, cables and saved elements are counted to show that canvas and
// document agree. One test works without the patch, on the rate arithmetic alone.
class DSPAdaptCommandsTest : public EditingCommandsTest {
protected:
    DSPAdaptCommandsTest() {
        source = shownAt("com.test.Source", 0, 2, -200, 0);
        mixer = shownAt("com.test.Mixer", 3, 1, 200, 0);
    }
    // A group on the canvas with a member inside; outputs: samples, then discrete, then
    // frequencies, as the group orders its ports.
    DorvelGroup* shownGroup(uint32_t sampleIn, uint32_t sampleOut, uint32_t discreteOut = 0,
                            uint32_t frequencyOut = 0) {
        // Built by hand because the group needs chosen port counts. It gets its settings, ports,
        // name and member before it joins the root, and its box last, once there is a placed
        // module to show. With source and mixer this makes the three boxes the tests count.
        auto* made = new DorvelGroup(nullptr);
        made->init(instance.get(), instance->getDSPInfo());
        made->setChannels(sampleIn, sampleOut, 0, 0, 0, discreteOut, 0, frequencyOut, 0, 0);
        made->applyName("Inner");
        // This member is the third module element that savedCounts() finds, and the one that the
        // one-sample check reports by name further down.
        addModule(*made, "com.test.Inside");
        made->setPlacement(WindowPlacement{40, 90, 0, 0}, 0);
        made->setParentGroup(&root());
        root().addDorvel(made);
        registerModuleParameters(made);
        createBody(&scene(), made, Point3{40, 90, 0}, 30.0, 20.0);
        return made;
    }
    // Gives the links in the order of the root's list, with the uid as producer or consumer. Tests
    // compare whole vectors, so a cable made again in another order would also fail.
    std::vector<LinkInfo> linksOf(const std::string& uid) {
        std::vector<LinkInfo> out;
        DorvelGroup::collectLinksOf(root().getLinkList(), uid, out);
        return out;
    }
    // Null both when the uid is not in the root and when it names a module that is not an adapter,
    // so one check covers the two.
    DSPAdapter* adapterOf(const std::string& uid) { return dynamic_cast<DSPAdapter*>(root().findDorvel(uid)); }

    UnknownDorvel* source = nullptr;
    UnknownDorvel* mixer = nullptr;
};

TEST(DSPAdaptSettings, TheAdapterAsksForTheParentsRateAndBlockTimesTheRatioTruncated) {
    struct Case {
        int32_t rate, block;
        bool resampling;
        double ratio;
        int32_t wantRate, wantBlock;
    };
    // Fractions are cut, not rounded: 44100 x 0.125 is 5512.5 and gives 5512, and 44100 x 0.0625
    // is 2756.25 and gives 2756, with a block of 64 x 0.0625 = 4. Without resampling the ratio has
    // no effect: 96000 with ratio 2.0 keeps its rate and gets a block of 1.
    const Case cases[] = {
        {44100, 512, true, 2.0, 88200, 1024},  {44100, 64, true, 0.0625, 2756, 4},
        {44100, 512, true, 0.125, 5512, 64},   {48000, 256, true, 0.25, 12000, 64},
        {44100, 512, true, 0.5, 22050, 256},   {44100, 64, true, 4.0, 176400, 256},
        {44100, 64, true, 8.0, 352800, 512},   {44100, 64, true, 16.0, 705600, 1024},
        {44100, 512, false, 1.0, 44100, 1},    {96000, 128, false, 2.0, 96000, 1},
    };
    for (const Case& item : cases) {
        DSPInfo parent(item.rate, item.block, 512, 2, 1, false);
        const auto rates = DSPAdaptCommandBase::requestedRates(parent, item.resampling, item.ratio);
        EXPECT_EQ(rates.sampleRate, item.wantRate) << item.rate << " x " << item.ratio;
        EXPECT_EQ(rates.blockSize, item.wantBlock) << item.block << " x " << item.ratio;
        // adapterSettings() hands over a new object that the caller has to delete, hence the
        // unique_ptr.
        std::unique_ptr<DSPInfo> made(DSPAdaptCommandBase::adapterSettings(parent, item.resampling, item.ratio));
        EXPECT_EQ(made->fftOverlap, parent.fftOverlap);
        EXPECT_EQ(made->higherPrecision, 1);
    }
}

TEST_F(DSPAdaptCommandsTest, AdaptMovesTheCablesOntoTheAdapterAndUndoGivesTheGroupBack) {
    DorvelGroup* group = shownGroup(2, 2);
    const std::string g = group->getUID();
    // The cables use ports other than 0, and different numbers on the two ends of the second one,
    // so that a mix-up of indices shows.
    ASSERT_TRUE(link(root(), *source, 1, *group, 1));
    ASSERT_TRUE(link(root(), *group, 1, *mixer, 2));
    const std::vector<LinkInfo> before = linksOf(g);
    instance->modified = 0;
    // The pointer is used again after submit() to ask for the adapter's uid, which works because
    // the history keeps the command for undo and redo.
    auto* command = new DSPAdaptCommand(&root(), group, instance.get(), true, 2.0);
    EXPECT_EQ(command->getName(), "DSP Adapt");
    std::string adapterUID;
    // The first round submits the command and the second redoes the same object, so a redo has to
    // meet all the expectations of the first run, and its undo as well.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(round == 0 ? undo->submit(command) : undo->redo());
        DSPAdapter* adapter = adapterOf(command->getAdapterUID());
        ASSERT_NE(adapter, nullptr);
        if (round == 0) adapterUID = adapter->getUID();
        EXPECT_EQ(adapter->getUID(), adapterUID) << "a redo wraps under the former uid";
        // The group has left the root's own members but still exists: the adapter holds it, under
        // its old uid.
        EXPECT_EQ(root().findDorvel(g), nullptr);
        EXPECT_EQ(adapter->getGroup()->getUID(), g);
        EXPECT_TRUE(adapter->isResampling());
        EXPECT_EQ(adapter->getRateMultiplier(), 2.0);
        EXPECT_EQ(adapter->getInnerInfo()->sampleRateInt, 88200u);
        // The parent's block of 64 times the ratio 2.0, just as 44100 becomes 88200 above.
        EXPECT_EQ(adapter->getInnerInfo()->blockSize, 128u);
        EXPECT_FLOAT_EQ(adapter->getPlacement(0).x, 40);
        EXPECT_EQ(linksOf(adapterUID), (std::vector<LinkInfo>{{source->getUID(), 1, adapterUID, 1},
                                                              {adapterUID, 1, mixer->getUID(), 2}}));
        // The count stays at three because the adapter's box takes the place of the group's.
        EXPECT_EQ(boxes(), 3);
        EXPECT_EQ(cables(), 2);
        EXPECT_EQ(instance->modified.load(), 1);
        EXPECT_EQ(savedCounts(), std::make_pair(3, 2)) << "source, mixer and the member (the group is its own element)";

        ASSERT_TRUE(undo->undo());
        // This lookup is not limited to the root, so it shows that the adapter is no longer
        // registered at all, not merely moved elsewhere.
        EXPECT_EQ(Dorvel::findByUID(adapterUID), nullptr);
        ASSERT_NE(root().findDorvel(g), nullptr);
        EXPECT_EQ(linksOf(g), before);
        // While wrapped, the group runs on the adapter's inner settings; after undo it has to be
        // back on those of the root.
        EXPECT_EQ(root().findDorvel(g)->getDSPInfo(), root().getDSPInfo());
        EXPECT_EQ(boxes(), 3);
        EXPECT_EQ(cables(), 2);
        EXPECT_EQ(instance->modified.load(), 0);
    }
}

TEST_F(DSPAdaptCommandsTest, AnOutputCableStaysOnlyWhereTheAdaptersOutputHasTheGroupsKind) {
    // Outputs: sample 0, frequency 1, discrete 2. The adapter carries no frequency port, so its
    // discrete output is its output 1: of the three cables only the sample one fits.
    DorvelGroup* group = shownGroup(1, 1, 1, 1);
    auto* sink = addModule("com.test.Sink", 0, 0);
    sink->setPortCount(portInput, portDiscrete, 1);
    sink->setPortCount(portInput, portFrequency, 1);
    // The port counts are set kind by kind first and createChannels() then makes the ports, which
    // have to exist before the cables below can be linked.
    sink->createChannels();
    ASSERT_TRUE(link(root(), *group, 0, *mixer, 0));
    ASSERT_TRUE(link(root(), *group, 1, *sink, 0));
    ASSERT_TRUE(link(root(), *group, 2, *sink, 1));
    auto* command = new DSPAdaptCommand(&root(), group, instance.get(), false, 1.0);
    ASSERT_TRUE(undo->submit(command));
    DSPAdapter* adapter = adapterOf(command->getAdapterUID());
    ASSERT_NE(adapter, nullptr);
    EXPECT_FALSE(adapter->isResampling());
    EXPECT_EQ(adapter->getInnerInfo()->blockSize, 1u);
    const std::string a = adapter->getUID();
    // Cables move by port index and are not looked up again by kind. The discrete cable left
    // output 2, which the adapter lacks, and is not shifted to its output 1; the cable of output 1
    // meets another kind there.
    EXPECT_EQ(linksOf(a), (std::vector<LinkInfo>{{a, 0, mixer->getUID(), 0}}));
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(linksOf(group->getUID()).size(), 3u) << "undo re-makes every cable the group had";
}

TEST_F(DSPAdaptCommandsTest, UnadaptAndItsUndoWrapTheSameGroupAgainWithTheFormerModeAndRatio) {
    DorvelGroup* group = shownGroup(2, 2);
    const std::string g = group->getUID();
    ASSERT_TRUE(link(root(), *source, 0, *group, 0));
    ASSERT_TRUE(link(root(), *group, 0, *mixer, 1));
    auto* adapt = new DSPAdaptCommand(&root(), group, instance.get(), true, 0.5);
    ASSERT_TRUE(undo->submit(adapt));
    const std::string a = adapt->getAdapterUID();

    // The mode and ratio are passed in because undoing this command has to build an adapter anew
    // with them. They must be those of the adapter being removed.
    auto* remove = new DSPUnAdaptCommand(&root(), adapterOf(a), instance.get(), true, 0.5);
    EXPECT_EQ(remove->getName(), "DSP Unadapt");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(round == 0 ? undo->submit(remove) : undo->redo());
        EXPECT_EQ(remove->getGroupUID(), g);
        EXPECT_EQ(Dorvel::findByUID(a), nullptr);
        ASSERT_NE(root().findDorvel(g), nullptr);
        EXPECT_EQ(linksOf(g), (std::vector<LinkInfo>{{source->getUID(), 0, g, 0}, {g, 0, mixer->getUID(), 1}}));
        EXPECT_EQ(boxes(), 3);
        EXPECT_EQ(cables(), 2);

        ASSERT_TRUE(undo->undo());
        // The adapter is looked up again in every round, as the one from before the unadapt no
        // longer exists.
        DSPAdapter* back = adapterOf(a);
        ASSERT_NE(back, nullptr) << "the adapter comes back under its uid";
        EXPECT_TRUE(back->isResampling());
        EXPECT_EQ(back->getRateMultiplier(), 0.5);
        EXPECT_EQ(back->getGroup()->getUID(), g);
        EXPECT_EQ(linksOf(a), (std::vector<LinkInfo>{{source->getUID(), 0, a, 0}, {a, 0, mixer->getUID(), 1}}));
    }
    // Both steps of the history still find their modules.
    ASSERT_TRUE(undo->undo());
    EXPECT_NE(root().findDorvel(g), nullptr);
    ASSERT_TRUE(undo->redo());
    ASSERT_TRUE(undo->redo());
    EXPECT_NE(root().findDorvel(g), nullptr);
    EXPECT_EQ(savedCounts(), std::make_pair(3, 2));
}

TEST_F(DSPAdaptCommandsTest, MissingModulesRefuseAndTheOneSampleCheckNamesTheMembersThatCannot) {
    DorvelGroup* group = shownGroup(1, 1);
    const size_t before = undo->commandCount();
    // A command without its module fails in submit() and must leave no entry, or a later undo
    // would have nothing to act on.
    EXPECT_FALSE(undo->submit(new DSPAdaptCommand(&root(), nullptr, instance.get(), true, 2.0)));
    EXPECT_FALSE(undo->submit(new DSPUnAdaptCommand(&root(), nullptr, instance.get(), true, 2.0)));
    EXPECT_EQ(undo->commandCount(), before);
    EXPECT_NE(root().findDorvel(group->getUID()), nullptr);

    // The placeholder inside lacks the one-sample capability.
    group->getMembers().begin()->second->applyName("Odd one");
    EXPECT_EQ(oneSampleRefusal(*group),
              "These dorvels cannot run at 1 sample. Please remove them from the group.\n\nOdd one\n");
    // The same group passes here: the member without the one-sample capability bars the one-sample
    // mode only.
    EXPECT_TRUE(resamplingAdaptable(*group));
    // The last argument adds a frequency output, and that alone rules out resampling. The
    // one-sample mode still takes such a group, as the output cable test shows.
    DorvelGroup* spectral = shownGroup(1, 1, 0, 1);
    EXPECT_FALSE(resamplingAdaptable(*spectral));
}

TEST_F(DSPAdaptCommandsTest, ParameterLinksFromOutsideToTheGroupSurviveAdaptUnadaptAndTheirUndos) {
    DorvelGroup* voice = makeSynthVoice(instance.get(), instance->getDSPInfo());
    voice->setParentGroup(&root());
    root().addDorvel(voice);
    registerModuleParameters(voice);
    UnknownDorvel* knob = addModule("com.test.Knob", 0, 0);
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_TRUE(pool->linkParameters(knob->getParameter(Dorvel::idOpenUI), voice->getParameter(0), nullptr, true));
    // Counts the links the knob takes part in, searching the pool afresh each time. A link lost
    // when the group changes place would give 0, and one made twice would give 2.
    auto linksOfKnob = [&] {
        std::vector<ParameterLink> links;
        pool->findLinks(knob, links);
        return links.size();
    };
    ASSERT_EQ(linksOfKnob(), 1u);
    auto* adapt = new DSPAdaptCommand(&root(), voice, instance.get(), true, 2.0);
    ASSERT_TRUE(undo->submit(adapt));
    EXPECT_EQ(linksOfKnob(), 1u) << "adapt";
    // The adapter exists only after the first submit, so this command cannot be built any earlier.
    auto* remove = new DSPUnAdaptCommand(&root(), adapterOf(adapt->getAdapterUID()), instance.get(), true, 2.0);
    ASSERT_TRUE(undo->submit(remove));
    EXPECT_EQ(linksOfKnob(), 1u) << "unadapt";
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(linksOfKnob(), 1u) << "undo of unadapt";
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(linksOfKnob(), 1u) << "undo of adapt";
}

}  // namespace
}  // namespace quorel::test
