// The Looper's panel under Xvfb on real WAV files in the media pool: the amplitude texts, typed
// values and their ranges, the stretch controls' enabled state, drops, the file choice following
// the pool, and the waveform window whose dragged loop points reach the Looper, with screenshots.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/AudioFileLooper2GUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WaveViews.h"
#include "media/MediaPool.h"
#include "modules/files/AudioFileLooper2.h"
#include "tests/gui/windows/FilePanelSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

using L = AudioFileLooper2;
using G = AudioFileLooper2GUI;

TEST(LooperPanelTest, AmplitudesShowAsDecibelsAndSilenceAsAFloor) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{1.0, "0.0"}, Case{10.0, "20.0"}, Case{0.0, "-99999"}, Case{-1.0, "-99999"},
                          Case{0.5, "-6.020600"}})
        EXPECT_EQ(amplitudeText(c.value), c.text) << c.value;
}

class LooperGUITest : public FilePanelTest<L, G> {
protected:
    LooperGUITest() : FilePanelTest("com.quorel.AudioFileLooper2") {}

    // A mono 16-bit sine of `frames` frames.
    std::string wavFile(const std::string& name, size_t frames) {
        std::vector<int16_t> samples(frames);
        for (size_t i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(12000.0 * std::sin(static_cast<double>(i) * 0.05));
        const std::string path = file(name);
        writeBytes(path, wav16(samples, {}, 44100));
        return path;
    }
    void send(G::Control which, wxEventType type, int selection = -1) {
        wxCommandEvent event(type, panel->idOf(which));
        event.SetEventObject(panel->control(which));
        if (selection >= 0) {
            static_cast<Choice*>(panel->control(which))->SetSelection(selection);
            event.SetInt(selection);
        }
        panel->onControl(event);
    }
    void type(G::Control box, const std::string& text) {
        static_cast<TextBox*>(panel->control(box))->ChangeValue(wxString::FromUTF8(text));
        send(box, wxEVT_TEXT_ENTER);
    }
    std::string text(G::Control box) const {
        return static_cast<TextBox*>(panel->control(box))->GetValue().utf8_string();
    }
    int slider(G::Control which) const { return static_cast<Slider*>(panel->control(which))->GetValue(); }
    Choice& choice(G::Control which) const { return *static_cast<Choice*>(panel->control(which)); }
    double value(int32_t id) const {
        double v = 0.0;
        looper->getParameter(id)->getValue(v);
        return v;
    }
    // The window's tick: the marked parameters reach the panel.
    void tick() { window->onGuiIdle(20.0); }

    L*& looper = module;
};

TEST_F(LooperGUITest, TypedValuesAreTakenInTheirRangesAndTheSlidersFollow) {
    type(G::mainAmpText, "6");
    EXPECT_DOUBLE_EQ(value(L::idMainAmplitude), 1.9952623149688795);
    EXPECT_EQ(slider(G::mainAmpSlider), static_cast<int>(looper->getParameter(L::idMainAmplitude)->toNormalized() * 255.0));
    type(G::mainAmpText, "11");  // above +10 dB: the current value is shown again
    EXPECT_EQ(text(G::mainAmpText), "6.0");
    EXPECT_DOUBLE_EQ(value(L::idMainAmplitude), 1.9952623149688795);
    type(G::fileAmpText, "no number");
    EXPECT_EQ(text(G::fileAmpText), "0.0");
    // Refused after typed decibels: the box shows them as the panel writes any value.
    type(G::fileAmpText, "-6");
    type(G::fileAmpText, "x");
    EXPECT_EQ(text(G::fileAmpText), "-6.0");

    // Grain and pitch follow "Stretch Type": off at "None", on at "CHEAP-OLA".
    for (G::Control c : {G::grainSlider, G::grainText, G::pitchSlider, G::pitchText})
        EXPECT_FALSE(panel->control(c)->IsEnabled()) << c;
    send(G::stretchChoice, wxEVT_CHOICE, 1);
    EXPECT_EQ(value(L::idStretchType), 1.0);
    tick();
    for (G::Control c : {G::grainSlider, G::grainText, G::pitchSlider, G::pitchText})
        EXPECT_TRUE(panel->control(c)->IsEnabled()) << c;

    const std::string grain = text(G::grainText);
    type(G::grainText, "-5000");
    EXPECT_EQ(text(G::grainText), grain);
    EXPECT_EQ(value(L::idGrainSize), 800.0);
    type(G::grainText, "1000");
    EXPECT_EQ(value(L::idGrainSize), 1000.0);
    EXPECT_EQ(slider(G::grainSlider), static_cast<int>(looper->getParameter(L::idGrainSize)->toNormalized() * 255.0));

    // A slider sets its parameter and rewrites its box.
    static_cast<Slider*>(panel->control(G::beatsSlider))->SetValue(255);
    send(G::beatsSlider, wxEVT_SLIDER);
    EXPECT_EQ(value(L::idBeats), 256.0);
    std::string beats;
    looper->getParameter(L::idBeats)->getValue(beats);
    EXPECT_EQ(text(G::beatsText), beats);

    // The module's own changes reach the choices and the status line.
    looper->setParameterValue(looper->getParameter(L::idInterpolation), int32_t{2});
    looper->fireParameterUpdate(looper->getParameter(L::idInterpolation), true);
    looper->setParameterValue(looper->getParameter(L::idPitchShift), 100.0f);
    looper->fireParameterUpdate(looper->getParameter(L::idPitchShift), true);
    tick();
    EXPECT_EQ(choice(G::interpolationChoice).GetSelection(), 2);
    EXPECT_EQ(slider(G::pitchSlider), static_cast<int>(looper->getParameter(L::idPitchShift)->toNormalized() * 255.0));
    ASSERT_NE(window->GetStatusBar(), nullptr);
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0).utf8_string().rfind("Pitch Shift: ", 0), 0u);
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::numeratorChoice)), looper->getParameter(L::idNumerator));
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::pitchText)), nullptr);
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::editLoop)), nullptr);
}

