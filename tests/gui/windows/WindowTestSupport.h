#pragma once
// Module windows on the default skin of one plug-in build, with the window layer installed.

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>

#include "core/Dorvel.h"
#include "core/Skin.h"
#include "core/SyncSource.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/ui/toolkit/NativeChoice.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel::test {

// A sync source of a name and uid.
class TestSource : public SyncSource {
public:
    TestSource(const std::string& name, const std::string& uidText) : uid(uidText) { NamedObject::setName(name); }
    std::string getSyncSourceUID() override { return uid; }
    std::string uid;
};

// A context whose sync-source manager the windows list and listen to.
class SyncContext : public FakeContext {
public:
    SyncSourceManager manager;
    SyncSourceManager* getSyncSourceManager() override { return &manager; }
};

// The next source-and-CC-type dialog of MIDI learn is answered with that source and CC type.
inline void answerSourceAndCCType(int source, int ccType) {
    whenModalShown([source, ccType](wxWindow* dialog) {
        auto* shown = dynamic_cast<SingleCCSourceChoiceDialog*>(dialog);
        ASSERT_NE(shown, nullptr);
        shown->listControl()->SetSelection(source);
        shown->ccTypeControl()->SetSelection(ccType);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog->GetEventHandler()->ProcessEvent(ok);
    });
}

inline void setUpWindows() {
    static bool done = false;
    if (done) return;
    done = true;
    setUpModuleWindows();
}

// Pumps events until done holds, for at most three seconds.
inline bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 150 && !done(); ++i) pump(20);
    return done();
}

// A choice set to the selection with its change event, as a user's pick sends it.
inline void choose(Choice* choice, int selection) {
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(selection);
    choice->GetEventHandler()->ProcessEvent(event);
}

// A real pick in a shown choice's pop-up list (X Test): a click opens the list, a click on the
// entry picks it.
inline void pickChoice(wxChoice* choice, unsigned entry) {
    pointerClick(choice);
    ASSERT_TRUE(pumpUntil([&] { return !ui::choiceMenuItemRect(*choice, entry).IsEmpty(); })) << "the list did not open";
    const wxRect item = ui::choiceMenuItemRect(*choice, entry);
    wxUIActionSimulator pointer;
    pointer.MouseMove(item.GetPosition() + wxPoint(item.width / 2, item.height / 2));
    pump(30);
    pointer.MouseClick();
    EXPECT_TRUE(pumpUntil([&] { return choice->GetSelection() == static_cast<int>(entry); })) << "the pick did not arrive";
    pump(30);
}

// A check box left showing the value with its click event, as a user's click sends it.
inline void clickCheckBox(CheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value);
    box->GetEventHandler()->ProcessEvent(event);
}

// The text typed into the box, then Enter.
inline void typeAndEnter(TextBox* box, const std::string& text) {
    box->ChangeValue(wxString::FromUTF8(text));
    wxCommandEvent event(wxEVT_COMMAND_TEXT_ENTER, box->GetId());
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

// The text typed into the shown box through X Test after a click into it (what it held selected
// first, so the typing replaces it), then Enter.
inline void keyInAndEnter(TextBox* box, const std::string& text) {
    pointerClick(box);
    box->SelectAll();
    wxUIActionSimulator keys;
    keys.Text(text.c_str());
    keys.Char(WXK_RETURN);
    pump(60);
}

inline std::string textOf(TextBox* box) { return box->GetValue().utf8_string(); }

inline ModuleWindow* windowOf(Dorvel& module) { return dynamic_cast<ModuleWindow*>(module.getWindowGUI()); }

// A click on the module bar's button of that id.
inline void clickModuleBarButton(Dorvel& module, int id) {
    auto* button = dynamic_cast<QButton*>(wxWindow::FindWindowById(id, windowOf(module)->moduleBarControl()));
    ASSERT_NE(button, nullptr) << id;
    click(button, 5, 5);
}

// Opens the module's window and returns its panel when it is of that class.
template <typename Panel>
Panel* openPanel(Dorvel& module) {
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    EXPECT_NE(window, nullptr);
    return window ? dynamic_cast<Panel*>(window->panel()) : nullptr;
}

}  // namespace quorel::test
