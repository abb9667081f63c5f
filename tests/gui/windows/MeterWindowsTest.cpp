// The monitor window and the level meter panel under Xvfb: strips per port kind, hold and peak
// texts, the clip light's 500 ms in ticks, channel lights, self-closing and the panel by class.

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "core/MIDIEvent.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/PeakMeter.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/AudioLevelMeterGUI.h"
#include "gui/windows/MonitorGUI.h"
#include "modules/audio/AudioLevelMeter.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

std::string labelOf(StaticText* text) { return text->GetLabel().utf8_string(); }

// One block of a constant into the record, as the audio thread meters it.
void meterConstant(MeterRecord& record, double value) {
    // With each sample equal, the block's peak is the magnitude of value and its sign survives in
    // the peak sample: -0.25 later reads as level 0.25 and text "-0.250".
    double block[64];
    for (double& sample : block) sample = value;
    // 64 / 44100.0 is how long 64 samples last at 44.1 kHz, about 1.45 ms.
    meterBlock(record, block, 64, 0.99, 64 / 44100.0);
}

// Hold texts are decibels with one decimal and a forced sign: 20 * log10(0.5) = -6.02 gives
// "-6.0", and 2.0 gives "+6.0". Zero has no logarithm and reads "-oo"; so does 1e-6, which would
// be -120 dB, so very small holds count as silence.
TEST(MeterTextTest, HoldAndPeakSampleTexts) {
    struct Case {
        float hold;
        const char* text;
    };
    for (const Case& c : {Case{0.5f, "-6.0"}, Case{1.0f, "+0.0"}, Case{0.0f, "-oo"}, Case{1e-6f, "-oo"},
                          Case{2.0f, "+6.0"}})
        EXPECT_EQ(holdText(c.hold), c.text) << c.hold;
    // The second argument is the number of decimals. The sign stays, since this text shows the
    // sample itself and not its level.
    EXPECT_EQ(peakSampleText(-0.25f, 3), "-0.250");
    EXPECT_EQ(peakSampleText(-0.25f, 4), "-0.2500");
    // FLT_MIN is the smallest positive normal float, about 1.2e-38, not the most negative one. The
    // two spaces after "-oo" and "+oo" belong to the text.
    EXPECT_EQ(peakSampleText(FLT_MIN, 3), "-oo  ");
    EXPECT_EQ(peakSampleText(FLT_MAX, 4), "+oo  ");
}

class MonitorTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
        // The port counts decide the strips the tests expect: two sample strips on either side,
        // one MIDI strip among the inputs and none among the outputs.
        module = std::make_unique<TestModule>(PortCounts{.sampleIn = 2, .sampleOut = 2, .midiIn = 1});
        module->setName("Watched");
        ASSERT_TRUE(module->init(&context, context.getDSPInfo()));
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and one test deletes the module itself, so
        // module can be null here.
        if (module) {
            if (MonitorGUI* open = MonitorGUI::of(*module)) open->Destroy();
        }
        // Destroying a frame is deferred by the toolkit, so events are pumped before the next test
        // opens windows of its own.
        pump(20);
    }
    // Opens the monitor by the module's command and looks it up afterwards, because the command
    // does not hand the window back.
    MonitorGUI* open() {
        module->handleCommand("DOR_monitor", "");
        return MonitorGUI::of(*module);
    }

    // Declared before module so that it is destroyed after it: module was initialised with a
    // pointer to this context.
    layout::Instance context;
    std::unique_ptr<TestModule> module;
};

