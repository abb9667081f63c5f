/*
 * Links a hosted plug-in's module with the controls of its window in both directions. User actions
 * arrive in OnCommand, which writes a parameter value and then calls fire() to tell the module;
 * changes in the module arrive as marks, which onGuiIdle takes and turns into control updates.
 * MIDI learn runs across both paths: parameterTouched sets the target, and the tick polls the
 * source until a link is made. A derived window calls buildBars before anything that uses the
 * toolbar controls, and detach ends the listening, at the latest in the destructor. The module is
 * held by reference and must outlive the window.
 */
#include "gui/windows/HostedPluginWindow.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/thread.h>

#include <algorithm>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/LearnSourceChoice.h"
#include "gui/windows/WindowBars.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

// A text of two characters or more that begins with a single "&" would be taken as a mnemonic:
// one more "&" shows it.
wxString menuItemText(const std::string& text) {
    // Only the first character is examined: "&Bass" becomes "&&Bass" and is displayed as "&Bass",
    // while a lone "&" or a text starting with "&&" passes unchanged.
    if (text.size() >= 2 && text[0] == '&' && text[1] != '&') return wxString::FromUTF8("&" + text);
    return wxString::FromUTF8(text);
}

}  // namespace

HostedPluginWindow::HostedPluginWindow(Dorvel& shown, wxWindow* parent, const wxString& title,
                                       const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, -1, title, position, size, style, "frame"), module(shown), marks(markCapacityOf(shown)) {
    // raiseWhenActive() binds its handler to this id, so the two must stay the same.
    SetId(vstWindowIds::frame);
    applySkinBackground(this);
}

