// The "OSC Server" window: its tree follows the server's address space, the settings it writes,
// and what it shows for the selected entry.

#include <gtest/gtest.h>
#include <wx/clipbrd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCServerWindow.h"
#include "gui/windows/OSCServerWindowRules.h"
#include "osc/OSCClient.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Checks the sort rule on plain strings, then follows one real window through the life of a small
// module tree. The modules sit in nested groups registered with the shared parameter pool; the
// server turns them into addresses, and the window's tree is read back as text. The window test is
// one long sequence: each step starts from the names, nodes and server state the previous one
// left, so steps can't be reordered freely. Switches and buttons are driven through the window's
// own event handling, and stored preferences are read back to confirm the writes.
TEST(OSCServerWindowRules, NodesGoInByteOrderAfterEqualTexts) {
    const std::vector<std::string> siblings = {"Zeta", "play"};
    EXPECT_EQ(oscNodeInsertPosition(siblings, "Beta"), 0u);
    // Bytes are compared, not letters: 'Z' is 0x5A and 'a' is 0x61, so "alpha" lands between
    // "Zeta" and "play".
    EXPECT_EQ(oscNodeInsertPosition(siblings, "alpha"), 1u);
    EXPECT_EQ(oscNodeInsertPosition(siblings, "zz"), 2u);
    // An equal text goes after its twins: both "Zeta" entries are passed and the result is 2, just
    // before "play".
    EXPECT_EQ(oscNodeInsertPosition({"Zeta", "Zeta", "play"}, "Zeta"), 2u);
    EXPECT_EQ(oscNodeInsertPosition({"Ze"}, "Zeta"), 1u);  // a prefix is the smaller
}

// A module with parameters of its own, registered with the pool as the editor registers it.
class Module : public UnknownDorvel {
public:
    // Parameter ids count up from 0 in the order of the names, so with {"Cutoff", "Resonance"}
    // getParameter(0) is Cutoff. Joining the group happens last, once the parameters exist, and
    // does not register the module with the pool; the caller does that separately.
    Module(const std::string& name, DorvelGroup* group, const std::vector<std::string>& parameterNames)
        : UnknownDorvel("com.example.Module") {
        applyName(name);
        int32_t id = 0;
        for (const std::string& parameterName : parameterNames) {
            parameters[id] = new Parameter(this, id, parameterName, 0, true, 0.0, 0.0, 1.0, 0.1, "", 3, 0, "");
            ++id;
        }
        if (group != nullptr) group->addDorvel(this);
    }
};

// Direct children only, in the order the tree shows them, which is what the order checks rely on.
std::vector<std::string> childTexts(wxTreeCtrl* tree, const wxTreeItemId& item) {
    std::vector<std::string> texts;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
        texts.push_back(tree->GetItemText(child).ToStdString());
    return texts;
}

// Returns an invalid item when no child has that text, so callers test the result with IsOk().
wxTreeItemId childNamed(wxTreeCtrl* tree, const wxTreeItemId& item, const std::string& text) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
        if (tree->GetItemText(child).ToStdString() == text) return child;
    return {};
}

