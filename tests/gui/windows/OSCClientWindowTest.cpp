// The "OSC Client Config" window: rows for the client's servers, edits reaching the client on
// Apply, other windows following, and the client's switches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Preferences.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCClientWindow.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

std::vector<std::string> rowsOf(wxListCtrl* list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row) rows.push_back(list->GetItemText(row).ToStdString());
    return rows;
}

class OSCClientWindowTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    void SetUp() override { OSCClient::destroy(); }  // this test's client reads this test's list
    void TearDown() override { OSCClient::destroy(); }
    void command(wxWindow& window, wxEventType type, int id) {
        wxCommandEvent event(type, id);
        window.GetEventHandler()->ProcessEvent(event);
    }
    void select(OSCClientGUI& window, long row) {
        window.getList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        pump(20);
    }
};

TEST_F(OSCClientWindowTest, TheServerListIsEditedRowByRowAndEveryWindowFollows) {
    REQUIRE_DISPLAY();
    writeConfigString("OSC.servers", "1;Mixer;127.0.0.1;9000;3;Lights;127.0.0.1;9001;");
    OSCClient* client = OSCClient::instance();
    auto* window = new OSCClientGUI(nullptr);
    auto* other = new OSCClientGUI(nullptr);
    window->Show();
    other->Show();
    EXPECT_EQ(rowsOf(window->getList()), (std::vector<std::string>{"Mixer", "Lights"}));
    EXPECT_FALSE(window->getNameField()->IsEnabled());

    // A new row reaches the client only on Apply; a bad port is reported and changes nothing.
    clickChild(window, OSCClientGUI::idAdd);
    pump(20);
    EXPECT_EQ(window->getSelectedRow(), 2);
    EXPECT_EQ(window->getNameField()->GetValue(), "New OSC Server");
    EXPECT_EQ(window->getAddressField()->GetValue(), "127.0.0.1");
    EXPECT_EQ(window->getPortField()->GetValue(), "5000");
    EXPECT_EQ(client->getServerIds().size(), 2u);
    window->getNameField()->SetValue("Desk");
    window->getPortField()->SetValue("50a0");
    clickChild(window, OSCClientGUI::idApply);
    ASSERT_FALSE(shownMessages().empty());
    EXPECT_EQ(shownMessages().back(), "Desk\nPort is not a number");
    window->getPortField()->SetValue("5002");
    clickChild(window, OSCClientGUI::idApply);
    EXPECT_EQ(client->getServerIds(), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(rowsOf(other->getList()), (std::vector<std::string>{"Mixer", "Lights", "Desk"}));
    std::string stored;
    readConfigString("OSC.servers", &stored);
    EXPECT_EQ(stored, "1;Mixer;127.0.0.1;9000;3;Lights;127.0.0.1;9001;4;Desk;127.0.0.1;5002;");
    saveScreenshot(captureWindow(window), "osc-client-window", 1);

    // Edit: a field the stored list cannot hold is refused.
    select(*window, 0);
    EXPECT_EQ(window->getPortField()->GetValue(), "9000");
    window->getNameField()->SetValue("Mix;er");
    clickChild(window, OSCClientGUI::idApply);
    EXPECT_EQ(shownMessages().back(), "Mix;er\nInvalid fields, cannot edit OSC Server");
    window->getNameField()->SetValue("Main Mixer");
    clickChild(window, OSCClientGUI::idApply);
    EXPECT_EQ(rowsOf(other->getList()).front(), "Main Mixer");

    // Delete in the other window: both lists lose the row and the client the server.
    select(*other, 1);
    clickChild(other, OSCClientGUI::idDelete);
    EXPECT_EQ(client->getServerIds(), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(rowsOf(window->getList()), (std::vector<std::string>{"Main Mixer", "Desk"}));
    EXPECT_EQ(rowsOf(other->getList()), (std::vector<std::string>{"Main Mixer", "Desk"}));
    EXPECT_FALSE(other->getNameField()->IsEnabled());

    // The switches write their preferences and reach the client.
    auto* enable = dynamic_cast<CheckBox*>(window->FindWindow(OSCClientGUI::idEnable));
    ASSERT_NE(enable, nullptr);
    enable->SetValue(true);
    command(*window, wxEVT_CHECKBOX, OSCClientGUI::idEnable);
    EXPECT_TRUE(client->isEnabled());
    auto* onLoad = dynamic_cast<CheckBox*>(window->FindWindow(OSCClientGUI::idUpdateOnLoad));
    ASSERT_NE(onLoad, nullptr);
    onLoad->SetValue(true);
    command(*window, wxEVT_CHECKBOX, OSCClientGUI::idUpdateOnLoad);
    int32_t value = 0;
    readConfigInt("OSC.updateOnLoad", &value);
    EXPECT_EQ(value, 1);
    readConfigInt("OSC.client", &value);
    EXPECT_EQ(value, 1);

    window->Destroy();
    other->Destroy();
    pump(50);
}

}  // namespace
}  // namespace quorel::test
