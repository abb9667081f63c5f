// The canvas keeps the keyboard through a polyphonize, its undo and its redo in the main window:
// the progress dialog that the voices' cloning shows goes, and the keys reach the canvas again, as
// Ctrl+A typed with X Test input over it shows.

#include <gtest/gtest.h>

#include <vector>

#include "base/ProgressReport.h"
#include "core/DorvelGroup.h"
#include "engine/UndoProcessor.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/main/CommandBase.h"
#include "gui/main/PolyphonyCommands.h"
#include "gui/prefs/PrefDialog.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/gui/main/MainWindowFixture.h"

// Last: the X headers' macros (None, Bool) would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quorel::test {
namespace {

class PolyphonyFocusTest : public MainWindowFixture {};

// Ctrl+A typed with the pointer over the window's middle, as the X server delivers it.
void typeSelectAll(wxWindow& window) {
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const wxPoint middle = window.GetScreenPosition() + wxPoint(window.GetSize().x / 2, window.GetSize().y / 2);
    XTestFakeMotionEvent(x, DefaultScreen(x), middle.x, middle.y, CurrentTime);
    const KeyCode control = XKeysymToKeycode(x, XK_Control_L), a = XKeysymToKeycode(x, XK_a);
    XTestFakeKeyEvent(x, control, True, CurrentTime);
    XTestFakeKeyEvent(x, a, True, CurrentTime);
    XTestFakeKeyEvent(x, a, False, CurrentTime);
    XTestFakeKeyEvent(x, control, False, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
}

TEST_F(PolyphonyFocusTest, TheCanvasHasTheKeysAgainAfterEachStep) {
    build();
    Patchbay* canvas = window->getCanvas();
    ASSERT_NE(canvas, nullptr);
    DorvelGroup& root = *instance->getRootGroup();
    DorvelGroup* voice = makeSynthVoice(instance.get(), instance->getDSPInfo());
    voice->setParentGroup(&root);
    root.addDorvel(voice);
    registerModuleParameters(voice);
    installProgressDialogs();
    struct NoProgress {
        ~NoProgress() { setProgressMaker(nullptr); }
    } noProgress;
    canvas->SetFocus();
    pump(100);
    ASSERT_EQ(wxWindow::FindFocus(), canvas) << "the canvas has no focus to begin with";

    UndoProcessor* history = instance->undoProcessor;
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->submit(new PolyphonizeCommand(&root, voice, PolyphonySettings{3, 0, 0, false}, instance.get())));
    pump(100);
    EXPECT_EQ(wxWindow::FindFocus(), canvas) << "after the polyphonize";
    history->undo();
    pump(100);
    EXPECT_EQ(wxWindow::FindFocus(), canvas) << "after its undo";
    history->redo();
    pump(100);
    EXPECT_EQ(wxWindow::FindFocus(), canvas) << "after its redo";

    Scene* scene = canvas->getScene();
    ASSERT_NE(scene, nullptr);
    scene->unselectAll();
    ASSERT_NO_FATAL_FAILURE(typeSelectAll(*canvas));
    std::vector<GLObject*> selected;
    for (int tick = 0; tick < 100 && selected.empty(); ++tick) {
        pump(20);
        scene->selectedObjects(selected);
    }
    EXPECT_FALSE(selected.empty()) << "Ctrl+A over the canvas selected nothing";
}

}  // namespace
}  // namespace quorel::test