TEST_F(LooperGUITest, DropsLoadEveryFileAndChooseTheFirstNewOne) {
    const std::string first = wavFile("drum loop.wav", 6400), second = wavFile("bass.wav", 3200);
    const std::string text = file("notes.txt");
    writeBytes(text, {'h', 'i'});
    const size_t before = choice(G::fileChoice).GetCount();
    EXPECT_TRUE(panel->dropFiles({text, first, second}));
    MediaPool* pool = MediaPool::instance();
    EXPECT_NE(pool->findFile(first), nullptr);
    EXPECT_NE(pool->findFile(second), nullptr);
    EXPECT_EQ(choice(G::fileChoice).GetCount(), before + 2);
    const std::string name = pool->getUniqueName(first);
    EXPECT_EQ(looper->getParameter(L::idAudioFile)->getStringValue(), name);
    tick();
    EXPECT_EQ(choice(G::fileChoice).GetStringSelection().utf8_string(), name);

    // Dropping a pooled file again chooses nothing.
    send(G::fileChoice, wxEVT_CHOICE, 0);
    const std::string none = looper->getParameter(L::idAudioFile)->getStringValue();
    EXPECT_NE(none, name);
    EXPECT_TRUE(panel->dropFiles({second}));
    EXPECT_EQ(looper->getParameter(L::idAudioFile)->getStringValue(), none);

    // Unloading a pooled file takes its item away.
    const std::string bass = pool->getUniqueName(second);
    ASSERT_TRUE(pool->unload(second));
    EXPECT_EQ(choice(G::fileChoice).FindString(wxString::FromUTF8(bass), true), wxNOT_FOUND);
    EXPECT_EQ(choice(G::fileChoice).GetCount(), before + 1);
    tick();
    pump(50);
    saveScreenshot(captureWindow(window), "looper_panel", 1);
}

