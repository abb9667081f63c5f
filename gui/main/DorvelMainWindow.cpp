/*
 * Builds and runs the editor panel of one DorvelInstance: menus and tool strip, patch canvas,
 * status line, timers and the layout file commands. Opening takes two steps, a constructor that
 * sets options and handlers and then buildGUI, which creates the children in an order later steps
 * depend on. Menu, button and accelerator commands arrive through the event table, while timers
 * and idle events feed the instance's listeners and the status line. Window and instance point at
 * each other, so teardown, which runs once, unhooks listeners, timers, the version thread and the
 * canvas in order. Loading a layout follows one path: confirm changes, stop audio, open, then
 * restart audio if it was playing.
 */
#include "gui/main/DorvelMainWindow.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textentry.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <filesystem>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"
#include "devices/ReWireManager.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "engine/PluginHostInterface.h"
#include "engine/UndoProcessor.h"
#include "groups/VersionCheck.h"
#include "gui/canvas/DorvelsTree.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/AboutDialog.h"
#include "gui/main/CommandBase.h"
#include "gui/main/CommandManager.h"
#include "gui/main/GroupCommands.h"
#include "gui/main/MainWindowRules.h"
#include "gui/main/ReplaceCommands.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/prefs/PrefDialog.h"
#include "gui/widgets/Drawer.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaPoolGUI.h"
#include "gui/windows/ReWireDevicesConfigGUI.h"
#include "gui/windows/WindowHelpers.h"
#include "media/Streamer.h"
#include "persistence/DorvelDocument.h"
#include "persistence/XMLSerializer.h"
#include "plugin/DorvelApp.h"
#include "plugin/HostGUITimer.h"
#include "plugin/UserDataFolders.h"
#include "registry/FactoryHooks.h"

namespace quorel {

// The range entries catch every id between their two ends, so the order of the id constants
// matters: an id added inside such a span is routed to that span's handler. The palette and ReWire
// commands are not here because the constructor binds them.
wxBEGIN_EVENT_TABLE(DorvelMainWindow, wxPanel)
    EVT_MENU(wxID_UNDO, DorvelMainWindow::onUndoRedo)
    EVT_MENU(wxID_REDO, DorvelMainWindow::onUndoRedo)
    EVT_MENU(DorvelMainWindow::idPreferences, DorvelMainWindow::onPreferences)
    EVT_MENU(DorvelMainWindow::idParameters, DorvelMainWindow::onParameters)
    EVT_MENU(DorvelMainWindow::idAbout, DorvelMainWindow::onAbout)
    EVT_MENU(DorvelMainWindow::idClearFileHistory, DorvelMainWindow::onClearFileHistory)
    EVT_MENU(DorvelMainWindow::idEnlarge, DorvelMainWindow::onResizeEditor)
    EVT_MENU(DorvelMainWindow::idShrink, DorvelMainWindow::onResizeEditor)
    EVT_MENU(DorvelMainWindow::idPlayToggle, DorvelMainWindow::onPlayButton)
    EVT_MENU(DorvelMainWindow::idPlayKey, DorvelMainWindow::onPlayKey)
    EVT_IDLE(DorvelMainWindow::OnIdle)
    EVT_CLOSE(DorvelMainWindow::onCloseWindow)
    EVT_MENU(DorvelMainWindow::idVersionCheck, DorvelMainWindow::onVersionCheck)
    EVT_MENU(DorvelMainWindow::idNew, DorvelMainWindow::onDocumentCommand)
    EVT_MENU(DorvelMainWindow::idOpen, DorvelMainWindow::onDocumentCommand)
    EVT_MENU(DorvelMainWindow::idSave, DorvelMainWindow::onDocumentCommand)
    EVT_MENU(DorvelMainWindow::idImport, DorvelMainWindow::onDocumentCommand)
    EVT_MENU(DorvelMainWindow::idSaveAs, DorvelMainWindow::onDocumentCommand)
    EVT_MENU(DorvelMainWindow::idSaveCopy, DorvelMainWindow::onDocumentCommand)
    EVT_MENU(DorvelMainWindow::idSetAsDefault, DorvelMainWindow::onDocumentCommand)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, DorvelMainWindow::onRecentFile)
    EVT_MENU(DorvelMainWindow::idMedia, DorvelMainWindow::onToolWindow)
    EVT_MENU(DorvelMainWindow::idGroupManager, DorvelMainWindow::onToolWindow)
    EVT_MENU(DorvelMainWindow::idOSCServer, DorvelMainWindow::onToolWindow)
    EVT_MENU(DorvelMainWindow::idOSCClient, DorvelMainWindow::onToolWindow)
    EVT_MENU(DorvelMainWindow::idOSCMonitor, DorvelMainWindow::onToolWindow)
    EVT_MENU(DorvelMainWindow::idHelpContent, DorvelMainWindow::onHelpContent)
    EVT_MENU(DorvelMainWindow::idScanPlugins, DorvelMainWindow::onRescan)
    EVT_MENU(DorvelMainWindow::idScanGroups, DorvelMainWindow::onRescan)
    EVT_MENU(DorvelMainWindow::idUpdatePluginsAndGroups, DorvelMainWindow::onRescan)
    EVT_MENU(DorvelMainWindow::idResetHistory, DorvelMainWindow::onResetHistory)
    EVT_MENU(DorvelMainWindow::idParent, DorvelMainWindow::onParent)
    EVT_MENU_RANGE(DorvelMainWindow::idDelete, DorvelMainWindow::idSceneParent, DorvelMainWindow::onSceneKey)
    EVT_MENU(DorvelMainWindow::idRename, DorvelMainWindow::onCanvasCommand)
    EVT_MENU_RANGE(DorvelMainWindow::idModeProcessing, DorvelMainWindow::idEditPolyphony,
                   DorvelMainWindow::onCanvasCommand)
    EVT_MENU_RANGE(DorvelMainWindow::idLocateSource, DorvelMainWindow::idGroupSelected,
                   DorvelMainWindow::onCanvasCommand)
    EVT_MENU(DorvelMainWindow::idFind, DorvelMainWindow::onFindHighlight)
    EVT_MENU(DorvelMainWindow::idHideCables, DorvelMainWindow::onHideCables)
    EVT_MENU(wxID_CUT, DorvelMainWindow::onClipboard)
    EVT_MENU(wxID_COPY, DorvelMainWindow::onClipboard)
    EVT_MENU(wxID_PASTE, DorvelMainWindow::onClipboard)
    EVT_MENU(DorvelMainWindow::idCopyPaste, DorvelMainWindow::onClipboard)
    EVT_SIZE(DorvelMainWindow::onSize)
wxEND_EVENT_TABLE()

namespace {

// Milliseconds between two ticks of the non-GUI idle timer, so about ten a second.
constexpr int nonGuiIdlePeriodMs = 100;
// In pixels. Both the canvas height and the minimum height of the status fields use this value, so
// the two stay in agreement.
constexpr int statusLineHeight = 20;

// The translated text is read as UTF-8, so non-ASCII translations survive the conversion to
// wxString.
wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

// Null when there is no instance, no document, or a document of another type; the layout commands
// below treat null as nothing to work on.
DorvelDocument* documentOf(DorvelInstance* instance) {
    return instance != nullptr ? dynamic_cast<DorvelDocument*>(instance->document) : nullptr;
}

// Needs no cast, so it also works for a document that is not a DorvelDocument. The result may be
// null.
DorvelGroup* topGroupOf(DorvelInstance* instance) {
    return instance != nullptr && instance->document != nullptr ? instance->document->getRootGroup() : nullptr;
}

}  // namespace

