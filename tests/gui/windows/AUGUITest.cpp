// The editor window of hosted Audio Units under Xvfb: its two tool strips, the preset menu and
// its folders, the preset commands, Random, Mode, Rename, MIDI learn, the Sync choice, the
// generic view and its size following, and closing.

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/testing.h>

#include <filesystem>
#include <memory>

#include "core/DorvelGroup.h"
#include "core/NameChangeBroadcaster.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/windows/AUGUI.h"
#include "gui/windows/AUParameterView.h"
#include "hosting/au/AUPresetFiles.h"
#include "tests/gui/windows/PopupMenuPick.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/hosting/AUTestSupport.h"

namespace quorel::test {
namespace {

namespace fs = std::filesystem;
namespace ids = auEditorIds;


// A MIDI input whose controller arrives when the test says so.
class LearnSource : public MIDICCSource {
public:
    LearnSource() {
        typeId = "com.quorel.AUEditorLearnSource";
        // The same object is kept in controller, so moveController() can announce it without a
        // lookup.
        controller = new Parameter(this, 0, "CC 7", 1, true, 0.0, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, "");
        parameters[0] = controller;
    }
    void process() override {}
    bool offersLearn() override { return true; }
    // Stands for a controller message coming in from a MIDI device.
    void moveController() { controllerArrived(controller); }
    Parameter* controller = nullptr;
};

const std::string passType = AUScanned::typeOf("aufx", "Dpas", 2, 2);

// Gives each test a freshly opened module with its editor window already up. Actions go in through
// the strips' controls or through the module, and results are read from three places: the window,
// the module's parameters and the unit's own values.
class AUGUITest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpWindows();
        made = std::make_unique<AUModule>(*scan.factory, passType);
        // A failed assertion in SetUp keeps the test body from running, but TearDown still runs
        // and has to cope with a half-built state.
        ASSERT_TRUE(made->opened);
        module().openUI(nullptr);
        editor = dynamic_cast<AUGUI*>(module().getEditor());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        // The window is closed while its module still exists. Both checks are needed because a
        // test may have released the module, or all of made, itself.
        if (made && made->module) module().closeUI();
        made.reset();
    }
    DorvelAU& module() { return *made->module; }
    // A real pick in the preset menu.
    void choosePreset(int index) { pickFromPullUp(editor->programButton(), ids::firstPreset + index); }
    int32_t presetNumber() {
        // Stays -1 if getValue writes nothing, which matches no list index.
        int32_t value = -1;
        module().getParameter(Dorvel::idPresetNumber)->getValue(value);
        return value;
    }
    // Reads the value held by the unit itself, so a test sees whether a change got past the
    // module. The id must exist, as the result is dereferenced.
    float unitValue(uint32_t id) { return made->unit()->findParameter(id, kAudioUnitScope_Global, 0)->value.load(); }
    std::string userFolder() {
        std::string folder;
        getAUPresetFolder(made->unit(), auDomainUser, true, folder);
        return folder;
    }

    // Declared before made so that it is destroyed after it: the module comes from this scan's
    // factory.
    AUScanned scan;
    std::unique_ptr<AUModule> made;
    // Not owned. It dangles once the frame is destroyed, so a test that closes the window has to
    // ask the module for the editor again.
    AUGUI* editor = nullptr;
};

