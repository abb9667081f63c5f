#include "persistence/DorvelDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/MessageBox.h"
#include "base/Mutex.h"
#include "base/OutsideXML.h"
#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "engine/FileSystem.h"
#include "engine/ProcessHold.h"
#include "engine/UndoProcessor.h"
#include "persistence/LayoutFormat.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "platform/bundle/PluginResources.h"

namespace quorel {

namespace {

// The program folder: the "Application.baseDir" preference, else the plug-in's own resource
// folder beside the shared object (where the installed "layouts" folder is).
std::string programFolder() {
    std::string baseDir;
    readConfigString(pref::applicationBaseDir.name, &baseDir);
    return baseDir.empty() ? pluginResourcesFolder() : baseDir;
}

// Folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Data already handed to the kernel reaches the disk before the rename makes it the file, which
// takes the mode given (none: the one it was created with).
void finishFile(const std::string& path, const mode_t* mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (mode != nullptr) ::fchmod(fd, *mode);
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// O_EXCL: a fresh name nobody else can have chosen or linked beforehand. The mode less the
// umask, which open applies: the umask is process-wide and is never read or set here.
std::string DorvelDocument::makeTemporaryFile(const std::string& prefix, mode_t mode) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::string name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i) name += letters[source() % (sizeof letters - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) break;
    }
    logError() << "cannot make a temporary file " << name << ": " << std::strerror(errno);
    return {};
}

DorvelDocument::DorvelDocument(DorvelInstance& owner) : instance(owner) {
    logInfo() << "DorvelDocument ctor in";
    // The undo history is the instance's; the document only clears it.
    logInfo() << "DorvelDocument ctor out";
}

DorvelDocument::~DorvelDocument() {
    logInfo() << "DorvelDocument dtor in";
    replaceMainGroup(nullptr);
    chunkMemory.reset();
    windowsToOpen.clear();
}

void DorvelDocument::findDefaultLayout(std::string& path, bool mustExist) {
    if (serviceHooks().userDataFolder != nullptr) {
        const std::string userFolder = serviceHooks().userDataFolder();
        if (!userFolder.empty() && userFolder != programFolder()) {
            std::string candidate = userFolder + "/" + defaultLayoutName;
            if (!mustExist || pathExists(candidate)) {
                path = candidate;
                return;
            }
        }
    }
    path = programFolder() + "/layouts/" + defaultLayoutName;
}

void DorvelDocument::openDefaultDocument() {
    logInfo() << "DorvelDocument looking for default.dorvel";
    std::string path;
    findDefaultLayout(path, true);
    const std::string untitled = translate("Untitled");
    if (openDocument(path, &untitled)) return;
    const std::string buildsLayout = programFolder() + "/layouts/" + defaultLayoutName;
    if (path == buildsLayout || !pathExists(path)) {
        logError() << "Default document not found:" << path;
        return;
    }
    // The user's own default is there but was refused (its reason is logged): the build's one
    // gives the patch a working start instead of an empty one.
    logError() << "Default document " << path << " refused; opening the build's default " << buildsLayout;
    if (!openDocument(buildsLayout, &untitled)) logError() << "Default document not found:" << buildsLayout;
}

bool DorvelDocument::openDocument(const std::string& path, const std::string* name) {
    const std::string newName = name ? *name : path;
    instance.documentOpening = 1;
    openRefusal.clear();
    if (!pathExists(path)) {
        // Also how a new patch is made when there is no default layout: an empty one.
        logError() << "openDocument file:" << path << " not found!";
        return openEmpty(newName);
    }
    std::string nativePath;
    toNativeString(path, nativePath);
    TiXmlDocument parsed;
    std::string text;
    const bool read = readOutsideXMLFile(nativePath, text);
    const bool parsedWhole = read && parseDocumentXML(parsed, text, "openDocument " + path);
    text = {};
    const LayoutKind kind = parsedWhole ? layoutKindOf(parsed) : LayoutKind::notALayout;
    if (kind != LayoutKind::mainLayout) {
        if (!read)
            openRefusal = "the file cannot be opened or is too large";
        else if (parsed.Error())
            openRefusal = "it is not a layout file, or it is damaged (" + xmlFaultText(parsed) + ")";
        else if (!parsedWhole)
            openRefusal = "its elements are nested deeper than " + std::to_string(maxXMLNesting) + " levels";
        else if (const TiXmlElement* root = parsed.FirstChildElement(); root == nullptr || root->ValueStr() != "BoardLayout")
            openRefusal = "it is not a layout file, or it is damaged (it holds no BoardLayout element)";
        else if (kind != LayoutKind::groupLayout)
            openRefusal = "it is not a main layout";
        if (kind == LayoutKind::groupLayout)
            logError() << "openDocument " << path << " is not a main layout";
        else
            logError() << "openDocument " << path << " cannot be read: " << openRefusal;
        if (kind == LayoutKind::groupLayout)
            showMessage(translate("Cannot open a group as main layout") + "\n" +
                            translate("Please add it as a regular dorvel from the palette"),
                        MessageError);
        // A file that cannot become the patch does not cost the user the patch they have.
        if (mainGroup != nullptr) {
            instance.documentOpening = 0;
            return false;
        }
        return openEmpty(newName);
    }
    logInfo() << "--Loading " << path;
    const bool opened = openParsedLayout(parsed.FirstChildElement(), newName);
    logInfo() << "--Loading " << path << " done!";
    return opened;
}

bool DorvelDocument::openEmpty(const std::string& name) {
    const ProcessHold hold(instance);
    if (!held(hold)) return false;
    closeDocument();
    return finishOpen(nullptr, name);
}

bool DorvelDocument::held(const ProcessHold& hold) {
    // Without a patch no call can meet a freed one.
    if (hold.held() || mainGroup == nullptr) return true;
    openRefusal = "the host's audio thread did not leave the patch";
    instance.documentOpening = 0;
    return false;
}

bool DorvelDocument::openParsedLayout(const TiXmlElement* boardLayout, const std::string& name) {
    instance.documentOpening = 1;
    // From the old patch's end to the new one's completion no process call is inside either.
    const ProcessHold hold(instance);
    if (!held(hold)) return false;
    closeDocument();

    // What the reader's load does once it has the parsed file.
    XMLSerializer serializer;
    serializer.keepGuiState = true;
    serializer.applyOffline = true;
    serializer.usePresetCache = true;
    // Both callers had layoutKindOf take the tree as a main layout, which checks the nesting.
    serializer.groupNestingChecked = true;
    serializer.beginLoad(&instance, &windowsToOpen);
    DorvelGroup* loaded = nullptr;
    logInfo() << "XMLSerializer::build in";
    try {
        loaded = serializer.build(boardLayout);
    } catch (const std::exception& error) {
        logError() << "openDocument: the layout failed to build: " << error.what();
    }
    logInfo() << "XMLSerializer::build out";
    return finishOpen(loaded, name);
}

bool DorvelDocument::finishOpen(DorvelGroup* loaded, const std::string& name) {
    bool result = false;
    if (loaded != nullptr) {
        if (loaded->getPorts(portInput).empty() && loaded->getPorts(portOutput).empty()) {
            result = true;
        } else {
            showMessage(translate("Cannot open a group as main layout") + "\n" +
                            translate("Please add it as a regular dorvel from the palette"),
                        MessageError);
            deleteGroup(loaded);
            loaded = nullptr;
            // What the refused group asked to open went with it.
            windowsToOpen.clear();
            if (instance.undoProcessor) instance.undoProcessor->clearCommands();
        }
    }
    if (loaded == nullptr) loaded = new DorvelGroup(nullptr);
    bindToInstance(*loaded);
    replaceMainGroup(loaded);
    fileName = name;
    afterOpen();
    return result;
}

void DorvelDocument::bindToInstance(DorvelGroup& group) {
    // A top-level group is its own sync owner and source; init sets both with the context.
    group.init(&instance, instance.getDSPInfo());
}

void DorvelDocument::afterOpen() {
    if (instance.mainWindow != nullptr && instance.patchbay != nullptr) instance.patchbay->setGroup(mainGroup);

    // The group's hook reaches every module inside it, each once.
    mainGroup->completeLoad();

    if (instance.mainWindow != nullptr) {
        for (Dorvel* module : windowsToOpen) {
            Parameter* openUI = module ? module->getParameter(Dorvel::idOpenUI) : nullptr;
            if (openUI == nullptr) continue;
            module->setParameterValue(openUI, true);
            module->fireParameterUpdate(openUI, false);
        }
        windowsToOpen.clear();
    }
    instance.modified.store(0, std::memory_order_relaxed);

    if (ParameterPool* pool = ParameterPool::instance()) pool->registerDorvel(mainGroup, false, true);

    instance.documentOpening = 0;
    instance.pushEvent(InstanceEvent::redrawRequest, nullptr);

    int32_t oscUpdate = readPreference(pref::oscUpdateOnLoad);
    if (oscUpdate == 1) {
        logInfo() << "OSCUpdateAll";
        // A group sends its own parameters and those of every module inside it: each once.
        mainGroup->sendParametersToOSC();
    }
}

void DorvelDocument::closeDocument() {
    const ProcessHold hold(instance);
    if (!hold.held()) return;
    replaceMainGroup(nullptr);
    windowsToOpen.clear();
    fileName.clear();
    if (instance.undoProcessor) instance.undoProcessor->clearCommands();
}

void DorvelDocument::replaceMainGroup(DorvelGroup* group) {
    DorvelGroup* old = mainGroup;
    if (MutexOLD* lock = instance.getGraphLock()) {
        ScopedLock guard(*lock);
        mainGroup = group;
    } else {
        mainGroup = group;
    }
    // Outside the graph lock: the group's destructor takes it to unlink its sinks.
    if (old != nullptr) deleteGroup(old);
}

void DorvelDocument::deleteGroup(DorvelGroup* group) {
    // The pool's own lock guards every unregistration the tree's destructors make.
    destroyModule(group);
}

void DorvelDocument::prepareForSave(const WindowPlacement* placement) {
    // The save hooks turn custom body colours (and module state) into what the writer saves; the
    // group's hook reaches every module inside it, each once (a hosted plug-in's state is fetched
    // once per save).
    mainGroup->prepareSave();
    if (placement != nullptr) mainGroup->setPlacement(*placement, 0);
}

bool DorvelDocument::saveDocument(const std::string& path, const WindowPlacement* placement, bool rememberName,
                                  bool clearModified, bool linksByRegistry, bool skipBackup) {
    bool result = false;
    if (mainGroup != nullptr) {
        prepareForSave(placement);

        // A link at the destination is followed: the file it names is the one replaced.
        std::string destination = path;
        std::error_code error;
        if (std::filesystem::is_symlink(destination, error)) {
            const auto target = std::filesystem::canonical(destination, error);
            if (!error) destination = target.string();
        }
        // A replaced file's mode from the start (and the owner's writing, which the serializer
        // needs): a private layout is never readable by others while it is written.
        struct stat existing;
        const bool destinationExists = ::stat(destination.c_str(), &existing) == 0;
        const mode_t keptMode = existing.st_mode & 07777;
        const std::string temporary = makeTemporaryFile(folderOf(destination) + "/." + nameOf(destination) + ".",
                                                        destinationExists ? (keptMode & 0777) | 0600 : 0666);
        if (temporary.empty()) {
            logError() << "saveDocument FAILED! no temporary file beside " << destination;
        } else {
            XMLSerializer serializer;
            serializer.keepGuiState = true;
            serializer.applyOffline = true;
            serializer.linksByRegistry = linksByRegistry;
            if (!serializer.save(mainGroup, temporary, &instance, true)) {
                logError() << "saveDocument FAILED!";
            } else {
                finishFile(temporary, destinationExists ? &keptMode : nullptr);
                if (!skipBackup && destinationExists) {
                    std::filesystem::copy_file(destination, destination + ".previous",
                                               std::filesystem::copy_options::overwrite_existing, error);
                    if (error) logError() << "saveDocument: no backup " << destination << ".previous: " << error.message();
                }
                logInfo() << "copying saved file to: " << path;
                if (::rename(temporary.c_str(), destination.c_str()) == 0) {
                    result = true;
                } else {
                    logError() << "copyFile failed! " << std::strerror(errno);
                    showMessage("File saving failed when attempting to copy file to destination", MessageError);
                }
            }
            if (!result) ::unlink(temporary.c_str());
        }
    }
    // A failed save keeps the name and the unsaved state, so nothing later discards the patch
    // as if it had been written.
    if (result && rememberName) fileName = path;
    if (result && clearModified) instance.modified.store(0, std::memory_order_relaxed);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Processing around a restore

bool DorvelDocument::isPlaying() {
    DeviceManager* manager = DeviceManager::instance();
    return manager != nullptr && manager->isPlaying(&instance, true);
}

bool DorvelDocument::stopProcessing() {
    if (instance.mainWindow != nullptr) {
        // Through the editor so that its play button shows the state.
        instance.mainWindow->onPlayToggleKey();
        return !isPlaying();
    }
    DeviceManager* manager = DeviceManager::instance();
    return manager != nullptr && manager->setPlaying(&instance, false);
}

bool DorvelDocument::startProcessing() {
    if (instance.mainWindow != nullptr) {
        instance.mainWindow->onPlayToggleKey();
        return isPlaying();
    }
    DeviceManager* manager = DeviceManager::instance();
    return manager != nullptr && manager->setPlaying(&instance, true);
}

namespace {

DocumentInterface* makeDocument(DorvelInstance& instance) { return new DorvelDocument(instance); }

}  // namespace

void installDorvelDocumentMaker() { setDocumentMaker(&makeDocument); }

}  // namespace quorel
