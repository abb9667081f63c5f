#pragma once
// What the bars of module windows and of hosted-plug-in windows share: the sync choice's
// entries (a source per entry, "None" first), the fitted tool strips and the mark capacity.
// GUI thread.

#include <cstdint>
#include <string>

class wxChoice;
class wxWindow;
class Choice;
class StaticText;

namespace quorel {

class Dorvel;
class MIDIParamsSource;
class ControlListener;
class Parameter;
class QToggleButton;
class QToolBar;
class SyncSource;

bool isGroupSource(SyncSource* source);
std::string syncSourceUID(SyncSource* source);
int32_t integerValueOf(Parameter* parameter);
// Refresh-mark bits for every id the module has now, with room for parameters added later.
int32_t markCapacityOf(Dorvel& module);
// Choices are taller than a bar's initial 24 points: the bar grows to hold what it holds.
void fitToolBar(QToolBar* bar);
// The sync choice's entry, from the second one on, whose source has that uid; -1 when none.
int syncEntryOf(wxChoice* choice, const std::string& uid);
// Fills the sync choice: "None", the module's parent group as "Same as group", every other source
// of the instance under its name (never the module itself). Answers the followed source's entry:
// 0 when it follows none, -1 when its source is not listed.
int fillSyncChoice(wxChoice* choice, Dorvel& module);
// The sync choice's upkeep for a module: a source added (a group only as the module's own
// "Same as group"; never the module itself), removed (its entry goes, "None" is selected) or
// renamed; the selection brought in line with the source the module follows; the source of the
// selected entry made the one the module follows (instance event 0 posted).
class NamedObject;
void addSyncEntry(wxChoice* choice, Dorvel& module, SyncSource* source);
void removeSyncEntry(wxChoice* choice, SyncSource* source);
void renameSyncEntry(wxChoice* choice, NamedObject* object, const std::string& newName);
void selectFollowedSource(wxChoice* choice, Dorvel& module);
void followSelectedSource(wxChoice* choice, Dorvel& module, int selection);
// The second toolbar of hosted-plug-in windows: Rename (10002), MIDI Learn (10003), the "Mode"
// label and choice (10004, the module's "Mode" shown, the listener finding its parameter), the
// "Sync" label and choice (205, empty). The caller fills the sync choice, hides the sync controls
// when it wants and fits the bar.
struct ModuleBar {
    QToolBar* bar = nullptr;
    QToggleButton* midiLearn = nullptr;
    Choice* mode = nullptr;
    StaticText* syncLabel = nullptr;
    Choice* sync = nullptr;
};
ModuleBar buildModuleBar(wxWindow* parent, int barId, Dorvel& module, ControlListener* listener, int syncLabelId,
                         int syncWidth);
// The GUI tick's side of a marked "Mode" or "Sync Source": the Mode choice shows the value; the
// sync controls show once the parameter is enabled, and the followed source is selected.
void refreshModeChoice(wxChoice* choice, Parameter* mode);
void refreshSyncControls(const ModuleBar& controls, Dorvel& module, Parameter* syncSource);
// Polls the learn source; when it names a parameter and the pool links it to the target, learning
// ends on the source and the learned parameter is returned; null otherwise (the target stays).
Parameter* linkLearnedParameter(MIDIParamsSource* source, Parameter* target, bool quiet);

}  // namespace quorel
