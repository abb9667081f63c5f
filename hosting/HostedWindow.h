#pragma once
// What a hosted plug-in's window gives its module in every format, and the one slot per format
// where the window layer installs the makers of its windows (main thread, once at start-up,
// before modules exist). Without makers (no display, tests, a scanner) a module opens none.
//
// Only the headless library's own files read a slot: the window layer installs through the
// format's named setter, so that a build's GUI object reaches the build's one slot.

#include "core/DorvelGUI.h"
#include "core/GuiIdleListener.h"

namespace quorel {

class HostedWindow {
public:
    virtual ~HostedWindow() = default;
    virtual DorvelGUI& gui() = 0;
    virtual GuiIdleListener& idleListener() = 0;
};

// The slot of one format's makers (a struct of maker pointers, empty until installed).
template <typename Makers>
Makers& installedWindowMakers() {
    static Makers makers;
    return makers;
}

}  // namespace quorel
