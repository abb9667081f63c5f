/*
 * Carries a map's contents, as text, between the derived class's container and the patch, the
 * presets, files and commands. writeContents() and readContents() are the gateways: they hold the
 * lock around the derived contentsText() and takeContents(), which therefore must not take it
 * themselves. The attribute under contentsAttribute is a snapshot, so preSave() refreshes it
 * before anything is stored and postLoad() applies it after a recall.
 */
#include "modules/control/MapModule.h"

#include <unistd.h>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/ModulePreset.h"
#include "engine/FileSystem.h"
#include "modules/control/shared/MapText.h"
#include "modules/shared/CommandTable.h"

namespace quorel {

namespace {

constexpr commands::Command ownCommands[] = {
    {"map_save", "Save current map contents to file:\n[string]"},
    {"map_load", "Load a file and use it to set map contents:\n[string]"},
};

}  // namespace

MapModule::MapModule(const char* mutexName, const char* name) : lock(mutexName, false), logName(name) {}

MapModule::~MapModule() = default;

// Polls with pauses of 10 ms, so it belongs on threads that may sleep, not in process().
void MapModule::lockWaiting() {
    while (!lock.tryLock()) ::usleep(10000);
}

std::string MapModule::writeContents() {
    std::string text;
    lockWaiting();
    contentsText(text);
    lock.unlock();
    return text;
}

void MapModule::readContents(const std::string& text) {
    lockWaiting();
    takeContents(text);
    lock.unlock();
}

MapFileResult MapModule::saveToFile(const std::string& path) {
    std::string reason;
    // The text is complete and the lock released before the disk is touched, so a slow write does
    // not hold up the audio thread.
    if (writeFileReplacing(path, writeContents(), reason)) return {};
    logError() << logName << ", cannot save the map to " << path << ": " << reason;
    return {false, translate("The map could not be saved to") + " " + path + ": " + reason};
}

MapFileResult MapModule::loadFromFile(const std::string& path) {
    std::string text;
    if (!maps::readWhole(path, text)) return {false, translate("The map file could not be opened:") + " " + path};
    // An empty file keeps the contents.
    if (text.empty()) return {false, translate("The map file is empty:") + " " + path};
    // Contents are compared as text before and after, so loading a file that yields the same map
    // leaves the patch unmarked.
    const std::string before = writeContents();
    readContents(text);
    // The map is saved with the patch: a map that changed is an edit.
    if (writeContents() != before) postInstanceEvent(InstanceEvent::modifiedMark);
    return {};
}

void MapModule::preSave() {
    Dorvel::preSave();
    attributes[contentsAttribute] = writeContents();
}

void MapModule::postLoad() {
    Dorvel::postLoad();
    auto found = attributes.find(contentsAttribute);
    // Without the attribute the map keeps what it holds.
    if (found != attributes.end()) readContents(found->second);
}

void MapModule::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // The contents are not a parameter, so a call with id -1 reads them again from the attribute.
    if (id == -1) postLoad();
}

void MapModule::storeCurrentPreset() {
    // The snapshot has to be current before the base class stores the preset.
    preSave();
    Dorvel::storeCurrentPreset();
}

size_t MapModule::addPreset(bool readonly, bool initFromModule) {
    preSave();
    const size_t count = Dorvel::addPreset(readonly, initFromModule);
    const std::string contents = attributes[contentsAttribute];
    // The very first preset gets the contents even if it is readonly; after that, only an active
    // preset that is not readonly is written.
    if (count == 1) setPresetAttribute(0, contentsAttribute, contents);
    if (activePreset >= 0 && static_cast<size_t>(activePreset) < presets.size() && !presets[activePreset]->readonly)
        setPresetAttribute(static_cast<size_t>(activePreset), contentsAttribute, contents);
    return count;
}

void MapModule::copyPreset(size_t from, size_t to) {
    preSave();
    Dorvel::copyPreset(from, to);
}

void MapModule::recallPreset(int32_t index) {
    // The base recall must come first, since postLoad() reads the attribute as it stands
    // afterwards.
    Dorvel::recallPreset(index);
    postLoad();
}

void MapModule::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool MapModule::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

// A path from a command could come from anyone on the network: it is used only inside the
// user's data folder.
void MapModule::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    // Commands are matched by position, so the save entry must stay first in ownCommands and the
    // load entry second.
    const bool save = command == ownCommands[0].name;
    if (!save && command != ownCommands[1].name) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    if (arguments.empty() || arguments.front().type != OSCArgument::typeString) return;
    std::string resolved;
    std::string reason;
    if (!maps::pathInsideUserData(arguments.front().stringValue, resolved, reason)) {
        logError() << logName << ", " << command << " refused for \"" << arguments.front().stringValue << "\": " << reason;
        return;
    }
    if (save)
        saveToFile(resolved);
    else
        loadFromFile(resolved);
}

}  // namespace quorel
