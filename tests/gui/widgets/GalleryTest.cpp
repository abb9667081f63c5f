// Every widget kind in one window, bound to real module parameters, for review at a glance
// (build/screenshots/widget-gallery.png).

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include "core/Skin.h"
#include "gui/widgets/ControlArithmetic.h"
#include "gui/widgets/HyperLink.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/PeakMeter.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/Gain.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"

namespace quorel::test {
namespace {

// The assertions cover little more than the skin loading and the window being captured. How the
// widgets look is judged from the saved picture.
TEST(GalleryTest, EveryWidgetOnRealParameters) {
    REQUIRE_DISPLAY();
    const std::string resources = std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2";
    Skin::destroy();
    Skin::setRoots(SkinRoots{resources, {}});
    ASSERT_TRUE(Skin::instance()->load("default"));
    // Has to come before the image paths are asked for below, since they are looked up in this
    // folder.
    setBundleResourcesFolder(resources);

    // Bench, listener and frame are declared in this order on purpose of lifetime: locals are
    // destroyed in reverse, so the widgets go first, while the listener they point to and the
    // bench still exist.
    ModuleBench bench;
    Dorvel* gain = bench.make("com.quorel.Gain");
    Dorvel* filter = bench.make("com.quorel.BiquadFilter");
    TestListener listener;
    TestFrame frame(wxSize(460, 260), "gallery");
    wxWindow* panel = frame.panel();
    applySkinBackground(panel);

    auto* strip = new QToolBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    // Each tool is created with the strip as its parent and then handed to addTool, which takes
    // care of placing it.
    strip->addTool(new QButton(strip, 220, "Presets", false));
    strip->addTool(new QToggleButton(strip, 221, "MIDI Learn", "Learning"));
    strip->addTool(new QPullUpButton(strip, 222, wxSize(110, 20), "Program 1"));

    Parameter* amplitude = gain->getParameter(Gain::idAmplitude);
    // The slider works in whole steps up to 255, so the parameter's normalized value is converted
    // to a position first and the picture shows the module's actual setting.
    auto* slider = new Slider(panel, 223, sliderValueForPosition(amplitude->toNormalized(), false), 255, wxSize(200, -1), wxSL_HORIZONTAL);
    slider->listener = &listener;
    Parameter* type = filter->getParameter(0);
    std::vector<wxString> entries;
    // The choices are UTF-8 strings. Converting them explicitly keeps accented letters intact
    // whatever the locale is.
    for (const std::string& text : type->getChoices()) entries.push_back(wxString::FromUTF8(text));
    auto* choice = new CachedChoice(panel, 224, wxDefaultSize, static_cast<int>(entries.size()), entries.data(),
                                    "com.quorel.BiquadFilter.Filter Type");
    choice->SetSelection(0);
    choice->listener = &listener;
    auto* check = new CheckBox(panel, 225, "Bypass");
    check->listener = &listener;
    auto* text = new TextBox(panel, 226, "1.000", wxSize(70, -1), wxTE_PROCESS_ENTER);
    auto* label = new StaticText(panel, wxID_ANY, wxString::FromUTF8(amplitude->getName()));
    auto* led = new LED2(panel, wxID_ANY, *wxRED, wxSize(12, 12));
    led->state = LED_ON;
    auto* link = new wxHyperLink(panel, wxID_ANY, "https://quorel.example/skins", "https://quorel.example/skins");
    // Both strings are filled by the calls below and then name the meter's pictures for the lit
    // and the unlit state.
    std::string lit, unlit;
    getBundleImagePath("peakOn.gif", lit);
    getBundleImagePath("peakOff.gif", unlit);
    auto* meter = new ::PeakMeter(panel, lit, unlit);
    meter->setLevels(0.4f, 0.8f);
    // Ties widget ids to parameters, so the numbers must match those given to the constructors
    // above. 223 and 225 share the amplitude: the check box has no parameter of its own here.
    listener.parameters = {{223, amplitude}, {224, type}, {225, amplitude}};

    // With two columns the cells fill row by row, so the order of the Add calls decides what
    // stands side by side: label and slider first, and further down the LED beside the check box.
    auto* controls = new wxFlexGridSizer(2, 6, 10);
    controls->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(slider);
    controls->Add(new StaticText(panel, wxID_ANY, "Filter Type"), 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(choice);
    controls->Add(new StaticText(panel, wxID_ANY, "Value"), 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(text);
    controls->Add(led, 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(check);
    controls->Add(new StaticText(panel, wxID_ANY, "Skin"), 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(link, 0, wxALIGN_CENTER_VERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(controls, 0, wxALL, 8);
    body->Add(meter, 0, wxALL, 8);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // wxEXPAND stretches the strip across the full width of the column, while the body below keeps
    // its natural size.
    column->Add(strip, 0, wxEXPAND);
    column->Add(body);
    panel->SetSizer(column);
    // Setting a sizer does not move anything by itself; without this call the widgets would stay
    // where they were created until the next resize.
    panel->Layout();
    pump(50);
    const wxImage shown = captureWindow(panel);
    saveScreenshot(shown, "widget-gallery", 1);
    EXPECT_TRUE(shown.IsOk());
    // The resource folder and the skin are shared by the process, so both are reset for the tests
    // that follow.
    setBundleResourcesFolder("");
    Skin::destroy();
    Skin::setRoots(SkinRoots{});
}

}  // namespace
}  // namespace quorel::test
