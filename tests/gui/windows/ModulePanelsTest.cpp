// The module panels chosen by class, under Xvfb: bit grids (cell hits, black cells past the
// length, the green playing step), the matrix mixer's knobs and the channel-strip mixers' ids,
// layouts, slider mappings, meter tick and strip renames. Pixels are read back where the
// drawing must be right.

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>

#include <cmath>
#include <string>

#include "core/Parameter.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/PeakMeter.h"
#include "gui/widgets/QKnob.h"
#include "gui/windows/BitGridPanels.h"
#include "gui/windows/MatrixMixerGUI.h"
#include "gui/windows/MixerGUI.h"
#include "modules/audio/GateTriggerSequencer.h"
#include "modules/audio/MatrixMixer.h"
#include "modules/audio/Mixer.h"
#include "modules/control/LFSR.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

// Reads a parameter through its bool overload. The id must exist, since the pointer is used
// unchecked; on stays false if getValue() writes nothing.
bool boolParameter(Dorvel& module, int id) {
    bool on = false;
    module.getParameter(id)->getValue(on);
    return on;
}

// The int counterpart of boolParameter(), with the same need for an existing id.
int intParameter(Dorvel& module, int id) {
    int32_t value = 0;
    module.getParameter(id)->getValue(value);
    return value;
}

// The module's window must be open, because the result of windowOf() is used unchecked.
std::string statusOf(Dorvel& module) { return windowOf(module)->GetStatusBar()->GetStatusText(0).utf8_string(); }

