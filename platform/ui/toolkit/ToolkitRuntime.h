#pragma once
// The editor runtime on wxWidgets (GTK 3, X11): one per plug-in build in the process, started
// lazily on the host's GUI thread and never torn down (the shared object is never unloaded, and
// GTK cannot be started twice).

#include "platform/ui/EditorRuntime.h"

namespace quorel::ui {

// Installs the runtime as the process's editor runtime (idempotent).
void installToolkitRuntime();

// The toolkit runtime itself (tests).
EditorRuntime& toolkitRuntime();

// Editors open now, across all hosts of this build.
int openEditorCount();

// An X error trap on the toolkit's display around raw Xlib calls and teardown: errors inside it
// are swallowed; error() syncs and answers the first error code (0 when none).
class XErrorTrap {
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    int error();

private:
    bool active = false;
    bool popped = false;
    int code = 0;
};

}  // namespace quorel::ui
