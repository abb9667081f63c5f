#pragma once
// The seven pages of the preferences dialog, each reading its keys once when built. Apply writes
// each row whose value the user changed and does what that change needs at once: the skin, the
// cable style and the wheel zoom on the canvas, the palettes re-sorted, one DSP reset, the MIDI
// modules told about jitter reduction. GUI thread.

#include <string>
#include <vector>

#include "gui/prefs/PrefFields.h"

class wxCommandEvent;
class wxNotebook;

namespace quorel {

class DorvelInstance;
class Patchbay;

class UIPane : public PrefPane {
public:
    static constexpr int installSkinsId = 20000;

    UIPane(wxNotebook* notebook, Patchbay* canvas);
    bool apply() override;
    // The "Install skins" button: archives chosen, checked, confirmed, extracted.
    void onInstallSkins(wxCommandEvent& event);
    // Installs the archives and offers the new skins in the "Skin: " choice.
    void installArchives(const std::vector<std::string>& archives);

    CheckBoxPrefField* showTips = nullptr;
    CheckBoxPrefField* autoProcess = nullptr;
    CheckBoxPrefField* keepAutosave = nullptr;
    CheckBoxPrefField* floatingFrames = nullptr;
    CheckBoxPrefField* regionalOptions = nullptr;
    CheckBoxPrefField* ccTypesOnLearn = nullptr;
    CheckBoxPrefField* wheelZoom = nullptr;
    CheckBoxPrefField* keySenderPostKeys = nullptr;
    ChoicePrefField* skin = nullptr;
    ChoicePrefField* cableStyle = nullptr;

private:
    void applySkin();
    void refreshCanvas();

    Patchbay* canvas;  // not owned; may be null

    wxDECLARE_EVENT_TABLE();
};

class VSTPane : public PrefPane {
public:
    explicit VSTPane(wxNotebook* notebook);
    bool apply() override;

    CheckBoxPrefField* byCompany = nullptr;
    CheckBoxPrefField* byInternalName = nullptr;
    CheckBoxPrefField* manualResize = nullptr;
};

class AUPane : public PrefPane {
public:
    explicit AUPane(wxNotebook* notebook);
    bool apply() override;

    CheckBoxPrefField* byCompany = nullptr;
    CheckBoxPrefField* manualResize = nullptr;
};

// Two lines of text, and nothing to apply, while the ReWire mixer is locked.
class RewirePane : public PrefPane {
public:
    explicit RewirePane(wxNotebook* notebook);
    bool apply() override;

    CheckBoxPrefField* mixerEnabled = nullptr;
    CheckBoxPrefField* stereoChannels = nullptr;
    ChoicePrefField* midiPorts = nullptr;
    ChoicePrefField* channels = nullptr;
    CheckBoxPrefField* alwaysUseAdapter = nullptr;
};

class DiskIOPane : public PrefPane {
public:
    explicit DiskIOPane(wxNotebook* notebook);
    bool apply() override;

    ChoicePrefField* waveExtensible = nullptr;
    ChoicePrefField* preferredFormat = nullptr;
};

class DSPPane : public PrefPane {
public:
    DSPPane(wxNotebook* notebook, DorvelInstance* instance);
    bool apply() override;

    ChoicePrefField* fftSize = nullptr;
    ChoicePrefField* fftOverlap = nullptr;
    CheckBoxPrefField* higherPrecision = nullptr;
    CheckBoxPrefField* fasterDSPChanges = nullptr;

private:
    DorvelInstance* instance;  // not owned; may be null
};

class MIDIPane : public PrefPane {
public:
    MIDIPane(wxNotebook* notebook, DorvelInstance* instance);
    bool apply() override;

    ChoicePrefField* virtualPorts = nullptr;
    CheckBoxPrefField* reduceJitter = nullptr;
    CheckBoxPrefField* displayNames = nullptr;
    CheckBoxPrefField* neverSubstitute = nullptr;
    CheckBoxPrefField* roundMIDIFiles = nullptr;

private:
    DorvelInstance* instance;  // not owned; may be null
};

}  // namespace quorel
