// The parameter context actions and the parameter links dialog, on real gain modules.

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cmath>
#include <vector>

#include "core/ParameterPool.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterLinksDialog.h"
#include "gui/windows/ParameterActions.h"
#include "modules/audio/Gain.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"

namespace quorel::test {
namespace {

// Runs the context actions the way a control does, through a listener and a parameter id, and
// checks the value, the returned slider position and the pool's links. Id 1 leads to the amplitude
// of the middle module, which gives it room for a link in and a link out; an id that isn't
// registered stands for a control without a parameter. Modal dialogs are driven by a callback
// registered before the action that opens them. The link pool is shared beyond a single test, so
// the teardown empties it.
struct ActionsFixture : ::testing::Test {
    ModuleBench bench;
    TestListener listener;
    Dorvel* a = nullptr;
    Dorvel* b = nullptr;
    Dorvel* c = nullptr;
    ParameterPool* pool = ParameterPool::instance();

    void SetUp() override {
        a = bench.make("com.quorel.Gain");
        b = bench.make("com.quorel.Gain");
        c = bench.make("com.quorel.Gain");
        a->applyName("Gain A");
        b->applyName("Gain B");
        c->applyName("Gain C");
        listener.parameters = {{1, amplitude(b)}};
    }
    void TearDown() override {
        // Walks a copy, since unlinking changes the list the pool holds.
        for (const ParameterLink& link : std::vector<ParameterLink>(pool->getLinkList()))
            pool->unlinkParameters(link.first, link.second, nullptr);
    }
    static Parameter* amplitude(Dorvel* module) { return module->getParameter(Gain::idAmplitude); }
    static double valueOf(Parameter* parameter) {
        double value = 0;
        parameter->getValue(value);
        return value;
    }
    // Runs "Set value" typing the text; the action's result.
    double typeValue(const std::string& text) {
        // Registered first, because changeParameterValue doesn't return until its dialog has
        // closed.
        whenModalShown([text](wxWindow* dialog) {
            auto* entry = static_cast<TextEntryDialog*>(dialog);
            pump(20);
            saveScreenshot(captureWindow(dialog), "change-value-dialog", 1);
            entry->entryField()->SetValue(wxString::FromUTF8(text));
            // Hands the dialog an OK event directly, so its own handler decides whether the text
            // is acceptable.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            entry->GetEventHandler()->ProcessEvent(ok);
            // Text the dialog refuses leaves it open. Cancelling here ends the modal loop; without
            // it the test would hang on input such as "loud".
            if (entry->IsModal()) entry->EndModal(wxID_CANCEL);
        });
        return changeParameterValue(&listener, 1);
    }
};

TEST_F(ActionsFixture, GainCurveBoundsInDecibels) {
    Parameter* gain = amplitude(b);
    struct Case {
        double value, min, max, entry;
        bool accepted;
        double result;
    };
    // The square root of 10, as 10 dB is a factor of 10^(10/20).
    const double max = 3.1622776601683795;  // +10 dB
    // Entries are in decibels and results are linear factors, 10^(dB/20): an entry of 0 gives 1.0
    // and 10 gives about 3.162. The factor for -9999 dB is 10^-499.95, too small for a double, so
    // the expected result there is 0. An entry of 10.5 would be about 3.35, above the upper end.
    const Case cases[] = {
        {1.0, 0.0, max, -9999.0, true, std::pow(10.0, -9999.0 * 0.05)},  // a lower end of 0: -9999 dB
        {1.0, 0.0, max, -10000.0, false, 0},
        {1.0, 0.0, max, 10.0, true, std::pow(10.0, 0.5)},
        {1.0, 0.0, max, 10.5, false, 0},
        {2.0, 0.0, max, 0.0, true, 1.0},
        {1.0, 0.5, max, -7.0, false, 0},  // below 20 log10(0.5) = -6.02 dB
    };
    for (const Case& c : cases) {
        gain->setUserMin(c.min);
        gain->setValue(c.value);
        double value = -1;
        // The second argument is the value on show in decibels, against which the entry is
        // compared. It is 0 for a gain of 1.0 and about 6.02 for 2.0, which is why 0 is a real
        // change in the case starting from 2.0.
        EXPECT_EQ(valueForEntry(*gain, shownParameterValue(*gain), c.entry, value), c.accepted) << c.entry;
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(value, c.result) << c.entry;
        }
    }
    // Takes back the lower end of 0.5 left by the last case.
    gain->setUserMin(0.0);
    gain->setValue(1.0);
    double value = -1;
    EXPECT_EQ(shownParameterValue(*gain), 0.0);
    EXPECT_FALSE(valueForEntry(*gain, 0.0, 0.0, value)) << "the shown value itself changes nothing";
}

TEST_F(ActionsFixture, ResetToDefault) {
    Parameter* gain = amplitude(b);
    gain->setDefaultText("0.5");
    gain->setValue(2.0);
    const double position = resetParameterToDefault(&listener, 1);
    EXPECT_DOUBLE_EQ(valueOf(gain), 0.5);
    // The action returns the new normalized position, which a control can use for its thumb, and
    // not the value 0.5 itself.
    EXPECT_DOUBLE_EQ(position, gain->toNormalized());
    // A default that is no number, or lies outside the range as 4.0 does above about 3.16, is
    // refused as a whole: the value stays at 2.0 and is not clamped.
    for (const char* text : {"loud", "", "4.0", "-1"}) {
        gain->setDefaultText(text);
        gain->setValue(2.0);
        EXPECT_EQ(resetParameterToDefault(&listener, 1), noParameterChange) << text;
        EXPECT_DOUBLE_EQ(valueOf(gain), 2.0) << text;
    }
    EXPECT_EQ(resetParameterToDefault(&listener, 99), noParameterChange) << "no parameter behind the id";
    EXPECT_EQ(resetParameterToDefault(nullptr, 1), noParameterChange);
}

TEST_F(ActionsFixture, SetValueThroughTheDialog) {
    REQUIRE_DISPLAY();
    Parameter* gain = amplitude(b);
    gain->setValue(2.0);
    // 0 dB is a factor of 1.0, down from the 2.0 set above.
    const double position = typeValue("0");
    EXPECT_DOUBLE_EQ(position, gain->toNormalized());
    EXPECT_DOUBLE_EQ(valueOf(gain), 1.0);
    EXPECT_EQ(typeValue("11"), noParameterChange) << "above +10 dB";
    // The first entry already left the gain at 0 dB, so typing 0 again reports no change, although
    // the same text was accepted before.
    EXPECT_EQ(typeValue("0"), noParameterChange) << "the shown value";
    EXPECT_EQ(typeValue("loud"), noParameterChange) << "not a number: the dialog stays, then Cancel";
    EXPECT_DOUBLE_EQ(valueOf(gain), 1.0);
    // No callback waits for a dialog here, so the action has to return without showing one.
    EXPECT_EQ(changeParameterValue(&listener, 99), noParameterChange);
}

TEST_F(ActionsFixture, RemoveLinksToAndFrom) {
    ASSERT_TRUE(pool->linkParameters(amplitude(a), amplitude(b), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(amplitude(b), amplitude(c), nullptr, true));
    // The links form a chain from A to B to C. Removing those that lead to B takes out the first
    // and must leave the second.
    removeParameterLinksTo(&listener, 1);
    ASSERT_EQ(pool->getLinkList().size(), 1u);
    EXPECT_EQ(pool->getLinkList()[0], (ParameterLink{amplitude(b), amplitude(c)}));
    // Restores the first link, so that the opposite action again has one link to remove and one to
    // spare.
    ASSERT_TRUE(pool->linkParameters(amplitude(a), amplitude(b), nullptr, true));
    removeParameterLinksFrom(&listener, 1);
    ASSERT_EQ(pool->getLinkList().size(), 1u);
    EXPECT_EQ(pool->getLinkList()[0], (ParameterLink{amplitude(a), amplitude(b)}));
    removeParameterLinksFrom(&listener, 99);
    EXPECT_EQ(pool->getLinkList().size(), 1u);
}

TEST_F(ActionsFixture, LinksDialogRowsKeepTheirLinks) {
    REQUIRE_DISPLAY();
    manageParameterLinks(&listener, 1);  // no links: no dialog (a modal one would never end here)
    ASSERT_TRUE(pool->linkParameters(amplitude(a), amplitude(b), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(amplitude(b), amplitude(c), nullptr, true));
    // A fourth module gives B two incoming links and one outgoing, so the dialog has a middle row
    // to remove.
    Dorvel* d = bench.make("com.quorel.Gain");
    d->applyName("Gain D");
    ASSERT_TRUE(pool->linkParameters(amplitude(d), amplitude(b), nullptr, true));
    std::vector<ParameterLink> links;
    // Collects links in both directions, hence three.
    pool->getLinks(amplitude(b), links);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(linkRowText(links[0]), "Gain A.Amplitude->Gain B.Amplitude");

    ParameterLinksManagementDialog dialog(nullptr, links);
    wxListCtrl* list = dialog.linkList();
    wxWindow* remove = dialog.FindWindow(ParameterLinksManagementDialog::removeId);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_FALSE(remove->IsEnabled());
    EXPECT_GE(dialog.GetPosition().y, 50);
    auto select = [&](long row) { list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); };
    // Sends the event straight to the dialog, past the button's enabled state. The last click
    // below therefore tests that the handler itself copes with no selection.
    auto clickRemove = [&] {
        wxCommandEvent event(wxEVT_BUTTON, ParameterLinksManagementDialog::removeId);
        dialog.GetEventHandler()->ProcessEvent(event);
    };
    // Removing the middle row moves the third up to row 1. The next removal succeeds only if rows
    // and links stay paired; an index into the original list would point at the link already gone.
    select(1);
    EXPECT_TRUE(remove->IsEnabled());
    clickRemove();
    EXPECT_EQ(pool->getLinkList().size(), 2u);
    EXPECT_EQ(list->GetItemCount(), 2);
    select(1);  // now the third link's row
    clickRemove();
    ASSERT_EQ(pool->getLinkList().size(), 1u);
    // The local vector still holds the three original links, so its first entry can be compared
    // with the survivor.
    EXPECT_EQ(pool->getLinkList()[0], links[0]);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(remove->IsEnabled()) << "deselected";
    clickRemove();
    EXPECT_EQ(pool->getLinkList().size(), 1u) << "nothing selected: nothing removed";

    // Shown through the action; Cancel keeps what was removed.
    whenModalShown([](wxWindow* shown) {
        pump(30);
        saveScreenshot(captureWindow(shown), "parameter-links-dialog", 1);
        static_cast<wxDialog*>(shown)->EndModal(wxID_CANCEL);
    });
    // One link is left, enough for the action to open the dialog this time.
    manageParameterLinks(&listener, 1);
    EXPECT_EQ(pool->getLinkList().size(), 1u);
}

}  // namespace
}  // namespace quorel::test