// SetValue() alone sends no event, so the one a user's drag would cause is built by hand.
// ProcessEvent handles it before returning, so callers can read the parameter right away.
void moveSlider(Slider* slider, int position) {
    slider->SetValue(position);
    wxCommandEvent event(wxEVT_COMMAND_SLIDER_UPDATED, slider->GetId());
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

// The toolkit smooths lines: a drawn pixel is near its pen's colour.
bool near(const Rgb& pixel, const Rgb& colour) {
    // Each channel may be off by up to 47. Black, white and green differ by 255 in at least one
    // channel, so they cannot be taken for one another.
    return std::abs(pixel.red - colour.red) < 48 && std::abs(pixel.green - colour.green) < 48 &&
           std::abs(pixel.blue - colour.blue) < 48;
}

// Calls draw() directly into an image, so the pixels read do not depend on the window having been
// repainted.
wxImage drawCanvas(BitGridCanvas* canvas) {
    return renderToImage(canvas->GetClientSize(), [&](wxDC& dc) { canvas->draw(dc); });
}

// The sequencer's single-sample inputs, reached as the evaluation fills them.
struct SequencerInputs : Dorvel {
    // A derived struct may name a member that its base keeps protected. The pointer formed here
    // has the type of a member of Dorvel, so it works on a GateTriggerSequencer, and no
    // SequencerInputs object is ever made.
    static constexpr auto values = &SequencerInputs::sampleInputValues;
};

// One gate pulse: high for a sample, then low.
void pulse(GateTriggerSequencer& module) {
    // The vector must already have an entry 0. Nothing here checks that; the calling test asserts
    // the size first.
    std::vector<double>& inputs = module.*SequencerInputs::values;
    inputs[0] = 1.0;
    module.processDiscrete();
    // Without the return to 0.0 a second pulse would not start with a change on the input.
    inputs[0] = 0.0;
    module.processDiscrete();
}

TEST(BitCellTest, HitsAtTheEdgesAndPastTheLastCell) {
    struct Case {
        int x, cell;
    };
    // The first cell takes x up to 23, later ones are 19 pixels wide: cell 1 spans 24 to 42, cell
    // 2 starts at 43, and cell 31 ends at 612, since 24 + 19 * 31 = 613. Negative x counts as cell
    // 0. Results 32 and 33 lie past the 32 real cells, and 33 is the cap.
    for (const Case& c : {Case{-7, 0}, Case{0, 0}, Case{23, 0}, Case{24, 1}, Case{42, 1}, Case{43, 2},
                          Case{612, 31}, Case{613, 32}, Case{640, 33}, Case{641, 33}, Case{5000, 33}})
        EXPECT_EQ(bitCellAt(c.x), c.cell) << c.x;
}

TEST(BitGridPanelTest, LFSRClicksTapsAndBlackensCellsPastTheLength) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    Dorvel* module = bench.make("com.quorel.LFSR");
    ASSERT_NE(module, nullptr);
    const int firstId = windowIds::lastWindowId + 1;  // the window's counter starts past its own ids
    auto* panel = openPanel<LFSRGUI>(*module);
    ASSERT_NE(panel, nullptr);
    // The controls take consecutive ids in a fixed order, length first and direction second.
    EXPECT_EQ(panel->lengthChoice->GetId(), firstId);
    EXPECT_EQ(panel->directionChoice->GetId(), firstId + 1);
    EXPECT_EQ(panel->lengthChoice->GetCount(), 32u);
    // The list counts from 0 and the length from 1, so selection 31 is length 32.
    EXPECT_EQ(panel->lengthChoice->GetSelection(), 31);
    EXPECT_EQ(panel->directionChoice->GetString(1), "Left");

    struct Click {
        int x;
        int toggled;  // -1: nothing
    };
    // x = 0 and 24 are the first pixels of cells 0 and 1. 620 and 700 lie past the last cell, at
    // 612, and must leave all 32 taps alone.
    for (const Click& c : {Click{0, 0}, Click{24, 1}, Click{620, -1}, Click{700, -1}}) {
        bool before[32];
        // All taps are remembered, so the check below also catches a click that changes a
        // neighbour.
        for (int i = 0; i < 32; ++i) before[i] = boolParameter(*module, i);
        sendMouse(panel->canvas, wxEVT_LEFT_DOWN, c.x, 10);
        EXPECT_TRUE(panel->canvas->isPressed());
        sendMouse(panel->canvas, wxEVT_LEFT_UP, c.x, 10);
        EXPECT_FALSE(panel->canvas->isPressed());
        // A capture kept after the release would go on sending mouse input to the canvas.
        EXPECT_FALSE(panel->canvas->HasCapture());
        // != works as exclusive or here: the expected value is flipped for the clicked tap and
        // unchanged for the rest. With toggled at -1 no i matches, so nothing may flip.
        for (int i = 0; i < 32; ++i) EXPECT_EQ(boolParameter(*module, i), before[i] != (i == c.toggled)) << c.x << " " << i;
    }

    choose(panel->directionChoice, 1);
    // The direction is stored as the list index itself, whereas the length below is index plus
    // one: 7 becomes 8.
    EXPECT_EQ(intParameter(*module, LFSR::idDirection), 1);
    choose(panel->lengthChoice, 7);
    EXPECT_EQ(intParameter(*module, LFSR::idLength), 8);
    // A tap past the length is hidden but still toggles.
    sendMouse(panel->canvas, wxEVT_LEFT_DOWN, bitCellLeft(20) + 5, 10);
    // The click counts with the release, so both events go to the same spot in cell 20, which
    // length 8 has blackened.
    sendMouse(panel->canvas, wxEVT_LEFT_UP, bitCellLeft(20) + 5, 10);
    EXPECT_TRUE(boolParameter(*module, 20));

    const wxImage image = drawCanvas(panel->canvas);
    saveScreenshot(image, "lfsr_canvas", 2);
    // Tap 1 on: its diagonals cross in the middle of the white cell; tap 3 off: white there.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(0) + 10, 15), Rgb{0, 0, 0})) << pixelAt(image, bitCellLeft(0) + 10, 15);
    // Six pixels left of the crossing the diagonals are out of the way, so the cell's own fill
    // shows.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(0) + 4, 15), Rgb{255, 255, 255})) << pixelAt(image, bitCellLeft(0) + 4, 15);
    // Cell 2 has not been clicked, so the spot where its diagonals would cross is still white.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(2) + 10, 15), Rgb{255, 255, 255})) << pixelAt(image, bitCellLeft(2) + 10, 15);
    // Cells 9 to 32 are filled black.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(8) + 4, 15), Rgb{0, 0, 0})) << pixelAt(image, bitCellLeft(8) + 4, 15);
    // Cells 8 and 31 are both ends of the black range. They are probed at +4, beside any
    // diagonals, so a cross cannot pass for the fill.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(31) + 4, 15), Rgb{0, 0, 0})) << pixelAt(image, bitCellLeft(31) + 4, 15);

    // A change from elsewhere reaches the choices on the tick.
    module->setParameterValue(module->getParameter(LFSR::idDirection), int32_t{0});
    // The tick is called by hand, so the test need not wait for a timer.
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(panel->directionChoice->GetSelection(), 0);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "lfsr_panel", 1);
    module->closeUI();
}

