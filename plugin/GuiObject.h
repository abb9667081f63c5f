#pragma once
// The build's GUI object: the toolkit, the skin, the editor and the module windows in a shared
// object of their own in the build's resource folder, linked against this build alone. A host
// that never opens the editor never loads it; the first editor request where an editor can open
// loads it and installs its services, and until then their headless forms answer.
//
// Threads: the host's GUI thread (the thread that makes the editor calls).

#include <string>

namespace quorel::ui {
class EditorRuntime;
}

namespace quorel {

// The entry the GUI object exports: installs its services and answers true when the object is
// bound to the build that hands over its service hooks, false (nothing installed) otherwise.
using GuiObjectEntry = bool (*)(const void* buildServiceHooks);
inline constexpr const char* guiObjectEntryName = "dorvelInstallGui";
inline constexpr const char* guiObjectFileName = "DorvelGUI.bundle";

// The object's path in the build's resource folder; empty without a resource folder.
std::string guiObjectPath();

// Whether an editor can open here: the installed runtime says so, or, before the object is
// loaded, the host's process allows one and the object is there to load.
bool editorCanOpen();
// Why not, for the start-up's log line; empty where an editor can open.
std::string editorUnavailableReason();

// The editor runtime, loading the GUI object first when none is installed; null when the object
// is missing or cannot load (said once in the log: the build then runs headless).
ui::EditorRuntime* loadedEditorRuntime();

}  // namespace quorel
