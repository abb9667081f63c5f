/*
 * Builds the canvas's context menus as plain MenuModel trees, brings them up to date before a
 * popup, and turns a tree into a wxMenu. buildObjectMenu and buildBackgroundMenu make the two
 * trees, with the module types placed by buildModuleTree. updateContextMenus then changes those
 * same trees for the current selection and replaces the submenus that depend on the chosen module.
 * Ids tie it together: the models carry menuid numbers, MenuIdMaps leads some of them back to a
 * device, server or sync source, and toToolkitMenu records which toolkit id stands for which model
 * id.
 */
#include "gui/canvas/CanvasMenus.h"

#include <wx/menu.h>
#include <wx/windowid.h>

#include <algorithm>
#include <array>
#include <set>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "core/SyncSource.h"
#include "devices/MIDIDevice.h"
#include "engine/DSPAdapter.h"
#include "engine/DorvelInstance.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/canvas/Body.h"
#include "osc/OSCClient.h"

namespace quorel {

// ---- The model -------------------------------------------------------------------------------

MenuItem& MenuModel::append(int32_t id, const std::string& text, MenuItem::Kind kind) {
    MenuItem& item = items.emplace_back();
    item.id = id;
    item.text = text;
    item.kind = kind;
    return item;
}

MenuItem& MenuModel::appendSubmenu(int32_t id, const std::string& text, std::unique_ptr<MenuModel> submenu) {
    MenuItem& item = append(id, text);
    item.submenu = std::move(submenu);
    return item;
}

// Separators and column breaks carry the id -1, which find refuses, so they can never be enabled
// or checked by id.
void MenuModel::appendSeparator() { append(-1, "", MenuItem::separator); }
void MenuModel::appendColumnBreak() { append(-1, "", MenuItem::columnBreak); }

MenuItem* MenuModel::find(int32_t id) {
    return const_cast<MenuItem*>(static_cast<const MenuModel*>(this)->find(id));
}

// Searches depth first and returns the first match, an item before the contents of its submenu.
// Ids that occur more than once, such as those of the type folders, therefore lead only to their
// first item. The pointer belongs to the model and must not be kept once items are added or
// removed.
const MenuItem* MenuModel::find(int32_t id) const {
    if (id < 0) return nullptr;
    for (const MenuItem& item : items) {
        if (item.id == id) return &item;
        if (item.submenu)
            if (const MenuItem* inner = item.submenu->find(id)) return inner;
    }
    return nullptr;
}

// Looks only at this menu's own items, not into submenus as find does. Erasing an item also frees
// the submenu it owns.
bool MenuModel::destroy(int32_t id) {
    auto found = std::find_if(items.begin(), items.end(), [id](const MenuItem& item) { return item.id == id; });
    if (found == items.end()) return false;
    items.erase(found);
    return true;
}

// An id that is not in the tree is ignored, so callers may set items that an earlier update
// removed.
void MenuModel::enable(int32_t id, bool flag) {
    if (MenuItem* item = find(id)) item->enabled = flag;
}

void MenuModel::check(int32_t id, bool flag) {
    if (MenuItem* item = find(id)) item->checked = flag;
}

bool MenuModel::isEnabled(int32_t id) const {
    const MenuItem* item = find(id);
    return item != nullptr && item->enabled;
}

bool MenuModel::isChecked(int32_t id) const {
    const MenuItem* item = find(id);
    return item != nullptr && item->checked;
}

// ---- The module-type trees -------------------------------------------------------------------

namespace {

struct TypeEntry {
    // The place in the caller's type list, kept because the set reorders the entries while menu
    // ids are made from the original place.
    size_t index;
    std::string typeId, displayName, menuPath, lowerPath;
};

struct TypeEntryLess {
    bool operator()(const TypeEntry& a, const TypeEntry& b) const {
        // A strict order that keeps every type: paths equal but for case stay apart.
        if (a.lowerPath != b.lowerPath) return a.lowerPath < b.lowerPath;
        // Only entries with the same path and the same type id compare equal, and the set keeps
        // the first of those. A tab sorts before a space, so the types of "Osc\t..." come before
        // those of "Osc 2\t...".
        if (a.menuPath != b.menuPath) return a.menuPath < b.menuPath;
        return a.typeId < b.typeId;
    }
};

// Folder submenus by tab-joined path; the empty path is the root. Not owning.
class FolderMap {
public:
    FolderMap(MenuModel& root, int32_t topId, int32_t nestedId) : topId(topId), nestedId(nestedId) {
        // The root must be registered first: makeFolder for a top folder reads it from the map,
        // and a type with an empty path lands in it.
        folders[""] = &root;
    }

