#pragma once
// The editing commands the engine instance submits to its undo processor for instance events
// (replace a module, change the group on display). The editing subsystem implements them and
// installs its maker; without one those events are logged and do nothing.

#include <string>

namespace quorel {

class Dorvel;
class DorvelGroup;
class DorvelInstance;
class UndoableCommand;

class EditingCommandMaker {
public:
    virtual ~EditingCommandMaker() = default;
    // "Replace Dorvel": replaces the module by a new module of the type id; the replaced module
    // goes to the instance's detachedModules (kept for undo). A MIDI device module's CC types and
    // feedback pairs go over to its replacement, and back on undo (carryMIDIDeviceState,
    // devices/MIDIDevice.h).
    virtual UndoableCommand* makeReplaceDorvelCommand(DorvelGroup* parent, Dorvel* module, const std::string& newTypeId,
                                                      DorvelInstance& instance) = 0;
    // "Change active group": the canvas shows the other group.
    virtual UndoableCommand* makeChangeGroupCommand(DorvelGroup* from, DorvelGroup* to, DorvelInstance& instance) = 0;
};

// Installs (or, with null, removes) the maker; not owned.
void setEditingCommandMaker(EditingCommandMaker* maker);
EditingCommandMaker* editingCommandMaker();

}  // namespace quorel
