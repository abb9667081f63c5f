#include "gui/main/DorvelMainWindow.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textentry.h>

#include <cmath>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/PreferenceKeys.h"
#include "engine/Preferences.h"
#include "gui/canvas/DorvelsTree.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/CommandManager.h"
#include "gui/main/MainWindowRules.h"
#include "gui/main/ReplaceCommands.h"
#include "gui/widgets/Drawer.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/WindowHelpers.h"
#include "persistence/DorvelDocument.h"
#include "plugin/HostGUITimer.h"
#include "plugin/UserDataFolders.h"

namespace quorel {

namespace {

constexpr int nonGuiIdlePeriodMs = 100;
constexpr int statusLineHeight = 20;

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

DorvelDocument* documentOf(DorvelInstance* instance) {
    return instance != nullptr ? dynamic_cast<DorvelDocument*>(instance->document) : nullptr;
}

DorvelGroup* topGroupOf(DorvelInstance* instance) {
    return instance != nullptr && instance->document != nullptr ? instance->document->getRootGroup() : nullptr;
}

}  // namespace

DorvelMainWindow* DorvelMainWindow::open(wxWindow* parent, DorvelInstance* owner, int hostMode) {
    auto* window = new DorvelMainWindow(parent, owner);
    window->buildGUI(hostMode);
    return window;
}

DorvelMainWindow::DorvelMainWindow(wxWindow* parent, DorvelInstance* owner)
    : DorvelMainWindow(parent, wxPoint(0, 0),
                       owner != nullptr ? wxSize(owner->editorWidth, owner->editorHeight) : wxSize(800, 600), owner) {}

DorvelMainWindow::DorvelMainWindow(wxWindow* parent, const wxPoint& position, const wxSize& size, DorvelInstance* owner)
    : wxPanel(parent, panelId, position, size, wxDEFAULT_FRAME_STYLE, "panel"), instance(owner) {
    remembered = WindowPlacement{-1.0f, -1.0f, 0.0f, 0.0f};
    shownFlag = false;
    allowResize = readPreference(pref::mainWindowPluginAllowResize) == 1;
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    applySkinBackground(this);
    refreshTimer.SetOwner(this, refreshTimerId);
    Bind(wxEVT_TIMER, &DorvelMainWindow::onRefreshTimer, this, refreshTimerId);
    Bind(wxEVT_TIMER, &DorvelMainWindow::onNonGuiIdleTimer, this, nonGuiIdleTimerId);
    Bind(wxEVT_MENU, &DorvelMainWindow::onPaletteCommand, this, idPalette);
    Bind(wxEVT_CHAR_HOOK, &DorvelMainWindow::onCharHook, this);
    if (instance != nullptr) instance->mainWindow = this;
}

DorvelMainWindow::~DorvelMainWindow() {
    logInfo() << "DorvelMainWindow::~DorvelMainWindow()";
    if (!closed) teardown();
    if (instance != nullptr && instance->mainWindow == this) instance->mainWindow = nullptr;
}

void DorvelMainWindow::buildGUI(int hostMode) {
    logInfo() << "DorvelMainWindow::buildGUI() in";
    installEditingCommands();
    if (hostMode == liveHostMode) {
        liveMode = true;
        logInfo() << "Resize *sigh*";
    }
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);

    buildMenus();
    addToolSpacer(2);
    addToolButton(idNew, "New");
    addToolButton(idOpen, "Open");
    addToolButton(idSave, "Save");
    addToolSpacer(10);
    addToolButton(wxID_UNDO, "Undo");
    addToolButton(wxID_REDO, "Redo");
    addToolSpacer(10);
    parentButton = addToolButton(idParent, "Parent");
    addToolSpacer(10);
    addToolButton(idParameters, "Parameters");
    addToolButton(idMedia, "Media");
    addToolButton(idPalette, "Palette");
    addToolSpacer(10);
    playToggle = new QToggleButton(toolBar, idPlayToggle, translated("off"), translated("on"));
    toolBar->addTool(playToggle);
    mainSizer->Add(toolBar, 0, wxEXPAND, 0);

