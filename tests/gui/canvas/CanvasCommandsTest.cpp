// The canvas's edit, replace, colour and arrangement commands on a real canvas: each menu id
// checked on the recorded commands (class and name) and, where the command exists, done and
// undone on the real graph.

#include <gtest/gtest.h>
#include <wx/colordlg.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <array>
#include <cstdio>

#include "engine/DSPAdapter.h"
#include "engine/EditingCommandMaker.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"
#include "gui/main/AlignCommand.h"
#include "gui/main/ColourCommands.h"
#include "gui/main/DSPAdaptCommands.h"
#include "gui/main/EditGroupCommand.h"
#include "gui/main/GroupCommands.h"
#include "gui/main/PolyphonyCommands.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/widgets/EntryDialogs.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/gui/canvas/EditorWindowSupport.h"

namespace quorel::test {
namespace {

// Stands in for the replace command: records what it was asked.
class ReplaceRecorder : public EditingCommandMaker {
public:
    // Succeeds without touching the graph, so the canvas can submit it like a real command and the
    // modules stay as they are.
    class Stub : public UndoableCommand {
    public:
        Stub() : UndoableCommand("Replace Dorvel") {}
        bool doCommand() override { return true; }
        bool undoCommand() override { return true; }
    };
    UndoableCommand* makeReplaceDorvelCommand(DorvelGroup*, Dorvel* module, const std::string& newTypeId,
                                              DorvelInstance&) override {
        // The uid and type id are copied as text, so the record can be compared whatever becomes
        // of the module.
        asked.emplace_back(module->getUID(), newTypeId);
        return new Stub;
    }
    UndoableCommand* makeChangeGroupCommand(DorvelGroup*, DorvelGroup*, DorvelInstance&) override { return nullptr; }
    std::vector<std::pair<std::string, std::string>> asked;  // module uid, new type id
};

// Answers every modal dialog of the toolkit's colour chooser without showing it.
class DialogAnswer : public wxModalDialogHook {
public:
    // The hook works from construction to destruction, so the object's scope decides which dialogs
    // it answers.
    explicit DialogAnswer(int answer) : result(answer) { Register(); }
    ~DialogAnswer() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        // wxID_NONE lets any other dialog show as usual; a different value becomes the result of
        // ShowModal and the dialog does not appear.
        if (dynamic_cast<wxColourDialog*>(dialog) == nullptr) return wxID_NONE;
        ++seen;
        return result;
    }
    // The base class requires this override; a dialog answered in Enter has nothing to close.
    void Exit(wxDialog*) override {}
    // Open to change, so that one registered hook can answer Cancel first and OK later.
    int result;
    int seen = 0;
};

// Puts three unconnected placeholder modules in a row on the canvas, 200 units apart, and gives
// the tests helpers to select boxes and to right-click. The tests then send menu ids through
// command() and read what was recorded.
class CanvasCommandsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so without
        // this check the lines below would run on a canvas that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        a = placed("com.test.A", -200, 0);
        b = placed("com.test.B", 0, 0);
        c = placed("com.test.C", 200, 0);
        pump(50);
    }
    // Clears the old selection first, since the commands act on whatever is selected. Every module
    // passed needs a box on the canvas already.
    void selectOnly(std::initializer_list<Dorvel*> modules) {
        scene().unselectAll();
        for (Dorvel* module : modules) boxOf(module)->setSelected(true);
    }
    void rightClickAt(const wxPoint& at) {
        // The hook receives the popup menu and does nothing with it, so the click leaves its
        // position behind and no menu waits for an answer.
        canvas->popupHook = [](wxMenu&, bool) {};
        mouse(wxEVT_RIGHT_DOWN, at);
        mouse(wxEVT_RIGHT_UP, at);
    }

    // The graph holds these modules. A test that removes one must look it up by uid afterwards and
    // not go through the pointer.
    UnknownDorvel* a = nullptr;
    UnknownDorvel* b = nullptr;
    UnknownDorvel* c = nullptr;
};

