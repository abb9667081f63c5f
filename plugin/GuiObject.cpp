#include "plugin/GuiObject.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "platform/bundle/PluginResources.h"
#include "platform/ui/EditorRuntime.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

bool s_loadFailed = false;  // tried once and failed: this build stays headless

bool guiObjectPresent() {
    const std::string path = guiObjectPath();
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void failLoad(const std::string& why) {
    s_loadFailed = true;
    logError() << "GUI object not used: " << why << "; the build runs without its editor";
}

}  // namespace

std::string guiObjectPath() {
    const std::string folder = pluginResourcesFolder();
    return folder.empty() ? std::string() : folder + "/" + guiObjectFileName;
}

bool editorCanOpen() {
    if (ui::EditorRuntime* runtime = ui::editorRuntime()) return runtime->editorPossible();
    return !s_loadFailed && ui::hostEditorObstacle().empty() && guiObjectPresent();
}

std::string editorUnavailableReason() {
    if (ui::EditorRuntime* runtime = ui::editorRuntime()) return runtime->editorUnavailableReason();
    std::string obstacle = ui::hostEditorObstacle();
    if (!obstacle.empty()) return obstacle;
    if (s_loadFailed) return "the build's GUI object could not be loaded (see the lines above)";
    if (!guiObjectPresent()) return std::string("the build has no GUI object beside it (") + guiObjectFileName + ")";
    return std::string();
}

ui::EditorRuntime* loadedEditorRuntime() {
    if (ui::EditorRuntime* runtime = ui::editorRuntime()) return runtime;
    if (s_loadFailed || !guiObjectPresent()) return nullptr;
    const std::string path = guiObjectPath();
    // Local: the object's references carry this build's version and bind to this build only.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        failLoad("the GUI object " + path + " does not load: " + (error != nullptr ? error : "unknown error"));
        return nullptr;
    }
    auto entry = reinterpret_cast<GuiObjectEntry>(::dlsym(handle, guiObjectEntryName));
    if (entry == nullptr || !entry(&serviceHooks())) {
        // Another copy of this build in the process answered the object's references.
        failLoad("the GUI object " + path + " is bound to another copy of the build");
        return nullptr;
    }
    logInfo() << "GUI object loaded: " << path;
    // The start-up ran without the GUI's hooks: the steps it skipped run now.
    if (DorvelApp* app = currentDorvelApp()) app->loadSkin();
    return ui::editorRuntime();
}

}  // namespace quorel
