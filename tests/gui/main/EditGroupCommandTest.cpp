// The group properties command on a real patch: port counts of a nested group shrunk and grown
// with the cables and user port names that still have a port kept, the top group's own
// properties, the dialog asked once, and undo and redo.

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/testing.h>

#include <optional>

#include "core/DorvelGroup.h"
#include "gui/main/EditGroupCommand.h"
#include "gui/main/GroupCommands.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GroupConfigDialog.h"
#include "tests/gui/main/CommandTestSupport.h"

namespace quorel::test {
namespace {

// Changes a group's properties through the undo processor and follows what happens to its cables
// and port names, both in the root around the group and inside it. The command asks for the new
// values through a replaceable asker; the fixture installs one that returns a prepared answer, or
// cancels when there is none, and the last test takes it out to reach the real dialog. Port
// positions shift when counts change, so cables and names are expected to follow a port by its
// kind and its index within that kind.
class EditGroupCommandTest : public EditingCommandsTest {
protected:
    EditGroupCommandTest() {
        source = shownAt("com.test.Source", 0, 5, -200, 0);
        mixer = shownAt("com.test.Mixer", 3, 1, 200, 0);
        group = new DorvelGroup(nullptr);
        group->init(instance.get(), instance->getDSPInfo());
        group->applyName("Strip");
        // Inputs: samples 0-3, MIDI 4; outputs: samples 0-1.
        group->setChannels(4, 2, 1, 0, 0, 0, 0, 0, 0, 0);
        // Port 4 is the MIDI input behind the four sample inputs. Its position changes with the
        // sample count, so its name shows whether names follow the port or stay at the number.
        group->setPortName(portInput, 1, "Left");
        group->setPortName(portInput, 4, "Keys");
        inside = addModule(*group, "com.test.Inside", 2, 1);
        group->setPlacement(WindowPlacement{20, 60, 0, 0}, 0);
        group->setParentGroup(&root());
        root().addDorvel(group);
        createBody(&scene(), group, Point3{20, 60, 0}, 30.0, 20.0);
        // Four cables into the group and one out of it make the five that outer() returns at the
        // start.
        for (uint32_t in = 0; in < 4; ++in) EXPECT_TRUE(link(root(), *source, in, *group, in));
        EXPECT_TRUE(link(root(), *group, 1, *mixer, 2));
        // Within the group's own list its uid stands for its own ports: as producer it names an
        // input, as consumer an output. The next cable starts at input 3, so it is the one that
        // goes when the sample inputs are cut to two or three.
        EXPECT_TRUE(group->linkDorvels(LinkInfo{group->getUID(), 0, inside->getUID(), 0}, true));
        EXPECT_TRUE(group->linkDorvels(LinkInfo{group->getUID(), 3, inside->getUID(), 1}, true));
        EXPECT_TRUE(group->linkDorvels(LinkInfo{inside->getUID(), 0, group->getUID(), 1}, true));
        // Takes the place of the dialog and counts its calls. It captures this, so the destructor
        // has to remove it before the fixture is gone. Returning false means cancelled.
        setGroupPropertiesAsker([this](DorvelGroup& asked, GroupProperties& properties) {
            ++asks;
            EXPECT_EQ(&asked, group);
            if (!answer) return false;
            properties = *answer;
            return true;
        });
    }
    ~EditGroupCommandTest() override { setGroupPropertiesAsker(nullptr); }

    // Reads the root's list only, so the cables inside the group do not appear here.
    std::vector<LinkInfo> outer() {
        std::vector<LinkInfo> out;
        DorvelGroup::collectLinksOf(root().getLinkList(), group->getUID(), out);
        return out;
    }
    std::string inputName(uint32_t at) { return group->getPorts(portInput).at(at).name; }
    GroupProperties current() {
        GroupProperties p;
        // These counts are written out, not read from the group, and have to match setChannels()
        // in the constructor. If they drift apart, an answer meant to change nothing would change
        // the ports.
        p.sampleIn = 4, p.midiIn = 1, p.sampleOut = 2;
        p.name = group->getName();
        p.author = group->getAuthor();
        p.displayPath = group->getDisplayPath();
        p.versionMajor = group->getVersionMajor();
        p.versionMinor = group->getVersionMinor();
        return p;
    }