TEST_F(CanvasCommandsTest, CopyPasteAndCutKeepThePasteCountAndPasteAtTheRightClick) {
    selectOnly({a});
    command(menuid::copy);
    // The count runs 1 after a copy, 2 and 3 after the two pastes below, and 0 after a cut.
    EXPECT_EQ(canvas->pasteCount, 1);
    // Copying is recorded under the same class as cutting, so the name is what tells the two
    // apart.
    ASSERT_TRUE(recordedIs<CutSelectionCommand>(0));
    EXPECT_EQ(recorded[0].name, "Copy Selection");
    EXPECT_FALSE(clipboard.text.empty());
    EXPECT_TRUE(canvas->getObjectMenu().isEnabled(menuid::paste));

    const wxPoint at = windowPoint(-100, 150);
    for (int round = 0; round < 2; ++round) {
        // Nothing is selected before the paste, and the same point is clicked again in the second
        // round, so a shift that grew with the paste count would show.
        scene().unselectAll();
        rightClickAt(at);
        const size_t before = root().getMembers().size();
        command(menuid::paste);
        ASSERT_TRUE(recordedIs<PasteSelectionCommand>(recorded.size() - 1));
        ASSERT_TRUE(recorded.back().done);
        EXPECT_EQ(root().getMembers().size(), before + 1);
        EXPECT_EQ(canvas->pasteCount, 2 + round);
    }
    // Both pastes landed at the same point: the corner of their boxes is the click's canvas point.
    const glm::vec2 target = canvas->canvasPointOf(canvas->lastClick);
    int atTarget = 0;
    // Compares x alone. The click lies near x = -100 and the three original modules at -200, 0 and
    // 200, so only the pasted ones can match; the tolerance of 1 covers rounding to window pixels.
    for (const auto& [uid, module] : root().getMembers())
        if (std::abs(module->getPlacement(0).x - target.x) < 1.0f) ++atTarget;
    EXPECT_EQ(atTarget, 2);

    selectOnly({b});
    // Copied before the cut, because the lookups after it go by uid and b may no longer be valid.
    const std::string cutUID = b->getUID();
    command(menuid::cut);
    EXPECT_EQ(recorded.back().name, "Cut Selection");
    EXPECT_EQ(canvas->pasteCount, 0);
    EXPECT_EQ(root().findDorvel(cutUID), nullptr);
    ASSERT_TRUE(instance->undoProcessor->undo());
    // The lookup by uid also shows that undo brings the module back under its old uid and not as a
    // new one.
    EXPECT_NE(root().findDorvel(cutUID), nullptr) << "undone on the graph";

    selectOnly({c});
    const std::string gone = c->getUID();
    command(menuid::erase);
    EXPECT_EQ(recorded.back().name, "Delete Selection");
    EXPECT_EQ(root().findDorvel(gone), nullptr);
}

TEST_F(CanvasCommandsTest, RenameGivesEverySelectedModuleTheName) {
    selectOnly({a, b, c});
    // Has to be set before the command, which does not return while its modal dialog is open. The
    // callback types the name and then sends the dialog an OK click.
    whenModalShown([](wxWindow* dialog) {
        static_cast<TextEntryDialog*>(dialog)->entryField()->SetValue("Voice");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog);
        // ProcessEvent handles the click at once, with no wait for the event queue.
        dialog->GetEventHandler()->ProcessEvent(ok);
    });
    command(menuid::rename);
    for (Dorvel* module : {a, b, c}) EXPECT_EQ(module->getName(), "Voice");
    EXPECT_TRUE(recorded.empty()) << "rename is not undoable";
}

TEST_F(CanvasCommandsTest, ReplaceAndReInitAskForOneCommandPerModule) {
    ReplaceRecorder maker;
    setEditingCommandMaker(&maker);
    selectOnly({a, b});
    command(menuid::reInit);
    ASSERT_EQ(maker.asked.size(), 2u);
    // To initialise a module again is to replace it by its own type, so the type asked for equals
    // the present one.
    EXPECT_EQ(maker.asked[0], std::make_pair(a->getUID(), a->getTypeId()));
    EXPECT_EQ(maker.asked[1], std::make_pair(b->getUID(), b->getTypeId()));
    EXPECT_EQ(scene().countSelected(), 0);

    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    ASSERT_FALSE(types.empty());
    maker.asked.clear();
    selectOnly({c});
    // Replace ids are the base plus the index in the factory's list, so base + 0 must ask for
    // types[0].
    command(menuid::replaceBase + 0);
    ASSERT_EQ(maker.asked.size(), 1u);
    EXPECT_EQ(maker.asked[0].second, types[0].typeId);

    maker.asked.clear();
    selectOnly({a, b});
    // Five past the end of the list, an index no type has.
    command(menuid::replaceBase + static_cast<int32_t>(types.size()) + 5);
    EXPECT_TRUE(maker.asked.empty()) << "an unknown index stops the replace at the first module";
    // The registration is a plain pointer to the local recorder and must not outlast it.
    setEditingCommandMaker(nullptr);
}