class OSCServerWindowTest : public ::testing::Test {
protected:
    // As a member it is constructed before SetUp writes its settings and destroyed after TearDown
    // has ended the server and client.
    ScopedPreferences prefs;
    void SetUp() override {
        // Written before the test first asks for the server, which is expected to be running from
        // the start.
        writeConfigInt("OSC.server", 1);
        writeConfigInt("OSC.serverPortPlugin", 0);
        installOSCServices();
    }
    void TearDown() override {
        OSCServer::destroy();
        OSCClient::destroy();  // parameter changes made one
    }
    // ProcessEvent runs the handler before it returns, so a control's new value has to be set
    // before this call and the effects can be checked right after it.
    void command(OSCGUI& window, wxEventType type, int id) {
        wxCommandEvent event(type, id);
        window.GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(OSCServerWindowTest, TheTreeFollowsTheAddressSpace) {
    REQUIRE_DISPLAY();
    OSCServer* server = OSCServer::instance();
    ASSERT_TRUE(server->isRunning());
    ParameterPool* pool = ParameterPool::instance();
    // Lives on the stack, so it must be unregistered from the pool before the test returns. It is
    // given no name, and its children appear directly under the tree's root.
    DorvelGroup outer(nullptr);
    auto* synth = new DorvelGroup(&outer);
    synth->applyName("Synth");
    outer.addDorvel(synth);
    auto* filter = new Module("Filter 1", synth, {"Cutoff", "Resonance"});  // groups own their modules
    new Module("Zeta", &outer, {"Level"});
    pool->registerDorvel(&outer, false, true);

    auto* window = new OSCGUI(nullptr);
    window->Show();
    wxTreeCtrl* tree = window->getTree();
    const wxTreeItemId root = tree->GetRootItem();
    // Walks down one name at a time. Only the last name may be missing, since GetFirstChild needs
    // a valid item to start from.
    auto under = [&](const std::vector<std::string>& path) {
        wxTreeItemId item = root;
        for (const std::string& name : path) item = childNamed(tree, item, name);
        return item;
    };
    std::vector<std::string> top = childTexts(tree, root);
    // Reads top by reference, so assigning a fresh list to top is enough to update it. An absent
    // text gives top.size().
    auto position = [&](const std::string& text) { return std::find(top.begin(), top.end(), text) - top.begin(); };
    // Nodes go in byte order among the leaves: upper case before the built-in commands.
    EXPECT_LT(position("Synth"), position("Zeta"));
    EXPECT_LT(position("Zeta"), position("mediapool_load"));
    EXPECT_EQ(position("mediapool_load") + 1, position("mediapool_unload"));
    // The module is called "Filter 1"; its node carries an underscore in place of the space.
    ASSERT_TRUE(under({"Synth", "Filter_1"}).IsOk());
    std::vector<std::string> leaves = childTexts(tree, under({"Synth", "Filter_1"}));
    EXPECT_NE(std::find(leaves.begin(), leaves.end(), "Cutoff"), leaves.end());
    // "monitor" is not among the parameter names given to the module, yet it is a leaf beside
    // them.
    EXPECT_NE(std::find(leaves.begin(), leaves.end(), "monitor"), leaves.end());

    // A module added later goes in byte order among the nodes and leaves of its parent.
    pool->registerSource(new Module("Beta", &outer, {"Level"}));
    top = childTexts(tree, root);
    EXPECT_LT(position("Beta"), position("Synth"));
    EXPECT_LT(position("Synth"), position("Zeta"));

    tree->SelectItem(childNamed(tree, under({"Synth", "Filter_1"}), "Cutoff"));
    pump(50);
    EXPECT_EQ(window->getAddressText(), "/Synth/Filter_1/Cutoff");
    // A node's address ends in a slash, a leaf's does not.
    tree->SelectItem(under({"Synth", "Filter_1"}));
    pump(50);
    EXPECT_EQ(window->getAddressText(), "/Synth/Filter_1/");
    tree->SelectItem(childNamed(tree, root, "mediapool_load"));
    pump(50);
    EXPECT_EQ(window->getAddressText(), "/mediapool_load");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(window->getHelpText().ToStdString().rfind("Load a file into the MediaPool.", 0), 0u);
    // "Copy to Clipboard" puts the shown address there.
    clickChild(window, OSCGUI::idCopy);
    wxTextDataObject copied;
    ASSERT_TRUE(wxTheClipboard->Open());
    // EXPECT rather than ASSERT: a failed ASSERT would return at once and leave the clipboard
    // open.
    EXPECT_TRUE(wxTheClipboard->GetData(copied));
    wxTheClipboard->Close();
    EXPECT_EQ(copied.GetText(), "/mediapool_load");
    saveScreenshot(captureWindow(window), "osc-server-window", 1);

    // Renames and removals follow.
    filter->applyName("Filter 2");
    EXPECT_TRUE(under({"Synth", "Filter_2"}).IsOk());
    filter->getParameter(0)->setName("Cut");
    leaves = childTexts(tree, under({"Synth", "Filter_2"}));
    EXPECT_NE(std::find(leaves.begin(), leaves.end(), "Cut"), leaves.end());
    pool->unregisterDorvel(synth, true, true, true);
    EXPECT_FALSE(under({"Synth"}).IsOk());

    // Enable off leaves the root alone; on again brings every registered module back.
    window->getEnable()->SetValue(false);
    command(*window, wxEVT_CHECKBOX, OSCGUI::idEnable);
    EXPECT_TRUE(childTexts(tree, root).empty());
    EXPECT_FALSE(server->isRunning());
    window->getEnable()->SetValue(true);
    command(*window, wxEVT_CHECKBOX, OSCGUI::idEnable);
    EXPECT_TRUE(server->isRunning());
    EXPECT_TRUE(under({"Zeta"}).IsOk());
    EXPECT_TRUE(under({"Beta"}).IsOk());
    int32_t stored = 0;
    readConfigInt("OSC.server", &stored);
    EXPECT_EQ(stored, 1);

    // The port: not a number does nothing, the same number does nothing, another restarts.
    const uint16_t before = server->getPort();
    window->getPortField()->SetValue("90a0");
    clickChild(window, OSCGUI::idApply);
    EXPECT_EQ(server->getPort(), before);
    const int32_t port = freeLoopbackPort();
    window->getPortField()->SetValue(std::to_string(port));
    clickChild(window, OSCGUI::idApply);
    EXPECT_EQ(server->getPort(), port);
    window->getEveryInterface()->SetValue(true);
    command(*window, wxEVT_CHECKBOX, OSCGUI::idEveryInterface);
    readConfigInt("OSC.serverEveryInterface", &stored);
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(server->hasReceiveThread());

    // Done while the window still exists and before outer goes out of scope.
    pool->unregisterDorvel(&outer, true, false, true);
    // Destroying a top-level window is deferred, so the pump lets it go before TearDown ends the
    // server.
    window->Destroy();
    pump(50);
}

}  // namespace
}  // namespace quorel::test
