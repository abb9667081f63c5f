/*
 * Drives wxWidgets and GTK from inside a test body, where no main loop is running. Input is either
 * handed straight to a window's event handler or sent through the real pointer, and pump then runs
 * the loops by hand so that the effects arrive before the test looks. Captures read pixels back
 * from the window and yield an empty image on failure, which the pixel and screenshot helpers
 * accept. Toolkit warnings, shown messages and the one modal watcher live in state shared by the
 * whole binary, so they carry over from test to test unless taken or replaced. A modal action has
 * to be registered before the call that blocks on the dialog.
 */
#include "tests/gui/harness/GuiTestSupport.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "gui/widgets/ImageFiles.h"
#include <memory>
#include <utility>
#include <ostream>

namespace quorel::test {

void pump(int milliseconds) {
    // Without a display the toolkit is not started, and there is no application object to call.
    if (!hasDisplay()) return;
    wxStopWatch watch;
    // The body runs before the time is tested, so pump(0) still makes one full round.
    do {
        wxTheApp->ProcessPendingEvents();
        // FALSE means do not block: the loop handles whatever is ready and stops once nothing is.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // GTK handlers that just ran may have queued wxWidgets events, so these are handled in the
        // same round.
        wxTheApp->ProcessPendingEvents();
        if (watch.Time() < milliseconds) wxMilliSleep(2);
    } while (watch.Time() < milliseconds);
}

TestFrame::TestFrame(const wxSize& size, const std::string& title) {
    window = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title), wxPoint(0, 0), size);
    content = new wxPanel(window, wxID_ANY);
    window->Show();
    pump(30);
}

TestFrame::~TestFrame() {
    // Destroy only queues a top-level window for deletion; the pump carries it out, and the panel
    // goes with its parent.
    window->Destroy();
    pump();
}

wxImage captureWindow(wxWindow* target) {
    // Refresh marks the window as needing a repaint, Update asks for it at once, and the pump
    // gives GTK time to put it on screen before the pixels are read.
    target->Refresh();
    target->Update();
    pump(30);
    return captureShown(target);
}

wxImage captureShown(wxWindow* target) {
    wxWindow* top = wxGetTopLevelParent(target);
    GdkWindow* topWindow = gtk_widget_get_window(top->GetHandle());
    if (topWindow == nullptr) return {};
    int originX = 0, originY = 0;
    gdk_window_get_origin(topWindow, &originX, &originY);
    const wxPoint screen = target->GetScreenPosition();
    const wxSize size = target->GetSize();
    // The read wants coordinates relative to the top-level's GDK window. With that window's origin
    // at (100, 50) and the target at (110, 80) on screen, it starts at (10, 30).
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(topWindow, screen.x - originX, screen.y - originY, size.x, size.y);
    if (pixbuf == nullptr) return {};
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows may be padded, so they are stepped by stride and not by width times channels. A
            // fourth channel, if present, is skipped.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixbuf);
    return image;
}

