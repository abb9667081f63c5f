/*
 * Holds what the plug-in windows share: two toolbars, the program list, the sync choice, MIDI
 * learn and the refresh on the GUI tick. A user's choice goes from the control's event into a
 * module parameter and out through fire. Changes in the module come back as marks, which onGuiIdle
 * collects and turns into control updates. A window has to call buildBars before it uses the bar
 * controls, and detach ends its registrations, at the latest in the destructor. While learning is
 * on, the chosen source is polled for the touched parameter until the two are linked.
 */
#include "gui/windows/VSTWindowBase.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/thread.h>

#include <filesystem>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/LearnSourceChoice.h"
#include "gui/windows/WindowBars.h"
#include "gui/windows/WindowHelpers.h"
#include "hosting/vst2/DorvelVST.h"

namespace quorel {

namespace {

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

// The order counts: fxPathForFilter takes filter index 0 for a bank and any other index for a
// program.
const char* fxWildcard = "Bank files (*.fxb)|*.fxb|Program files (*.fxp)|*.fxp";

// The folder of "Application.vstBanksDir" when it still exists.
wxString banksFolder() {
    // The error_code form of is_directory does not throw on a folder that has vanished or cannot
    // be read; the dialog then gets no start folder.
    const std::string folder = readPreferenceText(pref::applicationVstBanksDir);
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? wxString::FromUTF8(folder) : wxString();
}

}  // namespace

// Replaces the extension or adds a missing one: with filter 0 both "lead.fxp" and "lead" become
// "lead.fxb", with filter 1 both become "lead.fxp".
std::string fxPathForFilter(const std::string& chosen, int filterIndex) {
    std::filesystem::path path(chosen);
    path.replace_extension(filterIndex == 0 ? "fxb" : "fxp");
    return path.string();
}

VSTWindowBase::VSTWindowBase(DorvelVST& shown, wxWindow* parent, const wxString& title, const wxPoint& position,
                             const wxSize& size, long style)
    : wxFrame(parent, -1, title, position, size, style, "frame"), module(shown), marks(markCapacityOf(shown)) {
    // VSTGui2 filters its key and close bindings by this id, so the frame must carry it for them
    // to match.
    SetId(vstWindowIds::frame);
    applySkinBackground(this);
}

// Creates the controls and adds both bars to the caller's sizer. The program and sync methods of
// this class rely on the pointers set here, so this comes first.
void VSTWindowBase::buildBars(const Bars& bars, wxFlexGridSizer* sizer) {
    programBar = new QToolBar(this, bars.programBarId, wxDefaultPosition, wxSize(20, 24));
    programChoice = new Choice(programBar, vstWindowIds::programChoice, wxDefaultSize, 0, nullptr);
    programChoice->listener = this;
    programBar->addTool(programChoice);
    programRename = new QButton(programBar, vstWindowIds::programRename, label("Rename"), false);
    programBar->addTool(programRename);
    programBar->addTool(new QButton(programBar, vstWindowIds::load, label("Load"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::save, label("Save"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::params, label("Params"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::lock, label("Lock"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::random, label("Random"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::mutate, label("Mutate"), false));
    fitToolBar(programBar);

    const ModuleBar controls = buildModuleBar(this, bars.moduleBarId, module, this,
                                              bars.hideSyncUnlessFollowed ? -1 : vstWindowIds::syncLabel, bars.syncWidth);
    moduleBar = controls.bar;
    midiLearnToggle = controls.midiLearn;
    modeChoice = controls.mode;
    syncLabel = controls.syncLabel;
    syncChoice = controls.sync;
    // The list is filled before the test below, which reads the selection and may set it back to
    // the first entry.
    buildSyncList();
    const bool follows = module.hasFlags(Dorvel::flagFollowsSync);
    if (!follows) syncChoice->SetSelection(0);
    // A module that does not follow sync gets the controls hidden. With hideSyncUnlessFollowed
    // set, this also needs the first entry to be the selected one.
    if (!follows && (!bars.hideSyncUnlessFollowed || syncChoice->GetSelection() == 0)) {
        syncLabel->Hide();
        syncChoice->Hide();
    }
    // Fitted only now, since hiding the sync controls changes what the bar has to hold.
    fitToolBar(moduleBar);

    sizer->Add(programBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    sizer->Add(moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    Bind(wxEVT_CHOICE, &VSTWindowBase::OnProgramBar, this, vstWindowIds::programChoice);
    // This and the next two bindings cover inclusive id ranges, so the order of the values in
    // vstWindowIds matters: a button whose id falls outside them does not reach its handler
    // through them.
    Bind(wxEVT_MENU, &VSTWindowBase::OnProgramBar, this, vstWindowIds::random, vstWindowIds::mutate);
    Bind(wxEVT_MENU, &VSTWindowBase::OnProgramBar, this, vstWindowIds::load, vstWindowIds::save);
    Bind(wxEVT_MENU, &VSTWindowBase::OnModuleBar, this, vstWindowIds::rename, vstWindowIds::midiLearn);
    Bind(wxEVT_CHOICE, &VSTWindowBase::OnModuleBar, this, vstWindowIds::modeChoice);
    Bind(wxEVT_CHOICE, &VSTWindowBase::OnModuleBar, this, vstWindowIds::syncChoice);
}

void VSTWindowBase::buildSyncList() {
    const int selection = fillSyncChoice(syncChoice, module);
    // A negative answer from fillSyncChoice selects the first entry.
    syncChoice->SetSelection(std::max(0, selection));
    SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr;
    if (manager != nullptr) {
        // Registers only when there is a manager; listenersRegistered records it, so detach
        // removes just what was added.
        manager->addSyncSourceListener(this);
        NameChangeBroadcaster::instance()->addListener(this);
        listenersRegistered = true;
    }
}

// A derived window may call this early, while its own part still exists, as VSTGui2 does. The call
// from the base destructor then returns at once.
void VSTWindowBase::detach() {
    if (detached) return;
    // Set before the calls below, so a nested call ends at the test above and a tick that still
    // arrives returns at the start of onGuiIdle.
    detached = true;
    marks.close();
    if (DorvelContext* context = module.getContext()) context->removeGuiIdleListener(this);
    if (listenersRegistered) {
        if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr)
            manager->removeSyncSourceListener(this);
        NameChangeBroadcaster::instance()->removeListener(this);
    }
    if (module.getLearnListener() == this) module.setLearnListener(nullptr);
    if (learnSource != nullptr) {
        learnSource->removeLifeListener(this);
        // Clearing the target also tells the source to stop learning, which needs learnSource, so
        // the pointer is reset only afterwards.
        parameterTouched(nullptr);
        learnSource = nullptr;
    }
}

VSTWindowBase::~VSTWindowBase() { detach(); }

// Deletes at once instead of through the toolkit's delayed Destroy. The window must have been made
// with new, the caller must drop its pointer, and no event handler of this window may be running.
void VSTWindowBase::destroy() {
    Hide();
    delete this;
}

// Answers the placement stored in the module, not the frame's present rectangle.
WindowPlacement VSTWindowBase::getWindowRect() const { return module.getWindowPosition(); }

void VSTWindowBase::place(const WindowPlacement& saved) {
    int x = -1, y = -1;
    bool useDefault = false;
    computeVisiblePosition(saved, x, y, useDefault);
    if (!useDefault) {
        Move(x, y);
        return;
    }
    // Without a usable saved position the frame is centred, but its top is kept at 50 or lower on
    // the display: a centred y of 20 becomes 50, one of 180 stays.
    Centre(wxBOTH);
    const wxPoint centred = GetPosition();
    if (centred.y < 50) Move(centred.x, 50);
}

// ---- Programs ------------------------------------------------------------------------------------

int32_t VSTWindowBase::selectedProgram() const { return programChoice ? programChoice->GetSelection() : -1; }

std::string VSTWindowBase::selectedProgramText() const {
    const int selected = selectedProgram();
    // selectedProgram answers -1 both without a program list and with nothing selected, so
    // GetString sees only a real index.
    return selected < 0 ? std::string() : programChoice->GetString(static_cast<unsigned int>(selected)).utf8_string();
}

void VSTWindowBase::enableProgramControls(bool enable) {
    programChoice->Enable(enable);
    programRename->Enable(enable);
}

void VSTWindowBase::addProgramName(const std::string& name) {
    const wxString text = wxString::FromUTF8(name);
    programChoice->Append(text);
    // While the flag is set, the added name becomes the selection and clears it, so names added
    // afterwards leave the selection alone.
    if (!selectFirstProgram) return;
    // The search ignores case and goes by text, so among equal names the first one is selected.
    const int found = programChoice->FindString(text, false);
    if (found == wxNOT_FOUND) return;
    programChoice->SetSelection(found);
    selectFirstProgram = false;
}

void VSTWindowBase::clearProgramNames() { programChoice->Clear(); }

void VSTWindowBase::setCurrentProgram(int32_t index) {
    // An index outside the list, for instance while the list is still empty, leaves the selection
    // as it is.
    if (index >= 0 && index < static_cast<int32_t>(programChoice->GetCount())) programChoice->SetSelection(index);
}

void VSTWindowBase::setCurrentProgramName(const std::string& name) {
    const int selected = programChoice->GetSelection();
    if (selected < 0) return;
    programChoice->SetString(static_cast<unsigned int>(selected), wxString::FromUTF8(name));
    // Selected again, so the choice holds whether or not replacing the text keeps it.
    programChoice->SetSelection(selected);
}

// Covers the two choices with a fixed parameter. The sync choice gives null like other ids, and
// VSTGUIGeneric adds the ids of its sliders.
Parameter* VSTWindowBase::getParameterForControl(int controlId) {
    if (controlId == vstWindowIds::programChoice) return module.getParameter(Dorvel::idPresetNumber);
    if (controlId == vstWindowIds::modeChoice) return module.getParameter(Dorvel::idMode);
    return nullptr;
}

// Callers set the new value first. During learning, a control the user changes also becomes the
// learn target before its update goes out; null is ignored.
void VSTWindowBase::fire(Parameter* parameter) {
    if (parameter == nullptr) return;
    if (learning) parameterTouched(parameter);
    module.fireParameterUpdate(parameter, true);
}

void VSTWindowBase::loadOrSave(bool save) {
    const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
    wxFileDialog dialog(this, label("Select a file"), banksFolder(), wxString(), fxWildcard, style, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    // Stored as soon as the dialog is confirmed, before the file is read or written, so the folder
    // is remembered whatever comes of that.
    writeConfigString(pref::applicationVstBanksDir.name, dialog.GetDirectory().utf8_string());
    // Only saving takes the extension from the filter; loading uses the path exactly as chosen.
    if (save)
        module.saveFx(fxPathForFilter(dialog.GetPath().utf8_string(), dialog.GetFilterIndex()));
    else
        module.loadFx(dialog.GetPath().utf8_string());
}

void VSTWindowBase::OnProgramBar(wxCommandEvent& event) {
    switch (event.GetId()) {
        case vstWindowIds::programChoice:
            if (Parameter* number = module.getParameter(Dorvel::idPresetNumber)) {
                number->setValue(static_cast<int32_t>(event.GetSelection()));
                fire(number);
            }
            break;
        case vstWindowIds::programRename: {
            const int selected = programChoice->GetSelection();
            if (selected < 0) break;
            RenameDialog dialog(this, programChoice->GetString(static_cast<unsigned int>(selected)));
            if (dialog.ShowModal() != wxID_OK) break;
            const std::string name = dialog.getValue().utf8_string();
            setCurrentProgramName(name);
            // The dispatcher gets a writable pointer, so the name is copied and closed with a
            // zero: "Pad" takes four bytes.
            std::vector<char> text(name.begin(), name.end());
            text.push_back(0);
            module.safeDispatch(effSetProgramName, 0, 0, text.data());
            // The index comes from the parameter's value, not from the list's selection.
            if (Parameter* number = module.getParameter(Dorvel::idPresetNumber))
                number->setChoiceAt(name, integerValueOf(number));
            break;
        }
        case vstWindowIds::load: loadOrSave(false); break;
        case vstWindowIds::save: loadOrSave(true); break;
        case vstWindowIds::params: showParameterProperties(this, &module); break;
        case vstWindowIds::lock: showLockedParameters(this, &module); break;
        case vstWindowIds::random:
        case vstWindowIds::mutate: {
            // Both buttons work as triggers: the parameter is set to true, and if setBoolParameter
            // answers false, no update is sent.
            Parameter* parameter =
                module.getParameter(event.GetId() == vstWindowIds::random ? Dorvel::idRandomize : Dorvel::idMutate);
            if (!module.setBoolParameter(parameter, true)) break;
            fire(parameter);
            break;
        }
        default: event.Skip(); break;
    }
}

void VSTWindowBase::OnModuleBar(wxCommandEvent& event) {
    switch (event.GetId()) {
        case vstWindowIds::rename: {
            RenameDialog dialog(this, wxString::FromUTF8(module.getName()));
            if (dialog.ShowModal() == wxID_OK) module.setName(dialog.getValue().utf8_string());
            break;
        }
        case vstWindowIds::midiLearn:
            // The learning flag decides, not the position of the button; starting and stopping
            // then set the button to match.
            if (learning) stopLearning();
            else startLearning();
            break;
        case vstWindowIds::modeChoice:
            if (Parameter* mode = module.getParameter(Dorvel::idMode)) {
                mode->setValue(static_cast<int32_t>(event.GetSelection()));
                fire(mode);
            }
            break;
        case vstWindowIds::syncChoice: followSelectedSource(syncChoice, module, event.GetSelection()); break;
        default: event.Skip(); break;
    }
}

// ---- Sync choice ---------------------------------------------------------------------------------

void VSTWindowBase::syncSourceAdded(SyncSource* source) { addSyncEntry(syncChoice, module, source); }

void VSTWindowBase::syncSourceRemoved(SyncSource* source) { removeSyncEntry(syncChoice, source); }

void VSTWindowBase::nameChanged(NamedObject* object, const std::string&, const std::string& newName) {
    renameSyncEntry(syncChoice, object, newName);
}

// ---- The GUI tick --------------------------------------------------------------------------------

void VSTWindowBase::refreshStandard(int32_t id) {
    // Reads the value at the tick, not at the time of the mark, so several changes in between end
    // in one refresh with the latest value. Ids without a control here do nothing.
    Parameter* parameter = module.getParameter(id);
    if (parameter == nullptr) return;
    if (id == Dorvel::idSyncSource) {
        refreshSyncControls(ModuleBar{moduleBar, midiLearnToggle, modeChoice, syncLabel, syncChoice}, module, parameter);
    } else if (id == Dorvel::idMode) {
        refreshModeChoice(modeChoice, parameter);
    } else if (id == Dorvel::idPresetNumber) {
        setCurrentProgram(integerValueOf(parameter));
    }
}

void VSTWindowBase::onGuiIdle(double) {
    if (detached) return;
    const bool everything = marks.take(standardTaken, parametersTaken);
    for (int32_t id : standardTaken) refreshStandard(id);
    // A true answer from take replaces the list of single ids by the whole range: a module with
    // three parameters gives 0, 1, 2.
    if (everything) {
        parametersTaken.clear();
        for (int32_t id = 0; id < module.getParameterCount(); ++id) parametersTaken.push_back(id);
    }
    std::string status, last;
    bool anyRow = false;
    // Ids without a parameter are passed over. However many rows change in one tick, the status is
    // written once, with the text of the last one refreshed.
    for (int32_t id : parametersTaken)
        if (module.getParameter(id) != nullptr && refreshRow(id, status)) {
            anyRow = true;
            last = status;
        }
    if (anyRow) showStatus(last);
    // While a target waits, each tick asks the source again whether there is something to link.
    if (learning && currentParameter != nullptr && learnSource != nullptr) pollLearned();
}

// ---- MIDI learn ----------------------------------------------------------------------------------

void VSTWindowBase::startLearning() {
    // Set while the source is being chosen. A null answer takes it back and releases the button
    // before any listener has been registered.
    learning = true;
    learnSource = chooseLearnSource(this, ccType);
    if (learnSource == nullptr) {
        learning = false;
        midiLearnToggle->setDown(false);
        return;
    }
    learningChanged(true);
    // learnSource is a plain pointer; this registration is how the window hears that the source is
    // destroyed and drops it in time.
    learnSource->addLifeListener(this);
    midiLearnToggle->setDown(true);
}

void VSTWindowBase::stopLearning() {
    // Comes first: in VSTGui2 this takes the window off the module as learn listener before the
    // target is cleared.
    learningChanged(false);
    learning = false;
    if (learnSource != nullptr) learnSource->removeLifeListener(this);
    parameterTouched(nullptr);
    learnSource = nullptr;
    midiLearnToggle->setDown(false);
    showStatus(std::string());
}

// Sets the learn target, or clears it with null and stops the source. The same parameter again
// returns at once, so dragging a control starts learning one time and not at each step.
void VSTWindowBase::parameterTouched(Parameter* parameter) {
    // Automation a plug-in reports from a thread of its own offers no learn target.
    if (!wxIsMainThread() || parameter == currentParameter) return;
    currentParameter = parameter;
    if (parameter == nullptr) {
        if (learnSource != nullptr) learnSource->stopLearning();
        return;
    }
    showStatus(parameter->getName());
    if (learnSource == nullptr) return;
    // Only a MIDICCSource takes the controller type, and it has to be set before the first poll
    // below.
    if (auto* ccSource = dynamic_cast<MIDICCSource*>(learnSource)) ccSource->setCCType(ccType);
    pollLearned();
}

void VSTWindowBase::pollLearned() {
    // Kept in a local, because clearing the target resets currentParameter while the message below
    // still needs its name.
    Parameter* target = currentParameter;
    Parameter* learned = linkLearnedParameter(learnSource, target, quietLinks());
    // Nothing linked so far; the target stays and the next tick tries again.
    if (learned == nullptr) return;
    // Ends this target but not the learning: source and button stay as they are, so the next
    // control touched can be linked straight away.
    parameterTouched(nullptr);
    showStatus(target->getName() + ": " + learned->getName());
}

// The source is on its way out, so unlike stopLearning this calls nothing on it. News of a source
// other than the current one is ignored.
void VSTWindowBase::midiParamsSourceDestroyed(MIDIParamsSource* source) {
    if (!learning || source != learnSource) return;
    // The target stays for the next learning run.
    module.setLearnListener(nullptr);
    // With the target kept, the first tick after a new start polls for it without its control
    // being touched again.
    learnSource = nullptr;
    learning = false;
    midiLearnToggle->setDown(false);
    showStatus(std::string());
}

}  // namespace quorel
