#pragma once
// The editor of one engine instance: a panel that fills the window it is built on (the host's
// editor window, or a test frame), with the tool strip on top, the patch canvas with the palette
// pane beside it, and a four-field status line. Built by buildGUI right after construction;
// torn down exactly once, by close() or, failing that, the destructor.
//
// While it exists the instance's mainWindow and patchbay point to it and its canvas. Three beats
// drive it, all on the GUI thread: the process-wide GUI tick (onGuiIdle), the refresh timer that
// ticks the instance's GUI listeners (the canvas among them) at "Application.refreshRate", and a
// 100 ms timer for the instance's non-GUI idle listeners. A host that cannot run the toolkit's
// timers drives the same work through idle(). Once orphaned (the host's window is gone) the
// window stops its timers and makes no GL calls until it is torn down.

#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/DorvelGUI.h"
#include "core/GuiIdleListener.h"
#include "core/IdleListenerList.h"
#include "engine/EditorInterfaces.h"

class StaticText;
class wxBoxSizer;
class wxFrame;

namespace quorel {

class Drawer;
class DorvelInstance;
class Patchbay;
class QButton;
class QToggleButton;
class QToolBar;
class MediaPoolGUI;
class ParameterPoolGUI;
class ReWireDevicesConfigGUI;

class DorvelMainWindow : public wxPanel, public GuiIdleListener, public DorvelGUI, public MainWindowInterface {
public:
    static constexpr int panelId = 1005;
    static constexpr int nonGuiIdleTimerId = 1022;
    static constexpr int refreshTimerId = 1023;
    static constexpr int liveHostMode = 11;  // buildGUI's host mode for a host that resizes the view itself
    static constexpr int paletteWidth = 265;
    static constexpr int paletteHeight = 460;

    // Command ids of the tool strip (shared with the menus and the key table).
    enum CommandId {
        idNew = 1002,
        idOpen = 1003,
        idSave = 1004,
        idPlayToggle = 1008,
        idMedia = 1009,
        idParameters = 1010,
        idPalette = 1011,
        idParent = 1020,
        idPlayKey = 1030,
        idSaveAs = 1005,
        idSetAsDefault = 1006,
        idRecentFiles = 1007,
        idHelpContent = 1012,
        idAbout = 1013,
        idPreferences = 1015,
        idScanPlugins = 1016,
        idVersionCheck = 1017,
        idResetHistory = 1018,
        idImport = 1019,
        idGroupManager = 1021,
        idReWireDevices = 1024,
        idOSCServer = 1027,
        idCopyPaste = 1028,
        idScanGroups = 1029,
        idOSCClient = 1033,
        idDelete = 1034,
        idSelectAll = 1035,
        idSceneLeft = 1036,
        idSceneRight = 1037,
        idSceneUp = 1038,
        idSceneDown = 1039,
        idSceneZoomIn = 1040,
        idSceneZoomOut = 1041,
        idSceneHome = 1042,
        idUnselectAll = 1043,
        idSceneParent = 1044,
        idRename = 1045,
        idFind = 1046,
        idUpdatePluginsAndGroups = 1047,
        idClearFileHistory = 1048,
        idOSCMonitor = 1049,
        idSaveCopy = 1050,
        idModeProcessing = 1059,
        idModeMute = 1060,
        idModeBypass = 1061,
        idGroupProperties = 1062,
        idGroupParameters = 1063,
        idMonitoring = 1064,
        idEditPolyphony = 1065,
        idLocateSource = 1069,
        idLocateTarget = 1070,
        idGroupSelected = 1071,
        idHideCables = 1072,
        idEnlarge = 1073,
        idShrink = 1074,
    };

    // The editor on a parent window the embedding hands over: constructed and built.
    static DorvelMainWindow* open(wxWindow* parent, DorvelInstance* instance, int hostMode = -1);