TEST(BitGridPanelTest, SequencerOutlinesThePlayingStepAndRepaintsOnChangeOnly) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* module = dynamic_cast<GateTriggerSequencer*>(bench.make("com.quorel.GateTriggerSequencer_32"));
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<GateTriggerSeqGUI>(*module);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->startChoice->GetCount(), 32u);
    EXPECT_EQ(panel->endChoice->GetSelection(), 31);
    // Index 2 is step 3: the start point counts from 1.
    choose(panel->startChoice, 2);
    EXPECT_EQ(intParameter(*module, module->idStartPoint()), 3);

    // Step 1 on; a click past the last step changes nothing.
    sendMouse(panel->canvas, wxEVT_LEFT_DOWN, 10, 10);
    sendMouse(panel->canvas, wxEVT_LEFT_UP, 10, 10);
    EXPECT_TRUE(boolParameter(*module, 0));
    // x = 630 is past the last cell. Step 32 is the one checked because a position cut back to the
    // last cell would switch it on.
    sendMouse(panel->canvas, wxEVT_LEFT_DOWN, 630, 10);
    sendMouse(panel->canvas, wxEVT_LEFT_UP, 630, 10);
    EXPECT_FALSE(boolParameter(*module, 31));

    // The tick follows the current step: step 0 is shown first, so nothing changes there.
    EXPECT_EQ(module->getCurrentStep(), 0);
    panel->onTimer(20.0);
    EXPECT_EQ(panel->canvas->currentStep, 0);

    // Two gates move the sequencer on from the start point; the tick follows once, then leaves
    // the canvas alone while the step stays.
    ASSERT_GE((module->*SequencerInputs::values).size(), 2u);
    // pulse() writes inputs[0] unchecked, which the size assertion before it covers.
    pulse(*module);
    pulse(*module);
    // The step is read from the module, so the test needs no knowledge of which one two gates
    // reach. It must only differ from 0, the step already shown, or the next tick would prove
    // nothing.
    const int playing = module->getCurrentStep();
    EXPECT_NE(playing, 0);
    panel->onTimer(20.0);
    EXPECT_EQ(panel->canvas->currentStep, playing);
    // 99 is no step of a 32-step sequencer, so it can only survive if the tick leaves the canvas
    // alone.
    panel->canvas->currentStep = 99;  // a tick that repaints would overwrite it
    panel->onTimer(20.0);
    EXPECT_EQ(panel->canvas->currentStep, 99) << "no change, no repaint";
    // Step 0 was switched on above, so marking it as playing gives one cell with both an outline
    // and diagonals to check.
    panel->canvas->currentStep = 0;

    const wxImage image = drawCanvas(panel->canvas);
    saveScreenshot(image, "sequencer_canvas", 2);
    // The outline of the playing step is green, its diagonals too; the next cell's is black.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(0) + 10, 5), Rgb{0, 255, 0})) << pixelAt(image, bitCellLeft(0) + 10, 5);
    // y = 5 meets the top outline and y = 15 the crossing of the diagonals.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(0) + 10, 15), Rgb{0, 255, 0})) << pixelAt(image, bitCellLeft(0) + 10, 15);
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(1) + 10, 5), Rgb{0, 0, 0})) << pixelAt(image, bitCellLeft(1) + 10, 5);
    // Step 2 was never switched on, so it has a black outline but a white middle.
    EXPECT_TRUE(near(pixelAt(image, bitCellLeft(1) + 10, 15), Rgb{255, 255, 255})) << pixelAt(image, bitCellLeft(1) + 10, 15);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "sequencer_panel", 1);
    module->closeUI();
}

