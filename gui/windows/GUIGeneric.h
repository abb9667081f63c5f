#pragma once
// The panel of every module without a panel of its own: one row part per shown parameter (a
// name label and a control chosen by the parameter's control kind) in a scrolled grid of
// "Num Columns" parameters per row. Edits go to the parameters at once; changes made elsewhere
// arrive through updateParameters on the window's tick. GUI thread.

#include <wx/panel.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "engine/MediaPoolInterface.h"
#include "modules/audio/shared/AudioContextProvider.h"

class wxScrolledWindow;
class wxTextUrlEvent;
class LED2;
class Choice;
class Slider;
class TextBox;

namespace quorel {

class Dorvel;
class ModuleWindow;
class WaveViewFrame;

// How many grid cells a control kind takes (0: not shown).
int genericCellCount(int32_t controlKind);

class GUIGeneric : public wxPanel,
                   public ContainedGUI,
                   public MediaPoolUser,
                   public ControlListener,
                   public WaveViewParent {
public:
    GUIGeneric(Dorvel& module, ModuleWindow& container);
    ~GUIGeneric() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void onTimer(double elapsedMilliseconds) override;
    bool processUIMessage(const std::string& message, const std::string& argument) override;
    Parameter* getParameterForControl(int controlId) override;
    // The pool's notifications: a media-pool choice lists the unique names of its kind's files.
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    // Files dropped on the panel: each goes into the pool once; the first newly loaded file of a
    // kind becomes the value of every media-pool choice of that kind. True (the drop is taken).
    bool dropFiles(const std::vector<std::string>& paths);

    // The wave-view button (control kind 12): opens one waveform window per parameter showing
    // the parameter's "AudioDataProvider", or raises the open one.
    void openWaveView(Parameter* parameter);
    WaveViewFrame* waveViewOf(int32_t parameterId) const;
    void waveSelectionChanged(WaveViewBase*, int64_t, int64_t) override {}
    void waveViewDestroyed(WaveViewBase* view) override;

    void onControlEvent(wxCommandEvent& event);
    void onTextURL(wxTextUrlEvent& event);

    struct Shown {
        int controlId;
        int32_t kind;
        wxWindow* control;
    };
    // The control of a parameter id, or null.
    const Shown* controlOf(int32_t parameterId) const;
    int columns() const { return gridColumns; }

protected:
    // The whole content as it measures now, with room for the horizontal scrollbar: GTK sizes
    // some controls only once they are shown.
    wxSize DoGetBestSize() const override;

private:
    void addRowPart(Parameter* parameter, int controlId, int32_t kind, int cells);
    void fixListSize(Choice& choice, const std::vector<std::string>& texts);
    void applyTypedText(Parameter* parameter, TextBox* box);
    void applySliderText(Parameter* parameter, TextBox* box, Slider* slider);
    void writeStatus(Parameter* parameter);
    void syncChoice(Parameter* parameter, wxWindow* control);
    std::string valueText(Parameter* parameter) const;

    Dorvel& module;
    ModuleWindow& container;
    wxScrolledWindow* scrolled = nullptr;
    wxSizer* grid = nullptr;
    int gridColumns = 0;
    std::map<int, std::pair<int32_t, int32_t>> controlToParameter;  // control id -> (parameter id, kind)
    std::map<int, Shown> parameterToControl;
    std::map<std::vector<std::string>, wxSize> listSizes;  // while the panel is built
    std::map<int, TextBox*> sliderToText;
    std::map<int, Slider*> textToSlider;
    std::vector<LED2*> leds;
    std::vector<int32_t> mediaParameterIds[MediaPoolUser::kindCount];  // media-pool choices by kind
    MediaPoolInterface* registeredPool = nullptr;  // the pool the panel listens to, when any
    // While a drop loads its files: what the pool reported loaded, by path.
    struct Loaded {
        std::string uniqueName;
        int32_t kind;
    };
    std::map<std::string, Loaded>* dropLoads = nullptr;
    std::map<std::pair<int32_t, std::string>, WaveViewFrame*> waveViews;  // open wave-view windows
};

}  // namespace quorel
