// The matrix sequencer's panel on the real module: a switch, a light and a knob per cell, the
// range fields under the grid, edits that reach the parameters, a refused range entry, and the
// lights that follow playback without moving the knobs. A screenshot for review.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QKnob.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MatrixSequencerGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "modules/midi/MatrixSequencer.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {
namespace {

// Runs the real sequencer without an audio engine: playAt swaps two of its input pointers, calls
// process once and swaps them back, so a test decides which cell is reached.
class PlayedSequencer : public MatrixSequencer {
public:
    PlayedSequencer() : MatrixSequencer(8, 8, 0) {}
    // One block at constant positions.
    void playAt(double row, double column) {
        // The buffers are locals, so the inputs may point at them no longer than this call; a
        // pointer left behind would dangle at the next process.
        std::vector<double> rows(portBlockSize, row), columns(portBlockSize, column);
        sampleInputs[0] = rows.data();
        sampleInputs[1] = columns.data();
        process();
        sampleInputs[0] = sampleInputs[1] = dspInfo->silentBlock;
    }
};

// The event carries the control's id and source but no value, so callers set the control first.
// ProcessEvent runs the handlers before it returns, and the parameter can be read right after.
void command(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// Reads a parameter of whatever type as a double, so a switch that is off gives 0.0.
double numberOf(Dorvel& module, int32_t id) {
    double v = 0.0;
    module.getParameter(id)->getValue(v);
    return v;
}

TEST(MatrixSequencerGUITest, EditsCellsAndFollowsPlayback) {
    REQUIRE_DISPLAY();
    setUpWindows();
    layout::Instance instance;
    PlayedSequencer sequencer;
    ASSERT_TRUE(sequencer.init(&instance, instance.getDSPInfo()));
    sequencer.parameterChanged(-1, nullptr);
    auto* panel = openPanel<MatrixSequencerGUI>(sequencer);
    ASSERT_NE(panel, nullptr) << "the matrix sequencer opens its own panel";
    ASSERT_NE(panel->knobOf(MatrixSequencer::valueId(63)), nullptr);
    // 0.5 * 255 is 127.5 and the knob holds 127: the fraction is dropped, not rounded up.
    EXPECT_EQ(panel->knobOf(MatrixSequencer::valueId(0))->value, 127) << "0.5 of 255";
    EXPECT_EQ(panel->rangeBox(true)->GetValue(), "1.0");

    QKnob* knob = panel->knobOf(MatrixSequencer::valueId(9));
    // Writing the field tells nobody; the slider event sent next makes the panel store 255 / 255 =
    // 1.0.
    knob->value = 255;
    command(knob, wxEVT_COMMAND_SLIDER_UPDATED);
    EXPECT_EQ(numberOf(sequencer, MatrixSequencer::valueId(9)), 1.0);
    CheckBox* enable = panel->switchOf(MatrixSequencer::enableId(10));
    enable->SetValue(false);
    command(enable, wxEVT_COMMAND_CHECKBOX_CLICKED);
    EXPECT_EQ(numberOf(sequencer, MatrixSequencer::enableId(10)), 0.0);

    TextBox* high = panel->rangeBox(true);
    // ChangeValue sends no text event, so the entry is judged when Enter arrives.
    high->ChangeValue("1e40");
    command(high, wxEVT_COMMAND_TEXT_ENTER);
    EXPECT_EQ(high->GetValue(), "1.0") << "outside the user range: the old value comes back";
    high->ChangeValue("0.75");
    command(high, wxEVT_COMMAND_TEXT_ENTER);
    EXPECT_EQ(numberOf(sequencer, MatrixSequencer::idMax), 0.75);

    // Row 1, column 1 of eight columns is cell 1 * 8 + 1 = 9, the one whose knob was turned above.
    sequencer.playAt(1.0, 1.0);
    // The played block reaches the lights in two steps, in this order: the hand-over's idle call,
    // then the window's tick.
    sequencer.handOver().onNonGuiIdle();
    windowOf(sequencer)->onGuiIdle(20.0);
    EXPECT_TRUE(ledLit(panel->lightOf(MatrixSequencer::activeId(9))->state));
    sequencer.playAt(1.0, 2.0);
    sequencer.handOver().onNonGuiIdle();
    windowOf(sequencer)->onGuiIdle(20.0);
    EXPECT_FALSE(ledLit(panel->lightOf(MatrixSequencer::activeId(9))->state));
    // Cell 10 was switched off above and still lights: the light shows the position, not the
    // switch.
    EXPECT_TRUE(ledLit(panel->lightOf(MatrixSequencer::activeId(10))->state));
    EXPECT_EQ(panel->knobOf(MatrixSequencer::valueId(9))->value, 255) << "playback moves no knob";
    EXPECT_FALSE(panel->switchOf(MatrixSequencer::enableId(10))->GetValue());

    pump(50);
    saveScreenshot(captureWindow(windowOf(sequencer)), "matrix_sequencer_panel", 1);
    sequencer.closeUI();
}

}  // namespace
}  // namespace quorel::test
