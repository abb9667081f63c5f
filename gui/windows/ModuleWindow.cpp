/*
 * Runs the frame around a module: bars and the module's own panel stacked in a one-column sizer,
 * with a status line below. The constructor builds the bars before the panel, sizes the frame to
 * both and to the display, and leaves a second fit to the first idle event on screen if no width
 * was remembered. Parameter changes wait in the marks until onGuiIdle takes them, refreshes the
 * bars' choices and passes the other ids on to the panel. Closing switches the module's Open UI
 * parameter off and leaves the frame alive; the destructor stores the geometry and undoes the
 * registrations. installModuleWindows makes all this reachable through the window factory.
 */
#include "gui/windows/ModuleWindow.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/ModulePreset.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/AUGUI.h"
#include "gui/windows/GUIGeneric.h"
#include "gui/windows/ModulePanels.h"
#include "gui/windows/MonitorGUI.h"
#include "gui/windows/WindowBars.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/ui/toolkit/ControlMetrics.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

// wxFRAME_FLOAT_ON_PARENT keeps the window above its parent, so it goes with a parent window; with
// noFloatingWindows set the frame is an ordinary one that can go behind it.
long frameStyle() {
    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER | wxCLIP_CHILDREN |
                 wxFRAME_NO_TASKBAR;
    if (!noFloatingWindows) style |= wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
    return style;
}

// The work area of the display holding the point, else of the first display; empty without one.
wxRect workArea(const wxPoint& point) {
    if (wxDisplay::GetCount() == 0) return {};
    // Both coordinates negative means no position, as the constructor passes (-1, -1) for a
    // centred window. One negative coordinate is still looked up: (-800, 200) can lie on a display
    // left of the first.
    int index = point.x < 0 && point.y < 0 ? wxNOT_FOUND : wxDisplay::GetFromPoint(point);
    if (index == wxNOT_FOUND) index = 0;
    return wxDisplay(static_cast<unsigned int>(index)).GetClientArea();
}

// Searches the descendants depth first, not the window passed in. Top-level children such as
// dialogs are passed over, since their scrolling says nothing about the room this window needs.
bool holdsScrolledArea(wxWindow* window) {
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && (dynamic_cast<wxScrollHelperBase*>(child) != nullptr || holdsScrolledArea(child)))
            return true;
    return false;
}

void keepScrollbarsShownIn(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        ui::keepScrollbarsShown(*child);
        keepScrollbarsShownIn(child);
    }
}

// A panel never gets smaller than this when the display is short of room.
constexpr int smallestPanelSide = 60;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ModuleWindow, wxFrame)
    EVT_CHOICE(windowIds::presetChoice, ModuleWindow::OnPresetsBarCommand)
    EVT_CHOICE(windowIds::modeChoice, ModuleWindow::OnModuleBarCommand)
    EVT_CHOICE(windowIds::syncChoice, ModuleWindow::OnModuleBarCommand)
    EVT_MENU_RANGE(windowIds::random, windowIds::presetSave, ModuleWindow::OnPresetsBarCommand)
    EVT_MENU_RANGE(windowIds::presetAddCopyReadOnly, windowIds::presetRemove, ModuleWindow::OnPresetsBarCommand)
    EVT_MENU(windowIds::rename, ModuleWindow::OnModuleBarCommand)
    EVT_MENU(windowIds::midiLearn, ModuleWindow::OnModuleBarCommand)
wxEND_EVENT_TABLE()
// clang-format on

