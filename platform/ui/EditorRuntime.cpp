#include "platform/ui/EditorRuntime.h"

#include <dlfcn.h>

#include <cstdlib>

namespace quorel::ui {

namespace {
EditorRuntime* s_runtime = nullptr;  // GUI thread; lives as long as the process
}

EditorRuntime* editorRuntime() { return s_runtime; }

void setEditorRuntime(EditorRuntime* runtime) { s_runtime = runtime; }

bool gtk2InProcess() { return ::dlsym(RTLD_DEFAULT, "gtk_object_get_type") != nullptr; }

bool gtk4InProcess() {
    // GTK 4 shares its symbol names with GTK 3, so it is asked for by its library; RTLD_NOLOAD
    // finds one loaded in any scope, and loads nothing.
    void* gtk4 = ::dlopen("libgtk-4.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (gtk4 != nullptr) ::dlclose(gtk4);
    return gtk4 != nullptr;
}

std::string hostEditorObstacle() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "no display named (DISPLAY is not set)";
    if (gtk2InProcess()) return "GTK 2 is in the host's process, and GTK 3 cannot join it there";
    if (gtk4InProcess()) return "GTK 4 is in the host's process, and GTK 3 cannot join it there";
    return std::string();
}

}  // namespace quorel::ui
