#include "platform/ui/toolkit/ToolkitRuntime.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/nativewin.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/PluginLog.h"
#include "platform/ui/EditorContent.h"

namespace quorel::ui {

namespace {

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);

// The process's X error chain as this runtime found it. GDK ends the process on an untrapped
// error of its own display, and takes the process-wide handler when it opens the display.
struct XErrorChain {
    XErrorHandlerFunction host = nullptr;  // the handler before the toolkit started
    XErrorHandlerFunction gdk = nullptr;   // the handler the toolkit installed (records its traps)
    Display* display = nullptr;            // the toolkit's connection
    int trapDepth = 0;
};
XErrorChain s_chain;

int chainingErrorHandler(Display* display, XErrorEvent* error) {
    if (display != s_chain.display) return s_chain.host != nullptr ? s_chain.host(display, error) : 0;
    if (s_chain.trapDepth > 0 && s_chain.gdk != nullptr) return s_chain.gdk(display, error);
    logInfo() << "X error " << static_cast<int>(error->error_code) << " of request "
              << static_cast<int>(error->request_code) << " on the editor's display ignored";
    return 0;
}

XErrorHandlerFunction currentErrorHandler() {
    XErrorHandlerFunction current = XSetErrorHandler(nullptr);
    XSetErrorHandler(current);
    return current;
}

// The other way into a host window, for hosts where the toolkit's wrapper of a foreign window does
// not work: DORVEL_EDITOR_EMBEDDING=reparent.
bool reparentedFrameWanted() {
    const char* choice = std::getenv("DORVEL_EDITOR_EMBEDDING");
    return choice != nullptr && std::string(choice) == "reparent";
}

bool displayNamed() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0';
}

// GLib's program name as the host left it (none at all in many hosts).
class HostProgramName {
public:
    HostProgramName() {
        const gchar* current = g_get_prgname();
        named = current != nullptr;
        if (named) name = current;
    }
    void restore() const {
        const gchar* current = g_get_prgname();
        if (named == (current != nullptr) && (!named || name == current)) return;
        g_set_prgname(named ? name.c_str() : nullptr);
    }

private:
    bool named = false;
    std::string name;
};

class LogIntoPluginLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        if (level <= wxLOG_Error)
            logError() << "wx: " << text.utf8_string();
        else
            logInfo() << "wx: " << text.utf8_string();
    }
};

void logAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    logError() << "wx assertion " << condition.utf8_string() << " (" << message.utf8_string() << ") in "
               << function.utf8_string() << " at " << file.utf8_string() << ":" << line;
}

class RuntimeApp : public wxApp {
public:
    bool OnInit() override {
        SetExitOnFrameDelete(false);
        return true;
    }
};

class ToolkitEditor;

// A host's window holds the keyboard for its shortcuts: GTK hosts give the X focus to a proxy
// window of their top-level, where every key lands wherever the pointer is, and a host on our own
// toolkit in our process sees our keys as its own while its window has the toolkit's focus. A
// click into the editor takes the X focus for the editor's window and the toolkit's focus for its
// top-level; the pointer leaving the editor gives both back. Nothing else takes the X focus: the
// toolkit activates an inactive top-level whenever a control of it is given the focus (at the
// editor's start, a pane's opening), and the editor hands such a focus straight back.
class KeyboardFocusFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override;
};

class ToolkitRuntimeImpl : public EditorRuntime {
public:
    bool editorPossible() override { return (!attempted || started) && hostEditorObstacle().empty(); }
    std::string editorUnavailableReason() override {
        std::string obstacle = hostEditorObstacle();
        if (!obstacle.empty()) return obstacle;
        if (attempted && !started) return "the toolkit could not start (see the lines above)";
        return std::string();
    }
    bool start() override;
    std::unique_ptr<HostEditor> open(const EditorRequest& request, DorvelInstance* instance) override;
    void pump() override;
    double contentScale() override;

    void add(ToolkitEditor* editor) { editors.push_back(editor); }
    void remove(ToolkitEditor* editor) { editors.erase(std::remove(editors.begin(), editors.end(), editor), editors.end()); }
    int count() const { return static_cast<int>(editors.size()); }
    void hostWindowDestroyed();
    void clicked(wxWindow* window);
    void pointerLeft(wxWindow* window);
    GdkDisplay* gdkDisplay() const { return display; }

private:
    static GdkFilterReturn filterEvent(GdkXEvent* xevent, GdkEvent* event, gpointer data);

