#pragma once
// The Sync Transport's panel: Play, Pause, Stop, Begin, Rewind, Fast forward and End, a position
// slider across the In to Out range under the position as bars.beats.ticks, the In and Out points
// as musical time and as quarter notes, Loop Mode, the tempo and the time signature. Transport
// commands, tempo, signature and loop go through the module's parameters; In, Out and the
// locates of Stop and the slider go to the module itself. The transport state shows in the
// window's status line. GUI thread; it reads the module's positions only through its atomics.

#include <wx/panel.h>

#include <set>
#include <string>

#include "core/DorvelGUI.h"

class wxBitmapButton;
class wxScrollEvent;
class CheckBox;
class Choice;
class Slider;
class StaticText;
class TextBox;

namespace quorel {

class ModuleWindow;
class SyncTransport;

// Where the slider (0 to 1000) puts the position, and where the position puts the slider: -1
// when the range gives no number (Out equal to In and the position on it), so the slider stays.
double sliderTarget(int sliderValue, double in, double out);
int sliderValueFor(double position, double in, double out);

class SyncTransportGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    // Control ids, as offsets from the window's counter before the panel took its ids.
    enum Control { slider = 1, positionText, loopBox, play, pause, stop, begin, rewind, fastForward, end,
                   numerator, denominator, inMusical, outMusical, inQuarters, outQuarters, tempo,
                   controlCount = tempo };

    SyncTransportGUI(SyncTransport& module, ModuleWindow& window);

    // The window's tick: the texts and the slider, at most every 50 ms and only while shown.
    void onTimer(double elapsedMilliseconds) override;
    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int controlId) override;

    int idOf(Control which) const { return firstId + which; }
    wxWindow* control(Control which) const { return FindWindow(idOf(which)); }
    bool isPaused() const { return paused; }
    void OnCommand(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnScroll(wxScrollEvent& event);

private:
    void refreshTexts();
    void showPoint(bool in);
    void enterPoint(bool in, bool musical);
    void enterTempo();
    void locateFromSlider();
    void setStatus(const char* text);
    void setAndNotify(int32_t id, bool value);
    void showPlaying(bool playing);
    void showPauseStatus();

    SyncTransport& module;
    ModuleWindow& window;
    int firstId = 0;
    bool ownUpdate = false;
    bool paused = false;
    bool dragging = false;
    double elapsed = 0.0;
    std::string lastPositionText;

    wxBitmapButton* playButton = nullptr;
    wxBitmapButton* pauseButton = nullptr;
    wxBitmapButton* stopButton = nullptr;
    wxBitmapButton* beginButton = nullptr;
    wxBitmapButton* rewindButton = nullptr;
    wxBitmapButton* forwardButton = nullptr;
    wxBitmapButton* endButton = nullptr;
    Slider* positionSlider = nullptr;
    StaticText* positionLabel = nullptr;
    TextBox* inMusicalField = nullptr;
    TextBox* inQuartersField = nullptr;
    TextBox* outMusicalField = nullptr;
    TextBox* outQuartersField = nullptr;
    TextBox* tempoField = nullptr;
    Choice* numeratorChoice = nullptr;
    Choice* denominatorChoice = nullptr;
    CheckBox* loopCheck = nullptr;
};

}  // namespace quorel