    logInfo() << "DorvelMainWindow::buildGUI() new Patchbay in";
    const int editorWidth = instance != nullptr ? instance->editorWidth : GetSize().x;
    const int editorHeight = instance != nullptr ? instance->editorHeight : GetSize().y;
    const wxSize canvasSize(editorWidth, editorHeight - statusLineHeight - toolBar->GetSize().y);
    canvas = new Patchbay(instance, topGroupOf(instance), this, wxID_ANY, wxPoint(0, 0), canvasSize);
    if (instance != nullptr) instance->patchbay = canvas;
    logInfo() << "DorvelMainWindow::buildGUI() new Patchbay out";
    canvas->SetName("Patchbay");
    // The palette pane docks beside the canvas, in the canvas's row.
    canvasRow = new wxBoxSizer(wxHORIZONTAL);
    canvasRow->Add(canvas, 1, wxEXPAND, 0);
    mainSizer->Add(canvasRow, 1, wxEXPAND, 0);

    auto* statusSizer = new wxBoxSizer(wxHORIZONTAL);
    constexpr int proportions[4] = {3, 1, 1, 2};
    for (size_t i = 0; i < statusTexts.size(); ++i) {
        statusTexts[i] = new StaticText(this, wxID_ANY, wxEmptyString);
        statusSizer->Add(statusTexts[i], proportions[i], wxEXPAND, 0);
    }
    mainSizer->Add(statusSizer, 0, wxEXPAND, 0);

    createSideWindows();

    CommandManager* commands = CommandManager::instance();
    commands->buildAcceleratorTable();
    SetAcceleratorTable(commands->getAcceleratorTable());

    const double now = monotonicSeconds();
    loadPacer = std::make_unique<ElapsedTime>(ElapsedTime{0.5, now, 0.0, 0.0, 0.0});
    statusHoldPacer = std::make_unique<ElapsedTime>(ElapsedTime{5.0, now, 0.0, 0.0, 0.0});
    statusMessage.clear();
    statusMessagePending = false;

    if (HostGUITimer* timer = HostGUITimer::instance(); timer != nullptr && timer->isStarted()) {
        timer->addGuiIdleListener(this);
        registeredForGuiTick = true;
    }

    SetSizer(mainSizer);
    mainSizer->Fit(this);

    refreshRate = mainWindowRules::clampRefreshRate(
        readPreference(pref::applicationRefreshRate));
    logInfo() << "GUI Refresh in use:" << refreshRate << " Hz.";

    nonGuiIdleTimer = std::make_unique<wxTimer>(this, nonGuiIdleTimerId);
    nonGuiIdleTimer->Start(nonGuiIdlePeriodMs);

    canvas->Refresh(true);
    if (DorvelGroup* shown = canvas->getGroup()) parentButton->Enable(shown->getParentGroup() != nullptr);

    showPlayState();

    refreshPeriodMs = mainWindowRules::refreshPeriodMilliseconds(refreshRate);
    // The toolkit's timers count whole milliseconds.
    refreshTimer.Start(static_cast<int>(std::lround(refreshPeriodMs)));
    built = true;
    logInfo() << "DorvelMainWindow::buildGUI() out";
}

void DorvelMainWindow::buildMenus() {
    // The menu pull-ups and their buttons take the strip's left part.
    toolBar = new QToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
}

QButton* DorvelMainWindow::addToolButton(int id, const char* text) {
    auto* button = new QButton(toolBar, id, translated(text), false);
    toolBar->addTool(button);
    return button;
}

void DorvelMainWindow::addToolSpacer(int side) {
    toolBar->m_sizer->Add(side, side);
    toolBar->SetClientSize(toolBar->m_sizer->ComputeFittingClientSize(toolBar));
    toolBar->Layout();
}

void DorvelMainWindow::createSideWindows() {
    logInfo() << "DorvelMainWindow::buildGUI() palette in";
    palette = std::make_unique<Drawer>(this, canvasRow, wxSize(paletteWidth, paletteHeight));
    palette->setContent(new DorvelsTree(palette->getPane(), wxSize(paletteWidth, paletteHeight)));
    logInfo() << "DorvelMainWindow::buildGUI() palette out";
}

void DorvelMainWindow::showPlayState() {
    DeviceManager* manager = DeviceManager::instance();
    const bool playing = manager != nullptr && instance != nullptr && manager->isPlaying(instance, true);
    if (playToggle != nullptr) playToggle->setDown(playing);
    if (statusTexts[3] == nullptr) return;
    statusTexts[3]->SetLabel(translated(playing ? "Playing" : "Stopped"));
    Refresh();
    Update();
    if (!playing) {
        for (size_t field : {size_t{1}, size_t{2}}) {
            statusTexts[field]->SetLabel(wxEmptyString);
            Refresh();
            Update();
        }
    }
}