    bool attempted = false;
    bool started = false;
    GdkDisplay* display = nullptr;
    std::vector<ToolkitEditor*> editors;
};

// The editors' windows form a group of their own (and what they open for themselves joins it
// through its transient parent): a host on the same toolkit that shows an editor inside a modal
// dialog of its own has the dialog's grab in the process's default group, which would take
// every click on the editor.
GtkWindowGroup* editorWindowGroup() {
    static GtkWindowGroup* group = gtk_window_group_new();  // lives as long as the toolkit
    return group;
}

// A focus change told to a top-level of ours that the server does not tell it of.
void sendFocusChange(GtkWidget* topLevel, bool in) {
    GdkWindow* window = topLevel != nullptr ? gtk_widget_get_window(topLevel) : nullptr;
    if (window == nullptr) return;
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(window));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = in ? TRUE : FALSE;
    gtk_widget_send_focus_change(topLevel, event);
    gdk_event_free(event);
}

// The toolkit's key for a host's key: the plug-in interface's virtual key numbers, else the
// character; 0 for none.
guint hostKeyval(const HostKey& key) {
    static constexpr guint virtualKeys[] = {
        0, GDK_KEY_BackSpace, GDK_KEY_Tab, GDK_KEY_Clear, GDK_KEY_Return, GDK_KEY_Pause, GDK_KEY_Escape,
        GDK_KEY_space, GDK_KEY_Next, GDK_KEY_End, GDK_KEY_Home, GDK_KEY_Left, GDK_KEY_Up, GDK_KEY_Right,
        GDK_KEY_Down, GDK_KEY_Page_Up, GDK_KEY_Page_Down, GDK_KEY_Select, GDK_KEY_Print, GDK_KEY_KP_Enter,
        GDK_KEY_Print, GDK_KEY_Insert, GDK_KEY_Delete, GDK_KEY_Help, GDK_KEY_KP_0, GDK_KEY_KP_1, GDK_KEY_KP_2,
        GDK_KEY_KP_3, GDK_KEY_KP_4, GDK_KEY_KP_5, GDK_KEY_KP_6, GDK_KEY_KP_7, GDK_KEY_KP_8, GDK_KEY_KP_9,
        GDK_KEY_KP_Multiply, GDK_KEY_KP_Add, GDK_KEY_KP_Separator, GDK_KEY_KP_Subtract, GDK_KEY_KP_Decimal,
        GDK_KEY_KP_Divide, GDK_KEY_F1, GDK_KEY_F2, GDK_KEY_F3, GDK_KEY_F4, GDK_KEY_F5, GDK_KEY_F6, GDK_KEY_F7,
        GDK_KEY_F8, GDK_KEY_F9, GDK_KEY_F10, GDK_KEY_F11, GDK_KEY_F12, GDK_KEY_Num_Lock, GDK_KEY_Scroll_Lock,
        GDK_KEY_Shift_L, GDK_KEY_Control_L, GDK_KEY_Alt_L, GDK_KEY_equal};
    if (key.virtualKey > 0)
        return key.virtualKey < static_cast<int32_t>(std::size(virtualKeys)) ? virtualKeys[key.virtualKey] : 0;
    if (key.character <= 0) return 0;
    // Latin-1 characters are their own keys; other characters have keys of their own numbers.
    return key.character < 0x100 ? static_cast<guint>(key.character) : gdk_unicode_to_keyval(static_cast<guint32>(key.character));
}

guint hostKeyModifiers(const HostKey& key) {
    guint state = 0;
    if ((key.modifiers & 1) != 0) state |= GDK_SHIFT_MASK;
    if ((key.modifiers & 2) != 0) state |= GDK_MOD1_MASK;
    if ((key.modifiers & (4 | 8)) != 0) state |= GDK_CONTROL_MASK;
    return state;
}

ToolkitRuntimeImpl& runtimeImpl() {
    static ToolkitRuntimeImpl* runtime = new ToolkitRuntimeImpl;  // never destroyed: wx is never torn down
    return *runtime;
}

// The host's window as a toolkit top-level window. Its native window belongs to the host.
class HostContainer : public wxNativeContainerWindow {
public:
    explicit HostContainer(ToolkitEditor* owner) : owner(owner) {}
    void OnNativeDestroyed() override;

private:
    ToolkitEditor* owner;
};

