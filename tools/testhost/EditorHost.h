#pragma once
// The test host's editor mode: plug-in editors inside X11 windows of the host's own, idled every
// 20 ms between audio blocks, as a plain Linux VST2 host does it (or from a GLib loop).

#include <cstdint>
#include <string>
#include <vector>

namespace quorel {

struct EditorHostOptions {
    std::vector<std::string> plugins;  // instance i is made from plugins[i % count]
    std::string layout;             // loaded as the state of every instance
    int32_t cycles = 1;             // open, idle, close cycles
    int32_t instances = 1;          // plug-in objects with an editor each, side by side
    bool reload = false;            // unload (dlclose) and load again between cycles
    bool destroyFirst = false;      // the host destroys its window before effEditClose
    bool glibLoop = false;          // effEditIdle from a g_timeout of a running GLib main loop
    bool gtk2 = false;              // GTK 2 loaded (global) and initialised first
    bool gtk4 = false;              // GTK 4 likewise
    bool gtk3Modal = false;         // GTK 3 started first, the editor's window inside a modal dialog of it
    bool ownErrorHandler = false;   // an X error handler of the host's own, checked after the cycles
    // The host holds the keyboard as GTK hosts do (the X focus on a proxy window of its top-level,
    // where every key lands wherever the pointer is) and prints the keys it gets ("host key
    // NAME"); with passKeys it hands each on with effEditKeyDown and effEditKeyUp and prints the
    // answers ("host passed key NAME 1").
    bool holdKeys = false;
    bool passKeys = false;
    int32_t idleMilliseconds = 400; // per cycle
    int32_t block = 512;
    std::string screenshot;         // PNG of the host window in the first cycle
    std::string script;             // XTest input in the first cycle (see EditorHost.cpp)
    std::string stateOut;           // the layout of instance 0 after the last cycle
    std::string product;            // the host's product string
    std::string programName;        // GLib's program name, set by the host before any plug-in loads
};

// Runs the mode; prints what happened, one fact a line; 0 when every step went as a host expects.
int runEditorHost(const EditorHostOptions& options);

}  // namespace quorel
