/*
 * Runs the window around a hosted Audio Unit's parameter view and turns its preset commands into
 * file restores and saves. installAUEditor registers createAUEditor, which builds the frame at the
 * module's stored position, loads the generic view into the frame's panel and passes it to
 * setView, which fits the frame around it. Preset labels arrive through setPresetLabels, and
 * showProgram uses their count to decide which buttons work. The window owns the view's observer
 * but only refers to the unit, which must outlive it because the destructor still calls it.
 */
#include "gui/windows/AUGUI.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/PreferenceKeys.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/WindowFrames.h"
#include "gui/windows/AUParameterView.h"
#include "gui/windows/ModuleWindowRules.h"
#include "gui/windows/WindowHelpers.h"
#include "hosting/au/AUPresetFiles.h"
#include "hosting/au/DorvelAU.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

namespace ids = auEditorIds;

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

// Room for the two tool strips and the title bar above the unit's view.
constexpr int stripsAndTitle = 70;
// The highest menu id the toolkit takes.
constexpr int lastPresetItem = 0x7ffe;
constexpr const char* presetWildcard = "Audio Unit presets (*.aupreset)|*.aupreset";

}  // namespace

long AUGUI::editorStyle() {
    long style = wxDEFAULT_FRAME_STYLE | wxFRAME_NO_TASKBAR;
    // Floating on the parent needs a parent window, so the creator has to pass one while floating
    // windows are on.
    if (!noFloatingWindows) style |= wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
    if (readPreference(pref::uiHostedPluginWindowManualResize) != 1) style &= ~(wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    return style;
}

AUGUI::AUGUI(DorvelAU& owner, wxWindow* parent, const wxString& title, const wxPoint& position, long style)
    : HostedPluginWindow(owner, parent, title, position, wxSize(100, 100), style), unit(owner) {
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableCol(0);
    Bars bars;
    bars.programBarId = bars.moduleBarId = 0;
    bars.syncLabelId = -1;
    bars.syncWidth = 150;
    bars.programMenu = true;
    bars.menuIds = {ids::firstPreset, lastPresetItem, ids::folder, ids::subfolder};
    bars.syncShownWhileFollowed = true;
    buildBars(bars, sizer);
    // Outside the sizer: fitToViewSize sizes it to the unit's view.
    panel = new wxPanel(this, wxID_ANY, wxPoint(0, 50), wxSize(500, 500), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    SetSizer(sizer);
    SetClientSize(sizer->ComputeFittingClientSize(this));
    // These stay off until there is something to act on: setPresetLabels enables the preset menu,
    // and showProgram enables Rename and Load.
    programButton()->Enable(false);
    programRenameControl()->Enable(false);
    loadControl()->Enable(false);
    raiseWhenActive();
    // Read after the client size is set, so the remembered rectangle is that of the laid-out
    // frame, not the 100 by 100 passed to the base.
    const wxPoint at = GetPosition();
    const wxSize size = GetSize();
    remembered = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(size.GetWidth()),
                  static_cast<float>(size.GetHeight())};
}

// The order matters: the placement is read while the frame can still report it, then the unit
// hears that the editor is closed. The observer is released before detach and before the base
// class destroys the child windows.
AUGUI::~AUGUI() {
    const wxPoint at = GetPosition();
    const wxSize size = GetSize();
    unit.setWindowPosition({static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(size.GetWidth()),
                            static_cast<float>(size.GetHeight())});
    unit.editorClosed();
    observer.reset();
    detach();
}

void AUGUI::showWindow(bool show) {
    HostedPluginWindow::showWindow(show);
    unit.setWindowShown(show);
}

void AUGUI::placeAndShow() {
    // Placed before it is shown, so the window does not appear elsewhere first and then jump.
    placeAt(unit.getWindowPosition(), true);
    showWindow(true);
}

// ---- View -----------------------------------------------------------------------------------

void AUGUI::setView(wxWindow* shown, std::unique_ptr<AUViewObserver> follower, const wxSize& size) {
    view = shown;
    fitToViewSize(size.GetWidth(), size.GetHeight());
    // Replaces, and so destroys, any observer held before; this window owns the new one from here
    // on.
    observer = std::move(follower);
}

void AUGUI::fitToViewSize(int width, int height) {
    // Moving and sizing below can lead back here through size handling; a nested call returns at
    // once instead of recursing.
    if (resizing) return;
    resizing = true;
    panel->SetSize(width, height);
    const int top = programBarControl()->GetSize().GetHeight() + moduleBarControl()->GetSize().GetHeight();
    panel->Move(0, top);
    // The frame's outer height holds the view, the strips and the title bar.
    const int chrome = (GetSize().GetHeight() - GetClientSize().GetHeight()) + top;
    // For a 400 by 300 view with 60 pixels of strips and a 28 pixel title bar, chrome is 88 and
    // the frame becomes 400 by 388. If the frame reports no title bar height, chrome is only 60
    // and the minimum of 70 applies, giving 370.
    setWindowContentSizeKeepingTop(this, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height + std::max(chrome, stripsAndTitle)));
    resizing = false;
}

// ---- Presets --------------------------------------------------------------------------------

void AUGUI::setPresetLabels(const std::map<int32_t, std::string>& presets) {
    labels.clear();
    for (const auto& [index, text] : presets) {
        // Keyed by text, so presets with equal labels share one entry, and the highest index wins
        // because the source map is walked in ascending order.
        labels[text] = index;
        // Only the first non-empty list sets the slot, to its lowest index: {3, 5} gives 3. Later
        // lists leave the current slot alone.
        if (takeFirstPresetIndex) {
            currentSlot = index;
            takeFirstPresetIndex = false;
        }
    }
    programButton()->Enable(!labels.empty());
    rebuildProgramMenu();
}