// One running version check, shared by the worker thread and the GUI thread. It must outlive the
// worker, so it is destroyed only after a join; destroying a std::thread that is still joinable
// would end the program.
struct DorvelMainWindow::VersionCheckTask {
    std::thread worker;
    // Hands the message over: the worker stores true with release order as its last step, and the
    // GUI thread reads it with acquire order before it touches the message.
    std::atomic<bool> done{false};
    std::string message;  // written by the worker before done
};

// The way to get a finished window: the constructor alone leaves the panel without children. As a
// wxWidgets child window the panel is deleted by its parent.
DorvelMainWindow* DorvelMainWindow::open(wxWindow* parent, DorvelInstance* owner, int hostMode) {
    auto* window = new DorvelMainWindow(parent, owner);
    window->buildGUI(hostMode);
    return window;
}

// Starts at the size kept in the instance, so a reopened editor comes back as large as it was
// left; without an instance it is 800 by 600.
DorvelMainWindow::DorvelMainWindow(wxWindow* parent, DorvelInstance* owner)
    : DorvelMainWindow(parent, wxPoint(0, 0),
                       owner != nullptr ? wxSize(owner->editorWidth, owner->editorHeight) : wxSize(800, 600), owner) {}

// Creates no child windows, so canvas, toolBar and the status fields must be tested for null until
// buildGUI has run.
DorvelMainWindow::DorvelMainWindow(wxWindow* parent, const wxPoint& position, const wxSize& size, DorvelInstance* owner)
    : wxPanel(parent, panelId, position, size, wxDEFAULT_FRAME_STYLE, "panel"), instance(owner) {
    // Position -1, -1 with an empty size stands for no placement yet; restoreGeometry replaces it.
    remembered = WindowPlacement{-1.0f, -1.0f, 0.0f, 0.0f};
    shownFlag = false;
    // Read once here: buildMenus uses it to decide on the two resize buttons and restoreGeometry
    // to judge a stored rectangle, so a changed preference takes effect with the next window.
    allowResize = readPreference(pref::mainWindowPluginAllowResize) == 1;
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // Keeps idle events coming to this panel even when the application sends them only to windows
    // that ask for them; OnIdle depends on that.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    applySkinBackground(this);
    // The owner and id are set before buildGUI starts the timer. The two timers have different
    // ids, which is how their events reach different handlers.
    refreshTimer.SetOwner(this, refreshTimerId);
    Bind(wxEVT_TIMER, &DorvelMainWindow::onRefreshTimer, this, refreshTimerId);
    Bind(wxEVT_TIMER, &DorvelMainWindow::onNonGuiIdleTimer, this, nonGuiIdleTimerId);
    Bind(wxEVT_MENU, &DorvelMainWindow::onPaletteCommand, this, idPalette);
    Bind(wxEVT_MENU, &DorvelMainWindow::onReWireDevices, this, idReWireDevices);
    Bind(wxEVT_CHAR_HOOK, &DorvelMainWindow::onCharHook, this);
    // The back pointer. Teardown and the destructor clear it only while it still names this
    // window, so a newer window's entry is left alone.
    if (instance != nullptr) instance->mainWindow = this;
}

// Covers a window deleted by its parent without close() having run; after close() the flag is set
// and teardown is not repeated.
DorvelMainWindow::~DorvelMainWindow() {
    logInfo() << "DorvelMainWindow::~DorvelMainWindow()";
    if (!closed) teardown();
    if (instance != nullptr && instance->mainWindow == this) instance->mainWindow = nullptr;
}