    // The panel only, sized to the instance's editor size; the content comes from buildGUI.
    DorvelMainWindow(wxWindow* parent, DorvelInstance* instance);
    DorvelMainWindow(wxWindow* parent, const wxPoint& position, const wxSize& size, DorvelInstance* instance);
    ~DorvelMainWindow() override;
    DorvelMainWindow(const DorvelMainWindow&) = delete;
    DorvelMainWindow& operator=(const DorvelMainWindow&) = delete;

    // Once, right after construction, with the panel already stored as the instance's main
    // window (the constructor does it). hostMode liveHostMode: the host resizes the view itself.
    void buildGUI(int hostMode = -1);

    // Showing reopens the module windows that were open when the editor last closed.
    bool Show(bool show = true) override;
    bool AcceptsFocus() const override { return true; }

    // The host-parameter exchange of a plug-in panel: nothing to do here.
    void onHostParameterChanged(int index, float value) {
        (void)index;
        (void)value;
    }
    float getHostParameterValue(int index) {
        (void)index;
        return 0.0f;
    }

    // The process-wide GUI tick (status line).
    void onGuiIdle(double elapsedMilliseconds) override;
    // The same tick at a given clock time (seconds): loads every 0.5 s while playing, a posted
    // statusMessage at once, "Playing"/"Stopped" again 5 s after a notice.
    void statusTickAt(double nowSeconds);
    // Starts or stops processing. fromButton: the strip's toggle has changed itself already;
    // otherwise the toggle is flipped here, and flipped back when the change is refused.
    void togglePlay(bool fromButton);

    // ---- DorvelGUI ---------------------------------------------------------------------------
    int getWidth() const override { return GetSize().x; }
    int getHeight() const override { return GetSize().y; }
    int getX() const override { return GetPosition().x; }
    int getY() const override { return GetPosition().y; }
    bool isShown() const override { return IsShown(); }
    WindowPlacement getWindowRect() const override;
    // Takes a layout's stored editor geometry (see the rules); false when refused.
    bool restoreGeometry(const WindowPlacement& rect) override;

    // ---- MainWindowInterface -----------------------------------------------------------------
    void onPlayToggleKey() override;
    // Hides the panel and tears the editor down; once.
    void close() override;
    WindowPlacement getWindowPlacement() override { return getWindowRect(); }
    wxWindow* getParentWindow() override { return this; }
    void setInformationText(const std::string& text) override;
    void postStatusMessage(const std::string& text) override {
        statusMessage = text;
        statusMessagePending = true;
    }

    // ---- Embedding ---------------------------------------------------------------------------
    // The size the editor wants its window to have (the instance's editor size), in window units.
    wxSize preferredSize() const;
    // The host's idle call: ticks the instance's GUI listeners (paced to 60 a second by the
    // ticker itself) and its non-GUI ones; nothing once orphaned or torn down.
    void idle();
    // The host's window is gone: timers stop and the canvas makes no more GL calls.
    void markOrphaned();
    bool isOrphaned() const { return orphaned; }
    bool isClosed() const { return closed; }
    // Asked when a stored geometry resizes the editor: the host's size-window request.
    std::function<void(int width, int height)> hostSizeRequest;

    // ---- Layout documents ----------------------------------------------------------------------
    // What the file dialog is asked for: kind 0 layouts, 2 groups, other kinds no folder and no
    // filter.
    struct FileDialogRequest {
        int kind = 0;
        bool forSave = false;
        std::string folder;  // empty: the toolkit's choice
        std::string proposedName;
        std::string filter;
    };
    // Stands in for the modal file dialog when set (tests): true with the chosen path.
    std::function<bool(const FileDialogRequest& request, std::string& path)> fileChooser;
    // True when the user chose a file (path set, UTF-8); a chosen layout's folder becomes the
    // dialog's next start folder.
    bool showFileDialog(int kind, bool forSave, std::string& path, const std::string& proposedName);
    // The save-changes prompt: false when the calling operation is to stop (Cancel, or a save
    // that failed or was cancelled).
    bool confirmDiscardChanges();
    // Processing is stopped around the load and restarted after it when it ran and
    // "Plugin.autoProcess" is on. A missing file is reported and changes nothing.
    void openFile(const std::string& path);
    // Writes the layout, takes the path as the document's and remembers it in the recent files;
    // false (reported) when writing failed.
    bool saveLayout(const std::string& path);
    // Writes a copy: the document keeps its path and modified flag.
    bool saveCopy(const std::string& path);
    // The name the save dialog proposes.
    std::string proposedSaveName() const;
    // Adds ".dorvel" to a chosen name that has it nowhere.
    static std::string withLayoutExtension(const std::string& path);
    void newLayout();
    void openLayout();
    // False when nothing was saved (cancelled, refused, or writing failed).
    bool saveCurrent();
    bool saveAs(bool copy);
    void importLayout();
    void setAsDefault();

