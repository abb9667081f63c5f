#pragma once
// What the parameter dialogs share: their panel and placement, translated labels, names from
// layouts and hosted plug-ins shown whatever their bytes are, and the byte order their lists
// sort by. GUI thread.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/string.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "base/Translation.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel::paramdialogs {

inline wxString tr(const char* text) { return wxString::FromUTF8(translate(text)); }

// Names are UTF-8 when they come from our own layouts; a hosted plug-in may hand over
// ISO-8859-1, which is shown converted instead of as an empty text.
inline wxString shownText(const std::string& text) {
    if (text.empty()) return wxString();
    wxString shown = wxString::FromUTF8(text.data(), text.size());
    if (shown.empty()) shown = wxString(text.data(), wxConvISO8859_1, text.size());
    return shown;
}

inline std::string bytesOf(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// Byte by byte, a prefix before the longer text: -1, 0 or 1.
inline int compareBytes(std::string_view a, std::string_view b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The panel every parameter dialog builds its controls on, in the skin's window colour.
inline wxPanel* makeDialogPanel(wxDialog* dialog) {
    auto* panel = new wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    applySkinBackground(panel);
    return panel;
}

// A row of plain buttons "button" in the small font, each (id, untranslated label), in order.
inline wxBoxSizer* buttonRow(wxWindow* panel, std::initializer_list<std::pair<int, const char*>> buttons) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [id, text] : buttons) {
        auto* button = new wxButton(panel, id, tr(text), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
        button->SetFont(dialogSmallFont());
        row->Add(button, 0, wxALL, 5);
    }
    return row;
}

// Puts the panel's layout in place, fits the dialog to it, centres it and keeps its top at
// least 50 pixels down.
inline void fitDialogToPanel(wxDialog* dialog, wxPanel* panel, wxSizer* layout) {
    panel->SetSizer(layout);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    fitCentredBelowTop(dialog, outer);
}

}  // namespace quorel::paramdialogs