ModuleWindow::ModuleWindow(Dorvel& shown, const WindowPlacement& placement, wxWindow* parent)
    : wxFrame(parent, windowIds::frame, wxString::FromUTF8(shown.getName()), wxDefaultPosition, wxDefaultSize,
              frameStyle(), "frame"),
      module(shown),
      marks(markCapacityOf(shown)) {
    applySkinBackground(this);
    int startX = -1, startY = -1;
    bool useDefault = false;
    // Fills in the start position, or sets useDefault for a window that is to be centred; the
    // position then also picks the display whose work area limits the size.
    computeVisiblePosition(placement, startX, startY, useDefault);

    std::vector<Parameter*> listed;
    module.collectParameters(listed);
    // Asks for one flag at a time, 1, 2, 4 up to 128, so the mask covers the low eight bits; a
    // higher flag would not reach windowBars.
    uint32_t flags = 0;
    for (uint32_t bit = 1; bit <= 128; bit <<= 1)
        if (module.hasFlags(bit)) flags |= bit;
    auto* group = dynamic_cast<DorvelGroup*>(&module);
    const WindowBars own = windowBars(flags, !listed.empty(), group != nullptr);
    // Inside an adapter the Mode shown is the adapter's. It is kept by UID and looked up at each
    // use, as no pointer is held that could outlive it. This has to be settled before
    // buildModuleBar, which already asks modeTarget for the selection.
    if (group != nullptr && group->isInsideAdapter()) {
        modeFromOwner = true;
        modeOwnerUID = group->getAdapterUID();
    }

    mainSizer = new wxFlexGridSizer(1, 0, 0);
    mainSizer->SetFlexibleDirection(wxBOTH);
    mainSizer->AddGrowableCol(0);
    // Rows are counted in the order of the Add calls, so panelRow must equal the number of bars
    // added before the panel: 2 with a presets bar, 1 without. A wrong row would stretch a bar
    // instead of the panel.
    mainSizer->AddGrowableRow(static_cast<size_t>(own.panelRow));
    if (own.presetsBar) buildPresetsBar(own);
    buildModuleBar(own);

    // The panel is made while this constructor still runs: the bars exist, but contained is still
    // null and the frame has neither its sizer nor its status line. The result may be null or no
    // wxPanel; the frame then keeps just its bars.
    contained = module.createPanel(this);
    auto* panelWindow = dynamic_cast<wxPanel*>(contained);
    if (panelWindow != nullptr) {
        // Expand only: this toolkit lets a vertical alignment win over expansion, which would
        // keep the panel at its minimum height in a taller window.
        mainSizer->Add(panelWindow, 1, wxEXPAND, 0);
        panelAsked = panelWindow->GetSize();
        // The sizer keeps an item's minimum as the window's own: what the panel set comes first.
        panelSmallest = panelWindow->GetMinSize();
        mainSizer->SetItemMinSize(panelWindow, panelNeed(panelWindow));
    }
    // Overlay scrollbars show only while hovered: a panel cut by the display would look whole.
    keepScrollbarsShownIn(this);
    // Made before the client size is set, because a frame takes the status line's height out of
    // its client area.
    wxStatusBar* status = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    applySkinBackground(status);

    SetSizer(mainSizer);
    SetClientSize(mainSizer->ComputeFittingClientSize(this));
    const wxPoint near = useDefault ? wxPoint(-1, -1) : wxPoint(startX, startY);
    if (panelWindow != nullptr) fitPanelToDisplay(panelWindow, near);
    const wxSize fitted = GetSize();
    // The remembered size and the fitted one both go in; the result is then cut to the work area,
    // unless no display was found.
    WindowSize size = moduleWindowSize(static_cast<int>(remembered.width), static_cast<int>(remembered.height),
                                       fitted.GetWidth(), fitted.GetHeight());
    const wxRect area = workArea(near);
    if (!area.IsEmpty()) size = limitWindowSize(size, area.GetWidth(), area.GetHeight());
    SetSize(size.width, size.height);
    // Has to follow SetSize: the frame's minimum is capped at the size the frame has at that
    // moment.
    if (panelWindow != nullptr) settleSmallestSize(panelWindow);
    if (useDefault) {
        Centre(wxBOTH);
        const wxPoint centred = GetPosition();
        // A window centred within 49 pixels of the top gets its height from centredWindowTop and
        // keeps its centred x.
        if (centred.y <= 49) Move(centred.x, centredWindowTop(centred.y));
    } else {
        Move(startX, startY);
    }
    // Bound after the placing above, so a move event sent during it does not reach OnMove and
    // overwrite the stored position. The destructor unbinds with the same arguments.
    Bind(wxEVT_CLOSE_WINDOW, &ModuleWindow::OnClose, this, windowIds::frame);
    Bind(wxEVT_MOVE, &ModuleWindow::OnMove, this, windowIds::frame);
    // A remembered width is left alone; only a window without one is fitted again once its
    // controls have their final sizes.
    if (panelWindow != nullptr && remembered.width <= 0) {
        fitPending = true;
        Bind(wxEVT_IDLE, &ModuleWindow::OnIdleFit, this);
    }
}

