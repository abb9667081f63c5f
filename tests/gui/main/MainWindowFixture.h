#pragma once
// The main editor window built on a stand-in frame of the editor's size, on a real document,
// for the tests of the window and of its menus.

#include <gtest/gtest.h>
#include <wx/glcanvas.h>

#include <memory>

#include "gui/canvas/Patchbay.h"
#include "gui/main/CommandManager.h"
#include "gui/main/DorvelMainWindow.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {

class MainWindowFixture : public DocumentFixture {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        if (!wxGLCanvas::IsDisplaySupported(attributes)) GTEST_SKIP() << "no GLX visual";
        CommandManager::destroy();
        frame = std::make_unique<TestFrame>(wxSize(instance->editorWidth, instance->editorHeight), "editor");
    }
    void TearDown() override {
        if (window != nullptr) window->Destroy();
        window = nullptr;
        frame.reset();
        pump();
        CommandManager::destroy();
    }
    DorvelMainWindow* build(int hostMode = -1) {
        window = DorvelMainWindow::open(frame->panel(), instance.get(), hostMode);
        for (int i = 0; i < 50 && window->getCanvas()->isFirstPaint(); ++i) pump(20);
        return window;
    }

    static constexpr int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
    DefaultSkin skin;
    std::unique_ptr<TestFrame> frame;
    DorvelMainWindow* window = nullptr;
};

}  // namespace quorel::test
