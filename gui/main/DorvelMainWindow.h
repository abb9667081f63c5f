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

namespace quorel {

class Drawer;
class DorvelInstance;
class Patchbay;
class QButton;
class QToggleButton;
class QToolBar;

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

    // ---- Parts the handlers and tests reach ---------------------------------------------------
    DorvelInstance* getInstance() const { return instance; }
    Patchbay* getCanvas() const { return canvas; }
    QToolBar* getToolBar() const { return toolBar; }
    QButton* getParentButton() const { return parentButton; }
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
    float lastDiskLoad = -1.0f;

private:
    void construct();
    // The menus and the left part of the tool strip; makes toolBar.
    void buildMenus();
    QButton* addToolButton(int id, const char* text);
    void addToolSpacer(int side);
    // The hidden side windows (the palette pane).
    void createSideWindows();
    void showPlayState();
    void teardown();
    void saveFileHistory();
    void onRefreshTimer(wxTimerEvent& event);
    void onNonGuiIdleTimer(wxTimerEvent& event);
    void onPaletteCommand(wxCommandEvent& event);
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
};

}  // namespace quorel
