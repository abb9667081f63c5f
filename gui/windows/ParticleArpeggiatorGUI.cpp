/*
 * Draws the particle simulation with OpenGL and keeps the panel's widgets and the module's
 * parameters in step. The panel's timer calls the canvas's step, which lets the simulation advance
 * by the clock and requests a repaint. The first paint creates the GL context and runs the
 * one-time setup; each complete paint draws the floor, the live particles and, if switched on, the
 * balls. Mouse drags change a quaternion that painting turns into the view matrix. User edits
 * reach the module through onControl and module changes return through updateParameters, each
 * using one of two id maps filled by the panel's constructor.
 */
#include "gui/windows/ParticleArpeggiatorGUI.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/IdleListenerList.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/SavedGLContext.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/midi/MIDIParticleArpegiator.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// The 0 ends the list. The depth buffer is what lets the depth test hide particles behind balls.
const int glAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// A point of the window on the trackball of radius 0.8 (a hyperbolic sheet outside it).
float trackballZ(float x, float y) {
    // The two surfaces meet without a jump: 0.56568545 is 0.8 / sqrt(2), where both give about
    // 0.566. The centre has z 0.8, and a point at distance 1 has 0.32.
    const float d = std::sqrt(x * x + y * y);
    return d < 0.56568545f ? std::sqrt(0.64f - d * d) : 0.32f / d;
}

int combinations = 0;  // rotations combined since the last renormalisation, process-wide

}  // namespace

wxBEGIN_EVENT_TABLE(MIDIParticleArpegiatorGLCanvas, wxGLCanvas)
    EVT_SIZE(MIDIParticleArpegiatorGLCanvas::onSize)
    EVT_PAINT(MIDIParticleArpegiatorGLCanvas::onPaint)
    EVT_ERASE_BACKGROUND(MIDIParticleArpegiatorGLCanvas::onEraseBackground)
    EVT_MOUSE_EVENTS(MIDIParticleArpegiatorGLCanvas::onMouse)
wxEND_EVENT_TABLE()

