#pragma once
// The editor's keyboard commands: one process-wide table of named rows, each a key with its
// modifiers and the menu command id the key posts to the main editor panel. The table is fixed
// (no run-time rebinding); every panel build installs the accelerator table made from it.
//
// Rows keep the modifier mask of the table's own notation: 8 the Command key, 4 Shift, 2 the
// Control key. This desktop has no Command key: Command and Control both become the toolkit's
// Ctrl; no two rows end up on the same key then (Command rows take letters, digits and
// brackets, Control rows the arrows and Space). GUI thread only.

#include <wx/accel.h>

#include <map>
#include <string>

#include "core/Singleton.h"

namespace quorel {

struct KeyBinding {
    int modifiers = 0;  // 8 Command, 4 Shift, 2 Control, or-ed
    int keyCode = 0;    // the toolkit's key code; letters upper case
    int commandId = 0;
    bool operator==(const KeyBinding&) const = default;
};

class CommandManager : public Singleton<CommandManager> {
public:
    static constexpr int commandModifier = 8;
    static constexpr int shiftModifier = 4;
    static constexpr int controlModifier = 2;
    // The accelerator table is always made of this many entries, however many rows there are.
    static constexpr int acceleratorCount = 39;

    // With the default rows and their accelerator table.
    CommandManager();
    ~CommandManager() override;
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    // Empties the rows, inserts the default ones (a repeated name replaces the row) and builds
    // the accelerator table.
    void fillDefaults();
    // Makes a new accelerator table from the rows, in name order, and holds it.
    void buildAcceleratorTable();

    const wxAcceleratorTable& getAcceleratorTable() const { return table; }
    // Ordered by plain byte-wise comparison of the names.
    const std::map<std::string, KeyBinding>& getRows() const { return rows; }
    // The accelerator entries buildAcceleratorTable hands the toolkit, in that order.
    void getAcceleratorEntries(wxAcceleratorEntry (&entries)[acceleratorCount]) const;

    // The toolkit's accelerator flags for a row's modifier mask.
    static int toolkitFlags(int modifiers);

    // Keys a text field keeps for itself: accelerators on these never fire while a text field
    // has the focus (deleting a character must not delete the selected modules, selecting the
    // field's text must not select the modules). These are every key without Ctrl or Alt but
    // the function keys, and with Ctrl the field's own editing keys (select all, cut, copy,
    // paste, word moves and deletes); the other commands still come with Ctrl, undo and redo
    // among them (a GTK 3 text field has none of its own).
    // modifiers: the toolkit's wxMOD_ flags of the key event.
    static bool textFieldKeepsKey(int keyCode, int modifiers);

private:
    std::map<std::string, KeyBinding> rows;
    wxAcceleratorTable table;
};

// The exit handler's step: deletes the table.
void closeCommandManager();

}  // namespace quorel