TEST(MatrixMixerPanelTest, KnobsEditTheirGainsAndFollowChanges) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* module = dynamic_cast<MatrixMixer*>(bench.make("com.quorel.MatrixMixer_4"));
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<MatrixMixerGUI>(*module);
    ASSERT_NE(panel, nullptr);
    // Four inputs by four outputs, one knob per gain.
    EXPECT_EQ(panel->knobCount(), 16);
    // Row 2, column 3: parameter 6, the gain from input 2 to output 3.
    QKnob* knob = panel->knobOf(6);
    ASSERT_NE(knob, nullptr);
    // A knob's id is the window's first free id plus its parameter id. Here 6 = 1 * 4 + 2,
    // zero-based row 1 and column 2.
    EXPECT_EQ(knob->GetId(), windowIds::lastWindowId + 1 + 6);
    EXPECT_EQ(panel->getParameterForControl(knob->GetId()), module->getParameter(6));
    // An id that belongs to no control gives null.
    EXPECT_EQ(panel->getParameterForControl(9999), nullptr);
    // The name starts with a space, and the status text below repeats it.
    EXPECT_EQ(module->getParameter(6)->getName(), " In 2 Out 3");
    // Parameters 4 and 8 are the first of rows 2 and 3, as 4 / 4 = 1 and 8 / 4 = 2.
    EXPECT_LT(panel->knobOf(4)->GetPosition().y, panel->knobOf(8)->GetPosition().y) << "rows are inputs";

    // The knob runs from 0 to 255, so 255 must arrive as the normalized 1.0. The field is set
    // directly and the event sent by hand, as a turn by the user would.
    knob->value = 255;
    wxCommandEvent turned(wxEVT_COMMAND_SLIDER_UPDATED, knob->GetId());
    knob->GetEventHandler()->ProcessEvent(turned);
    EXPECT_DOUBLE_EQ(module->getParameter(6)->toNormalized(), 1.0);
    // rfind with position 0 can match only at the start, so this is a test for the prefix; the
    // value after the colon is left open.
    EXPECT_EQ(statusOf(*module).rfind(" In 2 Out 3: ", 0), 0u) << statusOf(*module);

    // A recall of several gains moves all their knobs; the status names the highest id.
    for (int id : {1, 9}) {
        double value = 0.0;
        // Turns the normalized 0.5 into the gain's own unit. On the knob that is 0.5 * 255 =
        // 127.5, cut to 127.
        module->getParameter(id)->fromNormalized(value, 0.5);
        module->setParameterValue(module->getParameter(id), value);
    }
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(panel->knobOf(1)->value, 127);
    EXPECT_EQ(panel->knobOf(9)->value, 127);
    // Both gains change before a single tick, and the status bar has room for one of them.
    EXPECT_EQ(statusOf(*module).rfind(module->getParameter(9)->getName() + ": ", 0), 0u) << statusOf(*module);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "matrix_mixer_panel", 1);
    module->closeUI();
}

TEST(MixerPanelTest, IdsAndLayoutsByStripCount) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    struct Case {
        const char* typeId;
        unsigned strips;
        bool scrolls, pan, solo, main;
        size_t meters;
    };
    // The cases cover a small and a scrolling mixer, a stereo one, and a multi-gain module that
    // lacks pan, solo and main volume and has a meter for each of its 4 strips instead of 2 for
    // the main output.
    for (const Case& c : {Case{"com.quorel.MonoMixer4", 4, false, true, true, true, 2},
                          Case{"com.quorel.StereoMixer16", 16, true, true, true, true, 2},
                          Case{"com.quorel.MonoMixer24", 24, true, true, true, true, 2},
                          Case{"com.quorel.MultiGain4", 4, false, false, false, false, 4}}) {
        auto* module = dynamic_cast<Mixer*>(bench.make(c.typeId));
        ASSERT_NE(module, nullptr) << c.typeId;
        auto* panel = openPanel<MixerGUI>(*module);
        ASSERT_NE(panel, nullptr) << c.typeId;
        const int n = static_cast<int>(c.strips);
        const int c1 = windowIds::lastWindowId + 1;
        EXPECT_EQ(panel->scroller() != nullptr, c.scrolls) << c.typeId;
        EXPECT_EQ(panel->meterBlocks().size(), c.meters) << c.typeId;
        // The gap narrows from 17 strips on: 4 and 16 strips get 5, 24 strips get 2.
        EXPECT_EQ(mixerGap(c.strips), c.strips >= 17 ? 2 : 5);
        // Each kind of control takes n ids in a row. With n = 4, pan starts at c1, mute at c1 + 4,
        // solo at c1 + 8 and volume at c1 + 12; the single main volume is c1 + 16 and the names
        // start at c1 + 17.
        if (c.pan && c.solo && c.main) {
            EXPECT_EQ(panel->panBase(), c1);
            EXPECT_EQ(panel->muteBase(), c1 + n);
            EXPECT_EQ(panel->soloBase(), c1 + 2 * n);
            EXPECT_EQ(panel->volumeBase(), c1 + 3 * n);
            EXPECT_EQ(panel->mainVolume(), c1 + 4 * n);
            EXPECT_EQ(panel->nameBase(), c1 + 4 * n + 1);
        } else {
            // A missing kind has base -1 and takes no ids, so the later ones move up: with n = 4,
            // mute starts at c1 and volume at c1 + 4.
            EXPECT_EQ(panel->panBase(), -1);
            EXPECT_EQ(panel->muteBase(), c1);
            EXPECT_EQ(panel->volumeBase(), c1 + n);
            EXPECT_EQ(panel->mainVolume(), -1);
        }
        // A strip's name label stands for the volume parameter of the same strip.
        EXPECT_EQ(panel->getParameterForControl(panel->nameBase() + 1), module->getParameter(Mixer::volumeId(1)));
        pump(50);
        // The suffix keeps the two modules with 4 strips from writing to the same picture name.
        saveScreenshot(captureWindow(windowOf(*module)), std::string("mixer_panel_") + std::to_string(n) +
                                                             (c.pan ? "" : "_multigain"), 1);
        module->closeUI();
    }
}