    // Returns the folder that holds the item at this path, making the folders that are not there
    // yet. A path without a tab names a top folder itself, so a type with the path "Gain" becomes
    // an item "Gain" inside a folder "Gain". Lookup is by exact case.
    MenuModel& folderOf(const std::string& path) {
        const size_t tab = path.rfind('\t');
        if (tab == std::string::npos) {
            if (auto found = folders.find(path); found != folders.end()) return *found->second;
            return makeFolder(*folders[""], path, path, topId);
        }
        const std::string folderPath = path.substr(0, tab);
        if (auto found = folders.find(folderPath); found != folders.end()) return *found->second;
        const size_t parentTab = folderPath.rfind('\t');
        const std::string parentPath = parentTab == std::string::npos ? "" : folderPath.substr(0, parentTab);
        // For "A\tB\tC" the folder path is "A\tB", and the recursive call returns folder "A", in
        // which "B" is then made. For "A\tC" the recursive call gets plain "A" and returns that
        // folder itself, so there is nothing left to make.
        MenuModel& above = folderOf(folderPath);
        if (parentPath.empty()) return above;
        return makeFolder(above, folderPath, folderPath.substr(parentTab + 1), nestedId);
    }

private:
    MenuModel& makeFolder(MenuModel& parent, const std::string& path, const std::string& label, int32_t id) {
        MenuItem& item = parent.appendSubmenu(id, label, std::make_unique<MenuModel>());
        // The map points at the submenu and not at the item. The submenu has its own allocation,
        // so the pointer holds while the parent's item list grows, for as long as the tree lives.
        folders[path] = item.submenu.get();
        return *item.submenu;
    }

