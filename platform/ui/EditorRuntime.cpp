#include "platform/ui/EditorRuntime.h"

namespace quorel::ui {

namespace {
EditorRuntime* s_runtime = nullptr;  // GUI thread; lives as long as the process
}

EditorRuntime* editorRuntime() { return s_runtime; }

void setEditorRuntime(EditorRuntime* runtime) { s_runtime = runtime; }

}  // namespace quorel::ui