TEST_F(LooperGUITest, TheWaveformWindowEditsTheLoopPointsOfTheChosenFile) {
    // 6400 frames at the layer's 32 frames per pixel: 200 pixels, all in view.
    const std::string path = wavFile("loop.wav", 6400);
    ASSERT_EQ(MediaPool::instance()->load(path), MediaPool::loaded);
    const std::string name = MediaPool::instance()->getUniqueName(path);
    const int index = choice(G::fileChoice).FindString(wxString::FromUTF8(name), true);
    ASSERT_NE(index, wxNOT_FOUND);
    send(G::fileChoice, wxEVT_CHOICE, index);
    ASSERT_EQ(looper->getParameter(L::idAudioFile)->getStringValue(), name);
    tick();

    clickChild(panel, panel->idOf(G::editLoop));
    WaveViewFrame* frame = panel->waveWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetPosition(), wxPoint(200, 200));
    EXPECT_EQ(frame->GetSize(), wxSize(500, 250));
    EXPECT_EQ(frame->GetTitle().utf8_string(), looper->getName() + " / " + name);
    TLLayerWave& layer = frame->view()->layer();
    ASSERT_TRUE(layer.hasData());
    EXPECT_EQ(layer.contextProvider(), looper);
    EXPECT_EQ(layer.startFrame(), static_cast<int64_t>(value(L::idInPoint)));
    clickChild(panel, panel->idOf(G::editLoop));
    EXPECT_EQ(panel->waveWindow(), frame);
    pump(200);

    // "On Release": a drag reports the loop points only when the mouse goes up.
    send(G::updateChoice, wxEVT_CHOICE, 1);
    const wxRect view = frame->view()->GetClientRect();
    auto drag = [&](int from, int to) {
        layer.layout(view, 0);
        layer.setModifiers(layerModifiers::shift);
        layer.mouseDown(from, 50);
        layer.mouseMovedTo((from + to) / 2, 50);
        layer.mouseMovedTo(to, 50);
    };
    const double inBefore = value(L::idInPoint), outBefore = value(L::idOutPoint);
    drag(50, 150);
    EXPECT_EQ(value(L::idInPoint), inBefore);
    EXPECT_EQ(value(L::idOutPoint), outBefore);
    layer.mouseUp(150, 50);
    layer.setModifiers(0);
    EXPECT_EQ(value(L::idInPoint), 1600.0);
    EXPECT_EQ(value(L::idOutPoint), 4799.0);

    // "While Draging": every move reports.
    send(G::updateChoice, wxEVT_CHOICE, 0);
    drag(30, 160);
    EXPECT_EQ(value(L::idInPoint), 960.0);
    EXPECT_EQ(value(L::idOutPoint), 5119.0);
    layer.mouseUp(160, 50);
    layer.setModifiers(0);

    // Only the start moved: only "In Point" is set; the module's new points come back.
    panel->loopPointsChanged(320, 5119);
    EXPECT_EQ(value(L::idInPoint), 320.0);
    EXPECT_EQ(value(L::idOutPoint), 5119.0);
    looper->setParameterValue(looper->getParameter(L::idOutPoint), int32_t{3200});
    looper->fireParameterUpdate(looper->getParameter(L::idOutPoint), true);
    tick();
    EXPECT_DOUBLE_EQ(layer.selectionEnd(), 0.5);
    pump(100);
    saveScreenshot(captureWindow(frame->view()), "looper_loop_editor", 1);

    // Closed by hand, the window is forgotten, and the button opens a new one.
    frame->Close(true);
    EXPECT_TRUE(pumpUntil([&] { return panel->waveWindow() == nullptr; }));
    clickChild(panel, panel->idOf(G::editLoop));
    ASSERT_NE(panel->waveWindow(), nullptr);
    EXPECT_TRUE(panel->waveWindow()->IsShown());
}

}  // namespace
}  // namespace quorel::test
