// The canvas keeps the keyboard through a polyphonize, its undo and its redo in the main window:
// the progress dialog that the voices' cloning shows goes, and the keys reach the canvas again.

#include <gtest/gtest.h>

#include "base/ProgressReport.h"
#include "core/DorvelGroup.h"
#include "engine/UndoProcessor.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/main/CommandBase.h"
#include "gui/main/PolyphonyCommands.h"
#include "gui/prefs/PrefDialog.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/gui/main/MainWindowFixture.h"

namespace quorel::test {
namespace {

class PolyphonyFocusTest : public MainWindowFixture {};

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
}

}  // namespace
}  // namespace quorel::test