MIDIParticleArpegiatorGLCanvas::MIDIParticleArpegiatorGLCanvas(wxWindow* parent, MIDIParticleArpegiator& module)
    : wxGLCanvas(parent, wxID_ANY, glAttributes, wxDefaultPosition, wxSize(300, 300), 0,
                 "MidiParticleArpegiatorGLCanvas"),
      sim(module, monotonicSeconds()) {
    if (!sharedTablesBuilt()) buildSharedTables();  // the note colours
    const wxSize size = GetClientSize();
    clientWidth = size.x;
    clientHeight = size.y;
    // Leaves the background to onPaint, which clears the whole canvas itself; erasing it
    // beforehand would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

MIDIParticleArpegiatorGLCanvas::~MIDIParticleArpegiatorGLCanvas() {
    // The quadric was made with this context current and is released the same way. The context
    // still exists here, because members are destroyed only after the destructor's body.
    if (quadric != nullptr && context && context->IsOK()) {
        SavedGLContext host;
        SetCurrent(*context);
        gluDeleteQuadric(quadric);
    }
}

void MIDIParticleArpegiatorGLCanvas::step() {
    // Refresh only queues a paint, so drawing happens later in onPaint; false skips erasing the
    // background.
    if (sim.tick(monotonicSeconds())) Refresh(false);
}

void MIDIParticleArpegiatorGLCanvas::initGL() {
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    const GLfloat position0[] = {-50.0f, 50.0f, 0.0f, 0.0f}, diffuse0[] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat position1[] = {50.0f, 50.0f, 0.0f, 0.0f}, diffuse1[] = {0.4f, 0.4f, 1.0f, 1.0f};
    // GL transforms a light's position by the modelview matrix in force at this call. In the new
    // context that is still the identity, so the lights stay fixed to the viewer while the scene
    // turns. The fourth component of 0 makes them directional.
    glLightfv(GL_LIGHT0, GL_POSITION, position0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    glLightfv(GL_LIGHT1, GL_POSITION, position1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHTING);
    // What follows the current colour is chosen before the tracking is enabled. From then on
    // glColor3f sets the material of the lit balls.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    quadric = gluNewQuadric();
    // The viewport is measured in physical pixels, the client size in logical ones: 300 at a scale
    // of 2 becomes 600.
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    clientWidth = size.x;
    clientHeight = size.y;
    glViewport(0, 0, clientWidth, clientHeight);
    needsGLInit = false;
}

void MIDIParticleArpegiatorGLCanvas::onPaint(wxPaintEvent&) {
    // Must exist in every paint handler, even one that returns early; on some platforms the area
    // otherwise stays invalid and paint events keep coming.
    wxPaintDC dc(this);
    if (!context) context = std::make_unique<wxGLContext>(this);
    if (!context->IsOK()) return;
    SavedGLContext host;
    if (!SetCurrent(*context)) return;
    // Needs the current context set just above; initGL clears the flag, so this happens once per
    // canvas.
    if (needsGLInit) initGL();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect ratio of 1 relies on a square canvas: it starts at 300 by 300, and the panel's
    // sizer keeps that shape with wxSHAPED.
    gluPerspective(fieldOfView, 1.0, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL rejects a point size of 0 or less, hence the lower limit of 1.
    glPointSize(static_cast<GLfloat>(std::max(sim.pointSize, 1)));
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHT0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glLoadIdentity();
    // Issued before the rotation, so the scene turns about its own origin and is then moved away
    // from the eye. The starting quaternion (0, 0, 0, 1) makes the matrix below the identity.
    glTranslatef(0.0f, 0.0f, cameraZ);
    const float x = viewRotation[0], y = viewRotation[1], z = viewRotation[2], w = viewRotation[3];
    const GLfloat matrix[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (z * x - y * w), 0,
                                2 * (x * y - z * w), 1 - 2 * (z * z + x * x), 2 * (y * z + x * w), 0,
                                2 * (z * x + y * w), 2 * (y * z - x * w), 1 - 2 * (y * y + x * x), 0,
                                0, 0, 0, 1};
    glMultMatrixf(matrix);
    glEnable(GL_LIGHTING);
    if (sim.showBalls)
        for (const Ball& ball : sim.balls) {
            glPushMatrix();
            glTranslatef(ball.x, ball.y, ball.z);
            glColor3f(0.0f, 1.0f, 0.5f);
            gluQuadricDrawStyle(quadric, GLU_FILL);
            gluQuadricNormals(quadric, GLU_SMOOTH);
            gluSphere(quadric, ball.radius, 16, 16);
            glPopMatrix();
        }
    // The floor and the points are drawn unlit, in their plain colours; they supply no normals for
    // lighting to use.
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 0.5f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(-2.0f, 0.0f, -2.0f);
    glVertex3f(-2.0f, 0.0f, 2.0f);
    glVertex3f(2.0f, 0.0f, 2.0f);
    glVertex3f(2.0f, 0.0f, -2.0f);
    glEnd();
    glBegin(GL_POINTS);
    for (int32_t i = 0; i < sim.particleCount; ++i) {
        const Particle& p = sim.particles[i];
        if (p.alive == 0) continue;
        if (sim.spectrumColours) {
            glColor3f(noteColours[i][0], noteColours[i][1], noteColours[i][2]);
        } else {
            // The colour follows the height: y = 1 gives f of about 121.4, so red 121 and green
            // 189. The mask wraps larger results round: y = 3 gives 364, so red 108.
            const double f = p.y * 121.42857142857142;
            glColor3ub(static_cast<GLubyte>(static_cast<int>(std::lround(f)) & 0xFF),
                       static_cast<GLubyte>(static_cast<int>(std::lround(f * 0.5 + 128.0)) & 0xFF), 255);
        }
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    glFlush();
    SwapBuffers();
}

void MIDIParticleArpegiatorGLCanvas::onSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    clientWidth = size.x;
    clientHeight = size.y;
    // Before the first paint there is no context to update; initGL then sets the viewport from the
    // size of that moment.
    if (context && context->IsOK() && IsShownOnScreen()) {
        SavedGLContext host;
        if (SetCurrent(*context)) glViewport(0, 0, clientWidth, clientHeight);
    }
    event.Skip();
}

void MIDIParticleArpegiatorGLCanvas::onMouse(wxMouseEvent& event) {
    const wxSize size = GetClientSize();
    // The minimum of 1 keeps the divisions below defined for a canvas without area.
    const float w = static_cast<float>(std::max(size.x, 1)), h = static_cast<float>(std::max(size.y, 1));
    if (event.Dragging()) {
        // Maps both pointer positions to -1..1 with y pointing up: on a canvas 300 wide, x = 0
        // becomes -1, 150 becomes 0 and 300 becomes 1.
        const float p1x = (2.0f * lastMouseX - w) / w, p1y = (h - 2.0f * lastMouseY) / h;
        const float p2x = (2.0f * event.GetX() - w) / w, p2y = (h - 2.0f * event.GetY()) / h;
        // The identity rotation, kept when the pointer has not moved.
        float q1[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (p1x != p2x || p1y != p2y) {
            const float a[3] = {p1x, p1y, trackballZ(p1x, p1y)};
            const float b[3] = {p2x, p2y, trackballZ(p2x, p2y)};
            float axis[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2], b[0] * a[1] - b[1] * a[0]};
            const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
            // Half the chord over the radius is the sine of half the angle, and 1.6 is twice the
            // radius 0.8. A chord of 0.8 gives 0.5, so half is 30 degrees. Points outside the
            // sphere can lie further apart than 1.6, where asin would have no result without the
            // clamp.
            const float t = std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) / 1.6f, -1.0f, 1.0f);
            const float half = std::asin(t);
            const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            // Parallel vectors give an axis of length 0, which must not be divided by.
            for (float& c : axis) c = length > 0.0f ? c / length * std::sin(half) : 0.0f;
            q1[0] = axis[0], q1[1] = axis[1], q1[2] = axis[2], q1[3] = std::cos(half);
        }
        const float* q2 = viewRotation;
        float combined[4] = {
            q1[0] * q2[3] + q2[0] * q1[3] + (q2[1] * q1[2] - q2[2] * q1[1]),
            q1[1] * q2[3] + q2[1] * q1[3] + (q2[2] * q1[0] - q2[0] * q1[2]),
            q1[2] * q2[3] + q2[2] * q1[3] + (q2[0] * q1[1] - q2[1] * q1[0]),
            q1[3] * q2[3] - (q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2])};
        if (combinations >= 97) {
            combinations = 0;
            const float sum = combined[0] * combined[0] + combined[1] * combined[1] + combined[2] * combined[2] +
                              combined[3] * combined[3];
            if (sum > 0.0f)
                for (float& c : combined) c /= sum;
        } else {
            ++combinations;
        }
        std::copy(combined, combined + 4, viewRotation);
        Refresh(false);
    }
    // Recorded on every mouse event, not just drags, so a new drag starts at the pointer instead
    // of jumping from where the last one ended.
    lastMouseX = event.GetX();
    lastMouseY = event.GetY();
}

