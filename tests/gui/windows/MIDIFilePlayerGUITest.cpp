// The MIDI File Player's panel under Xvfb: transport buttons, speed field and slider, file choice,
// drops of MIDI files, and a screenshot for review.

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>

#include <cmath>
#include <iostream>
#include <string>

#include "core/Skin.h"
#include "core/SyncSource.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MIDIFilePlayerGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "media/MIDIFileWriter.h"
#include "media/MediaPool.h"
#include "modules/midi/MIDIFilePlayer.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

using P = MIDIFilePlayer;
using G = MIDIFilePlayerGUI;

class MIDIFilePlayerGUITest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpModuleWindows();
        MediaPool::destroy();
        MediaPool::instance()->buildFileFilters();
        player = dynamic_cast<P*>(bench.make("com.quorel.MIDIFilePlayer_1"));
        ASSERT_NE(player, nullptr);
        player->openUI(nullptr);
        window = dynamic_cast<ModuleWindow*>(player->getWindowGUI());
        ASSERT_NE(window, nullptr);
        panel = dynamic_cast<G*>(window->panel());
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        if (player != nullptr) player->closeUI();
        MediaPool::destroy();
    }
    std::string midiFile(const std::string& name, double length) {
        MIDIEvent on;
        on.status = 0x90;
        on.data1 = 60;
        on.data2 = 100;
        MIDIEvent off = on;
        off.data2 = 0;
        const std::string path = folder.file(name);
        EXPECT_TRUE(writeMIDIFile(path, {{0.0, on}, {length, off}}, {{0.0, MIDIFileSyncEntry{}}}, 1));
        return path;
    }
    // A button is clicked with the pointer; other controls get their event.
    void press(G::Control which, wxEventType type = wxEVT_BUTTON) {
        if (type == wxEVT_BUTTON) {
            pointerClick(panel->control(which));
            return;
        }
        wxCommandEvent event(type, panel->idOf(which));
        event.SetEventObject(panel->control(which));
        panel->onControl(event);
    }
    void typeSpeed(const std::string& text) {
        static_cast<TextBox*>(panel->control(G::speedText))->ChangeValue(wxString::FromUTF8(text));
        press(G::speedText, wxEVT_TEXT_ENTER);
    }

    ModuleBench bench;
    TempFolder folder;
    P* player = nullptr;
    ModuleWindow* window = nullptr;
    G* panel = nullptr;
};

TEST_F(MIDIFilePlayerGUITest, DropsChooseAndTheTransportPlays) {
    EXPECT_EQ(panel->idOf(G::reset) - panel->idOf(G::home), 11);
    window->onGuiIdle(20.0);
    EXPECT_FALSE(panel->control(G::play)->IsEnabled());  // no file yet
    EXPECT_FALSE(panel->control(G::position)->IsEnabled());
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::loopMode)), player->getParameter(P::idLoopMode));
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::speedSlider)), nullptr);

    // Two files dropped together: both load, and Intro.MID comes first in byte order.
    const std::string song = midiFile("song.mid", 8.0);
    const std::string intro = midiFile("Intro.MID", 16.0);
    EXPECT_TRUE(panel->dropFiles({song, intro}));
    auto* choice = static_cast<Choice*>(panel->control(G::fileChoice));
    EXPECT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetStringSelection().utf8_string(), MediaPool::instance()->getUniqueName(intro));
    ASSERT_TRUE(player->hasFile());
    EXPECT_EQ(player->getInfoText(), "trks:1 bpm:120.00 4/4 ppq:0.00/16.00");
    // A file the pool already holds is not chosen again.
    choice->SetSelection(2);
    press(G::fileChoice, wxEVT_CHOICE);
    EXPECT_EQ(player->getInfoText(), "trks:1 bpm:120.00 4/4 ppq:0.00/8.00");
    EXPECT_TRUE(panel->dropFiles({intro}));
    EXPECT_EQ(choice->GetSelection(), 2);

    window->onGuiIdle(20.0);
    EXPECT_TRUE(panel->control(G::play)->IsEnabled());
    EXPECT_FALSE(panel->control(G::stop)->IsEnabled());
    press(G::play);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(panel->control(G::play)->IsEnabled());
    EXPECT_TRUE(panel->control(G::stop)->IsEnabled());
    press(G::stop);
    EXPECT_FALSE(player->isPlaying());
    press(G::home);
    EXPECT_EQ(player->getPosition(), 0.0);

    // The speed field takes numbers in the user range only.
    const wxString before = static_cast<TextBox*>(panel->control(G::speedText))->GetValue();
    typeSpeed("40");
    EXPECT_EQ(static_cast<TextBox*>(panel->control(G::speedText))->GetValue(), before);
    typeSpeed("2.5");
    double speed = 0.0;
    player->getParameter(P::idSpeed)->getValue(speed);
    EXPECT_DOUBLE_EQ(speed, 2.5);
    EXPECT_EQ(static_cast<Slider*>(panel->control(G::speedSlider))->GetValue(),
              static_cast<int>(player->getParameter(P::idSpeed)->toNormalized() * 255.0));

    // The position slider seeks.
    auto* position = static_cast<Slider*>(panel->control(G::position));
    position->SetValue(500);
    press(G::position, wxEVT_SLIDER);
    EXPECT_NEAR(player->getPosition(), 4.0, 1e-6);  // song.mid is chosen: 8 quarter notes

    pump(100);
    // The transport images are our own GIFs: the play button shows its green triangle.
    const wxImage playFace = captureWindow(panel->control(G::play));
    ASSERT_TRUE(playFace.IsOk());
    bool green = false;
    for (int x = 0; x < playFace.GetWidth(); ++x)
        for (int y = 0; y < playFace.GetHeight(); ++y)
            green = green || pixelAt(playFace, x, y) == Rgb{0x1E, 0x8C, 0x3C};
    EXPECT_TRUE(green);
    const std::string shot = saveScreenshot(captureWindow(window), "midi_file_player_panel", 2);
    std::cout << "screenshot: " << shot << "\n";
}


// The summary and the slider follow playback on the tick, about once a second; followed by a
// sync source the position slider's seek is ignored.
TEST_F(MIDIFilePlayerGUITest, FollowsPlaybackOnTheTickAndIgnoresSeeksWhileSynced) {
    const std::string song = midiFile("long.mid", 64.0);
    ASSERT_TRUE(panel->dropFiles({song}));
    window->onGuiIdle(20.0);
    press(G::play);
    for (int k = 0; k < 100; ++k) player->broadcastSyncInfo();  // 100 blocks: 0.145 quarter notes at 64 samples
    const wxString before = static_cast<wxStaticText*>(panel->control(G::info))->GetLabel();
    window->onGuiIdle(500.0);
    EXPECT_EQ(static_cast<wxStaticText*>(panel->control(G::info))->GetLabel(), before);
    window->onGuiIdle(500.0);
    EXPECT_NE(static_cast<wxStaticText*>(panel->control(G::info))->GetLabel(), before);

    struct Source : SyncSource {
        std::string getSyncSourceUID() override { return "UID_source"; }
    } source;
    player->setSyncSource(&source);
    const double position = player->getPosition();
    auto* slider = static_cast<Slider*>(panel->control(G::position));
    slider->SetValue(500);
    press(G::position, wxEVT_SLIDER);
    EXPECT_EQ(player->getPosition(), position);
    player->setSyncSource(nullptr);
}

}  // namespace
}  // namespace quorel::test