TEST_F(CanvasCommandsTest, AlignmentItemsPassTheirModes) {
    std::vector<int32_t> modes;
    // Returns no command, so the boxes stay put and just the mode passed by each menu item is
    // noted.
    canvasCommandHooks().makeAlign = [&](const std::vector<GLObject*>& selection, DorvelInstance*, int32_t mode) {
        EXPECT_FALSE(selection.empty());
        modes.push_back(mode);
        return static_cast<UndoableCommand*>(nullptr);
    };
    selectOnly({a, b});
    for (int32_t id = menuid::alignFirst; id <= menuid::alignLast; ++id) command(id);
    // The menu order is not the numeric order of the modes: the first id passes 4, the third 1 and
    // the fifth 0. Adding or moving an item means changing this list with it.
    EXPECT_EQ(modes, (std::vector<int32_t>{4, 5, 1, 2, 0, 3, 6, 7}));
    // The hook is shared beyond this test and refers to the local list, so it is taken out again.
    canvasCommandHooks().makeAlign = nullptr;
}

TEST_F(CanvasCommandsTest, PolyphonyAsksOnceAndPolyphonizesQualifyingGroupsOnly) {
    auto* voice = makeSynthVoice(instance.get(), instance->getDSPInfo());
    // The voice is put into the graph by hand, without a canvas command, so its parent, its
    // parameters and its box are each set up here. Without the box selectOnly would have nothing
    // to select.
    voice->setParentGroup(&root());
    root().addDorvel(voice);
    registerModuleParameters(voice);
    createBody(&scene(), voice, Point3{0, 200, 0}, 30.0, 20.0);
    int asked = 0;
    // Takes the place of the dialog and accepts with 3 voices.
    canvas->askPolyphony = [&](Dorvel* module) {
        ++asked;
        EXPECT_EQ(module, voice);
        PolyphonyChoice choice;
        choice.result = wxID_OK;
        choice.voices = 3;
        return choice;
    };
    // One plain module and one group that qualifies: the question must come once, for the group,
    // and lead to one command.
    selectOnly({a, voice});
    command(menuid::polyphony);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(recordedIs<PolyphonizeCommand>(0));
    EXPECT_EQ(recordedNames(), std::vector<std::string>{"Polyphonize"});
    // The group no longer stands in the root under its own uid once it has been made polyphonic.
    EXPECT_EQ(root().findDorvel(voice->getUID()), nullptr);

    // A plain module alone asks nothing.
    selectOnly({a});
    command(menuid::polyphony);
    EXPECT_EQ(asked, 1);
    canvas->askPolyphony = nullptr;
}

TEST_F(CanvasCommandsTest, SelectAllTakesBoxesAndCablesButNotTheBoxesPins) {
    ASSERT_TRUE(link(root(), *a, 0, *b, 0));
    // The link was made on the graph directly; setting the group again makes the canvas show it as
    // a cable.
    canvas->setGroup(&root());
    pump(20);
    scene().unselectAll();
    command(Patchbay::selectAllCommandId);
    int boxes = 0, cables = 0;
    // The pins are children of their boxes and not of the scene, so this loop meets boxes and
    // cables and the pins are checked apart below.
    for (GLObject* node : scene().getChildren()) {
        if (dynamic_cast<Body*>(node) != nullptr) ++boxes;
        if (dynamic_cast<Cable*>(node) != nullptr) ++cables;
        EXPECT_TRUE(node->isSelected());
    }
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(cables, 1);
    for (GLObject* pin : boxOf(a)->getChildren()) EXPECT_FALSE(pin->isSelected());
}

