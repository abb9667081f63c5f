// The tree search strip on a small tree: Find Next's walk in tree order, case ignored, the
// wrap to the root, and Return and Ctrl+F as the button.

#include <gtest/gtest.h>
#include <wx/treectrl.h>
#include <wx/accel.h>

#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/widgets/TreeSearcher.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

// Runs the search strip against a six-item tree and checks which item ends up selected. SetUp
// builds the tree first and hands it to the searcher; the tests then set a text, choose a starting
// item and step with findNext(), a key command or a click. The selection is the search position,
// so each step continues from the one before.
class TreeSearcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display the test is skipped here and its body does not run, so the pointers
        // below may stay null.
        REQUIRE_DISPLAY();
        frame = std::make_unique<TestFrame>(wxSize(300, 300), "tree search");
        // The panel owns the tree and the searcher and deletes them with the frame, which is why
        // they are plain pointers.
        tree = new wxTreeCtrl(frame->panel(), wxID_ANY, wxPoint(0, 40), wxSize(300, 250));
        root = tree->AddRoot("Root");
        audio = tree->AppendItem(root, "Audio");
        gain = tree->AppendItem(audio, "Gain");
        delay = tree->AppendItem(audio, "Delay");
        midi = tree->AppendItem(root, "MIDI");
        delayLine = tree->AppendItem(midi, "Delay Line");
        searcher = new TreeSearcher(frame->panel(), tree);
        pump(20);
    }
    void search(const char* text) { searcher->getTextField()->SetValue(text); }
    wxString selected() const { return tree->GetItemText(tree->GetSelection()); }

    std::unique_ptr<TestFrame> frame;
    wxTreeCtrl* tree = nullptr;
    TreeSearcher* searcher = nullptr;
    wxTreeItemId root, audio, gain, delay, midi, delayLine;
};

TEST_F(TreeSearcherTest, FindNextWalksInTreeOrderAndRestartsAtTheRoot) {
    for (const char* text : {"del", "DEL"}) {
        // Nothing selected counts as the root.
        if (tree->GetSelection().IsOk()) tree->SelectItem(root);
        search(text);
        // The third step finds nothing after "Delay Line", wraps, and arrives at the first match
        // again within the same call.
        const std::vector<wxString> expected = {"Delay", "Delay Line", "Delay"};
        for (const wxString& name : expected) {
            searcher->findNext();
            EXPECT_EQ(selected(), name) << text;
        }
    }
}

TEST_F(TreeSearcherTest, NoLaterMatchSelectsTheRootAndTheNextSearchCoversEverything) {
    // No item after Gain contains "gain", so the first step stops at the root although its label
    // does not match. The second starts there and finds Gain.
    tree->SelectItem(gain);
    search("gain");
    searcher->findNext();
    EXPECT_EQ(tree->GetSelection(), root);
    searcher->findNext();
    EXPECT_EQ(tree->GetSelection(), gain);
}

TEST_F(TreeSearcherTest, AnEmptyTextStepsThroughEveryItemAndOnFromTheRoot) {
    tree->SelectItem(root);
    // An empty text is contained in any label, so each call moves on by one item.
    search("");
    std::vector<wxString> walked;
    for (int i = 0; i < 7; ++i) {
        searcher->findNext();
        walked.push_back(selected());
    }
    // Five steps reach the last item, the sixth wraps to the root and the seventh starts over.
    EXPECT_EQ(walked, (std::vector<wxString>{"Audio", "Gain", "Delay", "MIDI", "Delay Line", "Root", "Audio"}));
    search("o");  // the root's own label matches too
    tree->SelectItem(root);
    searcher->findNext();
    EXPECT_EQ(selected(), "Audio") << "a search from the root moves on";
}

TEST_F(TreeSearcherTest, ReturnAndCtrlFActAsTheButton) {
    // Xvfb without a window manager hands no keyboard focus to test frames, so the strip's own
    // accelerator table is asked which command a key stands for.
    const wxAcceleratorTable* keys = searcher->GetAcceleratorTable();
    ASSERT_NE(keys, nullptr);
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    wxKeyEvent find(wxEVT_KEY_DOWN);
    find.m_keyCode = 'F';
    find.SetControlDown(true);
    wxKeyEvent plain(wxEVT_KEY_DOWN);
    plain.m_keyCode = 'F';
    EXPECT_EQ(keys->GetCommand(enter), TreeSearcher::findNextId);
    EXPECT_EQ(keys->GetCommand(find), TreeSearcher::findNextId);
    // Without Ctrl the letter maps to no command, so an F can still be typed into the text field.
    EXPECT_EQ(keys->GetCommand(plain), -1);

    search("line");
    tree->SelectItem(root);
    // Sends the menu event that wxWidgets would raise for the accelerator, with the id looked up
    // from the table.
    wxCommandEvent command(wxEVT_MENU, keys->GetCommand(enter));
    searcher->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(selected(), "Delay Line");
    // Moves the selection back before the only "line" match, so the click has something to find.
    tree->SelectItem(gain);
    QButton* button = searcher->getFindButton();
    click(button, button->GetClientSize().x / 2, button->GetClientSize().y / 2);
    pump(20);
    EXPECT_EQ(selected(), "Delay Line") << "a click on the button searches on";
}

}  // namespace
}  // namespace quorel::test