    UnknownDorvel* source = nullptr;
    UnknownDorvel* mixer = nullptr;
    UnknownDorvel* inside = nullptr;
    DorvelGroup* group = nullptr;
    // Empty means that the user cancels, which is the state each test starts in.
    std::optional<GroupProperties> answer;
    int asks = 0;
};

TEST(EditGroupPortMap, PortsMatchByKindAndIndexWithinTheKind) {
    // The arguments are the position, the kind and the index within the kind. Only the last two
    // decide the match.
    auto port = [](uint32_t id, int32_t kind, uint32_t index) { return ChannelInfo{id, kind, index, 0, 0, ""}; };
    const std::vector<ChannelInfo> old{port(0, portSample, 0), port(1, portSample, 1), port(2, portMIDI, 0)};
    const std::vector<ChannelInfo> grown{port(0, portSample, 0), port(1, portSample, 1), port(2, portSample, 2),
                                         port(3, portMIDI, 0)};
    const std::vector<ChannelInfo> shrunk{port(0, portSample, 0), port(1, portMIDI, 0)};
    // Entry i is the new position of old port i, or -1 when it has none. The MIDI port moves from
    // 2 to 3 when a sample port is added before it, and from 2 to 1 when one is removed.
    EXPECT_EQ(EditGroupCommand::portMap(old, grown), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(EditGroupCommand::portMap(old, shrunk), (std::vector<int32_t>{0, -1, 1}));
    EXPECT_EQ(EditGroupCommand::portMap(old, {}), (std::vector<int32_t>{-1, -1, -1}));
}

TEST_F(EditGroupCommandTest, FewerSampleInputsDropOnlyTheirCablesAndUndoBringsAllBack) {
    const std::string g = group->getUID();
    const std::vector<LinkInfo> outerBefore = outer();
    const std::vector<LinkInfo> innerBefore = group->getLinkList();
    GroupProperties two = current();
    // Two sample inputs and the one MIDI input leave three ports, with MIDI now at position 2.
    two.sampleIn = 2;
    answer = two;
    auto* command = new EditGroupCommand(group, instance.get());
    EXPECT_EQ(command->getName(), "Edit group properties");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(round == 0 ? undo->submit(command) : undo->redo());
        // A redo uses the values from the first run; asking again would raise this count to 2 in
        // the second round.
        EXPECT_EQ(asks, 1) << "the dialog is shown once";
        ASSERT_EQ(group->getPorts(portInput).size(), 3u);
        EXPECT_EQ(inputName(1), "Left");
        EXPECT_EQ(inputName(2), "Keys") << "the MIDI input moved up and kept its name";
        // The cables into inputs 2 and 3 are gone. The one from output 1 stays, since the outputs
        // did not change.
        EXPECT_EQ(outer(), (std::vector<LinkInfo>{{source->getUID(), 0, g, 0},
                                                  {source->getUID(), 1, g, 1},
                                                  {g, 1, mixer->getUID(), 2}}));
        // Only the inner cable from input 3 has lost its port, so two of the three remain.
        EXPECT_EQ(group->getLinkList(), (std::vector<LinkInfo>{{g, 0, inside->getUID(), 0},
                                                               {inside->getUID(), 0, g, 1}}));
        EXPECT_TRUE(group->isActive());

        ASSERT_TRUE(undo->undo());
        ASSERT_EQ(group->getPorts(portInput).size(), 5u);
        EXPECT_EQ(inputName(1), "Left");
        EXPECT_EQ(inputName(4), "Keys");
        // Undo is checked by count and by presence, so cables made again may stand at other places
        // in the list.
        EXPECT_EQ(outer().size(), outerBefore.size());
        for (const LinkInfo& link : outerBefore) EXPECT_TRUE(linked(link));
        EXPECT_EQ(group->getLinkList().size(), innerBefore.size());
    }
}

TEST_F(EditGroupCommandTest, MoreSampleInputsAndNewMIDIOutputsKeepEveryCableOnItsPort) {
    const std::string g = group->getUID();
    UnknownDorvel* keys = addModule("com.test.Keys", 0, 0);
    keys->setPortCount(portOutput, portMIDI, 1);
    keys->createChannels();
    ASSERT_TRUE(link(root(), *keys, 0, *group, 4));  // into the MIDI input, whose position moves
    GroupProperties more = current();
    more.sampleIn = 5;
    more.midiOut = 2;
    answer = more;
    ASSERT_TRUE(undo->submit(new EditGroupCommand(group, instance.get())));
    // Five sample inputs and one MIDI input. The outputs are the two samples from before and two
    // new MIDI ports.
    ASSERT_EQ(group->getPorts(portInput).size(), 6u);
    EXPECT_EQ(group->getPorts(portOutput).size(), 4u);
    EXPECT_EQ(inputName(5), "Keys");
    EXPECT_TRUE(linked({keys->getUID(), 0, g, 5})) << "the MIDI cable follows its port";
    for (uint32_t in = 0; in < 4; ++in) EXPECT_TRUE(linked({source->getUID(), in, g, in}));
    EXPECT_TRUE(linked({g, 1, mixer->getUID(), 2}));
    EXPECT_EQ(group->getLinkList().size(), 3u);
}

TEST_F(EditGroupCommandTest, TheTopGroupTakesNameAuthorPathAndVersionButNoPortCounts) {
    // Replaces the fixture's asker, which expects the nested group. It also asks for nine sample
    // inputs, so that the port check below shows the count being ignored for the top group.
    setGroupPropertiesAsker([](DorvelGroup&, GroupProperties& properties) {
        properties.name = "Song";
        properties.author = "someone";
        properties.displayPath = "Mine\tSongs";
        properties.versionMajor = 3;
        properties.versionMinor = 7;
        properties.sampleIn = 9;
        return true;
    });
    // Copies, taken before the command runs, because the undo checks need the former values.
    const std::string oldName = root().getName(), oldAuthor = root().getAuthor(), oldPath = root().getDisplayPath();
    const size_t ports = root().getPorts(portInput).size();
    instance->modified = 0;
    ASSERT_TRUE(undo->submit(new EditGroupCommand(&root(), instance.get())));
    EXPECT_EQ(root().getName(), "Song");
    EXPECT_EQ(root().getAuthor(), "someone");
    EXPECT_EQ(root().getDisplayPath(), "Mine\tSongs");
    EXPECT_EQ(root().getVersionMajor(), 3);
    EXPECT_EQ(root().getVersionMinor(), 7);
    EXPECT_EQ(root().getPorts(portInput).size(), ports);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(root().getName(), oldName);
    EXPECT_EQ(root().getAuthor(), oldAuthor);
    EXPECT_EQ(root().getDisplayPath(), oldPath);
    EXPECT_EQ(instance->modified.load(), 0);
}

TEST_F(EditGroupCommandTest, ACancelledDialogMakesNoEntryAndTheSameValuesStillDo) {
    const size_t before = undo->commandCount();
    // No answer is set yet, so the asker cancels and the submit fails without touching the ports
    // or cables.
    EXPECT_FALSE(undo->submit(new EditGroupCommand(group, instance.get())));
    EXPECT_EQ(undo->commandCount(), before);
    EXPECT_EQ(outer().size(), 5u);
    // The answer repeats the present values. It still counts as a confirmed edit and makes one
    // entry, with every cable and name kept.
    answer = current();
    ASSERT_TRUE(undo->submit(new EditGroupCommand(group, instance.get())));
    EXPECT_EQ(undo->commandCount(), before + 1);
    EXPECT_EQ(outer().size(), 5u);
    EXPECT_EQ(group->getLinkList().size(), 3u);
    EXPECT_EQ(inputName(1), "Left");
    // A group that is gone refuses both steps.
    delete root().removeDorvel(group->getUID(), true, true);
    EXPECT_FALSE(undo->undo());
}

// The real dialog, answered before it shows.
class PropertiesAnswer : public wxExpectModalBase<GroupConfigDialog> {
protected:
    // Runs instead of the modal loop, and its result is what the caller receives as the dialog's
    // return code. The fields therefore have to be filled in before it returns.
    int OnInvoked(GroupConfigDialog* dialog) const override {
        dialog->nameField()->SetValue("Renamed");
        dialog->countField(0)->SetValue("3");  // sample inputs
        dialog->major = 2;
        return wxID_OK;
    }
};

class PropertiesCancel : public wxExpectModalBase<GroupConfigDialog> {
protected:
    int OnInvoked(GroupConfigDialog* dialog) const override {
        // The field is changed before cancelling, so that an unchanged group name proves the
        // dialog's contents were dropped.
        dialog->nameField()->SetValue("Not taken");
        return wxID_CANCEL;
    }
};

TEST_F(EditGroupCommandTest, WithoutAnAskerTheGroupPropertiesDialogIsShown) {
    // Without an asker the command falls back to the real dialog. Each wxTEST_DIALOG answers it
    // once and reports a failure if it does not appear.
    setGroupPropertiesAsker(nullptr);
    wxTEST_DIALOG(EXPECT_FALSE(undo->submit(new EditGroupCommand(group, instance.get()))), PropertiesCancel());
    EXPECT_EQ(group->getName(), "Strip");
    wxTEST_DIALOG(ASSERT_TRUE(undo->submit(new EditGroupCommand(group, instance.get()))), PropertiesAnswer());
    EXPECT_EQ(group->getName(), "Renamed");
    EXPECT_EQ(group->getVersionMajor(), 2);
    EXPECT_EQ(group->getPortCount(portInput, portSample), 3u);
    // Going from four sample inputs to three removes the cable into input 3, so four of the five
    // outer cables remain.
    EXPECT_EQ(outer().size(), 4u);
}

}  // namespace
}  // namespace quorel::test