TEST_F(AUGUITest, TheStripsCarryTheirControlsAndThePresetMenuTheList) {
    EXPECT_EQ(editor->GetId(), vstWindowIds::frame);
    EXPECT_EQ(editor->GetTitle(), wxString::FromUTF8(module().getName()));
    EXPECT_TRUE(editor->IsShown());
    EXPECT_EQ(module().getWindowGUI(), editor);
    // The editor's own registration; through it the window gets the ticks that the tests otherwise
    // imitate with onGuiIdle.
    EXPECT_EQ(made->context.guiIdleListeners.size(), 1u);
    // The search is limited to the given strip, so a control that exists but sits in the other
    // strip fails here.
    for (int id : {vstWindowIds::programRename, vstWindowIds::load, vstWindowIds::save, vstWindowIds::params, vstWindowIds::lock, vstWindowIds::random, vstWindowIds::mutate})
        EXPECT_NE(wxWindow::FindWindowById(id, editor->programBarControl()), nullptr) << id;
    for (int id : {vstWindowIds::rename, vstWindowIds::midiLearn, vstWindowIds::modeChoice})
        EXPECT_NE(wxWindow::FindWindowById(id, editor->moduleBarControl()), nullptr) << id;
    EXPECT_FALSE(editor->syncChoiceControl()->IsShown()) << "the unit follows no sync source";
    EXPECT_FALSE(editor->syncLabelControl()->IsShown());

    // Factory presets, then the User entry; the current one on the button.
    wxMenu* menu = editor->programMenu();
    ASSERT_NE(menu, nullptr);
    // Two factory presets and the User entry. A menu id is firstPreset plus the list index, so the
    // User entry has index 2.
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItem(ids::firstPreset + 0)->GetItemLabel(), "Clean");
    EXPECT_EQ(menu->FindItem(ids::firstPreset + 2)->GetItemLabel(), "User");
    EXPECT_TRUE(editor->programButton()->IsEnabled());
    EXPECT_EQ(presetNumber(), 2) << "the unit's own state is the User entry";
    EXPECT_EQ(editor->selectedPreset(), 2);
    EXPECT_EQ(editor->presetLabel(), "User");
    EXPECT_TRUE(editor->saveControl()->IsEnabled());
    choosePreset(0);
    EXPECT_EQ(presetNumber(), 0);
    EXPECT_EQ(editor->presetLabel(), "Clean");
    EXPECT_FALSE(editor->programRenameControl()->IsEnabled());
    EXPECT_FALSE(editor->loadControl()->IsEnabled());

    // Picking the User entry selects it in the module and enables Rename and Load; a factory
    // preset disables them again.
    choosePreset(2);
    EXPECT_EQ(presetNumber(), 2);
    EXPECT_EQ(editor->presetLabel(), "User");
    EXPECT_TRUE(editor->programRenameControl()->IsEnabled());
    EXPECT_TRUE(editor->loadControl()->IsEnabled());
    choosePreset(1);
    EXPECT_EQ(presetNumber(), 1);
    EXPECT_FALSE(editor->loadControl()->IsEnabled());

    // A preset chosen elsewhere reaches the window on its tick.
    module().setParameterValue(module().getParameter(Dorvel::idPresetNumber), int32_t{2});
    editor->onGuiIdle(20.0);
    EXPECT_EQ(editor->selectedPreset(), 2);
    EXPECT_EQ(editor->presetLabel(), "User");
    EXPECT_TRUE(editor->programRenameControl()->IsEnabled());

    pump(100);
    const std::string shot = saveScreenshot(captureWindow(editor), "au_editor", 1);
    std::cout << "screenshot: " << shot << std::endl;
}

TEST_F(AUGUITest, PresetLabelsWithFoldersBecomeSubmenus) {
    // Slashes split a label into folders: "Pads/Bright/Warm" becomes Pads, then Bright, then the
    // item Warm. The number beside each label is its preset index and stays its command id,
    // wherever sorting puts the item.
    editor->setPresetLabels({{0, "Pads/Bright/Warm"}, {1, "Pads/Clear"}, {2, "&Amp"}, {3, "User"}});
    wxMenu* menu = editor->programMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    // Label order: "&Amp", "Pads/...", "User".
    wxMenuItem* amp = menu->FindItemByPosition(0);
    EXPECT_EQ(amp->GetId(), ids::firstPreset + 2);
    // In a menu label a single ampersand marks the shortcut letter and disappears; doubled, it is
    // shown as one.
    EXPECT_EQ(amp->GetItemLabel(), "&&Amp") << "the leading ampersand shows";
    wxMenuItem* folder = menu->FindItemByPosition(1);
    ASSERT_NE(folder->GetSubMenu(), nullptr);
    EXPECT_EQ(folder->GetId(), ids::folder);
    EXPECT_EQ(folder->GetItemLabel(), "Pads");
    wxMenu* pads = folder->GetSubMenu();
    ASSERT_EQ(pads->GetMenuItemCount(), 2u);
    wxMenuItem* sub = pads->FindItemByPosition(0);
    // Nested folders carry a different id from top-level ones; neither is a preset id.
    EXPECT_EQ(sub->GetId(), ids::subfolder);
    EXPECT_EQ(sub->GetItemLabel(), "Bright");
    ASSERT_NE(sub->GetSubMenu(), nullptr);
    EXPECT_EQ(sub->GetSubMenu()->FindItemByPosition(0)->GetItemLabel(), "Warm");
    EXPECT_EQ(sub->GetSubMenu()->FindItemByPosition(0)->GetId(), ids::firstPreset + 0);
    EXPECT_EQ(pads->FindItemByPosition(1)->GetItemLabel(), "Clear");
    EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel(), "User");
    choosePreset(2);
    // Doubling is for the menu alone: the button's label keeps the text as it was given, with one
    // ampersand.
    EXPECT_EQ(editor->presetLabel(), "&Amp");
}

