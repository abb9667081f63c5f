// The waveform views on the display: the wave viewer's and the audio buffer's panels, the
// selection written back into the buffer, and the generic panel's wave-view button.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <cmath>

#include "core/Parameter.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GUIGeneric.h"
#include "gui/windows/WaveViews.h"
#include "modules/audio/WaveViewer.h"
#include "modules/files/BasicAudioBuffer2.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/support/ModuleFaceSupport.h"

namespace quorel::test {
namespace {

// Windows here are real ones on the display, driven by synthetic mouse and command events. What a
// test reads from the screen is valid only after the event loop has run, hence the pump calls
// before captures.
class WaveViewsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        // Installs the window layer on the first call and returns at once on later ones, so it can
        // run before each test.
        setUpWindows();
    }
    // A click on the skinned button of that id in the panel's window (the module bar's zoom
    // buttons sit outside the panel).
    static void pressButton(wxWindow* panel, int id) { clickChild(wxGetTopLevelParent(panel), id); }
};

// Takes a pixel as part of the curve when all three channels are below 100. The red edge of a
// selection, with red above 200, does not count.
bool isDark(const Rgb& c) { return c.red < 100 && c.green < 100 && c.blue < 100; }

// The two viewer types and the buffer share one panel class. The choice and the second check box
// must exist for the buffer and be absent for the viewers.
TEST_F(WaveViewsWindow, RegistryTypesOpenTheirWaveformPanels) {
    ModuleBench bench;
    for (const char* typeId : {"com.quorel.WaveViewer_1", "com.quorel.BasicWaveViewer_2", "com.quorel.BasicAudioBuffer2_1"}) {
        Dorvel* module = bench.make(typeId);
        ASSERT_NE(module, nullptr) << typeId;
        auto* panel = openPanel<WaveViewContained>(*module);
        ASSERT_NE(panel, nullptr) << typeId;
        const bool buffer = dynamic_cast<BasicAudioBuffer2*>(module) != nullptr;
        // Searched from the module window rather than the panel, because the zoom buttons are not
        // among the panel's children.
        EXPECT_NE(windowOf(*module)->FindWindow(panel->zoomInId), nullptr) << typeId;
        EXPECT_NE(panel->textBox, nullptr) << typeId;
        EXPECT_EQ(panel->choice != nullptr, buffer) << typeId;
        EXPECT_EQ(panel->secondCheck != nullptr, buffer) << typeId;
        // A buffer has data to draw as soon as its panel opens. Nothing has been fed to the
        // viewers, so their state is left open here.
        EXPECT_TRUE(panel->layer().hasData() || !buffer) << typeId;
        if (buffer) {
            // "Send command", enabled once the buffer can save, fires its save command.
            module->setParameterEditable(module->getParameter(BasicAudioBuffer2::idSave), true);
            // The id is handed over directly, so the panel takes in the new editable state before
            // the click instead of waiting for a refresh.
            panel->updateParameters({BasicAudioBuffer2::idSave});
            pressButton(panel, panel->sendId);
            EXPECT_TRUE(boolOf(module->getParameter(BasicAudioBuffer2::idSave))) << typeId;
        }
        pump(100);
        if (buffer) saveScreenshot(captureWindow(windowOf(*module)), "audio_buffer_window", 1);
        module->closeUI();
    }
}

// A ten-channel buffer's window gives each channel's lane a readable height.
TEST_F(WaveViewsWindow, EveryLaneOfATenChannelBufferIsReadable) {
    ModuleBench bench;
    Dorvel* module = bench.make("com.quorel.BasicAudioBuffer2_10");
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<WaveViewContained>(*module);
    ASSERT_NE(panel, nullptr);
    // The window is shown and events are pumped before measuring, so that the client size read
    // below is the laid-out one.
    windowOf(*module)->Show();
    pump(100);
    // The height of one lane, not a number of lanes: the client height without the scroll bar,
    // shared by ten channels. The division rounds down, so 1009 usable pixels would give 100.
    const int lanes = (panel->GetClientSize().GetHeight() - scrollBarHeight) / 10;
    EXPECT_GE(lanes, minimumLaneHeight) << "panel " << panel->GetClientSize().GetWidth() << " x "
                                        << panel->GetClientSize().GetHeight();
    saveScreenshot(captureWindow(windowOf(*module)), "audio_buffer_window_10", 1);
    module->closeUI();
}

