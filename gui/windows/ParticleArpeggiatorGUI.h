#pragma once
// The particle arpeggiator's panel: a slider or check box per parameter beside the OpenGL view
// of the particle simulation, which the panel steps on the window's GUI tick. The simulation (and
// so the module's notes) lives only while the panel does: when it goes, the notes it requested
// end. GUI thread.

#include <wx/glcanvas.h>
#include <wx/panel.h>

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/DorvelGUI.h"
#include "modules/midi/ParticleSimulation.h"

class GLUquadric;

namespace quorel {

class MIDIParticleArpegiator;
class ModuleWindow;

class MIDIParticleArpegiatorGLCanvas : public wxGLCanvas {
public:
    MIDIParticleArpegiatorGLCanvas(wxWindow* parent, MIDIParticleArpegiator& module);
    ~MIDIParticleArpegiatorGLCanvas() override;

    // One simulation step when the clock says one is due; repaints after it.
    void step();
    ParticleSimulation& simulation() { return sim; }
    const float* rotation() const { return viewRotation; }

    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onEraseBackground(wxEraseEvent&) {}
    void onMouse(wxMouseEvent& event);

private:
    void initGL();

    ParticleSimulation sim;
    std::unique_ptr<wxGLContext> context;
    GLUquadric* quadric = nullptr;
    bool needsGLInit = true;
    float fieldOfView = 45.0f;
    float cameraZ = -7.0f;
    float viewRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int lastMouseX = 0;
    int lastMouseY = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    wxDECLARE_EVENT_TABLE();
};

class MIDIParticleArpegiatorGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    MIDIParticleArpegiatorGUI(MIDIParticleArpegiator& module, ModuleWindow& window);
    ~MIDIParticleArpegiatorGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int controlId) override;
    void onTimer(double elapsedMilliseconds) override;
    void onControl(wxCommandEvent& event);

    MIDIParticleArpegiatorGLCanvas* glView() const { return view; }
    // Parameter id -> (control id, control kind), and back.
    const std::map<int, std::pair<int, int>>& controlsOfParameters() const { return parameterToControl; }

private:
    MIDIParticleArpegiator& module;
    ModuleWindow& window;
    MIDIParticleArpegiatorGLCanvas* view = nullptr;
    std::map<int, std::pair<int, int>> controlToParameter;
    std::map<int, std::pair<int, int>> parameterToControl;
};

}  // namespace quorel
