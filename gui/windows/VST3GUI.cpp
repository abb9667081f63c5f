/*
 * Frames a VST3 plug-in's editor: toolbars on top, and below them a panel whose native window id
 * is given out as the view's parent. The sizer handles the toolbars only; the panel is placed by
 * hand and the frame is computed from the view's size through frameSizeFor. resizeToView and
 * showWindow both apply the outcome, kept in frameSize. The preset menu is filled from the module
 * by fillProgramMenu and grows through presetSaved. On destruction the window stores its position
 * and tells the module that it has closed.
 */
#include "gui/windows/VST3GUI.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Parameter.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/WindowFrames.h"
#include "gui/windows/VSTGui2.h"
#include "gui/windows/WindowBars.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/ui/toolkit/EmbeddedView.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

}  // namespace

VST3GUI::VST3GUI(DorvelVST3& shown, wxWindow* parent, const wxString& title, const wxPoint& position,
                 const wxSize& size, long style)
    : HostedPluginWindow(shown, parent, title, position, size, style), plugin(shown) {
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableCol(0);
    Bars bars;
    bars.programBarId = bars.moduleBarId = 0;
    bars.syncWidth = 150;
    bars.programMenu = true;
    bars.menuIds = {firstProgramItem, lastProgramItem, topSubmenu, innerSubmenu};
    buildBars(bars, sizer);
    // Outside the sizer: the plug-in's view decides its size.
    const wxSize panelSize = size.GetWidth() > 0 && size.GetHeight() > 0 ? size : wxSize(500, 500);
    SetSizer(sizer);
    SetClientSize(sizer->ComputeFittingClientSize(this));
    // Measured after buildBars, since the height depends on the finished toolbars: bars needing 62
    // pixels put the panel at 62, bars needing 40 leave it at panelTop, 50.
    top = std::max(panelTop, sizer->GetMinSize().GetHeight());
    panel = new wxPanel(this, -1, wxPoint(0, top), panelSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    programButton()->Enable(false);
    programRenameControl()->Enable(false);
    raiseWhenActive();
    // A width or height of 0 or less counts as 1, so the frame size is always computed from a
    // positive view size.
    frameSize = frameSizeFor(std::max(1, size.GetWidth()), std::max(1, size.GetHeight()));
    setWindowContentSizeKeepingTop(this, frameSize.x, frameSize.y);
}

VST3GUI::~VST3GUI() {
    // Starts from the stored placement so that only the position and size change. The size is
    // stored as zero because the view decides it, not the saved window.
    WindowPlacement closed = plugin.getWindowPosition();
    closed.x = static_cast<float>(GetPosition().x);
    closed.y = static_cast<float>(GetPosition().y);
    closed.width = closed.height = 0.0f;
    plugin.setWindowPosition(closed);
    detach();
    // Comes after the position is stored and the window is detached, so the module hears of the
    // closing when both are done.
    plugin.onEditorWindowClosed();
    Show(false);
}

void VST3GUI::destroy() {
    // The window has no close handler to veto: deleting it is closing it.
    Hide();
    // The destructor does the rest of the closing; no member may be used after this line.
    delete this;
}

wxSize VST3GUI::frameSizeFor(int width, int height) const {
    // The borders are the outer size less the client size. With borders of 8 by 30 and top at 50,
    // a 640 by 400 view needs a frame of 648 by 480. Negative differences count as no border.
    const wxSize borders = GetSize() - GetClientSize();
    return wxSize(width + std::max(0, borders.x), height + top + std::max(0, borders.y));
}

// The panel's id and not the frame's, so that the view does not cover the toolbars.
uintptr_t VST3GUI::viewParent() { return ui::nativeWindowId(panel); }

// ---- Geometry ------------------------------------------------------------------------------------

void VST3GUI::resizeToView(int32_t width, int32_t height) {
    // Resizing the panel or the frame can make the plug-in ask for a size again; the flag drops
    // such nested requests, which could otherwise go on without end.
    if (resizing || width <= 0 || height <= 0) return;
    resizing = true;
    panel->SetSize(0, top, width, height);
    wxWindow* frame = this;
    while (frame->GetParent() != nullptr && !frame->IsTopLevel()) frame = frame->GetParent();
    frameSize = frameSizeFor(width, height);
    setWindowContentSizeKeepingTop(static_cast<wxTopLevelWindow*>(frame), frameSize.x, frameSize.y);
    resizing = false;
}

void VST3GUI::showWindow(bool show) {
    HostedPluginWindow::showWindow(show);
    // The toolkit fits a frame to its toolbars as it first shows it: the view's size holds.
    if (show && GetSize() != frameSize) setWindowContentSizeKeepingTop(this, frameSize.x, frameSize.y);
}

// ---- Programs ------------------------------------------------------------------------------------

void VST3GUI::fillProgramMenu() {
    Parameter* preset = plugin.getParameter(Dorvel::idPresetNumber);
    if (preset == nullptr) return;
    const int32_t current = integerValueOf(preset);
    logInfo() << "pPresets->getValue : " << current;
    // Without choices the program button keeps the disabled state the constructor gave it.
    if (preset->getChoices().empty()) return;
    programButton()->Enable(true);
    for (const auto& [slot, name] : plugin.presetDisplayNames()) {
        // currentSlot moves only if the current preset is among the listed ones; otherwise it
        // keeps its earlier value.
        if (slot == current) currentSlot = slot;
        labels.emplace(name, slot);
    }
    rebuildProgramMenu();
}

void VST3GUI::presetSaved(int32_t slot, const std::string& name) {
    // The first preset saved may be the first entry of the menu, so the button is enabled here
    // too. The saved preset becomes the current one.
    programButton()->Enable(true);
    currentSlot = slot;
    labels.emplace(name, slot);
    rebuildProgramMenu();
}

void VST3GUI::loadPrograms() {
    std::string folder;
    plugin.presetFolder(0, folder);
    wxFileDialog dialog(this, label("Select a file"), wxString::FromUTF8(folder), wxString(),
                        "VST3 Preset files (*.vstpreset)|*.vstpreset", wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK) plugin.loadVSTPreset(dialog.GetPath().utf8_string());
}

void VST3GUI::savePrograms() {
    // The current preset's name is proposed only while the program button is visible on screen.
    const wxString proposed =
        programButton()->IsShownOnScreen() ? wxString::FromUTF8(programButtonLabel()) : wxString("New Preset");
    SelectedTextEntryDialog dialog(this, label("Preset Name"), label("Save VST3 Preset"), proposed);
    if (dialog.ShowModal() == wxID_OK) plugin.saveVSTPreset(dialog.getValue().utf8_string());
}

void VST3GUI::learningChanged(bool on) {
    if (on) plugin.setLearnListener(this);
    else if (plugin.learnListener() == this) plugin.setLearnListener(nullptr);
}

// ---- Maker ---------------------------------------------------------------------------------------

namespace {

VST3EditorWindow* createEditor(DorvelVST3& module, wxWindow* parent, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
    // Without a wxWidgets GUI application no window can be made, and the caller gets null.
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return nullptr;
    const DorvelApp* app = currentDorvelApp();
    const bool manualResize = app != nullptr && app->manualPluginWindowResize;
    // The width and height are those of the view's panel; the constructor adds the toolbars and
    // borders. The new window lives until destroy or another deletion ends it.
    return new VST3GUI(module, parent, wxString::FromUTF8(module.getName()), wxPoint(x, y), wxSize(width, height),
                       vstEditorStyle(noFloatingWindows, manualResize));
}

}  // namespace

void installVST3Windows() {
    VST3WindowFactory factory;
    factory.createEditor = &createEditor;
    setVST3WindowFactory(factory);
}

}  // namespace quorel