// Feeds 40 blocks of 512 frames, 20480 in total. At the starting 32 frames per pixel that is 640
// columns, enough to fill a window 620 wide. One period of 100 Hz takes 441 frames, or about 14
// columns.
TEST_F(WaveViewsWindow, AWaveViewerFedASineShowsIt) {
    harness::Bench bench(44100, 512);
    auto viewer = bench.make<WaveViewer>(1u, false);
    auto* panel = openPanel<WaveViewContained>(*viewer);
    ASSERT_NE(panel, nullptr);
    windowOf(*viewer)->SetSize(620, 360);
    pump(100);
    const harness::Signal wave = harness::sine(512 * 40, 100.0, 44100.0);
    for (size_t block = 0; block < 40; ++block) {
        harness::Signal part(wave.begin() + block * 512, wave.begin() + (block + 1) * 512);
        // Halving the sine puts its extremes at half of full scale, where a wrong vertical scale
        // shows up as rows in the wrong place.
        for (double& v : part) v *= 0.5;
        viewer->feed(0, part);
        viewer->process();
    }
    viewer->onGuiIdle(60.0);  // the views hear of the new data
    EXPECT_TRUE(panel->layer().hasData());
    // Refresh only requests a repaint; the painting happens while events are pumped, so the
    // capture has to follow the pump.
    panel->Refresh();
    pump(200);
    wxImage shot = captureWindow(panel);
    saveScreenshot(shot, "wave_viewer_sine", 1);
    const int height = panel->host().drawHeight, centre = height / 2, half = height / 2;
    // Rows count downwards, so the peak has the smaller y. With a height of 200 the centre is 100,
    // the peak row 50 and the trough row 150.
    const int peak = centre - half / 2, trough = centre + half / 2;
    int nearPeak = 0, nearTrough = 0, beyond = 0;
    // Leaves out 10 columns on the left and 20 on the right, so that whatever is drawn at the
    // borders is not counted as curve.
    for (int x = 10; x < panel->host().drawWidth - 20; ++x) {
        for (int y = 0; y < height; ++y) {
            if (!isDark(pixelAt(shot, x, y))) continue;
            if (std::abs(y - peak) <= 2) ++nearPeak;
            if (std::abs(y - trough) <= 2) ++nearTrough;
            // Rows three or four pixels outside an extreme are tolerated as line thickness and
            // rounding; anything dark further out means the curve is drawn too tall.
            if (y < peak - 4 || y > trough + 4) ++beyond;
        }
    }
    // Pixels are counted, not columns: one column can add up to five to each total.
    EXPECT_GT(nearPeak, 100);
    EXPECT_GT(nearTrough, 100);
    EXPECT_EQ(beyond, 0);
    // "-" doubles the frames per pixel, "+" halves them, like the keys.
    pressButton(panel, panel->zoomOutId);
    // The panel starts at 32 frames per pixel, so one doubling gives 64; the two halvings below go
    // through 32 to 16.
    EXPECT_EQ(panel->layer().getFramesPerPixel(), 64u);
    pressButton(panel, panel->zoomInId);
    pressButton(panel, panel->zoomInId);
    EXPECT_EQ(panel->layer().getFramesPerPixel(), 16u);
    // Typing a size: a number within range is taken, letters restore the value's text.
    panel->textBox->SetValue("12.5");
    // The Enter event is built by hand and processed synchronously, so the parameter can be read
    // on the next line without pumping.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, panel->textId);
    panel->textBox->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(harness::valueOf(*viewer, 0), 12.5);
    panel->textBox->SetValue("abc");
    panel->textBox->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(harness::valueOf(*viewer, 0), 12.5);
    // Compares the first four characters, so the box may show more after the number, such as a
    // further zero.
    EXPECT_EQ(panel->textBox->GetValue().utf8_string().substr(0, 4), "12.5");
    viewer->closeUI();
}

