#include "gui/windows/AUGUI.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/widgets/WindowFrames.h"
#include "gui/windows/AUParameterView.h"
#include "gui/windows/LearnSourceChoice.h"
#include "gui/windows/ModuleWindowRules.h"
#include "gui/windows/WindowBars.h"
#include "gui/windows/WindowHelpers.h"
#include "hosting/au/AUPresetFiles.h"
#include "hosting/au/DorvelAU.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

namespace ids = auEditorIds;

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

// Room for the two tool strips and the title bar above the unit's view.
constexpr int stripsAndTitle = 70;
constexpr const char* presetWildcard = "Audio Unit presets (*.aupreset)|*.aupreset";

void addToStrip(QToolBar* strip, wxWindow* control) {
    strip->m_sizer->Add(control, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    fitToolBar(strip);
}

}  // namespace

long AUGUI::editorStyle() {
    long style = wxDEFAULT_FRAME_STYLE | wxFRAME_NO_TASKBAR;
    if (!noFloatingWindows) style |= wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
    if (readPreference(pref::uiHostedPluginWindowManualResize) != 1) style &= ~(wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    return style;
}

AUGUI::AUGUI(DorvelAU& owner, wxWindow* parent, const wxString& title, const wxPoint& position, long style)
    : wxFrame(parent, wxID_ANY, title, position, wxSize(100, 100), style, "frame"), module(owner) {
    applySkinBackground(this);
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableCol(0);

    presetToolBar = new QToolBar(this, 0, wxDefaultPosition, wxSize(20, 24));
    presetButton = new QPullUpButton(presetToolBar, ids::presetButton, wxSize(150, 16), wxString());
    presetToolBar->addTool(presetButton);
    renameButtonControl = static_cast<QButton*>(presetToolBar->addTool(new QButton(presetToolBar, ids::rename, label("Rename"), false)));
    loadButtonControl = static_cast<QButton*>(presetToolBar->addTool(new QButton(presetToolBar, ids::load, label("Load"), false)));
    saveButtonControl = static_cast<QButton*>(presetToolBar->addTool(new QButton(presetToolBar, ids::save, label("Save"), false)));
    presetToolBar->addTool(new QButton(presetToolBar, ids::params, label("Params"), false));
    presetToolBar->addTool(new QButton(presetToolBar, ids::lock, label("Lock"), false));
    presetToolBar->addTool(new QButton(presetToolBar, ids::random, label("Random"), false));
    presetToolBar->addTool(new QButton(presetToolBar, ids::mutate, label("Mutate"), false));
    fitToolBar(presetToolBar);

    moduleToolBar = new QToolBar(this, 0, wxDefaultPosition, wxSize(20, 24));
    addToStrip(moduleToolBar, new QButton(moduleToolBar, ids::moduleRename, label("Rename"), false));
    learnToggle = new QToggleButton(moduleToolBar, ids::midiLearn, label("MIDI Learn"), label("Learning"));
    addToStrip(moduleToolBar, learnToggle);
    addToStrip(moduleToolBar, new StaticText(moduleToolBar, -1, label("Mode")));
    modeChoiceControl = new Choice(moduleToolBar, ids::mode, wxDefaultSize, 0, nullptr);
    modeChoiceControl->listener = this;
    if (Parameter* mode = module.getParameter(Dorvel::idMode)) {
        for (const std::string& text : mode->getChoices()) modeChoiceControl->Append(wxString::FromUTF8(text));
        modeChoiceControl->SetSelection(integerValueOf(mode));
    }
    addToStrip(moduleToolBar, modeChoiceControl);
    syncLabelControl = new StaticText(moduleToolBar, -1, label("Sync"));
    addToStrip(moduleToolBar, syncLabelControl);
    syncChoiceControl = new Choice(moduleToolBar, ids::sync, wxSize(150, -1), 0, nullptr);
    syncChoiceControl->listener = this;
    addToStrip(moduleToolBar, syncChoiceControl);
    fillSyncChoice();
    if (syncChoiceControl->GetSelection() <= 0 && !module.hasFlags(Dorvel::flagFollowsSync)) {
        syncChoiceControl->SetSelection(0);
        syncChoiceControl->Hide();
        syncLabelControl->Hide();
        fitToolBar(moduleToolBar);
    }
    if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr) {
        manager->addSyncSourceListener(this);
        NameChangeBroadcaster::instance()->addListener(this);
        listenersRegistered = true;
    }
    Bind(wxEVT_MENU, &AUGUI::OnToolbarButton, this);
    Bind(wxEVT_CHOICE, &AUGUI::OnToolbarButton, this);

    sizer->Add(presetToolBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    sizer->Add(moduleToolBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    // Outside the sizer: fitToViewSize sizes it to the unit's view.
    panel = new wxPanel(this, wxID_ANY, wxPoint(0, 50), wxSize(500, 500), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    SetSizer(sizer);
    SetClientSize(sizer->ComputeFittingClientSize(this));
    presetButton->Enable(false);
    renameButtonControl->Enable(false);
    loadButtonControl->Enable(false);

    SetId(ids::frame);
    Bind(wxEVT_ACTIVATE, &AUGUI::onActivate, this);
    const wxPoint at = GetPosition();
    const wxSize size = GetSize();
    remembered = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(size.GetWidth()),
                  static_cast<float>(size.GetHeight())};
}

AUGUI::~AUGUI() {
    const wxPoint at = GetPosition();
    const wxSize size = GetSize();
    module.setWindowPosition({static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(size.GetWidth()),
                              static_cast<float>(size.GetHeight())});
    module.editorClosed();
    observer.reset();
    if (listenersRegistered) {
        if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr)
            manager->removeSyncSourceListener(this);
        NameChangeBroadcaster::instance()->removeListener(this);
    }
    if (DorvelContext* context = module.getContext()) context->removeGuiIdleListener(this);
    if (learnSource != nullptr) {
        learnSource->removeLifeListener(this);
        if (currentParameter != nullptr) {
            currentParameter = nullptr;
            learnSource->stopLearning();
        }
    }
    if (module.getParameterUpdateCallback() == this) module.setParameterUpdateCallback(nullptr);
    presetButton->m_menu = nullptr;
    delete presetMenuControl;
}

WindowPlacement AUGUI::getWindowRect() const { return module.getWindowPosition(); }

bool AUGUI::restoreGeometry(const WindowPlacement& rect) {
    if (!DorvelGUI::restoreGeometry(rect)) return false;
    DoSetSize(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
              static_cast<int>(rect.height), wxSIZE_AUTO);
    return true;
}

void AUGUI::showWindow(bool show) {
    Show(show);
    if (show) {
        Raise();
        SetFocus();
    }
    shownFlag = show;
    module.setWindowShown(show);
}

void AUGUI::onActivate(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive()) Raise();
}