class ToolkitEditor : public HostEditor {
public:
    ToolkitEditor(const EditorRequest& request, DorvelInstance* instance) : request(request), instance(instance) {}
    ~ToolkitEditor() override;

    bool build();
    bool isAlive() const override { return alive; }
    unsigned long hostWindow() const override { return request.hostWindow; }
    void focus() override;
    void resize(int32_t width, int32_t height) override;
    void orphan();
    bool hostWindowExists() const;
    // The keyboard: to the editor's window (a click into it), or back to where it was.
    void takeKeyboard();
    void giveBackKeyboard();
    // Whether the pointer is over the host's window (from one control of ours to the next it is).
    bool pointerInside() const;
    // The X focus back where it was when it is on the editor's window without a click into it.
    void keepTheHostsFocus();
    bool key(const HostKey& key, bool pressed) override;
    bool holds(const wxWindow* topLevel) const { return container != nullptr && topLevel == container; }
    void idle() {
        if (alive && content) content->idle();
    }

private:
    // The content's teardown and the toolkit's windows, once, inside an X error trap.
    void destroyWindows();
    // Whether the X window is the editor's top-level or a window of the toolkit inside it.
    bool ownsWindow(Window window) const;

    EditorRequest request;
    DorvelInstance* instance;
    GdkWindow* foreign = nullptr;  // our reference to the window the editor is embedded in
    // A plain X window of ours filling the host's window, where that window is one of the
    // process's toolkit (a host on our toolkit): see build().
    Window between = None;
    wxTopLevelWindow* container = nullptr;  // a HostContainer, or the reparented frame
    wxPanel* parent = nullptr;
    std::unique_ptr<EditorContent> content;
    bool alive = true;
    bool holdsKeyboard = false;
    unsigned long previousFocus = None;      // the X focus before the editor took it (or PointerRoot)
    wxWeakRef<wxWindow> previousToolkitFocus;  // a host window of the process's toolkit that had it
};

void HostContainer::OnNativeDestroyed() {
    // The editor is marked dead and takes its windows down (the toolkit's default would delete this
    // object under it), and only when the window is really gone: a late notice may carry an id that
    // is in use again.
    if (!owner->hostWindowExists()) owner->orphan();
}

bool ToolkitRuntimeImpl::start() {
    if (attempted) return started;
    attempted = true;
    if (!displayNamed()) {
        logInfo() << "Editor runtime: no DISPLAY, no editor";
        return false;
    }
    if (gtk2InProcess()) {
        logInfo() << "Editor runtime: GTK 2 is in the process, no editor";
        return false;
    }
    if (gtk4InProcess()) {
        logInfo() << "Editor runtime: GTK 4 is in the process, no editor";
        return false;
    }
    s_chain.host = currentErrorHandler();
    if (wxTheApp != nullptr) {
        // Another build in the process (or the host's own toolkit use) started wx: share it.
        if (!wxTheApp->IsGUI()) {
            logError() << "Editor runtime: the process's wx application has no GUI, no editor";
            return false;
        }
        logInfo() << "Editor runtime: wxWidgets already runs in the process (another build's editor, or the "
                     "host's own): sharing it";
    } else {
        // GDK's X11 backend only (GLX, and the hosts' X11 parent windows need it): wx's OpenGL
        // library, linked into every build with an editor, allows no other when it loads. A
        // second call here would only lose GDK's first copy of the setting.
        // The process locale belongs to the host.
        gtk_disable_setlocale();
        // The toolkit's start names the program after the arguments it is handed (GLib's program
        // name, which the host's own messages carry): the name stays what the host made it.
        const HostProgramName hostName;
        wxApp::SetInstance(new RuntimeApp);
        static int argc = 1;
        static char name[] = "dorvel";
        static char* argv[] = {name, nullptr};
        const bool wxStarted = wxEntryStart(argc, argv) && wxTheApp != nullptr && wxTheApp->CallOnInit();
        hostName.restore();
        if (!wxStarted) {
            logError() << "Editor runtime: wxWidgets did not start on DISPLAY=" << std::getenv("DISPLAY");
            return false;
        }
        delete wxLog::SetActiveTarget(new LogIntoPluginLog);
        // The toolkit's own trace lines stay off, their arguments not even computed: the drag
        // source's line takes a copy of each format's name that is never freed, a leak every drag.
        wxLog::SetComponentLevel("wx", wxLOG_Debug);
        wxSetAssertHandler(logAssertion);
        // No loop runs (the host owns the thread), but the toolkit wants an active one for its
        // pending events and modal dialogs.
        if (wxEventLoopBase::GetActive() == nullptr)
            wxEventLoopBase::SetActive(wxTheApp->GetTraits()->CreateEventLoop());
        logInfo() << "Editor runtime: wxWidgets started";
    }
    display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        logError() << "Editor runtime: the toolkit has no X11 display, no editor";
        return false;
    }
    if (s_chain.display == nullptr) {
        s_chain.display = gdk_x11_display_get_xdisplay(display);
        s_chain.gdk = XSetErrorHandler(chainingErrorHandler);
        if (s_chain.gdk == chainingErrorHandler) s_chain.gdk = nullptr;
    }
    gdk_window_add_filter(nullptr, &ToolkitRuntimeImpl::filterEvent, this);
    wxEvtHandler::AddFilter(new KeyboardFocusFilter);  // lives as long as the toolkit
    started = true;
    return true;
}