// The file dialog of Load and Save: what it proposes, then Cancel.
class CancelledFile : public wxExpectModalBase<wxFileDialog> {
public:
    // Mutable because OnInvoked is const, yet has to store what the dialog proposed for the test
    // to read afterwards.
    mutable std::string folder, name, wildcard;

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        folder = dialog->GetDirectory().utf8_string();
        name = dialog->GetFilename().utf8_string();
        wildcard = dialog->GetWildcard().utf8_string();
        // This becomes the result of ShowModal, so the dialog never waits for a user.
        return wxID_CANCEL;
    }
};

TEST_F(AUGUITest, PresetFilesLoadRenameAndSaveThroughTheUserEntry) {
    // Load and Rename are disabled on factory presets, so the User entry has to be picked before
    // either button is clicked.
    choosePreset(2);
    made->unit()->setParameter(2, kAudioUnitScope_Global, 0, 42.0f);
    const std::string file = userFolder() + "/Lead.aupreset";
    ASSERT_EQ(saveAUPresetFile(made->unit(), file), 0);
    // Moves the value away from the saved 42, so that a later 42 can come only from loading the
    // file.
    made->unit()->setParameter(2, kAudioUnitScope_Global, 0, 5.0f);

    // Cancel in Load loads, renames and announces nothing.
    const std::vector<std::string> before = module().getParameter(Dorvel::idPresetNumber)->getChoices();
    CancelledFile load;
    wxTEST_DIALOG(clickChild(editor, vstWindowIds::load), load);
    EXPECT_EQ(load.wildcard, "Audio Unit presets (*.aupreset)|*.aupreset");
    EXPECT_EQ(fs::path(load.folder), fs::path(userFolder()));
    EXPECT_EQ(editor->presetLabel(), "User");
    EXPECT_FLOAT_EQ(unitValue(2), 5.0f);
    EXPECT_EQ(module().getParameter(Dorvel::idPresetNumber)->getChoices(), before);

    // A chosen file is loaded and its name shows on the button.
    EXPECT_EQ(editor->loadPresetFile(file), 0);
    EXPECT_FLOAT_EQ(unitValue(2), 42.0f);
    EXPECT_EQ(editor->presetLabel(), "Lead");
    EXPECT_NE(editor->loadPresetFile(scan.data.file("missing.aupreset")), 0);
    EXPECT_TRUE(logged(scan.log, "Error with CustomRestoreAUPresetFile: "));
    EXPECT_EQ(editor->presetLabel(), "Lead") << "a failed load keeps the label";

    // Rename names the User entry in the module's list too.
    whenModalShown([](wxWindow* dialog) {
        auto* rename = dynamic_cast<RenameDialog*>(dialog);
        ASSERT_NE(rename, nullptr);
        rename->entryField()->SetValue("Lead 2");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog->GetEventHandler()->ProcessEvent(ok);
    });
    clickChild(editor, vstWindowIds::programRename);
    EXPECT_EQ(editor->presetLabel(), "Lead 2");
    // The User entry is the last choice in the list, hence back().
    EXPECT_EQ(module().getParameter(Dorvel::idPresetNumber)->getChoices().back(), "Lead 2");

    // Save proposes the label in the user folder; a saved file joins the menu and is selected.
    CancelledFile save;
    wxTEST_DIALOG(clickChild(editor, vstWindowIds::save), save);
    EXPECT_EQ(save.name, "Lead 2.aupreset");
    // The new file takes index 2, behind the two factory presets, and pushes the User entry to 3.
    // The menu has its four items at once; the selection is checked after a tick.
    ASSERT_EQ(module().savePresetFile(userFolder() + "/Bass.aupreset"), 0);
    wxMenu* menu = editor->programMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    EXPECT_EQ(menu->FindItem(ids::firstPreset + 2)->GetItemLabel(), "Bass");
    editor->onGuiIdle(20.0);
    EXPECT_EQ(editor->selectedPreset(), 2);
    EXPECT_EQ(editor->presetLabel(), "Bass");
}