TEST_F(MonitorTest, StripsPerPortKindCentredAndMetering) {
    MonitorGUI* monitor = open();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(module->isMetering());
    EXPECT_EQ(monitor->GetTitle(), "Watched");
    EXPECT_EQ(monitor->GetName(), "frame");
    EXPECT_FALSE(monitor->GetWindowStyle() & wxMAXIMIZE_BOX);
    EXPECT_GE(monitor->GetPosition().y, 50);
    EXPECT_FALSE(monitor->outputsFirst());

    // The argument picks the side: false for inputs, true for outputs.
    ASSERT_EQ(monitor->sampleStrips(false).size(), 2u);
    ASSERT_EQ(monitor->midiStrips(false).size(), 1u);
    ASSERT_EQ(monitor->sampleStrips(true).size(), 2u);
    EXPECT_TRUE(monitor->midiStrips(true).empty());
    // Numbers start at 1 and restart for each port kind and side, so the second output is "Chn 2"
    // and the first MIDI input "MIDI 1".
    EXPECT_EQ(labelOf(monitor->sampleStrips(false)[0]->name), "Chn 1");
    EXPECT_EQ(labelOf(monitor->sampleStrips(false)[1]->name), "Chn 2");
    EXPECT_EQ(labelOf(monitor->midiStrips(false)[0]->name), "MIDI 1");
    EXPECT_EQ(labelOf(monitor->sampleStrips(true)[1]->name), "Chn 2");
    const SampleStrip& first = *monitor->sampleStrips(false)[0];
    // Until a block has been metered the peak sample reads "-", while the hold already shows its
    // text for zero.
    EXPECT_EQ(labelOf(first.peakSample), "-");
    EXPECT_EQ(labelOf(first.holdLabel), "-oo");
    EXPECT_EQ(first.clipLight->GetSize(), wxSize(12, 12));
    EXPECT_TRUE(first.meter->isComplete()) << "the meter pictures come from the resource folder";
    // Inputs row left to right: the MIDI strip lies right of the sample strips, and the inputs
    // row lies above the outputs row.
    pump(50);
    // Only the order of the positions is compared, not exact pixels, which fonts and themes can
    // shift.
    EXPECT_GT(monitor->midiStrips(false)[0]->name->GetPosition().x, first.name->GetPosition().x);
    EXPECT_LT(first.name->GetPosition().y, monitor->sampleStrips(true)[0]->name->GetPosition().y);

    // A second "monitor" while one is open opens nothing new.
    module->handleCommand("DOR_monitor", "");
    EXPECT_EQ(MonitorGUI::of(*module), monitor);

    // Closing clears the flag, after which the module can be monitored again.
    wxCommandEvent close(wxEVT_MENU, MonitorGUI::closeButtonId);
    // ProcessEvent runs the handler at once, as a press of the close button would. monitor is not
    // used after this; open() below looks up a new window.
    monitor->GetEventHandler()->ProcessEvent(close);
    pump(20);
    EXPECT_FALSE(module->isMetering());
    EXPECT_EQ(MonitorGUI::of(*module), nullptr);
    EXPECT_NE(open(), nullptr);
    EXPECT_TRUE(module->isMetering());
}

TEST_F(MonitorTest, TwoPlacementsPutTheOutputsAbove) {
    module->setPlacements({WindowPlacement{}, WindowPlacement{}});
    MonitorGUI* monitor = open();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->outputsFirst());
    pump(50);
    // y grows downwards, so the larger y of the inputs means they lie below the outputs.
    EXPECT_GT(monitor->sampleStrips(false)[0]->name->GetPosition().y,
              monitor->sampleStrips(true)[0]->name->GetPosition().y);
}

TEST_F(MonitorTest, StripsShowFreshRecordsAndTheClipLightLasts500ms) {
    MonitorGUI* monitor = open();
    ASSERT_NE(monitor, nullptr);
    // The same record that the first input strip reads: the test writes it as the audio side
    // would, and onGuiIdle() plays the reader.
    MeterRecord& record = module->getSampleInputMeters()[0];
    const SampleStrip& strip = *monitor->sampleStrips(false)[0];

    // Three views of one block: the signed sample "-0.250", the hold 20 * log10(0.25) = -12.04 as
    // "-12.0", and the meter's magnitude 0.25.
    meterConstant(record, -0.25);
    monitor->onGuiIdle(20.0);
    EXPECT_EQ(labelOf(strip.peakSample), "-0.250");
    EXPECT_EQ(labelOf(strip.holdLabel), "-12.0");
    EXPECT_FLOAT_EQ(strip.meter->level(), 0.25f);
    EXPECT_EQ(record.updated.load(), 0) << "the reader clears what it took";
    EXPECT_EQ(record.maxPeak.load(), 0.0f);
    EXPECT_EQ(strip.clipLight->state, LED_OFF);

    // 1.5 is beyond full scale, 1.0, so the block marks the record as clipped. The tick takes that
    // mark over into the light and clears it.
    meterConstant(record, 1.5);
    monitor->onGuiIdle(20.0);
    EXPECT_EQ(strip.clipLight->state, LED_HOLD);
    EXPECT_EQ(record.clipped.load(), 0);
    EXPECT_EQ(labelOf(strip.peakSample), "1.500");
    // Without new blocks the light stays as it is, however long.
    for (int tick = 0; tick < 50; ++tick) monitor->onGuiIdle(20.0);
    // 50 ticks of 20 ms are 1000 ms, twice the light's time, so its countdown moves only on ticks
    // that find a fresh record.
    EXPECT_EQ(strip.clipLight->state, LED_HOLD);
    // With a block each tick it goes dark once 500 ms of ticks have passed.
    double lit = 20.0;  // the tick that lit it counts
    // The bound of 1000 ms ends the loop if the light never goes dark. Blocks of 0.1 keep the
    // record fresh without clipping again.
    while (strip.clipLight->state == LED_HOLD && lit < 1000.0) {
        meterConstant(record, 0.1);
        monitor->onGuiIdle(20.0);
        lit += 20.0;
    }
    // 20 ms plus 24 rounds of 20 ms make 500. These are whole numbers, which a double holds
    // exactly, so plain equality works.
    EXPECT_EQ(lit, 500.0);
    EXPECT_EQ(strip.clipLight->state, LED_OFF);
}