TEST(MixerPanelTest, SlidersMapPanAndVolumeAndFollowChanges) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* module = dynamic_cast<Mixer*>(bench.make("com.quorel.MonoMixer4"));
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<MixerGUI>(*module);
    ASSERT_NE(panel, nullptr);
    // The static_cast is not checked at run time, so the id must be that of a parameter shown as a
    // slider.
    auto* volume = static_cast<Slider*>(panel->controlOf(Mixer::volumeId(1))->control);
    // Position 0 is the top, so the volume scale runs backwards: 0 gives the maximum, the square
    // root of 10 or +10 dB, and 255 gives silence.
    moveSlider(volume, 0);
    double value = 0.0;
    module->getParameter(Mixer::volumeId(1))->getValue(value);
    EXPECT_DOUBLE_EQ(value, 3.1622776601683795) << "the top is the maximum";
    moveSlider(volume, 255);
    module->getParameter(Mixer::volumeId(1))->getValue(value);
    EXPECT_DOUBLE_EQ(value, 0.0);

    auto* pan = static_cast<Slider*>(panel->controlOf(Mixer::panId(0))->control);
    moveSlider(pan, 128);
    module->getParameter(Mixer::panId(0))->getValue(value);
    // The centre falls between positions 127 and 128, so a dragged slider only comes near M_PI /
    // 4; hence the tolerance.
    EXPECT_NEAR(value, M_PI / 4, 0.01);
    // An exact centre set from elsewhere reads "Center".
    module->setParameterValue(module->getParameter(Mixer::panId(0)), M_PI / 4);
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(statusOf(*module), module->getParameter(Mixer::panId(0))->getName() + ": Center");
    // Half of 255 is 127.5, cut to 127. The slider follows without changing the exact value that
    // "Center" stands for.
    EXPECT_EQ(pan->GetValue(), 127);

    auto* mute = static_cast<CheckBox*>(panel->controlOf(Mixer::muteId(2))->control);
    // Like a slider, the check box sends no event on SetValue(), so the click is sent by hand.
    mute->SetValue(true);
    wxCommandEvent clicked(wxEVT_COMMAND_CHECKBOX_CLICKED, mute->GetId());
    mute->GetEventHandler()->ProcessEvent(clicked);
    EXPECT_TRUE(boolParameter(*module, Mixer::muteId(2)));
    module->setParameterValue(module->getParameter(Mixer::muteId(2)), false);
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_FALSE(mute->GetValue());
    module->closeUI();
}