TEST_F(AUGUITest, RandomModeAndRenameActOnTheModule) {
    const float gainBefore = unitValue(0);
    const float delayBefore = unitValue(2);
    clickChild(editor, vstWindowIds::random);
    // One changed value is enough, so a random draw that happens to hit one parameter's old value
    // does not fail the test.
    EXPECT_TRUE(unitValue(0) != gainBefore ||
                unitValue(2) != delayBefore)
        << "Randomize reached the unit's parameters";

    pickChoice(editor->modeChoiceControl(), 1);
    int32_t mode = -1;
    module().getParameter(Dorvel::idMode)->getValue(mode);
    EXPECT_EQ(mode, 1);
    module().setParameterValue(module().getParameter(Dorvel::idMode), int32_t{2});
    editor->onGuiIdle(20.0);
    EXPECT_EQ(editor->modeChoiceControl()->GetSelection(), 2) << "the setter marked the standard parameter";
    // Maps a strip control to the module parameter behind it, for the choices whose ids are given.
    EXPECT_EQ(editor->getParameterForControl(vstWindowIds::modeChoice), module().getParameter(Dorvel::idMode));
    EXPECT_EQ(editor->getParameterForControl(vstWindowIds::programChoice), module().getParameter(Dorvel::idPresetNumber));

    whenModalShown([](wxWindow* dialog) {
        static_cast<RenameDialog*>(dialog)->entryField()->SetValue("My Unit");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog->GetEventHandler()->ProcessEvent(ok);
    });
    // Drops events left from opening the module, so the count below covers this click alone.
    made->context.events.clear();
    clickChild(editor, vstWindowIds::rename);
    // The instance renames the module on its own thread; the module retitles the window.
    ASSERT_EQ(made->context.events.size(), 1u);
    EXPECT_EQ(made->context.events[0].kind, InstanceEvent::renameModule);
    // The click merely queues the request. The test plays the instance's part and applies the
    // name, and that is what changes the title.
    module().applyName("My Unit");
    EXPECT_EQ(editor->GetTitle(), "My Unit");
}

TEST_F(AUGUITest, MidiLearnLinksRandomizeAndEndsWhenTheSourceGoes) {
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    DorvelGroup group(nullptr);
    group.init(&made->context, &settings);
    // Held by pointer so the test can destroy it while learning is on. It is declared after the
    // group and so goes before it in any case.
    auto source = std::make_unique<LearnSource>();
    source->setUID("UID_au_learn_source");
    source->setName("Keyboard");
    source->setParentGroup(&group);
    // With plain types and a single source there is nothing to ask, so the click below starts
    // learning without a dialog.
    writeConfigInt("MIDICCSources.advancedCCTypes", 0);

    clickChild(editor, vstWindowIds::midiLearn);
    ASSERT_TRUE(editor->isLearning());
    EXPECT_TRUE(editor->midiLearnControl()->isDown());
    // While learning, the editor listens for parameter edits; the end of the test checks that it
    // has let go of the module again.
    EXPECT_EQ(module().getParameterUpdateCallback(), editor);

    // Random while learning: "Randomize" is the target, the next controller links to it.
    clickChild(editor, vstWindowIds::random);
    Parameter* randomize = module().getParameter(Dorvel::idRandomize);
    EXPECT_EQ(editor->currentParameter, randomize);
    source->moveController();
    // The link is looked for after the tick. Then the target is cleared, so the next controller
    // needs a newly chosen parameter, while learning itself stays on.
    editor->onGuiIdle(20.0);
    std::vector<ParameterLink> links;
    ParameterPool::instance()->getLinks(randomize, links);
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(editor->currentParameter, nullptr);
    EXPECT_TRUE(editor->isLearning()) << "learning goes on";

    // A parameter moved in the unit's view becomes the next target.
    auto* view = dynamic_cast<AUGenericView*>(editor->unitView());
    ASSERT_NE(view, nullptr);
    view->moveSlider(2, 500);
    EXPECT_EQ(editor->currentParameter, module().getParameter(2));

    // The source goes: learning is off and the toggle released.
    source.reset();
    // No tick is run in between: destroying the source has to end learning by itself, or the
    // editor would keep a pointer to a deleted object.
    EXPECT_FALSE(editor->isLearning());
    EXPECT_FALSE(editor->midiLearnControl()->isDown());
    EXPECT_EQ(module().getParameterUpdateCallback(), nullptr);
}