void AUGUI::retitle(const std::string& title) { SetTitle(wxString::FromUTF8(title)); }

void AUGUI::placeAndShow() {
    int x = -1, y = -1;
    bool useDefault = false;
    computeVisiblePosition(module.getWindowPosition(), x, y, useDefault);
    if (useDefault) {
        Centre(wxBOTH);
        const wxPoint centred = GetPosition();
        if (centred.y < 50) Move(centred.x, 50);
    } else {
        Move(x, y);
    }
    showWindow(true);
}

void AUGUI::destroyEditor() { delete this; }

// ---- View -----------------------------------------------------------------------------------

void AUGUI::setView(wxWindow* shown, std::unique_ptr<AUViewObserver> follower, const wxSize& size) {
    view = shown;
    fitToViewSize(size.GetWidth(), size.GetHeight());
    observer = std::move(follower);
}

void AUGUI::fitToViewSize(int width, int height) {
    if (resizing) return;
    resizing = true;
    panel->SetSize(width, height);
    const int top = presetToolBar->GetSize().GetHeight() + moduleToolBar->GetSize().GetHeight();
    panel->Move(0, top);
    // The frame's outer height holds the view, the strips and the title bar.
    const int chrome = (GetSize().GetHeight() - GetClientSize().GetHeight()) + top;
    setWindowContentSizeKeepingTop(this, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height + std::max(chrome, stripsAndTitle)));
    resizing = false;
}

// ---- Presets --------------------------------------------------------------------------------

void AUGUI::setPresetLabels(const std::map<int32_t, std::string>& labels) {
    presetIndexByLabel.clear();
    for (const auto& [index, text] : labels) {
        presetIndexByLabel[text] = index;
        if (takeFirstPresetIndex) {
            currentPresetIndex = index;
            takeFirstPresetIndex = false;
        }
    }
    presetButton->Enable(!presetIndexByLabel.empty());
    rebuildPresetMenu();
}