void HostedPluginWindow::buildBars(const Bars& wanted, wxFlexGridSizer* sizer) {
    // Kept for the window's lifetime: command dispatch, the program menu and the sync refresh all
    // consult it later.
    bars = wanted;
    programBar = new QToolBar(this, bars.programBarId, wxDefaultPosition, wxSize(20, 24));
    // Exactly one of programPullUp and programChoice is created and the other stays null.
    // programMenu() relies on that to return null in the choice formats.
    if (bars.programMenu) {
        programPullUp = new QPullUpButton(programBar, vstWindowIds::programChoice, wxSize(150, 16), wxString());
        programBar->addTool(programPullUp);
    } else {
        programChoice = new Choice(programBar, vstWindowIds::programChoice, wxDefaultSize, 0, nullptr);
        programChoice->listener = this;
        programBar->addTool(programChoice);
    }
    programRename = new QButton(programBar, vstWindowIds::programRename, label("Rename"), false);
    programBar->addTool(programRename);
    loadButton = new QButton(programBar, vstWindowIds::load, label("Load"), false);
    programBar->addTool(loadButton);
    saveButton = new QButton(programBar, vstWindowIds::save, label("Save"), false);
    programBar->addTool(saveButton);
    programBar->addTool(new QButton(programBar, vstWindowIds::params, label("Params"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::lock, label("Lock"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::random, label("Random"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::mutate, label("Mutate"), false));
    fitToolBar(programBar);

    const ModuleBar controls = buildModuleBar(this, bars.moduleBarId, module, this, bars.syncLabelId, bars.syncWidth);
    moduleBar = controls.bar;
    midiLearnToggle = controls.midiLearn;
    modeChoice = controls.mode;
    syncLabel = controls.syncLabel;
    syncChoice = controls.sync;
    // The list has to be filled first, because the test below reads its selection.
    buildSyncList();
    const bool follows = module.hasFlags(Dorvel::flagFollowsSync);
    // A module without the follow flag normally gets no sync controls. With syncShownWhileFollowed
    // they stay if a source is selected: index 2 keeps them visible, index 0 hides them. Only the
    // controls are reset here; the module's own sync source is not touched.
    if (!follows && (!bars.syncShownWhileFollowed || syncChoice->GetSelection() <= 0)) {
        syncChoice->SetSelection(0);
        syncLabel->Hide();
        syncChoice->Hide();
    }
    fitToolBar(moduleBar);

    sizer->Add(programBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    sizer->Add(moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    Bind(wxEVT_CHOICE, &HostedPluginWindow::OnCommand, this, vstWindowIds::programChoice);
    Bind(wxEVT_CHOICE, &HostedPluginWindow::OnCommand, this, vstWindowIds::modeChoice);
    Bind(wxEVT_CHOICE, &HostedPluginWindow::OnCommand, this, vstWindowIds::syncChoice);
    // Ids are bound as ranges: 200 to 204 also covers program Rename, Lock and Params, and the
    // next line's 10000 to 10003 covers Save and module Rename. A new button needs an id inside
    // one of them, or a Bind of its own.
    Bind(wxEVT_MENU, &HostedPluginWindow::OnCommand, this, vstWindowIds::random, vstWindowIds::mutate);
    Bind(wxEVT_MENU, &HostedPluginWindow::OnCommand, this, vstWindowIds::load, vstWindowIds::midiLearn);
    if (bars.programMenu)
        Bind(wxEVT_MENU, &HostedPluginWindow::OnCommand, this, bars.menuIds.firstItem, bars.menuIds.lastItem);
}

void HostedPluginWindow::buildSyncList() {
    const int selection = fillSyncChoice(syncChoice, module);
    // A negative result, meaning no matching entry, is shown as the first entry.
    syncChoice->SetSelection(std::max(0, selection));
    SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr;
    if (manager != nullptr) {
        manager->addSyncSourceListener(this);
        NameChangeBroadcaster::instance()->addListener(this);
        // Records that both registrations took place, so that detach() removes only what was
        // added. Without a context or manager neither is made.
        listenersRegistered = true;
    }
}

// A derived window that overrides learningChanged must call this from its own destructor: once the
// base destructor runs, the virtual call reaches only the version in this class. The second call
// then returns at once. No toolbar control is used here, unlike in stopLearning().
void HostedPluginWindow::detach() {
    if (detached) return;
    detached = true;
    marks.close();
    if (DorvelContext* context = module.getContext()) context->removeGuiIdleListener(this);
    if (listenersRegistered) {
        if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr)
            manager->removeSyncSourceListener(this);
        NameChangeBroadcaster::instance()->removeListener(this);
    }
    learningChanged(false);
    if (learnSource != nullptr) {
        learnSource->removeLifeListener(this);
        // Must precede clearing learnSource, since parameterTouched(nullptr) calls stopLearning()
        // on it if a target is set.
        parameterTouched(nullptr);
        learnSource = nullptr;
    }
}

HostedPluginWindow::~HostedPluginWindow() {
    detach();
    // The pull-up button deletes the menu it holds.
    submenus.clear();
}

WindowPlacement HostedPluginWindow::getWindowRect() const { return module.getWindowPosition(); }

bool HostedPluginWindow::restoreGeometry(const WindowPlacement& rect) {
    // The base class judges the rectangle; if it refuses, the frame stays where it is.
    if (!DorvelGUI::restoreGeometry(rect)) return false;
    SetSize(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
            static_cast<int>(rect.height), wxSIZE_AUTO);
    return true;
}

void HostedPluginWindow::showWindow(bool show) {
    Show(show);
    if (show) {
        Raise();
        SetFocus();
    }
    // isShown() answers from this flag, not from the toolkit, so showing or hiding the frame by
    // other means would leave it out of date.
    shownFlag = show;
}

void HostedPluginWindow::placeAt(const WindowPlacement& saved, bool moveThere) {
    int x = -1, y = -1;
    bool useDefault = false;
    computeVisiblePosition(saved, x, y, useDefault);
    // With moveThere false, a usable saved position leaves the frame untouched; centring happens
    // only when computeVisiblePosition asks for the default.
    if (!useDefault) {
        if (moveThere) Move(x, y);
        return;
    }
    Centre(wxBOTH);
    const wxPoint centred = GetPosition();
    if (centred.y < 50) Move(centred.x, 50);
}

void HostedPluginWindow::raiseWhenActive() {
    Bind(
        wxEVT_ACTIVATE,
        [this](wxActivateEvent& event) {
            if (event.GetActive()) Raise();
            // Passes the event on, so that the frame's own activation handling still runs.
            event.Skip();
        },
        vstWindowIds::frame);
}

Parameter* HostedPluginWindow::getParameterForControl(int controlId) {
    if (controlId == vstWindowIds::programChoice) return module.getParameter(Dorvel::idPresetNumber);
    if (controlId == vstWindowIds::modeChoice) return module.getParameter(Dorvel::idMode);
    return nullptr;
}

// Callers store the new value first; this only announces it. Outside learning the current target
// is left alone.
void HostedPluginWindow::fire(Parameter* parameter) {
    if (parameter == nullptr) return;
    if (learning) parameterTouched(parameter);
    module.fireParameterUpdate(parameter, true);
}

// ---- Commands ------------------------------------------------------------------------------------

void HostedPluginWindow::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (event.GetEventType() == wxEVT_CHOICE) {
        // No selection is reported as -1 and is treated as the first entry. For the program and
        // mode choices the index itself is the parameter value, so the third entry stores 2.
        const int32_t selection = std::max(0, event.GetSelection());
        if (id == vstWindowIds::programChoice || id == vstWindowIds::modeChoice) {
            Parameter* parameter =
                module.getParameter(id == vstWindowIds::modeChoice ? Dorvel::idMode : Dorvel::idPresetNumber);
            if (parameter == nullptr) return;
            module.setParameterValue(parameter, selection);
            fire(parameter);
        } else if (id == vstWindowIds::syncChoice) {
            // The sync choice bypasses fire(), so picking a source never makes it a learn target.
            followSelectedSource(syncChoice, module, selection);
        }
        return;
    }
    switch (id) {
        case vstWindowIds::programRename: renameProgram(); return;
        case vstWindowIds::load: loadPrograms(); return;
        case vstWindowIds::save: savePrograms(); return;
        case vstWindowIds::params: showParameterProperties(this, &module); return;
        case vstWindowIds::lock: showLockedParameters(this, &module); return;
        case vstWindowIds::random:
        case vstWindowIds::mutate: {
            Parameter* parameter = module.getParameter(id == vstWindowIds::random ? Dorvel::idRandomize : Dorvel::idMutate);
            if (parameter == nullptr) return;
            // Random and Mutate act as triggers: true is written on each click, and the module is
            // then notified like for any other parameter.
            module.setParameterValue(parameter, true);
            fire(parameter);
            return;
        }
        case vstWindowIds::rename: {
            RenameDialog dialog(this, wxString::FromUTF8(module.getName()));
            if (dialog.ShowModal() == wxID_OK) module.setName(dialog.getValue().utf8_string());
            return;
        }
        case vstWindowIds::midiLearn:
            // The learning flag decides, not the look of the button; both functions then set the
            // button to match.
            if (learning) stopLearning();
            else startLearning();
            return;
        default:
            // Menu items map to slots only within the bound range. Other ids are skipped so that
            // handlers further up can see them.
            if (bars.programMenu && id >= bars.menuIds.firstItem && id <= bars.menuIds.lastItem) chooseProgramItem(id);
            else event.Skip();
            return;
    }
}

// ---- The program menu ----------------------------------------------------------------------------

wxMenu* HostedPluginWindow::programMenu() const { return programPullUp != nullptr ? programPullUp->m_menu : nullptr; }

// Needs the pull-up button, so it is only for windows built with programMenu.
void HostedPluginWindow::setProgramLabel(const std::string& text) {
    shownProgramLabel = text;
    programPullUp->setLabel(text);
    programPullUp->Refresh(false);
}

// Finds or creates the submenu for a label, which must contain a slash. For "Bank/Keys/Piano" the
// path is "Bank/Keys"; if it is new, the function calls itself with that path, which yields the
// "Bank" menu, and hangs "Keys" below it. Each path is stored, so later labels with the same
// prefix share the menu.
wxMenu* HostedPluginWindow::programSubmenu(const std::string& text) {
    const std::string parentPath = text.substr(0, text.rfind('/'));
    if (auto found = submenus.find(parentPath); found != submenus.end()) return found->second;
    auto* submenu = new wxMenu;
    const size_t slash = parentPath.rfind('/');
    if (slash == std::string::npos) {
        // Submenu ids must stay outside firstItem to lastItem, because programs are looked up by
        // id with FindItem, which searches submenus too.
        programMenu()->AppendSubMenu(submenu, wxString::FromUTF8(parentPath))->SetId(bars.menuIds.topSubmenu);
    } else {
        wxMenu* holder = programSubmenu(parentPath);
        holder->AppendSubMenu(submenu, wxString::FromUTF8(parentPath.substr(slash + 1)))->SetId(bars.menuIds.innerSubmenu);
    }
    submenus[parentPath] = submenu;
    return submenu;
}

void HostedPluginWindow::rebuildProgramMenu() {
    // Deleting the root deletes its submenus as well, so the pointers stored in submenus are dead
    // and the map has to be emptied before it is used again.
    delete programPullUp->m_menu;
    submenus.clear();
    auto* root = new wxMenu;
    programPullUp->m_menu = root;
    // The empty path stands for the root, so a label such as "/Piano" lands directly in it and
    // recursion over a leading slash ends here.
    submenus[""] = root;
    const int32_t lastSlot = bars.menuIds.lastItem - bars.menuIds.firstItem;
    // The map yields labels in string order, so the menu is sorted by label and not by slot; the
    // slot survives only in the item id.
    for (const auto& [text, slot] : labels) {
        wxMenu* menu = root;
        std::string shown = text;
        if (const size_t slash = text.rfind('/'); slash != std::string::npos) {
            menu = programSubmenu(text);
            shown = text.substr(slash + 1);
        }
        // An id past lastItem would not reach OnCommand, which is bound to the range only. With
        // ids 500 to 627, for example, lastSlot is 127 and slot 128 is logged and left out.
        if (slot < 0 || slot > lastSlot) {
            logError() << "no menu item for preset slot " << slot;
            continue;
        }
        menu->Append(bars.menuIds.firstItem + slot, menuItemText(shown), wxString());
        // The button gets the last part of the label without its path. If no entry has the current
        // slot, the old text remains.
        if (slot == currentSlot) setProgramLabel(shown);
    }
    programPullUp->Refresh();
}

void HostedPluginWindow::showProgram(int32_t number) {
    // Stored even when there is no menu or no such item, so that a later rebuildProgramMenu() can
    // still label the button.
    currentSlot = number;
    wxMenu* root = programMenu();
    // GetLabelText removes the mnemonic marks, which undoes the doubling in menuItemText: "&&Bass"
    // reads "&Bass" again.
    if (wxMenuItem* item = root != nullptr ? root->FindItem(bars.menuIds.firstItem + number) : nullptr)
        setProgramLabel(wxMenuItem::GetLabelText(item->GetItemLabel()).utf8_string());
}

void HostedPluginWindow::chooseProgramItem(int itemId) {
    wxMenu* root = programMenu();
    wxMenuItem* item = root != nullptr ? root->FindItem(itemId) : nullptr;
    Parameter* number = module.getParameter(Dorvel::idPresetNumber);
    // Both lookups are checked before anything changes, so the button and the module cannot end up
    // with different programs because one of them failed.
    if (item == nullptr || number == nullptr) return;
    showProgram(itemId - bars.menuIds.firstItem);
    module.setParameterValue(number, static_cast<int32_t>(itemId - bars.menuIds.firstItem));
    fire(number);
}

// ---- Sync choice ---------------------------------------------------------------------------------

void HostedPluginWindow::syncSourceAdded(SyncSource* source) { addSyncEntry(syncChoice, module, source); }

void HostedPluginWindow::syncSourceRemoved(SyncSource* source) { removeSyncEntry(syncChoice, source); }

// The entry is found through the object, so the old name is not needed.
void HostedPluginWindow::nameChanged(NamedObject* object, const std::string&, const std::string& newName) {
    renameSyncEntry(syncChoice, object, newName);
}

// ---- The GUI tick --------------------------------------------------------------------------------

void HostedPluginWindow::refreshStandard(int32_t id) {
    Parameter* parameter = module.getParameter(id);
    if (parameter == nullptr) return;
    if (id == Dorvel::idSyncSource) {
        // The braces fill ModuleBar by position and must follow its declared member order.
        const ModuleBar controls{moduleBar, midiLearnToggle, modeChoice, syncLabel, syncChoice};
        // Makes up for buildBars() having hidden the pair: the first mark brings both back, and
        // the toolbar is fitted and laid out again before their contents are refreshed.
        if (bars.syncShownWhileFollowed && !syncChoice->IsShown()) {
            syncChoice->Show();
            syncLabel->Show();
            fitToolBar(moduleBar);
            moduleBar->Layout();
        }
        refreshSyncControls(controls, module, parameter);
    } else if (id == Dorvel::idMode) {
        refreshModeChoice(modeChoice, parameter);
    } else if (id == Dorvel::idPresetNumber) {
        showProgram(integerValueOf(parameter));
    }
}

void HostedPluginWindow::onGuiIdle(double) {
    // A tick that still arrives after detach() must not touch the module or the controls.
    if (detached) return;
    const bool everything = marks.take(standardTaken, parametersTaken);
    for (int32_t id : standardTaken) refreshStandard(id);
    // When everything is marked, the list of single marks is replaced by the ids of all
    // parameters. Negative ids are left out, since refreshRow takes ids from 0 up.
    if (everything) {
        std::vector<Parameter*> all;
        module.collectAllParameters(all);
        parametersTaken.clear();
        for (Parameter* parameter : all)
            if (parameter->getId() >= 0) parametersTaken.push_back(parameter->getId());
    }
    std::string status, last;
    bool anyRow = false;
    // Each id is looked up again, so a mark whose parameter no longer exists is passed over. If
    // rows 3, 7 and 9 are refreshed, only the status of 9 is shown, once after the loop.
    for (int32_t id : parametersTaken)
        if (module.getParameter(id) != nullptr && refreshRow(id, status)) {
            anyRow = true;
            last = status;
        }
    if (anyRow) showStatus(last);
    if (learning && currentParameter != nullptr && learnSource != nullptr) pollLearned();
}

// ---- MIDI learn ----------------------------------------------------------------------------------

void HostedPluginWindow::startLearning() {
    learning = true;
    learnSource = chooseLearnSource(this, ccType);
    // No source was chosen: the button is released and learning ends before learningChanged(true)
    // or any registration, so nothing needs undoing.
    if (learnSource == nullptr) {
        learning = false;
        midiLearnToggle->setDown(false);
        return;
    }
    learningChanged(true);
    learnSource->addLifeListener(this);
    midiLearnToggle->setDown(true);
}

void HostedPluginWindow::stopLearning() {
    learningChanged(false);
    learning = false;
    if (learnSource != nullptr) learnSource->removeLifeListener(this);
    // Has to come while learnSource is still set, because ending the target also stops the
    // source's own learning.
    parameterTouched(nullptr);
    learnSource = nullptr;
    midiLearnToggle->setDown(false);
    showStatus(std::string());
}

// Sets or ends the learn target. A repeated report of the same parameter returns early, so
// dragging one control does not restart the process. Without a source the parameter is still
// remembered and its name shown, but nothing is polled.
void HostedPluginWindow::parameterTouched(Parameter* parameter) {
    // Automation a plug-in reports from a thread of its own offers no learn target.
    if (!wxIsMainThread() || parameter == currentParameter) return;
    currentParameter = parameter;
    if (parameter == nullptr) {
        if (learnSource != nullptr) learnSource->stopLearning();
        return;
    }
    showStatus(parameter->getName());
    if (learnSource == nullptr) return;
    // Only a MIDICCSource has a controller type; for other sources the cast gives null. The type
    // is set before the first poll, so that poll already uses it.
    if (auto* ccSource = dynamic_cast<MIDICCSource*>(learnSource)) ccSource->setCCType(ccType);
    pollLearned();
}

void HostedPluginWindow::pollLearned() {
    // Copied because parameterTouched(nullptr) clears currentParameter, while the status text
    // below still needs the name.
    Parameter* target = currentParameter;
    Parameter* learned = linkLearnedParameter(learnSource, target, quietLinks());
    // No link yet: the target stays, and the next tick tries again.
    if (learned == nullptr) return;
    // Ends this target but not the learning mode, so the next parameter the user touches can be
    // linked straight away.
    parameterTouched(nullptr);
    showStatus(target->getName() + ": " + learned->getName());
}

void HostedPluginWindow::midiParamsSourceDestroyed(MIDIParamsSource* source) {
    if (!learning || source != learnSource) return;
    // The target stays for the next learning run.
    learningChanged(false);
    // The source is going away by itself, so unlike in stopLearning() it is neither told to stop
    // nor asked to remove the listener; the pointer is just dropped.
    learnSource = nullptr;
    learning = false;
    midiLearnToggle->setDown(false);
    showStatus(std::string());
}

}  // namespace quorel