TEST_F(AUGUITest, TwoMidiInputsAskForTheSourceAndWithAdvancedTypesTheCCType) {
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    DorvelGroup group(nullptr);
    group.init(&made->context, &settings);
    auto first = std::make_unique<LearnSource>(), second = std::make_unique<LearnSource>();
    first->setUID("UID_au_learn_a");
    first->setName("Keys");
    first->setParentGroup(&group);
    second->setUID("UID_au_learn_b");
    second->setName("Pads");
    second->setParentGroup(&group);

    writeConfigInt("MIDICCSources.advancedCCTypes", 1);
    // The answers are prepared before the click that opens the dialog. The 1 picks the second
    // source in the list, and the 2 is the CC type that source must report after a parameter is
    // edited.
    answerSourceAndCCType(1, 2);
    clickChild(editor, vstWindowIds::midiLearn);
    ASSERT_TRUE(editor->isLearning());
    EXPECT_EQ(editor->learningSource(), second.get());
    // Stands for a parameter moved by the user while learning; the CC type is in place once this
    // returns.
    editor->parameterEdited(module().getParameter(2));
    EXPECT_EQ(second->getCCType(), 2);
    // The button is a toggle, so a second click ends learning.
    clickChild(editor, vstWindowIds::midiLearn);
    EXPECT_FALSE(editor->isLearning());

    // Plain types: the source list alone; Cancel leaves learning off and the toggle released.
    writeConfigInt("MIDICCSources.advancedCCTypes", 0);
    whenModalShown([](wxWindow* dialog) {
        EXPECT_NE(dynamic_cast<SingleCCChoiceDialog*>(dialog), nullptr);
        static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL);
    });
    clickChild(editor, vstWindowIds::midiLearn);
    EXPECT_FALSE(editor->isLearning());
    EXPECT_FALSE(editor->midiLearnControl()->isDown());
    first->setParentGroup(nullptr);
    second->setParentGroup(nullptr);
}

TEST_F(AUGUITest, NoMidiInputMeansNoLearning) {
    // The list is shared between tests, so older messages would spoil the count of one.
    shownMessages().clear();
    clickChild(editor, vstWindowIds::midiLearn);
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0],
              "You need at least a MIDI input in the patchbay\n to control a parameter from a MIDI controller");
    EXPECT_FALSE(editor->isLearning());
    // The click pressed the toggle down; refusing to learn has to release it too, or it would show
    // a state that is not on.
    EXPECT_FALSE(editor->midiLearnControl()->isDown());
}

TEST_F(AUGUITest, TheGenericViewShowsTheParametersAndTheWindowFollowsItsSize) {
    auto* view = dynamic_cast<AUGenericView*>(editor->unitView());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isPanner());
    EXPECT_EQ(view->rowCount(), 5u) << "every parameter of the unit, expert ones too";
    ASSERT_NE(view->sliderOf(2), nullptr);

    // Values from the unit reach the sliders on the tick.
    module().setParameterValue(module().getParameter(2), 500.0);
    editor->onGuiIdle(20.0);
    // Slider positions are scaled per parameter: here 500 stands for the value 500, while for
    // parameter 0 below the position 1000 stands for 2.0.
    EXPECT_EQ(view->sliderOf(2)->GetValue(), 500);
    view->moveSlider(0, 1000);
    // The unit's value is read after pumping, which gives the change from the slider time to
    // arrive.
    made->pump();
    EXPECT_FLOAT_EQ(unitValue(0), 2.0f);

    // The view grows by itself: panel and frame follow, the frame's top edge stays put, the
    // view stays at the panel's top left.
    pump(50);
    const wxPoint top = editor->GetPosition();
    // The height the frame needs beyond the view. It stays constant, so a view of 320 must give a
    // frame of 320 plus this; the width has no such extra.
    const int chrome = editor->GetSize().GetHeight() - editor->viewPanel()->GetSize().GetHeight();
    // Grows, shifts and grows again before events are pumped. The window has to end at the last
    // size, 620x320, with the view moved back from 10,10 to the corner.
    view->SetSize(600, 300);
    view->Move(10, 10);
    view->SetSize(620, 320);
    pump(50);
    EXPECT_EQ(editor->viewPanel()->GetSize(), wxSize(620, 320));
    EXPECT_EQ(editor->GetSize(), wxSize(620, 320 + chrome));
    EXPECT_EQ(editor->GetPosition().y, top.y);
    EXPECT_EQ(view->GetPosition(), wxPoint(0, 0));
    const std::string shot = saveScreenshot(captureWindow(editor), "au_editor_grown", 1);
    std::cout << "screenshot: " << shot << std::endl;
}