wxMenu* AUGUI::getPresetSubmenu(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        if (auto known = presetSubmenus.find(path); known != presetSubmenus.end()) return known->second;
        auto* menu = new wxMenu;
        presetMenuControl->AppendSubMenu(menu, wxString::FromUTF8(path))->SetId(ids::folder);
        presetSubmenus[path] = menu;
        return menu;
    }
    const std::string folder = path.substr(0, slash);
    if (auto known = presetSubmenus.find(folder); known != presetSubmenus.end()) return known->second;
    wxMenu* parent = getPresetSubmenu(folder);
    if (folder.find('/') == std::string::npos) return parent;
    auto* menu = new wxMenu;
    parent->AppendSubMenu(menu, wxString::FromUTF8(folder.substr(folder.rfind('/') + 1)))->SetId(ids::subfolder);
    presetSubmenus[folder] = menu;
    return menu;
}

void AUGUI::rebuildPresetMenu() {
    presetButton->m_menu = nullptr;
    delete presetMenuControl;
    presetSubmenus.clear();
    presetMenuControl = new wxMenu;
    presetSubmenus[""] = presetMenuControl;
    for (const auto& [text, index] : presetIndexByLabel) {
        const size_t slash = text.rfind('/');
        wxMenu* menu = slash == std::string::npos ? presetMenuControl : getPresetSubmenu(text);
        const std::string shown = slash == std::string::npos ? text : text.substr(slash + 1);
        std::string itemText = shown;
        // A leading ampersand shows instead of making a mnemonic.
        if (itemText.size() > 1 && itemText[0] == '&' && itemText[1] != '&') itemText = "&" + itemText;
        menu->Append(ids::firstPreset + index, wxString::FromUTF8(itemText));
        if (index == currentPresetIndex) presetButton->setLabel(shown);
    }
    presetButton->m_menu = presetMenuControl;
    presetButton->Refresh();
}

void AUGUI::updatePresetButtons(int32_t index) {
    const bool user = index == static_cast<int32_t>(presetIndexByLabel.size()) - 1;
    renameButtonControl->Enable(user);
    loadButtonControl->Enable(user);
}

void AUGUI::selectPreset(int32_t index) {
    currentPresetIndex = index;
    if (presetMenuControl != nullptr)
        if (wxMenuItem* item = presetMenuControl->FindItem(ids::firstPreset + index))
            presetButton->setLabel(wxMenuItem::GetLabelText(item->GetItemLabel()).utf8_string());
    updatePresetButtons(index);
    presetButton->Refresh();
}

std::string AUGUI::presetLabel() const { return presetButton->GetLabel().utf8_string(); }

void AUGUI::setPresetLabel(const std::string& text) {
    presetButton->setLabel(text);
    presetButton->Refresh();
}

// ---- Marks and the GUI tick -----------------------------------------------------------------

bool AUGUI::markParameterChanged(int32_t id) {
    if (!changedIdsMutex.tryLock()) return false;
    changedIds.insert(id);
    changedIdsMutex.unlock();
    return true;
}

void AUGUI::refreshStandard(int32_t id) {
    Parameter* parameter = module.getParameter(id);
    if (parameter == nullptr) return;
    switch (id) {
    case Dorvel::idSyncSource: {
        if (!syncChoiceControl->IsShown()) {
            syncChoiceControl->Show();
            syncLabelControl->Show();
            fitToolBar(moduleToolBar);
            moduleToolBar->Layout();
        }
        SyncSource* followed = module.getSyncSource();
        if (followed == nullptr) {
            syncChoiceControl->SetSelection(0);
            break;
        }
        const int entry = syncEntryOf(syncChoiceControl, syncSourceUID(followed));
        if (entry > 0 && syncChoiceControl->GetSelection() != entry) syncChoiceControl->SetSelection(entry);
        break;
    }
    case Dorvel::idMode: modeChoiceControl->SetSelection(integerValueOf(parameter)); break;
    case Dorvel::idPresetNumber: selectPreset(integerValueOf(parameter)); break;
    default: break;
    }
}

void AUGUI::onGuiIdle(double) {
    std::set<int32_t> taken;
    if (!changedIds.empty() && changedIdsMutex.tryLock()) {
        taken.swap(changedIds);
        changedIdsMutex.unlock();
    }
    for (int32_t id : taken) refreshStandard(id);
    if (auto* generic = dynamic_cast<AUGenericView*>(view)) generic->refresh();
    if (learning && currentParameter != nullptr && learnSource != nullptr) pollLearnedParameter();
}

// ---- Commands -------------------------------------------------------------------------------

void AUGUI::commonTail(Parameter* parameter) {
    if (parameter == nullptr) return;
    if (learning) parameterEdited(parameter);
    module.fireParameterUpdate(parameter, true);
}

