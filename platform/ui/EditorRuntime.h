#pragma once
// The process's editor runtime as the plug-in shell sees it: whether an editor can exist here,
// the toolkit's lazy start, and editors opened inside windows the host hands over. The GUI
// library installs the one implementation (platform/ui/toolkit/); without it, or without a
// display, the plug-in has no editor. No toolkit header here: the headless library uses this.
//
// Threads: everything on the host's GUI thread (the thread that makes the editor calls).

#include <cstdint>
#include <memory>
#include <string>

namespace quorel {
class DorvelInstance;
}

namespace quorel::ui {

// What an editor is built with: the host's window (an X11 window id), the size in logical
// pixels, the host's strings and the main window's host mode (11 for hosts that need native
// frames sized by hand, -1 otherwise).
struct EditorRequest {
    unsigned long hostWindow = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hostMode = -1;
    std::string hostVendor;
    std::string hostProduct;
};

// A key the host passes on to the editor (it holds the keyboard itself): the character, or the
// plug-in interface's virtual key number (1 Backspace ... 22 Delete, 40 F1 ...) where it is not one,
// and the interface's modifier bits (1 Shift, 2 Alt, 4 and 8 Control).
struct HostKey {
    int32_t character = 0;
    int32_t virtualKey = 0;
    int32_t modifiers = 0;
};

// One editor inside one host window. Destroying it closes it: the content's teardown runs once,
// the toolkit's windows go inside an X error trap, the display is synced and a keyboard focus the
// editor took goes back to where it was.
class HostEditor {
public:
    virtual ~HostEditor() = default;
    // False once the host destroyed its window under the editor: timers stopped, no drawing.
    virtual bool isAlive() const = 0;
    virtual unsigned long hostWindow() const = 0;
    // The main window takes the keyboard focus.
    virtual void focus() = 0;
    // The host resized its window to the size asked (logical pixels).
    virtual void resize(int32_t width, int32_t height) = 0;
    // A key the host passed on, pressed or released, into the editor's focused control: true
    // when the editor used it.
    virtual bool key(const HostKey& key, bool pressed) = 0;
};

class EditorRuntime {
public:
    virtual ~EditorRuntime() = default;
    // The editor flag: a display is named, no GTK 2 or GTK 4 is in the process and the toolkit's
    // start did not fail. Cheap: it does not start the toolkit.
    virtual bool editorPossible() = 0;
    // Why no editor can open here, for the log ("no display named", ...); empty where one can.
    virtual std::string editorUnavailableReason() = 0;
    // Starts the toolkit on the calling thread once; later calls answer the first result.
    virtual bool start() = 0;
    // Builds an editor inside the host window for the instance; null when it cannot (no start,
    // no such window, no content factory).
    virtual std::unique_ptr<HostEditor> open(const EditorRequest& request, DorvelInstance* instance) = 0;
    // Runs the toolkit's pending events for about 10 ms, unless the host runs the GLib main
    // loop on this thread already.
    virtual void pump() = 0;
    // Physical pixels per logical pixel of the display (1 before the start).
    virtual double contentScale() = 0;
};

// The installed runtime, null when the build has none or its GUI object is not loaded yet.
EditorRuntime* editorRuntime();
void setEditorRuntime(EditorRuntime* runtime);

// Whether a GTK 2 library is loaded in the process (the two GTK versions deadlock together).
bool gtk2InProcess();
// Whether GTK 4 is loaded in the process (GTK 3 then calls GTK 4's functions of the same names).
bool gtk4InProcess();
// Why the host's process lets no editor open ("no display named", ...); empty where one can.
// Cheap and loads nothing: the plug-in asks it before the GUI object is loaded.
std::string hostEditorObstacle();

}  // namespace quorel::ui