TEST_F(AUGUITest, AParameterListChangeGrowsTheViewAndTheWindowBelowItsTop) {
    auto* view = dynamic_cast<AUGenericView*>(editor->unitView());
    ASSERT_NE(view, nullptr);
    pump(50);
    const wxPoint top = editor->GetPosition();
    const int viewHeight = view->GetSize().GetHeight(), frameHeight = editor->GetSize().GetHeight();
    made->unit()->addParameter(5, "Depth", 0.0f, 1.0f, 0.5f);
    // Adding a parameter is not enough; the unit has to announce that its list changed. Pumping
    // then delivers the notice, and the tick follows before the rows are counted.
    made->unit()->notifyPropertyChanged(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0);
    made->pump();
    editor->onGuiIdle(20.0);
    // Fetched again so the test does not depend on the old view object surviving the change.
    view = dynamic_cast<AUGenericView*>(editor->unitView());
    EXPECT_EQ(view->rowCount(), 6u);
    ASSERT_GT(view->GetSize().GetHeight(), viewHeight);
    // The frame must grow by the same number of pixels as the view, so the strips keep their
    // height.
    EXPECT_EQ(editor->GetSize().GetHeight() - frameHeight, view->GetSize().GetHeight() - viewHeight);
    pump(50);
    EXPECT_EQ(editor->GetPosition().y, top.y);
}

TEST_F(AUGUITest, APresetChosenInTheUnitShowsInTheWindow) {
    // Sets the unit's state behind the module's back, as a unit's own view would, and then sends
    // the notice. The label must be the name the unit reports.
    made->unit()->presetNumber = 1;
    made->unit()->presetName = "Wide";
    made->unit()->notifyPropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    made->pump();
    EXPECT_EQ(presetNumber(), 1);
    EXPECT_EQ(editor->selectedPreset(), 1);
    EXPECT_EQ(editor->presetLabel(), "Wide");
    EXPECT_FALSE(editor->loadControl()->IsEnabled());
}

TEST_F(AUGUITest, ClosingTheFrameDestroysItAndTurnsOpenUIOff) {
    // Turned on first, so that the false read at the end is known to come from closing the window.
    module().getParameter(Dorvel::idOpenUI)->setValue(true);
    editor->Move(120, 140);
    editor->Close(true);
    // wxWidgets destroys a closed frame later, from the event loop, so the test pumps until the
    // module has dropped its editor. From here the fixture's editor pointer must not be used.
    pumpUntil([&] { return module().getEditor() == nullptr; });
    EXPECT_EQ(module().getEditor(), nullptr);
    EXPECT_EQ(module().getWindowGUI(), nullptr);
    // Starts as true so that getValue has to write the false itself.
    bool open = true;
    module().getParameter(Dorvel::idOpenUI)->getValue(open);
    EXPECT_FALSE(open);
    EXPECT_TRUE(made->context.guiIdleListeners.empty());
    // The position is stored on closing; 120 is the x from the Move above.
    EXPECT_EQ(module().getWindowPosition().x, 120.0f);

    // Opened again and torn down with the module: the editor goes before the unit.
    module().openUI(nullptr);
    ASSERT_NE(module().getEditor(), nullptr);
    // Destroys the module with its window still open. The two log lines show that the view's
    // release was both entered and finished.
    made->module.reset();
    EXPECT_TRUE(logged(scan.log, "about to dorvelReleaseCocoaView"));
    EXPECT_TRUE(logged(scan.log, "back from dorvelReleaseCocoaView"));
    // Leaves made empty; TearDown checks for that before it tries to close the window.
    made.reset();
}

