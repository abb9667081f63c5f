// The list choice, MIDI device and CC type dialogs, and the per-device CC type preference.

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "core/Preferences.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

// Hands the OK command straight to the dialog's event handler, so neither pointer nor focus
// matters. ProcessEvent is synchronous: the OK handler has run by the time this returns.
void clickOK(wxWindow* dialog) {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog->FindWindow(wxID_OK));
    dialog->GetEventHandler()->ProcessEvent(ok);
}

// Selecting a row from code sends no event in wx, so the event is made by hand afterwards. The row
// is set both in the list and in the event, so a handler may read either one.
void listEvent(wxListBox* list, wxEventType type, int index) {
    list->SetSelection(index);
    wxCommandEvent event(type, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    list->GetEventHandler()->ProcessEvent(event);
}

TEST(CCTypePreferenceTest, KeysEscapeSeparatorsAndReadsFallBackToAbsolute) {
    struct Case {
        const char* name;
        const char* key;
    };
    // The dot separates the parts of a key, so a dot in a device name is written as %2E; slash,
    // backslash, control characters and the percent sign itself are escaped too. "USB/MIDI 2.0"
    // becomes "USB%2FMIDI 2%2E0", with the space kept. Accented letters pass unchanged, and an
    // empty name leaves two dots side by side.
    for (const Case& c : {Case{"Keys 1", "MIDICCSources.Keys 1.DefaultCCType"},
                          Case{"USB/MIDI 2.0", "MIDICCSources.USB%2FMIDI 2%2E0.DefaultCCType"},
                          Case{"100%\\", "MIDICCSources.100%25%5C.DefaultCCType"},
                          Case{"tab\there\n", "MIDICCSources.tab%09here%0A.DefaultCCType"},
                          Case{"Clé", "MIDICCSources.Clé.DefaultCCType"}, Case{"", "MIDICCSources..DefaultCCType"}})
        EXPECT_EQ(ccTypePreferenceKey(c.name), c.key) << c.name;
    // Two names that would meet without the escapes stay apart.
    EXPECT_NE(ccTypePreferenceKey("a.b"), ccTypePreferenceKey("a%2Eb"));

    EXPECT_EQ(readDefaultCCType("never stored"), 0);
    writeDefaultCCType("Pads", 3);
    EXPECT_EQ(readDefaultCCType("Pads"), 3);
    // Written under the key directly, past writeDefaultCCType, so that the check on the reading
    // side is what gets tested: 9 lies outside the types 0 to 4.
    writeConfigInt(ccTypePreferenceKey("Broken"), 9);
    EXPECT_EQ(readDefaultCCType("Broken"), 0) << "no such CC type";
    // A stored string is refused even when it holds digits: "2" reads as 0 and not as type 2.
    writeConfigString(ccTypePreferenceKey("Text"), "2");
    EXPECT_EQ(readDefaultCCType("Text"), 0) << "not a number";
    EXPECT_STREQ(ccTypeLabel(4), "Absolute (14 bit)");
    EXPECT_STREQ(ccTypeLabel(5), "");
}

TEST(ChoiceDialogTest, ListsStartOnTheFirstItemAndADoubleClickConfirms) {
    REQUIRE_DISPLAY();
    SingleChoiceDialog dialog(nullptr, "GUI Control Selection", "Select GUI Control for Gain", {"Slider", "Knob", "Text"});
    EXPECT_EQ(dialog.GetTitle(), "GUI Control Selection");
    EXPECT_EQ(dialog.listControl()->GetId(), 6666);
    EXPECT_EQ(dialog.listControl()->GetSelection(), 0);
    // The first row is highlighted from the start, but the result stays -1 until the dialog is
    // confirmed, so a highlighted row alone is no choice.
    EXPECT_EQ(dialog.getSelection(), -1);
    // Has to be set up before ShowModal, which does not return until something ends the dialog.
    whenModalShown([](wxWindow* shown) {
        listEvent(static_cast<SingleChoiceDialog*>(shown)->listControl(), wxEVT_LISTBOX_DCLICK, 2);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.getSelection(), 2);

    SingleCCChoiceDialog devices(nullptr, {"Keys", "Pads"});
    EXPECT_EQ(devices.GetTitle(), "Select MIDI device");
    whenModalShown([](wxWindow* shown) { static_cast<wxDialog*>(shown)->EndModal(wxID_CANCEL); });
    EXPECT_EQ(devices.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(devices.getSelection(), -1) << "Cancel keeps the initial result";
}

TEST(ChoiceDialogTest, TheSourceDialogFollowsAndStoresEachDevicesCCType) {
    REQUIRE_DISPLAY();
    // Stored before the dialog opens, so that moving to the second row has a value to show that
    // differs from the fallback 0.
    writeDefaultCCType("Second", 3);
    SingleCCSourceChoiceDialog dialog(nullptr, {"First", "Second"});
    Choice* type = dialog.ccTypeControl();
    ASSERT_EQ(type->GetCount(), 5u);
    EXPECT_EQ(type->GetString(0), "Absolute (7 bit)");
    EXPECT_EQ(type->GetSelection(), 0) << "the first device has none stored";
    // A plain selection makes the dialog look up the type of the newly chosen device: the type
    // control goes from 0 to the stored 3 without any confirmation.
    listEvent(dialog.listControl(), wxEVT_LISTBOX, 1);
    EXPECT_EQ(type->GetSelection(), 3) << "Relative (MSB)";
    whenModalShown([](wxWindow* shown) {
        static_cast<SingleCCSourceChoiceDialog*>(shown)->ccTypeControl()->SetSelection(4);
        clickOK(shown);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.getSelection(), 1);
    EXPECT_EQ(dialog.getCCType(), 4);
    // OK stores the type for the selected device alone. "Second" goes from 3 to 4, while "First"
    // still reads as the fallback 0.
    EXPECT_EQ(readDefaultCCType("Second"), 4);
    EXPECT_EQ(readDefaultCCType("First"), 0);

    // The single device's dialog: Cancel after a change stores nothing.
    CCTypeChoiceDialog single(nullptr, "Second");
    EXPECT_EQ(single.GetTitle(), "Select CCType");
    EXPECT_EQ(single.ccTypeControl()->GetSelection(), 4);
    whenModalShown([](wxWindow* shown) {
        static_cast<CCTypeChoiceDialog*>(shown)->ccTypeControl()->SetSelection(1);
        static_cast<wxDialog*>(shown)->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(single.ShowModal(), wxID_CANCEL);
    // The control showed the stored 4 and was then set to 1, yet the result is still its initial
    // 0: it is taken over on OK and not while the control changes.
    EXPECT_EQ(single.getCCType(), 0);
    EXPECT_EQ(readDefaultCCType("Second"), 4);
    // The same dialog object is shown a second time, now ended with OK, so the result and the
    // preference both move to 2.
    whenModalShown([](wxWindow* shown) {
        static_cast<CCTypeChoiceDialog*>(shown)->ccTypeControl()->SetSelection(2);
        clickOK(shown);
    });
    EXPECT_EQ(single.ShowModal(), wxID_OK);
    EXPECT_EQ(single.getCCType(), 2);
    EXPECT_EQ(readDefaultCCType("Second"), 2);
}

TEST(ChoiceDialogTest, ATallDialogOpensAtLeastFiftyDown) {
    REQUIRE_DISPLAY();
    wxDialog dialog(nullptr, wxID_ANY, "tall");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The content is only 20 pixels shorter than the screen, so plain centring would put the top
    // at about 10: on a screen 1080 high, (1080 - 1060) / 2. The lower limit of 50 has to win.
    sizer->Add(200, wxGetDisplaySize().GetHeight() - 20);
    fitCentredBelowTop(&dialog, sizer);
    EXPECT_EQ(dialog.GetPosition().y, 50);

    SingleCCSourceChoiceDialog shown(nullptr, {"Keys", "Pads", "Breath"});
    // A short dialog may be centred further down, so only the limit is checked here and not an
    // exact position.
    EXPECT_GE(shown.GetPosition().y, 50);
    shown.Show();
    pump(200);
    saveScreenshot(captureWindow(&shown), "cc-source-dialog", 1);
    shown.Hide();
}

}  // namespace
}  // namespace quorel::test
