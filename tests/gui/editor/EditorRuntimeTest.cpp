// The editor runtime in this process with a content of the test's own: what the content is handed,
// that its teardown runs exactly once, and what happens when the host's window dies first or
// does not exist.

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>

#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "platform/ui/EditorContent.h"
#include "platform/ui/toolkit/ToolkitRuntime.h"
#include "tests/gui/harness/GuiTestSupport.h"

// Last: Xlib defines names (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>

namespace quorel::test {
namespace {

using ui::EditorContentRequest;

// Lives in the fixture and not in the content, so the counts can still be read after the editor
// and its content are gone.
struct ContentLog {
    int built = 0, orphaned = 0, tornDown = 0;
    EditorContentRequest request;
    wxSize parentSize;
};

// Plays two parts at once: the content the runtime builds, and the main window the instance points
// to. A test can therefore get from `instance.mainWindow` back to this object with a
// `dynamic_cast`.
class RecordingContent : public ui::EditorContent, public MainWindowInterface {
public:
    RecordingContent(const EditorContentRequest& request, ContentLog& log) : log(log), instance(request.instance) {
        ++log.built;
        log.request = request;
        // Taken at construction, so it shows the size the parent already has when the factory is
        // called, not one it gets later.
        log.parentSize = request.parent->GetSize();
        panel = new wxPanel(request.parent, wxID_ANY, wxPoint(0, 0), wxSize(request.width, request.height));
        text = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 10), wxSize(100, 30));
    }
    wxTextCtrl* text = nullptr;
    wxWindow* window() override { return panel; }
    void shown() override { instance->mainWindow = this; }
    void orphan() override { ++log.orphaned; }
    // Clears the instance's pointer only if it still points here, so another main window's
    // registration would survive. Deleting the panel deletes the text field too, as its child, and
    // `window()` returns null from then on.
    void teardown() override {
        ++log.tornDown;
        if (instance->mainWindow == this) instance->mainWindow = nullptr;
        delete panel;
        panel = nullptr;
    }
    void onPlayToggleKey() override {}
    void close() override {}
    WindowPlacement getWindowPlacement() override { return {}; }
    wxWindow* getParentWindow() override { return panel; }

private:
    ContentLog& log;
    DorvelInstance* instance;
    wxPanel* panel = nullptr;
};

class EditorRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) return;
        saved = ui::editorContentFactory();
        // The factory captures the fixture and writes to its log, so it must not stay installed
        // beyond the test; `TearDown` puts the saved one back.
        ui::setEditorContentFactory([this](const EditorContentRequest& request) -> std::unique_ptr<ui::EditorContent> {
            return std::make_unique<RecordingContent>(request, log);
        });
        // A connection of the test's own, which plays the host's side.
        host = XOpenDisplay(nullptr);
        ASSERT_NE(host, nullptr);
        window = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 320, 200, 0, 0, 0);
        XMapWindow(host, window);
        // Xlib buffers requests. Without the sync the server might not know the window yet when it
        // is looked up over another connection.
        XSync(host, False);
    }
    void TearDown() override {
        if (!hasDisplay()) return;
        ui::setEditorContentFactory(saved);
        // Zero means there is nothing left to destroy, as when a test has already destroyed the
        // window itself.
        if (window != 0) XDestroyWindow(host, window);
        XCloseDisplay(host);
    }
    std::unique_ptr<ui::HostEditor> open(unsigned long xid) {
        ui::EditorRequest request;
        request.hostWindow = xid;
        request.width = 320;
        request.height = 200;
        // Mode and product only have to reach the content unchanged; the first test compares them
        // with what the factory was handed.
        request.hostMode = 11;
        request.hostProduct = "Live";
        return ui::toolkitRuntime().open(request, &instance);
    }

    ui::EditorContentFactory saved;
    ContentLog log;
    DorvelInstance instance;
    Display* host = nullptr;
    Window window = 0;
};

TEST_F(EditorRuntimeTest, ContentIsBuiltOnAParentOfTheEditorSizeAndTornDownOnce) {
    REQUIRE_DISPLAY();
    ui::EditorRuntime& runtime = ui::toolkitRuntime();
    EXPECT_TRUE(runtime.editorPossible());
    EXPECT_TRUE(runtime.start());
    EXPECT_FALSE(ui::gtk2InProcess());

    auto editor = open(window);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(log.built, 1);
    EXPECT_EQ(log.request.instance, &instance);
    EXPECT_EQ(log.parentSize, wxSize(320, 200));
    EXPECT_EQ(log.request.hostMode, 11);
    EXPECT_EQ(log.request.hostProduct, "Live");
    EXPECT_TRUE(log.request.parent->GetParent()->IsTopLevel()) << "the parent sits in the host window's wrapper";
    EXPECT_NE(instance.mainWindow, nullptr) << "the instance reaches the main window while the editor is open";
    EXPECT_TRUE(editor->isAlive());
    EXPECT_EQ(editor->hostWindow(), window);
    EXPECT_EQ(ui::openEditorCount(), 1);
    runtime.pump();

    editor.reset();
    EXPECT_EQ(log.tornDown, 1);
    EXPECT_EQ(log.orphaned, 0);
    EXPECT_EQ(instance.mainWindow, nullptr);
    EXPECT_EQ(ui::openEditorCount(), 0);
}