// The larger of the two sizes in each direction: a panel that asked for 400 x 200 and whose
// contents now want 360 x 240 needs 400 x 240.
wxSize ModuleWindow::panelNeed(wxWindow* panelWindow) const {
    wxSize need = panelAsked;
    need.IncTo(panelWindow->GetBestSize());
    return need;
}

// Idle events also come before the window is visible; those leave the request pending. The first
// one on screen clears it and unbinds the handler, so the fit happens once. Skip lets other idle
// handlers run.
void ModuleWindow::OnIdleFit(wxIdleEvent& event) {
    event.Skip();
    if (!fitPending || !IsShownOnScreen()) return;
    fitPending = false;
    Unbind(wxEVT_IDLE, &ModuleWindow::OnIdleFit, this);
    fitToSettledContents();
}

void ModuleWindow::fitToSettledContents() {
    auto* panelWindow = dynamic_cast<wxPanel*>(contained);
    if (panelWindow == nullptr) return;
    // GTK styles controls once they are on screen, and their sizes change with it (text boxes,
    // choices and sliders grow): what the window measured while it was built no longer holds.
    forgetBestSizes(this);
    // The order matters: with the cached sizes dropped, bars and panel are measured anew, and only
    // then does the sizer's minimum, read for the frame below, reflect them.
    if (presetsBar != nullptr) fitToolBar(presetsBar);
    fitToolBar(moduleBar);
    mainSizer->SetItemMinSize(panelWindow, panelNeed(panelWindow));
    // The sizer counts the client area only; the difference between the two sizes adds the
    // borders, the title and the status line.
    const wxSize frame = mainSizer->GetMinSize() + (GetSize() - GetClientSize());
    // The width goes in as 0 because this runs only for windows without a remembered one. A
    // remembered height still counts.
    WindowSize wanted = moduleWindowSize(0, static_cast<int>(remembered.height), frame.GetWidth(), frame.GetHeight());
    const wxRect area = workArea(GetPosition());
    if (!area.IsEmpty()) wanted = limitWindowSize(wanted, area.GetWidth(), area.GetHeight());
    wxSize size = GetSize();
    // Grows in each direction on its own and never shrinks: 500 x 400 with 480 x 430 wanted
    // becomes 500 x 430.
    size.IncTo(wxSize(wanted.width, wanted.height));
    // It grows where it is: its place is the user's, or the one it opened at.
    if (size != GetSize()) SetSize(size);
    settleSmallestSize(panelWindow);
}

void ModuleWindow::settleSmallestSize(wxWindow* panelWindow) {
    // The room the user may take from the panel: one that scrolls gives way down to the
    // minimum it set itself, any other keeps its contents' size (squeezed, GTK's controls would
    // overlap, and GTK complains); never more than the room the frame was sized for.
    wxSizerItem* item = mainSizer->GetItem(panelWindow);
    // After this method the item's minimum says how far the panel may shrink, no longer what its
    // contents need. Whoever wants the need afterwards must set it again from panelNeed, as
    // fitToSettledContents does.
    if (item == nullptr) return;
    wxSize smallest = item->GetMinSize();
    if (holdsScrolledArea(panelWindow)) {
        // A direction the panel set no minimum for is -1 and keeps the contents' size: contents of
        // 500 x 400 with a panel minimum of 200 x -1 give 200 x 400.
        if (panelSmallest.GetWidth() > 0) smallest.SetWidth(std::min(smallest.GetWidth(), panelSmallest.GetWidth()));
        if (panelSmallest.GetHeight() > 0) smallest.SetHeight(std::min(smallest.GetHeight(), panelSmallest.GetHeight()));
    }
    smallest.IncTo(wxSize(smallestPanelSide, smallestPanelSide));
    mainSizer->SetItemMinSize(panelWindow, smallest);
    // A remembered size the user chose stays, even below that.
    wxSize frame = mainSizer->GetMinSize() + (GetSize() - GetClientSize());
    // If the sizer asks for 520 x 460 and the window is 500 x 480, the minimum becomes 500 x 460;
    // a larger minimum would make the toolkit widen the window.
    frame.DecTo(GetSize());
    SetMinSize(frame);
}

