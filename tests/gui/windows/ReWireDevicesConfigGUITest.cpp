// The "ReWire Devices" window over the tests' own ReWire library: the list of offered devices,
// selecting, applying the fields, and hiding on close.

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ReWireDevicesConfigGUI.h"
#include "tests/devices/ReWireTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Reads one setting of the device "Synth". The fallback of -99 comes back when nothing is stored
// under the key, which lets a test tell "not written" from a stored 0.
int32_t stored(const char* setting, int32_t fallback = -99) {
    int32_t value = fallback;
    readConfigInt(reWireDeviceKey("Synth", setting), &value);
    return value;
}

TEST(ReWireDevicesConfigGUITest, ListsTheOfferedDevicesAndWritesTheirSettings) {
    REQUIRE_DISPLAY();
    ScopedPreferences preferences;
    rewire::TestLibrary library;
    library.addDevice("Synth", 2, 8);
    library.addDevice("Quorel Dorvel Device", 2, 8);
    library.addDevice("Drum Machine", 16, 8);
    // The devices are added before init(), so that the manager finds them when the window asks for
    // its list.
    ReWireManager::instance()->init();

    auto* window = new ReWireDevicesConfigGUI(nullptr, wxDefaultPosition, wxSize(300, 400));
    EXPECT_FALSE(window->IsShown()) << "made hidden";
    window->toggle();
    EXPECT_TRUE(window->IsShown());
    wxListCtrl* list = window->getList();
    // Rows keep the order of adding with the second device left out, so "Drum Machine", added
    // third, is row 1.
    ASSERT_EQ(list->GetItemCount(), 2) << "its own device is not offered";
    EXPECT_EQ(list->GetItemText(0), "Synth");
    EXPECT_EQ(list->GetItemText(1), "Drum Machine");
    EXPECT_FALSE(window->getAudioField()->IsEnabled());

    window->apply();  // nothing selected: nothing written
    EXPECT_EQ(stored(pref::reWireDeviceAudioChannels), -99);

    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Events are pumped so that the window has taken in the selection before its row and fields
    // are read.
    pump(20);
    ASSERT_EQ(window->getSelectedRow(), 0);
    EXPECT_TRUE(window->getAudioField()->IsEnabled());
    EXPECT_EQ(window->getAudioField()->GetValue(), "2");
    EXPECT_EQ(window->getMIDIField()->GetValue(), "2");
    EXPECT_TRUE(window->getAutoLaunchBox()->GetValue());
    pump(50);
    saveScreenshot(captureWindow(window), "rewire_devices_window", 2);

    struct Case {
        const char* audio;
        const char* midi;
        int32_t storedAudio, storedMIDI;
    } cases[] = {{"5", "300", 2, 0}, {"abc", "-3", 2, 0}, {"1", "16", 1, 16}, {"0", "12x", 2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.audio) + " " + c.midi);
        window->getAudioField()->SetValue(c.audio);
        window->getMIDIField()->SetValue(c.midi);
        window->getAutoLaunchBox()->SetValue(false);
        // Filling the fields stores nothing by itself; apply() writes all three settings and puts
        // the corrected audio number back into its field.
        window->apply();
        EXPECT_EQ(stored(pref::reWireDeviceAudioChannels), c.storedAudio);
        EXPECT_EQ(stored(pref::reWireDeviceMIDIChannels), c.storedMIDI);
        EXPECT_EQ(stored(pref::reWireDeviceAutoLaunch), 0);
        EXPECT_EQ(window->getAudioField()->GetValue(), wxString::Format("%d", c.storedAudio));
    }

    // With the row deselected the window goes back to having no device: row -1, a 0 in the audio
    // field and Apply disabled.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    pump(20);
    EXPECT_EQ(window->getSelectedRow(), -1);
    EXPECT_EQ(window->getAudioField()->GetValue(), "0");
    EXPECT_FALSE(window->getApplyButton()->IsEnabled());

    // Taken before closing, to check that the window comes back where it was.
    const wxPoint placed = window->GetPosition();
    window->Close();
    pump(20);
    EXPECT_FALSE(window->IsShown()) << "hidden, not destroyed";
    window->toggle();
    EXPECT_EQ(window->GetPosition(), placed);
    // Closing only hides the window, so the test must destroy it; the pump afterwards lets a
    // delayed deletion happen before the test ends.
    window->Destroy();
    pump(20);
}

}  // namespace
}  // namespace quorel::test
