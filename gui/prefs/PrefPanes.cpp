#include "gui/prefs/PrefPanes.h"

#include <wx/notebook.h>

#include <vector>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/InstanceEvent.h"
#include "core/Preferences.h"
#include "core/Skin.h"
#include "engine/DorvelInstance.h"
#include "gui/canvas/Patchbay.h"
#include "gui/prefs/CableSteps.h"
#include "gui/prefs/SkinInstallDialog.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "plugin/DorvelApp.h"
#include "registry/DorvelFactory.h"
#include "registry/Factory.h"

namespace quorel {

namespace {

using Texts = std::vector<std::string>;

std::string tr(const char* text) { return translate(text); }

Texts translatedAll(const Texts& texts) {
    Texts out;
    for (const std::string& text : texts) out.push_back(translate(text));
    return out;
}

CheckBoxPrefField* flagRow(PrefPane* pane, const char* label, const PreferenceKey& key, const char* help = "") {
    auto* field = new CheckBoxPrefField(pane, label, readPreference(key) == 1, help);
    pane->addField(field);
    return field;
}

// A choice whose entries are the numbers it stores.
ChoicePrefField* numberRow(PrefPane* pane, const char* label, const Texts& numbers, int32_t current,
                           const char* help = "") {
    auto* field = new ChoicePrefField(pane, label, numbers, numbers, numberText(current), help);
    pane->addField(field);
    return field;
}

// A choice of words whose stored number is the entry's position.
ChoicePrefField* positionRow(PrefPane* pane, const char* label, const Texts& words, const PreferenceKey& key,
                             const char* help = "") {
    Texts positions;
    for (size_t i = 0; i < words.size(); ++i) positions.push_back(numberText(static_cast<int>(i)));
    auto* field = new ChoicePrefField(pane, label, positions, translatedAll(words),
                                      numberText(readPreference(key)), help);
    pane->addField(field);
    return field;
}

bool applyPosition(ChoicePrefField* field, const PreferenceKey& key) {
    if (field == nullptr || !field->hasChanged()) return false;
    writeConfigInt(key.name, field->getSelection());
    return true;
}

bool applyResize(CheckBoxPrefField* field) {
    if (!applyCheckBox(field, pref::uiHostedPluginWindowManualResize.name)) return false;
    if (DorvelApp* app = currentDorvelApp()) app->manualPluginWindowResize = field->isChecked();
    return true;
}

// Palette entries rebuilt from the factories' own lists with the new sort keys; nothing is scanned.
void resortPalette(FactoryKind kind) {
    Factory* registry = Factory::existingInstance();
    if (registry == nullptr) return;
    std::vector<DorvelFactory*> factories;
    registry->getFactories(kind, factories);
    for (DorvelFactory* factory : factories) {
        registry->removeFactoryTypes(factory);
        factory->rebuildList();
        registry->readdFactoryTypes(factory);
    }
}

bool reWireMixerLocked() {
    const DorvelApp* app = currentDorvelApp();
    return app == nullptr || app->rewireLockedInPlugin;
}

}  // namespace

wxBEGIN_EVENT_TABLE(UIPane, PrefPane)
    EVT_MENU(UIPane::installSkinsId, UIPane::onInstallSkins)
wxEND_EVENT_TABLE()

// ---- User Interface ------------------------------------------------------------------------

UIPane::UIPane(wxNotebook* notebook, Patchbay* canvas) : PrefPane(notebook, tr("User Interface")), canvas(canvas) {
    showTips = flagRow(this, "Show tips", pref::applicationShowTips);
    autoProcess = flagRow(this, "Process at startup (Plugin Mode)", pref::pluginAutoProcess);
    keepAutosave = flagRow(this, "Keep Auto-save setting on restart", pref::applicationKeepAutosaveSetting);
    floatingFrames = flagRow(this, "Floating frames", pref::applicationFloatOnparent);
    regionalOptions = flagRow(this, "Use regional options", pref::applicationUserLocale);
    ccTypesOnLearn = flagRow(this, "Show CC types dialog on learn", pref::midiCCSourcesAdvancedCCTypes);
    wheelZoom = flagRow(this, "Use Mouse wheel as patchbay zoom", pref::uiMouseWheelAsZoom);
    // Off until asked for: a patch could otherwise type into whatever application has the focus.
    keySenderPostKeys = flagRow(this, "Let Key Sender modules type keys", pref::keySenderPostKeys,
                                "On: Key Sender modules type their keys into the application that has the focus\n"
                                " Off: Key Sender modules type nothing");

    Texts skins;
    Skin::instance()->getSkinNames(skins);
    skin = new ChoicePrefField(this, "Skin: ", skins, skins, readPreferenceText(pref::applicationSkinName), "");
    addField(skin);

    const int32_t steps = readPreference(pref::glCableSteps);
    cableStyle = new ChoicePrefField(this, "Cable styles: ", {numberText(cableStyleLines), numberText(cableStyleCurves)},
                                     translatedAll({"Lines", "Curves"}),
                                     numberText(steps == cableStyleLines ? cableStyleLines : cableStyleCurves), "");
    addField(cableStyle);

    addRow(new QButton(this, installSkinsId, wxString::FromUTF8(tr("Install skins")), false));
}

bool UIPane::apply() {
    bool changed = applyCheckBox(showTips, pref::applicationShowTips.name);
    changed = applyCheckBox(autoProcess, pref::pluginAutoProcess.name) || changed;
    changed = applyCheckBox(floatingFrames, pref::applicationFloatOnparent.name) || changed;
    if (applyCheckBox(regionalOptions, pref::applicationUserLocale.name)) {
        showMessage(tr("The new regional settings will be activated the next time you run Dorvel"), MessageInformation);
        changed = true;
    }
    changed = applyCheckBox(ccTypesOnLearn, pref::midiCCSourcesAdvancedCCTypes.name) || changed;
    changed = applyCheckBox(keepAutosave, pref::applicationKeepAutosaveSetting.name) || changed;
    changed = applyCheckBox(keySenderPostKeys, pref::keySenderPostKeys.name) || changed;
    if (skin != nullptr && skin->hasChanged()) {
        writeConfigString(pref::applicationSkinName.name, skin->getText());
        applySkin();
        changed = true;
    }
    if (cableStyle != nullptr && cableStyle->hasChanged()) {
        setCableSteps(cableStyle->getText() == tr("Lines") ? cableStyleLines : cableStyleCurves);
        refreshCanvas();
        changed = true;
    }
    // The wheel takes effect at once and is not worth a flush of its own.
    if (applyCheckBox(wheelZoom, pref::uiMouseWheelAsZoom.name) && canvas != nullptr)
        canvas->setWheelZoom(wheelZoom->isChecked());
    return changed;
}

void UIPane::applySkin() {
    Skin* current = Skin::instance();
    if (!current->load(skin->getText())) current->load(defaultSkinName);
    if (canvas != nullptr && canvas->getScene() != nullptr && canvas->makeCurrent()) {
        canvas->getScene()->initFonts();
        canvas->getScene()->applySkin();
    }
    refreshCanvas();
}

void UIPane::refreshCanvas() {
    if (canvas == nullptr) return;
    canvas->refreshCanvas();
    canvas->Refresh(true);
}

void UIPane::onInstallSkins(wxCommandEvent&) {
    const std::vector<std::string> archives = chooseSkinArchives(this);
    if (!archives.empty()) installArchives(archives);
}

void UIPane::installArchives(const std::vector<std::string>& archives) {
    for (const std::string& name : installSkinArchives(this, archives)) {
        const wxString entry = wxString::FromUTF8(name);
        // A re-installed skin is listed once.
        if (skin->control->FindString(entry, true) != wxNOT_FOUND) continue;
        skin->control->Append(entry);
        skin->values.push_back(name);
    }
}

// ---- VST and AU ----------------------------------------------------------------------------

VSTPane::VSTPane(wxNotebook* notebook) : PrefPane(notebook, tr("VST")) {
    byCompany = flagRow(this, "VST by company names", pref::vstSortCompanyNames,
                        "On: VSTs are sorted by company name\n Off: VSTs are sorted by their folder on disk");
    byInternalName = flagRow(this, "VST by internal names", pref::vstSortInternalNames,
                             "On: VSTs are sorted by their internal name\n Off: VSTs are sorted by their filename");
    manualResize = flagRow(this, "Allow manual resize of hosted plug-ins windows", pref::uiHostedPluginWindowManualResize);
}

bool VSTPane::apply() {
    const bool company = applyCheckBox(byCompany, pref::vstSortCompanyNames.name);
    const bool internal = applyCheckBox(byInternalName, pref::vstSortInternalNames.name);
    const bool resize = applyResize(manualResize);
    if (company || internal) resortPalette(FactoryKind::vst2);
    return company || internal || resize;
}

AUPane::AUPane(wxNotebook* notebook) : PrefPane(notebook, "AU") {
    byCompany = flagRow(this, "AU by company names", pref::auSortCompanyNames,
                        "On: AUs are sorted by company name\n Off: AUs are only sorted by their name");
    manualResize = flagRow(this, "Allow manual resize of hosted plug-ins windows", pref::uiHostedPluginWindowManualResize);
}

bool AUPane::apply() {
    const bool company = applyCheckBox(byCompany, pref::auSortCompanyNames.name);
    const bool resize = applyResize(manualResize);
    if (company) resortPalette(FactoryKind::audioUnit);
    return company || resize;
}

// ---- ReWire --------------------------------------------------------------------------------

RewirePane::RewirePane(wxNotebook* notebook) : PrefPane(notebook, "ReWire") {
    if (reWireMixerLocked()) {
        addRow(new StaticText(this, wxID_ANY, wxString::FromUTF8(tr("The number of ReWire MIDI inputs and audio outputs"))));
        addRow(new StaticText(this, wxID_ANY, wxString::FromUTF8(tr("can only be changed in standalone"))));
        return;
    }
    mixerEnabled = flagRow(this, "Enable ReWire Mixer", pref::reWireMixerEnabled);
    stereoChannels = flagRow(this, "ReWire stereo channels", pref::reWireDeviceReWireStereoChannels);
    midiPorts = numberRow(this, "ReWire MIDI Ports: ", {"0", "1", "2", "3", "4", "5", "6", "7", "8"},
                          readPreference(pref::reWireDeviceReWireMIDIPorts));
    channels = numberRow(this, "ReWire Channels: ", {"16", "24", "32", "48", "64", "96"},
                         readPreference(pref::reWireDeviceReWireChannels));
    alwaysUseAdapter = flagRow(this, "ReWire device always use adapter", pref::reWireDeviceAlwaysUseAdapter,
                               "On: better behavior if the ReWire host often changes buffer size at the cost of added latency");
}

bool RewirePane::apply() {
    bool changed = applyCheckBox(mixerEnabled, pref::reWireMixerEnabled.name);
    changed = applyCheckBox(stereoChannels, pref::reWireDeviceReWireStereoChannels.name) || changed;
    if (applyChoiceNumber(midiPorts, pref::reWireDeviceReWireMIDIPorts.name)) {
        logInfo() << "Rewire.numMIDIPortsField modified to " << midiPorts->getIntValue();
        changed = true;
    }
    if (applyChoiceNumber(channels, pref::reWireDeviceReWireChannels.name)) {
        logInfo() << "Rewire.numChannelsField modified to " << channels->getIntValue();
        changed = true;
    }
    changed = applyCheckBox(alwaysUseAdapter, pref::reWireDeviceAlwaysUseAdapter.name) || changed;
    return changed;
}

// ---- Disk I/O ------------------------------------------------------------------------------

DiskIOPane::DiskIOPane(wxNotebook* notebook) : PrefPane(notebook, tr("Disk I/O")) {
    waveExtensible = positionRow(this, "use WAVEFORMATEXTENSIBLE: ", {"never", "adaptive", "always"}, pref::diskIOWavex,
                                 tr("Wave file header settings").c_str());
    preferredFormat = positionRow(this, "Preferred file output: ", {"AIFF", "WAVE"}, pref::diskIOPreferredFormat);
}

bool DiskIOPane::apply() {
    const bool wave = applyPosition(waveExtensible, pref::diskIOWavex);
    const bool format = applyPosition(preferredFormat, pref::diskIOPreferredFormat);
    return wave || format;
}

// ---- DSP -----------------------------------------------------------------------------------

DSPPane::DSPPane(wxNotebook* notebook, DorvelInstance* instance) : PrefPane(notebook, tr("DSP")), instance(instance) {
    fftSize = numberRow(this, "FFT size: ", {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384"},
                        readPluginPreference(pref::pluginDSPFFTSize, pref::dspFFTSize));
    fftOverlap = numberRow(this, "FFT overlap: ", {"1", "2", "4", "8", "16"},
                           readPluginPreference(pref::pluginDSPFFTOverlap, pref::dspFFTOverlap));
    higherPrecision = new CheckBoxPrefField(
        this, "Higher Precision FFT: ", readPluginPreference(pref::pluginDSPFFTHigherPrecision, pref::dspFFTHigherPrecision) == 1, "");
    addField(higherPrecision);
    fasterDSPChanges = new CheckBoxPrefField(
        this, "Faster DSP Changes: ", readPreference(pref::dspUseOldResetDSP) == 0,
        "On: only internal buffers and data will be changed to fit new sample rate/buffer size\n Off: default behavior of saving and reloading the layout");
    addField(fasterDSPChanges);
}

bool DSPPane::apply() {
    const int size = fftSize->getIntValue();
    const int overlap = fftOverlap->getIntValue();
    const bool precision = higherPrecision->isChecked();
    const bool overlapChanged = applyChoiceNumber(fftOverlap, pref::pluginDSPFFTOverlap.name);
    const bool sizeChanged = applyChoiceNumber(fftSize, pref::pluginDSPFFTSize.name);
    const bool precisionChanged = applyCheckBox(higherPrecision, pref::pluginDSPFFTHigherPrecision.name);
    bool fasterChanged = false;
    if (fasterDSPChanges->hasChanged()) {
        writeConfigInt(pref::dspUseOldResetDSP.name, fasterDSPChanges->isChecked() ? 0 : 1);
        fasterChanged = true;
    }
    const bool fftChanged = overlapChanged || sizeChanged || precisionChanged;
    if (fftChanged && instance != nullptr)
        instance->resetStaticDSP(instance->sampleRate, instance->blockSize, size, overlap, precision ? 1 : 0);
    return fftChanged || fasterChanged;
}

// ---- MIDI ----------------------------------------------------------------------------------

MIDIPane::MIDIPane(wxNotebook* notebook, DorvelInstance* instance) : PrefPane(notebook, "MIDI"), instance(instance) {
    virtualPorts = numberRow(this, "Virtual MIDI Ports: ", {"0", "1", "2", "4", "8", "16", "32", "48", "64"},
                             readPreference(pref::midiVirtualPorts), "Number of virtual MIDI ports created by Dorvel");
    reduceJitter = flagRow(this, "Reduce MIDI Jitter", pref::midiReduceJitter,
                           "On: incoming MIDI will have better timing with minimal latency added\n Off: incoming MIDI will be processed with no additional latency");
    displayNames = flagRow(this, "Use Display Names", pref::midiUseDisplayName,
                           "On: MIDI devices will show up as their supplied names in Audio MIDI Setup\n Off: MIDI devices will show up as manufacturer, model");
    neverSubstitute = flagRow(this, "Never Substitute Devices", pref::midiNeverSubstituteDevice,
                              "On: MIDI devices will show up as red if they are not available when loading a layout\n Off: MIDI devices will be replaced by other devices if they are not available");
    roundMIDIFiles = flagRow(this, "Round imported MIDI files to next bar", pref::midiRoundMIDIFilesToNextBar,
                             "On: MIDI files in the Mediapool will have their length rounded to the next bar\n Off: MIDI files length will be the last event in the file");
}

bool MIDIPane::apply() {
    bool changed = applyChoiceNumber(virtualPorts, pref::midiVirtualPorts.name);
    if (applyCheckBox(reduceJitter, pref::midiReduceJitter.name)) {
        if (instance != nullptr) {
            InstanceEvent event;
            event.setTexts(pref::midiReduceJitter.name, reduceJitter->isChecked() ? "1" : "0");
            instance->pushEvent(InstanceEvent::applyConfiguration, &event);
        }
        changed = true;
    }
    changed = applyCheckBox(displayNames, pref::midiUseDisplayName.name) || changed;
    changed = applyCheckBox(neverSubstitute, pref::midiNeverSubstituteDevice.name) || changed;
    changed = applyCheckBox(roundMIDIFiles, pref::midiRoundMIDIFilesToNextBar.name) || changed;
    return changed;
}

}  // namespace quorel