void ModuleWindow::fitPanelToDisplay(wxWindow* panelWindow, const wxPoint& near) {
    const wxRect area = workArea(near);
    if (area.IsEmpty()) return;
    // What the frame would be, with the room moduleWindowSize adds, against what fits. The
    // toolkit and the fitting size are already cut to the screen: the sizer's minimum says
    // what the frame needs.
    const wxSize frame = mainSizer->GetMinSize() + (GetSize() - GetClientSize());
    const WindowSize wanted{frame.GetWidth() + 20, frame.GetHeight() + 1};
    const WindowSize limit = limitWindowSize(wanted, area.GetWidth(), area.GetHeight());
    // The overshoot is taken from the panel alone, since the bars cannot give way. With 100 pixels
    // too many in height, a panel minimum of 700 becomes 600, while one of 120 stops at
    // smallestPanelSide, 60. A direction that fits is not touched.
    const int excessWidth = wanted.width - limit.width, excessHeight = wanted.height - limit.height;
    if (excessWidth <= 0 && excessHeight <= 0) return;
    // This reads back what the constructor gave the sizer through panelNeed, because the sizer
    // stores an item's minimum in the window itself.
    wxSize minimum = panelWindow->GetMinSize();
    if (excessWidth > 0) minimum.SetWidth(std::max(smallestPanelSide, minimum.GetWidth() - excessWidth));
    if (excessHeight > 0) minimum.SetHeight(std::max(smallestPanelSide, minimum.GetHeight() - excessHeight));
    mainSizer->SetItemMinSize(panelWindow, minimum);
    SetClientSize(mainSizer->ComputeFittingClientSize(this));
}

// Null when the adapter's UID no longer leads to a module, so callers must test the result.
Dorvel* ModuleWindow::modeTarget() const { return modeFromOwner ? Dorvel::findByUID(modeOwnerUID) : &module; }

