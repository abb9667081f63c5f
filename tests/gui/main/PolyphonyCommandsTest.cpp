// The polyphony commands on a real patch: a synth voice group polyphonised, its settings edited
// and its polyphony removed, each undone and redone, with cables and parameter links following.

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include <set>
#include <string>

#include "base/ProgressReport.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/main/PolyphonyCommands.h"
#include "gui/prefs/PrefDialog.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/gui/main/CommandTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

// Runs the polyphonize, edit and un-polyphonize commands through the undo history against one
// small patch and checks the root group, its link list and the canvas after the steps. The patch
// is built by the constructor: a voice group cabled into a mixer, with a knob beside them. A
// command is submitted first, then undone and redone by the history, while the test keeps the
// command's pointer to ask it for the uid it made. Modules that a step replaces are looked up
// again by uid, as cables and parameter links must move with them.
class PolyphonyCommandsTest : public EditingCommandsTest {
protected:
    // The cable from the voice's output 0 to the mixer's input 1 is the one the tests follow. The
    // knob has no cable and no box, so the expected counts stay at two boxes and one cable.
    PolyphonyCommandsTest() {
        voice = makeSynthVoice(instance.get(), instance->getDSPInfo());
        voice->setPlacement(WindowPlacement{50, 80, 0, 0}, 0);
        voice->setParentGroup(&root());
        root().addDorvel(voice);
        registerModuleParameters(voice);
        createBody(&scene(), voice, Point3{50, 80, 0}, 30.0, 20.0);
        mixer = shown("com.test.Mixer", 2, 1);
        EXPECT_TRUE(link(root(), *voice, 0, *mixer, 1));
        knob = addModule("com.test.Knob", 0, 0);
    }
    // Returns the root's cables that have this uid at either end.
    std::vector<LinkInfo> linksOf(const std::string& uid) {
        std::vector<LinkInfo> out;
        DorvelGroup::collectLinksOf(root().getLinkList(), uid, out);
        return out;
    }
    // Gives null both when the uid is gone from the root and when the module under it is no
    // polyphonic container.
    PolyphonicDorvel* containerOf(const std::string& uid) {
        return dynamic_cast<PolyphonicDorvel*>(root().findDorvel(uid));
    }

    // Stays in use after a polyphonize has taken the group out of the root: the container is
    // expected to hold this very object as its voice 0.
    DorvelGroup* voice = nullptr;
    UnknownDorvel* mixer = nullptr;
    UnknownDorvel* knob = nullptr;
};

TEST_F(PolyphonyCommandsTest, PolyphonizeMovesTheCablesAndUndoGivesTheGroupBack) {
    const std::string groupUID = voice->getUID();
    auto* command = new PolyphonizeCommand(&root(), voice, PolyphonySettings{4, 2, 1, true}, instance.get());
    EXPECT_EQ(command->getName(), "Polyphonize");
    // Round 0 submits the command and round 1 redoes it, so a redo has to pass the same checks as
    // the first run.
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            ASSERT_TRUE(undo->submit(command));
        else
            ASSERT_TRUE(undo->redo());
        PolyphonicDorvel* container = containerOf(command->getContainerUID());
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(root().findDorvel(groupUID), nullptr);
        EXPECT_EQ(PolyphonySettings::of(*container), (PolyphonySettings{4, 2, 1, true}));
        const std::vector<LinkInfo> links = linksOf(container->getUID());
        ASSERT_EQ(links.size(), 1u);
        // A link names its ends by uid, so the voice's cable must be rewritten to start at the
        // container. With a size of 1 above, no copy under the old uid's channel is left beside
        // it.
        EXPECT_EQ(links[0], (LinkInfo{container->getUID(), 0, mixer->getUID(), 1}));
        EXPECT_NE(scene().findCable(links[0]), nullptr);
        EXPECT_FLOAT_EQ(container->getPlacement(0).x, 50);

        ASSERT_TRUE(undo->undo());
        EXPECT_EQ(containerOf(command->getContainerUID()), nullptr);
        Dorvel* back = root().findDorvel(groupUID);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(linksOf(groupUID), (std::vector<LinkInfo>{{groupUID, 0, mixer->getUID(), 1}}));
        // The voice and the mixer; a container box left behind by the undo would make it three.
        EXPECT_EQ(boxes(), 2);
        EXPECT_EQ(cables(), 1);
    }
}

// Seen while it is on screen: the progress dialogs that handle events, with their title and
// the texts they show.
class ProgressDialogWatch : public wxEventFilter {
public:
    // wx holds the filter by pointer and asks it about events of the whole program, so the
    // destructor has to take it out again before the object goes.
    ProgressDialogWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressDialogWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        // Climbs from the window the event came from through its parents until it meets a progress
        // dialog. An event from something that is no window, or from nothing, ends the loop at
        // once.
        for (wxObject* object = event.GetEventObject(); auto* window = dynamic_cast<wxWindow*>(object);
             object = window->GetParent()) {
            auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window);
            if (dialog == nullptr) continue;
            if (!dialog->IsShown()) break;
            titles.insert(dialog->GetTitle().utf8_string());
            for (wxWindow* child : dialog->GetChildren())
                if (auto* label = dynamic_cast<wxStaticText*>(child)) texts.insert(label->GetLabel().utf8_string());
            break;
        }
        // Event_Skip lets the event go on to its normal handlers, so watching changes nothing in
        // what the dialog does.
        return Event_Skip;
    }
    // Sets, because one dialog handles many events and would otherwise be recorded once for each.
    std::set<std::string> titles, texts;
};

