// The editing commands on a real patch: a real document and undo processor, the canvas's scene
// with fixed-advance fonts. No display is needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "engine/EditorInterfaces.h"
#include "engine/UndoProcessor.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Scene.h"
#include "gui/main/CommandBase.h"
#include "persistence/PresetSerializer.h"
#include "registry/Factory.h"

#include <filesystem>
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/main/CommandTestSupport.h"

namespace quorel::test {
namespace {

// Walks the whole history twice, because a redone add may give its module a new uid and the link
// command after it still names the old one. The second redo passes only if the link reaches the
// module that came back.
TEST_F(EditingCommandsTest, AddUndoRedoOnTheRealGraphFollowsANewUid) {
    Dorvel* gain = newGain();
    ASSERT_NE(gain, nullptr);
    instance->modified = 0;
    auto* command = new AddDorvelCommand(&root(), gain, instance.get());
    EXPECT_EQ(command->getName(), "Add dorvel");
    ASSERT_TRUE(undo->submit(command));
    // Read after the submit, and read again after the redo below: the uid held from before the
    // undo can't be relied on to find the module that the redo makes.
    const std::string uid = command->getModuleUID();
    EXPECT_NE(root().findDorvel(uid), nullptr);
    EXPECT_EQ(instance->modified.load(), 1);
    EXPECT_EQ(boxes(), 1);

    // A cable to the added module goes away with it and comes back with the redo.
    UnknownDorvel* sink = shown("com.test.Sink");
    // The bundle stores the added module's uid of this moment as the producer, which is what the
    // later redo has to cope with.
    ASSERT_TRUE(undo->submit(new LinkDorvelsBundleCommand(&root(), {LinkInfo{uid, 0, sink->getUID(), 0}}, instance.get())));
    EXPECT_EQ(cables(), 1);
    ASSERT_TRUE(undo->undo());  // the link
    ASSERT_TRUE(undo->undo());  // the add
    EXPECT_EQ(root().findDorvel(uid), nullptr);
    EXPECT_EQ(boxes(), 1);  // the sink's
    // The modified count goes down with each undo: two steps submitted and two undone leave it at
    // 0, so a patch taken back to its start is not marked as changed.
    EXPECT_EQ(instance->modified.load(), 0);

    ASSERT_TRUE(undo->redo());
    const std::string redone = command->getModuleUID();
    ASSERT_NE(root().findDorvel(redone), nullptr);
    EXPECT_EQ(root().findDorvel(redone)->getTypeId(), "com.quorel.Gain");
    EXPECT_EQ(boxes(), 2);
    // The second redo is the link. It was recorded with the first uid, so it must be led to the
    // module now known as redone.
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(cables(), 1);
    EXPECT_EQ(root().getLinkList().size(), 1u);
    ASSERT_TRUE(undo->undo());
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(root().findDorvel(redone), nullptr);
    EXPECT_TRUE(root().getLinkList().empty());
    // Only the sink is left. It was put in without a command, so no undo takes it away.
    EXPECT_EQ(root().getMembers().size(), 1u);
}

// A failing init must leave no trace: submit returns false, the module is destroyed, and neither
// history, graph nor canvas keeps anything. The module reports its end through the flag, which
// therefore has to outlive it.
TEST_F(EditingCommandsTest, AModuleWhoseInitFailsIsDeletedAndLeavesNoHistory) {
    bool destroyed = false;
    const size_t members = root().getMembers().size();
    EXPECT_FALSE(undo->submit(new AddDorvelCommand(&root(), new RefusingModule(&destroyed), instance.get())));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(undo->commandCount(), 0u);
    EXPECT_EQ(root().getMembers().size(), members);
    EXPECT_EQ(boxes(), 0);
}

// Graph and canvas are separate here: the redo must put the module back into the root, but a box
// for it would be wrong while the scene shows the other group.
TEST_F(EditingCommandsTest, ARedoWhileAnotherGroupIsShownDrawsNothing) {
    auto* command = new AddDorvelCommand(&root(), newGain(), instance.get());
    ASSERT_TRUE(undo->submit(command));
    ASSERT_TRUE(undo->undo());
    auto* other = new DorvelGroup(&root());
    other->init(instance.get(), instance->getDSPInfo());
    root().addDorvel(other);
    // Empties the canvas and shows the new group, so a box counted after this could only come from
    // the redo.
    scene().reset(other);
    ASSERT_TRUE(undo->redo());
    EXPECT_NE(root().findDorvel(command->getModuleUID()), nullptr);
    EXPECT_EQ(boxes(), 0);
}

// A bundle may name links that are there already. It has to remember which ones it made itself, or
// its undo would cut a cable that the user had before.
TEST_F(EditingCommandsTest, ALinkBundleUndoesOnlyTheCablesItMade) {
    UnknownDorvel* a = shown("com.test.A", 0, 2);
    UnknownDorvel* b = shown("com.test.B", 2, 0);
    const LinkInfo existing{a->getUID(), 0, b->getUID(), 0};
    const LinkInfo fresh{a->getUID(), 1, b->getUID(), 1};
    // Linked on the group itself and not by a command, so there is neither a history entry nor a
    // drawn cable for it. That is why the cable counts below are 1 and 0, not 2 and 1.
    ASSERT_TRUE(root().linkDorvels(existing, true));

    // Every record already there: nothing to store.
    EXPECT_FALSE(undo->submit(new LinkDorvelsBundleCommand(&root(), {existing}, instance.get())));
    // An empty bundle is refused like one that finds all its links in place: a step that did
    // nothing would cost the user an undo with no effect.
    EXPECT_FALSE(undo->submit(new LinkDorvelsBundleCommand(&root(), {}, instance.get())));
    EXPECT_EQ(undo->commandCount(), 0u);

    // One old link and one new: a single new link is enough for the bundle to be stored.
    auto* bundle = new LinkDorvelsBundleCommand(&root(), {existing, fresh}, instance.get());
    EXPECT_EQ(bundle->getName(), "Multi-Link dorvels");
    ASSERT_TRUE(undo->submit(bundle));
    EXPECT_TRUE(linked(fresh));
    EXPECT_EQ(cables(), 1);  // only the new one is drawn by the command
    ASSERT_TRUE(undo->undo());
    // The old link survives the undo although the bundle listed it.
    EXPECT_TRUE(linked(existing));
    EXPECT_FALSE(linked(fresh));
    EXPECT_EQ(cables(), 0);
    ASSERT_TRUE(undo->redo());
    EXPECT_TRUE(linked(fresh));
    EXPECT_EQ(cables(), 1);
}

// The mirror of the link bundle: the undo may link again only what the command really removed, not
// each record it was given.
TEST_F(EditingCommandsTest, AnUnlinkBundleRelinksOnlyWhatItRemoved) {
    UnknownDorvel* a = shown("com.test.A", 0, 2);
    UnknownDorvel* b = shown("com.test.B", 2, 0);
    const LinkInfo cabled{a->getUID(), 0, b->getUID(), 0};
    // Both ports exist, so this link could be made. If the undo relinked its whole list it would
    // succeed here, and the check below would show it.
    const LinkInfo never{a->getUID(), 1, b->getUID(), 1};
    ASSERT_TRUE(undo->submit(new LinkDorvelsBundleCommand(&root(), {cabled}, instance.get())));
    // Unlike an empty link bundle, an empty unlink bundle is accepted and takes a place in the
    // history.
    EXPECT_TRUE(undo->submit(new UnlinkDorvelsBundleCommand(&root(), {}, instance.get())));
    auto* unlink = new UnlinkDorvelsBundleCommand(&root(), {cabled, never}, instance.get());
    EXPECT_EQ(unlink->getName(), "Multi-Unlink dorvels");
    ASSERT_TRUE(undo->submit(unlink));
    EXPECT_TRUE(root().getLinkList().empty());
    EXPECT_EQ(cables(), 0);
    ASSERT_TRUE(undo->undo());
    EXPECT_TRUE(linked(cabled));
    EXPECT_FALSE(linked(never));
    EXPECT_EQ(cables(), 1);
    // The link, the empty unlink and the real unlink. The undone command still counts, since it
    // waits for a redo.
    EXPECT_EQ(undo->commandCount(), 3u);
}

// The graph decides whether a link is made and the canvas only whether it can be drawn. With one
// pin missing the submit still succeeds, and no cable with a loose end stays in the scene.
TEST_F(EditingCommandsTest, ACableWhosePinIsNotInTheSceneIsNotKept) {
    UnknownDorvel* a = shown("com.test.A", 0, 1);
    UnknownDorvel* hidden = addModule("com.test.Hidden", 1, 0);  // in the graph, not on the canvas
    const LinkInfo link{a->getUID(), 0, hidden->getUID(), 0};
    ASSERT_TRUE(undo->submit(new LinkDorvelsBundleCommand(&root(), {link}, instance.get())));
    EXPECT_TRUE(linked(link));
    EXPECT_EQ(cables(), 0);
}

// The command keeps working on a group that can be deleted behind its back. Its undo has to notice
// this and return false instead of reaching into the dead group.
TEST_F(EditingCommandsTest, StepsOnADeletedGroupFailAndChangeNothing) {
    auto* inner = new DorvelGroup(&root());
    inner->init(instance.get(), instance->getDSPInfo());
    root().addDorvel(inner);
    auto* a = new UnknownDorvel("com.test.A");
    // The port counts are set before createChannels, which gives the link below an output and an
    // input to join.
    a->setPortCount(portOutput, portSample, 1);
    a->init(instance.get(), instance->getDSPInfo());
    a->createChannels();
    inner->addDorvel(a);
    auto* b = new UnknownDorvel("com.test.B");
    b->setPortCount(portInput, portSample, 1);
    b->init(instance.get(), instance->getDSPInfo());
    b->createChannels();
    inner->addDorvel(b);
    ASSERT_TRUE(undo->submit(new LinkDorvelsBundleCommand(inner, {LinkInfo{a->getUID(), 0, b->getUID(), 0}}, instance.get())));
    // removeDorvel hands the group back to the caller, who deletes it. No command does this, so
    // the history still holds the link made inside it.
    delete root().removeDorvel(inner->getUID(), true, true);
    instance->modified = 1;
    EXPECT_FALSE(undo->undo());
    EXPECT_EQ(root().getMembers().size(), 0u);
}

// Writes a presets file with the serializer, then checks that a newly added module of that type
// starts with those presets and with the first one active.
TEST_F(EditingCommandsTest, AnAddedModuleTakesItsDefaultPresetFile) {
    // A presets file of two presets, the first with the amplitude at 0.25, as the type's default.
    Dorvel* model = newGain();
    model->init(instance.get(), instance->getDSPInfo());
    Parameter* amplitude = model->getParameter(0);
    ASSERT_NE(amplitude, nullptr);
    // Drops the presets the module was made with, so that the file holds exactly the two added
    // below.
    model->clearPresets();
    // Each addPreset takes the values of the moment, so the order counts: 0.25 goes into the first
    // preset and 0.75 into the second.
    model->setParameterValue(amplitude, 0.25f);
    model->addPreset(false, true);
    model->setParameterValue(amplitude, 0.75f);
    model->addPreset(false, true);
    const std::string base = files.str();
    std::filesystem::create_directories(base + "/presets/default");
    // The default file is found by its place and name: presets/default under the base folder, then
    // the type id with the ending .dprs.
    PresetSerializer().savePresetsToFile(*model, base + "/presets/default/com.quorel.Gain.dprs");
    delete model;
    writeConfigString("Application.baseDir", base);

    auto* command = new AddDorvelCommand(&root(), newGain(), instance.get());
    ASSERT_TRUE(undo->submit(command));
    Dorvel* added = root().findDorvel(command->getModuleUID());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getPresets().size(), 2u);
    float value = 0;
    ASSERT_TRUE(added->getParameter(0)->getValue(value));
    // 0.25 shows that the first preset is in force. Had the last one loaded stayed active, the
    // value would be 0.75.
    EXPECT_FLOAT_EQ(value, 0.25f);
    // Starts at -1 so that a number that was not written can't pass for preset 0.
    int32_t number = -1;
    ASSERT_TRUE(added->getParameter(Dorvel::idPresetNumber)->getValue(number));
    EXPECT_EQ(number, 0);
}

// A bad default file must not stop the add. The module keeps the presets it was made with, and the
// log names the file and the reason.
TEST_F(EditingCommandsTest, ADefaultPresetFileThatHoldsNoPresetsForTheTypeIsRefusedWithItsReason) {
    Dorvel* model = newGain();
    // Measured on a fresh module and not written as a number, so the test still holds if the type
    // is given other built-in presets.
    const size_t madeWith = model->getPresets().size();
    delete model;
    const std::string base = files.str();
    const std::string path = base + "/presets/default/com.quorel.Gain.dprs";
    std::filesystem::create_directories(base + "/presets/default");
    writeConfigString("Application.baseDir", base);
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // Each reason is matched as part of a log line, so an entry may give only its beginning. The
    // first text passes its length of 7 because it has a null byte inside: without the length the
    // string would end after four characters.
    const Case cases[] = {
        {"random bytes", std::string("\x8f\x01\xfe<\x00\x7fq", 7), "refused: it is not a preset file, or it is damaged ("},
        {"another root", "<BoardLayout><DorvelGroup/></BoardLayout>", "refused: it is not a preset file, or it is damaged (it holds no DorvelPresets document)"},
        {"cut short", "<DorvelPresets type=\"com.quorel.Gain\"><Preset name=\"a\"><Parameter id=\"0\">0.2",
         "refused: "},
        {"empty", "", "refused: "},
        {"no type", "<DorvelPresets><Preset/></DorvelPresets>", "refused: it is not a preset file, or it is damaged (its presets name no module type)"},
        {"another type", "<DorvelPresets type=\"com.quorel.Delay\"><Preset/></DorvelPresets>",
         "refused: its presets are for com.quorel.Delay"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Each round overwrites the same path, so the next add meets the new content.
        writeFileText(path, item.text);
        auto* command = new AddDorvelCommand(&root(), newGain(), instance.get());
        // The submit succeeds in each case: the file is refused, not the module.
        ASSERT_TRUE(undo->submit(command));
        Dorvel* added = root().findDorvel(command->getModuleUID());
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->getPresets().size(), madeWith) << "the presets it was made with stay";
        const std::vector<std::string> errors = log.texts("E:");
        const std::string line = "Default preset " + path + " " + item.reason;
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string& error) { return error.find(line) != std::string::npos; }));
    }
    // The refusals go to the log only. No message is put before the user, who did not ask for the
    // file to be read.
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace quorel::test
