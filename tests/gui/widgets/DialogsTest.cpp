// The modal dialog base's keys, the entry dialogs, the text controls and the labels.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "core/NumberText.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

// Sends the key as a char hook, which a wx dialog gets ahead of ordinary key handling. It goes
// directly to the dialog's handler, so the test does not depend on which field has the focus, and
// the reaction is complete on return.
void pressKey(wxWindow* dialog, int key, bool control = false) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetControlDown(control);
    event.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(event);
}

TEST(EntryParsingTest, NumbersOfTheNumericDialogs) {
    struct Case {
        const char* text;
        bool accepted;
        int32_t value;
    };
    // Leading blanks are accepted and trailing ones are not. Numbers beyond 32 bits are refused
    // instead of being cut: 4294967338 is 2^32 + 42 and would turn into a plausible 42. The
    // smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int.
    for (const Case& c : {Case{"42", true, 42}, Case{" 42", true, 42}, Case{"-7", true, -7}, Case{"42 ", false, 0},
                          Case{"4x", false, 0}, Case{"", false, 0}, Case{"99999999999999999999", false, 0},
                          Case{"2147483647", true, 2147483647}, Case{"-2147483648", true, -2147483647 - 1},
                          Case{"2147483648", false, 0}, Case{"-2147483649", false, 0}, Case{"4294967338", false, 0}}) {
        // No accepted case yields 16, so a refused text that still wrote to the value would show
        // up in the second check.
        int32_t value = 16;
        EXPECT_EQ(parseEntryInteger(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : 16) << c.text;
    }
    double number = 3.0;
    // A decimal comma is read like a point. 0.25 has an exact binary form, so comparing with
    // EXPECT_EQ is sound.
    EXPECT_TRUE(parseEntryDouble("0,25", number));
    EXPECT_EQ(number, 0.25);
    EXPECT_FALSE(parseEntryDouble("", number));
    EXPECT_FALSE(parseEntryDouble("abc", number));
    EXPECT_EQ(number, 0.25) << "unparsable text leaves the value";
}

TEST(ModalDialogTest, KeysReachOkAndCancel) {
    REQUIRE_DISPLAY();
    // Escape with a toolkit Cancel button: passed on, the toolkit ends with Cancel.
    TextEntryDialog entry(nullptr, "Prompt", "Title", "text");
    // The callback runs while ShowModal is waiting, so it must be registered first; the key it
    // sends is what ends the dialog.
    whenModalShown([](wxWindow* dialog) { pressKey(dialog, WXK_ESCAPE); });
    EXPECT_EQ(entry.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(entry.getValue(), "text");
    // Return runs the OK handler, which takes the text.
    whenModalShown([](wxWindow* dialog) {
        static_cast<TextEntryDialog*>(dialog)->entryField()->SetValue("typed");
        pressKey(dialog, WXK_RETURN);
    });
    // The same dialog is run again after its Cancel, which left the value at "text"; this time the
    // OK handler replaces it.
    EXPECT_EQ(entry.ShowModal(), wxID_OK);
    EXPECT_EQ(entry.getValue(), "typed");

    // A dialog whose Cancel is a QButton: Escape and Ctrl-'.' click it; '.' alone goes on.
    ModalDialog skinned(nullptr, "Skinned", wxDEFAULT_DIALOG_STYLE);
    auto* cancel = new QButton(&skinned, wxID_CANCEL, "Cancel", false);
    std::vector<int> clicks;
    // A QButton's click arrives as wxEVT_MENU with the button's id, so the recorded ids tell which
    // window a key was passed to.
    skinned.Bind(wxEVT_MENU, [&](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
    // The dialog is never shown. The keys are handled synchronously, so their clicks are recorded
    // without a modal loop.
    pressKey(&skinned, WXK_ESCAPE);
    pressKey(&skinned, '.', true);
    pressKey(&skinned, '.');
    pressKey(&skinned, WXK_NUMPAD_ENTER);  // no window 5100: passed on
    // Four keys give two clicks: Escape and Ctrl-'.' count, while the plain '.' and the keypad's
    // Enter add nothing.
    EXPECT_EQ(clicks, (std::vector<int>{wxID_CANCEL, wxID_CANCEL}));
    (void)cancel;
}

TEST(EntryDialogTest, NumericDialogsKeepThePreviousValueAndStayOpenOnBadText) {
    REQUIRE_DISPLAY();
    SelectedDoubleEntryDialog number("Gain", "Change value", 0.5);
    std::string shown;
    // The expected text comes from the number formatter and is not spelled out, so the check
    // follows whatever form doubleToString gives 0.5.
    doubleToString(shown, false, 0.5);
    EXPECT_EQ(number.entryField()->GetValue(), shown);
    // Confirming untouched text still parses it, so the value has to survive the way to text and
    // back.
    whenModalShown([](wxWindow* dialog) { pressKey(dialog, WXK_RETURN); });
    EXPECT_EQ(number.ShowModal(), wxID_OK);
    EXPECT_EQ(number.getValue(), 0.5);

    std::vector<std::string> refilled;
    // The refusal happens inside pressKey, so the refilled field can be read right after it. The
    // dialog stays open on bad text, so the callback ends it itself; otherwise ShowModal would not
    // return.
    whenModalShown([&](wxWindow* dialog) {
        auto* entry = static_cast<TextEntryDialog*>(dialog);
        entry->entryField()->SetValue("not a number");
        pressKey(dialog, WXK_RETURN);
        refilled.push_back(entry->entryField()->GetValue().utf8_string());
        EXPECT_TRUE(dialog->IsShown()) << "bad text does not end the dialog with OK";
        entry->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(number.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(refilled, std::vector<std::string>{shown});
    EXPECT_EQ(number.getValue(), 0.5);

    // No start value is passed: 16 is the dialog's own default, and also what it refills after bad
    // text below.
    SelectedIntegerEntryDialog count("How many presets?", "Add presets");
    EXPECT_EQ(count.entryField()->GetValue(), "16");
    // Three attempts within one run of the dialog. "42 " without its blank and 4294967338 cut to
    // 32 bits would both give 42, the same as the good text at the end, so the final value alone
    // proves nothing; the refilled 16 after each bad entry does.
    whenModalShown([](wxWindow* dialog) {
        auto* entry = static_cast<TextEntryDialog*>(dialog);
        entry->entryField()->SetValue("42 ");
        pressKey(dialog, WXK_RETURN);
        EXPECT_EQ(entry->entryField()->GetValue(), "16");
        entry->entryField()->SetValue("4294967338");
        pressKey(dialog, WXK_RETURN);
        EXPECT_EQ(entry->entryField()->GetValue(), "16") << "beyond 32 bits is refused, not wrapped";
        entry->entryField()->SetValue(" 42");
        pressKey(dialog, WXK_RETURN);
    });
    EXPECT_EQ(count.ShowModal(), wxID_OK);
    EXPECT_EQ(count.getValue(), 42);
}

TEST(EntryDialogTest, SelectionOnShow) {
    REQUIRE_DISPLAY();
    quorel::RenameDialog rename(nullptr, "Gain 1");
    std::string selected;
    whenModalShown([&](wxWindow* dialog) {
        auto* entry = static_cast<TextEntryDialog*>(dialog);
        // Gives the handling of the show event time to run, since the selection is made when the
        // dialog appears.
        pump(20);
        selected = entry->entryField()->GetStringSelection().utf8_string();
        saveScreenshot(captureWindow(dialog), "rename-dialog", 1);
        entry->EndModal(wxID_CANCEL);
    });
    rename.ShowModal();
    EXPECT_EQ(selected, "Gain 1");
    EXPECT_EQ(rename.GetTitle(), "Rename");

    MultipleTextEntryDialog point(nullptr, "Reposition Point", {"x", "y"}, {"0.25", "0.75"});
    // Fields count from 0, so this picks "y", whose text 0.75 must be the selected one.
    point.setSelectedField(1);
    std::string second;
    whenModalShown([&](wxWindow* dialog) {
        auto* multiple = static_cast<MultipleTextEntryDialog*>(dialog);
        pump(20);
        second = multiple->entryFields()[1]->GetStringSelection().utf8_string();
        multiple->entryFields()[0]->SetValue("0.5");
        // The sizer works out the room that all fields and buttons need. A client area lower than
        // that would clip the row at the bottom.
        const wxSize needed = dialog->GetSizer()->ComputeFittingClientSize(dialog);
        EXPECT_GE(dialog->GetClientSize().y, needed.y) << "the buttons are not cut off";
        saveScreenshot(captureWindow(dialog), "multiple-entry-dialog", 1);
        pressKey(dialog, WXK_RETURN);
    });
    EXPECT_EQ(point.ShowModal(), wxID_OK);
    EXPECT_EQ(second, "0.75");
    // The values come back as text in the order of the fields, the edited one and the untouched
    // one alike.
    EXPECT_EQ(point.getValues(), (std::vector<wxString>{"0.5", "0.75"}));
}

// Keeps each call with its id and text, so a test can check both how often the listener was called
// and with what.
struct Renames : ChangeableStaticTextListener {
    std::vector<std::pair<int, std::string>> calls;
    void onStaticTextChanged(int id, const wxString& text) override { calls.push_back({id, text.utf8_string()}); }
};

TEST(TextControlsTest, FocusLossAndRenamableLabels) {
    REQUIRE_DISPLAY();
    TestFrame frame;
    auto* box = new TextBox(frame.panel(), 700, "12.5", wxSize(80, -1), wxTE_PROCESS_ENTER);
    auto* other = new TextBox(frame.panel(), 702, "x", wxSize(80, -1), wxTE_PROCESS_ENTER);
    other->Move(120, 0);
    std::vector<std::string> commits;
    // Bound for id 700 alone, so the second box losing the focus is not recorded.
    frame.panel()->Bind(EVT_TEXTBOX_FOCUS_LOST, [&](wxCommandEvent& e) { commits.push_back(e.GetString().utf8_string()); }, 700);
    // The clicks below move the real pointer, so the frame has to be on top and settled before the
    // first one.
    frame.frame()->Raise();
    pump(100);
    // Into the box and out again without typing: nothing to commit.
    pointerClick(box);
    pointerClick(other);
    EXPECT_TRUE(commits.empty());
    // Typed into, then left: the text, once; leaving it again untouched commits nothing more.
    pointerClick(box);
    box->SelectAll();
    // The simulated key passes through the window system and arrives some time later. With all
    // text selected, it replaces "12.5" instead of being inserted into it.
    wxUIActionSimulator keys;
    keys.Text("7");
    // Waits for the key to arrive, for at most 50 rounds of 20 ms, about a second, and goes on as
    // soon as the text is there.
    for (int i = 0; i < 50 && box->GetValue() != "7"; ++i) pump(20);
    pointerClick(other);
    EXPECT_EQ(commits, std::vector<std::string>{"7"});
    pointerClick(box);
    pointerClick(other);
    EXPECT_EQ(commits, std::vector<std::string>{"7"});
    // A text set by the program is no edit either.
    box->ChangeValue("8");
    pointerClick(box);
    pointerClick(other);
    EXPECT_EQ(commits, std::vector<std::string>{"7"});

    Renames renames;
    auto* label = new ChangeableStaticText(frame.panel(), 701, "Strip 1", wxDefaultSize, &renames);
    label->Move(0, 40);
    auto* plain = new StaticText(frame.panel(), wxID_ANY, "A label");
    plain->Move(0, 70);
    // The double click opens the rename dialog from within sendMouse, so the answer must be ready
    // beforehand. Cancel neither calls the listener nor changes the label.
    whenModalShown([](wxWindow* dialog) { static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL); });
    sendMouse(label, wxEVT_LEFT_DCLICK, 2, 2);
    EXPECT_TRUE(renames.calls.empty());
    EXPECT_EQ(label->GetLabel(), "Strip 1");
    // An empty text is a valid new name: it is reported once, with the label's id, and shown.
    whenModalShown([](wxWindow* dialog) {
        static_cast<TextEntryDialog*>(dialog)->entryField()->SetValue("");
        pressKey(dialog, WXK_RETURN);
    });
    sendMouse(label, wxEVT_LEFT_DCLICK, 2, 2);
    ASSERT_EQ(renames.calls.size(), 1u);
    EXPECT_EQ(renames.calls[0], (std::pair<int, std::string>{701, ""}));
    EXPECT_EQ(label->GetLabel(), "");
    label->SetLabel("Strip 1");
    pump(20);
    saveScreenshot(captureWindow(frame.panel()), "text-controls", 1);
}

}  // namespace
}  // namespace quorel::test