wxImage renderToImage(const wxSize& size, const std::function<void(wxDC&)>& draw, const wxColour& background) {
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The inner scope ends the DC before the conversion, since a bitmap should not be read
        // while it is still selected into a memory DC.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(background));
        dc.Clear();
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

std::string saveScreenshot(const wxImage& image, const std::string& name, int zoom) {
    ensureImageHandlers();
    std::filesystem::create_directories(DORVEL_SCREENSHOTS);
    const char* scale = getenv("GDK_SCALE");
    // A scaled run gets its own file: GDK_SCALE=2 turns "name" into "name-scale2.png". Unset or
    // "1" adds nothing.
    const std::string suffix = scale != nullptr && std::string(scale) != "1" ? std::string("-scale") + scale : "";
    const std::string path = std::string(DORVEL_SCREENSHOTS) + "/" + name + suffix + ".png";
    if (image.IsOk()) {
        const wxImage shown = zoom > 1 ? image.Scale(image.GetWidth() * zoom, image.GetHeight() * zoom, wxIMAGE_QUALITY_NEAREST) : image;
        EXPECT_TRUE(shown.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
    }
    return path;
}

Rgb pixelAt(const wxImage& image, int x, int y) {
    // Outside the image, or for an empty one, the result is -1 in each channel, which no real
    // pixel can equal.
    if (!image.IsOk() || x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return {-1, -1, -1};
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    return out << "(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

namespace {

void applyModifiers(wxMouseEvent& event, int modifiers) {
    event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
    event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    event.SetAltDown((modifiers & wxMOD_ALT) != 0);
    event.SetMetaDown((modifiers & wxMOD_META) != 0);
}

}  // namespace

void sendMouse(wxWindow* window, wxEventType type, int x, int y, int modifiers) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(window);
    event.SetId(window->GetId());
    // The button counts as held for a press or double click, but not for the release.
    event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
    applyModifiers(event, modifiers);
    window->GetEventHandler()->ProcessEvent(event);
}

void sendWheel(wxWindow* window, int rotation, bool horizontal, int modifiers) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.m_wheelRotation = rotation;
    // One wheel notch is 120, so a rotation of 240 means two notches and the sign gives the
    // direction.
    event.m_wheelDelta = 120;
    event.m_wheelAxis = horizontal ? wxMOUSE_WHEEL_HORIZONTAL : wxMOUSE_WHEEL_VERTICAL;
    applyModifiers(event, modifiers);
    window->GetEventHandler()->ProcessEvent(event);
}

void click(wxWindow* window, int x, int y, int modifiers) {
    sendMouse(window, wxEVT_LEFT_DOWN, x, y, modifiers);
    sendMouse(window, wxEVT_LEFT_UP, x, y, modifiers);
}

void clickChild(wxWindow* window, int id) {
    wxWindow* child = window->FindWindow(id);
    if (child == nullptr) {
        ADD_FAILURE() << "no control " << id << " in " << window->GetName();
        return;
    }
    click(child, child->GetSize().x / 2, child->GetSize().y / 2);
}

void pointerClick(wxWindow* control, const wxPoint& at, int settleMs) {
    wxGetTopLevelParent(control)->Raise();
    wxUIActionSimulator pointer;
    // wxDefaultPosition stands for "not given" and selects the middle of the control.
    const wxPoint client = at == wxDefaultPosition ? wxPoint(control->GetSize().x / 2, control->GetSize().y / 2) : at;
    pointer.MouseMove(control->ClientToScreen(client));
    pump(settleMs / 2);
    pointer.MouseClick();
    pump(settleMs);
}

namespace {

std::vector<std::string> g_toolkitWarnings;

// Every message reaches the writer: structured ones (most of GTK's) straight, the others
// through the default handler.
GLogWriterOutput keepToolkitWarning(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR)) != 0) {
        std::string domain, message;
        for (gsize i = 0; i < count; ++i) {
            const std::string key = fields[i].key;
            const auto* value = static_cast<const char*>(fields[i].value);
            // GLib marks a nul-terminated string with length -1; a field of another length may not
            // be text and cannot be read as a C string.
            if (value == nullptr || fields[i].length != -1) continue;
            if (key == "GLIB_DOMAIN") domain = value;
            if (key == "MESSAGE") message = value;
        }
        g_toolkitWarnings.push_back(domain + ": " + message);
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void recordToolkitWarnings() {
    // GLib allows the writer function to be set only once per process, so later calls must do
    // nothing.
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_log_set_writer_func(&keepToolkitWarning, nullptr, nullptr);
}

std::vector<std::string> takeToolkitWarnings() { return std::exchange(g_toolkitWarnings, {}); }

std::vector<std::string>& shownMessages() {
    static std::vector<std::string> messages;
    return messages;
}

namespace {

class ModalWatcher : public wxTimer {
public:
    explicit ModalWatcher(std::function<void(wxWindow*)> work) : action(std::move(work)) {}
    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog != nullptr && dialog->IsModal() && dialog->IsShown()) {
                // Stopped before the action runs, because the action may pump events and the timer
                // would otherwise fire again inside it.
                Stop();
                // Moved to a local because the action may call whenModalShown again, which
                // destroys this watcher. After the call nothing here touches a member.
                auto work = std::move(action);
                work(dialog);
                return;
            }
        }
        if (++ticks > 250) {  // five seconds: end whatever waits, so no test hangs
            Stop();
            ADD_FAILURE() << "no modal dialog was shown";
        }
    }

private:
    std::function<void(wxWindow*)> action;
    int ticks = 0;
};

std::unique_ptr<ModalWatcher> g_watcher;

}  // namespace

void whenModalShown(std::function<void(wxWindow* dialog)> action) {
    // There is one watcher at a time: a new call drops an earlier one, and an action still waiting
    // there never runs.
    g_watcher = std::make_unique<ModalWatcher>(std::move(action));
    g_watcher->Start(20);
}

}  // namespace quorel::test
