// The main window's menu, tool-strip and key-table commands that forward: side windows shown
// and hidden, keys passed to the scene, commands passed to the canvas, clipboard commands for
// the undo history, rescans and the help page; and the side windows' creation and teardown.

#include <wx/frame.h>
#include <wx/utils.h>

#include <filesystem>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelGroup.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "devices/ReWireManager.h"
#include "engine/DorvelInstance.h"
#include "engine/UndoProcessor.h"
#include "groups/GroupFactory.h"
#include "gui/canvas/DorvelsTree.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/ClipboardCommands.h"
#include "gui/main/DorvelMainWindow.h"
#include "gui/main/GroupCommands.h"
#include "gui/prefs/ParameterPoolGUI.h"
#include "gui/widgets/Drawer.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/QButton.h"
#include "gui/windows/CatalogGUI.h"
#include "gui/windows/MediaPoolGUI.h"
#include "gui/windows/OSCClientWindow.h"
#include "gui/windows/OSCMonitorWindow.h"
#include "gui/windows/OSCServerWindow.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/ReWireDevicesConfigGUI.h"
#include "gui/windows/WindowHelpers.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"

namespace quorel {

namespace {

// Translated texts are read as UTF-8, so accented characters survive the conversion to wxString.
wxString tr(const char* text) { return wxString::FromUTF8(translate(text)); }

// Leaves a newly built frame hidden, so that it first appears when toggleWindow shows it; null is
// accepted and ignored.
void finishSideWindow(wxFrame* frame) {
    if (frame == nullptr) return;
    frame->SetAutoLayout(true);
    frame->Hide();
}

}  // namespace

// Builds the side windows once and leaves the frames hidden; from then on the commands only show
// and hide them through getSideWindow and toggleWindow. The pointers kept here are the ones
// destroySideWindows has to release and clear, so a window added here needs its counterpart there.
void DorvelMainWindow::createSideWindows() {
    auto* catalog = new CatalogGUI(this, GroupFactory::instance(), oscwindow::frameStyle(true));
    catalog->buildGUI();
    catalog->restoreGeometry();
    catalog->refreshLists();
    // The catalog starts listening after its controls are built and its lists filled, so a factory
    // notification finds a complete window.
    Factory::instance()->addListener(catalog);
    groupManagerWindow = catalog;
    finishSideWindow(groupManagerWindow);

    logInfo() << "DorvelMainWindow::buildGUI() palette in";
    // The drawer has to exist before its content, because the tree is created as a child of the
    // drawer's pane.
    palette = std::make_unique<Drawer>(this, canvasRow, wxSize(paletteWidth, paletteHeight));
    palette->setContent(new DorvelsTree(palette->getPane(), wxSize(paletteWidth, paletteHeight)));
    logInfo() << "DorvelMainWindow::buildGUI() palette out";

    // The ReWire devices' window only when the mixer may run and found a device.
    const FactoryHooks& hooks = factoryHooks();
    ReWireManager* reWire = ReWireManager::existingInstance();
    // The tests run from left to right: the hook is called only when it is set, and the entries
    // are read only when a manager exists. If one fails, no window is made and the menu entry is
    // not enabled here.
    if (hooks.reWireAllowed != nullptr && hooks.reWireAllowed() && reWire != nullptr && !reWire->getEntries().empty()) {
        reWireConfig = new ReWireDevicesConfigGUI(this, wxDefaultPosition, wxSize(300, 400));
        finishSideWindow(reWireConfig);
        if (toolsMenu != nullptr) toolsMenu->Enable(idReWireDevices, true);
    }
    mediaPoolWindow = new MediaPoolGUI(this, wxDefaultPosition, wxSize(600, 400));
    finishSideWindow(mediaPoolWindow);
    oscClientWindow = new OSCClientGUI(this);
    finishSideWindow(oscClientWindow);
    oscServerWindow = new OSCGUI(this);
    finishSideWindow(oscServerWindow);
    oscMonitorWindow = new OSCMonitorGUI(this);
    finishSideWindow(oscMonitorWindow);
}

// Releases what createSideWindows made, and the parameters window. Every pointer is cleared as it
// goes, so getSideWindow then answers null, toggleWindow does nothing, and a second call finds
// nothing left to release.
void DorvelMainWindow::destroySideWindows() {
    // The parameters window first, then in the order they were made.
    if (parameterLinks != nullptr) parameterLinks->Destroy();
    parameterLinks = nullptr;
    if (groupManagerWindow != nullptr) delete groupManagerWindow;
    groupManagerWindow = nullptr;
    palette.reset();
    // Destroy on a top-level frame may put the deletion off until the event loop is idle, so the
    // pointer must be cleared at once and not used again.
    if (reWireConfig != nullptr) reWireConfig->Destroy();
    reWireConfig = nullptr;
    // Deleted now rather than with the panel: each saves its geometry and leaves its listeners.
    delete mediaPoolWindow;
    mediaPoolWindow = nullptr;
    // The loop goes over the addresses of the members, not copies of the pointers, so that each
    // member itself is set to null. Deleting a null pointer does nothing, so a window that was
    // never made needs no test.
    for (wxFrame** window : {&oscClientWindow, &oscServerWindow, &oscMonitorWindow}) {
        delete *window;
        *window = nullptr;
    }
}

// Maps a command id to its window. Null means either an id without a side window or a window that
// does not exist, such as the ReWire one without a device; callers must accept it.
wxFrame* DorvelMainWindow::getSideWindow(int commandId) const {
    switch (commandId) {
    case idMedia: return mediaPoolWindow;
    case idGroupManager: return groupManagerWindow;
    case idReWireDevices: return reWireConfig;
    case idOSCServer: return oscServerWindow;
    case idOSCClient: return oscClientWindow;
    case idOSCMonitor: return oscMonitorWindow;
    default: return nullptr;
    }
}

// A shown window is hidden even when others cover it, so bringing a covered window to the front
// takes two calls. Raise follows Show because a frame shown again may otherwise stay behind the
// others.
void DorvelMainWindow::toggleWindow(wxWindow* window) {
    if (window == nullptr) return;
    if (window->IsShown()) {
        window->Hide();
        return;
    }
    window->Show();
    window->Raise();
}

void DorvelMainWindow::onToolWindow(wxCommandEvent& event) { toggleWindow(getSideWindow(event.GetId())); }

std::string DorvelMainWindow::helpPagePath() {
    const std::string folder = bundleResourcesFolder();
    return folder.empty() ? std::string() : folder + "/help/index.html";
}

void DorvelMainWindow::onHelpContent(wxCommandEvent& event) {
    (void)event;
    const std::string path = helpPagePath();
    if (path.empty()) return;
    // The result is not checked: a missing browser or page goes unreported.
    wxLaunchDefaultBrowser(wxString::FromUTF8("file://" + path));
}

// One handler serves the three rescan commands; an id other than the two named ones falls to
// updateFactories.
void DorvelMainWindow::onRescan(wxCommandEvent& event) {
    Factory* registry = Factory::instance();
    switch (event.GetId()) {
    case idScanPlugins: registry->rescanPluginFactories(); break;
    case idScanGroups: registry->rescanGroupFactories(); break;
    default: registry->updateFactories(); break;
    }
}

void DorvelMainWindow::onResetHistory(wxCommandEvent& event) {
    (void)event;
    if (!palette) return;
    // The drawer holds its content as a general window, so the tree is recognised by a cast; other
    // content, or none, is left alone.
    if (auto* tree = dynamic_cast<DorvelsTree*>(palette->getContent())) {
        tree->resetHistory();
        tree->Layout();
    }
}

// Goes up one level through the undo history, so an undo returns to the nested group. From B
// inside A inside the top group, the first call shows A and leaves the button enabled; the second
// shows the top group and disables it.
void DorvelMainWindow::onParent(wxCommandEvent& event) {
    (void)event;
    if (canvas == nullptr || canvas->getGroup() == nullptr || canvas->getGroup()->getParentGroup() == nullptr) return;
    DorvelGroup* shown = canvas->getGroup();
    if (instance != nullptr && instance->undoProcessor != nullptr)
        instance->undoProcessor->submit(new ChangeGroupCommand(shown, shown->getParentGroup(), instance), true);
    // Reads the canvas's group again, since the command may just have changed it.
    updateParentButton();
}

void DorvelMainWindow::updateParentButton() {
    if (parentButton != nullptr && canvas != nullptr && canvas->getGroup() != nullptr)
        parentButton->Enable(canvas->getGroup()->getParentGroup() != nullptr);
}

// Turns a command id into the flags and key that the scene's key handling expects, so menu
// commands and keys share one implementation. The first matching row ends the search; an id
// without a row does nothing.
void DorvelMainWindow::onSceneKey(wxCommandEvent& event) {
    struct KeyRow {
        int id;
        int32_t flags, key;
    };
    // The flags are part of the meaning: key 315 is idSceneUp with flags 0 but idSceneZoomIn with
    // flags 1.
    static constexpr KeyRow rows[] = {{idDelete, 0, 127},     {idSelectAll, 8, 65},    {idSceneLeft, 0, 314},
                                      {idSceneRight, 0, 316}, {idSceneUp, 0, 315},     {idSceneDown, 0, 317},
                                      {idSceneZoomIn, 1, 315}, {idSceneZoomOut, 1, 317}, {idSceneHome, 0, 313},
                                      {idUnselectAll, 0, 27}, {idSceneParent, 0, 9}};
    const int id = event.GetId();
    if (canvas == nullptr || canvas->getScene() == nullptr) return;
    for (const KeyRow& row : rows) {
        if (row.id != id) continue;
        const bool handled = canvas->getScene()->handleKey(row.flags, row.key);
        if (handled && instance != nullptr) instance->redrawRequested.store(1);
        // A delete the scene did not handle is passed on to the next handler; a handled one stops
        // here.
        if (id == idDelete) event.Skip(!handled);
        // The range test relies on the ids from idSceneLeft to idSceneZoomOut being consecutive.
        // These commands stop here even when the scene had no use for them.
        if (id >= idSceneLeft && id <= idSceneZoomOut) event.Skip(false);
        return;
    }
}

// Passes the window's commands to the canvas, which knows some of them under its own menu ids. The
// id is replaced in a copy, so the event being dispatched keeps its own.
void DorvelMainWindow::onCanvasCommand(wxCommandEvent& event) {
    if (canvas == nullptr) return;
    wxCommandEvent forwarded(event);
    wxCommandEvent empty(wxEVT_MENU);
    switch (event.GetId()) {
    case idRename: forwarded.SetId(menuid::rename); canvas->onMenuCommand(forwarded); break;
    case idMonitoring: forwarded.SetId(menuid::monitor); canvas->onMenuCommand(forwarded); break;
    // The mode is sent as the distance from idModeProcessing, which itself gives 0. Reordering the
    // three ids would therefore change what the canvas receives.
    case idModeProcessing:
    case idModeMute:
    case idModeBypass: canvas->postCommand(event.GetId() - idModeProcessing); break;
    case idGroupProperties: canvas->editGroupProperties(empty); break;
    case idGroupParameters: canvas->editGroupParameters(empty); break;
    case idEditPolyphony: canvas->editPolyphony(empty); break;
    case idLocateSource: forwarded.SetId(menuid::locateSource); canvas->locateInParameters(forwarded); break;
    case idLocateTarget: forwarded.SetId(menuid::locateTarget); canvas->locateInParameters(forwarded); break;
    case idGroupSelected: forwarded.SetId(menuid::groupSelection); canvas->groupSelection(forwarded); break;
    default: break;
    }
}

void DorvelMainWindow::onFindHighlight(wxCommandEvent& event) {
    (void)event;
    std::string text;
    bool confirmed = false;
    // An installed askFindText replaces the modal dialog, and its result is treated the same way:
    // only a confirmed text changes the selection.
    if (askFindText) {
        confirmed = askFindText(text);
    } else {
        SelectedTextEntryDialog dialog(this, tr("Name :"), tr("Highlight dorvel by name"), wxEmptyString);
        confirmed = dialog.ShowModal() == wxID_OK;
        if (confirmed) text = dialog.getValue().utf8_string();
    }
    if (!confirmed || canvas == nullptr || canvas->getScene() == nullptr) return;
    canvas->getScene()->selectByName(text);
    canvas->refreshCanvas();
}

void DorvelMainWindow::onHideCables(wxCommandEvent& event) {
    wxMenu* menu = menus[1];
    // The menu that sent the event is preferred, since its check mark is the one that changed;
    // menus[1] serves when the sender is not a menu.
    auto* sender = dynamic_cast<wxMenu*>(event.GetEventObject());
    if (sender != nullptr) menu = sender;
    if (menu == nullptr || menu->FindItem(idHideCables) == nullptr) return;
    // The check mark has already been switched when the event arrives, so it gives the new state.
    // The FindItem test above is needed because IsChecked requires an existing item.
    const bool hidden = menu->IsChecked(idHideCables);
    if (canvas == nullptr || canvas->getScene() == nullptr) return;
    canvas->getScene()->cablesHidden = hidden;
    canvas->refreshCanvas();
    canvas->Refresh(true);
}

void DorvelMainWindow::onClipboard(wxCommandEvent& event) {
    if (canvas == nullptr || instance == nullptr || instance->undoProcessor == nullptr) return;
    UndoProcessor& history = *instance->undoProcessor;
    // The selection is read before a command runs, since a cut removes the selected modules.
    const std::vector<GLObject*> selected = canvas->selection();
    DorvelGroup* shown = canvas->getGroup();
    switch (event.GetId()) {
    case wxID_CUT:
        history.submit(new CutSelectionCommand(shown, selected, instance, CutSelectionCommand::modeCut,
                                               translate("Cut Selection")),
                       true);
        // A cut restarts the count at 0, a copy at 1, and each paste adds one after it is
        // submitted: a copy followed by two pastes leaves 3.
        canvas->pasteCount = 0;
        break;
    case wxID_COPY:
        history.submit(new CutSelectionCommand(shown, selected, instance, CutSelectionCommand::modeCopy,
                                               translate("Copy Selection")),
                       true);
        canvas->pasteCount = 1;
        break;
    case wxID_PASTE:
        history.submit(new PasteSelectionCommand(shown, instance), true);
        ++canvas->pasteCount;
        break;
    case idCopyPaste: {
        // The copy never enters the history: only the paste is undone.
        CutSelectionCommand copy(shown, selected, instance, CutSelectionCommand::modeCopy, translate("Copy Selection"));
        // The copy must run before the paste is submitted, because the paste command is given no
        // selection of its own.
        copy.doCommand();
        canvas->pasteCount = 1;
        history.submit(new PasteSelectionCommand(shown, instance), true);
        break;
    }
    default: return;
    }
    canvas->updateEditMenu();
}

void DorvelMainWindow::onSize(wxSizeEvent& event) {
    if (palette && palette->isOpen() && palette->getContent() != nullptr) palette->getContent()->Layout();
    // Skipping the event lets the window's own size handling, with its sizers, run as well.
    event.Skip();
}

}  // namespace quorel