// The host keeps the keyboard on a window of its own (as GTK hosts do, a proxy of their top-level),
// or lets it follow the pointer; a click into the editor, into a text field or anywhere else, takes
// it, and the editor's end gives it back as it was.
TEST_F(EditorRuntimeTest, AClickIntoTheEditorTakesTheKeyboardFocusAndItsCloseGivesItBack) {
    REQUIRE_DISPLAY();
    // An InputOnly window is never drawn but can hold the focus. As a child of the host window it
    // is destroyed along with it.
    const Window proxy = XCreateWindow(host, window, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
    // X refuses the focus to a window that isn't viewable, so the proxy has to be mapped first.
    XMapWindow(host, proxy);
    XSync(host, False);
    auto focus = [this] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(host, &focused, &revert);
        return focused;
    };
    // `PointerRoot` is a constant and not a real window, but `XGetInputFocus` reports it in the
    // same place, so one comparison serves both cases.
    for (const Window hostFocus : {proxy, static_cast<Window>(PointerRoot)}) {
        SCOPED_TRACE(hostFocus == proxy ? "the host's proxy" : "the pointer's window");
        XSetInputFocus(host, hostFocus, RevertToParent, CurrentTime);
        XSync(host, False);
        auto editor = open(window);
        ASSERT_NE(editor, nullptr);
        auto* content = dynamic_cast<RecordingContent*>(instance.mainWindow);
        ASSERT_NE(content, nullptr);
        ui::toolkitRuntime().pump();
        // Without a window manager the toolkit's top-level takes the focus as it shows: the host
        // takes it back, as a window manager would leave it.
        XSetInputFocus(host, hostFocus, RevertToParent, CurrentTime);
        XSync(host, False);
        // The focus is expected on the X window of the toolkit's top-level, whichever widget
        // inside it was clicked.
        GdkWindow* own = gtk_widget_get_window(wxGetTopLevelParent(content->text)->GetHandle());
        ASSERT_NE(own, nullptr);
        // The text field covers x 10 to 110 and y 10 to 40 of the 320x200 panel, so (200, 150)
        // hits the bare panel.
        click(content->getParentWindow(), 200, 150);
        EXPECT_EQ(focus(), gdk_x11_window_get_xid(own)) << "a click on the canvas";
        click(content->text, 5, 5);
        EXPECT_EQ(focus(), gdk_x11_window_get_xid(own)) << "a click into a text field";
        editor.reset();
        // Read without another pump: the focus has to be back by the time the editor's destructor
        // returns.
        EXPECT_EQ(focus(), hostFocus);
    }
}

TEST_F(EditorRuntimeTest, HostWindowDestroyedFirstOrphansTheEditor) {
    REQUIRE_DISPLAY();
    auto editor = open(window);
    ASSERT_NE(editor, nullptr);
    XDestroyWindow(host, window);
    XSync(host, False);
    // Keeps `TearDown` from destroying the window again, which would raise an X error, and Xlib's
    // default handler ends the process on one.
    window = 0;
    // The editor learns of the loss through events, so the loop pumps until it does. After two
    // seconds it gives up, and the check below fails instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (editor->isAlive() && std::chrono::steady_clock::now() < end) ui::toolkitRuntime().pump();
    EXPECT_FALSE(editor->isAlive());
    EXPECT_EQ(log.orphaned, 1);
    EXPECT_EQ(log.tornDown, 1) << "the windows go while the toolkit still takes them for live ones";
    EXPECT_EQ(instance.mainWindow, nullptr);
    // Calls on an editor whose window is gone must do no harm, and destroying it afterwards must
    // not run the teardown a second time.
    editor->resize(100, 100);
    editor->focus();
    editor.reset();
    EXPECT_EQ(log.tornDown, 1);
}

TEST_F(EditorRuntimeTest, NoEditorForAMissingWindowOrWithoutContent) {
    REQUIRE_DISPLAY();
    EXPECT_EQ(open(0x7ffffff0), nullptr);
    EXPECT_EQ(open(0), nullptr);
    // Both requests have to be turned down before the factory is called.
    EXPECT_EQ(log.built, 0);
    // The host window is valid this time, so the lack of a factory is the only reason left to get
    // no editor.
    ui::setEditorContentFactory(nullptr);
    EXPECT_EQ(open(window), nullptr);
    EXPECT_EQ(ui::openEditorCount(), 0);
}

}  // namespace
}  // namespace quorel::test
