/*
 * Frames a plug-in's own editor: the toolbars sit in a sizer, and below them lies a panel whose
 * native window the plug-in's view opens in. Sizes reach the frame by a direct fit, by a resize
 * request that may come from another thread, and by the GUI tick, which compares the view with the
 * panel. Closing and destruction both pass through tellModule, which acts once. The makers at the
 * end are registered as a factory and create windows only while a GUI toolkit runs.
 */
#include "gui/windows/VSTGui2.h"

#include <wx/app.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/thread.h>

#include <algorithm>

#include "gui/windows/VSTGUIGeneric.h"
#include "gui/windows/VSTKeys.h"
#include "hosting/vst2/DorvelVST.h"
#include "platform/ui/toolkit/EmbeddedView.h"
#include "plugin/DorvelApp.h"

namespace quorel {

// The two preferences add to a fixed base: staying on top and keeping off the taskbar hold in each
// case, while noFloating drops both the tool-window caption and the floating above the parent.
long vstEditorStyle(bool noFloating, bool manualResize) {
    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxCLIP_CHILDREN | wxFRAME_NO_TASKBAR |
                 wxSTAY_ON_TOP;
    if (manualResize) style |= wxMAXIMIZE_BOX | wxRESIZE_BORDER;
    if (!noFloating) style |= wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
    return style;
}

VSTGui2::VSTGui2(DorvelVST& shown, wxWindow* parent, int id, const wxString& title, const wxPoint& position,
                 const wxSize& size, long style)
    : VST2Window(shown, parent, title, position, size, style) {
    (void)id;  // the frame carries the window family's identifier whatever the caller gave
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableCol(0);
    Bars bars;
    bars.programBarId = vstWindowIds::editorProgramBar;
    bars.moduleBarId = vstWindowIds::editorModuleBar;
    bars.syncWidth = 150;
    bars.syncLabelId = -1;
    buildBars(bars, sizer);
    SetSizer(sizer);
    // The frame first takes the size of the toolbars alone. The panel starts below them, and
    // fitToEditor or sizeWindowRequest later makes room for it.
    SetClientSize(sizer->ComputeFittingClientSize(this));
    // Outside the sizer: the plug-in's view decides its size.
    panel = new wxPanel(this, -1, wxPoint(0, editorTop()), size, wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    // The base constructor gave the frame this id; a binding filtered by another id would not
    // match the frame's own events.
    Bind(wxEVT_KEY_DOWN, &VSTGui2::OnKey, this, vstWindowIds::frame);
    Bind(wxEVT_KEY_UP, &VSTGui2::OnKey, this, vstWindowIds::frame);
    Bind(wxEVT_CHAR, &VSTGui2::OnKey, this, vstWindowIds::frame);
    // Keys the plug-in's view leaves to its parent reach the panel; they go to the plug-in too.
    panel->Bind(wxEVT_KEY_DOWN, &VSTGui2::OnKey, this);
    panel->Bind(wxEVT_KEY_UP, &VSTGui2::OnKey, this);
    Bind(wxEVT_CLOSE_WINDOW, &VSTGui2::OnClose, this, vstWindowIds::frame);
}

VSTGui2::~VSTGui2() {
    // Covers a window deleted without a close event. After OnClose the told flag turns this into a
    // no-op.
    tellModule();
    Hide();
}

void VSTGui2::tellModule() {
    if (told) return;
    told = true;
    // Starts from the stored placement and replaces only x and y, so the stored width and height
    // survive.
    WindowPlacement saved = plugin.getWindowPosition();
    saved.x = static_cast<float>(GetPosition().x);
    saved.y = static_cast<float>(GetPosition().y);
    plugin.setWindowPosition(saved);
    detach();
    // The plug-in closes its view while our windows still stand.
    plugin.onEditorWindowClosed();
}

void VSTGui2::OnClose(wxCloseEvent& event) {
    tellModule();
    event.Skip();  // the toolkit destroys the frame
}

// Uses the sizer's minimum height, which does not follow the frame's present size. With bars 60
// high and an editor 400 high, the panel starts at 60 and the client height becomes 460.
int VSTGui2::editorTop() const {
    wxSizer* sizer = GetSizer();
    return sizer != nullptr ? sizer->GetMinSize().GetHeight() : 0;
}

// The tool strips keep their width beside an editor narrower than they are.
int VSTGui2::clientWidthFor(int32_t editorWidth) const {
    // With bars that need 520, an editor 300 wide gives 520 and one 800 wide gives 800.
    wxSizer* sizer = GetSizer();
    return std::max(static_cast<int>(editorWidth), sizer != nullptr ? sizer->GetMinSize().GetWidth() : 0);
}

uintptr_t VSTGui2::editorParent() { return ui::nativeWindowId(panel); }

bool VSTGui2::takeEditorView(int32_t& width, int32_t& height) {
    return ui::firstChildView(ui::nativeWindowId(panel), width, height, true);
}

void VSTGui2::fitToEditor(int32_t width, int32_t height) {
    panel->SetSize(0, editorTop(), width, height);
    SetClientSize(clientWidthFor(width), editorTop() + height);
}

void VSTGui2::sizeWindowRequest(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // A plug-in may ask from a thread of its own: the toolkit is only touched on the GUI thread.
    if (!wxIsMainThread()) {
        // Queues the call with copies of both sizes and returns, so the plug-in's thread goes on
        // before the new size is applied.
        CallAfter([this, width, height] { sizeWindowRequest(width, height); });
        return;
    }
    SetClientSize(clientWidthFor(width), editorTop() + height);
    panel->SetSize(0, editorTop(), width, height);
}

// Without a view, or with one that already matches the panel, nothing is resized, so repeated
// ticks do not keep laying out the frame.
void VSTGui2::followView() {
    int32_t width = 0, height = 0;
    if (!ui::firstChildView(ui::nativeWindowId(panel), width, height, false)) return;
    if (width <= 0 || height <= 0 || wxSize(width, height) == panel->GetClientSize()) return;
    fitToEditor(width, height);
}

void VSTGui2::onGuiIdle(double elapsedMilliseconds) {
    VST2Window::onGuiIdle(elapsedMilliseconds);
    if (plugin.isEditorOpen() && isShown()) followView();
    // The window has no status line: the texts are kept, not shown.
    pendingSet = false;
}

void VSTGui2::showStatus(const std::string& text) {
    pending = text;
    pendingSet = true;
}

// Takes off only this window's own registration: a listener that has replaced it in the meantime
// stays.
void VSTGui2::learningChanged(bool on) {
    if (on) plugin.setLearnListener(this);
    else if (plugin.getLearnListener() == this) plugin.setLearnListener(nullptr);
}

bool VSTGui2::restoreGeometry(const WindowPlacement& rect) {
    if (VST2Window::restoreGeometry(rect)) return true;
    if (rect.width > 0.0f && rect.height > 0.0f) SetSize(static_cast<int>(rect.width), static_cast<int>(rect.height));
    return false;
}

void VSTGui2::OnKey(wxKeyEvent& event) {
    // Skipped on each path, so the toolkit goes on handling the key besides the plug-in.
    event.Skip();
    const wxEventType type = event.GetEventType();
    // The bound wxEVT_CHAR ends here, so a press reaches the plug-in once and not a second time as
    // a character.
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP) return;
    if (!plugin.acceptsEditKeys()) return;
    const VSTKeyArguments key =
        vstKeyArguments(event.GetKeyCode(), event.ControlDown(), event.ShiftDown(), event.AltDown());
    // Ctrl+S goes out as index 115, value 0 and opt 8.
    plugin.safeDispatch(type == wxEVT_KEY_DOWN ? effEditKeyDown : effEditKeyUp, key.character, key.virtualKey,
                        nullptr, false, key.modifier);
}

// ---- Makers ----------------------------------------------------------------------------------------

namespace {

// False without an application object or with a console one; the makers then answer null, which
// their caller has to expect.
bool toolkitRuns() { return wxTheApp != nullptr && wxTheApp->IsGUI(); }

VSTPluginWindow* createGeneric(DorvelVST& module, const WindowPlacement& saved, wxWindow* parent) {
    if (!toolkitRuns()) return nullptr;
    return new VSTGUIGeneric(module, saved, parent);
}

VSTPluginWindow* createEditor(DorvelVST& module, wxWindow* parent, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
    if (!toolkitRuns()) return nullptr;
    // Without an app object the manual resize preference counts as off.
    const DorvelApp* app = currentDorvelApp();
    const bool manualResize = app != nullptr && app->manualPluginWindowResize;
    return new VSTGui2(module, parent, -1, wxString::FromUTF8(module.getName()), wxPoint(x, y), wxSize(width, height),
                       vstEditorStyle(noFloatingWindows, manualResize));
}

}  // namespace

// Hands over plain functions, so code that wants a plug-in window need not know these window
// classes. It has to run before the first window is asked for.
void installVSTWindows() {
    VSTWindowFactory factory;
    factory.createGeneric = &createGeneric;
    factory.createEditor = &createEditor;
    setVSTWindowFactory(factory);
}

}  // namespace quorel