GdkFilterReturn ToolkitRuntimeImpl::filterEvent(GdkXEvent* xevent, GdkEvent* /*event*/, gpointer data) {
    const XEvent* event = static_cast<const XEvent*>(xevent);
    if (event->type == DestroyNotify) static_cast<ToolkitRuntimeImpl*>(data)->hostWindowDestroyed();
    return GDK_FILTER_CONTINUE;
}

void ToolkitRuntimeImpl::hostWindowDestroyed() {
    // The server reports the windows inside a destroyed one first (ours inside the host's), so the
    // first notice of any window asks whether a host window is still there. Never by id alone: a
    // late notice may name an id the server has given to a new window since.
    const std::vector<ToolkitEditor*> current = editors;
    for (ToolkitEditor* editor : current)
        if (!editor->hostWindowExists()) editor->orphan();
}

int KeyboardFocusFilter::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN)
        if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) runtimeImpl().clicked(window);
    if (type == wxEVT_LEAVE_WINDOW)
        if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) runtimeImpl().pointerLeft(window);
    return Event_Skip;
}

void ToolkitRuntimeImpl::clicked(wxWindow* window) {
    const wxWindow* topLevel = wxGetTopLevelParent(window);
    for (ToolkitEditor* editor : editors)
        if (editor->holds(topLevel)) editor->takeKeyboard();
}

void ToolkitRuntimeImpl::pointerLeft(wxWindow* window) {
    // A pop-up menu of ours holds the pointer in the editors' group: the pointer is still ours.
    if (gtk_window_group_get_current_grab(editorWindowGroup()) != nullptr) return;
    const wxWindow* topLevel = wxGetTopLevelParent(window);
    const std::vector<ToolkitEditor*> current = editors;
    for (ToolkitEditor* editor : current)
        if (editor->holds(topLevel) && !editor->pointerInside()) editor->giveBackKeyboard();
}

std::unique_ptr<HostEditor> ToolkitRuntimeImpl::open(const EditorRequest& request, DorvelInstance* instance) {
    if (!start() || instance == nullptr || request.hostWindow == 0) return nullptr;
    if (!editorContentFactory()) {
        logError() << "Editor runtime: no editor content in this build";
        return nullptr;
    }
    auto editor = std::make_unique<ToolkitEditor>(request, instance);
    if (!editor->build()) return nullptr;
    return editor;
}

void ToolkitRuntimeImpl::pump() {
    if (!started) return;
    // Inside the host's own GLib loop its iteration runs our sources; iterating here would nest.
    if (!g_main_context_is_owner(nullptr)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
        while (g_main_context_iteration(nullptr, FALSE))
            if (std::chrono::steady_clock::now() >= deadline) break;
        if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
    }
    const std::vector<ToolkitEditor*> current = editors;
    for (ToolkitEditor* editor : current) {
        editor->idle();
        editor->keepTheHostsFocus();
    }
}

double ToolkitRuntimeImpl::contentScale() {
    if (!started || wxDisplay::GetCount() == 0) return 1.0;
    const double scale = wxDisplay(0u).GetScaleFactor();
    return scale > 0.0 ? scale : 1.0;
}

// ---- One editor ----------------------------------------------------------------------------------