int32_t AUGUI::loadPresetFile(const std::string& path) {
    const int32_t result = module.getAudioUnit() == nullptr ? -50 : restoreAUPresetFile(module.getAudioUnit(), path);
    if (result == 0) {
        setPresetLabel(module.takeLoadedPresetName());
    } else {
        logError() << "Error with CustomRestoreAUPresetFile: " << result;
    }
    return result;
}

void AUGUI::loadWithDialog() {
    if (module.getAudioUnit() == nullptr) {
        logError() << "Error with CustomRestoreAUPresetFile: " << -50;
        return;
    }
    std::string folder;
    getAUPresetFolder(module.getAudioUnit(), auDomainUser, true, folder);
    wxFileDialog dialog(this, label("Select a file"), wxString::FromUTF8(folder), wxString(), presetWildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    // Cancelled: nothing is loaded, renamed or announced.
    if (dialog.ShowModal() != wxID_OK) return;
    loadPresetFile(dialog.GetPath().utf8_string());
}

void AUGUI::saveWithDialog() {
    if (module.getAudioUnit() == nullptr) {
        logError() << "Error with SaveAUStateToPresetFile: " << -50;
        return;
    }
    std::string folder, unitName;
    getAUPresetFolder(module.getAudioUnit(), auDomainUser, true, folder);
    wxString title = label("Select a file");
    if (getAUNameAndCompany(module.getAudioUnit(), &unitName, nullptr) == 0)
        title = label("Save preset file for") + " " + wxString::FromUTF8(unitName);
    wxFileDialog dialog(this, title, wxString::FromUTF8(folder), wxString::FromUTF8(presetLabel() + ".aupreset"),
                        presetWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    module.savePresetFile(dialog.GetPath().utf8_string());
}

void AUGUI::OnToolbarButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (event.GetEventType() == wxEVT_CHOICE) {
        if (id == ids::mode) {
            Parameter* mode = module.getParameter(Dorvel::idMode);
            if (mode == nullptr) return;
            module.setParameterValue(mode, static_cast<int32_t>(std::max(0, event.GetSelection())));
            commonTail(mode);
        } else if (id == ids::sync) {
            const int selection = std::max(0, event.GetSelection());
            auto* source = static_cast<SyncSource*>(syncChoiceControl->GetClientData(static_cast<unsigned int>(selection)));
            module.setSyncSource(source);
            if (source != nullptr) source->addListener(&module);
            if (DorvelContext* context = module.getContext()) context->pushEvent(InstanceEvent::redrawRequest, nullptr);
        }
        return;
    }
    switch (id) {
    case ids::load: loadWithDialog(); return;
    case ids::rename: {
        RenameDialog dialog(this, presetButton->GetLabel());
        if (dialog.ShowModal() != wxID_OK) return;
        setPresetLabel(dialog.getValue().utf8_string());
        module.renameUserPreset(dialog.getValue().utf8_string());
        return;
    }
    case ids::save: saveWithDialog(); return;
    case ids::random:
    case ids::mutate: {
        Parameter* parameter = module.getParameter(id == ids::random ? Dorvel::idRandomize : Dorvel::idMutate);
        if (parameter == nullptr) return;
        module.setParameterValue(parameter, true);
        commonTail(parameter);
        return;
    }
    case ids::lock: showLockedParameters(this, &module); return;
    case ids::params: showParameterProperties(this, &module); return;
    case ids::moduleRename: {
        RenameDialog dialog(this, wxString::FromUTF8(module.getName()));
        if (dialog.ShowModal() == wxID_OK) module.setName(dialog.getValue().utf8_string());
        return;
    }
    case ids::midiLearn:
        if (learning)
            stopLearning();
        else
            startLearning();
        return;
    default: break;
    }
    if (id < ids::firstPreset || id == ids::folder || id == ids::subfolder) return;
    if (presetMenuControl == nullptr) return;
    wxMenuItem* item = presetMenuControl->FindItem(id);
    if (item == nullptr) return;
    presetButton->setLabel(wxMenuItem::GetLabelText(item->GetItemLabel()).utf8_string());
    presetButton->Refresh();
    Parameter* number = module.getParameter(Dorvel::idPresetNumber);
    if (number == nullptr) return;
    currentPresetIndex = id - ids::firstPreset;
    module.setParameterValue(number, static_cast<int32_t>(currentPresetIndex));
    updatePresetButtons(currentPresetIndex);
    commonTail(number);
}

// ---- MIDI learn -----------------------------------------------------------------------------

void AUGUI::stopLearning() {
    if (module.getParameterUpdateCallback() == this) module.setParameterUpdateCallback(nullptr);
    if (learnSource != nullptr) {
        learnSource->removeLifeListener(this);
        if (currentParameter != nullptr) {
            currentParameter = nullptr;
            learnSource->stopLearning();
        }
    }
    learning = false;
    learnSource = nullptr;
    learnToggle->setDown(false);
}

void AUGUI::startLearning() {
    learning = true;
    learnSource = chooseLearnSource(this, learnCCType);
    if (learnSource == nullptr) {
        learning = false;
        learnToggle->setDown(false);
        return;
    }
    learnSource->addLifeListener(this);
    module.setParameterUpdateCallback(this);
    learnToggle->setDown(true);
}

void AUGUI::parameterEdited(Parameter* parameter) {
    if (parameter == currentParameter) return;
    currentParameter = parameter;
    if (learnSource == nullptr) return;
    if (parameter == nullptr) {
        learnSource->stopLearning();
        return;
    }
    if (auto* ccSource = dynamic_cast<MIDICCSource*>(learnSource)) ccSource->setCCType(learnCCType);
    pollLearnedParameter();
}

void AUGUI::pollLearnedParameter() {
    if (linkLearnedParameter(learnSource, currentParameter, true) != nullptr) currentParameter = nullptr;
}

void AUGUI::midiParamsSourceDestroyed(MIDIParamsSource* source) {
    if (source != learnSource || !learning) return;
    if (module.getParameterUpdateCallback() == this) module.setParameterUpdateCallback(nullptr);
    learnSource = nullptr;
    learning = false;
    // Learning is over: the toggle shows it.
    learnToggle->setDown(false);
}

// ---- Sync choice ----------------------------------------------------------------------------

bool AUGUI::listsSyncSource(SyncSource* source) const {
    if (source == nullptr) return false;
    if (isGroupSource(source)) {
        DorvelGroup* parentGroup = module.getParentGroup();
        return parentGroup != nullptr && syncSourceUID(source) == parentGroup->getUID();
    }
    return syncSourceUID(source) != module.getUID();
}

void AUGUI::appendSyncSource(SyncSource* source) {
    if (!listsSyncSource(source)) return;
    syncChoiceControl->Append(isGroupSource(source) ? label("Same as group") : wxString::FromUTF8(source->getName()),
                              static_cast<void*>(source));
}

void AUGUI::fillSyncChoice() {
    syncChoiceControl->Append(label("None"), static_cast<void*>(nullptr));
    std::vector<SyncSource*> sources;
    if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr)
        manager->getSyncSources(sources);
    for (SyncSource* source : sources) appendSyncSource(source);
    const int entry = module.getSyncSource() ? syncEntryOf(syncChoiceControl, syncSourceUID(module.getSyncSource())) : -1;
    syncChoiceControl->SetSelection(std::max(0, entry));
}