TEST_F(CanvasCommandsTest, ChangeColourStartsFromTheFirstCustomColourAndACancelSubmitsNothing) {
    // The module a has no colour of its own, so the dialog has to start from b although both are
    // selected.
    b->setBodyColour(0.5f, 0.25f, 1.0f, 1.0f);
    selectOnly({a, b});
    wxColour offered;
    // The colour goes both ways: it comes in as the starting colour and goes out as the chosen
    // one, and true means accepted.
    canvas->askColour = [&](wxColour& colour) {
        offered = colour;
        colour = wxColour(255, 0, 0, 255);
        return true;
    };
    command(menuid::changeColour);
    // The parts are cut off and not rounded: 0.5 * 255 = 127.5 gives 127, and 0.25 * 255 = 63.75
    // gives 63.
    EXPECT_EQ(offered, wxColour(127, 63, 255, 255));
    ASSERT_TRUE(recordedIs<ChangeColourCommand>(0));
    EXPECT_EQ(recorded[0].name, "Change dorvels colour");
    EXPECT_TRUE(a->hasBodyColour());
    EXPECT_FLOAT_EQ(a->getBodyColour()[0], 1.0f);
    EXPECT_TRUE(boxOf(a)->hasCustomColour());
    ASSERT_TRUE(instance->undoProcessor->undo());
    // Undo goes back to each module's own state: a to no colour at all, b to the one it had.
    EXPECT_FALSE(a->hasBodyColour());
    ASSERT_TRUE(b->hasBodyColour()) << "undo brings the old colour back";
    EXPECT_FLOAT_EQ(b->getBodyColour()[2], 1.0f);
    EXPECT_TRUE(boxOf(b)->hasCustomColour());

    // The toolkit's own dialog, answered by a modal hook before it shows.
    canvas->askColour = nullptr;
    DialogAnswer answer(wxID_CANCEL);
    command(menuid::changeColour);
    EXPECT_EQ(answer.seen, 1);
    // Still the one command from the first change; undoing it did not take it off the record.
    EXPECT_EQ(recorded.size(), 1u) << "a cancelled colour dialog submits nothing";
    answer.result = wxID_OK;
    // The dialog is answered without being shown, so nobody picks a colour, yet OK alone is enough
    // for a command to be submitted.
    command(menuid::changeColour);
    EXPECT_EQ(answer.seen, 2);
    ASSERT_EQ(recorded.size(), 2u);
    ASSERT_TRUE(instance->undoProcessor->undo());

    // Set directly on the module, outside the history, so that the reset has a known colour to
    // remove and undo has one to restore.
    b->setBodyColour(0.5f, 0.25f, 1.0f, 1.0f);
    command(menuid::resetColour);
    ASSERT_TRUE(recordedIs<ResetColourCommand>(2));
    EXPECT_FALSE(b->hasBodyColour());
    ASSERT_TRUE(instance->undoProcessor->undo());
    EXPECT_TRUE(b->hasBodyColour());
    // Undoing the reset must not give a colour to a module that had none.
    EXPECT_FALSE(a->hasBodyColour());
}

TEST_F(CanvasCommandsTest, ModulesOfSeveralFamiliesComeFromTheMenuAndFromDrops) {
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    std::vector<std::string> wanted = {"com.quorel.Oscillator", "com.quorel.DelayLine", "com.quorel.MIDINoteCreator"};
    std::vector<int32_t> ids;
    for (const std::string& type : wanted) {
        auto found = std::find_if(types.begin(), types.end(), [&](const ModuleInfo& info) { return info.typeId == type; });
        // Skips where the factory does not offer a type, as the menu then has no item for it.
        if (found == types.end()) GTEST_SKIP() << type << " is not offered";
        // Add ids follow the factory's list just as the replace ids do, from a base of their own.
        ids.push_back(menuid::addFirst + static_cast<int32_t>(found - types.begin()));
    }
    const size_t before = root().getMembers().size();
    command(ids[0]);
    command(ids[1]);
    auto* target = dynamic_cast<PatchbayDropTarget*>(canvas->GetDropTarget());
    ASSERT_NE(target, nullptr);
    // Called as the toolkit would at the end of a drag, with a window position and the type id as
    // the dropped text.
    EXPECT_TRUE(target->OnDropText(300, 100, wanted[2]));
    EXPECT_EQ(root().getMembers().size(), before + 3);
    for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(recordedIs<AddDorvelCommand>(i)) << i;
    int boxes = 0;
    for (const auto& [uid, module] : root().getMembers())
        if (std::find(wanted.begin(), wanted.end(), module->getTypeId()) != wanted.end() && boxOf(module) != nullptr)
            ++boxes;
    EXPECT_EQ(boxes, 3);

}

