// The polyphonic container on a real synth voice: its face (ports, names, parameters), copies
// linked to voice 0, rendering block by block with voices freed by their activity output, the
// polyphony change and the hand-back, the busy lock, and the refusals.

#include "groups/PolyphonicDorvel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/DorvelGroup.h"
#include "core/ParameterPool.h"
#include "tests/core/GroupTestSupport.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProgressRecorder.h"

namespace quorel::test {
namespace {

// Drives the container through PolyRig, where each block() call sends the given notes from the
// keys module through the container and returns the top group's output. A container of polyphony n
// holds n + 1 voices: voice 0 is the group handed in, the others are copies that follow its
// parameters. Blocks have to run one after another, since envelopes and voice states carry over
// from one to the next. Messages catches what would be shown to the user, so that a test can count
// it.
class Messages {
public:
    // The presenter keeps a pointer to this object, so the object must stay in place until its
    // destructor has taken the presenter out again.
    Messages() {
        setMessagePresenter([this](const std::string& text, int) {
            shown.push_back(text);
            return 0;
        });
    }
    ~Messages() { setMessagePresenter(nullptr); }
    std::vector<std::string> shown;
};

TEST(PolyphonicDorvel, LooksLikeItsGroupLessTheActivityOutput) {
    PolyRig rig(3);
    PolyphonicDorvel& poly = *rig.poly;
    EXPECT_EQ(poly.getTypeId(), "com.quorel.PolyphonicDorvel");
    EXPECT_EQ(poly.getVoiceCount(), 4u);
    // The synth voice has two audio outputs. The second, "Activity", serves the container itself,
    // so only "Voice Out" is left to see.
    EXPECT_EQ(poly.getPortCount(portOutput, portSample), 1u);
    EXPECT_EQ(poly.getPortCount(portInput, portMIDI), 1u);
    EXPECT_EQ(poly.getPorts(portOutput)[0].name, "Voice Out");

    DorvelGroup* zero = poly.getVoice(0);
    EXPECT_TRUE(zero->isPolyphonicVoice());
    EXPECT_EQ(zero->getPolyphonicWrapperUID(), poly.getUID());
    EXPECT_EQ(zero->getAdapterUID(), poly.getUID());
    // A uid changed later must reach voice 0 as well, since the voice stores its wrapper's uid as
    // text.
    poly.setUID("UID_987654");
    EXPECT_EQ(zero->getPolyphonicWrapperUID(), "UID_987654");

    poly.applyName("Pad");
    EXPECT_EQ(zero->getName(), "Pad");
    EXPECT_EQ(poly.getName(), "Pad");

    // At most one "Preset Number", voice 0's; the other standard ones are the container's own.
    std::vector<Parameter*> listed;
    poly.collectParameters(listed);
    int presetNumbers = 0;
    for (Parameter* p : listed) {
        if (p->getId() == Dorvel::idPresetNumber) {
            ++presetNumbers;
            EXPECT_EQ(p->getOwner(), zero);
        }
        if (p->getId() == Dorvel::idMode) {
            EXPECT_EQ(p->getOwner(), &poly);
        }
    }
    EXPECT_LE(presetNumbers, 1);
    ASSERT_NE(poly.getParameter(0), nullptr);
    // Parameter 0 is the voice's exposed "Sustain". The container hands out voice 0's own object
    // instead of making a second one.
    EXPECT_EQ(poly.getParameter(0)->getOwner(), zero);
}

TEST(PolyphonicDorvel, CopiesFollowVoiceZerosParameters) {
    PolyRig rig(2);
    PolyphonicDorvel& poly = *rig.poly;
    // The value passes from voice 0's exposed parameter to its envelope and on to the copies. With
    // polyphony 2 the loop reads three envelopes.
    ASSERT_TRUE(poly.setParameter(0, "40"));
    for (size_t k = 0; k < poly.getVoiceCount(); ++k) {
        double sustain = 0.0;
        envelopeOf(*poly.getVoice(k))->getParameter(2)->getValue(sustain);
        EXPECT_DOUBLE_EQ(sustain, 40.0) << "voice " << k;
    }
    // The container's mode stays its own.
    ASSERT_TRUE(poly.setParameter(Dorvel::idMode, "1"));
    int32_t mode = -1;
    poly.getVoice(1)->getParameter(Dorvel::idMode)->getValue(mode);
    EXPECT_EQ(mode, 0);
    // The links between voices are never reported.
    std::vector<ParameterLink> links;
    poly.getAllLinks(links);
    EXPECT_TRUE(links.empty());
}

TEST(PolyphonicDorvel, LinksToTheGroupsParametersLeadToTheContainerAfterwards) {
    layout::Instance context;
    DSPInfo* settings = context.getDSPInfo();
    DorvelGroup top(nullptr);
    top.init(&context, settings);
    auto* knob = new ParameterModule;
    Parameter* value = knob->addDouble(0, "Knob", 0.5);
    ASSERT_TRUE(knob->init(&context, settings));
    top.addDorvel(knob);
    DorvelGroup* voice = makeSynthVoice(&context, settings);
    voice->setParentGroup(&top);
    top.addDorvel(voice);
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(pool->linkParameters(value, voice->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(value, voice->getParameter(Dorvel::idMode), nullptr, true));

    // Both links were made to the plain group's parameters. Building the container has to carry
    // them over, or the knob would go on driving the mode of the inner voice.
    auto poly = std::make_unique<PolyphonicDorvel>(&context, voice, 2);
    ASSERT_TRUE(poly->init(&context, settings));
    std::vector<ParameterLink> links;
    pool->findLinks(knob, links);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].second, poly->getParameter(0)) << "voice 0's exposed parameter, reached through the container";
    EXPECT_EQ(links[1].second, poly->getParameter(Dorvel::idMode));
    EXPECT_EQ(links[1].second->getOwner(), poly.get()) << "the group's mode link now drives the container's";
    // The container holds the voice now and is destroyed before top, being declared later. Top
    // must therefore stop listing the voice first.
    top.removeDorvel(voice->getUID(), true, false);
}

TEST(PolyphonicDorvel, RendersChordsAndFreesVoicesWhenTheyFallSilent) {
    PolyRig rig(4);
    EXPECT_EQ(peak(rig.block()), 0.0);
    rig.block({noteOn(0, 69, 100)});
    // Measured one block after the note-on, when the envelope has begun to open.
    const double single = peak(rig.block());
    EXPECT_GT(single, 0.05);
    EXPECT_EQ(rig.sounding(), 1u);
    // Polyphony 4 makes voices 0 to 4, and the first note takes the highest of them.
    EXPECT_EQ(rig.poly->getAllocator().record(4).note, 69);

    rig.block({noteOn(0, 57, 100), noteOn(0, 64, 100)});
    // Twenty empty blocks let the new envelopes settle before the level is compared.
    for (int i = 0; i < 20; ++i) rig.block();
    EXPECT_EQ(rig.sounding(), 3u);
    double chord = peak(rig.block());
    EXPECT_GT(chord, single * 1.2) << "three voices sum louder than one";

    // Releases: the voices keep sounding through the release, then go back on the stack.
    rig.block({noteOn(0, 69, 0), noteOn(0, 57, 0), noteOn(0, 64, 0)});
    EXPECT_EQ(rig.sounding(), 3u);
    // A note-on with velocity 0 is a note-off in MIDI. Forty blocks outlast the release, after
    // which the activity output frees the voices.
    for (int i = 0; i < 40; ++i) rig.block();
    EXPECT_EQ(rig.sounding(), 0u);
    // Voice 0 plays notes like its copies, so five voices are free, not four.
    EXPECT_EQ(rig.poly->getAllocator().getFreeVoices().size(), 5u);
    EXPECT_EQ(peak(rig.block()), 0.0);
}

TEST(PolyphonicDorvel, ABusyLockCostsOneSilentBlock) {
    PolyRig rig(2);
    rig.block({noteOn(0, 60, 100)});
    EXPECT_GT(peak(rig.block()), 0.0);
    // Rendering must give up instead of waiting, because the thread that would release the lock is
    // the one that renders.
    ASSERT_TRUE(rig.poly->lock().lock());
    // Zero also shows that samples were delivered: without any, block() returns -1.0 throughout
    // and the peak would be 1.0.
    EXPECT_EQ(peak(rig.block()), 0.0);
    rig.poly->lock().unlock();
    EXPECT_GT(peak(rig.block()), 0.0);
}

TEST(PolyphonicDorvel, SetPolyphonyAndUnpolyphonize) {
    PolyRig rig(3);
    PolyphonicDorvel& poly = *rig.poly;
    rig.block({noteOn(0, 60, 100)});
    // Changed while a note sounds: the voices start afresh, so none is sounding afterwards.
    ASSERT_TRUE(poly.setPolyphony(1));
    EXPECT_EQ(poly.getVoiceCount(), 2u);
    EXPECT_EQ(rig.sounding(), 0u);
    // The new copies are made of the current voice 0.
    ASSERT_TRUE(poly.setParameter(0, "20"));
    ASSERT_TRUE(poly.setPolyphony(5));
    EXPECT_EQ(poly.getVoiceCount(), 6u);
    EXPECT_EQ(poly.getAllocator().getFreeVoices().size(), 6u);
    double sustain = 0.0;
    // Voice 5 is the last of the new copies and did not exist when the value was set, so 20 can
    // only come from voice 0.
    envelopeOf(*poly.getVoice(5))->getParameter(2)->getValue(sustain);
    EXPECT_DOUBLE_EQ(sustain, 20.0);
    rig.block({noteOn(0, 60, 100)});
    rig.block();
    EXPECT_GT(peak(rig.block()), 0.0);

    DorvelGroup* zero = poly.getVoice(0);
    // Top owns the container, so it has to let go before the test takes the container apart and
    // deletes it.
    rig.top->removeDorvel(poly.getUID(), true, true);
    // Voice 0 itself comes back, not a copy, and now belongs to the caller.
    std::unique_ptr<DorvelGroup> back(poly.unpolyphonize());
    EXPECT_EQ(back.get(), zero);
    EXPECT_FALSE(back->isPolyphonicVoice());
    EXPECT_TRUE(back->getAdapterUID().empty());
    EXPECT_EQ(poly.getVoiceCount(), 0u);
    EXPECT_FALSE(poly.getAllocator().hasRecords());
    poly.process();  // renders nothing and touches nothing
    delete &poly;
}

// With the editor open the cloning tells its progress voice by voice; without it, or when only
// the polyphony changes later, nothing is shown.
TEST(PolyphonicDorvel, CloningReportsEachVoiceWhileTheEditorIsOpen) {
    struct EditorInstance : layout::Instance {
        bool open = true;
        bool showsEditor() const override { return open; }
    };
    EditorInstance context;
    // The recorder has to exist before the container, whose constructor does the cloning.
    ProgressRecorder progress;
    DorvelGroup* voice = makeSynthVoice(&context, context.getDSPInfo());
    auto poly = std::make_unique<PolyphonicDorvel>(&context, voice, 3);
    ASSERT_EQ(poly->getVoiceCount(), 4u);
    ASSERT_EQ(progress.opened.size(), 1u);
    EXPECT_EQ(progress.opened[0].title, "Polyphonize");
    EXPECT_EQ(progress.opened[0].message, "Creating voice 0 of 3");
    EXPECT_EQ(progress.opened[0].maximum, 3);
    EXPECT_TRUE(progress.opened[0].applicationModal);
    // Voice 0 is the original, so polyphony 3 means three clones and three updates after the
    // opening text.
    EXPECT_EQ(progress.updates, (std::vector<std::pair<int, std::string>>{
                                    {1, "Creating voice 1 of 3"}, {2, "Creating voice 2 of 3"}, {3, "Creating voice 3 of 3"}}));

    ASSERT_TRUE(poly->init(&context, context.getDSPInfo()));
    ASSERT_TRUE(poly->setPolyphony(5));
    EXPECT_EQ(progress.opened.size(), 1u);

    context.open = false;
    PolyphonicDorvel closed(&context, makeSynthVoice(&context, context.getDSPInfo()), 2);
    EXPECT_EQ(closed.getVoiceCount(), 3u);
    EXPECT_EQ(progress.opened.size(), 1u);
    // Still the three updates of the first cloning: neither the polyphony change nor the closed
    // editor added one.
    EXPECT_EQ(progress.updates.size(), 3u);
}

TEST(PolyphonicDorvel, AGroupWithoutActivityOutputIsRefused) {
    Messages messages;
    LogCapture log;
    layout::Instance context;
    auto* group = new DorvelGroup(nullptr);
    group->init(&context, context.getDSPInfo());
    // One audio output leaves none for the activity, unlike the two of the synth voice.
    group->setChannels(0, 1, 1, 0, 0, 0, 0, 0, 0, 0);
    PolyphonicDorvel poly(&context, group, 4);
    EXPECT_FALSE(poly.isUsable());
    EXPECT_TRUE(logged(log, "Group to polyphonise is wrong!"));
    EXPECT_EQ(messages.shown.size(), 1u);
    // The refused group is still held as voice 0, but no copies are made.
    EXPECT_EQ(poly.getVoiceCount(), 1u);
    EXPECT_TRUE(poly.init(&context, context.getDSPInfo()));
    EXPECT_FALSE(poly.getAllocator().hasRecords());
    EXPECT_FALSE(poly.setPolyphony(2));
    // Without allocator records there is nothing to render, and the call must still return
    // normally.
    poly.process();
}

}  // namespace
}  // namespace quorel::test
