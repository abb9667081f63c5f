#pragma once
// The Audio File Player's panel: the loaded file's name, its play position and length as times,
// a position slider, Begin / Stop / Play / Open and the "Loop Mode" check box; audio files
// dropped on it are loaded. It edits the player through its parameters and its seek, and follows
// what the player reports through the window's parameter notices and its tick (the time about
// once a second while playing). GUI thread.

#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"

class wxBitmapButton;
class wxCommandEvent;
class wxScrollEvent;
class CheckBox;
class Slider;
class StaticText;

namespace quorel {

class AudioFileStreamer;
class Dorvel;
class ModuleWindow;
class Parameter;
class TransportBar;

// Seconds as hours ":" minutes ":" seconds, each at least two digits (3723 gives "01:02:03").
std::string formatPlayTime(uint64_t seconds);

class AudioFileStreamerGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    // Control ids, as offsets from the first id taken from the window.
    enum Control { begin = 1, stop, play, position, time, open, fileName, loopMode, controlCount = 8 };

    AudioFileStreamerGUI(AudioFileStreamer& player, ModuleWindow& container);
    ~AudioFileStreamerGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void onTimer(double elapsedMilliseconds) override;
    Parameter* getParameterForControl(int controlId) override;
    // Loads the first path; the others are ignored. Always true: the drop is taken.
    bool dropFiles(const std::vector<std::string>& paths);
    // What the Open button does once the dialog gave a path.
    void openChosenFile(const std::string& path);

    wxWindow* control(Control which) const;
    int idOf(Control which) const { return firstId + which; }
    void onTransport(wxCommandEvent& event);
    void onSliderScroll(wxScrollEvent& event);
    void onSliderUpdated(wxCommandEvent& event);

private:
    // With a file open: "position / length" in whole seconds of the file, and the slider at the
    // position (the panel's own move, which it does not take as a seek).
    void showTime(uint64_t frame);
    void writeTime(uint64_t frame);
    void loadFile(const std::string& path);
    void announce(int32_t id);
    uint64_t frameAtSlider() const;
    bool fileOpen() const;

    AudioFileStreamer& player;
    ModuleWindow& container;
    int firstId = 0;
    bool dragging = false;
    bool settingSlider = false;
    int32_t fileState = -1;  // 1 a file, 0 none: applied to the transport by the next tick
    double elapsed = 0.0;
    bool stoppedByModule = false;

    std::unique_ptr<TransportBar> transport;
    wxBitmapButton* openButton = nullptr;
    Slider* positionSlider = nullptr;
    StaticText* timeText = nullptr;
    StaticText* fileLabel = nullptr;
    CheckBox* loopBox = nullptr;
};

}  // namespace quorel