TEST_F(CanvasCommandsTest, RealModulesAreCabledRecolouredGroupedUngroupedAndKeptByALayout) {
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    auto indexOf = [&](const std::string& type) {
        auto found = std::find_if(types.begin(), types.end(), [&](const ModuleInfo& info) { return info.typeId == type; });
        return found == types.end() ? -1 : static_cast<int32_t>(found - types.begin());
    };
    const int32_t oscillator = indexOf("com.quorel.Oscillator"), delay = indexOf("com.quorel.DelayLine");
    if (oscillator < 0 || delay < 0) GTEST_SKIP() << "the oscillator or the delay line is not offered";
    command(menuid::addFirst + oscillator);
    // Moves the remembered click 150 pixels to the right, so the second module does not land on
    // the first.
    canvas->lastClick += wxPoint(150, 0);
    command(menuid::addFirst + delay);
    Dorvel* source = nullptr;
    Dorvel* target = nullptr;
    for (const auto& [uid, module] : root().getMembers()) {
        if (module->getTypeId() == "com.quorel.Oscillator") source = module;
        if (module->getTypeId() == "com.quorel.DelayLine") target = module;
    }
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // Grouping, undo and redo may make modules anew, so the checks after them go by uid and not
    // through source and target.
    const std::string sourceUID = source->getUID(), targetUID = target->getUID();
    ASSERT_TRUE(canvas->submitCommand(
        new LinkDorvelsBundleCommand(&root(), {LinkInfo{sourceUID, 0, targetUID, 0}}, instance.get())));
    EXPECT_EQ(root().getLinkList().size(), 1u);

    selectOnly({source, target});
    canvas->askColour = [](wxColour& colour) {
        colour = wxColour(0, 128, 255, 255);
        return true;
    };
    command(menuid::changeColour);
    ASSERT_TRUE(source->hasBodyColour());

    // Answers in place of the properties dialog; the name given here is the one findPair looks
    // for.
    setGroupPropertiesAsker([](DorvelGroup&, GroupProperties& properties) {
        properties.name = "Pair";
        return true;
    });
    selectOnly({source, target});
    command(menuid::groupSelection);
    setGroupPropertiesAsker(nullptr);
    ASSERT_TRUE(recordedIs<GroupSelectionCommand>(recorded.size() - 1));
    ASSERT_TRUE(recorded.back().done);
    auto findPair = [](DorvelGroup& in) {
        DorvelGroup* found = nullptr;
        for (const auto& [uid, module] : in.getMembers())
            if (auto* group = dynamic_cast<DorvelGroup*>(module); group != nullptr && group->getName() == "Pair")
                found = group;
        return found;
    };
    DorvelGroup* pair = findPair(root());
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->getMembers().size(), 2u);
    EXPECT_NE(boxOf(pair), nullptr);

    ASSERT_TRUE(instance->undoProcessor->undo());
    EXPECT_NE(root().findDorvel(sourceUID), nullptr) << "ungrouped again";
    // The cable is back in the root together with its two modules.
    EXPECT_EQ(root().getLinkList().size(), 1u);
    ASSERT_TRUE(instance->undoProcessor->redo());
    pair = findPair(root());  // made again by the redo
    ASSERT_NE(pair, nullptr);
    int colouredInside = 0;
    // Adds one for each coloured module; with two members, 2 means neither lost its colour in undo
    // and redo.
    for (const auto& [uid, module] : pair->getMembers()) colouredInside += module->hasBodyColour() ? 1 : 0;
    EXPECT_EQ(colouredInside, 2) << "grouping keeps the colours";

    TempFolder folder;
    const std::string path = folder.file("pair.dorvel");
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, true));
    // A second graph read from the file and owned by this test, so the checks below show what was
    // saved and not what the open document still holds.
    std::unique_ptr<DorvelGroup> loaded(XMLSerializer().load(path, instance.get(), nullptr));
    ASSERT_NE(loaded, nullptr);
    loaded->completeLoad();  // as the document does after reading a layout
    DorvelGroup* loadedPair = findPair(*loaded);
    ASSERT_NE(loadedPair, nullptr);
    ASSERT_EQ(loadedPair->getMembers().size(), 2u);
    int coloured = 0;
    for (const auto& [uid, module] : loadedPair->getMembers()) coloured += module->hasBodyColour() ? 1 : 0;
    EXPECT_EQ(coloured, 2);
    EXPECT_FALSE(loadedPair->getLinkList().empty()) << "the cable went into the group";
}