TEST_F(MonitorTest, AMidiNoteLightsItsChannel) {
    MonitorGUI* monitor = open();
    ASSERT_NE(monitor, nullptr);
    MIDIEvent note;
    // The high nibble 9 is note on and the low nibble 9 is the channel counted from zero, so
    // lights[9] must light and the other fifteen stay dark.
    note.status = 0x99;  // note on, channel 10
    note.data1 = 60;
    note.data2 = 100;
    module->getMIDIInputActivity()[0].markEvents(std::span<const MIDIEvent>(&note, 1));
    monitor->onGuiIdle(20.0);
    const MidiStrip& strip = *monitor->midiStrips(false)[0];
    for (int c = 0; c < 16; ++c) EXPECT_EQ(strip.lights[c]->state, c == 9 ? LED_HOLD : LED_OFF) << c;
    // 25 ticks of 20 ms are 500 ms. No new event is marked here, so a channel light runs out by
    // time alone, unlike the clip light.
    for (int tick = 0; tick < 25; ++tick) monitor->onGuiIdle(20.0);
    EXPECT_EQ(strip.lights[9]->state, LED_OFF);

    // Input 2 stays below full scale and output 1 goes above it, so the screenshot shows both a
    // normal and a clipped strip.
    meterConstant(module->getSampleInputMeters()[1], 0.5);
    meterConstant(module->getSampleOutputMeters()[0], 1.2);
    monitor->onGuiIdle(20.0);
    pump(50);
    saveScreenshot(captureWindow(monitor), "monitor_window", 2);
}

TEST_F(MonitorTest, RemovingOrDeletingTheModuleClosesTheMonitor) {
    MonitorGUI* monitor = open();
    ASSERT_NE(monitor, nullptr);
    DorvelGroupEvent other{DorvelGroupEvent::moduleAdded, module.get(), nullptr};
    // The event is handed straight to the monitor, so no group is needed. It names the watched
    // module, so only its kind can keep the window open.
    monitor->groupChanged(other);
    EXPECT_EQ(MonitorGUI::of(*module), monitor) << "other events leave it open";
    DorvelGroupEvent removed{DorvelGroupEvent::moduleRemoved, module.get(), nullptr};
    monitor->groupChanged(removed);
    EXPECT_FALSE(module->isMetering());
    EXPECT_EQ(MonitorGUI::of(*module), nullptr);
    pump(20);

    // Deleted without a group to say so: the next tick finds the uid gone and closes.
    monitor = open();
    ASSERT_NE(monitor, nullptr);
    // From here only the tick can close the window, as TearDown finds a null module and skips its
    // Destroy().
    module.reset();
    monitor->onGuiIdle(20.0);
    pump(20);
}

TEST(LevelMeterPanelTest, TheModuleOpensItsOwnPanelWithAStripPerInput) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* module = dynamic_cast<AudioLevelMeter*>(bench.make("com.quorel.AudioLevelMeter"));
    ASSERT_NE(module, nullptr);
    module->openUI(nullptr);
    ModuleWindow* window = windowOf(*module);
    ASSERT_NE(window, nullptr);
    auto* panel = dynamic_cast<AudioLevelMeterGUI*>(window->panel());
    ASSERT_NE(panel, nullptr);
    // One strip per input, named "Channel n" here, not "Chn n" as in the monitor.
    ASSERT_EQ(panel->strips().size(), 2u);
    EXPECT_EQ(labelOf(panel->strips()[0]->name), "Channel 1");
    EXPECT_EQ(labelOf(panel->strips()[1]->name), "Channel 2");

    meterConstant(module->getMeters()[0], -0.25);
    meterConstant(module->getMeters()[1], 1.5);
    panel->onGuiIdle(20.0);
    // This panel shows four decimals where the monitor shows three.
    EXPECT_EQ(labelOf(panel->strips()[0]->peakSample), "-0.2500");
    // 20 * log10(1.5) = 3.52, shown as "+3.5".
    EXPECT_EQ(labelOf(panel->strips()[1]->holdLabel), "+3.5");
    EXPECT_EQ(panel->strips()[1]->clipLight->state, LED_HOLD);
    pump(50);
    const wxImage shot = captureWindow(window);
    saveScreenshot(shot, "level_meter_panel", 2);
    // The lit clip light of channel 2 is red where it is drawn.
    LED2* light = panel->strips()[1]->clipLight;
    // The middle of the 12 by 12 light in window coordinates. It only tells a failure message
    // where to look in the saved picture; the pixel itself is read from a capture of the light
    // alone.
    const wxPoint at = light->GetScreenPosition() - window->GetScreenPosition() + wxPoint(6, 6);
    const wxImage lightShot = captureWindow(light);
    EXPECT_EQ(pixelAt(lightShot, 6, 6), (Rgb{255, 0, 0})) << at.x << "," << at.y;
    module->closeUI();
}

}  // namespace
}  // namespace quorel::test
