#pragma once
// The canvas's two context menus as plain data: the object menu (something is selected) and
// the background menu (nothing is). The canvas keeps both for its whole life, brings them up
// to date for the selection just before a popup and turns them into a toolkit menu only to
// show them, so every enable and check state can be read without a display.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "registry/ModuleInfo.h"

class wxMenu;

namespace quorel {

class DorvelGroup;
class DorvelInstance;
class GLObject;

class MenuModel;

struct MenuItem {
    enum Kind { normal, check, separator, columnBreak };
    int32_t id = -1;
    std::string text;
    Kind kind = normal;
    bool enabled = true;
    bool checked = false;
    std::unique_ptr<MenuModel> submenu;
};

class MenuModel {
public:
    MenuItem& append(int32_t id, const std::string& text, MenuItem::Kind kind = MenuItem::normal);
    MenuItem& appendSubmenu(int32_t id, const std::string& text, std::unique_ptr<MenuModel> submenu);
    void appendSeparator();
    void appendColumnBreak();
    // The item of the id here or in any submenu; null when there is none.
    MenuItem* find(int32_t id);
    const MenuItem* find(int32_t id) const;
    // Takes the item (and its submenu) out of this menu, not of submenus; false without it.
    bool destroy(int32_t id);
    // Both do nothing for an id the menu does not hold.
    void enable(int32_t id, bool flag);
    void check(int32_t id, bool flag);
    bool isEnabled(int32_t id) const;
    bool isChecked(int32_t id) const;

    std::vector<MenuItem> items;
};

// Menu ids of the canvas.
namespace menuid {
constexpr int32_t rename = 60000, erase = 60001, cut = 60003, copy = 60004, paste = 60005, monitor = 60006;
constexpr int32_t syncTo = 60007, unSync = 60008, processingMode = 60009, groupSelection = 60010;
constexpr int32_t saveCurrentGroup = 60011, groupMenu = 60012, saveSelectedGroup = 60014, groupProperties = 60015;
constexpr int32_t currentGroupProperties = 60016, selectAll = 60017, expandGroup = 60018, parentGroup = 60019;
constexpr int32_t groupParameters = 60020, alignFirst = 60021, alignLast = 60028, alignment = 60029;
constexpr int32_t polyphony = 60030, hideAllWindows = 60031, reInit = 60032, midiFeedback = 60033;
constexpr int32_t oscServers = 60034, controlFromMIDI = 60035, dspOneSample = 60037, replaceWithPaste = 60038;
constexpr int32_t replace = 60039, changeColour = 60040, resetColour = 60041, dspRateFirst = 60042;
constexpr int32_t dspRateLast = 60049, dspSampleRate = 60081, locateSource = 60082, locateTarget = 60083;
constexpr int32_t addFirst = 1000, addLast = 29000, replaceBase = 31999, replaceLast = 59999;
constexpr int32_t midiControlFirst = 30000, midiControlLast = 30999, syncFirst = 31000, syncLast = 31500;
constexpr int32_t feedbackFirst = 31501, feedbackLast = 31600, oscFirst = 31601, oscLast = 31700;
constexpr int32_t useFades = 31900, modeProcessing = 31901, modeMute = 31902, modeBypass = 31903;
constexpr int32_t addFolderTop = 60100, addFolderNested = 60101, replaceFolderTop = 60102, replaceFolderNested = 60103;
}  // namespace menuid

// The factory's types as the two module-type trees: folders from the tab-joined menu paths,
// items 1000 + index (background, below 29001) and 31999 + index (replace, below 60000).
std::unique_ptr<MenuModel> buildModuleTree(const ModuleInfoList& types, bool replaceTree);
std::unique_ptr<MenuModel> buildObjectMenu(const ModuleInfoList& types);
std::unique_ptr<MenuModel> buildBackgroundMenu(const ModuleInfoList& types);

// The DSP adapter's ratio items in order (1/16x ... 16x): enabled exactly when the module's
// sample rate and block size scaled by the ratio are both in the allowed lists.
std::vector<bool> dspRatioItemsAllowed(int32_t sampleRate, int32_t blockSize);
extern const double dspRatioFactors[8];

// Which menu id stands for which target, filled by updateObjectMenu.
struct MenuIdMaps {
    std::map<int32_t, std::string> sync;      // 31000 + n -> uid of the sync source's module
    std::map<int32_t, std::string> feedback;  // 31501 + n -> uid of a MIDI input device module
    std::map<int32_t, int32_t> osc;           // n -> OSC server id
};

// What a popup needs to know besides the selection.
struct MenuContext {
    DorvelInstance* instance = nullptr;
    DorvelGroup* shownGroup = nullptr;
    std::vector<GLObject*> selection;  // collectSelected: children before parents
    int32_t selectedBodies = 0;        // the scene's countSelectedBodies
    bool copied = false;               // the clipboard holds text to paste
};

// Brings both menus up to date for the selection; true when the object menu is the one to
// show (some object is selected). The background menu is only touched for an empty selection.
bool updateContextMenus(MenuModel& objectMenu, MenuModel& backgroundMenu, const MenuContext& context,
                        MenuIdMaps& maps);

// A fresh toolkit menu of the model (the caller owns it). The toolkit takes item ids of 15 bits
// only, so every item gets an id reserved from its automatic range, and ids maps those back to
// the model's; releaseToolkitIds gives them back once the menu is gone.
wxMenu* toToolkitMenu(const MenuModel& model, std::map<int, int32_t>& ids);
void releaseToolkitIds(std::map<int, int32_t>& ids);

}  // namespace quorel