TEST_F(CanvasCommandsTest, DSPAdapterItemsWrapAGroupChangeTheRatioInPlaceAndUnwrapAtTheSameRatio) {
    auto* inner = new DorvelGroup(nullptr);
    inner->init(instance.get(), instance->getDSPInfo());
    inner->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    inner->applyName("Inner");
    // A placeholder with a name of its own, because the refusal message below lists modules by
    // name.
    addModule(*inner, "com.test.Slow")->applyName("Slow one");
    inner->setPlacement(WindowPlacement{0, 200, 0, 0}, 0);
    inner->setParentGroup(&root());
    root().addDorvel(inner);
    canvas->setGroup(&root());
    // A cable from outside into the group, so the test can show that it survives wrapping and
    // unwrapping.
    ASSERT_TRUE(link(root(), *a, 0, *inner, 0));
    selectOnly({inner});
    // The placeholder inside cannot run one sample at a time: nothing is made.
    command(menuid::dspOneSample);
    EXPECT_TRUE(recorded.empty());
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("These dorvels cannot run at 1 sample."), std::string::npos);
    EXPECT_NE(messages.back().find("\n\nSlow one\n"), std::string::npos);

    // Ratio items count up from dspRateFirst: +3 is 1/2x and +4 is 2x.
    command(menuid::dspRateFirst + 4);  // 2x
    ASSERT_TRUE(recordedIs<DSPAdaptCommand>(0));
    EXPECT_EQ(recorded[0].name, "DSP Adapt");
    ASSERT_TRUE(recorded[0].done);
    DSPAdapter* adapter = nullptr;
    // Searched by class, since the adapter now stands in the root where the group stood.
    for (const auto& entry : root().getMembers())
        if (auto* found = dynamic_cast<DSPAdapter*>(entry.second)) adapter = found;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->getRateMultiplier(), 2.0);
    ASSERT_NE(boxOf(adapter), nullptr);

    selectOnly({adapter});
    command(menuid::dspRateFirst + 3);  // 1/2x: in place, outside the history
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_EQ(adapter->getRateMultiplier(), 0.5);
    // The same item again: the adapter already runs at 0.5, so choosing that ratio once more takes
    // it off.
    command(menuid::dspRateFirst + 3);
    ASSERT_TRUE(recordedIs<DSPUnAdaptCommand>(1));
    EXPECT_EQ(recorded[1].name, "DSP Unadapt");
    EXPECT_NE(root().findDorvel(inner->getUID()), nullptr);
    const LinkInfo cable{a->getUID(), 0, inner->getUID(), 0};
    // The cable must again lead to the group itself, on the same channels as before.
    EXPECT_NE(std::find(root().getLinkList().begin(), root().getLinkList().end(), cable), root().getLinkList().end());

    // A group with a frequency port refuses the ratio items.
    inner->setChannels(1, 1, 0, 0, 0, 0, 1, 0, 0, 0);
    selectOnly({inner});
    command(menuid::dspRateFirst + 4);
    // Still the two commands from wrapping and unwrapping; the refusal left a message and no
    // command.
    EXPECT_EQ(recorded.size(), 2u);
    EXPECT_EQ(messages.back(), "DSP Adapter only supports audio and MIDI inputs and outputs");
}

TEST_F(CanvasCommandsTest, GroupPropertiesEditTheSelectedGroupOrTheShownOne) {
    auto* inner = new DorvelGroup(nullptr);
    inner->init(instance.get(), instance->getDSPInfo());
    inner->setParentGroup(&root());
    root().addDorvel(inner);
    canvas->setGroup(&root());
    std::vector<DorvelGroup*> asked;
    // One asker serves both menu items and notes which group it was called for, so the order in
    // the list tells them apart.
    setGroupPropertiesAsker([&](DorvelGroup& group, GroupProperties& properties) {
        asked.push_back(&group);
        properties.name = "Edited";
        return true;
    });
    selectOnly({inner});
    command(menuid::groupProperties);
    // With nothing selected, the second item has to find the group the canvas shows.
    scene().unselectAll();
    command(menuid::currentGroupProperties);
    setGroupPropertiesAsker(nullptr);
    EXPECT_EQ(asked, (std::vector<DorvelGroup*>{inner, &root()}));
    ASSERT_TRUE(recordedIs<EditGroupCommand>(0));
    ASSERT_TRUE(recordedIs<EditGroupCommand>(1));
    EXPECT_EQ(recorded[0].name, "Edit group properties");
    EXPECT_EQ(inner->getName(), "Edited");
    EXPECT_EQ(root().getName(), "Edited");
}

