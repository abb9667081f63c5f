// The tree search strip on a small tree: Find Next's walk in tree order, case ignored, the
// wrap to the root, and Return and Ctrl+F as the button.

#include <gtest/gtest.h>
#include <wx/treectrl.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "gui/widgets/TextControls.h"
#include "gui/widgets/TreeSearcher.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

class TreeSearcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        frame = std::make_unique<TestFrame>(wxSize(300, 300), "tree search");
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
        const std::vector<wxString> expected = {"Delay", "Delay Line", "Delay"};
        for (const wxString& name : expected) {
            searcher->findNext();
            EXPECT_EQ(selected(), name) << text;
        }
    }
}

TEST_F(TreeSearcherTest, NoLaterMatchSelectsTheRootAndTheNextSearchCoversEverything) {
    tree->SelectItem(gain);
    search("gain");
    searcher->findNext();
    EXPECT_EQ(tree->GetSelection(), root);
    searcher->findNext();
    EXPECT_EQ(tree->GetSelection(), gain);
}

TEST_F(TreeSearcherTest, AnEmptyTextStepsThroughEveryItemAndOnFromTheRoot) {
    tree->SelectItem(root);
    search("");
    std::vector<wxString> walked;
    for (int i = 0; i < 7; ++i) {
        searcher->findNext();
        walked.push_back(selected());
    }
    EXPECT_EQ(walked, (std::vector<wxString>{"Audio", "Gain", "Delay", "MIDI", "Delay Line", "Root", "Audio"}));
    search("o");  // the root's own label matches too
    tree->SelectItem(root);
    searcher->findNext();
    EXPECT_EQ(selected(), "Audio") << "a search from the root moves on";
}

TEST_F(TreeSearcherTest, ReturnInTheFieldActsAsTheButton) {
    search("line");
    frame->frame()->Raise();
    searcher->getTextField()->SetFocus();
    pump(50);
    // Without a window manager nobody gives the frame the X keyboard focus: take it.
    GdkWindow* window = gtk_widget_get_window(frame->frame()->GetHandle());
    if (window == nullptr || std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no X window or no xdotool";
    const std::string focus = "xdotool windowfocus --sync " + std::to_string(gdk_x11_window_get_xid(window)) + " >/dev/null 2>&1";
    std::system(focus.c_str());
    searcher->getTextField()->SetFocus();
    pump(50);
    std::system("xdotool key x >/dev/null 2>&1");
    for (int i = 0; i < 20 && searcher->getTextField()->GetValue() != "linex"; ++i) pump(20);
    if (searcher->getTextField()->GetValue() != "linex") GTEST_SKIP() << "the X server did not deliver keys to the field";
    search("line");
    tree->SelectItem(root);
    std::system("xdotool key Return >/dev/null 2>&1");
    for (int i = 0; i < 20 && selected() != "Delay Line"; ++i) pump(20);
    EXPECT_EQ(selected(), "Delay Line");
    wxCommandEvent button(wxEVT_MENU, TreeSearcher::findNextId);
    searcher->GetEventHandler()->ProcessEvent(button);
    EXPECT_EQ(tree->GetSelection(), root);
}

}  // namespace
}  // namespace quorel::test