    // ---- Version check -------------------------------------------------------------------------
    // Starts the request on a worker thread (one at a time); the answer is shown on the GUI
    // thread by the next status tick or idle event.
    void startVersionCheck();
    bool versionCheckRunning() const { return versionCheck != nullptr; }
    // Shows the answer once the worker is done; true when it was.
    bool pollVersionCheck();

    // ---- Side windows --------------------------------------------------------------------------
    // The window a Tools command shows and hides (idMedia, idGroupManager, idReWireDevices,
    // idOSCServer, idOSCClient, idOSCMonitor); null when it does not exist.
    wxFrame* getSideWindow(int commandId) const;
    // Shows a hidden window above the others, hides a shown one.
    static void toggleWindow(wxWindow* window);
    // Stands in for the find dialog when set (tests): true with the text on OK.
    std::function<bool(std::string& text)> askFindText;
    // The help page the Help menu opens (a file in the resource folder).
    static std::string helpPagePath();

    // ---- Parts the handlers and tests reach ---------------------------------------------------
    DorvelInstance* getInstance() const { return instance; }
    Patchbay* getCanvas() const { return canvas; }
    QToolBar* getToolBar() const { return toolBar; }
    ReWireDevicesConfigGUI* getReWireConfig() const { return reWireConfig; }
    wxMenu* getToolsMenu() const { return toolsMenu; }
    // The strip's pull-up menus in order: File, Edit, Tools, Help.
    wxMenu* getMenu(size_t index) const { return menus.at(index); }
    wxMenu* getRecentFilesMenu() const { return recentFilesMenu; }
    // Rewrites and enables the Edit menu's Undo and Redo items from the instance's history.
    void updateUndoItems();
    QButton* getParentButton() const { return parentButton; }
    // "Parent" is enabled exactly while the canvas shows a group that has a parent group.
    void updateParentButton();
    MediaPoolGUI* getMediaPoolWindow() const { return mediaPoolWindow; }
    QToggleButton* getPlayToggle() const { return playToggle; }
    StaticText* getStatusText(int field) const { return statusTexts.at(static_cast<size_t>(field)); }
    Drawer* getPalette() const { return palette.get(); }
    wxTimer* getNonGuiIdleTimer() const { return nonGuiIdleTimer.get(); }
    const wxTimer& getRefreshTimer() const { return refreshTimer; }
    int getRefreshRate() const { return refreshRate; }
    float getRefreshPeriodMilliseconds() const { return refreshPeriodMs; }
    bool isLiveHostMode() const { return liveMode; }
    bool resizeAllowed() const { return allowResize; }
    const ElapsedTime* getLoadPacer() const { return loadPacer.get(); }
    const ElapsedTime* getStatusHoldPacer() const { return statusHoldPacer.get(); }