TEST_F(AUGUITest, RestoreGeometryRefusesPlacesOffScreenOrWithoutSize) {
    const wxRect before = editor->GetRect();
    // A top edge at 19 is refused, while the same left edge and size pass at the end with the top
    // at 100.
    EXPECT_FALSE(editor->restoreGeometry({100.0f, 19.0f, 300.0f, 200.0f}));
    EXPECT_FALSE(editor->restoreGeometry({100.0f, 100.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(editor->restoreGeometry({-5000.0f, -5000.0f, 300.0f, 200.0f}));
    // A refused rectangle must leave the window where it was, not half applied.
    EXPECT_EQ(editor->GetRect(), before);
    EXPECT_TRUE(editor->restoreGeometry({100.0f, 100.0f, 400.0f, 300.0f}));
}

TEST(AUGUISyncTest, TheSyncChoiceShowsWhenMarkedAndFallsBackToNone) {
    REQUIRE_DISPLAY();
    setUpWindows();
    AUScanned scan;
    // Before the module: it leaves the context's lists when it goes.
    SyncContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<DorvelAU> module(dynamic_cast<DorvelAU*>(scan.factory->newInstance(nullptr, passType)));
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->init(&context, &settings));
    // These live on the stack while the manager holds their addresses, so each has to be removed
    // before the test returns.
    TestSource a("Clock A", "sync_a"), b("Clock B", "sync_b");
    context.manager.addSyncSource(&a);
    context.manager.addSyncSource(&b);
    module->openUI(nullptr);
    auto* editor = dynamic_cast<AUGUI*>(module->getEditor());
    ASSERT_NE(editor, nullptr);
    Choice* sync = editor->syncChoiceControl();
    EXPECT_FALSE(sync->IsShown());
    // The None entry and the two sources; None is at 0, Clock A at 1 and Clock B at 2.
    ASSERT_EQ(sync->GetCount(), 3u);

    module->setSyncSource(&b);
    // Marking the parameter is what makes the next tick refresh this control; the choice was
    // hidden until then.
    editor->markParameterChanged(Dorvel::idSyncSource);
    editor->onGuiIdle(20.0);
    EXPECT_TRUE(sync->IsShown());
    EXPECT_TRUE(editor->syncLabelControl()->IsShown());
    EXPECT_EQ(sync->GetSelection(), 2);

    // A rename replaces the text in place, so Clock A's entry stays at 1.
    NameChangeBroadcaster::instance()->broadcast(&a, "Clock A", "Tempo");
    EXPECT_EQ(sync->GetString(1), "Tempo");
    TestSource c("Clock C", "sync_c");
    context.manager.addSyncSource(&c);
    EXPECT_EQ(sync->GetCount(), 4u);
    // Removing another source than the selected one still selects None.
    context.manager.removeSyncSource(&a);
    EXPECT_EQ(sync->GetCount(), 3u);
    EXPECT_EQ(sync->GetSelection(), 0);

    // With Clock A gone the list is None, Clock B, Clock C, so entry 2 is now the source added
    // last.
    pickChoice(sync, 2);
    EXPECT_EQ(module->getSyncSource(), &c);
    // The window closes and the module lets go of its source first, and then the remaining sources
    // leave the manager. Clock A was already removed above.
    module->closeUI();
    module->setSyncSource(nullptr);
    context.manager.removeSyncSource(&b);
    context.manager.removeSyncSource(&c);
}

TEST(AUGUIViewTest, PannersGetThePadAndOtherUnitsTheRows) {
    REQUIRE_DISPLAY();
    setUpWindows();
    // The pad goes with the panner type from the test manufacturer; an effect from another
    // manufacturer gets rows.
    EXPECT_TRUE(usesPannerView(auCode("aupn"), auTestManufacturer));
    EXPECT_FALSE(usesPannerView(auCode("aufx"), auCode("appl")));
    AUScanned scan;
    AUModule pan(*scan.factory, AUScanned::typeOf("aupn", "Dpan", 1, 2));
    ASSERT_TRUE(pan.opened);
    pan.module->openUI(nullptr);
    auto* editor = dynamic_cast<AUGUI*>(pan.module->getEditor());
    ASSERT_NE(editor, nullptr);
    auto* view = dynamic_cast<AUGenericView*>(editor->unitView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isPanner());
    pump(100);
    const std::string shot = saveScreenshot(captureWindow(editor), "au_editor_panner", 1);
    std::cout << "screenshot: " << shot << std::endl;
    // Closes the window while the module and the scan it came from still exist; both are locals
    // destroyed at the end of the test.
    pan.module->closeUI();
}

}  // namespace
}  // namespace quorel::test
