#pragma once
// Stands in for the toolkit's full-screen state while it lives (no window manager does full screen
// here): a window counts as in full screen while inFullScreen holds, and each request to leave is
// counted; the window's exit report is the test's to send.

#include <wx/toplevel.h>

#include "gui/windows/WindowHelpers.h"

namespace quorel::test {

class FakeFullScreen {
public:
    FakeFullScreen() : saved(fullScreenQuery()) {
        current() = this;
        fullScreenQuery() = {&isIn, &leave};
    }
    ~FakeFullScreen() {
        fullScreenQuery() = saved;
        current() = nullptr;
    }
    FakeFullScreen(const FakeFullScreen&) = delete;
    FakeFullScreen& operator=(const FakeFullScreen&) = delete;

    bool inFullScreen = false;
    int leaves = 0;

private:
    static FakeFullScreen*& current() {
        static FakeFullScreen* fake = nullptr;
        return fake;
    }
    static bool isIn(wxTopLevelWindow&) { return current()->inFullScreen; }
    static void leave(wxTopLevelWindow&) { ++current()->leaves; }

    FullScreenQuery saved;
};

}  // namespace quorel::test
