#pragma once
// The controls that module panels bind to parameters: the slider, the choice (and its cached
// form that measures its best size once per key for the whole process) and the check box. None
// holds a parameter: each asks its listener, by its window id, for the parameter behind it, to
// offer the parameter menu. The owning panel reads values in its own handlers. GUI thread.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include <string>

namespace quorel {
class ControlListener;
}

// A parameter slider runs 0..255 and shows the normalized position x as trunc(x * 255), or
// trunc((1 - x) * 255) with wxSL_VERTICAL.
class Slider : public wxSlider {
public:
    Slider() = default;
    Slider(wxWindow* parent, int id, int value, int maximum, const wxSize& size, long style);

    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenu(wxCommandEvent& event);
    // Steps by 5 (1 with Shift) and reports it like a drag, even when the value stays.
    void OnMouseWheel(wxMouseEvent& event);

    quorel::ControlListener* listener = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};

class Choice : public wxChoice {
public:
    Choice() = default;
    Choice(wxWindow* parent, int id, const wxSize& size, int count, const wxString choices[]);

    // Appends the texts as one change each to the native list (the toolkit's own append makes
    // two, and a built pop-up menu follows each): for long lists.
    void appendAll(int count, const wxString choices[]);

    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenu(wxCommandEvent& event);
    // Up selects the previous entry, down the next; reports only a change.
    void OnMouseWheel(wxMouseEvent& event);

    quorel::ControlListener* listener = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};

class CachedChoice : public Choice {
public:
    CachedChoice() = default;
    CachedChoice(wxWindow* parent, int id, const wxSize& size, int count, const wxString choices[], const std::string& key);
    const std::string& cacheKey() const { return key; }

protected:
    // The first size measured for the key, for every choice of that key in the process.
    wxSize DoGetBestSize() const override;

private:
    std::string key;
};

class CheckBox : public wxCheckBox {
public:
    CheckBox() = default;
    CheckBox(wxWindow* parent, int id, const wxString& label);

    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenu(wxCommandEvent& event);

    quorel::ControlListener* listener = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};