TEST_F(CanvasCommandsTest, AFrameAfterAligningAndColouringShowsTheBoxesInARowInTheirColour) {
    // Real modules: placeholders are drawn in the warning colour whatever their own.
    for (Dorvel* placeholder : {static_cast<Dorvel*>(a), static_cast<Dorvel*>(b), static_cast<Dorvel*>(c)})
        delete root().removeDorvel(placeholder->getUID(), true, true);
    Dorvel* gains[3] = {};
    // Three different x values, so that aligning the left edges has something to move.
    const float places[3][2] = {{-200, 60}, {0, 0}, {200, -80}};
    for (int i = 0; i < 3; ++i) {
        gains[i] = Factory::instance()->newInstance(instance.get(), "com.quorel.Gain", "");
        ASSERT_NE(gains[i], nullptr);
        ASSERT_TRUE(gains[i]->init(instance.get(), instance->getDSPInfo()));
        gains[i]->setPlacement(WindowPlacement{places[i][0], places[i][1], 0, 0}, 0);
        root().addDorvel(gains[i]);
    }
    // These locals hide the fixture's members of the same names, which point at the placeholders
    // deleted above.
    Dorvel* a = gains[0];
    Dorvel* b = gains[1];
    Dorvel* c = gains[2];
    ASSERT_TRUE(link(root(), *a, 0, *b, 0));
    ASSERT_TRUE(link(root(), *b, 0, *c, 0));
    canvas->setGroup(&root());
    pump(20);
    // Makes the real command here, so that the boxes do move, unlike in the test of the modes.
    canvasCommandHooks().makeAlign = [](const std::vector<GLObject*>& selection, DorvelInstance* owner, int32_t mode) {
        return static_cast<UndoableCommand*>(new AlignCommand(selection, owner, mode));
    };
    selectOnly({a, b, c});
    command(menuid::alignFirst);  // the left edges
    canvasCommandHooks().makeAlign = nullptr;
    ASSERT_TRUE(recordedIs<AlignCommand>(0));
    ASSERT_TRUE(recorded[0].done);
    // Compared exactly: aligned boxes share one x value, not merely close ones.
    EXPECT_EQ(boxOf(a)->getPosition().x, boxOf(b)->getPosition().x);
    EXPECT_EQ(boxOf(c)->getPosition().x, boxOf(b)->getPosition().x);
    EXPECT_EQ(a->getPlacement(0).x, b->getPlacement(0).x) << "the placements follow the boxes";

    selectOnly({a, c});
    canvas->askColour = [](wxColour& colour) {
        colour = wxColour(40, 200, 60, 255);
        return true;
    };
    command(menuid::changeColour);
    canvas->askColour = nullptr;
    ASSERT_TRUE(recordedIs<ChangeColourCommand>(1));
    // Selected boxes could be drawn differently, so the selection is cleared before the picture is
    // taken.
    scene().unselectAll();
    const wxImage image = frameImage();
    std::printf("screenshot: %s\n", saveScreenshot(image, "canvas-aligned-coloured", 1).c_str());
    // Each box: the two recoloured ones green, the plain one in the skin's colour.
    EXPECT_FALSE(b->hasBodyColour());
    const double s = scale();
    // Just inside the left edge, clear of the label.
    auto middle = [&](Dorvel* module) {
        const Body* box = boxOf(module);
        // Two units in from the edge and half the height down, to meet the box's fill.
        const wxPoint at = windowPoint(box->getPosition().x + 2, box->getPosition().y + box->getHeight() / 2);
        // Window points are multiplied by the scale because the image is measured in its own
        // pixels: at scale 2, window x 100 is image column 200.
        const int x = static_cast<int>(at.x * s), y = static_cast<int>(at.y * s);
        return std::array<int, 3>{image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    };
    for (Dorvel* module : {a, c}) {
        const auto rgb = middle(module);
        // The chosen green 200 stands 160 above red 40 and 140 above blue 60, so a margin of 60
        // leaves room for shading.
        EXPECT_GT(rgb[1], rgb[0] + 60) << module->getTypeId();
        EXPECT_GT(rgb[1], rgb[2] + 60) << module->getTypeId();
    }
    const auto plain = middle(b);
    // The uncoloured box must fail the very margin over red that the other two pass.
    EXPECT_LT(plain[1], plain[0] + 60);
}

}  // namespace
}  // namespace quorel::test
