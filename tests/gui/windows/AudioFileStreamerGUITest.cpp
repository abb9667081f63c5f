// The Audio File Player's panel under Xvfb on real WAV files: the time texts, drops, the
// transport, the slider's preview and seek, notices from the player, and a screenshot.

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Preferences.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/AudioFileStreamerGUI.h"
#include "modules/files/AudioFileStreamer.h"
#include "tests/gui/windows/FilePanelSupport.h"

namespace quorel::test {
namespace {

using P = AudioFileStreamer;
using G = AudioFileStreamerGUI;

TEST(AudioFileStreamerPanelTest, TimesAreHoursMinutesAndSecondsOfAtLeastTwoDigits) {
    struct Case {
        uint64_t seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "00:00:00"}, Case{3723, "01:02:03"}, Case{3599, "00:59:59"},
                          Case{25 * 3600 + 61, "25:01:01"}, Case{100 * 3600, "100:00:00"}})
        EXPECT_EQ(formatPlayTime(c.seconds), c.text) << c.seconds;
}

class AudioFileStreamerGUITest : public FilePanelTest<AudioFileStreamer, AudioFileStreamerGUI> {
protected:
    AudioFileStreamerGUITest() : FilePanelTest("com.quorel.AudioFileInput_2") {}

    // A mono 16-bit file of `frames` frames at `rate`.
    std::string wavFile(const std::string& name, size_t frames, uint32_t rate) {
        const std::string path = file(name);
        writeBytes(path, wav16(std::vector<int16_t>(frames, 1000), {}, rate));
        return path;
    }
    void press(G::Control which, wxEventType type = wxEVT_BUTTON) {
        wxCommandEvent event(type, panel->idOf(which));
        event.SetEventObject(panel->control(which));
        panel->onTransport(event);
    }
    void scroll(wxEventType type, int value) {
        auto* slider = static_cast<Slider*>(panel->control(G::position));
        slider->SetValue(value);
        wxScrollEvent event(type, panel->idOf(G::position), value);
        event.SetEventObject(slider);
        panel->onSliderScroll(event);
    }
    void slide(int value) {
        auto* slider = static_cast<Slider*>(panel->control(G::position));
        slider->SetValue(value);
        wxCommandEvent event(wxEVT_SLIDER, panel->idOf(G::position));
        event.SetEventObject(slider);
        panel->onSliderUpdated(event);
    }
    wxString label(G::Control which) const { return panel->control(which)->GetLabel(); }

    P*& player = module;
};