    wxFileHistory fileHistory{9, 5051};
    // Set by whoever loads the file history: an unloaded history is never written over the
    // stored one.
    bool fileHistoryLoaded = false;
    std::string statusMessage;
    bool statusMessagePending = false;
    // The "ReWire Devices" window, made hidden with the side windows when ReWire has devices.
    ReWireDevicesConfigGUI* reWireConfig = nullptr;
    wxMenu* toolsMenu = nullptr;
    float lastDiskLoad = -1.0f;

private:
    void construct();
    // The menus and the left part of the tool strip; makes toolBar.
    void buildMenus();
    QButton* addToolButton(int id, const char* text);
    void addToolSpacer(int side);
    // Narrows the strip's gaps while it is wider than the editor's width.
    void fitToolStrip(int width);
    // The hidden side windows (the palette pane).
    void createSideWindows();
    void showPlayState();
    void setStateText(const wxString& text);
    void setStatusField(size_t field, const wxString& text);
    void flipPlayToggle();
    void onPlayButton(wxCommandEvent& event);
    void onPlayKey(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);
    void addPullUp(const char* name, wxMenu* menu, size_t index);
    void loadFileHistory();
    void onUndoRedo(wxCommandEvent& event);
    void onReWireDevices(wxCommandEvent& event);
    void onPreferences(wxCommandEvent& event);
    void onParameters(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onClearFileHistory(wxCommandEvent& event);
    void onResizeEditor(wxCommandEvent& event);
    void onVersionCheck(wxCommandEvent& event);
    void finishVersionCheck();
    void onDocumentCommand(wxCommandEvent& event);
    void onRecentFile(wxCommandEvent& event);
    void onCloseWindow(wxCloseEvent& event);
    bool isUntitled() const;
    void rememberRecentFile(const std::string& path);
    // Stops processing before a load; true when it ran.
    bool stopForLoad(const char* logText);
    void restartAfterLoad(bool wasPlaying, const char* logText);
    // adopt: the document takes the path and its modified mark is cleared (on success only).
    bool writeLayout(const std::string& path, bool adopt);
    void teardown();
    void saveFileHistory();
    void onRefreshTimer(wxTimerEvent& event);
    void onNonGuiIdleTimer(wxTimerEvent& event);
    void onPaletteCommand(wxCommandEvent& event);
    void onToolWindow(wxCommandEvent& event);
    void onHelpContent(wxCommandEvent& event);
    void onRescan(wxCommandEvent& event);
    void onResetHistory(wxCommandEvent& event);
    void onParent(wxCommandEvent& event);
    void onSceneKey(wxCommandEvent& event);
    void onCanvasCommand(wxCommandEvent& event);
    void onFindHighlight(wxCommandEvent& event);
    void onHideCables(wxCommandEvent& event);
    void onClipboard(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);
    void destroySideWindows();
    void onCharHook(wxKeyEvent& event);
    // Accelerator commands of a key a focused text field keeps go unhandled, so the key
    // reaches the field.
    bool ProcessEvent(wxEvent& event) override;

    DorvelInstance* instance;  // not owned
    QButton* parentButton = nullptr;
    QToolBar* toolBar = nullptr;
    QToggleButton* playToggle = nullptr;
    Patchbay* canvas = nullptr;
    std::array<StaticText*, 4> statusTexts{};
    std::array<wxMenu*, 4> menus{};  // owned by their pull-up buttons
    wxMenu* recentFilesMenu = nullptr;
    ParameterPoolGUI* parameterLinks = nullptr;
    wxFrame* groupManagerWindow = nullptr;
    MediaPoolGUI* mediaPoolWindow = nullptr;  // created hidden with the interface, deleted at teardown
    wxFrame* oscClientWindow = nullptr;
    wxFrame* oscServerWindow = nullptr;
    wxFrame* oscMonitorWindow = nullptr;
    struct VersionCheckTask;
    std::unique_ptr<VersionCheckTask> versionCheck;
    wxBoxSizer* canvasRow = nullptr;
    std::unique_ptr<ElapsedTime> loadPacer;
    std::unique_ptr<ElapsedTime> statusHoldPacer;
    std::unique_ptr<wxTimer> nonGuiIdleTimer;
    wxTimer refreshTimer;
    std::unique_ptr<Drawer> palette;
    int refreshRate = 0;
    float refreshPeriodMs = 0.0f;
    bool built = false;
    bool closed = false;
    bool orphaned = false;
    bool liveMode = false;
    bool allowResize = true;
    bool registeredForGuiTick = false;
    // The key being pressed belongs to a focused text field (see onCharHook).
    bool textKeyPending = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
