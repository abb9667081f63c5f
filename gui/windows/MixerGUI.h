#pragma once
// The channel-strip mixers' panel: one column per strip (pan, mute, solo, a renamable name and
// the volume), a main section with the main volume and a meter per output for the bus forms,
// or a meter in every strip of the multi-gain form. From nine strips the columns scroll
// sideways. GUI thread.

#include <wx/panel.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "core/GuiIdleListener.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MeterStrips.h"

class wxScrolledWindow;
class LED2;
class PeakMeter;

namespace quorel {

class Mixer;
class ModuleWindow;

// Strip columns of a mixer with this many strips lie this far apart.
inline int mixerGap(unsigned strips) { return strips >= 17 ? 2 : 5; }
// From this many strips the columns scroll.
constexpr unsigned mixerScrollFrom = 9;

class MixerGUI : public wxPanel,
                 public ContainedGUI,
                 public GuiIdleListener,
                 public ChangeableStaticTextListener,
                 public ControlListener {
public:
    static constexpr int kindSlider = 1, kindCheckBox = 2, kindName = 10;

    MixerGUI(Mixer& module, ModuleWindow& window);
    ~MixerGUI() override;

    Parameter* getParameterForControl(int controlId) override;
    void updateParameters(const std::set<int>& parameterIds) override;
    bool processUIMessage(const std::string& message, const std::string& argument) override;
    void onGuiIdle(double elapsedMilliseconds) override;
    void onStaticTextChanged(int controlId, const wxString& text) override;
    void OnSlider(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);

    struct Control {
        int controlId;
        int kind;
        wxWindow* control;
    };
    const Control* controlOf(int32_t parameterId) const;
    ChangeableStaticText* nameLabel(unsigned strip) const { return names[strip]; }
    wxScrolledWindow* scroller() const { return scrolled; }
    int panBase() const { return panIdBase; }
    int muteBase() const { return muteIdBase; }
    int soloBase() const { return soloIdBase; }
    int volumeBase() const { return volumeIdBase; }
    int mainVolume() const { return mainVolumeId; }
    int nameBase() const { return nameIdBase; }

    struct MeterBlock {
        StaticText* level = nullptr;
        LED2* light = nullptr;
        PeakMeter* meter = nullptr;
        float shownHold = -1.0f;
    };
    const std::vector<MeterBlock>& meterBlocks() const { return blocks; }

private:
    wxSizer* stripCell(wxWindow* parent, unsigned strip, int gap);
    wxSizer* meterBlock(wxWindow* parent);
    void enter(wxWindow* control, int controlId, int32_t parameterId, int kind);
    // Pan sliders run with the parameter, volume sliders upside down (the top is the maximum).
    bool isVolumeSlider(int controlId) const {
        return (controlId >= volumeIdBase && controlId < volumeIdBase + static_cast<int>(stripCount)) ||
               (mainVolumeId >= 0 && controlId == mainVolumeId);
    }

    Mixer& module;
    ModuleWindow& window;
    unsigned stripCount, outputCount;
    std::map<int, std::pair<int32_t, int>> controlParameters;
    std::map<int32_t, Control> parameterControls;
    int panIdBase = -1, muteIdBase = -1, soloIdBase = -1, volumeIdBase = -1, mainVolumeId = -1, nameIdBase = -1;
    wxScrolledWindow* scrolled = nullptr;
    std::vector<ChangeableStaticText*> names;
    std::vector<MeterBlock> blocks;
    std::vector<MeterReading> meterSnapshot;
    std::string litPath, unlitPath;
    bool registered = false;
};

}  // namespace quorel
