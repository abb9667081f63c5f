/*
 * Fills a table of named key bindings from a constant list, turns it into the toolkit's
 * accelerator table and decides which key events a focused text field keeps. The constructor runs
 * fillDefaults, which refills the rows and ends in buildAcceleratorTable; that takes a fixed-size
 * array from getAcceleratorEntries, with toolkitFlags translating each row's modifiers. The held
 * table is a snapshot, so a change to the rows reaches it at the next build. textFieldKeepsKey
 * works from its two arguments alone and does not consult the rows.
 */
#include "gui/main/CommandManager.h"

#include <wx/defs.h>

#include <array>


namespace quorel {

namespace {

// The name becomes the map key, so a second key for one command needs a name of its own: Delete
// and Delete2 both post 1034.
struct DefaultRow {
    const char* name;
    int modifiers;
    int keyCode;
    int commandId;
};

constexpr int command = CommandManager::commandModifier;
constexpr int shift = CommandManager::shiftModifier;
constexpr int control = CommandManager::controlModifier;

// In insertion order.
constexpr std::array<DefaultRow, 39> defaultRows{{
    {"Parameter Pool", command, 'P', 1010},
    {"Media Pool", command, 'E', 1009},
    {"Save", command, 'S', 1004},
    {"New", command, 'N', 1002},
    {"Group Selected Dorvels", command, 'G', 1071},
    {"Open", command, 'O', 1003},
    {"Undo", command, 'Z', wxID_UNDO},
    {"Redo", command | shift, 'Z', wxID_REDO},
    {"Palette", command, 'B', 1011},
    {"Cut", command, 'X', wxID_CUT},
    {"Copy", command, 'C', wxID_COPY},
    {"Paste", command, 'V', wxID_PASTE},
    {"Copy+Paste", command, 'D', 1028},
    {"Delete", 0, WXK_DELETE, 1034},
    {"Delete2", 0, WXK_BACK, 1034},
    {"Select All", command, 'A', 1035},
    {"Scene Parent", 0, WXK_TAB, 1044},
    {"Find dorvel", command, 'F', 1046},
    {"Mode Processing", command, '1', 1059},
    {"Mode Mute", command, '2', 1060},
    {"Mode Bypass", command, '3', 1061},
    {"Group Properties", command, '9', 1062},
    {"Group Parameters", command, '0', 1063},
    {"Monitoring", command, '8', 1064},
    {"Edit Polyphony", command, '7', 1065},
    {"Locate Parameters Source", command, '[', 1069},
    {"Locate Parameters Target", command, ']', 1070},
    {"Scene Rename", 0, WXK_F2, 1045},
    {"Scene Home", 0, WXK_HOME, 1042},
    {"Scene Unselect All", 0, WXK_ESCAPE, 1043},
    {"Scene Zoom In", control, WXK_UP, 1040},
    {"Scene Zoom Out", control, WXK_DOWN, 1041},
    {"Scene Zoom In 2", 0, WXK_PAGEUP, 1040},
    {"Scene Zoom Out 2", 0, WXK_PAGEDOWN, 1041},
    {"Scene Left", 0, WXK_LEFT, 1036},
    {"Scene Right", 0, WXK_RIGHT, 1037},
    {"Scene Up", 0, WXK_UP, 1038},
    {"Scene Down", 0, WXK_DOWN, 1039},
    {"Play - Stop", control, WXK_SPACE, 1030},
}};

}  // namespace

CommandManager::CommandManager() { fillDefaults(); }

CommandManager::~CommandManager() { rows.clear(); }

void CommandManager::fillDefaults() {
    rows.clear();
    for (const DefaultRow& row : defaultRows) rows[row.name] = KeyBinding{row.modifiers, row.keyCode, row.commandId};
    buildAcceleratorTable();
}

int CommandManager::toolkitFlags(int modifiers) {
    int flags = wxACCEL_NORMAL;
    // Command (8) and Control (2) fold into one flag: Redo's mask 8 | 4 = 12 gives Ctrl+Shift. A
    // Command row and a Control row must therefore not share a key.
    if ((modifiers & (commandModifier | controlModifier)) != 0) flags |= wxACCEL_CTRL;
    if ((modifiers & shiftModifier) != 0) flags |= wxACCEL_SHIFT;
    return flags;
}

void CommandManager::getAcceleratorEntries(wxAcceleratorEntry (&entries)[acceleratorCount]) const {
    // Slots without a row stay as these blank entries, so the whole array is set even when there
    // are fewer rows than slots.
    for (wxAcceleratorEntry& entry : entries) entry.Set(wxACCEL_NORMAL, 0, 0);
    int slot = 0;
    for (const auto& [name, binding] : rows) {
        // Rows that no longer fit are dropped from the end of the name order; adding a default row
        // means raising acceleratorCount too.
        if (slot == acceleratorCount) break;
        entries[slot++].Set(toolkitFlags(binding.modifiers), binding.keyCode, binding.commandId);
    }
}

void CommandManager::buildAcceleratorTable() {
    wxAcceleratorEntry entries[acceleratorCount];
    getAcceleratorEntries(entries);
    table = wxAcceleratorTable(acceleratorCount, entries);
}

bool CommandManager::textFieldKeepsKey(int keyCode, int modifiers) {
    if ((modifiers & wxMOD_ALT) != 0) return false;
    // Shift is not looked at. F2 still reaches Scene Rename, while Delete, Tab and the arrows stay
    // with the field.
    if ((modifiers & wxMOD_CONTROL) == 0) return keyCode < WXK_F1 || keyCode > WXK_F24;
    switch (keyCode) {
        case 'A':
        case 'C':
        case 'V':
        case 'X':
        case WXK_LEFT:
        case WXK_RIGHT:
        case WXK_HOME:
        case WXK_END:
        case WXK_BACK:
        case WXK_DELETE:
        case WXK_INSERT:
        case WXK_NUMPAD_LEFT:
        case WXK_NUMPAD_RIGHT:
        case WXK_NUMPAD_HOME:
        case WXK_NUMPAD_END:
        case WXK_NUMPAD_DELETE:
        case WXK_NUMPAD_INSERT:
            return true;
        default:
            return false;
    }
}

void closeCommandManager() { CommandManager::destroy(); }

}  // namespace quorel