void AUGUI::showProgram(int32_t number) {
    HostedPluginWindow::showProgram(number);
    // The last label is taken as the user preset: with five labels, number 4 enables Rename and
    // Load and 0 to 3 disable them. This relies on indices running from 0 without gaps and on
    // distinct texts.
    const bool user = number == static_cast<int32_t>(labels.size()) - 1;
    programRenameControl()->Enable(user);
    loadControl()->Enable(user);
}

// ---- Marks and the GUI tick -----------------------------------------------------------------

bool AUGUI::markParameterChanged(int32_t id) {
    marks.mark(id);
    return true;
}

void AUGUI::onGuiIdle(double elapsedMilliseconds) {
    HostedPluginWindow::onGuiIdle(elapsedMilliseconds);
    // The cast gives null when no view is set or the view is of another type, and the refresh is
    // then skipped.
    if (auto* generic = dynamic_cast<AUGenericView*>(view)) generic->refresh();
}

void AUGUI::learningChanged(bool on) {
    // Clears the callback only while it is still this window, so one registered by another object
    // since then is kept.
    if (on) unit.setParameterUpdateCallback(this);
    else if (unit.getParameterUpdateCallback() == this) unit.setParameterUpdateCallback(nullptr);
}

// ---- Preset files ---------------------------------------------------------------------------

int32_t AUGUI::loadPresetFile(const std::string& path) {
    // Without an audio unit the result is -50 and no restore is attempted; 0 means success.
    const int32_t result = unit.getAudioUnit() == nullptr ? -50 : restoreAUPresetFile(unit.getAudioUnit(), path);
    if (result == 0) {
        setProgramLabel(unit.takeLoadedPresetName());
    } else {
        logError() << "Error with CustomRestoreAUPresetFile: " << result;
    }
    return result;
}

void AUGUI::loadPrograms() {
    // Checked before the dialog opens, so the user is not asked for a file that could not be
    // loaded.
    if (unit.getAudioUnit() == nullptr) {
        logError() << "Error with CustomRestoreAUPresetFile: " << -50;
        return;
    }
    std::string folder;
    // The result is not checked: if the folder stays empty, the dialog picks its own starting
    // directory.
    getAUPresetFolder(unit.getAudioUnit(), auDomainUser, true, folder);
    wxFileDialog dialog(this, label("Select a file"), wxString::FromUTF8(folder), wxString(), presetWildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    // Cancelled: nothing is loaded, renamed or announced.
    if (dialog.ShowModal() != wxID_OK) return;
    // The result can be dropped here because loadPresetFile logs its own failures.
    loadPresetFile(dialog.GetPath().utf8_string());
}

void AUGUI::savePrograms() {
    if (unit.getAudioUnit() == nullptr) {
        logError() << "Error with SaveAUStateToPresetFile: " << -50;
        return;
    }
    std::string folder, unitName;
    getAUPresetFolder(unit.getAudioUnit(), auDomainUser, true, folder);
    wxString title = label("Select a file");
    // The plain title stays when the unit's name cannot be read.
    if (getAUNameAndCompany(unit.getAudioUnit(), &unitName, nullptr) == 0)
        title = label("Save preset file for") + " " + wxString::FromUTF8(unitName);
    // A preset labelled "Warm" is offered as "Warm.aupreset".
    wxFileDialog dialog(this, title, wxString::FromUTF8(folder), wxString::FromUTF8(presetLabel() + ".aupreset"),
                        presetWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    unit.savePresetFile(dialog.GetPath().utf8_string());
}

void AUGUI::renameProgram() {
    RenameDialog dialog(this, wxString::FromUTF8(presetLabel()));
    if (dialog.ShowModal() != wxID_OK) return;
    // The button label and the unit get the same UTF-8 text; cancelling changes neither.
    setProgramLabel(dialog.getValue().utf8_string());
    unit.renameUserPreset(dialog.getValue().utf8_string());
}

// ---- Opening --------------------------------------------------------------------------------

namespace {

// Returns null when no GUI application is running, so callers must expect that. A view that fails
// to load is only logged: the editor is still returned, with its strips and an empty panel.
AUEditor* createAUEditor(DorvelAU& module, wxWindow* parent) {
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return nullptr;
    const WindowPlacement at = module.getWindowPosition();
    auto* editor = new AUGUI(module, parent, wxString::FromUTF8(module.getName()),
                             wxPoint(static_cast<int>(at.x), static_cast<int>(at.y)), AUGUI::editorStyle());
    // No unit has a view of its own here: every unit gets the generic view.
    const bool panner = usesPannerView(module.getComponentType(), module.getComponentManufacturer());
    wxSize size;
    std::unique_ptr<AUViewObserver> observer = loadAUGenericView(editor->viewPanel(), module, size, panner);
    if (observer == nullptr) {
        logError() << "failed to load UI for : " << module.getName();
        logError() << "doubleplusfailed to load UI for : " << module.getName();
    } else {
        // Fetched before the call below: argument evaluation order is not fixed, and the observer
        // could already be moved from when it is asked for its view.
        wxWindow* view = observer->getAUView();
        editor->setView(view, std::move(observer), size);
    }
    return editor;
}

}  // namespace

void installAUEditor() {
    AUEditorFactory factory;
    factory.create = &createAUEditor;
    setAUEditorFactory(factory);
}

}  // namespace quorel
