#pragma once
// The preferences dialog: a notebook of seven pages, built afresh each time the editor's
// Preferences command runs, so it always shows the stored values. "Apply" has every page write
// what the user changed and carry out its effect, then flushes the store once when anything
// changed; "Cancel", Escape and the close box write nothing. GUI thread.

#include <wx/progdlg.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/EntryDialogs.h"

class wxNotebook;

namespace quorel {

class DorvelInstance;
class Patchbay;
class PrefPane;

class PrefDialog : public ModalDialog {
public:
    static constexpr int notebookId = 10000;

    explicit PrefDialog(wxWindow* parent);
    ~PrefDialog() override = default;

    // Adds the page to the notebook and the page list.
    void addPane(PrefPane* pane);
    // Fits the dialog, centres it and keeps its top at least 50 pixels down.
    void place();

    // Every page's apply in page order; the store is flushed once when any reported a change.
    bool applyPanes();
    void onApply(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);

    wxNotebook* getNotebook() const { return notebook; }
    const std::vector<PrefPane*>& getPanes() const { return panes; }

private:
    void finish(int code);

    wxNotebook* notebook = nullptr;
    wxSizer* outer = nullptr;
    std::vector<PrefPane*> panes;  // owned by the notebook

    wxDECLARE_EVENT_TABLE();
};

// The dialog with its seven pages on parent. The instance (DSP and MIDI pages) and its canvas
// (skin, cable style and wheel zoom) may be null: those effects are then left out.
std::unique_ptr<PrefDialog> makePreferencesDialog(wxWindow* parent, DorvelInstance* instance, Patchbay* canvas);

// The editor's Preferences command: builds the dialog on parent, runs it modally and destroys it.
void showPreferences(wxWindow* parent, DorvelInstance* instance, Patchbay* canvas);

// Makes ProgressListenerDialog the window of the process's progress reports (while the application
// allows progress windows and the toolkit runs).
void installProgressDialogs();

// The progress dialog of long loads; callers advance it with Update(value, message). It can be
// aborted and hides itself at the maximum.
class ProgressListenerDialog : public wxGenericProgressDialog {
public:
    ProgressListenerDialog(const std::string& title, const std::string& message, int maximum, int style,
                           wxWindow* parent = nullptr);
};

}  // namespace quorel