TEST_F(AudioFileStreamerGUITest, DropsLoadTheFirstFileAndTheTransportFollows) {
    EXPECT_EQ(panel->idOf(G::loopMode) - panel->idOf(G::begin), 7);
    EXPECT_EQ(label(G::fileName), "No file loaded");
    EXPECT_EQ(label(G::time), "00:00:00 / 00:00:00");
    window->onGuiIdle(20.0);
    for (G::Control c : {G::begin, G::stop, G::play, G::position})
        EXPECT_FALSE(panel->control(c)->IsEnabled()) << c << ": no file yet";
    EXPECT_TRUE(panel->control(G::open)->IsEnabled());
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::loopMode)), player->getParameter(P::idLoopMode));
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::play)), nullptr);

    // Of two dropped files only the first is loaded: 3 seconds and a half at 8 kHz.
    const std::string first = wavFile("first.wav", 28000, 8000);
    const std::string second = wavFile("second.wav", 800, 8000);
    EXPECT_TRUE(panel->dropFiles({first, second}));
    ASSERT_NE(player->getFile(), nullptr);
    EXPECT_EQ(player->getParameter(P::idAudioFile)->getStringValue(), first);
    EXPECT_EQ(label(G::fileName), "File: first.wav");
    EXPECT_EQ(label(G::time), "00:00:00 / 00:00:03");
    window->onGuiIdle(20.0);
    window->onGuiIdle(20.0);
    EXPECT_TRUE(panel->control(G::play)->IsEnabled());
    EXPECT_FALSE(panel->control(G::stop)->IsEnabled());

    press(G::play);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(panel->control(G::play)->IsEnabled());
    EXPECT_TRUE(panel->control(G::stop)->IsEnabled());
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Playing");
    press(G::stop);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(panel->control(G::play)->IsEnabled());
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Stopped");

    // Dragging the thumb previews the time only; the release seeks.
    scroll(wxEVT_SCROLL_THUMBTRACK, 500);
    EXPECT_EQ(label(G::time), "00:00:01 / 00:00:03");
    EXPECT_EQ(player->getPosition(), 0u);
    scroll(wxEVT_SCROLL_THUMBRELEASE, 500);
    EXPECT_EQ(player->getPosition(), 14000u);
    // A slider update the user made seeks; Begin rewinds and puts the slider back.
    slide(250);
    EXPECT_EQ(player->getPosition(), 7000u);
    press(G::begin);
    EXPECT_EQ(player->getPosition(), 0u);
    EXPECT_EQ(static_cast<Slider*>(panel->control(G::position))->GetValue(), 0);

    // While playing the time follows about once a second, in whole seconds of the file.
    window->onGuiIdle(20.0);
    press(G::play);
    player->seek(7999);
    window->onGuiIdle(960.0);
    EXPECT_EQ(label(G::time), "00:00:00 / 00:00:03");
    player->seek(8000);
    window->onGuiIdle(500.0);
    EXPECT_EQ(label(G::time), "00:00:00 / 00:00:03") << "not before the second is up";
    window->onGuiIdle(500.0);
    EXPECT_EQ(label(G::time), "00:00:01 / 00:00:03");
    EXPECT_EQ(static_cast<Slider*>(panel->control(G::position))->GetValue(), 285);
    press(G::stop);

    press(G::loopMode, wxEVT_CHECKBOX);
    static_cast<CheckBox*>(panel->control(G::loopMode))->SetValue(true);
    press(G::loopMode, wxEVT_CHECKBOX);
    bool looping = false;
    player->getParameter(P::idLoopMode)->getValue(looping);
    EXPECT_TRUE(looping);
    pump(50);
    saveScreenshot(captureWindow(window), "audio_file_player_panel", 1);
}

TEST_F(AudioFileStreamerGUITest, NoticesFromThePlayerRefreshThePanel) {
    const std::string path = wavFile("one.wav", 44100 * 2, 44100);
    panel->openChosenFile(path);
    ASSERT_NE(player->getFile(), nullptr);
    std::string folder;
    readConfigString("Application.audioDir", &folder);
    EXPECT_EQ(folder, std::filesystem::path(path).parent_path().string());
    window->onGuiIdle(20.0);  // takes the new file's notice: the time starts at 0
    player->seek(44100);
    press(G::play);
    window->onGuiIdle(1000.0);
    EXPECT_EQ(label(G::time), "00:00:01 / 00:00:02");

    // Play switched off elsewhere, loop mode set elsewhere.
    player->setParameterValue(player->getParameter(P::idPlay), false);
    player->setParameterValue(player->getParameter(P::idLoopMode), true);
    panel->updateParameters({P::idPlay, P::idLoopMode});
    EXPECT_TRUE(panel->control(G::play)->IsEnabled());
    EXPECT_FALSE(panel->control(G::stop)->IsEnabled());
    EXPECT_TRUE(static_cast<CheckBox*>(panel->control(G::loopMode))->GetValue());

    // The file taken away: the name goes, and the next tick resets the time and the transport.
    player->setParameterValue(player->getParameter(P::idAudioFile), std::string());
    panel->updateParameters({P::idAudioFile});
    EXPECT_EQ(label(G::fileName), "No file loaded");
    window->onGuiIdle(20.0);
    window->onGuiIdle(20.0);
    if (player->getFile() == nullptr) {
        EXPECT_EQ(label(G::time), "00:00:00 / 00:00:00");
        EXPECT_FALSE(panel->control(G::play)->IsEnabled());
    }

    // A window opened on a player holding a file shows it at once.
    player->closeUI();
    player->setParameterValue(player->getParameter(P::idAudioFile), path);
    player->handleCommand("AFS_setAudioFile", "");
    ASSERT_NE(player->getFile(), nullptr);
    player->openUI(nullptr);
    window = dynamic_cast<ModuleWindow*>(player->getWindowGUI());
    ASSERT_NE(window, nullptr);
    panel = dynamic_cast<G*>(window->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(label(G::fileName), "File: one.wav");
    EXPECT_EQ(label(G::time), "00:00:00 / 00:00:02");
}

}  // namespace
}  // namespace quorel::test