bool ToolkitEditor::build() {
    GdkDisplay* display = runtimeImpl().gdkDisplay();
    {
        XErrorTrap trap;
        Display* xdisplay = gdk_x11_display_get_xdisplay(display);
        Window embedIn = request.hostWindow;
        if (!reparentedFrameWanted() && gdk_x11_window_lookup_for_display(display, request.hostWindow) != nullptr) {
            // A window of the process's own toolkit (a host on our toolkit): embedded in it, the
            // editor's top-level would become a child of the host's window tree, painted in the
            // host's frames, and a redraw of the canvas would blank every other control of the
            // editor until the canvas's slow frame is done. Inside a window the toolkit does not
            // know, it stays a top-level of its own.
            between = XCreateWindow(xdisplay, request.hostWindow, 0, 0, static_cast<unsigned>(std::max(request.width, 1)),
                                    static_cast<unsigned>(std::max(request.height, 1)), 0, CopyFromParent, InputOutput,
                                    CopyFromParent, 0, nullptr);
            XMapWindow(xdisplay, between);
            embedIn = between;
        }
        foreign = gdk_x11_window_foreign_new_for_display(display, embedIn);
        if (foreign != nullptr) {
            // Our own connection's interest in the host window's end (each client selects its own).
            XWindowAttributes attributes;
            if (XGetWindowAttributes(xdisplay, request.hostWindow, &attributes) != 0)
                XSelectInput(xdisplay, request.hostWindow, attributes.your_event_mask | StructureNotifyMask);
        }
        if (trap.error() != 0 || foreign == nullptr) {
            logError() << "Editor runtime: the host window " << request.hostWindow << " does not exist";
            if (foreign != nullptr) g_object_unref(foreign);
            foreign = nullptr;
            return false;
        }
    }
    {
        // The focus the editor hands back if the toolkit takes it as the content is built.
        XErrorTrap trap;
        Window focused = None;
        int revert = 0;
        XGetInputFocus(gdk_x11_display_get_xdisplay(display), &focused, &revert);
        previousFocus = focused;
    }
    runtimeImpl().add(this);
    const wxSize size(request.width, request.height);
    if (reparentedFrameWanted()) {
        // A borderless frame moved into the host's window before it is shown (without a resize
        // border GTK makes such a frame 1 by 1).
        auto* frame = new wxFrame(nullptr, wxID_ANY, wxString(), wxPoint(0, 0), size, wxBORDER_NONE | wxRESIZE_BORDER);
        gtk_widget_realize(frame->GetHandle());
        GdkWindow* own = gtk_widget_get_window(frame->GetHandle());
        XErrorTrap trap;
        XReparentWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(own), request.hostWindow, 0, 0);
        container = frame;
        if (trap.error() != 0) {
            logError() << "Editor runtime: could not move a frame into the host window " << request.hostWindow;
            return false;
        }
    } else {
        auto* native = new HostContainer(this);
        container = native;
        if (!native->Create(foreign)) {
            logError() << "Editor runtime: could not embed into the host window " << request.hostWindow;
            return false;
        }
        // The host's window has no decorations of its own; the toolkit would give it those it has
        // seen on the process's other top-level windows (a host's dialogs) and keep our content
        // out of them.
        native->m_decorSize = decltype(native->m_decorSize)();
    }
    if (GTK_IS_WINDOW(container->GetHandle()))
        gtk_window_group_add_window(editorWindowGroup(), GTK_WINDOW(container->GetHandle()));
    container->SetSize(0, 0, size.x, size.y);
    parent = new wxPanel(container, wxID_ANY, wxPoint(0, 0), size);
    EditorContentRequest contentRequest;
    contentRequest.instance = instance;
    contentRequest.parent = parent;
    contentRequest.width = request.width;
    contentRequest.height = request.height;
    contentRequest.hostMode = request.hostMode;
    contentRequest.hostVendor = request.hostVendor;
    contentRequest.hostProduct = request.hostProduct;
    content = editorContentFactory()(contentRequest);
    if (!content) {
        logError() << "Editor runtime: the editor content was not built";
        return false;
    }
    content->shown();
    container->Show();
    parent->Refresh();
    gdk_display_sync(display);
    return true;
}

void ToolkitEditor::orphan() {
    if (!alive) return;
    alive = false;
    logInfo() << "Editor runtime: the host destroyed its window " << request.hostWindow << " first";
    if (content) content->orphan();
    // Now, while the toolkit still takes its windows for live ones: once it has seen them go, it
    // cannot take the widgets down cleanly any more. The errors of the dead windows are trapped.
    destroyWindows();
}