bool DorvelMainWindow::Show(bool show) {
    const bool result = wxPanel::Show(show);
    shownFlag = show;
    if (show) {
        if (DorvelDocument* document = documentOf(instance)) {
            std::vector<Dorvel*>& reopen = document->getWindowsToOpen();
            for (Dorvel* module : reopen) {
                Parameter* openUI = module != nullptr ? module->getParameter(Dorvel::idOpenUI) : nullptr;
                if (openUI == nullptr) continue;
                module->setParameterValue(openUI, true);
                module->fireParameterUpdate(openUI, false);
            }
            reopen.clear();
        }
    }
    return result;
}

void DorvelMainWindow::onGuiIdle(double elapsedMilliseconds) {
    // The status line's tick.
    (void)elapsedMilliseconds;
}

WindowPlacement DorvelMainWindow::getWindowRect() const {
    return WindowPlacement{static_cast<float>(getX()), static_cast<float>(getY()), static_cast<float>(getWidth()),
                           static_cast<float>(getHeight())};
}

bool DorvelMainWindow::restoreGeometry(const WindowPlacement& rect) {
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
    const int previousHeight = GetSize().y;
    // The host resizes the view itself: the children are placed by hand, from where they stood.
    const bool byHand = liveMode && canvas != nullptr && toolBar != nullptr && statusTexts[0] != nullptr;
    std::array<wxRect, 4> texts;
    wxRect canvasRect, stripRect;
    if (byHand) {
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

void DorvelMainWindow::onPlayToggleKey() {
    DeviceManager* manager = DeviceManager::instance();
    if (manager == nullptr || instance == nullptr) return;
    manager->setPlaying(instance, !manager->isPlaying(instance, true));
    showPlayState();
}

void DorvelMainWindow::close() {
    if (closed) return;
    Hide();
    shownFlag = false;
    teardown();
}

void DorvelMainWindow::setInformationText(const std::string& text) {
    if (statusTexts[0] != nullptr) statusTexts[0]->SetLabel(wxString::FromUTF8(text));
}

wxSize DorvelMainWindow::preferredSize() const {
    if (instance == nullptr) return GetSize();
    return wxSize(instance->editorWidth, instance->editorHeight);
}

void DorvelMainWindow::idle() {
    if (orphaned || closed || instance == nullptr) return;
    instance->tickGuiIdleListeners();
}

void DorvelMainWindow::markOrphaned() {
    if (orphaned) return;
    orphaned = true;
    refreshTimer.Stop();
    if (nonGuiIdleTimer) nonGuiIdleTimer->Stop();
    if (canvas != nullptr) canvas->orphan();
}

void DorvelMainWindow::teardown() {
    if (closed) return;
    closed = true;
    if (registeredForGuiTick) {
        if (HostGUITimer* timer = HostGUITimer::existingInstance()) timer->removeGuiIdleListener(this);
        registeredForGuiTick = false;
    }
    if (instance != nullptr && instance->patchbay != nullptr) instance->patchbay->setGroup(nullptr);
    if (DorvelDocument* document = documentOf(instance); document != nullptr && document->getRootGroup() != nullptr)
        document->getRootGroup()->closeWindows(document->getWindowsToOpen());
    refreshTimer.Stop();
    if (nonGuiIdleTimer) {
        nonGuiIdleTimer->Stop();
        nonGuiIdleTimer.reset();
    }
    loadPacer.reset();
    statusHoldPacer.reset();
    palette.reset();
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

void DorvelMainWindow::saveFileHistory() {
    if (!fileHistoryLoaded) return;
    HistoryConfiguration* history = defaultHistoryConfiguration();
    if (history == nullptr) return;
    wxFileConfig config(HistoryConfiguration::appName, HistoryConfiguration::vendorName,
                        wxString::FromUTF8(history->getPath()), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    fileHistory.Save(config);
    config.Flush();
}

void DorvelMainWindow::onRefreshTimer(wxTimerEvent& event) {
    (void)event;
    if (orphaned || closed || instance == nullptr) return;
    instance->tickGuiIdleListeners();
}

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
    // before the focused window sees them: a text field keeps its editing keys.
    textKeyPending = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()) != nullptr &&
                     CommandManager::isTextEditingKey(event.GetKeyCode());
    if (textKeyPending) CallAfter([this] { textKeyPending = false; });
    event.Skip();
}

bool DorvelMainWindow::ProcessEvent(wxEvent& event) {
    // An accelerator's command has no event object; menus and buttons set theirs.
    const wxEventType type = event.GetEventType();
    if (textKeyPending && event.GetEventObject() == nullptr && (type == wxEVT_MENU || type == wxEVT_BUTTON)) return false;
    return wxPanel::ProcessEvent(event);
}

}  // namespace quorel
