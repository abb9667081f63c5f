/*
 * Implements the slider, choice and check box that stand for parameters. A context click opens the
 * shared parameter menu; the chosen item returns as a menu event whose id is run through
 * runParameterMenuCommand with the control's own layout. Wheel turns on the slider and the choice
 * set the new value and then send the same event a user's change would, so the owning panel needs
 * just one handler. CachedChoice adds a process-wide store of best sizes, looked up by key.
 */
#include "gui/widgets/ParameterControls.h"

#include <map>

#include "gui/widgets/ControlArithmetic.h"
#include "gui/widgets/ParameterMenu.h"
#include "gui/windows/ParameterActions.h"
#include "platform/ui/toolkit/ControlLooks.h"
#include "platform/ui/toolkit/NativeChoice.h"

using quorel::ParameterMenuLayout;

// ---------------------------------------------------------------------------------------------
// Slider

wxBEGIN_EVENT_TABLE(Slider, wxSlider)
    EVT_CONTEXT_MENU(Slider::OnContextMenu)
    EVT_MENU_RANGE(4000, 4004, Slider::OnMenu)
    EVT_MOUSEWHEEL(Slider::OnMouseWheel)
wxEND_EVENT_TABLE()

Slider::Slider(wxWindow* parent, int id, int value, int maximum, const wxSize& size, long style)
    : wxSlider(parent, id, value, 0, maximum, wxDefaultPosition, size, style, wxDefaultValidator, "slider") {
    SetRange(0, maximum);
    SetLineSize(1);
    quorel::ui::redrawAfterEachLayout(*this);
}

void Slider::OnContextMenu(wxContextMenuEvent& event) { quorel::showParameterMenu(this, listener, ParameterMenuLayout::Slider, event); }

void Slider::OnMenu(wxCommandEvent& event) {
    // A control without a listener has no way to reach a parameter, so the command is dropped.
    if (listener == nullptr) return;
    const double position = quorel::runParameterMenuCommand(listener, GetId(), ParameterMenuLayout::Slider, event.GetId());
    // Link commands and unknown ids yield noParameterChange and leave the thumb alone. Setting a
    // value or resetting yields a position, which must be converted because a vertical slider runs
    // the other way.
    if (position != quorel::noParameterChange)
        SetValue(quorel::sliderValueForPosition(position, HasFlag(wxSL_VERTICAL)));
}

void Slider::OnMouseWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) return;
    const int direction = quorel::wheelDirection(event.GetWheelRotation(), event.GetWheelDelta());
    const bool verticalNotInverse = HasFlag(wxSL_VERTICAL) && !HasFlag(wxSL_INVERSE);
    SetValue(quorel::sliderWheelValue(GetValue(), GetMin(), GetMax(), direction, event.ShiftDown(), verticalNotInverse));
    // SetValue sends no event by itself, so without this one the panel would never learn of the
    // wheel step. ProcessEvent runs the handlers before it returns.
    wxCommandEvent update(wxEVT_SLIDER, GetId());
    update.SetEventObject(this);
    GetEventHandler()->ProcessEvent(update);
    Refresh();
}

// ---------------------------------------------------------------------------------------------
// Choice and cached choice

wxBEGIN_EVENT_TABLE(Choice, wxChoice)
    EVT_CONTEXT_MENU(Choice::OnContextMenu)
    EVT_MENU_RANGE(4000, 4003, Choice::OnMenu)
    EVT_MOUSEWHEEL(Choice::OnMouseWheel)
wxEND_EVENT_TABLE()

Choice::Choice(wxWindow* parent, int id, const wxSize& size, int count, const wxString choices[])
    : wxChoice(parent, id, wxDefaultPosition, size, count, choices, 0, wxDefaultValidator, "choice") {
    SetFont(*wxSMALL_FONT);
    quorel::ui::passContextClicks(*this);
}

void Choice::appendAll(int count, const wxString choices[]) {
    if (count <= 0) return;
    // The native helper bypasses the toolkit's own append, so its client data array must grow by
    // one null per entry to stay in step with the list. When the helper reports false, the
    // ordinary append does both.
    if (quorel::ui::appendChoiceTexts(*this, choices, static_cast<unsigned>(count)))
        for (int i = 0; i < count; ++i) m_clientData.Add(nullptr);  // the toolkit's record of the entries
    else
        Append(static_cast<unsigned>(count), choices);
}