    int32_t topId, nestedId;
    std::map<std::string, MenuModel*> folders;
};

// A label that starts with one "&" would lose it as a mnemonic marker: every "&" is doubled.
std::string itemLabel(const std::string& menuPath) {
    const size_t tab = menuPath.rfind('\t');
    std::string label = tab == std::string::npos ? menuPath : menuPath.substr(tab + 1);
    // "&Wet & Dry" becomes "&&Wet && Dry". A label that already starts with "&&", or has its "&"
    // further in, is left as it stands.
    if (label.size() >= 2 && label[0] == '&' && label[1] != '&') {
        std::string doubled;
        for (char c : label) {
            doubled += c;
            if (c == '&') doubled += '&';
        }
        label = doubled;
    }
    return label;
}

std::unique_ptr<MenuModel> alignmentMenu() {
    auto menu = std::make_unique<MenuModel>();
    // These ids lie above 60000, where buildModuleTree stops numbering the Replace tree of the
    // same menu, so no module type can take one of them.
    menu->append(60023, translate("&Top"));
    menu->append(60025, translate("Center &horizontally"));
    menu->append(60024, translate("&Bottom"));
    menu->append(60027, translate("&Distribute horizontally"));
    menu->appendSeparator();
    menu->append(60021, translate("&Left"));
    menu->append(60026, translate("Center &vertically"));
    menu->append(60022, translate("&Right"));
    menu->append(60028, translate("D&istribute vertically"));
    return menu;
}

}  // namespace

// Entry i belongs to the item dspRateFirst + i, to rateLabels[i] in buildObjectMenu and to entry i
// of dspRatioItemsAllowed, so these orders must change together. Powers of two are exact in a
// double, which lets updateContextMenus compare them with ==.
const double dspRatioFactors[8] = {0.0625, 0.125, 0.25, 0.5, 2, 4, 8, 16};

std::unique_ptr<MenuModel> buildModuleTree(const ModuleInfoList& types, bool replaceTree) {
    auto root = std::make_unique<MenuModel>();
    // The set puts the types in menu order before any item is made, so folders and items can
    // simply be appended as they come.
    std::set<TypeEntry, TypeEntryLess> entries;
    for (size_t i = 0; i < types.size(); ++i)
        entries.insert(TypeEntry{i, types[i].typeId, types[i].displayName, types[i].menuPath,
                                 asciiLowercase(types[i].menuPath)});
    FolderMap folders(*root, replaceTree ? menuid::replaceFolderTop : menuid::addFolderTop,
                      replaceTree ? menuid::replaceFolderNested : menuid::addFolderNested);
    const int32_t base = replaceTree ? menuid::replaceBase : menuid::addFirst;
    const int32_t limit = replaceTree ? 60000 : 29001;
    bool full = false;
    for (const TypeEntry& entry : entries) {
        MenuModel& folder = folders.folderOf(entry.menuPath);
        // The id encodes the place in types, not the place in the menu: types[7] gets base + 7
        // wherever it sorts. The sum is made in 64 bits so that a huge index cannot wrap to a
        // valid id.
        const int64_t id = base + static_cast<int64_t>(entry.index);
        if (id >= limit) {
            if (!full)
                logError() << (replaceTree ? "Too many replace Dorvels, contextual menu will not work"
                                           : "Too many dorvels, context menu will not work!");
            full = true;
            // The loop goes on because entries come in path order, not index order: a later one
            // may still have an id below the limit. The flag keeps the message to one line per
            // tree.
            continue;
        }
        folder.append(static_cast<int32_t>(id), itemLabel(entry.menuPath));
    }
    if (full) logError() << "There are " << entries.size() << " elements and the limit is " << 28000;
    return root;
}

std::unique_ptr<MenuModel> buildObjectMenu(const ModuleInfoList& types) {
    auto menu = std::make_unique<MenuModel>();
    menu->append(menuid::cut, translate("Cu&t"));
    menu->append(menuid::copy, translate("&Copy"));
    menu->append(menuid::paste, translate("&Paste"));
    menu->append(menuid::erase, translate("&Delete"));
    menu->appendSeparator();
    menu->append(menuid::rename, translate("&Rename"));
    menu->append(menuid::monitor, translate("&Monitor"));
    menu->appendSubmenu(menuid::replace, translate("R&eplace"), buildModuleTree(types, true));
    menu->append(menuid::reInit, translate("Re&Init"));
    menu->append(menuid::replaceWithPaste, translate("Replace with Paste"));
    menu->append(menuid::hideAllWindows, translate("&Hide all windows"));
    menu->appendSeparator();
    // This submenu and the next three start empty and only hold a place. updateContextMenus
    // removes them and appends filled ones when the selection has a module they apply to.
    menu->appendSubmenu(menuid::processingMode, translate("&Processing Mode"), std::make_unique<MenuModel>());
    menu->appendSubmenu(menuid::controlFromMIDI, translate("&Control from MIDI"), std::make_unique<MenuModel>());
    menu->appendSubmenu(menuid::midiFeedback, translate("&MIDI Feedback"), std::make_unique<MenuModel>());
    menu->appendSubmenu(menuid::syncTo, translate("&Sync to"), std::make_unique<MenuModel>());
    menu->appendSubmenu(menuid::alignment, translate("&Alignment"), alignmentMenu());
    auto group = std::make_unique<MenuModel>();
    group->append(menuid::groupSelection, translate("&Group selected object(s)"));
    group->append(menuid::saveSelectedGroup, translate("&Save selected group"));
    group->append(menuid::groupProperties, translate("&Properties"));
    group->append(menuid::groupParameters, translate("P&arameters"));
    group->appendSeparator();
    group->append(menuid::parentGroup, translate("&Parent group"));
    group->append(menuid::expandGroup, translate("E&xpand"));
    menu->appendSubmenu(menuid::groupMenu, translate("&Group"), std::move(group));
    menu->append(menuid::polyphony, translate("Pol&yphonic Adapter"));
    menu->append(menuid::dspOneSample, translate("DSP Adapter (1-sample)"));
    auto rates = std::make_unique<MenuModel>();
    const char* rateLabels[8] = {"1/16x", "1/8x", "1/4x", "1/2x", "2x", "4x", "8x", "16x"};
    for (int32_t i = 0; i < 8; ++i) rates->append(menuid::dspRateFirst + i, rateLabels[i], MenuItem::check);
    menu->appendSubmenu(menuid::dspSampleRate, translate("DSP Adapter (Sample Rate)"), std::move(rates));
    menu->append(menuid::changeColour, translate("Change Colour"));
    menu->append(menuid::resetColour, translate("Reset Colour"));
    menu->append(menuid::locateSource, translate("Locate in Parameters (source)"));
    menu->append(menuid::locateTarget, translate("Locate in Parameters (target)"));
    return menu;
}

std::unique_ptr<MenuModel> buildBackgroundMenu(const ModuleInfoList& types) {
    // The type folders sit directly in this menu, ahead of its commands, whereas the object menu
    // keeps its type tree under Replace.
    auto menu = buildModuleTree(types, false);
    menu->appendSeparator();
    menu->append(menuid::cut, translate("Cu&t"));
    menu->append(menuid::copy, translate("&Copy"));
    menu->append(menuid::paste, translate("&Paste"));
    menu->appendSeparator();
    menu->append(menuid::hideAllWindows, translate("&Hide all windows"));
    auto group = std::make_unique<MenuModel>();
    // Several ids here are also used in the object menu under other labels, as groupSelection is.
    // An update must therefore address the right one of the two models.
    group->append(menuid::groupSelection, translate("&New"));
    group->append(menuid::saveCurrentGroup, translate("&Save current group"));
    group->append(menuid::currentGroupProperties, translate("&Properties"));
    group->append(menuid::groupParameters, translate("P&arameters"));
    group->appendSeparator();
    group->append(menuid::parentGroup, translate("&Parent group"));
    group->append(menuid::expandGroup, translate("&Expand"));
    menu->appendSubmenu(menuid::groupMenu, translate("&Group"), std::move(group));
    return menu;
}

// Answers for the eight ratios in the order of dspRatioFactors, dividing first. A ratio is allowed
// when both the resulting rate and the resulting block size are. At 44100 with blocks of 512, 1/16
// and 1/8 give 2756 and 5512, which are not in the list; the other six pass, from 11025 with 128
// up to 705600 with 8192.
std::vector<bool> dspRatioItemsAllowed(int32_t sampleRate, int32_t blockSize) {
    static const std::array<int32_t, 32> rates = {3000,  6000,  8000,  9600,  11025,  12000,  16000,  19200,
                                                  22050, 24000, 32000, 38400, 42336,  44056,  44100,  44144,
                                                  45937, 46080, 47952, 48000, 48048,  50000,  64000,  88200,
                                                  96000, 128000, 176400, 192000, 352800, 384000, 705600, 768000};
    auto rateAllowed = [](int64_t rate) { return std::find(rates.begin(), rates.end(), rate) != rates.end(); };
    // Accepts powers of two from 1 to 65536, since only they have no bit in common with their
    // predecessor: 128 & 127 is 0, 96 & 95 is 64. A block of 8 divided by 16 becomes 0 and is
    // refused by the lower bound.
    auto blockAllowed = [](int64_t block) { return block >= 1 && block <= 65536 && (block & (block - 1)) == 0; };
    static const int32_t divisors[4] = {16, 8, 4, 2};
    static const int32_t multipliers[4] = {2, 4, 8, 16};
    std::vector<bool> allowed;
    for (int32_t divisor : divisors)
        allowed.push_back(rateAllowed(sampleRate / divisor) && blockAllowed(blockSize / divisor));
    for (int32_t multiplier : multipliers)
        allowed.push_back(rateAllowed(static_cast<int64_t>(sampleRate) * multiplier) &&
                          blockAllowed(static_cast<int64_t>(blockSize) * multiplier));
    return allowed;
}

// ---- Popup-time update -----------------------------------------------------------------------

namespace {

int32_t countPorts(const Dorvel& module, int32_t direction, int32_t kind) {
    const auto& ports = module.getPorts(direction);
    return static_cast<int32_t>(
        std::count_if(ports.begin(), ports.end(), [kind](const ChannelInfo& port) { return port.kind == kind; }));
}

std::unique_ptr<MenuModel> processingModeMenu(Dorvel& module) {
    auto menu = std::make_unique<MenuModel>();
    menu->append(menuid::modeProcessing, translate("Processing"), MenuItem::check);
    menu->append(menuid::modeMute, translate("Mute"), MenuItem::check);
    menu->append(menuid::modeBypass, translate("Bypass"), MenuItem::check);
    menu->append(menuid::useFades, translate("Use Fades"), MenuItem::check);
    // The mode is used as an offset, which needs the ids of Processing, Mute and Bypass to be
    // consecutive in that order. With a mode above 2 none of the three is ticked.
    if (module.getMode() <= 2) menu->check(menuid::modeProcessing + static_cast<int32_t>(module.getMode()), true);
    menu->check(menuid::useFades, module.usesFades());
    return menu;
}

std::unique_ptr<MenuModel> midiControlMenu(Dorvel& module) {
    auto menu = std::make_unique<MenuModel>();
    std::vector<Parameter*> parameters;
    module.collectParameters(parameters);
    // Longer lists get no column breaks at all, and items stop at 1000 parameters in either case.
    const bool columns = parameters.size() <= 512;
    bool previousStandard = false;
    int32_t inColumn = 0, columnSize = 50;
    for (size_t n = 0; n < parameters.size() && n < 1000; ++n) {
        const int32_t id = parameters[n]->getId();
        // Draws a line where parameters with negative ids give way to the others: ids -2, -1, 0, 1
        // get one separator, before 0.
        if (id >= 0 && previousStandard) menu->appendSeparator();
        previousStandard = id < 0;
        // The first column takes 50 parameters and later ones 51, so 120 parameters fill columns
        // of 50, 51 and 19. Separators are not counted.
        if (columns && inColumn == columnSize) {
            menu->appendColumnBreak();
            inColumn = 0;
            columnSize = 51;
        }
        // The id holds the place in the collected list, not the parameter's own id, which may be
        // negative.
        menu->append(menuid::midiControlFirst + static_cast<int32_t>(n), parameters[n]->getName());
        ++inColumn;
    }
    return menu;
}

// Lists the registered MIDI devices of kind 0 and ticks those that already have output among their
// feedback targets. The caller passes a device of another kind, so output never lists itself.
std::unique_ptr<MenuModel> feedbackMenu(MIDIDevice& output, std::map<int32_t, std::string>& map) {
    auto menu = std::make_unique<MenuModel>();
    int32_t n = 0;
    for (Dorvel* module : Dorvel::registeredModules()) {
        auto* input = dynamic_cast<MIDIDevice*>(module);
        if (input == nullptr || input->getKind() != 0) continue;
        const int32_t id = menuid::feedbackFirst + n++;
        if (id > menuid::feedbackLast) {
            logError() << "Too many MIDI feedback inputs, contextual menu will not work";
            continue;
        }
        MenuItem& item = menu->append(id, input->getName(), MenuItem::check);
        // Keeps the UID instead of a pointer, so the map holds nothing that dangles if the module
        // goes away while the menu is open.
        map[id] = input->getUID();
        const auto& targets = input->feedbackTargets();
        item.checked = std::find(targets.begin(), targets.end(), &output) != targets.end();
    }
    return menu;
}

std::unique_ptr<MenuModel> oscMenu(const std::string& moduleUID, const std::vector<int32_t>& servers,
                                   std::map<int32_t, int32_t>& map) {
    OSCClient& client = *OSCClient::instance();
    auto menu = std::make_unique<MenuModel>();
    for (size_t n = 0; n < servers.size(); ++n) {
        std::string name, address;
        int32_t port = 0;
        // A server without information is left out but keeps its number: if the second of three
        // fails, the items get oscFirst and oscFirst + 2.
        if (!client.getServerInfo(servers[n], name, address, port)) continue;
        const int64_t id = menuid::oscFirst + static_cast<int64_t>(n);
        if (id > menuid::oscLast) {
            logError() << "Too many OSC servers, contextual menu will not work";
            continue;
        }
        MenuItem& item = menu->append(static_cast<int32_t>(id), name, MenuItem::check);
        // Keyed by the place in servers, that is the id less oscFirst, unlike the feedback and
        // sync maps, which are keyed by the whole item id.
        map[static_cast<int32_t>(n)] = servers[n];
        item.checked = client.isExported(moduleUID, servers[n]);
    }
    return menu;
}

std::unique_ptr<MenuModel> syncMenu(Dorvel& module, DorvelInstance* instance, std::map<int32_t, std::string>& map) {
    auto menu = std::make_unique<MenuModel>();
    // Null for a module that does not follow sync. Then no source is ticked and UnSync is greyed.
    SyncSource* current = module.hasFlags(Dorvel::flagFollowsSync) ? module.getSyncSource() : nullptr;
    std::vector<SyncSource*> sources;
    if (instance != nullptr && instance->getSyncSourceManager() != nullptr)
        instance->getSyncSourceManager()->getSyncSources(sources);
    const std::string ownUID = module.getUID();
    const DorvelGroup* parent = module.getParentGroup();
    const std::string parentUID = parent != nullptr ? parent->getUID() : std::string();
    int32_t k = 0;
    for (SyncSource* source : sources) {
        const std::string sourceUID = source->getSyncSourceUID();
        // A module that is a sync source itself is not offered to itself.
        if (sourceUID == ownUID) continue;
        const int32_t id = menuid::syncFirst + k++;
        if (id > menuid::syncLast) {
            logError() << "Too many Sync sources, contextual menu will not work!";
            continue;
        }
        const std::string text = sourceUID == parentUID ? translate("Same as group") : source->getName();
        // Groups other than the module's parent get no item, yet they use up an id and enter the
        // map. Checking such an id does nothing, as find has no item for it.
        const bool otherGroup = dynamic_cast<DorvelGroup*>(Dorvel::findByUID(sourceUID)) != nullptr &&
                                sourceUID != parentUID;
        if (!otherGroup) menu->append(id, text, MenuItem::check);
        map[id] = sourceUID;
        if (source == current) menu->check(id, true);
    }
    if (k > 0) {
        menu->appendSeparator();
        // The returned reference is used at once, before another append could move the item.
        menu->append(menuid::unSync, translate("&UnSync")).enabled = current != nullptr;
    }
    return menu;
}

}  // namespace

// Returns false for an empty selection, after setting only the background menu's group commands,
// and true when the object menu has been prepared. The models live on between popups, so a state
// that may have changed is set both ways here and not only switched on.
bool updateContextMenus(MenuModel& objectMenu, MenuModel& backgroundMenu, const MenuContext& context,
                        MenuIdMaps& maps) {
    const int32_t boxes = context.selectedBodies;
    objectMenu.enable(menuid::alignment, boxes > 1);
    objectMenu.enable(menuid::changeColour, boxes >= 1);
    objectMenu.enable(menuid::resetColour, boxes >= 1);
    objectMenu.enable(menuid::locateSource, boxes == 1);
    objectMenu.enable(menuid::locateTarget, boxes == 1);
    objectMenu.enable(menuid::polyphony, false);
    objectMenu.enable(menuid::dspOneSample, false);
    objectMenu.enable(menuid::dspSampleRate, false);

    // True when the shown group lies inside another one, so there is a parent to go to.
    const bool nested = context.shownGroup != nullptr && context.shownGroup->getParentGroup() != nullptr;
    if (context.selection.empty()) {
        for (int32_t id : {menuid::saveCurrentGroup, menuid::currentGroupProperties, menuid::parentGroup,
                           menuid::groupParameters})
            backgroundMenu.enable(id, nested);
        backgroundMenu.enable(menuid::expandGroup, false);
        // Grouping takes the selection, and this menu opens only on an empty one.
        backgroundMenu.enable(menuid::groupSelection, false);
        return false;
    }

    std::vector<Dorvel*> modules;
    // Keeps the order of the selection and passes over whatever is not a box with a module, such
    // as a cable.
    for (GLObject* node : context.selection)
        if (auto* box = dynamic_cast<Body*>(node); box != nullptr && box->getModule() != nullptr)
            modules.push_back(box->getModule());
    bool anyMode = false, anySync = false;
    for (Dorvel* module : modules) {
        anyMode = anyMode || module->hasFlags(Dorvel::flagModeParameters);
        anySync = anySync || module->hasFlags(Dorvel::flagFollowsSync);
    }
    objectMenu.enable(menuid::replace, false);
    objectMenu.enable(menuid::reInit, false);
    objectMenu.enable(menuid::replaceWithPaste, false);

    // With several modules selected, the submenus built below show the state of the last one.
    Dorvel* last = modules.empty() ? nullptr : modules.back();
    auto* lastAdapter = dynamic_cast<DSPAdapter*>(last);
    if (boxes == 1 && (dynamic_cast<DorvelGroup*>(last) != nullptr || lastAdapter != nullptr)) {
        objectMenu.enable(menuid::dspOneSample, true);
        objectMenu.enable(menuid::dspSampleRate, true);
        const DSPInfo* settings = last->getDSPInfo();
        // Without settings both values stay 0, which dspRatioItemsAllowed refuses for every ratio,
        // so all eight items are greyed.
        const int32_t rate = settings != nullptr ? static_cast<int32_t>(settings->sampleRate) : 0;
        const int32_t block = settings != nullptr ? static_cast<int32_t>(settings->blockSize) : 0;
        const std::vector<bool> allowed = dspRatioItemsAllowed(rate, block);
        for (int32_t i = 0; i < 8; ++i) {
            objectMenu.enable(menuid::dspRateFirst + i, allowed[i]);
            // Clears the tick left by an earlier popup before the current ratio is marked.
            objectMenu.check(menuid::dspRateFirst + i, false);
        }
        // A resampling adapter can change its ratio but not become a one-sample adapter; one that
        // does not resample has the ratio submenu greyed instead. A plain group keeps both.
        if (lastAdapter != nullptr && lastAdapter->isResampling()) {
            objectMenu.enable(menuid::dspOneSample, false);
            for (int32_t i = 0; i < 8; ++i)
                if (dspRatioFactors[i] == lastAdapter->getRateMultiplier())
                    objectMenu.check(menuid::dspRateFirst + i, true);
        } else if (lastAdapter != nullptr) {
            objectMenu.enable(menuid::dspSampleRate, false);
        }
    }
    // Returning here leaves the submenus and maps as the last update made them, so the two still
    // agree with each other.
    if (last == nullptr) return true;

    objectMenu.enable(menuid::reInit, true);
    objectMenu.enable(menuid::replace, true);
    // The paste replaces one module, with what the clipboard holds.
    objectMenu.enable(menuid::replaceWithPaste, boxes == 1 && context.copied);
    const bool single = modules.size() == 1;

    // Removing before appending keeps a second copy from building up at each popup. The new
    // submenu goes to the end of the menu, not to its former place.
    objectMenu.destroy(menuid::processingMode);
    if (anyMode) objectMenu.appendSubmenu(menuid::processingMode, translate("&Processing Mode"), processingModeMenu(*last));
    objectMenu.destroy(menuid::controlFromMIDI);
    if (single && last->hasFlags(4))
        objectMenu.appendSubmenu(menuid::controlFromMIDI, translate("&Control from MIDI"), midiControlMenu(*last));
    objectMenu.destroy(menuid::midiFeedback);
    objectMenu.destroy(menuid::syncTo);
    objectMenu.destroy(menuid::oscServers);
    // The maps are emptied together with the submenus whose ids they explain, and filled again
    // only for those rebuilt below.
    maps = MenuIdMaps{};

    if (dynamic_cast<PolyphonicDorvel*>(last) != nullptr) {
        objectMenu.enable(menuid::polyphony, true);
    } else {
        // A group can become polyphonic when it has exactly one MIDI input and at least two sample
        // outputs. A module that is already polyphonic keeps the command in any case.
        const bool voiceable = dynamic_cast<DorvelGroup*>(last) != nullptr &&
                               countPorts(*last, portInput, portMIDI) == 1 &&
                               countPorts(*last, portOutput, portSample) >= 2;
        objectMenu.enable(menuid::polyphony, voiceable);
    }

    objectMenu.enable(menuid::parentGroup, nested);
    const bool singleGroup = single && dynamic_cast<DorvelGroup*>(last) != nullptr;
    for (int32_t id : {menuid::saveSelectedGroup, menuid::groupProperties, menuid::groupParameters, menuid::expandGroup})
        objectMenu.enable(id, singleGroup);
    // A resampling adapter is no group, but it gets these two of the four group commands back.
    if (single && lastAdapter != nullptr && lastAdapter->isResampling()) {
        objectMenu.enable(menuid::expandGroup, true);
        objectMenu.enable(menuid::groupParameters, true);
    }

    if (auto* device = dynamic_cast<MIDIDevice*>(last); single && device != nullptr && device->getKind() != 0)
        objectMenu.appendSubmenu(menuid::midiFeedback, translate("&MIDI Feedback"), feedbackMenu(*device, maps.feedback));

    const std::vector<int32_t> servers = OSCClient::instance()->getServerIds();
    if (!servers.empty())
        objectMenu.appendSubmenu(menuid::oscServers, translate("Send to &OSC Servers"),
                                 oscMenu(last->getUID(), servers, maps.osc));

    // One follower in the selection is enough, though the submenu describes the last module, which
    // may not follow sync itself.
    if (anySync) {
        MenuItem& item =
            objectMenu.appendSubmenu(menuid::syncTo, translate("&Sync to"), syncMenu(*last, context.instance, maps.sync));
        // syncMenu adds UnSync as soon as it has counted one source, so the entry is greyed only
        // when the submenu is empty.
        item.enabled = std::any_of(item.submenu->items.begin(), item.submenu->items.end(),
                                   [](const MenuItem& entry) { return entry.kind != MenuItem::separator; });
    }
    return true;
}

// ---- The toolkit's menu ----------------------------------------------------------------------

namespace {

wxMenu* buildToolkitMenu(const MenuModel& model, std::map<int, int32_t>& ids) {
    auto* menu = new wxMenu;
    for (const MenuItem& item : model.items) {
        if (item.kind == MenuItem::separator) {
            menu->AppendSeparator();
            continue;
        }
        if (item.kind == MenuItem::columnBreak) {
            menu->Break();
            continue;
        }
        // Every item gets a fresh toolkit id, since model ids may repeat, as for folders, and may
        // exceed the signed 16-bit range that wxWidgets expects of ids. The map leads a chosen id
        // back to the model.
        const int id = wxIdManager::ReserveId(1);
        ids[id] = item.id;
        // Item texts must be UTF-8; FromUTF8 returns an empty string for invalid bytes.
        const wxString text = wxString::FromUTF8(item.text);
        wxMenuItem* made = nullptr;
        if (item.submenu) {
            // The parent wxMenu takes ownership of the submenu, so the caller of toToolkitMenu has
            // only the outermost menu to delete.
            made = menu->Append(id, text, buildToolkitMenu(*item.submenu, ids));
        } else if (item.kind == MenuItem::check) {
            made = menu->AppendCheckItem(id, text);
            made->Check(item.checked);
        } else {
            made = menu->Append(id, text);
        }
        made->Enable(item.enabled);
    }
    return menu;
}

}  // namespace

wxMenu* toToolkitMenu(const MenuModel& model, std::map<int, int32_t>& ids) {
    // Gives back the ids of the menu made before with the same map, so that menu must be out of
    // use by now. Without this, each popup would keep more of the toolkit's limited id range
    // reserved.
    releaseToolkitIds(ids);
    return buildToolkitMenu(model, ids);
}

void releaseToolkitIds(std::map<int, int32_t>& ids) {
    for (const auto& [id, modelId] : ids) wxIdManager::UnreserveId(id, 1);
    // Emptying the map makes a second call harmless: no id is given back twice.
    ids.clear();
}

}  // namespace quorel
