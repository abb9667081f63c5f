/*
 * Supplies the toolkit side of window handling: skin backgrounds, images from the resource folder,
 * hiding windows and the functions behind the core's window hooks. Leaving full screen runs as a
 * chain: hideLeavingFullScreen asks through the replaceable fullScreenQuery,
 * toolkitLeaveFullScreen attaches a GTK observer, and the event it queues reaches
 * HideAfterFullScreen, which hides the window and deletes itself. The resource folder is worked
 * out anew on each request, so an override counts from the next image on.
 */
#include "gui/windows/WindowHelpers.h"

#include <wx/bitmap.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/frame.h>
#include <wx/popupwin.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <filesystem>

#include "core/DorvelGUI.h"
#include "core/Skin.h"
#include "gui/widgets/ImageFiles.h"
#include "gui/widgets/SystemColours.h"
#include "platform/bundle/PluginResources.h"
#include "plugin/DorvelApp.h"
#include "plugin/WindowGeometry.h"

namespace quorel {

namespace {

std::string g_resourcesOverride;

std::vector<DisplayBounds> toolkitDisplays() {
    std::vector<DisplayBounds> displays;
    for (unsigned int i = 0; i < wxDisplay::GetCount(); ++i) {
        // GetGeometry covers the whole display, including the strips that desktop panels take up.
        const wxRect bounds = wxDisplay(i).GetGeometry();
        displays.push_back({bounds.x, bounds.y, bounds.width, bounds.height});
    }
    return displays;
}

void setStatusText(wxFrame* frame, const std::string& text) {
    // wxFrame::SetStatusText asserts when the frame has no status bar, so such a frame is passed
    // over.
    if (frame != nullptr && frame->GetStatusBar() != nullptr) frame->SetStatusText(wxString::FromUTF8(text), 0);
}

void focusWindow(wxWindow* window) {
    if (window != nullptr) window->SetFocus();
}

bool toolkitIsFullScreen(wxTopLevelWindow& window) { return window.IsFullScreen(); }

// The toolkit reports full-screen changes only on other platforms: here the window manager's
// state change (or GDK's own, where no window manager does full screen) becomes the event, queued
// so that it is handled outside the GTK callback.
gboolean windowStateChanged(GtkWidget*, GdkEventWindowState* state, gpointer data) {
    // GTK sends this signal for other state changes too, such as maximizing; the mask keeps those
    // from being reported as full-screen changes.
    if ((state->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        auto* window = static_cast<wxTopLevelWindow*>(data);
        wxFullScreenEvent event(window->GetId(), (state->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
        event.SetEventObject(window);
        window->GetEventHandler()->AddPendingEvent(event);
    }
    // FALSE lets the signal go on to its other handlers.
    return FALSE;
}

void toolkitLeaveFullScreen(wxTopLevelWindow& window) {
    // One observer per native window; it goes with the window.
    if (GtkWidget* widget = window.GetHandle(); widget != nullptr && g_object_get_data(G_OBJECT(widget), "dorvel-fs") == nullptr) {
        // The stored pointer serves as a mark: a second call finds it and connects no second
        // handler, which would queue every event twice.
        g_object_set_data(G_OBJECT(widget), "dorvel-fs", &window);
        g_signal_connect(widget, "window-state-event", G_CALLBACK(windowStateChanged), &window);
    }
    // Comes after the observer is connected, so that the state change it causes is not missed.
    window.ShowFullScreen(false);
}

// Lives from the request until the window has left full screen (or is destroyed before).
class HideAfterFullScreen {
public:
    // Has to be created with new, since finish deletes the object.
    explicit HideAfterFullScreen(wxTopLevelWindow& target) : window(target) {
        window.Bind(wxEVT_FULLSCREEN, &HideAfterFullScreen::onFullScreen, this);
        window.Bind(wxEVT_DESTROY, &HideAfterFullScreen::onDestroy, this);
    }

private:
    void onFullScreen(wxFullScreenEvent& event) {
        event.Skip();
        if (event.IsFullScreen()) return;
        // Hiding comes before finish, after which the window member no longer exists.
        window.Hide();
        finish();
    }
    void onDestroy(wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events travel up from child windows, so a destroyed child control is reported
        // here too; only the window's own event ends the wait.
        if (event.GetEventObject() == &window) finish();
    }
    void finish() {
        // Both handlers are removed before the delete, or the window would go on calling a dead
        // object. Callers must not touch a member once finish returns.
        window.Unbind(wxEVT_FULLSCREEN, &HideAfterFullScreen::onFullScreen, this);
        window.Unbind(wxEVT_DESTROY, &HideAfterFullScreen::onDestroy, this);
        delete this;
    }
    wxTopLevelWindow& window;
};

}  // namespace

void hideLeavingFullScreen(wxTopLevelWindow& window) {
    if (!fullScreenQuery().isFullScreen(window)) {
        window.Hide();
        return;
    }
    // Bound before the request, so the event is caught even when a replaced leave function sends
    // it at once.
    new HideAfterFullScreen(window);
    fullScreenQuery().leave(window);
}

FullScreenQuery& fullScreenQuery() {
    // One shared object handed out by reference, so a replaced function pointer stays in force for
    // later callers.
    static FullScreenQuery query{&toolkitIsFullScreen, &toolkitLeaveFullScreen};
    return query;
}

void forgetBestSizes(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        child->InvalidateBestSize();
        forgetBestSizes(child);
    }
}

void applySkinBackground(wxWindow* window) {
    Skin* skin = Skin::instance();
    if (window == nullptr || skin == nullptr || !skin->hasWindowBackground()) return;
    // The appearance is that of the enclosing top-level window or popup. wxWidgets does not count
    // a popup as top level, so without the extra test the walk would go on to the window that
    // opened it.
    const wxWindow* top = window;
    while (top != nullptr && !top->IsTopLevel() && dynamic_cast<const wxPopupWindow*>(top) == nullptr) top = top->GetParent();
    if (!showsLightAppearance(top)) return;
    window->SetBackgroundColour(skin->getColour(Skin::windowBackgroundColour));
}

std::string bundleResourcesFolder() {
    if (!g_resourcesOverride.empty()) return g_resourcesOverride;
    if (const DorvelApp* app = currentDorvelApp(); app != nullptr && !app->resourcesFolder.empty()) return app->resourcesFolder;
    return pluginResourcesFolder();
}

void setBundleResourcesFolder(const std::string& folder) { g_resourcesOverride = folder; }

void getBundleImagePath(const std::string& fileName, std::string& path) {
    const std::string folder = bundleResourcesFolder();
    if (folder.empty() || fileName.empty()) return;
    const std::string candidate = folder + "/images/" + fileName;
    // With an error code, is_regular_file answers false instead of throwing when the path cannot
    // be examined.
    std::error_code error;
    // The resource lookup's buffer held 1024 bytes with its terminating zero.
    if (candidate.size() < 1024 && std::filesystem::is_regular_file(candidate, error)) path = candidate;
}

wxBitmap bundleGIF(const std::string& fileName) {
    // Preset because getBundleImagePath leaves the path alone when it finds no file; the failed
    // load then still has a full path to report.
    std::string path = bundleResourcesFolder() + "/images/" + fileName;
    getBundleImagePath(fileName, path);
    wxImage image;
    if (!loadImageFile(path, image, "loading through stream failed! for: ", true)) return wxBitmap();
    return wxBitmap(image);
}

void installWindowHooks() {
    WindowHooks& hooks = windowHooks();
    hooks.displays = &toolkitDisplays;
    hooks.setStatusText = &setStatusText;
    hooks.focus = &focusWindow;
    // Frames restore a stored geometry only where it lies on a display.
    setDisplayContainsPoint([](int x, int y) {
        for (const DisplayBounds& display : toolkitDisplays())
            if (display.contains(x, y)) return true;
        return false;
    });
}

}  // namespace quorel