bool ToolkitEditor::hostWindowExists() const {
    GdkDisplay* display = runtimeImpl().gdkDisplay();
    if (display == nullptr) return false;
    XErrorTrap trap;
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(gdk_x11_display_get_xdisplay(display), request.hostWindow, &attributes);
    return status != 0 && trap.error() == 0;
}

void ToolkitEditor::destroyWindows() {
    GdkDisplay* display = runtimeImpl().gdkDisplay();
    XErrorTrap trap;
    if (content) {
        content->teardown();
        content.reset();
    }
    delete container;  // with the parent panel; never the host's window itself
    container = nullptr;
    parent = nullptr;
    if (between != None && display != nullptr) XDestroyWindow(gdk_x11_display_get_xdisplay(display), between);
    between = None;
    if (display != nullptr) gdk_display_sync(display);
    trap.error();
}

void ToolkitEditor::focus() {
    if (alive && content && content->window() != nullptr) content->window()->SetFocus();
    keepTheHostsFocus();
}

bool ToolkitEditor::ownsWindow(Window window) const {
    GtkWidget* topLevel = container != nullptr ? container->GetHandle() : nullptr;
    GdkWindow* own = topLevel != nullptr ? gtk_widget_get_window(topLevel) : nullptr;
    if (own == nullptr || window == None || window == PointerRoot) return false;
    if (window == gdk_x11_window_get_xid(own)) return true;
    GdkWindow* found = gdk_x11_window_lookup_for_display(runtimeImpl().gdkDisplay(), window);
    return found != nullptr && gdk_window_get_toplevel(found) == own;
}

void ToolkitEditor::keepTheHostsFocus() {
    if (!alive || holdsKeyboard || container == nullptr) return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(runtimeImpl().gdkDisplay());
    XErrorTrap trap;
    Window focused = None;
    int revert = 0;
    XGetInputFocus(xdisplay, &focused, &revert);
    if (!ownsWindow(focused)) {
        // Where the host keeps it now: where it goes back to.
        if (focused != None) previousFocus = focused;
        return;
    }
    if (previousFocus == None) return;
    XSetInputFocus(xdisplay, previousFocus, RevertToParent, CurrentTime);
    XFlush(xdisplay);
    trap.error();  // a window that went meanwhile
}

void ToolkitEditor::takeKeyboard() {
    if (!alive || container == nullptr) return;
    GdkWindow* own = gtk_widget_get_window(container->GetHandle());
    if (own == nullptr) return;
    const Window target = gdk_x11_window_get_xid(own);
    Display* xdisplay = gdk_x11_display_get_xdisplay(runtimeImpl().gdkDisplay());
    XErrorTrap trap;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(xdisplay, &focused, &revert);
    if (!holdsKeyboard || focused != target) {
        // The window that had the keyboard gets it back (or the pointer's window, where the
        // keyboard followed the pointer); never the editor's own.
        if (focused != target && focused != None) previousFocus = focused;
        wxWindow* toolkitFocus = wxWindow::FindFocus();
        if (toolkitFocus != nullptr && !holds(wxGetTopLevelParent(toolkitFocus))) previousToolkitFocus = toolkitFocus;
        XSetInputFocus(xdisplay, target, RevertToParent, CurrentTime);
        XFlush(xdisplay);
    }
    holdsKeyboard = true;
    // The X focus inside a window of the same process's toolkit reaches no top-level of it: our
    // top-level learns of its focus here, which also tells a host on the same toolkit that the
    // key is not for its window.
    sendFocusChange(container->GetHandle(), true);
}

bool ToolkitEditor::pointerInside() const {
    Display* xdisplay = gdk_x11_display_get_xdisplay(runtimeImpl().gdkDisplay());
    XErrorTrap trap;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    XWindowAttributes attributes{};
    if (XQueryPointer(xdisplay, request.hostWindow, &root, &child, &rootX, &rootY, &x, &y, &buttons) == 0 ||
        XGetWindowAttributes(xdisplay, request.hostWindow, &attributes) == 0 || trap.error() != 0)
        return false;
    return x >= 0 && y >= 0 && x < attributes.width && y < attributes.height;
}

