#pragma once
// What the editor runtime embeds in a host window: the editor's content, built by a factory the
// GUI library installs. The runtime hands the factory a parent window that already sits inside
// the host's window at the editor's size; the content builds its windows on it and never asks
// where it lives (the same content serves a test frame).
//
// To plug a main window in:
//     setEditorContentFactory([](const EditorContentRequest& request) -> std::unique_ptr<EditorContent> {
//         return std::make_unique<MyMainWindowContent>(request);
//     });
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace quorel {
class DorvelInstance;
}  // namespace quorel

namespace quorel::ui {

struct EditorContentRequest {
    DorvelInstance* instance = nullptr;  // never null
    wxWindow* parent = nullptr;          // the runtime's; the content's windows are its children
    int32_t width = 0;                   // logical pixels
    int32_t height = 0;
    int32_t hostMode = -1;               // 11: size native frames by hand (SetSize)
    std::string hostVendor;
    std::string hostProduct;
};

class EditorContent {
public:
    virtual ~EditorContent() = default;
    // The content's top window (a child of the request's parent).
    virtual wxWindow* window() = 0;
    // The windows are embedded and about to show: from here until teardown the engine instance
    // reaches the content's main window, when it has one.
    virtual void shown() {}
    // The host's editor idle, after the runtime's pump.
    virtual void idle() {}
    // The host destroyed its window: stop timers and make no more drawing or GL calls. The
    // windows still exist; teardown follows.
    virtual void orphan() = 0;
    // Closes and destroys the content's windows; the runtime calls it exactly once, inside an X
    // error trap, before the parent goes.
    virtual void teardown() = 0;
};

using EditorContentFactory = std::function<std::unique_ptr<EditorContent>(const EditorContentRequest&)>;

// The factory of the process's editors; an empty factory means no editor can be built.
void setEditorContentFactory(EditorContentFactory factory);
const EditorContentFactory& editorContentFactory();

}  // namespace quorel::ui
