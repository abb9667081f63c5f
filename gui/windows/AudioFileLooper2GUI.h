#pragma once
// The Looper's panel: the media-pool file choice with "Add files", the two amplitudes in dB,
// the meter, tempo, beats, meter adaptation, interpolation and stretching, and "Edit loop
// points", which opens a waveform window on the chosen pool file where the loop points are
// dragged while the Looper's play position is shown. Every edit goes through the Looper's
// parameters. Audio files dropped on the panel go into the pool; the first newly loaded one is
// chosen. GUI thread.

#include <wx/panel.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "engine/MediaPoolInterface.h"
#include "modules/audio/shared/AudioContextProvider.h"

class wxCommandEvent;
class Choice;
class Slider;
class TextBox;

namespace quorel {

class AudioFileLooper2;
class ModuleWindow;
class Parameter;
class QButton;
class WaveViewFrame;

// The value in decibels as decibelsToString writes it, or "-99999" for a value of 0 or less.
std::string amplitudeText(double value);

class AudioFileLooper2GUI : public wxPanel,
                            public ContainedGUI,
                            public MediaPoolUser,
                            public ControlListener,
                            public WaveViewParent {
public:
    // Control ids, as offsets from the first id taken from the window.
    enum Control {
        fileChoice = 1, addFiles, fileAmpSlider, fileAmpText, mainAmpSlider, mainAmpText, updateChoice,
        numeratorChoice, denominatorChoice, bpmText, meterChoice, beatsSlider, beatsText, editLoop,
        interpolationChoice, stretchChoice, grainSlider, grainText, pitchSlider, pitchText, controlCount = 21
    };

    AudioFileLooper2GUI(AudioFileLooper2& looper, ModuleWindow& container);
    ~AudioFileLooper2GUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void updateTitle(const std::string& newName) override;
    void waveViewClosed();
    // From the waveform window, in frames of the file.
    void loopPointsChanged(int64_t startFrame, int64_t endFrame);
    Parameter* getParameterForControl(int controlId) override;

    void waveSelectionChanged(WaveViewBase* view, int64_t startFrame, int64_t endFrame) override;
    void waveViewDestroyed(WaveViewBase* view) override;

    // Loads every dropped path into the pool, in order; the first that was newly loaded as an
    // audio file is chosen. True: the drop is taken.
    bool dropFiles(const std::vector<std::string>& paths);

    wxWindow* control(Control which) const;
    int idOf(Control which) const { return firstId + which; }
    WaveViewFrame* waveWindow() const { return waveView; }
    void onControl(wxCommandEvent& event);

private:
    struct Binding {
        Control control;
        int32_t parameterId;
    };

    void openWaveView();
    // The chosen pool file as the window's data, its loop selection from the in and out points.
    void showFileInWaveView();
    void showLoopPoints();
    void typed(Control box);
    void showValue(Control box);
    Parameter* parameterOf(Control which) const;
    Control controlOf(int32_t parameterId, bool wantText) const;
    void announce(int32_t id);
    bool isAmplitude(int32_t id) const;

    AudioFileLooper2& looper;
    ModuleWindow& container;
    int firstId = 0;
    WaveViewFrame* waveView = nullptr;
    bool waveViewOpen = false;
    std::vector<Binding> bindings;
};

}  // namespace quorel