TEST_F(WaveViewsWindow, TheBufferSelectionIsDrawnAndWrittenIntoItsPoints) {
    harness::Bench bench(44100, 64);
    auto buffer = bench.make<BasicAudioBuffer2>(1u);
    // The size is in milliseconds: 44100 frames a second times 0.010 s gives 441 frames.
    harness::change(*buffer, BasicAudioBuffer2::idSize, 10.0);  // 441 frames
    buffer->onNonGuiIdle();
    auto* panel = openPanel<WaveViewContained>(*buffer);
    ASSERT_NE(panel, nullptr);
    windowOf(*buffer)->SetSize(620, 360);
    pump(100);
    // Five halvings go from 32 through 16, 8, 4 and 2 to 1. With one frame per pixel, a mouse x
    // can be read directly as a frame number.
    for (int i = 0; i < 5; ++i) pressButton(panel, panel->zoomInId);
    ASSERT_EQ(panel->layer().getFramesPerPixel(), 1u);
    panel->Refresh();
    pump(100);
    sendMouse(panel, wxEVT_LEFT_DOWN, 100, 40, wxMOD_SHIFT);
    sendMouse(panel, wxEVT_MOTION, 200, 40, wxMOD_SHIFT);
    // The release is 100 pixels past the last motion. An out point near 299 therefore shows that
    // the release position itself ends the selection.
    sendMouse(panel, wxEVT_LEFT_UP, 300, 40, wxMOD_SHIFT);
    EXPECT_EQ(harness::valueOf(*buffer, BasicAudioBuffer2::idInPoint), static_cast<double>(panel->layer().startFrame()));
    EXPECT_EQ(harness::valueOf(*buffer, BasicAudioBuffer2::idOutPoint), static_cast<double>(panel->layer().endFrame()));
    // The press at x 100 becomes frame 100, and the release at 300 makes 299 the last selected
    // frame. One frame of tolerance covers rounding at the edges.
    EXPECT_NEAR(harness::valueOf(*buffer, BasicAudioBuffer2::idInPoint), 100, 1);
    EXPECT_NEAR(harness::valueOf(*buffer, BasicAudioBuffer2::idOutPoint), 299, 1);
    panel->Refresh();
    pump(200);
    wxImage shot = captureWindow(panel);
    saveScreenshot(shot, "audio_buffer_selection", 1);
    const int startEdge = panel->layer().startEdge(), endEdge = panel->layer().endEdge();
    ASSERT_GT(startEdge, 0);
    // Sampled midway between the two edges, so neither edge line can affect the fill colour.
    const Rgb fill = pixelAt(shot, (startEdge + endEdge) / 2, 20);
    EXPECT_NEAR(fill.red, 178, 12);
    EXPECT_NEAR(fill.blue, 236, 12);
    // Twenty pixels before the start the background is still plain white, so the fill stops at the
    // edge.
    EXPECT_EQ(pixelAt(shot, startEdge - 20, 20), (Rgb{255, 255, 255}));
    const Rgb edge = pixelAt(shot, startEdge, 20);
    EXPECT_GT(edge.red, 200);
    EXPECT_LT(edge.green, 80);
    // Moving only the end writes only the out point; the second check box is parameter 7.
    harness::change(*buffer, BasicAudioBuffer2::idInPoint, 10.0);
    // The start equals the in point just set, which leaves the end, moving from about 299 to 200,
    // as the one difference.
    panel->selectionChanged(10, 200);
    EXPECT_EQ(harness::valueOf(*buffer, BasicAudioBuffer2::idOutPoint), 200.0);
    EXPECT_EQ(harness::valueOf(*buffer, BasicAudioBuffer2::idInPoint), 10.0);
    wxCommandEvent check(wxEVT_CHECKBOX, panel->secondCheckId);
    check.SetInt(1);
    // Setting the value of a wx check box sends no event, so the event is processed separately
    // below.
    panel->secondCheck->SetValue(true);
    panel->secondCheck->GetEventHandler()->ProcessEvent(check);
    EXPECT_EQ(harness::valueOf(*buffer, 7), 1.0);
    // The neighbouring parameter stays at 0, which shows that the event was matched to the right
    // check box.
    EXPECT_EQ(harness::valueOf(*buffer, 6), 0.0);
    buffer->closeUI();
}