// The order matters: buildMenus creates the tool strip the buttons go into, the strip must have
// its final height before the canvas is sized, and the timers start only when the children they
// lead to exist.
void DorvelMainWindow::buildGUI(int hostMode) {
    logInfo() << "DorvelMainWindow::buildGUI() in";
    installEditingCommands();
    if (hostMode == liveHostMode) {
        liveMode = true;
        logInfo() << "Resize *sigh*";
    }
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    // Creates toolBar, which every addToolButton and addToolSpacer call below uses.
    buildMenus();
    addToolSpacer(2);
    addToolButton(idNew, "New");
    addToolButton(idOpen, "Open");
    addToolButton(idSave, "Save");
    addToolSpacer(10);
    addToolButton(wxID_UNDO, "Undo");
    addToolButton(wxID_REDO, "Redo");
    addToolSpacer(10);
    // Kept because updateParentButton needs it later; the other buttons are reached through their
    // ids alone.
    parentButton = addToolButton(idParent, "Parent");
    addToolSpacer(10);
    addToolButton(idParameters, "Parameters");
    addToolButton(idMedia, "Media");
    addToolButton(idPalette, "Palette");
    addToolSpacer(10);
    playToggle = new QToggleButton(toolBar, idPlayToggle, translated("off"), translated("on"));
    toolBar->addTool(playToggle);
    // Must come before the canvas size is worked out, because the strip's height is subtracted
    // there.
    fitToolStrip(instance != nullptr ? instance->editorWidth : GetSize().x);
    mainSizer->Add(toolBar, 0, wxEXPAND, 0);

    logInfo() << "DorvelMainWindow::buildGUI() new Patchbay in";
    const int editorWidth = instance != nullptr ? instance->editorWidth : GetSize().x;
    const int editorHeight = instance != nullptr ? instance->editorHeight : GetSize().y;
    // The canvas gets what the strip and the status line leave: an editor 600 high with a strip of
    // 24 gives 600 - 20 - 24 = 556.
    const wxSize canvasSize(editorWidth, editorHeight - statusLineHeight - toolBar->GetSize().y);
    canvas = new Patchbay(instance, topGroupOf(instance), this, wxID_ANY, wxPoint(0, 0), canvasSize);
    // Lets the instance reach the canvas; teardown clears this pointer before it deletes the
    // canvas.
    if (instance != nullptr) instance->patchbay = canvas;
    logInfo() << "DorvelMainWindow::buildGUI() new Patchbay out";
    canvas->SetName("Patchbay");
    // The palette pane docks beside the canvas, in the canvas's row.
    canvasRow = new wxBoxSizer(wxHORIZONTAL);
    // Proportion 1 makes the canvas take the width the palette pane does not use.
    canvasRow->Add(canvas, 1, wxEXPAND, 0);
    mainSizer->Add(canvasRow, 1, wxEXPAND, 0);

    auto* statusSizer = new wxBoxSizer(wxHORIZONTAL);
    constexpr int proportions[4] = {3, 1, 1, 2};
    for (size_t i = 0; i < statusTexts.size(); ++i) {
        // A text longer than its field ends in an ellipsis there: the field keeps its share of
        // the line whatever it shows, and draws nothing over its neighbours.
        statusTexts[i] = new StaticText(this, wxID_ANY, wxEmptyString, wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        // The line's own height, whatever its font and text: the resize steps scale only what
        // lies above it, and the canvas was sized for it.
        statusTexts[i]->SetMinSize(wxSize(0, statusLineHeight));
        statusSizer->Add(statusTexts[i], proportions[i], wxEXPAND, 0);
    }
    mainSizer->Add(statusSizer, 0, wxEXPAND, 0);

    createSideWindows();

    CommandManager* commands = CommandManager::instance();
    commands->buildAcceleratorTable();
    SetAcceleratorTable(commands->getAcceleratorTable());

    // Both pacers start from the same clock reading. In statusTickAt the first decides when the
    // loads are measured and the second when the state field returns to Playing or Stopped.
    const double now = monotonicSeconds();
    loadPacer = std::make_unique<ElapsedTime>(ElapsedTime{0.5, now, 0.0, 0.0, 0.0});
    statusHoldPacer = std::make_unique<ElapsedTime>(ElapsedTime{5.0, now, 0.0, 0.0, 0.0});
    statusMessage.clear();
    statusMessagePending = false;

    // Registers only with a timer that is already running. The flag records it, so that teardown
    // removes a listener only if one was added.
    if (HostGUITimer* timer = HostGUITimer::instance(); timer != nullptr && timer->isStarted()) {
        timer->addGuiIdleListener(this);
        registeredForGuiTick = true;
    }

    SetSizer(mainSizer);
    // Shrinks or grows the panel to the sizer's minimum, so it must follow the creation of all the
    // children.
    mainSizer->Fit(this);

    // The preference is user data, so it is clamped before a timer period is derived from it.
    refreshRate = mainWindowRules::clampRefreshRate(
        readPreference(pref::applicationRefreshRate));
    logInfo() << "GUI Refresh in use:" << refreshRate << " Hz.";

    nonGuiIdleTimer = std::make_unique<wxTimer>(this, nonGuiIdleTimerId);
    nonGuiIdleTimer->Start(nonGuiIdlePeriodMs);

    canvas->Refresh(true);
    // Brings the Parent button in line with the group the canvas shows from the start.
    updateParentButton();

    showPlayState();

    refreshPeriodMs = mainWindowRules::refreshPeriodMilliseconds(refreshRate);
    // The toolkit's timers count whole milliseconds.
    refreshTimer.Start(static_cast<int>(std::lround(refreshPeriodMs)));
    // Set last, when the children, pacers and timers above are in place.
    built = true;
    logInfo() << "DorvelMainWindow::buildGUI() out";
}

// Creates the strip, then the four menus. Each is stored in menus under the index given to
// addPullUp; Edit must stay at 1, since updateUndoItems looks it up there.
void DorvelMainWindow::buildMenus() {
    // The menu pull-ups and their buttons take the strip's left part.
    toolBar = new QToolBar(this, wxID_ANY, wxDefaultPosition, wxSize(20, 22));

    auto* file = new wxMenu;
    file->Append(idNew, translated("&New\tCtrl-N"), translated("Create a new dorvel layout"));
    file->Append(idOpen, translated("&Open\tCtrl-O"), translated("Open a dorvel layout"));
    file->Append(idImport, translated("&Import\tCtrl-I"), translated("Import a dorvel layout in current one"));
    // Empty here; loadFileHistory at the end of this method attaches it to the file history, which
    // fills it.
    recentFilesMenu = new wxMenu;
    file->Append(idRecentFiles, translated("Recent files"), recentFilesMenu, "AAA");
    file->AppendSeparator();
    file->Append(idClearFileHistory, translated("Clear File History"));
    file->AppendSeparator();
    file->Append(idSave, translated("&Save\tCtrl-S"), translated("Save layout to file."));
    file->Append(idSaveAs, translated("Save &As\tShift-Ctrl-S"), translated("Save layout to another file."));
    file->Append(idSaveCopy, translated("Save Copy..."), translated("Save copy of layout to file."));
    addPullUp("File", file, 0);

    auto* edit = new wxMenu;
    // These two labels are placeholders: updateUndoItems rewrites both with the name of the step
    // and its accelerator.
    edit->Append(wxID_UNDO, translated("Undo"));
    edit->Append(wxID_REDO, translated("Redo"));
    edit->AppendSeparator();
    edit->Append(wxID_CUT, translated("Cut\tCtrl-X"));
    edit->Append(wxID_COPY, translated("Copy\tCtrl-C"));
    edit->Append(wxID_PASTE, translated("Paste\tCtrl-V"));
    edit->Append(idCopyPaste, translated("Copy+Paste\tCtrl-D"));
    edit->AppendSeparator();
    edit->AppendCheckItem(idHideCables, translated("Hide Cables"));
    edit->AppendSeparator();
    edit->Append(idPreferences, translated("&Preferences"));
    edit->Append(idScanPlugins, translated("&Scan plugins"));
    edit->Append(idScanGroups, translated("Scan &groups"));
    edit->Append(idUpdatePluginsAndGroups, translated("&Update plugins and groups"));
    edit->AppendSeparator();
    edit->Append(idResetHistory, translated("&Reset history"));
    edit->AppendSeparator();
    edit->Append(idSetAsDefault, translated("Set &current patch as default"));
    addPullUp("Edit", edit, 1);
    // The history tells the window of every change; the window rewrites the two items.
    if (instance != nullptr && instance->undoProcessor != nullptr) {
        UndoProcessor* history = instance->undoProcessor;
        // Set only when nobody has chosen one yet. The leading tab belongs to the string, because
        // updateUndoItems appends it to the label as it stands and wxWidgets takes the text after
        // a tab as the accelerator.
        if (history->getRedoAccelerator().empty()) history->setRedoAccelerator("\tCtrl+Shift+Z");
        // The callback captures this, so teardown clears it before the window goes; otherwise a
        // later change in the history would call into a deleted object.
        history->setChangeListener([this] { updateUndoItems(); });
    }
    // The listener fires only on a change, so the first state is written by hand. Without a
    // history this leaves both items disabled.
    updateUndoItems();

    auto* tools = new wxMenu;
    tools->Append(idMedia, translated("MediaPool\tCtrl-E"));
    tools->Append(idParameters, translated("Parameters\tCtrl-P"));
    tools->Append(idPalette, translated("Palette\tCtrl-B"));
    tools->Append(idGroupManager, translated("Group Manager"));
    tools->Append(idReWireDevices, translated("ReWire Devices Config"));
    tools->Append(idOSCServer, translated("OSC Server"));
    tools->Append(idOSCClient, translated("OSC Client"));
    tools->Append(idOSCMonitor, translated("OSC Monitor"));
    // Enabled when the window exists (a ReWire mixer with devices).
    tools->Enable(idReWireDevices, false);
    toolsMenu = tools;
    tools->AppendSeparator();
    tools->Append(idFind, translated("Find/Highlight..."));
    addPullUp("Tools", tools, 2);

    auto* help = new wxMenu;
    help->Append(idHelpContent, translated("&Content"));
    help->Append(idVersionCheck, translated("&Latest version check"));
    help->AppendSeparator();
    help->Append(idAbout, translated("&About Quorel Dorvel"));
    addPullUp("Help", help, 3);

    addToolButton(idDelete, "Delete");
    // The preference was read in the constructor; without it no button sends idShrink or
    // idEnlarge.
    if (allowResize) {
        addToolButton(idShrink, "-");
        addToolButton(idEnlarge, "+");
    }
    loadFileHistory();
}

// The button opens the menu through m_menu, and menus keeps the same pointer for later label
// changes. The index must lie within menus, as it is not checked.
void DorvelMainWindow::addPullUp(const char* name, wxMenu* menu, size_t index) {
    auto* button = new QPullUpButton(toolBar, wxID_ANY, wxDefaultSize, translated(name));
    button->m_menu = menu;
    menus[index] = menu;
    toolBar->addTool(button);
}

// Without a recent-files menu nothing is loaded. The flag set at the end lets saveFileHistory
// write, so a list that was never read cannot replace the stored one with an empty one.
void DorvelMainWindow::loadFileHistory() {
    if (recentFilesMenu == nullptr) return;
    const wxList& registered = fileHistory.GetMenus();
    // UseMenu does not look for duplicates, so a second registration would show each recent file
    // twice.
    if (registered.Find(recentFilesMenu) == nullptr) fileHistory.UseMenu(recentFilesMenu);
    if (HistoryConfiguration* history = defaultHistoryConfiguration()) {
        // Only the local file is named and used, so no system-wide configuration is mixed into the
        // history.
        wxFileConfig config(HistoryConfiguration::appName, HistoryConfiguration::vendorName,
                            wxString::FromUTF8(history->getPath()), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        fileHistory.Load(config);
        fileHistoryLoaded = true;
    }
}

// Builds each label as word, step name and accelerator: with "Move" to undo the item reads "&Undo
// Move" followed by a tab and "Ctrl+Z". With nothing to undo it is the bare word and the item is
// greyed. Runs at each change of the history, and does nothing while the Edit menu does not exist.
void DorvelMainWindow::updateUndoItems() {
    wxMenu* edit = menus[1];
    if (edit == nullptr) return;
    UndoProcessor* history = instance != nullptr ? instance->undoProcessor : nullptr;
    const bool canUndo = history != nullptr && history->canUndo();
    const bool canRedo = history != nullptr && history->canRedo();
    wxString undo = translated("&Undo");
    if (canUndo) undo += " " + wxString::FromUTF8(history->undoName());
    wxString redo = translated("&Redo");
    if (canRedo) redo += " " + wxString::FromUTF8(history->redoName());
    // SetLabel replaces the whole text, accelerator included, so the accelerator has to be added
    // again every time.
    edit->SetLabel(wxID_UNDO, undo + "\tCtrl+Z");
    edit->SetLabel(wxID_REDO, redo + wxString::FromUTF8(history != nullptr ? history->getRedoAccelerator() : ""));
    edit->Enable(wxID_UNDO, canUndo);
    edit->Enable(wxID_REDO, canRedo);
}

// Takes the untranslated text and translates it here. The strip is laid out by addTool; the
// returned pointer is for callers that change the button later.
QButton* DorvelMainWindow::addToolButton(int id, const char* text) {
    auto* button = new QButton(toolBar, id, translated(text), false);
    toolBar->addTool(button);
    return button;
}

// A square gap of side by side pixels. Unlike a button it goes straight into the sizer, so the
// strip has to be resized and laid out again here.
void DorvelMainWindow::addToolSpacer(int side) {
    toolBar->m_sizer->Add(side, side);
    toolBar->SetClientSize(toolBar->m_sizer->ComputeFittingClientSize(toolBar));
    toolBar->Layout();
}

void DorvelMainWindow::fitToolStrip(int width) {
    // The labels' font is wider here than the one the strip's widths were chosen for: the
    // gaps between the controls narrow until the last control (the play toggle) is on screen.
    wxBoxSizer* row = toolBar->m_sizer;
    // The width is measured before each pass, so a strip that already fits keeps its borders. With
    // 800 available, a strip of 830 gets border 1; if it then measures 810 it gets border 0, and
    // the loop ends whether or not that fits. Spacers are passed over because they are not
    // windows.
    for (int border = 1; border >= 0 && row->ComputeFittingClientSize(toolBar).x > width; --border)
        for (wxSizerItem* item : row->GetChildren())
            if (item->IsWindow()) item->SetBorder(border);
    toolBar->SetClientSize(row->ComputeFittingClientSize(toolBar));
    toolBar->Layout();
}

void DorvelMainWindow::onReWireDevices(wxCommandEvent&) {
    if (reWireConfig != nullptr) reWireConfig->toggle();
}

// Brings the toggle and the state field in line with what the device manager reports, without
// starting or stopping anything. A missing manager or instance counts as stopped.
void DorvelMainWindow::showPlayState() {
    DeviceManager* manager = DeviceManager::instance();
    const bool playing = manager != nullptr && instance != nullptr && manager->isPlaying(instance, true);
    if (playToggle != nullptr) playToggle->setDown(playing);
    if (statusTexts[3] == nullptr) return;
    statusTexts[3]->SetLabel(translated(playing ? "Playing" : "Stopped"));
    Refresh();
    Update();
    if (!playing) {
        // Fields 1 and 2 hold the DSP and disk loads, which mean nothing while the audio is
        // stopped.
        for (size_t field : {size_t{1}, size_t{2}}) {
            statusTexts[field]->SetLabel(wxEmptyString);
            Refresh();
            Update();
        }
        // The cleared disk field is written again at the next measurement, the same value too.
        lastDiskLoad = -1.0f;
    }
}

// On showing, reopens the module windows the document has listed; teardown fills that list when it
// closes them. Returns what wxPanel::Show returns, false when the visibility did not change.
bool DorvelMainWindow::Show(bool show) {
    const bool result = wxPanel::Show(show);
    shownFlag = show;
    if (show) {
        if (DorvelDocument* document = documentOf(instance)) {
            std::vector<Dorvel*>& reopen = document->getWindowsToOpen();
            for (Dorvel* module : reopen) {
                // Null entries and modules without this parameter are skipped, since they have no
                // window that could be opened this way.
                Parameter* openUI = module != nullptr ? module->getParameter(Dorvel::idOpenUI) : nullptr;
                if (openUI == nullptr) continue;
                module->setParameterValue(openUI, true);
                module->fireParameterUpdate(openUI, false);
            }
            // Emptied so that showing the panel again does not reopen windows the user has closed
            // in the meantime.
            reopen.clear();
        }
    }
    return result;
}

// Called by the host's GUI timer. The elapsed time is ignored: the pacers compare absolute clock
// readings, so late or missed ticks do not add up to an error.
void DorvelMainWindow::onGuiIdle(double elapsedMilliseconds) {
    (void)elapsedMilliseconds;
    statusTickAt(monotonicSeconds());
}

// One update of the status line. Within a tick an overload notice is written first and a waiting
// message after it, so the message wins; the plain play state comes back only when the hold pacer
// has run out. The time is a parameter, so the method reads no clock itself.
void DorvelMainWindow::statusTickAt(double nowSeconds) {
    // Comes before the closed test, because showing the result may run other events that close
    // this window.
    pollVersionCheck();
    if (closed || !loadPacer || !statusHoldPacer || instance == nullptr) return;
    DeviceManager* manager = DeviceManager::instance();
    const bool playing = manager->isPlaying(instance, false);
    // The order of the tests matters: the load pacer is not advanced while stopped, but it is
    // advanced while offline, where the measurement is merely left out.
    if (playing && mainWindowRules::advancePacer(*loadPacer, nowSeconds) && !instance->isOffline()) {
        std::vector<float> loads;
        manager->getCPULoads(instance, loads, 1);
        if (!loads.empty()) setStatusField(1, wxString::FromUTF8(mainWindowRules::loadText("dsp", loads.front())));
        // Without a running streamer there are no measurements and the disk text stays.
        if (Streamer* streamer = Streamer::existingInstance(); streamer != nullptr && streamer->busyHistorySize() > 0) {
            // From percent to a fraction: 42 becomes 0.42. The field is rewritten only when the
            // value differs from the last one, and -1, which no load equals, forces the next
            // write.
            const auto disk = static_cast<float>(streamer->diskLoad() / 100.0);
            if (disk != lastDiskLoad) {
                lastDiskLoad = disk;
                setStatusField(2, wxString::FromUTF8(mainWindowRules::loadText(translate("disk"), disk)));
            }
        }
        if (manager->takeCPUOverloadFlag(instance)) {
            setStateText(translated("CPU Overload"));
            // Starts the hold again, so that the notice is not replaced by "Playing" further down
            // in this same tick.
            mainWindowRules::restartPacer(*statusHoldPacer, nowSeconds);
        }
    }
    // The flag marks a new message and is cleared once shown, so one message is written once and
    // then kept for the hold time.
    if (statusMessagePending) {
        setStateText(wxString::FromUTF8(statusMessage));
        statusMessagePending = false;
        mainWindowRules::restartPacer(*statusHoldPacer, nowSeconds);
    }
    if (mainWindowRules::advancePacer(*statusHoldPacer, nowSeconds))
        setStateText(translated(manager->isPlaying(instance, false) ? "Playing" : "Stopped"));
}

// The field index must lie within statusTexts. SetLabelText shows an ampersand as it is, and
// Refresh with Update paints at once instead of waiting for the next paint event.
void DorvelMainWindow::setStatusField(size_t field, const wxString& text) {
    if (statusTexts[field] == nullptr) return;
    statusTexts[field]->SetLabelText(text);
    Refresh();
    Update();
}

void DorvelMainWindow::setStateText(const wxString& text) { setStatusField(3, text); }

void DorvelMainWindow::flipPlayToggle() {
    if (playToggle == nullptr) return;
    // A toggle that is held down may still own the mouse. The capture is released before the state
    // changes, so later clicks go to the window under the pointer again.
    if (playToggle->isDown() && playToggle->HasCapture()) playToggle->ReleaseMouse();
    playToggle->setDown(!playToggle->isDown());
    playToggle->Refresh();
}

// Starts the audio when stopped and stops it when playing. A click has already flipped the button,
// so fromButton is true there; for a key or a load the flip is made here.
void DorvelMainWindow::togglePlay(bool fromButton) {
    if (instance == nullptr) return;
    if (!fromButton) flipPlayToggle();
    DeviceManager* manager = DeviceManager::instance();
    bool changed = false;
    if (manager->isPlaying(instance, true)) {
        changed = manager->setPlaying(instance, false);
        if (changed) {
            setStateText(translated("Stopped"));
            setStatusField(1, wxEmptyString);
            setStatusField(2, wxEmptyString);
            lastDiskLoad = -1.0f;
        } else {
            logError() << "toggle, stop failure";
        }
    } else {
        changed = manager->setPlaying(instance, true);
        if (changed)
            setStateText(translated("Playing"));
        else
            logError() << "toggle, play failure";
    }
    // Takes back the flip made above. Example: the key is pressed while stopped, the toggle goes
    // down, setPlaying fails, and the toggle goes up again.
    if (!changed && !fromButton) flipPlayToggle();
}

void DorvelMainWindow::onPlayButton(wxCommandEvent& event) {
    (void)event;
    togglePlay(true);
}

// No button was clicked, so togglePlay has to move the toggle itself.
void DorvelMainWindow::onPlayKey(wxCommandEvent& event) {
    (void)event;
    togglePlay(false);
}

// The menu texts follow through the history's change listener; the canvas is refreshed here, since
// a step may have changed the shown boxes and cables.
void DorvelMainWindow::onUndoRedo(wxCommandEvent& event) {
    UndoProcessor* history = instance != nullptr ? instance->undoProcessor : nullptr;
    if (history == nullptr) return;
    if (event.GetId() == wxID_UNDO)
        history->undo();
    else
        history->redo();
    if (canvas != nullptr) canvas->refreshCanvas();
}

void DorvelMainWindow::onPreferences(wxCommandEvent& event) {
    (void)event;
    showPreferences(this, instance, canvas);
}

void DorvelMainWindow::onParameters(wxCommandEvent& event) {
    (void)event;
    toggleParameterLinksWindow(this, parameterLinks);
}

void DorvelMainWindow::onAbout(wxCommandEvent& event) {
    (void)event;
    AboutDialog dialog(this);
    dialog.ShowModal();
}

// Removing entry 0 until none is left also empties the menu. The stored list changes at the next
// saveFileHistory, which runs after a load or save and at teardown.
void DorvelMainWindow::onClearFileHistory(wxCommandEvent& event) {
    (void)event;
    while (fileHistory.GetCount() > 0) fileHistory.RemoveFileFromHistory(0);
}

// One step larger or smaller. The new size goes to the parent window, the instance, the host and
// last to the panel itself, whose layout then places the children.
void DorvelMainWindow::onResizeEditor(wxCommandEvent& event) {
    wxWindow* host = GetParent();
    if (host == nullptr) return;
    const int statusHeight = statusTexts[0] != nullptr ? statusTexts[0]->GetSize().y : 0;
    const wxSize before = host->GetSize();
    int width = 0, height = 0;
    // False means the step is not allowed; nothing has been changed at this point.
    if (!mainWindowRules::scaledEditorSize(before.x, before.y, statusHeight, event.GetId() == idEnlarge, width, height))
        return;
    // The value -1 keeps the parent's position, so only its size changes.
    host->SetSize(-1, -1, width, height);
    if (instance != nullptr) {
        // Kept in the instance because it outlives the window: preferredSize reports these values
        // and the next window opens with them.
        instance->editorWidth = width;
        instance->editorHeight = height;
    }
    // The host's answer is not awaited: the editor takes the size either way. Inside a host the
    // editor content makes the request the host's size-window call.
    if (hostSizeRequest) hostSizeRequest(width, height);
    SetSize(0, 0, width, height);
    Layout();
}

// Also polls the version check, so its result appears even when no host timer drives statusTickAt.
// Skip passes the event on to other idle handlers.
void DorvelMainWindow::OnIdle(wxIdleEvent& event) {
    pollVersionCheck();
    if (!orphaned && !closed && instance != nullptr) instance->tickGuiIdleListeners();
    event.Skip();
}

WindowPlacement DorvelMainWindow::getWindowRect() const {
    return WindowPlacement{static_cast<float>(getX()), static_cast<float>(getY()), static_cast<float>(getWidth()),
                           static_cast<float>(getHeight())};
}

// Three outcomes: a refused rectangle returns false with nothing changed, a remembered one is only
// stored, and otherwise the editor is resized as well. Only the size is applied; the position is
// used for the display test and kept in remembered.
bool DorvelMainWindow::restoreGeometry(const WindowPlacement& rect) {
    // The display is asked only about a usable rectangle, so odd stored numbers never reach the
    // conversion to int.
    const bool onDisplay = mainWindowRules::isUsableGeometry(rect) &&
                           wxDisplay::GetFromPoint(wxPoint(static_cast<int>(rect.x), static_cast<int>(rect.y))) != wxNOT_FOUND;
    const mainWindowRules::GeometryOutcome outcome =
        mainWindowRules::judgeStoredGeometry(rect, allowResize, onDisplay, GetSize().y);
    if (outcome == mainWindowRules::GeometryOutcome::refused) return false;
    remembered = rect;
    if (outcome == mainWindowRules::GeometryOutcome::remembered) return true;

    const int width = static_cast<int>(rect.width);
    const int height = static_cast<int>(rect.height);
    const int statusHeight = statusTexts[0] != nullptr ? statusTexts[0]->GetSize().y : 0;
    const int stripHeight = toolBar != nullptr ? toolBar->GetSize().y : 0;
    // Read before any resizing: layoutByRatio needs the old height next to the new one.
    const int previousHeight = GetSize().y;
    // The host resizes the view itself: the children are placed by hand, from where they stood.
    const bool byHand = liveMode && canvas != nullptr && toolBar != nullptr && statusTexts[0] != nullptr;
    std::array<wxRect, 4> texts;
    wxRect canvasRect, stripRect;
    if (byHand) {
        // Stops the sizer from moving the children during the SetSize calls below. Their old
        // rectangles are taken now, because the new ones are computed from them.
        SetAutoLayout(false);
        for (size_t i = 0; i < texts.size(); ++i) texts[i] = statusTexts[i]->GetRect();
        canvasRect = canvas->GetRect();
        stripRect = toolBar->GetRect();
    }

    if (wxWindow* host = GetParent()) host->SetSize(width, height);
    if (instance != nullptr) {
        instance->editorWidth = width;
        instance->editorHeight = height;
    }
    if (hostSizeRequest) hostSizeRequest(width, height);
    SetSize(0, 0, width, height);

    if (byHand) {
        const mainWindowRules::HandLayout layout = mainWindowRules::layoutByRatio(
            canvasRect, stripRect, texts, height, previousHeight, statusHeight, stripHeight);
        canvas->SetSize(layout.canvas);
        toolBar->SetSize(layout.toolStrip);
        for (size_t i = 0; i < texts.size(); ++i) statusTexts[i]->SetSize(layout.statusTexts[i]);
    } else {
        Layout();
    }
    return true;
}

void DorvelMainWindow::onPlayToggleKey() { togglePlay(false); }

// Hides the panel first, so nobody sees the children being taken apart. The object stays until its
// parent deletes it, and a second call does nothing.
void DorvelMainWindow::close() {
    if (closed) return;
    Hide();
    shownFlag = false;
    teardown();
}

void DorvelMainWindow::setInformationText(const std::string& text) {
    // Plain text: a module name such as "A & B" is shown as it is, not read as a mnemonic.
    if (statusTexts[0] != nullptr) statusTexts[0]->SetLabelText(wxString::FromUTF8(text));
}

wxSize DorvelMainWindow::preferredSize() const {
    if (instance == nullptr) return GetSize();
    return wxSize(instance->editorWidth, instance->editorHeight);
}

// For a caller with its own idle loop; it does the same as one tick of the refresh timer.
void DorvelMainWindow::idle() {
    if (orphaned || closed || instance == nullptr) return;
    instance->tickGuiIdleListeners();
}

// Cuts the panel off from its instance: the timers stop, the canvas is orphaned, and the idle and
// timer handlers test the flag before they reach the instance's listeners. Repeated calls do
// nothing.
void DorvelMainWindow::markOrphaned() {
    if (orphaned) return;
    orphaned = true;
    refreshTimer.Stop();
    if (nonGuiIdleTimer) nonGuiIdleTimer->Stop();
    if (canvas != nullptr) canvas->orphan();
}

// Undoes buildGUI, once only. The callers from outside go first, then module windows and timers,
// then the side windows and the canvas, so that nothing calls into a part already gone.
void DorvelMainWindow::teardown() {
    if (closed) return;
    // Set before the work starts, so a call that comes back here through an event returns at once.
    closed = true;
    if (instance != nullptr && instance->undoProcessor != nullptr) instance->undoProcessor->setChangeListener(nullptr);
    // Waits for the worker, so closing during a version check can take until the request ends.
    finishVersionCheck();
    if (registeredForGuiTick) {
        if (HostGUITimer* timer = HostGUITimer::existingInstance()) timer->removeGuiIdleListener(this);
        registeredForGuiTick = false;
    }
    // The canvas lets go of its group before that group's module windows are closed.
    if (instance != nullptr && instance->patchbay != nullptr) instance->patchbay->setGroup(nullptr);
    // The windows closed here are noted in the document's list, from which Show reopens them.
    if (DorvelDocument* document = documentOf(instance); document != nullptr && document->getRootGroup() != nullptr)
        document->getRootGroup()->closeWindows(document->getWindowsToOpen());
    refreshTimer.Stop();
    if (nonGuiIdleTimer) {
        nonGuiIdleTimer->Stop();
        nonGuiIdleTimer.reset();
    }
    // statusTickAt tests both pacers and does nothing without them.
    loadPacer.reset();
    statusHoldPacer.reset();
    destroySideWindows();
    saveFileHistory();
    if (canvas != nullptr) {
        if (instance != nullptr && instance->patchbay == canvas) instance->patchbay = nullptr;
        // Deleted now, while the panel still stands: the canvas leaves the instance's listeners
        // and releases its GL objects before anything else of the panel goes.
        delete canvas;
        canvas = nullptr;
    }
    if (instance != nullptr && instance->mainWindow == this) instance->mainWindow = nullptr;
}

// Writes the list to the same file loadFileHistory reads. It does nothing unless that load has
// taken place.
void DorvelMainWindow::saveFileHistory() {
    if (!fileHistoryLoaded) return;
    HistoryConfiguration* history = defaultHistoryConfiguration();
    if (history == nullptr) return;
    wxFileConfig config(HistoryConfiguration::appName, HistoryConfiguration::vendorName,
                        wxString::FromUTF8(history->getPath()), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    fileHistory.Save(config);
    // Writes the file to disk here, not at some later time.
    config.Flush();
}

void DorvelMainWindow::onRefreshTimer(wxTimerEvent& event) {
    (void)event;
    if (orphaned || closed || instance == nullptr) return;
    instance->tickGuiIdleListeners();
}

// Serves a separate group of listeners at its own fixed pace, independent of the refresh rate in
// the preferences.
void DorvelMainWindow::onNonGuiIdleTimer(wxTimerEvent& event) {
    (void)event;
    if (orphaned || closed || instance == nullptr) return;
    instance->notifyNonGuiIdleListeners();
}

void DorvelMainWindow::onPaletteCommand(wxCommandEvent& event) {
    (void)event;
    if (palette) palette->toggle();
}

void DorvelMainWindow::onCharHook(wxKeyEvent& event) {
    // The toolkit looks keys up in the accelerator tables of the focused window's parents
    // before the focused window sees them: a text field keeps its typing and editing keys.
    // The field is the window the key came to: inside a host on the same toolkit, the toolkit's
    // own record of the focus may still name the button clicked before the field.
    textKeyPending = dynamic_cast<wxTextEntry*>(event.GetEventObject()) != nullptr &&
                     CommandManager::textFieldKeepsKey(event.GetKeyCode(), event.GetModifiers());
    // Runs once the present key has been dealt with, so the flag covers this key alone and a later
    // accelerator works again.
    if (textKeyPending) CallAfter([this] { textKeyPending = false; });
    // Without this the key would end here and reach neither the accelerators nor the focused
    // field.
    event.Skip();
}

bool DorvelMainWindow::ProcessEvent(wxEvent& event) {
    // An accelerator's command has no event object; menus and buttons set theirs.
    const wxEventType type = event.GetEventType();
    // Returning false reports the command as not handled, so the toolkit passes the key on to the
    // text field. For example Ctrl-C in a field then copies text rather than modules, provided the
    // field keeps that key.
    if (textKeyPending && event.GetEventObject() == nullptr && (type == wxEVT_MENU || type == wxEVT_BUTTON)) return false;
    return wxPanel::ProcessEvent(event);
}

// ---- Version check -------------------------------------------------------------------------------

void DorvelMainWindow::startVersionCheck() {
    // One check at a time: a second request while one is running is ignored.
    if (versionCheck != nullptr) return;
    versionCheck = std::make_unique<VersionCheckTask>();
    // The thread gets a plain pointer and its own copy of the address and never touches the
    // window. The pointer stays valid because both places that reset versionCheck join the thread
    // first.
    VersionCheckTask* task = versionCheck.get();
    const std::string url = versionCheckURL();
    task->worker = std::thread([task, url] {
        task->message = runVersionCheck(url);
        task->done.store(true, std::memory_order_release);
    });
}

// Called on the GUI thread from the idle paths; returns true only in the call that ends a check.
// The join hardly waits, because done is stored as the worker's last step.
bool DorvelMainWindow::pollVersionCheck() {
    if (versionCheck == nullptr || !versionCheck->done.load(std::memory_order_acquire)) return false;
    versionCheck->worker.join();
    // The message is moved out and the task removed before anything is shown: if the message box
    // runs idle events, this method is entered again and must find no task to join twice.
    const std::string message = std::move(versionCheck->message);
    versionCheck.reset();
    // An empty message ends the check silently.
    if (!message.empty()) showMessage(message, MessageInformation);
    return true;
}

// For teardown: waits for the worker and drops its message.
void DorvelMainWindow::finishVersionCheck() {
    // The request is bounded by its time-outs; nobody is told any more.
    if (versionCheck == nullptr) return;
    versionCheck->worker.join();
    versionCheck.reset();
}

void DorvelMainWindow::onVersionCheck(wxCommandEvent& event) {
    (void)event;
    startVersionCheck();
}

// ---- Layout documents ----------------------------------------------------------------------------

namespace {

constexpr const char* layoutExtension = ".dorvel";
constexpr const char* saveFailedText = "Saving of layout failed, destination is read-only?";

// The overload with an error code makes a missing or unreadable path count as no folder instead of
// throwing.
bool isFolderPath(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The file functions below receive paths in this form; dialogs and the history supply UTF-8.
std::string nativePath(const std::string& path) {
    std::string native;
    toNativeString(path, native);
    return native;
}

}  // namespace

// Kind 0 is for layouts and kind 2 for groups; other kinds get neither folder nor filter. The
// chosen path is returned in path, and false means cancelled.
bool DorvelMainWindow::showFileDialog(int kind, bool forSave, std::string& path, const std::string& proposedName) {
    FileDialogRequest request;
    request.kind = kind;
    request.forSave = forSave;
    request.proposedName = proposedName;
    if (kind == 0) {
        // Starts in the folder used last, or in the layouts folder below the base directory when
        // that one is gone.
        request.folder = readPreferenceText(pref::applicationDorvelDir);
        if (!isFolderPath(request.folder)) request.folder = readPreferenceText(pref::applicationBaseDir) + "/layouts";
        request.filter = "Dorvel files (*.dorvel)|*.dorvel";
    } else if (kind == 2) {
        DorvelApp* app = currentDorvelApp();
        if (app != nullptr && !app->userDataFolders.empty() && !app->userDataFolders[0].empty())
            request.folder = app->userDataFolders[0] + "/groups";
        request.filter = translate("Dorvel groups (*.dgrp)|*.dgrp");
    }
    // A folder that does not exist is dropped, which leaves the starting place to the dialog.
    if (!isFolderPath(request.folder)) request.folder.clear();

    bool chosen = false;
    // An installed chooser takes the place of the toolkit's dialog and gets the same request.
    if (fileChooser) {
        chosen = fileChooser(request, path);
    } else {
        const long style = forSave ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_DEFAULT_STYLE;
        wxFileDialog dialog(this, translated("Select a file"), wxString::FromUTF8(request.folder),
                            wxString::FromUTF8(proposedName), wxString::FromUTF8(request.filter), style,
                            wxDefaultPosition, wxDefaultSize, "filedlg");
        chosen = dialog.ShowModal() == wxID_OK;
        if (chosen) path = dialog.GetPath().utf8_string();
    }
    if (!chosen) {
        // After a cancel the caller never sees a leftover path, such as the file name saveCurrent
        // passes in.
        path.clear();
        return false;
    }
    // Remembers the folder for the next layout dialog: choosing /songs/a.dorvel stores /songs.
    if (kind == 0) writeConfigString(pref::applicationDorvelDir.name, std::filesystem::path(path).parent_path().string());
    return true;
}

// The name is compared with the translated word, the same one newLayout gives the document. No
// document counts as untitled too, so once this returns false the document is known to exist.
bool DorvelMainWindow::isUntitled() const {
    DorvelDocument* document = documentOf(instance);
    return document == nullptr || wxString::FromUTF8(document->getFileName()) == translated("Untitled");
}

// True means the caller may replace the patch: nothing was modified, the user chose No, or the
// save worked. Cancel and a failed or abandoned save give false.
bool DorvelMainWindow::confirmDiscardChanges() {
    if (readPreference(pref::applicationNeverAskAboutChanges) == 1) {
        logInfo() << "neverAskAboutChanges is ON";
        return true;
    }
    DorvelDocument* document = documentOf(instance);
    // A document that is not null implies an instance, so modified can be read without another
    // test.
    if (document == nullptr || instance->modified.load() != 1) return true;
    const bool untitled = isUntitled();
    wxMessageDialog prompt(this, translated("Save changes to ") + wxString::FromUTF8(document->getFileName()),
                           "Quorel Dorvel", wxYES_NO | wxCANCEL | wxICON_QUESTION);
    switch (prompt.ShowModal()) {
        case wxID_CANCEL:
            return false;
        case wxID_NO:
            instance->modified.store(0);
            return true;
        case wxID_YES:
            // A patch that could not be written is not discarded.
            return untitled ? saveAs(false) : saveCurrent();
        default:
            return true;
    }
}

// Returns whether the audio was playing, which the caller hands to restartAfterLoad. The toggle
// follows, because togglePlay is told that no button was clicked.
bool DorvelMainWindow::stopForLoad(const char* logText) {
    DeviceManager* manager = DeviceManager::instance();
    if (instance == nullptr || !manager->isPlaying(instance, true)) return false;
    logInfo() << logText;
    togglePlay(false);
    return true;
}

// Restarts only when the audio ran before the load and the auto-process preference is not 0;
// otherwise the new patch stays stopped.
void DorvelMainWindow::restartAfterLoad(bool wasPlaying, const char* logText) {
    if (!wasPlaying || readPreference(pref::pluginAutoProcess) == 0) return;
    logInfo() << logText;
    togglePlay(false);
}

// Asks first and stops the audio only after consent, so a cancel leaves the playing patch
// undisturbed.
void DorvelMainWindow::newLayout() {
    DorvelDocument* document = documentOf(instance);
    if (document == nullptr || !confirmDiscardChanges()) return;
    const bool wasPlaying = stopForLoad("onNew Processing is on, so stopping audio");
    std::string path;
    DorvelDocument::findDefaultLayout(path, true);
    // isUntitled compares with this same word, so the first save of the new layout asks for a file
    // name.
    const std::string untitled = translate("Untitled");
    if (!document->openDocument(path, &untitled)) logError() << "onNew default:" << path << " not found!";
    restartAfterLoad(wasPlaying, "onNew Processing at startup is on, so starting audio");
}

void DorvelMainWindow::openLayout() {
    if (documentOf(instance) == nullptr || !confirmDiscardChanges()) return;
    std::string path;
    if (!showFileDialog(0, false, path, "New Document")) return;
    openFile(nativePath(path));
}

// Does not ask about unsaved changes: openLayout and onRecentFile do that before they call. The
// audio is restarted after a refused file as well, since the old patch is still there.
void DorvelMainWindow::openFile(const std::string& path) {
    DorvelDocument* document = documentOf(instance);
    if (document == nullptr) return;
    // Tested before the audio is stopped, so a missing file causes no interruption.
    if (!pathExists(path)) {
        showMessage(translate("The specified file cannot be found"), MessageError);
        return;
    }
    const bool wasPlaying = stopForLoad("openFile Processing is on, so stopping audio");
    // A file the reader refuses leaves the patch as it was; the user is told why.
    if (document->openDocument(path, nullptr))
        rememberRecentFile(path);
    else if (!document->getOpenRefusal().empty())
        showMessage(translate("Cannot open the layout") + " " + path + "\n" + document->getOpenRefusal(), MessageError);
    restartAfterLoad(wasPlaying, "openFile Processing at startup is on, so starting audio");
}

// A saved layout proposes its name without extension, so song.dorvel gives song. An untitled one
// proposes the shown group's name with the extension, so a group called Main gives Main.dorvel, or
// the word for untitled when there is no name.
std::string DorvelMainWindow::proposedSaveName() const {
    if (!isUntitled()) {
        const std::string stem = std::filesystem::path(documentOf(instance)->getFileName()).stem().string();
        return stem.empty() ? documentOf(instance)->getFileName() : stem;
    }
    DorvelGroup* shown = canvas != nullptr ? canvas->getGroup() : nullptr;
    std::string name = shown != nullptr ? shown->getName() : std::string();
    if (name.empty()) name = translate("Untitled");
    return name + layoutExtension;
}

// Turns song into song.dorvel; a path that already contains the extension is returned unchanged.
std::string DorvelMainWindow::withLayoutExtension(const std::string& path) {
    return path.find(layoutExtension) == std::string::npos ? path + layoutExtension : path;
}

// An untitled layout asks for a file first. Returns true only when the file was written, which
// confirmDiscardChanges relies on before a patch is replaced.
bool DorvelMainWindow::saveCurrent() {
    DorvelDocument* document = documentOf(instance);
    if (document == nullptr) return false;
    std::string path = document->getFileName();
    if (isUntitled()) {
        if (!showFileDialog(0, true, path, proposedSaveName())) return false;
        path = withLayoutExtension(path);
    }
    return saveLayout(nativePath(path));
}

// With copy set, the file is written through saveCopy and the document is not made to adopt it.
// False covers a cancelled dialog as well as a failed write.
bool DorvelMainWindow::saveAs(bool copy) {
    if (canvas == nullptr || documentOf(instance) == nullptr) return false;
    std::string path;
    if (!showFileDialog(0, true, path, proposedSaveName())) return false;
    // Possible when an installed chooser reports success without filling in a path.
    if (path.empty()) {
        showMessage(translate("Save as...") + "\n" + translate("Invalid file name"), MessageError);
        return false;
    }
    path = nativePath(withLayoutExtension(path));
    return copy ? saveCopy(path) : saveLayout(path);
}

// The one place where layouts are written and a failure is reported, so callers show no message of
// their own. adopt is true for a normal save and false for a copy and for the default layout.
bool DorvelMainWindow::writeLayout(const std::string& path, bool adopt) {
    DorvelDocument* document = documentOf(instance);
    if (document == nullptr) return false;
    if (!document->saveDocument(nativePath(path), saveGeometry(), adopt, adopt, false, false)) {
        showMessage(saveFailedText, MessageError);
        return false;
    }
    return true;
}

bool DorvelMainWindow::saveLayout(const std::string& path) {
    // A file that could not be written does not get into the recent files.
    if (!writeLayout(path, true)) return false;
    rememberRecentFile(path);
    return true;
}

bool DorvelMainWindow::saveCopy(const std::string& path) { return writeLayout(path, false); }

// Adds the file's contents to the present patch instead of replacing it, so nobody is asked about
// unsaved changes. The merge is submitted as a command to the history, so it can be undone.
void DorvelMainWindow::importLayout() {
    if (instance == nullptr || instance->undoProcessor == nullptr) return;
    std::string path;
    if (!showFileDialog(0, false, path, "New Document")) return;
    path = nativePath(path);
    if (!pathExists(path)) return;
    DorvelGroup* group = loadFileForInsert(path, instance);
    if (group == nullptr) return;
    instance->undoProcessor->submit(new MergeGroupCommand(group, instance));
}

// Writes the current patch over the default layout file as a copy, without an entry in the recent
// files.
void DorvelMainWindow::setAsDefault() {
    DorvelDocument* document = documentOf(instance);
    if (canvas == nullptr || document == nullptr) return;
    std::string path;
    DorvelDocument::findDefaultLayout(path, false);
    writeLayout(path, false);
}

// A file already in the list moves to the top instead of appearing twice. The list is written at
// once, so it does not depend on an orderly close.
void DorvelMainWindow::rememberRecentFile(const std::string& path) {
    fileHistory.AddFileToHistory(wxString::FromUTF8(path));
    saveFileHistory();
}

void DorvelMainWindow::onDocumentCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case idNew: newLayout(); break;
        case idOpen: openLayout(); break;
        case idSave: saveCurrent(); break;
        case idImport: importLayout(); break;
        case idSaveAs:
        case idSaveCopy:
            // Nothing saved: the command goes on to whoever else handles it.
            if (!saveAs(event.GetId() == idSaveCopy)) event.Skip();
            break;
        case idSetAsDefault: setAsDefault(); break;
        default: event.Skip(); break;
    }
}

void DorvelMainWindow::onRecentFile(wxCommandEvent& event) {
    // The menu ids follow one another, so the third recent file, wxID_FILE1 + 2, gives index 2.
    const size_t index = static_cast<size_t>(event.GetId() - wxID_FILE1);
    if (index >= fileHistory.GetCount()) return;
    // Copied before the question: answering Yes can save a file and put it at the top of the list,
    // after which the same index would name another file.
    const std::string path = fileHistory.GetHistoryFile(index).utf8_string();
    if (!confirmDiscardChanges()) return;
    openFile(nativePath(path));
}

// Takes the panel apart but does not destroy it; the parent still owns the object.
void DorvelMainWindow::onCloseWindow(wxCloseEvent& event) {
    (void)event;
    close();
}

}  // namespace quorel