TEST(MixerPanelTest, MeterTickAndStripRenames) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* module = dynamic_cast<Mixer*>(bench.make("com.quorel.MonoMixer4"));
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<MixerGUI>(*module);
    ASSERT_NE(panel, nullptr);
    // The test writes into these records as the audio side would, and the panel's tick reads them.
    std::vector<MeterRecord>& meters = module->getMeters();
    ASSERT_EQ(meters.size(), 2u);

    // Nothing fresh: nothing changes.
    panel->onGuiIdle(20.0);
    EXPECT_EQ(panel->meterBlocks()[0].light->state, LED_OFF);
    double clip[64];
    for (double& sample : clip) sample = 1.5;
    meterBlock(meters[0], clip, 64, 0.99, 0.001);
    panel->onGuiIdle(20.0);
    const MixerGUI::MeterBlock& block = panel->meterBlocks()[0];
    EXPECT_EQ(block.light->state, LED_HOLD);
    EXPECT_EQ(block.level->GetLabel(), "+3.5");
    EXPECT_FLOAT_EQ(block.meter->level(), 1.5f);
    // The panel clears the flag once it has taken the block, so the next tick without audio finds
    // nothing fresh.
    EXPECT_EQ(meters[0].updated.load(), 0);
    double quiet[64] = {};
    // Starts at 1 for the tick that lit the light; 24 more make 25 * 20 ms = 500 ms.
    int ticks = 1;
    while (block.light->state == LED_HOLD && ticks < 100) {
        // A block of zeros keeps the record fresh without clipping again. The limit of 100 ticks
        // ends the loop if the light stays on.
        meterBlock(meters[0], quiet, 64, 0.99, 0.001);
        panel->onGuiIdle(20.0);
        ++ticks;
    }
    EXPECT_EQ(ticks, 25) << "500 ms of 20 ms ticks, the lighting tick included";

    // Renames: from the panel's label, then from elsewhere through the refresh message.
    panel->onStaticTextChanged(panel->nameBase() + 1, "Drums");
    std::string name;
    // The label id was nameBase() + 1, which is strip 1 counted from 0, so the new name is read
    // back from the same index.
    module->getStripName(1, name);
    EXPECT_EQ(name, "Drums");
    module->setStripName(2, "Bass");
    // The number at the end of the message is the strip's index, also from 0. A true result means
    // that the panel took the message.
    EXPECT_TRUE(panel->processUIMessage("MIXERGUI_StripNames_Refresh_2", ""));
    EXPECT_EQ(panel->nameLabel(2)->GetLabel(), "Bass");
    // A 4-strip mixer has no strip 9, and the next message carries another panel's prefix; both
    // are turned down with false.
    EXPECT_FALSE(panel->processUIMessage("MIXERGUI_StripNames_Refresh_9", ""));
    EXPECT_FALSE(panel->processUIMessage("OTHER_StripNames_Refresh_All", ""));
    module->setStripName(0, "Keys");
    EXPECT_TRUE(panel->processUIMessage("MIXERGUI_StripNames_Refresh_All", ""));
    EXPECT_EQ(panel->nameLabel(0)->GetLabel(), "Keys");
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "mixer_panel_metering", 1);

    // The audio side asks for meters through the module's own flag, never through the window,
    // which the editing thread may delete meanwhile.
    EXPECT_TRUE(module->isWindowShown());
    // Hiding and closing must both clear the flag, and opening after a hide must set it again.
    module->hideUI();
    EXPECT_FALSE(module->isWindowShown());
    module->openUI(nullptr);
    EXPECT_TRUE(module->isWindowShown());
    module->closeUI();
    EXPECT_FALSE(module->isWindowShown());
}

}  // namespace
}  // namespace quorel::test