void Choice::OnContextMenu(wxContextMenuEvent& event) { quorel::showParameterMenu(this, listener, ParameterMenuLayout::Choice, event); }

void Choice::OnMenu(wxCommandEvent& event) {
    if (listener == nullptr) return;
    // The returned position is ignored here: unlike the slider, this handler doesn't move the
    // selection itself.
    quorel::runParameterMenuCommand(listener, GetId(), ParameterMenuLayout::Choice, event.GetId());
}

void Choice::OnMouseWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) return;
    int selection = GetSelection();
    if (selection == wxNOT_FOUND) selection = GetSelection();
    const int direction = quorel::wheelDirection(event.GetWheelRotation(), event.GetWheelDelta());
    const int next = quorel::choiceWheelIndex(selection, static_cast<int>(GetCount()), direction);
    // A choice without entries selects nothing.
    if (next < 0 || next == selection) return;
    SetSelection(next);
    // Sent only after the selection has changed, because SetSelection is silent and handlers read
    // the new entry from the control.
    wxCommandEvent selected(wxEVT_CHOICE, GetId());
    selected.SetEventObject(this);
    GetEventHandler()->ProcessEvent(selected);
    Refresh();
}

namespace {

// Process-wide, never replaced: the first measured size of a key stays.
std::map<std::string, int>& cachedWidths() {
    // Allocated once and not deleted, so the map stays usable even while other static objects are
    // being destroyed at exit.
    static auto* widths = new std::map<std::string, int>;
    return *widths;
}
std::map<std::string, int>& cachedHeights() {
    static auto* heights = new std::map<std::string, int>;
    return *heights;
}

}  // namespace


CachedChoice::CachedChoice(wxWindow* parent, int id, const wxSize& size, int count, const wxString choices[],
                           const std::string& cacheKey)
    // Made empty, then filled: the base measures itself before the key is known, and an empty
    // list is quick to measure.
    : Choice(parent, id, size, 0, nullptr), key(cacheKey) {
    quorel::ui::deferChoiceMenu(*this);
    appendAll(count, choices);
    // Drops the size the toolkit remembered for the empty list. The next query then reaches
    // DoGetBestSize with the key set and the entries in place, which either finds the key's size
    // or measures the full list.
    InvalidateBestSize();
    SetInitialSize(size);
    // Every list of the key holds the same entries: the toolkit need not measure them again.
    quorel::ui::fixChoiceSize(*this, GetBestSize());
}

wxSize CachedChoice::DoGetBestSize() const {
    // Both maps are filled together below, so a key found in the widths also has a height. Lists
    // with different texts must not share a key: the later one would get the size of the first.
    if (auto found = cachedWidths().find(key); found != cachedWidths().end()) return wxSize(found->second, cachedHeights()[key]);
    const wxSize size = Choice::DoGetBestSize();
    cachedWidths().emplace(key, size.x);
    cachedHeights().emplace(key, size.y);
    return size;
}

// ---------------------------------------------------------------------------------------------
// Check box

wxBEGIN_EVENT_TABLE(CheckBox, wxCheckBox)
    EVT_CONTEXT_MENU(CheckBox::OnContextMenu)
    EVT_MENU_RANGE(4000, 4003, CheckBox::OnMenu)
wxEND_EVENT_TABLE()

CheckBox::CheckBox(wxWindow* parent, int id, const wxString& label)
    : wxCheckBox(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check") {
    SetFont(*wxSMALL_FONT);
    quorel::ui::fadeWhenDisabled(*this);
}

void CheckBox::OnContextMenu(wxContextMenuEvent& event) { quorel::showParameterMenu(this, listener, ParameterMenuLayout::Choice, event); }

void CheckBox::OnMenu(wxCommandEvent& event) {
    if (listener == nullptr) return;
    // The check box shares the choice layout, which has no "Set value" row; its ids 4000 to 4003
    // are the range in the event table.
    quorel::runParameterMenuCommand(listener, GetId(), ParameterMenuLayout::Choice, event.GetId());
}