void ToolkitEditor::giveBackKeyboard() {
    if (!holdsKeyboard) return;
    holdsKeyboard = false;
    if (container == nullptr) return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(runtimeImpl().gdkDisplay());
    {
        XErrorTrap trap;
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(xdisplay, &focused, &revert);
        GdkWindow* own = gtk_widget_get_window(container->GetHandle());
        // Where the host or the window manager moved the focus meanwhile, it stays there.
        if (own != nullptr && focused == gdk_x11_window_get_xid(own) && previousFocus != None) {
            XSetInputFocus(xdisplay, previousFocus, RevertToParent, CurrentTime);
            XFlush(xdisplay);
        }
        trap.error();  // a window that went meanwhile
    }
    if (alive) sendFocusChange(container->GetHandle(), false);
    if (wxWindow* host = previousToolkitFocus.get()) host->SetFocus();
    previousToolkitFocus.Release();
}

bool ToolkitEditor::key(const HostKey& hostKey, bool pressed) {
    if (!alive || container == nullptr) return false;
    GtkWidget* window = container->GetHandle();
    GdkWindow* own = gtk_widget_get_window(window);
    const guint keyval = hostKeyval(hostKey);
    if (own == nullptr || keyval == 0) return false;
    GdkEvent* event = gdk_event_new(pressed ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    event->key.window = GDK_WINDOW(g_object_ref(own));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = hostKeyModifiers(hostKey);
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    GdkDisplay* display = runtimeImpl().gdkDisplay();
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries, &count) && count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(entries[0].keycode);
        event->key.group = static_cast<guint8>(entries[0].group);
    }
    g_free(entries);
    const gunichar character = gdk_keyval_to_unicode(keyval);
    gchar text[8] = {};
    if (character >= 0x20) g_unichar_to_utf8(character, text);
    event->key.string = g_strdup(text);
    event->key.length = static_cast<gint>(std::char_traits<char>::length(text));
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // The top-level hands it to its focused control, as it does a key from the server.
    const bool used = gtk_widget_event(window, event) != FALSE;
    gdk_event_free(event);
    return used;
}

void ToolkitEditor::resize(int32_t width, int32_t height) {
    if (!alive || container == nullptr) return;
    request.width = width;
    request.height = height;
    if (between != None) {
        XErrorTrap trap;
        XResizeWindow(gdk_x11_display_get_xdisplay(runtimeImpl().gdkDisplay()), between,
                      static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)));
    }
    container->SetSize(0, 0, width, height);
    parent->SetSize(0, 0, width, height);
}

ToolkitEditor::~ToolkitEditor() {
    runtimeImpl().remove(this);
    GdkDisplay* display = runtimeImpl().gdkDisplay();
    Display* xdisplay = display != nullptr ? gdk_x11_display_get_xdisplay(display) : nullptr;
    // The host may have destroyed its window without giving us a chance to see it.
    if (alive && !hostWindowExists()) orphan();
    if (holdsKeyboard) giveBackKeyboard();
    destroyWindows();
    if (xdisplay != nullptr) gdk_display_sync(display);
    if (foreign != nullptr) g_object_unref(foreign);
}

}  // namespace

// ---- Traps ----------------------------------------------------------------------------------------

XErrorTrap::XErrorTrap() {
    GdkDisplay* display = runtimeImpl().gdkDisplay();
    if (display == nullptr) return;
    gdk_x11_display_error_trap_push(display);
    ++s_chain.trapDepth;
    active = true;
}

int XErrorTrap::error() {
    if (active && !popped) {
        popped = true;
        code = gdk_x11_display_error_trap_pop(runtimeImpl().gdkDisplay());
        --s_chain.trapDepth;
    }
    return code;
}

XErrorTrap::~XErrorTrap() { error(); }

// ---- Process-wide -----------------------------------------------------------------------------------

void installToolkitRuntime() { setEditorRuntime(&runtimeImpl()); }

EditorRuntime& toolkitRuntime() { return runtimeImpl(); }

int openEditorCount() { return runtimeImpl().count(); }

namespace {
EditorContentFactory& factoryStorage() {
    static EditorContentFactory* factory = new EditorContentFactory;
    return *factory;
}
}  // namespace

void setEditorContentFactory(EditorContentFactory factory) { factoryStorage() = std::move(factory); }

const EditorContentFactory& editorContentFactory() { return factoryStorage(); }

}  // namespace quorel::ui