#include <fstream>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/DorvelGroup.h"
#include "gui/windows/GUIGeneric.h"
#include "gui/windows/MonitorGUI.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Each module with a panel of its own, its first parameter off its default and its window open:
// the layout brings back the value, the open window and the same panel.
TEST(PanelLayoutTest, ALayoutRestoresValuesAndTheOpenPanel) {
    REQUIRE_DISPLAY();
    setUpWindows();
    for (const char* typeId : {"com.quorel.XY", "com.quorel.LFSR", "com.quorel.GateTriggerSequencer_32",
                               "com.quorel.MatrixMixer_4", "com.quorel.MonoMixer4", "com.quorel.Clip",
                               "com.quorel.Counter", "com.quorel.Variable", "com.quorel.Comment",
                               "com.quorel.AudioLevelMeter"}) {
        // A fresh instance for each type, declared before the group so that it outlives it.
        layout::Instance instance;
        auto top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&instance, instance.getDSPInfo());
        Dorvel* module = Factory::instance()->newInstance(&instance, typeId, "");
        ASSERT_NE(module, nullptr) << typeId;
        module->init(&instance, instance.getDSPInfo());
        top->addDorvel(module);
        std::string before;
        // A module may have no parameters. before and after then both stay empty and compare
        // equal.
        if (Parameter* first = module->getParameter(0)) {
            double position = 0.0;
            first->fromNormalized(position, 0.3);
            constexpr int32_t textType = 1;
            // A text parameter gets a string, and the number worked out for 0.3 goes unused.
            if (first->getType() == textType) module->setParameterValue(first, std::string("note"));
            else module->setParameterValue(first, position);
            // The text is read back from the parameter, not taken from what was set, because the
            // parameter may round: 0.3 cannot survive as such in a whole number or a switch.
            first->getValue(before);
        }
        // This parameter is what the layout saves as the open window; the reader later lists the
        // module in windowsToOpen because of it.
        module->getParameter(Dorvel::idOpenUI)->setValue(true);
        module->openUI(nullptr);
        ASSERT_NE(windowOf(*module), nullptr) << typeId;
        // typeid of the dereferenced panel gives its actual class. type_info objects last until
        // the program ends, so the reference still works after this window is closed.
        const std::type_info& panelType = typeid(*windowOf(*module)->panel());
        EXPECT_NE(panelType, typeid(GUIGeneric)) << typeId;
        // Taken while the window is open and the group still exists. The window is closed next,
        // before the group and its module go.
        const std::string text = layout::layoutText(*top, &instance);
        module->closeUI();
        top.reset();

        const std::string path = quorel::test::processTempFolder().file("panel-layout.dorvel");
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // written out and closed before the reader opens it.
        std::ofstream(path, std::ios::binary) << text;
        std::vector<Dorvel*> windowsToOpen;
        XMLSerializer reader;
        // load() only collects the modules whose windows were open; opening them is left to the
        // caller, as done below.
        std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, &windowsToOpen));
        ASSERT_NE(loaded, nullptr) << typeId;
        ASSERT_EQ(windowsToOpen.size(), 1u) << typeId;
        // Points into the loaded group, so it can be used only while loaded lives.
        Dorvel* reloaded = windowsToOpen.front();
        std::string after;
        if (Parameter* first = reloaded->getParameter(0)) first->getValue(after);
        EXPECT_EQ(after, before) << typeId;
        reloaded->openUI(nullptr);
        ASSERT_NE(windowOf(*reloaded), nullptr) << typeId;
        EXPECT_EQ(typeid(*windowOf(*reloaded)->panel()), panelType) << typeId;
        // Closed before loaded goes out of scope and takes the module with it.
        reloaded->closeUI();
        std::remove(path.c_str());
    }
}

// A monitored module taken out of its group closes its monitor through the group's event.
TEST(MonitorGroupTest, RemovingTheModuleFromItsGroupClosesTheMonitor) {
    REQUIRE_DISPLAY();
    setUpWindows();
    layout::Instance instance;
    // Declared after instance, so the group is destroyed first.
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    Dorvel* module = Factory::instance()->newInstance(&instance, "com.quorel.Gain", "");
    ASSERT_NE(module, nullptr);
    module->init(&instance, instance.getDSPInfo());
    top->addDorvel(module);
    module->handleCommand("DOR_monitor", "");
    ASSERT_NE(MonitorGUI::of(*module), nullptr);
    // The removed module comes back alive, and this pointer now owns it. That lets the checks
    // below still ask the module about its monitor.
    std::unique_ptr<Dorvel> removed(top->removeDorvel(module->getUID(), false, true));
    ASSERT_EQ(removed.get(), module);
    // Checked before any tick or pump, so only the group's event can have closed the monitor, not
    // the tick's search for a missing uid.
    EXPECT_EQ(MonitorGUI::of(*module), nullptr);
    EXPECT_FALSE(module->isMetering());
    pump(20);
}

}  // namespace
}  // namespace quorel::test