void ModuleWindow::buildPresetsBar(const WindowBars& bars) {
    presetsBar = new QToolBar(this, -1, wxDefaultPosition, wxSize(20, 24));
    if (bars.presets) {
        presetChoice = new Choice(presetsBar, windowIds::presetChoice, wxDefaultSize, 0, nullptr);
        presetChoice->listener = this;
        presetsBar->m_sizer->Add(presetChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        auto* menu = new wxMenu;
        // presetItems collects the entries that need an existing preset: Rename, Remove, Save,
        // Organize and Remove multiple. They are disabled while the list is empty; Add and Load
        // stay usable, as they are the way out of that state.
        presetItems.push_back(menu->Append(windowIds::presetRename, label("Rename")));
        menu->AppendSeparator();
        menu->Append(windowIds::presetAdd, label("Add"));
        menu->Append(windowIds::presetAddN, label("Add N"));
        menu->Append(windowIds::presetAddCopy, label("Add Copy"));
        menu->Append(windowIds::presetAddCopyReadOnly, label("Add Copy (read-only)"));
        menu->Append(windowIds::presetAddNCopies, label("Add N copies"));
        menu->AppendSeparator();
        presetItems.push_back(menu->Append(windowIds::presetRemove, label("Remove")));
        menu->AppendSeparator();
        menu->Append(windowIds::presetLoad, label("Load"));
        presetItems.push_back(menu->Append(windowIds::presetSave, label("Save")));
        menu->AppendSeparator();
        presetItems.push_back(menu->Append(windowIds::presetOrganize, label("Organize")));
        presetItems.push_back(menu->Append(windowIds::presetRemoveMultiple, label("Remove multiple")));
        const wxString presetsLabel = label("Presets");
        // The width follows the translated text plus 24 pixels: a label 60 pixels wide gives a
        // button of 84.
        presetsButton = new QPullUpButton(presetsBar, -1, wxSize(presetsBar->GetTextExtent(presetsLabel).GetWidth() + 24, 20),
                                          presetsLabel);
        presetsButton->m_menu = menu;
        presetsBar->addTool(presetsButton);
        // Comes after the menu is filled, because it also enables or disables the collected
        // entries.
        refreshPresetList();
        presetsBar->m_sizer->AddSpacer(2);
    }
    if (bars.parameterButtons) {
        presetsBar->addTool(new QButton(presetsBar, windowIds::params, label("Params"), false));
        presetsBar->addTool(new QButton(presetsBar, windowIds::lock, label("Lock"), false));
        presetsBar->addTool(new QButton(presetsBar, windowIds::random, label("Random"), false));
        presetsBar->addTool(new QButton(presetsBar, windowIds::mutate, label("Mutate"), false));
    }
    fitToolBar(presetsBar);
    mainSizer->Add(presetsBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
}

void ModuleWindow::buildModuleBar(const WindowBars& bars) {
    moduleBar = new QToolBar(this, -1, wxDefaultPosition, wxSize(20, 24));
    moduleBar->addTool(new QButton(moduleBar, windowIds::rename, label("Rename"), false));
    if (bars.midiLearn)
        midiLearnToggle = static_cast<QToggleButton*>(
            moduleBar->addTool(new QToggleButton(moduleBar, windowIds::midiLearn, label("MIDI Learn"), label("Learning"))));
    if (bars.mode) {
        moduleBar->m_sizer->AddSpacer(2);
        moduleBar->m_sizer->Add(new StaticText(moduleBar, -1, label("Mode")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        modeChoice = new Choice(moduleBar, windowIds::modeChoice, wxDefaultSize, 0, nullptr);
        modeChoice->listener = this;
        if (Parameter* mode = module.getParameter(Dorvel::idMode)) {
            // The entries come from this module's own Mode parameter but the selection from the
            // target's, so both must list their modes in the same order.
            for (const std::string& text : mode->getChoices()) modeChoice->Append(wxString::FromUTF8(text));
            Dorvel* target = modeTarget();
            modeChoice->SetSelection(integerValueOf(target != nullptr ? target->getParameter(Dorvel::idMode) : nullptr));
        }
        moduleBar->m_sizer->Add(modeChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    }
    if (bars.sync) {
        moduleBar->m_sizer->AddSpacer(2);
        syncLabel = new StaticText(moduleBar, windowIds::syncLabel, label("Sync"));
        moduleBar->m_sizer->Add(syncLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        syncChoice = new Choice(moduleBar, windowIds::syncChoice, wxSize(150, -1), 0, nullptr);
        syncChoice->listener = this;
        moduleBar->m_sizer->Add(syncChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        buildSyncList();
        // The sync controls are built even when not shown, only hidden: syncSourceAdded brings
        // them up later, when the module's own group source appears.
        if (!bars.syncShown) {
            syncChoice->SetSelection(0);
            syncLabel->Hide();
            syncChoice->Hide();
        }
    }
    fitToolBar(moduleBar);
    mainSizer->Add(moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
}

void ModuleWindow::buildSyncList() {
    const int selection = fillSyncChoice(syncChoice, module);
    syncChoice->SetSelection(selection);
    SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr;
    // Both registrations are made together and only with a manager; listenersRegistered tells the
    // destructor to undo them. syncChoice must exist by now, since the callbacks work on it.
    if (manager != nullptr) {
        manager->addSyncSourceListener(this);
        NameChangeBroadcaster::instance()->addListener(this);
        listenersRegistered = true;
    }
}

ModuleWindow::~ModuleWindow() {
    module.setWindowShown(false);
    const wxSize size = GetSize();
    // A window without any extent has no geometry worth keeping; the stored one then stays.
    if (size.GetWidth() != 0 && size.GetHeight() != 0) module.setWindowPosition(*saveGeometry());
    // From here on onGuiIdle takes no more marks, and closing the marks ends their collection
    // before the members they would refresh go away.
    closing = true;
    marks.close();
    // The learn source is watched through a life listener, which must not go on pointing to this
    // window.
    if (learnSource != nullptr) {
        currentParameter = nullptr;
        learnSource->removeLifeListener(this);
        learnSource = nullptr;
    }
    if (listenersRegistered) {
        if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr)
            manager->removeSyncSourceListener(this);
        NameChangeBroadcaster::instance()->removeListener(this);
    }
    // OnFullScreen is bound exactly while hideAfterFullScreen is set, so the flag tells whether
    // there is something to unbind.
    if (hideAfterFullScreen) Unbind(wxEVT_FULLSCREEN, &ModuleWindow::OnFullScreen, this);
    Unbind(wxEVT_CLOSE_WINDOW, &ModuleWindow::OnClose, this, windowIds::frame);
    Unbind(wxEVT_MOVE, &ModuleWindow::OnMove, this, windowIds::frame);
    // The panel goes before the frame's other children, while the window it reports to stands.
    delete contained;
    contained = nullptr;
}

WindowPlacement ModuleWindow::getWindowRect() const { return module.getWindowPosition(); }

// The base class may refuse the rectangle, and then nothing moves. Fractions are cut off by the
// casts: 120.7 becomes 120.
bool ModuleWindow::restoreGeometry(const WindowPlacement& rect) {
    if (!DorvelGUI::restoreGeometry(rect)) return false;
    SetSize(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
            static_cast<int>(rect.height), wxSIZE_AUTO);
    return true;
}

void ModuleWindow::showWindow(bool visible) {
    if (visible) {
        Show(true);
        Raise();
        SetFocus();
        if (contained != nullptr) contained->setFocus();
    } else if (fullScreenQuery().isFullScreen(*this)) {
        // Hidden in full screen the window would leave an empty full-screen space behind: it
        // leaves full screen first and hides when that is done.
        if (!hideAfterFullScreen) Bind(wxEVT_FULLSCREEN, &ModuleWindow::OnFullScreen, this);
        hideAfterFullScreen = true;
        fullScreenQuery().leave(*this);
    } else {
        Show(false);
    }
    // Set in the deferred case too: the module already counts as hidden while the frame is still
    // leaving full screen, and OnFullScreen reads this flag to decide whether to hide it.
    shownFlag = visible;
    module.setWindowShown(visible);
}

void ModuleWindow::OnFullScreen(wxFullScreenEvent& event) {
    event.Skip();
    // Entering full screen sends the same event; only the leaving one carries out the postponed
    // hiding.
    if (event.IsFullScreen() || !hideAfterFullScreen) return;
    hideAfterFullScreen = false;
    Unbind(wxEVT_FULLSCREEN, &ModuleWindow::OnFullScreen, this);
    // Shown again meanwhile: it stays.
    if (!shownFlag) Show(false);
}

void ModuleWindow::onDorvelRenamed(const std::string& newName) {
    SetTitle(wxString::FromUTF8(newName));
    if (contained != nullptr) contained->updateTitle(newName);
}

void ModuleWindow::setPresetControlsEnabled(bool enabled) {
    for (wxMenuItem* item : presetItems) item->Enable(enabled);
    if (presetChoice != nullptr) presetChoice->Enable(enabled);
}

void ModuleWindow::refreshPresetList() {
    if (presetChoice == nullptr) return;
    presetChoice->Clear();
    const std::vector<ModulePreset*>& presets = module.getPresets();
    for (const ModulePreset* preset : presets) presetChoice->Append(wxString::FromUTF8(preset->name));
    // The preset number serves as the index into the list, so the entries must stay in the order
    // of getPresets. An empty list has nothing to select.
    if (!presets.empty()) presetChoice->SetSelection(integerValueOf(module.getParameter(Dorvel::idPresetNumber)));
    setPresetControlsEnabled(!presets.empty());
}

// Parameters with a negative id are left out; the set drops duplicate ids and sorts the rest.
std::set<int> ModuleWindow::allParameterIds() {
    std::vector<Parameter*> all;
    module.collectAllParameters(all);
    std::set<int> ids;
    for (Parameter* parameter : all)
        if (parameter->getId() >= 0) ids.insert(parameter->getId());
    return ids;
}

void ModuleWindow::refreshStandard(int32_t id) {
    Parameter* parameter = module.getParameter(id);
    if (parameter == nullptr) return;
    if (id == Dorvel::idSyncSource && syncChoice != nullptr) {
        SyncSource* followed = module.getSyncSource();
        if (followed == nullptr) {
            syncChoice->SetSelection(0);
        } else if (const int entry = syncEntryOf(syncChoice, syncSourceUID(followed)); entry >= 0) {
            syncChoice->SetSelection(entry);
        }
    } else if (id == Dorvel::idMode && modeChoice != nullptr) {
        Dorvel* target = modeTarget();
        modeChoice->SetSelection(integerValueOf(target != nullptr ? target->getParameter(Dorvel::idMode) : nullptr));
    } else if (id == Dorvel::idPresetNumber && presetChoice != nullptr) {
        presetChoice->SetSelection(integerValueOf(parameter));
    }
}

void ModuleWindow::onGuiIdle(double elapsedMilliseconds) {
    if (!closing) {
        // Takes the changes gathered since the last call: the standard ids go to the bars'
        // choices, the others to the panel in one update. A true result means single ids are not
        // enough, and the panel gets every id the module has.
        const bool everything = marks.take(standardTaken, parametersTaken);
        for (int32_t id : standardTaken) refreshStandard(id);
        // The wrapper marks its Mode in a window of its own, which it never opens: follow it here.
        if (modeFromOwner && modeChoice != nullptr) refreshStandard(Dorvel::idMode);
        if (contained != nullptr && (everything || !parametersTaken.empty())) {
            const std::set<int> ids = everything ? allParameterIds()
                                                 : std::set<int>(parametersTaken.begin(), parametersTaken.end());
            contained->updateParameters(ids);
        }
    }
    // Runs on every call, with or without changes, so a panel can animate or poll on its own.
    if (contained != nullptr) contained->onTimer(elapsedMilliseconds);
    if (learning && currentParameter != nullptr && learnSource != nullptr) pollLearnedParameter();
}

bool ModuleWindow::processUIMessage(const std::string& message, const std::string& argument) {
    switch (routeUIMessage(message)) {
        case MessageRoute::window:
            if (message == "CONTAINER_Preset_Add" && presetChoice != nullptr) {
                presetChoice->Append(wxString::FromUTF8(argument));
                // A count of 1 means the list was empty until now, so the controls disabled for
                // that are enabled again.
                if (presetChoice->GetCount() == 1) setPresetControlsEnabled(true);
            }
            return true;
        case MessageRoute::panel:
            // Without a panel the message counts as not handled, unlike the window's own messages
            // above, which return true even when there is no preset list.
            return contained != nullptr && contained->processUIMessage(panelMessage(message), argument);
        case MessageRoute::none:
            break;
    }
    return false;
}

void ModuleWindow::syncSourceAdded(SyncSource* source) {
    if (syncChoice == nullptr || source == nullptr) return;
    const std::string uid = syncSourceUID(source);
    // Group sources get no entry here. The module's own one only shows the sync controls, and
    // Layout is needed because hidden controls had no room in the bar.
    if (isGroupSource(source)) {
        if (uid == module.getUID()) {
            syncLabel->Show();
            syncChoice->Show();
            moduleBar->Layout();
        }
        return;
    }
    // The module's own source is left out, so it is not offered itself to follow.
    if (uid == module.getUID()) return;
    // The entry carries the bare pointer, so syncSourceRemoved has to take it out before the
    // source is destroyed.
    syncChoice->Append(wxString::FromUTF8(source->getName()), static_cast<void*>(source));
}

void ModuleWindow::syncSourceRemoved(SyncSource* source) {
    if (syncChoice == nullptr || source == nullptr) return;
    const std::string uid = syncSourceUID(source);
    if (isGroupSource(source)) {
        if (uid == module.getUID()) {
            // With its own group source gone the controls are hidden, but the entries stay for the
            // next time it appears.
            syncLabel->Hide();
            syncChoice->Hide();
        }
        return;
    }
    removeSyncEntry(syncChoice, source);
}

// No null test on syncChoice: buildSyncList registers this listener after the choice is made.
void ModuleWindow::nameChanged(NamedObject* object, const std::string&, const std::string& newName) {
    renameSyncEntry(syncChoice, object, newName);
}

// Tells the choices in the bars which parameter they operate. For Mode inside an adapter it is the
// adapter's parameter, which can be null.
Parameter* ModuleWindow::getParameterForControl(int controlId) {
    switch (controlId) {
        case windowIds::presetChoice: return module.getParameter(Dorvel::idPresetNumber);
        case windowIds::modeChoice: {
            Dorvel* target = modeTarget();
            return target != nullptr ? target->getParameter(Dorvel::idMode) : nullptr;
        }
        default: return nullptr;
    }
}

// The frame is never destroyed here: a close that can be vetoed is vetoed, and without Skip the
// toolkit's default handler, which would destroy it, does not run. Learning ends first, so it does
// not go on behind a closed window.
void ModuleWindow::OnClose(wxCloseEvent& event) {
    if (learning) endLearning();
    if (Parameter* openUI = module.getParameter(Dorvel::idOpenUI)) {
        module.setParameterValue(openUI, false);
        module.fireParameterUpdate(openUI, true);
    }
    if (event.CanVeto()) {
        event.Veto();
        // Without an instance nothing answers "Open UI" off: hide here.
        if (module.getContext() == nullptr) showWindow(false);
    }
}

void ModuleWindow::OnMove(wxMoveEvent& event) {
    // Only the position is replaced; the stored width and height stay as they were, and the
    // destructor writes the whole geometry.
    WindowPlacement rect = module.getWindowPosition();
    rect.x = static_cast<float>(event.GetPosition().x);
    rect.y = static_cast<float>(event.GetPosition().y);
    module.setWindowPosition(rect);
    event.Skip();
}

namespace {

GUIContainer* createModuleWindow(Dorvel& module, const WindowPlacement& placement, wxWindow* parent) {
    // A host without the toolkit started (no display) gets no windows; the module runs on.
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return nullptr;
    return new ModuleWindow(module, placement, parent);
}

// The panel is chosen by the module's class in createModulePanel, not always the generic one. The
// panels need the ModuleWindow itself, so any other parent gets null.
ContainedGUI* createGenericPanel(Dorvel& module, wxWindow* parent) {
    auto* window = dynamic_cast<ModuleWindow*>(parent);
    if (window == nullptr) return nullptr;
    return createModulePanel(module, *window);
}

}  // namespace

// Starts from the factory now in place and replaces three entries, so anything else it holds is
// kept. Has to run before the first module window is asked for.
void installModuleWindows() {
    ModuleWindowFactory factory = moduleWindowFactory();
    factory.createWindow = &createModuleWindow;
    factory.createPanel = &createGenericPanel;
    factory.openMonitor = &openMonitorWindow;
    setModuleWindowFactory(factory);
    installAUEditor();
}

}  // namespace quorel
