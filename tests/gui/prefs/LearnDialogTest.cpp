// The MIDI learn dialog with the CC To Params source of a loaded patch: which control changes
// complete a learn in each CC type, the link made, the messages and the stored default type.

#include <memory>

#include "core/MIDIEvent.h"
#include "core/Preferences.h"
#include "devices/MIDIParamsSource.h"
#include "gui/prefs/LearnDialog.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "tests/gui/prefs/ParamDialogsSupport.h"

namespace quorel::test {
namespace {

MIDIEvent cc(uint8_t controller, uint8_t value, int32_t offset = 0) {
    MIDIEvent event;
    event.status = 0xB0;
    event.data1 = controller;
    event.data2 = value;
    event.sampleOffset = offset;
    return event;
}

class LearnDialogTest : public ParamDialogsTest {
protected:
    void SetUp() override {
        ParamDialogsTest::SetUp();
        if (IsSkipped()) return;
        keys = dynamic_cast<MIDICCSource*>(find("Keys"));
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(keys->isLearnable());
        target = parameter(find("Amp"), "Amplitude");
    }

    // Runs the dialog modally: each block goes through the source between idle polls; returns
    // the dialog's result, or -1 when no block completed the learn (the dialog is cancelled).
    int learn(const std::vector<std::vector<MIDIEvent>>& blocks, int ccType = -1) {
        LearnDialog dialog(frame.frame(), target, keys);
        if (ccType >= 0) {
            dialog.ccTypeControl()->SetSelection(ccType);
            wxCommandEvent chosen(wxEVT_CHOICE, LearnDialog::ccTypeId);
            chosen.SetInt(ccType);
            dialog.GetEventHandler()->ProcessEvent(chosen);
        }
        bool completed = false;
        whenModalShown([&](wxWindow* shown) {
            auto* running = static_cast<LearnDialog*>(shown);
            running->poll();  // arms learning
            for (const auto& block : blocks) {
                keys->processCCMessages(block);
                running->poll();
                if (running->isDone()) {
                    completed = true;
                    return;
                }
            }
            clickButton(running, wxID_CANCEL);
        });
        const int result = dialog.ShowModal();
        return completed ? result : -1;
    }
    bool linkedFrom(int32_t controllerId) {
        for (const auto& [from, to] : poolLinks())
            if (from == keys->getParameter(controllerId) && to == target) return true;
        return false;
    }

    TestFrame frame{wxSize(300, 200), "main"};
    MIDICCSource* keys = nullptr;
    Parameter* target = nullptr;
};

TEST_F(LearnDialogTest, AbsoluteByDefaultAnyControlChangeLearnsAndLinks) {
    {
        LearnDialog dialog(frame.frame(), target, keys);
        EXPECT_EQ(dialog.ccTypeControl()->GetStringSelection(), "Absolute (7 bit)");
        EXPECT_GE(dialog.GetPosition().y, 50);
    }
    EXPECT_EQ(learn({{cc(7, 33)}}), wxID_CANCEL);
    EXPECT_TRUE(linkedFrom(7));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "MIDI Learn\nParameter Amplitude controlled by " + keys->getParameter(7)->getName());
    EXPECT_FALSE(keys->isLearnArmed());

    // Learned again: the pool refuses the existing link with its own message only.
    messages.clear();
    EXPECT_EQ(learn({{cc(7, 1)}}), wxID_CANCEL);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Already linked", 0), 0u) << messages[0];

    // A saved layout keeps the link.
    saveAndReload();
    keys = dynamic_cast<MIDICCSource*>(find("Keys"));
    target = parameter(find("Amp"), "Amplitude");
    EXPECT_TRUE(linkedFrom(7));
}

TEST_F(LearnDialogTest, EachCCTypeAcceptsOnlyItsOwnMessages) {
    struct Case {
        int type;
        std::vector<MIDIEvent> refused;
        std::vector<MIDIEvent> accepted;
        int32_t learnedId;
    };
    const Case cases[] = {
        {1, {cc(10, 2), cc(10, 64)}, {cc(11, 127)}, 11},
        {2, {cc(12, 64)}, {cc(13, 63)}, 13},
        {3, {cc(14, 127)}, {cc(15, 65)}, 15},
        {4, {cc(40, 5), cc(9, 3)}, {cc(7, 1), cc(39, 2)}, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(learn({c.refused}, c.type), -1) << c.type;
        EXPECT_EQ(learn({c.refused, c.accepted}, c.type), wxID_CANCEL) << c.type;
        EXPECT_TRUE(linkedFrom(c.learnedId)) << c.type;
        EXPECT_EQ(keys->getCCTypeOf(c.learnedId), c.type) << c.type;
    }
}

TEST_F(LearnDialogTest, TheChosenTypeStaysTheDefaultAfterCancel) {
    EXPECT_EQ(learn({}, 2), -1);
    EXPECT_EQ(readDefaultCCType("Keys"), 2);
    int32_t stored = -1;
    EXPECT_TRUE(readConfigInt("MIDICCSources.Keys.DefaultCCType", &stored));
    EXPECT_EQ(stored, 2);
    LearnDialog dialog(frame.frame(), target, keys);
    EXPECT_EQ(dialog.ccTypeControl()->GetSelection(), 2);
    EXPECT_EQ(keys->getCCType(), 2);

    // The close box is Cancel: learning stops, no link.
    whenModalShown([](wxWindow* shown) {
        static_cast<LearnDialog*>(shown)->poll();
        shown->Close();
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(keys->isLearnArmed());
    EXPECT_TRUE(poolLinks().empty());
}

}  // namespace
}  // namespace quorel::test
