// The particle arpeggiator's panel and OpenGL view under Xvfb with Mesa: one control per
// parameter in id order, slider edits with their status text, the drawn floor, ball and
// particles after a turn of the trackball, and the notes ended when the panel goes.

#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <cmath>
#include <iostream>
#include <string>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/windows/ParticleArpeggiatorGUI.h"
#include "modules/midi/MIDIParticleArpegiator.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

bool near(const Rgb& pixel, const Rgb& colour, int tolerance) {
    return std::abs(pixel.red - colour.red) < tolerance && std::abs(pixel.green - colour.green) < tolerance &&
           std::abs(pixel.blue - colour.blue) < tolerance;
}

TEST(ParticleArpeggiatorGUITest, ControlsViewAndTheNotesItLeaves) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* module = dynamic_cast<MIDIParticleArpegiator*>(bench.make("com.quorel.MidiParticleArpegiator"));
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<MIDIParticleArpegiatorGUI>(*module);
    ASSERT_NE(panel, nullptr);
    ModuleWindow* window = windowOf(*module);
    const auto& controls = panel->controlsOfParameters();
    ASSERT_EQ(controls.size(), 7u);
    const auto* count = dynamic_cast<Slider*>(window->FindWindow(controls.at(0).first));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 128);
    EXPECT_TRUE(dynamic_cast<CheckBox*>(window->FindWindow(controls.at(3).first))->GetValue());
    EXPECT_FALSE(dynamic_cast<CheckBox*>(window->FindWindow(controls.at(5).first))->GetValue());
    auto* flow = dynamic_cast<Slider*>(window->FindWindow(controls.at(1).first));
    flow->SetValue(255);
    wxCommandEvent moved(wxEVT_SLIDER, flow->GetId());
    moved.SetInt(255);
    panel->onControl(moved);
    double value = 0.0;
    module->getParameter(MIDIParticleArpegiator::idFlow)->getValue(value);
    EXPECT_EQ(value, 100.0);
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0).utf8_string().rfind("Flow: ", 0), 0u);

    window->SetSize(wxSize(560, 380));
    MIDIParticleArpegiatorGLCanvas* view = panel->glView();
    for (int k = 0; k < 12; ++k) view->simulation().step(0.06);
    // Seen from the side the floor is a line; a drag up tilts it into view from above.
    wxMouseEvent move(wxEVT_MOTION);
    move.m_x = 150, move.m_y = 160;
    view->onMouse(move);
    move.m_y = 110;
    move.m_leftDown = true;
    view->onMouse(move);
    EXPECT_NE(view->rotation()[3], 1.0f);
    view->Refresh(false);
    pump(200);
    const wxImage shot = captureWindow(view);
    ASSERT_TRUE(shot.IsOk());
    int floor = 0, ball = 0;
    for (int x = 0; x < shot.GetWidth(); ++x)
        for (int y = 0; y < shot.GetHeight(); ++y) {
            const Rgb p = pixelAt(shot, x, y);
            floor += near(p, Rgb{0, 127, 255}, 40) ? 1 : 0;
            ball += p.green > 100 && p.red < 60 && p.blue < 200 && p.blue > 20 ? 1 : 0;
        }
    EXPECT_GT(floor, 1000);
    EXPECT_GT(ball, 200);
    std::cout << "screenshot: " << saveScreenshot(captureWindow(window), "particle_arpeggiator_panel", 1) << "\n";

    module->requestNote(70, 127);
    module->closeUI();
    EXPECT_EQ(module->requestedVelocity(70), 0);
}

}  // namespace
}  // namespace quorel::test
