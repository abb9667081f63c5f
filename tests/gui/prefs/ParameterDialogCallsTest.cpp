// The calls that open the parameter dialogs from the main window, the canvas and the module
// windows.

#include <wx/listbox.h>
#include <wx/spinctrl.h>

#include "devices/MIDIParamsSource.h"
#include "gui/prefs/LearnDialog.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/prefs/ParameterPoolGUI.h"
#include "gui/prefs/PolyphonyConfigDialog.h"
#include "gui/prefs/VirtualParametersDialog.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/windows/ModuleWindowRules.h"
#include "tests/gui/prefs/ParamDialogsSupport.h"

namespace quorel::test {
namespace {

using ParameterDialogCallsTest = ParamDialogsTest;

// The caller's pointer is the toggle's memory. Null on the first call, it is filled with the new
// window; the second call hides that window and the third shows the same object again, which the
// comparison with first checks.
TEST_F(ParameterDialogCallsTest, ParametersCommandTogglesOneWindow) {
    TestFrame main(wxSize(300, 200), "main");
    ParameterPoolGUI* window = nullptr;
    toggleParameterLinksWindow(main.frame(), window);
    ASSERT_NE(window, nullptr);
    pump(50);
    EXPECT_TRUE(window->IsShown());
    ParameterPoolGUI* first = window;
    toggleParameterLinksWindow(main.frame(), window);
    pump(50);
    EXPECT_FALSE(window->IsShown());
    toggleParameterLinksWindow(main.frame(), window);
    pump(50);
    EXPECT_EQ(window, first);
    EXPECT_TRUE(window->IsShown());
    // Hiding left the window alive, so the test deletes it here, before main goes out of scope.
    delete window;
}

TEST_F(ParameterDialogCallsTest, LearningAsksWhichSourceWhenThereAreSeveral) {
    TestFrame main(wxSize(300, 200), "main");
    Parameter* target = parameter(find("Amp"), "Amplitude");
    std::vector<MIDIParamsSource*> sources;
    learnableMIDISources(sources);
    // "Keys" is the one learnable source of the loaded patch. The title check below relies on this
    // count, since a second source would bring up the device choice instead.
    ASSERT_EQ(sources.size(), 1u);

    // One source: straight to the learn dialog.
    std::string title;
    // Registered before the call, because the call returns after its modal dialog has ended and
    // this handler is what ends it.
    whenModalShown([&](wxWindow* shown) {
        title = shown->GetLabel().utf8_string();
        clickButton(shown, wxID_CANCEL);
    });
    // True although the learn was cancelled: the result tells that the learn dialog was reached,
    // not that a link was made.
    EXPECT_TRUE(learnParameterFromMIDI(main.frame(), target));
    EXPECT_EQ(title, "Learning parameter...");

    // Two: the device choice first; cancelling it ends the command.
    make(root(), "com.quorel.MIDICCToParams", "Pads");
    // Emptied first, so that the 2 below counts the sources of this call alone.
    sources.clear();
    learnableMIDISources(sources);
    ASSERT_EQ(sources.size(), 2u);
    whenModalShown([](wxWindow* shown) {
        EXPECT_NE(dynamic_cast<SingleCCChoiceDialog*>(shown), nullptr);
        clickButton(shown, wxID_CANCEL);
    });
    EXPECT_FALSE(learnParameterFromMIDI(main.frame(), target));
}

TEST_F(ParameterDialogCallsTest, AReadOnlyGroupOpensNoExportsDialog) {
    TestFrame main(wxSize(300, 200), "main");
    auto* voice = dynamic_cast<DorvelGroup*>(find("Voice"));
    ASSERT_NE(voice, nullptr);
    Parameter* readOnly = voice->getParameter(DorvelGroup::idReadOnly);
    ASSERT_NE(readOnly, nullptr);
    voice->setParameterValue(readOnly, true);
    // No handler waits for a modal dialog here, so the call has to come back by itself with false.
    EXPECT_FALSE(editGroupParameters(main.frame(), voice));
    voice->setParameterValue(readOnly, false);
    whenModalShown([](wxWindow* shown) { clickMenu(shown, wxID_CANCEL); });
    EXPECT_TRUE(editGroupParameters(main.frame(), voice));

    whenModalShown([](wxWindow* shown) {
        static_cast<PolyphonyConfigDialog*>(shown)->voicesControl()->SetValue(5);
        clickButton(shown, wxID_OK);
    });
    // The choice carries the button's result together with the voice count, here wxID_OK and the 5
    // set in the handler.
    const PolyphonyChoice choice = choosePolyphony(main.frame(), voice);
    EXPECT_EQ(choice.result, wxID_OK);
    EXPECT_EQ(choice.voices, 5);
}

TEST_F(ParameterDialogCallsTest, ModuleWindowButtonsOpenPropertiesAndLocks) {
    TestFrame main(wxSize(300, 200), "main");
    Dorvel* amp = find("Amp");
    amp->openUI(main.frame());
    auto* window = dynamic_cast<wxWindow*>(amp->getWindowGUI());
    ASSERT_NE(window, nullptr);
    for (const auto& [id, title] : {std::pair{windowIds::params, "Parameters properties"},
                                    std::pair{windowIds::lock, "Locked Parameters"}}) {
        // Stays empty when the button opens no dialog, and the comparison below then fails.
        std::string shownTitle;
        whenModalShown([&shownTitle](wxWindow* shown) {
            shownTitle = shown->GetLabel().utf8_string();
            clickButton(shown, wxID_CANCEL);
        });
        // The event is processed synchronously and the dialog is modal, so the title is filled in
        // when this returns.
        clickMenu(window, id);
        EXPECT_EQ(shownTitle, title);
    }
    amp->closeUI();
}

}  // namespace
}  // namespace quorel::test