// ---------------------------------------------------------------------------------------------

MIDIParticleArpegiatorGUI::MIDIParticleArpegiatorGUI(MIDIParticleArpegiator& owner, ModuleWindow& container)
    : wxPanel(&container, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      module(owner),
      window(container) {
    applySkinBackground(this);
    auto* main = new wxFlexGridSizer(2, 0, 0);
    main->AddGrowableRow(0);
    main->AddGrowableCol(1);
    auto* controls = new wxFlexGridSizer(2, 5, 5);
    // Two spacers fill both columns of the first row, leaving a gap above the controls.
    controls->Add(0, 5);
    controls->Add(0, 5);
    std::vector<Parameter*> parameters;
    module.collectParameters(parameters);
    // Fixes the order of the rows by parameter id, whatever order the module collects them in.
    std::sort(parameters.begin(), parameters.end(), [](Parameter* a, Parameter* b) { return a->getId() < b->getId(); });
    for (Parameter* p : parameters) {
        if (p == nullptr || p->getId() < 0) continue;
        const int id = window.takeControlId();
        const int kind = p->getControlKind();
        // Entered for every kind, although only check boxes and sliders get a widget below. For
        // the others updateParameters finds no window under the id and moves on.
        controlToParameter[id] = {p->getId(), kind};
        parameterToControl[p->getId()] = {id, kind};
        if (kind == controlCheckBox) {
            controls->Add(new StaticText(this, -1, wx(p->getName())), 1, wxALIGN_RIGHT | wxLEFT, 5);
            auto* box = new CheckBox(this, id, "");
            box->SetValue(boolOf(p));
            box->listener = this;
            controls->Add(box, 1, wxALIGN_CENTER | wxRIGHT, 5);
            Bind(wxEVT_CHECKBOX, &MIDIParticleArpegiatorGUI::onControl, this, id);
        } else if (kind == controlSlider) {
            controls->Add(new StaticText(this, -1, wx(p->getName())), 1, wxALIGN_RIGHT | wxLEFT, 5);
            // The slider has whole steps from 0 to 255 and the cast truncates: a normalized 0.5
            // becomes 127, which onControl would read back as about 0.498.
            auto* slider = new Slider(this, id, static_cast<int>(p->toNormalized() * 255.0), 255, wxSize(150, -1),
                                      wxSL_HORIZONTAL);
            slider->listener = this;
            controls->Add(slider, 1, wxEXPAND | wxRIGHT, 5);
            Bind(wxEVT_SLIDER, &MIDIParticleArpegiatorGUI::onControl, this, id);
        }
    }
    main->Add(controls);
    view = new MIDIParticleArpegiatorGLCanvas(this, module);
    view->Show();
    main->Add(view, 0, wxEXPAND | wxSHAPED);
    SetSizerAndFit(main);
}

MIDIParticleArpegiatorGUI::~MIDIParticleArpegiatorGUI() {
    // The canvas is a child window that wxWidgets destroys with the panel, so the pointer is
    // cleared, not deleted; onTimer checks it for null.
    view = nullptr;
    controlToParameter.clear();
    parameterToControl.clear();
}

Parameter* MIDIParticleArpegiatorGUI::getParameterForControl(int controlId) {
    auto found = controlToParameter.find(controlId);
    return found == controlToParameter.end() ? nullptr : module.getParameter(found->second.first);
}

void MIDIParticleArpegiatorGUI::onTimer(double) {
    if (view != nullptr) view->step();
}

// SetValue on these wxWidgets controls raises no command event, so a change coming from the module
// is not sent back through onControl. Ids without a control are skipped.
void MIDIParticleArpegiatorGUI::updateParameters(const std::set<int>& ids) {
    for (int id : ids) {
        auto found = parameterToControl.find(id);
        if (found == parameterToControl.end()) continue;
        Parameter* p = module.getParameter(id);
        wxWindow* control = window.FindWindow(found->second.first);
        if (p == nullptr || control == nullptr) continue;
        if (found->second.second == controlSlider) {
            static_cast<wxSlider*>(control)->SetValue(static_cast<int>(p->toNormalized() * 255.0));
        } else if (found->second.second == controlCheckBox) {
            static_cast<wxCheckBox*>(control)->SetValue(boolOf(p));
        }
    }
}

// A slider's position is handed on as a fraction, for example 51 / 255 = 0.2, and the helper does
// the rest. A check box's state is set on the module here first, and the edit is reported
// afterwards.
void MIDIParticleArpegiatorGUI::onControl(wxCommandEvent& event) {
    auto found = controlToParameter.find(event.GetId());
    if (found == controlToParameter.end()) return;
    Parameter* p = module.getParameter(found->second.first);
    if (p == nullptr) return;
    if (found->second.second == controlSlider) {
        notifyParameterEditedWithStatus(&module, p, &window, event.GetInt() / 255.0);
    } else {
        module.setParameterValue(p, event.IsChecked());
        notifyParameterEdited(&module, p);
    }
}

}  // namespace quorel
