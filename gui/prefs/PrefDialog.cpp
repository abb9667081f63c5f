/*
 * Builds the preferences window from separate panes and supplies the dialogs that show progress.
 * Panes are created as children of the notebook, added as pages, and only then is the dialog
 * sized; Apply has the panes store their settings and flushes the configuration if one reports a
 * change. The progress part registers a factory that answers a request with a dialog, or with null
 * where dialogs are unavailable or switched off.
 */
#include "gui/prefs/PrefDialog.h"

#include <wx/app.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <memory>

#include "base/PluginLog.h"
#include "base/ProgressReport.h"
#include "base/Translation.h"
#include "core/Preferences.h"
#include "gui/prefs/PrefPanes.h"
#include "gui/widgets/QButton.h"
#include "gui/windows/WindowHelpers.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

}  // namespace

wxBEGIN_EVENT_TABLE(PrefDialog, ModalDialog)
    // The skinned buttons send menu events, the toolkit's buttons button events.
    EVT_MENU(wxID_CANCEL, PrefDialog::onCancel)
    EVT_MENU(wxID_OK, PrefDialog::onApply)
    EVT_BUTTON(wxID_CANCEL, PrefDialog::onCancel)
    EVT_BUTTON(wxID_OK, PrefDialog::onApply)
wxEND_EVENT_TABLE()

PrefDialog::PrefDialog(wxWindow* parent)
    : ModalDialog(parent, translate("Preferences"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    applySkinBackground(panel);
    auto* column = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(panel, notebookId, wxDefaultPosition, wxSize(550, 375), 0, "notebook");
    notebook->SetFont(dialogSmallFont());
    column->Add(notebook, 1, wxEXPAND | wxALL, 5);
    column->SetMinSize(500, 350);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new QButton(panel, wxID_CANCEL, translated("Cancel"), false), 0, wxALL, 5);
    buttons->Add(new QButton(panel, wxID_OK, translated("Apply"), false), 0, wxALL, 5);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    panel->SetSizer(column);
    // Kept for place(), which fits the dialog to it after the panes have been added.
    outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
}

// The pane must be a child of the notebook, which owns and deletes it; panes only keeps plain
// pointers for applyPanes().
void PrefDialog::addPane(PrefPane* pane) {
    notebook->AddPage(pane, wxString::FromUTF8(pane->getTitle()), false);
    panes.push_back(pane);
}

void PrefDialog::place() { fitCentredBelowTop(this, outer); }

bool PrefDialog::applyPanes() {
    bool changed = false;
    // apply() stands left of the || so that it runs for each pane; the other way round, the first
    // change would skip the panes after it.
    for (PrefPane* pane : panes) changed = pane->apply() || changed;
    if (changed) {
        logInfo() << "Preferences.apply change detected";
        flushConfig();
    }
    return changed;
}

void PrefDialog::finish(int code) {
    // EndModal() is valid only during a modal run. Otherwise the dialog is merely hidden, its
    // return code stays readable, and its owner still has to delete it.
    if (IsModal()) {
        EndModal(code);
    } else {
        SetReturnCode(code);
        Hide();
    }
}

void PrefDialog::onApply(wxCommandEvent&) {
    applyPanes();
    finish(wxID_OK);
}

void PrefDialog::onCancel(wxCommandEvent&) { finish(wxID_CANCEL); }

std::unique_ptr<PrefDialog> makePreferencesDialog(wxWindow* parent, DorvelInstance* instance, Patchbay* canvas) {
    auto dialog = std::make_unique<PrefDialog>(parent);
    wxNotebook* notebook = dialog->getNotebook();
    // Made in the order the editor has always read the keys in; shown in page order.
    auto* dsp = new DSPPane(notebook, instance);
    auto* ui = new UIPane(notebook, canvas);
    auto* vst = new VSTPane(notebook);
    auto* rewire = new RewirePane(notebook);
    auto* diskIO = new DiskIOPane(notebook);
    auto* au = new AUPane(notebook);
    auto* midi = new MIDIPane(notebook, instance);
    // This also fixes the order in which applyPanes() visits the panes, from ui to midi.
    for (PrefPane* pane : std::initializer_list<PrefPane*>{ui, vst, au, rewire, diskIO, dsp, midi}) dialog->addPane(pane);
    dialog->place();
    return dialog;
}

void showPreferences(wxWindow* parent, DorvelInstance* instance, Patchbay* canvas) {
    std::unique_ptr<PrefDialog> dialog = makePreferencesDialog(parent, instance, canvas);
    // The return code is not needed, as onApply() has stored the settings before the modal run
    // ends.
    dialog->ShowModal();
}

namespace {

// The dialog takes the keyboard while it shows: once it is gone the window that had it (the canvas,
// whose keys would otherwise do nothing until it is clicked) has it again.
class DialogProgress : public ProgressReport {
public:
    explicit DialogProgress(const ProgressRequest& request)
        : focused(wxWindow::FindFocus()),
          dialog(std::make_unique<ProgressListenerDialog>(translate(request.title), request.message, request.maximum,
                                                          (request.applicationModal ? wxPD_APP_MODAL : 0) |
                                                              wxPD_AUTO_HIDE)) {
        if (request.width > 0 && request.height > 0) dialog->SetSize(request.width, request.height);
        dialog->Show();
    }
    ~DialogProgress() override {
        // The dialog goes before the focus is handed back. The weak reference is null if the
        // window was destroyed meanwhile, and a hidden window is passed over.
        dialog.reset();
        if (wxWindow* window = focused.get(); window != nullptr && window->IsShownOnScreen()) window->SetFocus();
    }
    DialogProgress(const DialogProgress&) = delete;
    DialogProgress& operator=(const DialogProgress&) = delete;
    bool update(int value, const std::string& message) override {
        // Returns false once the user has aborted, which is how the caller learns of it.
        return dialog->Update(value, wxString::FromUTF8(message));
    }

private:
    // Must stay declared ahead of dialog: members are initialised in this order, and the focus has
    // to be read before the new dialog takes it.
    wxWeakRef<wxWindow> focused;
    std::unique_ptr<ProgressListenerDialog> dialog;
};

}  // namespace

void installProgressDialogs() {
    setProgressMaker([](const ProgressRequest& request) -> std::unique_ptr<ProgressReport> {
        const DorvelApp* app = currentDorvelApp();
        // Checked on each request, so a changed switch counts from the next one. Without a current
        // DorvelApp the switch is not consulted.
        if (wxTheApp == nullptr || !wxTheApp->IsGUI() || (app != nullptr && !app->showProgressDialogs)) return nullptr;
        return std::make_unique<DialogProgress>(request);
    });
}

// Abort and auto-hide are added to whatever style the caller passes, so they cannot be left out.
ProgressListenerDialog::ProgressListenerDialog(const std::string& title, const std::string& message, int maximum,
                                               int style, wxWindow* parent)
    : wxGenericProgressDialog(wxString::FromUTF8(title), wxString::FromUTF8(message), maximum, parent,
                              style | wxPD_CAN_ABORT | wxPD_AUTO_HIDE) {}

}  // namespace quorel