// A module whose generic panel has a wave-view button over audio data of its own.
class WaveButtonModule : public Dorvel {
public:
    // Serves one vector as a single channel, so the channel index is ignored. The pointer handed
    // out stays valid as long as the vector is not resized.
    class Data : public AudioDataProvider {
    public:
        uint32_t getNumFrames() override { return static_cast<uint32_t>(samples.size()); }
        uint32_t getNumChannels() override { return 1; }
        const double* getChannelData(uint32_t) override { return samples.data(); }
        // 19200 frames, which is 600 columns at 32 frames per pixel, more than the 500 pixels of
        // the wave-view frame. At 441 Hz one period is exactly 100 frames.
        std::vector<double> samples = harness::sine(32 * 600, 441.0, 44100.0);
    };
    WaveButtonModule() {
        typeId = "com.test.WaveButton";
        typeName = "Wave Button";
        NamedObject::setName(typeName);
        auto* show = new Parameter(this, 0, "Show wave", false, 12, true, Parameter::curveLinear);
        show->setAttribute("commandType", "WaveView");
        // Passes the address of a member, so the provider lives exactly as long as the module. The
        // member is already constructed when the constructor body runs.
        show->setObjectAttribute("AudioDataProvider", &data);
        parameters.emplace(0, show);
        parameters.emplace(1, new Parameter(this, 1, "No wave", false, 12, true, Parameter::curveLinear));
    }
    // The destructor body runs before the members are destroyed, so the windows are closed while
    // the data they draw still exists.
    ~WaveButtonModule() override { closeUI(); }
    void process() override {}
    Data data;
};

TEST_F(WaveViewsWindow, TheGenericPanelsWaveViewButtonOpensOneWindow) {
    layout::Instance instance;
    WaveButtonModule module;
    module.init(&instance, instance.getDSPInfo());
    auto* panel = openPanel<GUIGeneric>(module);
    ASSERT_NE(panel, nullptr);
    // Finds the control by parameter id, then clicks it by its own window id.
    auto trigger = [&](int32_t id) { clickChild(panel, panel->controlOf(id)->controlId); };
    // Parameter 1 has neither the command type nor a provider, so its click must open no wave
    // view.
    trigger(1);
    EXPECT_EQ(panel->waveViewOf(1), nullptr);
    trigger(0);
    WaveViewFrame* frame = panel->waveViewOf(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSize(), wxSize(500, 250));
    EXPECT_TRUE(frame->view()->layer().hasData());
    trigger(0);
    EXPECT_EQ(panel->waveViewOf(0), frame);
    pump(200);
    saveScreenshot(captureWindow(frame->view()), "wave_view_frame", 1);
    // A wx frame is destroyed later, from the event loop. The panel's entry is therefore awaited,
    // and the old frame pointer must not be used after this.
    frame->Close(true);
    pumpUntil([&] { return panel->waveViewOf(0) == nullptr; });
    EXPECT_EQ(panel->waveViewOf(0), nullptr);
    trigger(0);
    ASSERT_NE(panel->waveViewOf(0), nullptr);
    EXPECT_TRUE(panel->waveViewOf(0)->IsShown());
    // Closes the module's window with a wave view still open; the pump then lets pending window
    // deletions run while the module is alive.
    module.closeUI();
    pump(50);
}

}  // namespace
}  // namespace quorel::test
