#include "gui/windows/VST3GUI.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/thread.h>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/widgets/WindowFrames.h"
#include "gui/windows/LearnSourceChoice.h"
#include "gui/windows/VSTGui2.h"
#include "gui/windows/VSTWindowBase.h"
#include "gui/windows/WindowBars.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/ui/toolkit/EmbeddedView.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

// A text of two characters or more that begins with a single "&" would be taken as a mnemonic:
// one more "&" shows it.
wxString menuItemText(const std::string& text) {
    if (text.size() >= 2 && text[0] == '&' && text[1] != '&') return wxString::FromUTF8("&" + text);
    return wxString::FromUTF8(text);
}

wxMenuItem* findProgramItem(wxMenu* root, int id) {
    return root != nullptr ? root->FindItem(id) : nullptr;
}

}  // namespace

VST3GUI::VST3GUI(DorvelVST3& shown, wxWindow* parent, int id, const wxString& title, const wxPoint& position,
                 const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, position, size, style, name), module(shown), marks(markCapacityOf(shown)) {
    applySkinBackground(this);
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableCol(0);
    buildBars(sizer);
    // Outside the sizer: the plug-in's view decides its size.
    const wxSize panelSize = size.GetWidth() > 0 && size.GetHeight() > 0 ? size : wxSize(500, 500);
    SetSizer(sizer);
    SetClientSize(sizer->ComputeFittingClientSize(this));
    top = std::max(panelTop, sizer->GetMinSize().GetHeight());
    panel = new wxPanel(this, -1, wxPoint(0, top), panelSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    programPullUp->Enable(false);
    programRename->Enable(false);
    SetId(vstWindowIds::frame);
    Bind(wxEVT_ACTIVATE, &VST3GUI::OnActivate, this, vstWindowIds::frame);
    frameSize = frameSizeFor(std::max(1, size.GetWidth()), std::max(1, size.GetHeight()));
    setWindowContentSizeKeepingTop(this, frameSize.x, frameSize.y);
}

void VST3GUI::buildBars(wxSizer* sizer) {
    programBar = new QToolBar(this, 0, wxDefaultPosition, wxSize(20, 24));
    programPullUp = new QPullUpButton(programBar, vstWindowIds::programChoice, wxSize(150, 16), wxString());
    programBar->addTool(programPullUp);
    programRename = new QButton(programBar, vstWindowIds::programRename, label("Rename"), false);
    programBar->addTool(programRename);
    programBar->addTool(new QButton(programBar, vstWindowIds::load, label("Load"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::save, label("Save"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::params, label("Params"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::lock, label("Lock"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::random, label("Random"), false));
    programBar->addTool(new QButton(programBar, vstWindowIds::mutate, label("Mutate"), false));
    fitToolBar(programBar);

    const ModuleBar controls = buildModuleBar(this, 0, module, this, vstWindowIds::syncLabel, 150);
    moduleBar = controls.bar;
    midiLearnToggle = controls.midiLearn;
    modeChoice = controls.mode;
    syncLabel = controls.syncLabel;
    syncChoice = controls.sync;
    syncChoice->SetSelection(std::max(0, fillSyncChoice(syncChoice, module)));
    if (!module.hasFlags(Dorvel::flagFollowsSync)) {
        syncChoice->SetSelection(0);
        syncLabel->Hide();
        syncChoice->Hide();
    }
    fitToolBar(moduleBar);

    sizer->Add(programBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    sizer->Add(moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr) {
        manager->addSyncSourceListener(this);
        NameChangeBroadcaster::instance()->addListener(this);
        listenersRegistered = true;
    }
    Bind(wxEVT_MENU, &VST3GUI::OnToolbarButton, this, vstWindowIds::random, vstWindowIds::mutate);
    Bind(wxEVT_MENU, &VST3GUI::OnToolbarButton, this, vstWindowIds::load, vstWindowIds::midiLearn);
    Bind(wxEVT_MENU, &VST3GUI::OnToolbarButton, this, firstProgramItem, lastProgramItem);
    Bind(wxEVT_CHOICE, &VST3GUI::OnToolbarButton, this, vstWindowIds::modeChoice);
    Bind(wxEVT_CHOICE, &VST3GUI::OnToolbarButton, this, vstWindowIds::syncChoice);
}

VST3GUI::~VST3GUI() {
    WindowPlacement closed = module.getWindowPosition();
    closed.x = static_cast<float>(GetPosition().x);
    closed.y = static_cast<float>(GetPosition().y);
    closed.width = closed.height = 0.0f;
    module.setWindowPosition(closed);
    marks.close();
    module.onEditorWindowClosed();
    if (DorvelContext* context = module.getContext()) context->removeGuiIdleListener(this);
    if (listenersRegistered) {
        if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr)
            manager->removeSyncSourceListener(this);
        NameChangeBroadcaster::instance()->removeListener(this);
    }
    if (learnSource != nullptr) {
        learnSource->removeLifeListener(this);
        if (currentParameter != nullptr) learnSource->stopLearning();
        currentParameter = nullptr;
        learnSource = nullptr;
    }
    if (module.learnListener() == this) module.setLearnListener(nullptr);
    // The pull-up button deletes the menu it holds.
    submenus.clear();
    Show(false);
}

void VST3GUI::destroy() {
    // The window has no close handler to veto: deleting it is closing it.
    Hide();
    delete this;
}

wxSize VST3GUI::frameSizeFor(int width, int height) const {
    const wxSize borders = GetSize() - GetClientSize();
    return wxSize(width + std::max(0, borders.x), height + top + std::max(0, borders.y));
}

uintptr_t VST3GUI::viewParent() { return ui::nativeWindowId(panel); }

// ---- Geometry ------------------------------------------------------------------------------------

void VST3GUI::resizeToView(int32_t width, int32_t height) {
    if (resizing || width <= 0 || height <= 0) return;
    resizing = true;
    panel->SetSize(0, top, width, height);
    wxWindow* frame = this;
    while (frame->GetParent() != nullptr && !frame->IsTopLevel()) frame = frame->GetParent();
    frameSize = frameSizeFor(width, height);
    setWindowContentSizeKeepingTop(static_cast<wxTopLevelWindow*>(frame), frameSize.x, frameSize.y);
    resizing = false;
}

void VST3GUI::place(const WindowPlacement& saved) {
    int x = -1, y = -1;
    bool useDefault = false;
    computeVisiblePosition(saved, x, y, useDefault);
    if (!useDefault) return;
    Centre(wxBOTH);
    const wxPoint centred = GetPosition();
    if (centred.y < 50) Move(centred.x, 50);
}

bool VST3GUI::restoreGeometry(const WindowPlacement& rect) {
    const int x = static_cast<int>(rect.x), y = static_cast<int>(rect.y);
    if (!displayContains(x, y) || y < 20 || !(rect.width > 0.0f || rect.height > 0.0f)) return false;
    remembered = rect;
    SetSize(x, y, static_cast<int>(rect.width), static_cast<int>(rect.height));
    return true;
}

void VST3GUI::showWindow(bool show) {
    Show(show);
    if (show) {
        Raise();
        SetFocus();
    }
    // The toolkit fits a frame to its toolbars as it first shows it: the view's size holds.
    if (show && GetSize() != frameSize) setWindowContentSizeKeepingTop(this, frameSize.x, frameSize.y);
    shownFlag = show;
}

void VST3GUI::OnActivate(wxActivateEvent& event) {
    if (event.GetActive()) Raise();
    event.Skip();
}

// ---- Programs ------------------------------------------------------------------------------------

void VST3GUI::fillProgramMenu() {
    Parameter* preset = module.getParameter(Dorvel::idPresetNumber);
    if (preset == nullptr) return;
    const int32_t current = integerValueOf(preset);
    logInfo() << "pPresets->getValue : " << current;
    if (preset->getChoices().empty()) return;
    programPullUp->Enable(true);
    for (const auto& [slot, name] : module.presetDisplayNames()) {
        if (slot == current) currentSlot = slot;
        labels.emplace(name, slot);
    }
    buildProgramMenu();
}

void VST3GUI::presetSaved(int32_t slot, const std::string& name) {
    programPullUp->Enable(true);
    currentSlot = slot;
    labels.emplace(name, slot);
    buildProgramMenu();
}

void VST3GUI::setProgramLabel(const wxString& text) {
    shownProgramLabel = text.utf8_string();
    programPullUp->setLabel(shownProgramLabel);
    programPullUp->Refresh(false);
}

wxMenu* VST3GUI::programSubmenu(const std::string& text) {
    const std::string parentPath = text.substr(0, text.rfind('/'));
    if (auto found = submenus.find(parentPath); found != submenus.end()) return found->second;
    auto* submenu = new wxMenu;
    const size_t slash = parentPath.rfind('/');
    if (slash == std::string::npos) {
        rootMenu->Append(topSubmenu, wxString::FromUTF8(parentPath), submenu);
    } else {
        wxMenu* holder = programSubmenu(parentPath);
        holder->Append(innerSubmenu, wxString::FromUTF8(parentPath.substr(slash + 1)), submenu);
    }
    submenus[parentPath] = submenu;
    return submenu;
}

void VST3GUI::buildProgramMenu() {
    // The button deletes the menu it held.
    delete programPullUp->m_menu;
    programPullUp->m_menu = nullptr;
    submenus.clear();
    rootMenu = new wxMenu;
    submenus[""] = rootMenu;
    for (const auto& [text, slot] : labels) {
        wxMenu* menu = rootMenu;
        std::string shown = text;
        if (const size_t slash = text.rfind('/'); slash != std::string::npos) {
            menu = programSubmenu(text);
            shown = text.substr(slash + 1);
        }
        if (slot < 0 || slot > lastProgramItem - firstProgramItem) {
            logError() << "no menu item for preset slot " << slot;
            continue;
        }
        menu->Append(firstProgramItem + slot, menuItemText(shown), wxString());
        if (slot == currentSlot) setProgramLabel(wxString::FromUTF8(shown));
    }
    programPullUp->m_menu = rootMenu;
}

void VST3GUI::chooseProgram(int itemId) {
    if (wxMenuItem* item = findProgramItem(rootMenu, itemId)) setProgramLabel(wxMenuItem::GetLabelText(item->GetItemLabel()));
    if (Parameter* preset = module.getParameter(Dorvel::idPresetNumber)) {
        preset->setValue(static_cast<int32_t>(itemId - firstProgramItem));
        fire(preset);
    }
}

// ---- Commands ------------------------------------------------------------------------------------

void VST3GUI::fire(Parameter* parameter) {
    if (parameter == nullptr) return;
    if (learning) parameterTouched(parameter);
    module.fireParameterUpdate(parameter, true);
}

void VST3GUI::OnToolbarButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (event.GetEventType() == wxEVT_CHOICE) {
        if (id == vstWindowIds::modeChoice) {
            if (Parameter* mode = module.getParameter(Dorvel::idMode)) {
                mode->setValue(static_cast<int32_t>(event.GetSelection()));
                fire(mode);
            }
        } else if (id == vstWindowIds::syncChoice) {
            followSelectedSource(syncChoice, module, event.GetSelection());
        }
        return;
    }
    switch (id) {
        case vstWindowIds::load: {
            std::string folder;
            module.presetFolder(0, folder);
            wxFileDialog dialog(this, label("Select a file"), wxString::FromUTF8(folder), wxString(),
                                "VST3 Preset files (*.vstpreset)|*.vstpreset", wxFD_OPEN);
            if (dialog.ShowModal() == wxID_OK) module.loadVSTPreset(dialog.GetPath().utf8_string());
            return;
        }
        case vstWindowIds::programRename: return;
        case vstWindowIds::save: {
            const wxString proposed =
                programPullUp->IsShownOnScreen() ? wxString::FromUTF8(shownProgramLabel) : wxString("New Preset");
            SelectedTextEntryDialog dialog(this, label("Preset Name"), label("Save VST3 Preset"), proposed);
            if (dialog.ShowModal() == wxID_OK) module.saveVSTPreset(dialog.getValue().utf8_string());
            return;
        }
        case vstWindowIds::random:
        case vstWindowIds::mutate: {
            Parameter* parameter = module.getParameter(id == vstWindowIds::random ? Dorvel::idRandomize : Dorvel::idMutate);
            if (parameter == nullptr) return;
            module.setParameterValue(parameter, true);
            markParameterChanged(parameter->getId());
            fire(parameter);
            return;
        }
        case vstWindowIds::lock: showLockedParameters(this, &module); return;
        case vstWindowIds::params: showParameterProperties(this, &module); return;
        case vstWindowIds::rename: {
            RenameDialog dialog(this, wxString::FromUTF8(module.getName()));
            if (dialog.ShowModal() == wxID_OK) module.setName(dialog.getValue().utf8_string());
            return;
        }
        case vstWindowIds::midiLearn:
            if (learning) stopLearning();
            else startLearning();
            return;
        default:
            if (id >= firstProgramItem && id <= lastProgramItem) chooseProgram(id);
            return;
    }
}

Parameter* VST3GUI::getParameterForControl(int controlId) {
    if (controlId == vstWindowIds::programChoice) return module.getParameter(Dorvel::idPresetNumber);
    if (controlId == vstWindowIds::modeChoice) return module.getParameter(Dorvel::idMode);
    return nullptr;
}

// ---- Sync choice ---------------------------------------------------------------------------------

void VST3GUI::syncSourceAdded(SyncSource* source) { addSyncEntry(syncChoice, module, source); }

void VST3GUI::syncSourceRemoved(SyncSource* source) { removeSyncEntry(syncChoice, source); }

void VST3GUI::nameChanged(NamedObject* object, const std::string&, const std::string& newName) {
    renameSyncEntry(syncChoice, object, newName);
}

// ---- The GUI tick --------------------------------------------------------------------------------

void VST3GUI::refreshStandard(int32_t id) {
    Parameter* parameter = module.getParameter(id);
    if (parameter == nullptr) return;
    if (id == Dorvel::idMode) {
        refreshModeChoice(modeChoice, parameter);
    } else if (id == Dorvel::idSyncSource) {
        refreshSyncControls(ModuleBar{moduleBar, midiLearnToggle, modeChoice, syncLabel, syncChoice}, module, parameter);
    } else if (id == Dorvel::idPresetNumber) {
        if (wxMenuItem* item = findProgramItem(rootMenu, firstProgramItem + integerValueOf(parameter)))
            setProgramLabel(wxMenuItem::GetLabelText(item->GetItemLabel()));
    }
}

void VST3GUI::onGuiIdle(double) {
    marks.take(standardTaken, parametersTaken);
    for (int32_t id : standardTaken) refreshStandard(id);
    if (learning && currentParameter != nullptr && learnSource != nullptr) pollLearned();
}

// ---- MIDI learn ----------------------------------------------------------------------------------

void VST3GUI::startLearning() {
    learning = true;
    learnSource = chooseLearnSource(this, ccType);
    if (learnSource == nullptr) {
        learning = false;
        midiLearnToggle->setDown(false);
        return;
    }
    learnSource->addLifeListener(this);
    module.setLearnListener(this);
    midiLearnToggle->setDown(true);
}

void VST3GUI::stopLearning() {
    module.setLearnListener(nullptr);
    learning = false;
    if (learnSource != nullptr) learnSource->removeLifeListener(this);
    parameterTouched(nullptr);
    learnSource = nullptr;
    midiLearnToggle->setDown(false);
}

void VST3GUI::parameterTouched(Parameter* parameter) {
    // Edits a plug-in reports from a thread of its own offer no learn target.
    if (!wxIsMainThread() || parameter == currentParameter) return;
    currentParameter = parameter;
    if (parameter == nullptr) {
        if (learnSource != nullptr) learnSource->stopLearning();
        return;
    }
    if (learnSource == nullptr) return;
    if (auto* ccSource = dynamic_cast<MIDICCSource*>(learnSource)) ccSource->setCCType(ccType);
    pollLearned();
}

void VST3GUI::pollLearned() {
    if (linkLearnedParameter(learnSource, currentParameter, true) != nullptr) parameterTouched(nullptr);
}

void VST3GUI::midiParamsSourceDestroyed(MIDIParamsSource* source) {
    if (!learning || source != learnSource) return;
    module.setLearnListener(nullptr);
    learnSource = nullptr;
    learning = false;
    midiLearnToggle->setDown(false);
}

// ---- Maker ---------------------------------------------------------------------------------------

namespace {

VST3EditorWindow* createEditor(DorvelVST3& module, wxWindow* parent, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return nullptr;
    const DorvelApp* app = currentDorvelApp();
    const bool manualResize = app != nullptr && app->manualPluginWindowResize;
    return new VST3GUI(module, parent, -1, wxString::FromUTF8(module.getName()), wxPoint(x, y), wxSize(width, height),
                       vstEditorStyle(noFloatingWindows, manualResize), wxString());
}

}  // namespace

void installVST3Windows() {
    VST3WindowFactory factory;
    factory.createEditor = &createEditor;
    setVST3WindowFactory(factory);
}

}  // namespace quorel