void AUGUI::syncSourceAdded(SyncSource* source) { appendSyncSource(source); }

void AUGUI::syncSourceRemoved(SyncSource* source) { removeSyncEntry(syncChoiceControl, source); }

void AUGUI::nameChanged(NamedObject* object, const std::string&, const std::string& newName) {
    renameSyncEntry(syncChoiceControl, object, newName);
}

Parameter* AUGUI::getParameterForControl(int controlId) {
    switch (controlId) {
    case ids::presetButton: return module.getParameter(Dorvel::idPresetNumber);
    case ids::mode: return module.getParameter(Dorvel::idMode);
    default: return nullptr;
    }
}

// ---- Opening --------------------------------------------------------------------------------

namespace {

AUEditor* createAUEditor(DorvelAU& module, wxWindow* parent) {
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return nullptr;
    const WindowPlacement at = module.getWindowPosition();
    auto* editor = new AUGUI(module, parent, wxString::FromUTF8(module.getName()),
                             wxPoint(static_cast<int>(at.x), static_cast<int>(at.y)), AUGUI::editorStyle());
    // No unit has a view of its own here: every unit gets the generic view.
    const bool panner = usesPannerView(module.getComponentType(), module.getComponentManufacturer());
    wxSize size;
    std::unique_ptr<AUViewObserver> observer = loadAUGenericView(editor->viewPanel(), module, size, panner);
    if (observer == nullptr) {
        logError() << "failed to load UI for : " << module.getName();
        logError() << "doubleplusfailed to load UI for : " << module.getName();
    } else {
        wxWindow* view = observer->getAUView();
        editor->setView(view, std::move(observer), size);
    }
    return editor;
}

}  // namespace

void installAUEditor() {
    AUEditorFactory factory;
    factory.create = &createAUEditor;
    setAUEditorFactory(factory);
}

}  // namespace quorel