// With the editor open, polyphonising shows the progress dialog while the voices are cloned.
TEST_F(PolyphonyCommandsTest, PolyphonizingWithTheEditorOpenShowsItsProgress) {
    REQUIRE_DISPLAY();
    FakeMainWindow editor;
    instance->mainWindow = &editor;
    installProgressDialogs();
    ProgressDialogWatch watch;
    auto* command = new PolyphonizeCommand(&root(), voice, PolyphonySettings{4, 2, 1, true}, instance.get());
    // The result is kept until the two resets below are done: a failing ASSERT leaves the test at
    // once, and the instance would keep a pointer to the local editor.
    const bool done = undo->submit(command);
    setProgressMaker(nullptr);
    instance->mainWindow = nullptr;
    ASSERT_TRUE(done);
    EXPECT_EQ(watch.titles, (std::set<std::string>{"Polyphonize"}));
    // The last voice hides the dialog at once; the one before it was on screen.
    EXPECT_TRUE(watch.texts.count("Creating voice 3 of 4"));
    // A hidden dialog may still be in wx's list of top-level windows, so being listed is no
    // failure, being shown is.
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(dynamic_cast<wxGenericProgressDialog*>(window) != nullptr && window->IsShown());
}

TEST_F(PolyphonyCommandsTest, EditChangesTheSettingsAndUndoPutsThemBack) {
    auto* make = new PolyphonizeCommand(&root(), voice, PolyphonySettings{2, 0, 0, false}, instance.get());
    ASSERT_TRUE(undo->submit(make));
    PolyphonicDorvel* container = containerOf(make->getContainerUID());
    ASSERT_NE(container, nullptr);
    const PolyphonySettings before = PolyphonySettings::of(*container);
    // The first case raises the voices from 2 to 6, the second keeps 2 and changes the other
    // settings. Both start from the same state, since each edit is undone before the next.
    for (const PolyphonySettings& next : {PolyphonySettings{6, 3, 2, true}, PolyphonySettings{2, 1, 3, true}}) {
        ASSERT_TRUE(undo->submit(new EditPolyphonyCommand(container, next, instance.get())));
        EXPECT_EQ(PolyphonySettings::of(*container), next);
        // The container counts one voice more than the setting says: 6 gives 7, and 2 gives 3.
        EXPECT_EQ(container->getVoiceCount(), next.voices + 1);
        ASSERT_TRUE(undo->undo());
        EXPECT_EQ(PolyphonySettings::of(*container), before);
        EXPECT_EQ(container->getVoiceCount(), before.voices + 1);
    }
}

TEST_F(PolyphonyCommandsTest, UnPolyphonizeUndoRestoresTheUidAllSettingsAndTheParameterLinks) {
    auto* make = new PolyphonizeCommand(&root(), voice, PolyphonySettings{3, 2, 1, true}, instance.get());
    ASSERT_TRUE(undo->submit(make));
    const std::string containerUID = make->getContainerUID();
    PolyphonicDorvel* container = containerOf(containerUID);
    ASSERT_NE(container, nullptr);
    Parameter* own = container->getParameter(0);
    Parameter* other = knob->getParameter(Dorvel::idOpenUI);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    // Links the knob's parameter to one of the container's, so that the removal has a parameter
    // link to carry over as well as a cable.
    ASSERT_TRUE(ParameterPool::instance()->linkParameters(other, own, nullptr, true));

    auto* remove = new UnPolyphonizeCommand(&root(), container, instance.get());
    EXPECT_EQ(remove->getName(), "UnPolyphonize");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(round == 0 ? undo->submit(remove) : undo->redo());
        EXPECT_EQ(containerOf(containerUID), nullptr);
        DorvelGroup* group = findGroupByUID(remove->getGroupUID());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(linksOf(group->getUID()), (std::vector<LinkInfo>{{group->getUID(), 0, mixer->getUID(), 1}}));
        std::vector<ParameterLink> links;
        ParameterPool::instance()->findLinks(group, links);
        // The link made on the container must now be found on the group that took its place.
        EXPECT_EQ(links.size(), 1u);

        ASSERT_TRUE(undo->undo());
        // Fetched anew by uid: the pointer from before the removal is not used once the command
        // has run.
        PolyphonicDorvel* back = containerOf(containerUID);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(PolyphonySettings::of(*back), (PolyphonySettings{3, 2, 1, true}));
        // The container shows voice 0's parameters: the link is on the group's parameter.
        links.clear();
        ParameterPool::instance()->findLinks(voice, links);
        EXPECT_EQ(links.size(), 1u);
        EXPECT_EQ(back->getVoice(0), voice);
        EXPECT_EQ(linksOf(containerUID).size(), 1u);
    }
    // The polyphonize below it still finds the container by its uid.
    ASSERT_TRUE(undo->undo());
    EXPECT_NE(root().findDorvel(voice->getUID()), nullptr);
}

}  // namespace
}  // namespace quorel::test
