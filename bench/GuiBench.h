#pragma once
// What the benchmarks of windows share: the toolkit started on the X display (xvfb-run), once.

#include <stdlib.h>
#include <wx/app.h>

namespace quorel::bench {

// False without a display: the benchmark then skips.
inline bool startGuiToolkit() {
    static const bool started = [] {
        const char* display = getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return false;
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        struct App : wxApp {
            bool OnInit() override { return true; }
        };
        wxApp::SetInstance(new App);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    return started;
}

}  // namespace quorel::bench
