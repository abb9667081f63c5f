// The parameter controls on real module parameters: the slider's wheel and menu, the choice's
// wheel and size cache, the check box, and the menu every one of them shares.

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <vector>

#include "core/ParameterPool.h"
#include "gui/widgets/ControlArithmetic.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/ParameterMenu.h"
#include "modules/audio/Gain.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/harness/RightPressPick.h"

namespace quorel::test {
namespace {

// Checks the arithmetic and the menu tables as plain functions, then the same rules on real
// controls in a frame. A control finds its parameter by asking its listener with its own id; the
// menu depends on that answer, on the parameter's links and on whether the control can be used.
// Wheel turns and menu commands are sent as events, and the tests read back the thumb, the
// selection, the parameter's value and the events that reach the panel. Frame and modules exist
// only with a display, so the fixture's tests ask for one first.
TEST(ControlArithmeticTest, WheelSteps) {
    struct Case {
        int value, rotation, expected;
        bool shift, verticalNotInverse;
    };
    // A turn counts by its direction and not its length: a step is 5, or 1 with Shift, so -240,
    // two deltas, takes 100 to 95 and not to 90. A rotation of 60 is less than one delta of 120
    // and gives direction 0.
    const Case cases[] = {
        {250, 120, 255, false, false},  // up on a horizontal slider, clamped at the end
        {255, 120, 255, false, false},
        {3, 120, 0, false, true},       // up on a vertical slider moves the thumb up: value 0
        {3, -120, 8, false, true},
        {100, 120, 101, true, false},   // Shift: steps of 1
        {100, -240, 95, false, false},
        {100, 60, 100, false, false},   // less than one delta: no movement
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliderWheelValue(c.value, 0, 255, wheelDirection(c.rotation, 120), c.shift, c.verticalNotInverse), c.expected)
            << c.value << " " << c.rotation;
    // The delta is a divisor, so 0 has to be caught before the division.
    EXPECT_EQ(wheelDirection(120, 0), 0) << "a zero delta";
    // Up, direction 1, moves towards the first entry and stops there. With nothing selected, both
    // directions pick entry 0.
    EXPECT_EQ(choiceWheelIndex(0, 3, 1), 0);
    EXPECT_EQ(choiceWheelIndex(2, 3, -1), 2);
    EXPECT_EQ(choiceWheelIndex(-1, 3, 1), 0);
    EXPECT_EQ(choiceWheelIndex(-1, 3, -1), 0);
    EXPECT_EQ(choiceWheelIndex(1, 3, 1), 0);
    EXPECT_EQ(choiceWheelIndex(-1, 0, 1), -1) << "no entries, nothing selected";
    // Positions are cut down to whole steps, not rounded: 0.25 * 255 = 63.75 gives 63. The
    // inverted vertical case takes 0.75 * 255 = 191.25 and gives 191.
    EXPECT_EQ(sliderValueForPosition(0.25, true), 191);
    EXPECT_EQ(sliderValueForPosition(0.25, false), 63);
}

TEST(ParameterMenuTest, ItemsOfBothLayouts) {
    using Items = std::vector<int>;
    auto ids = [](ParameterMenuLayout layout, bool links) {
        Items result;
        for (const ParameterMenuItem& item : parameterMenuItems(layout, links)) result.push_back(item.id);
        return result;
    };
    EXPECT_EQ(ids(ParameterMenuLayout::Slider, false), (Items{4001, 4000}));
    // The order of the items is part of the contract, so the lists are compared as they stand and
    // not as sets.
    EXPECT_EQ(ids(ParameterMenuLayout::Slider, true), (Items{4001, 4000, 4003, 4004, 4002}));
    EXPECT_EQ(ids(ParameterMenuLayout::Choice, false), (Items{4000}));
    // Ids have a meaning only within their layout: 4001 manages the links here, but is "Set value"
    // in the slider's menu. A handler written for one layout can't be reused for the other.
    EXPECT_EQ(ids(ParameterMenuLayout::Choice, true), (Items{4000, 4002, 4003, 4001}));
    EXPECT_STREQ(parameterMenuItems(ParameterMenuLayout::Choice, true)[3].label, "Manage parameter links");
}

struct ControlsFixture : ::testing::Test {
    ModuleBench bench;
    TestListener listener;
    std::unique_ptr<TestFrame> frame;
    Dorvel* gain = nullptr;
    Dorvel* filter = nullptr;
    Parameter* amplitude = nullptr;

    void SetUp() override {
        // Without a display the frame and the pointers stay null; a test must get past
        // REQUIRE_DISPLAY before it touches them.
        if (!hasDisplay()) return;
        frame = std::make_unique<TestFrame>(wxSize(400, 300));
        gain = bench.make("com.quorel.Gain");
        filter = bench.make("com.quorel.BiquadFilter");
        amplitude = gain->getParameter(Gain::idAmplitude);
    }
    void TearDown() override {
        // Removes the links while the modules that own the linked parameters still exist. The copy
        // keeps the loop valid while the pool's list shrinks.
        if (ParameterPool* pool = ParameterPool::instance())
            for (const ParameterLink& link : std::vector<ParameterLink>(pool->getLinkList()))
                pool->unlinkParameters(link.first, link.second, nullptr);
        // The controls keep a plain pointer to the listener, so they are destroyed here while the
        // listener is still alive.
        frame.reset();
    }
    std::vector<int> menuIds(wxWindow* control, ControlListener* l, ParameterMenuLayout layout) {
        // Builds the menu without showing it. The caller owns the result, and a null one, meaning
        // there is no menu to offer, becomes an empty list.
        std::unique_ptr<wxMenu> menu(makeParameterMenu(control, l, layout));
        std::vector<int> ids;
        if (menu)
            for (wxMenuItem* item : menu->GetMenuItems()) ids.push_back(item->GetId());
        return ids;
    }
};

TEST_F(ControlsFixture, SliderWheelReportsEveryTurn) {
    REQUIRE_DISPLAY();
    auto* slider = new Slider(frame->panel(), 300, 250, 255, wxSize(200, -1), wxSL_HORIZONTAL);
    auto* vertical = new Slider(frame->panel(), 301, 3, 255, wxSize(-1, 150), wxSL_VERTICAL | wxSL_BOTH);
    vertical->Move(250, 0);
    std::vector<int> updates;
    // Command events travel up to the parent, so one handler on the panel hears both sliders and
    // tells them apart by id.
    frame->panel()->Bind(wxEVT_SLIDER, [&](wxCommandEvent& e) { updates.push_back(e.GetId()); });
    sendWheel(slider, 120);
    EXPECT_EQ(slider->GetValue(), 255);
    sendWheel(slider, 120);
    EXPECT_EQ(slider->GetValue(), 255);
    // The second turn left the value at 255 and was still reported, so a receiver can't take an
    // event as proof of a change.
    EXPECT_EQ(updates, (std::vector<int>{300, 300})) << "also at the limit";
    sendWheel(slider, 120, true);
    EXPECT_EQ(updates.size(), 2u) << "a sideways scroll does nothing";
    sendWheel(slider, -120, false, wxMOD_SHIFT);
    EXPECT_EQ(slider->GetValue(), 254);
    // Up on a vertical slider lowers the value: 3 - 5, stopped at 0.
    sendWheel(vertical, 120);
    EXPECT_EQ(vertical->GetValue(), 0);
    pump(30);
    saveScreenshot(captureWindow(frame->panel()), "sliders", 1);
}

TEST_F(ControlsFixture, MenuFollowsListenerParameterLinksAndEnabling) {
    REQUIRE_DISPLAY();
    auto* slider = new Slider(frame->panel(), 300, 0, 255, wxDefaultSize, wxSL_HORIZONTAL);
    auto* choice = new Choice(frame->panel(), 301, wxDefaultSize, 0, nullptr);
    auto* check = new CheckBox(frame->panel(), 302, "Check");
    EXPECT_TRUE(menuIds(slider, nullptr, ParameterMenuLayout::Slider).empty()) << "no listener";
    // The listener has no parameters yet, so a listener alone is not enough for a menu.
    EXPECT_TRUE(menuIds(slider, &listener, ParameterMenuLayout::Slider).empty()) << "the listener answers no parameter";
    listener.parameters = {{300, amplitude}, {301, filter->getParameter(0)}, {302, amplitude}};
    EXPECT_EQ(menuIds(slider, &listener, ParameterMenuLayout::Slider), (std::vector<int>{4001, 4000}));
    EXPECT_EQ(menuIds(choice, &listener, ParameterMenuLayout::Choice), (std::vector<int>{4000}));
    // One link lengthens the menus of both the slider and the check box, because both ids lead to
    // the same amplitude.
    ASSERT_TRUE(ParameterPool::instance()->linkParameters(amplitude, filter->getParameter(0), nullptr, true));
    EXPECT_EQ(menuIds(slider, &listener, ParameterMenuLayout::Slider), (std::vector<int>{4001, 4000, 4003, 4004, 4002}));
    EXPECT_EQ(menuIds(check, &listener, ParameterMenuLayout::Choice), (std::vector<int>{4000, 4002, 4003, 4001}));
    frame->panel()->Disable();
    // The slider's own flag is still true while its parent is disabled. The menu must go by the
    // effective state, or it would open inside a disabled panel.
    EXPECT_TRUE(slider->IsThisEnabled());
    EXPECT_TRUE(menuIds(slider, &listener, ParameterMenuLayout::Slider).empty()) << "inside a disabled panel";
}

TEST_F(ControlsFixture, ARightPressOnEveryControlOpensItsMenu) {
    REQUIRE_DISPLAY();
    const wxString waves[] = {"Sine", "Square", "Triangle"};
    auto* choice = new Choice(frame->panel(), 300, wxDefaultSize, 3, waves);
    auto* cached = new CachedChoice(frame->panel(), 301, wxDefaultSize, 3, waves, "test.menu.waves");
    auto* slider = new Slider(frame->panel(), 302, 0, 255, wxSize(150, -1), wxSL_HORIZONTAL);
    auto* check = new CheckBox(frame->panel(), 303, "Check");
    choice->SetSelection(0);
    cached->SetSelection(1);
    cached->Move(0, 50);
    slider->Move(0, 100);
    check->Move(0, 150);
    choice->listener = cached->listener = slider->listener = check->listener = &listener;
    // The four ids share one parameter, so a single value shows whether a reset happened,
    // whichever control was pressed.
    listener.parameters = {{300, amplitude}, {301, amplitude}, {302, amplitude}, {303, amplitude}};
    pump(100);
    saveScreenshot(captureWindow(frame->panel()), "parameter-controls-menus", 1);

    using Labels = std::vector<std::string>;
    const Labels resetOnly{"Reset to default value"}, sliderItems{"Set value", "Reset to default value"};
    struct Case {
        wxWindow* control;
        bool atTheRight;  // a list's arrow; else the text at the left
        bool slow;        // a slow press and release, else a click
        Labels items;
    };
    const Case cases[] = {
        {choice, false, false, resetOnly}, {choice, true, false, resetOnly}, {choice, false, true, resetOnly},
        {cached, true, true, resetOnly},   {cached, false, false, resetOnly}, {slider, false, false, sliderItems},
        {slider, true, true, sliderItems}, {check, false, false, resetOnly},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.control->GetId()) + (c.atTheRight ? " right" : " left") +
                                 (c.slow ? " slow press" : " click");
        // Moved off the default before each case; otherwise the 1.0 left by the previous reset
        // would pass the check without any reset.
        amplitude->setValue(2.0);
        const wxSize size = c.control->GetSize();
        // 8 pixels from the right edge falls on a list's arrow, and 6 from the left on its text.
        // The two parts may handle the mouse differently, so the cases press both.
        const wxPoint at(c.atTheRight ? size.x - 8 : 6, size.y / 2);
        EXPECT_EQ(rightPressAndPick(c.control, at, c.slow, "Reset to default value"), c.items) << what;
        double value = 0;
        amplitude->getValue(value);
        EXPECT_DOUBLE_EQ(value, 1.0) << what << ": reset from the menu";
    }
}

TEST_F(ControlsFixture, SliderMenuMovesTheThumb) {
    REQUIRE_DISPLAY();
    auto* slider = new Slider(frame->panel(), 300, 7, 255, wxDefaultSize, wxSL_VERTICAL | wxSL_BOTH);
    slider->listener = &listener;
    listener.parameters = {{300, amplitude}};
    amplitude->setValue(2.0);
    // 4000 is the reset item; sending the command directly skips the popup.
    wxCommandEvent reset(wxEVT_MENU, 4000);
    slider->GetEventHandler()->ProcessEvent(reset);
    double value = 0;
    amplitude->getValue(value);
    EXPECT_DOUBLE_EQ(value, 1.0);
    // The expected thumb uses the inverted direction, as on a vertical slider a higher position
    // means a lower thumb value.
    EXPECT_EQ(slider->GetValue(), sliderValueForPosition(amplitude->toNormalized(), true));

    // "Set value", cancelled: the thumb stays.
    slider->SetValue(9);
    whenModalShown([](wxWindow* dialog) { static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL); });
    wxCommandEvent set(wxEVT_MENU, 4001);
    slider->GetEventHandler()->ProcessEvent(set);
    EXPECT_EQ(slider->GetValue(), 9);
    // Confirmed with 6 dB.
    whenModalShown([](wxWindow* dialog) {
        auto* entry = static_cast<TextEntryDialog*>(dialog);
        // 6 dB is 10^(6/20), about 1.9953, the value expected below.
        entry->entryField()->SetValue("6");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        entry->GetEventHandler()->ProcessEvent(ok);
    });
    slider->GetEventHandler()->ProcessEvent(set);
    amplitude->getValue(value);
    EXPECT_NEAR(value, 1.9952623149688795, 1e-12);
    EXPECT_EQ(slider->GetValue(), sliderValueForPosition(amplitude->toNormalized(), true));
}

TEST_F(ControlsFixture, ChoiceWheelAndCachedSize) {
    REQUIRE_DISPLAY();
    const wxString entries[] = {"first", "second", "third"};
    auto* choice = new Choice(frame->panel(), 310, wxDefaultSize, 3, entries);
    std::vector<int> selections;
    // Reads the selection inside the handler, so the list shows the state at the time of the
    // event.
    frame->panel()->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { selections.push_back(choice->GetSelection()); });
    sendWheel(choice, 120);
    EXPECT_EQ(selections, (std::vector<int>{0})) << "no selection: the first entry";
    sendWheel(choice, 120);
    // Unlike the slider, a choice at its end sends nothing when turned further.
    EXPECT_EQ(selections.size(), 1u) << "already the first";
    sendWheel(choice, -120);
    sendWheel(choice, -120);
    sendWheel(choice, -120);
    // Three turns down from entry 0 select 1 and 2; the third finds no further entry and adds no
    // event.
    EXPECT_EQ(selections, (std::vector<int>{0, 1, 2}));
    auto* empty = new Choice(frame->panel(), 311, wxDefaultSize, 0, nullptr);
    sendWheel(empty, 120);
    EXPECT_EQ(empty->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(selections.size(), 3u);

    const wxString shortEntries[] = {"a"};
    const wxString longEntries[] = {"a much, much longer entry than the first"};
    auto* first = new CachedChoice(frame->panel(), 312, wxDefaultSize, 1, shortEntries, "test.cache.key");
    auto* second = new CachedChoice(frame->panel(), 313, wxDefaultSize, 1, longEntries, "test.cache.key");
    auto* other = new CachedChoice(frame->panel(), 314, wxDefaultSize, 1, longEntries, "test.cache.other");
    // Both use one key, so they share one size although the second's entry is far longer. Controls
    // may share a key only if their entries need the same room; the choice with its own key is
    // measured afresh and comes out wider.
    EXPECT_EQ(second->GetBestSize(), first->GetBestSize());
    EXPECT_GT(other->GetBestSize().x, first->GetBestSize().x);
    // A cached choice holds its entries as a plain one does: in order, found, picked, stepped.
    const wxString notes[] = {"C0", "C#0", "D0"};
    auto* cached = new CachedChoice(frame->panel(), 316, wxDefaultSize, 3, notes, "test.cache.notes");
    EXPECT_EQ(cached->GetCount(), 3u);
    EXPECT_EQ(cached->GetString(1), "C#0");
    EXPECT_EQ(cached->FindString("D0"), 2);
    cached->SetSelection(2);
    EXPECT_EQ(cached->GetStringSelection(), "D0");
    cached->Append("D#0");
    EXPECT_EQ(cached->GetString(3), "D#0");
    // Deleting the first entry shifts the rest down: "C#0" moves from index 1 to 0, and of four
    // entries three remain.
    cached->Delete(0);
    EXPECT_EQ(cached->GetString(0), "C#0");
    EXPECT_EQ(cached->GetCount(), 3u);
    cached->Move(150, 40);
    // The selections and moves from here on serve the screenshot, so that the controls show text
    // and don't cover one another.
    first->SetSelection(0);
    second->SetSelection(0);
    other->SetSelection(0);
    choice->Move(0, 0);
    first->Move(0, 40);
    second->Move(0, 80);
    other->Move(0, 120);
    auto* check = new CheckBox(frame->panel(), 315, "Bypass");
    check->Move(0, 170);
    pump(30);
    saveScreenshot(captureWindow(frame->panel()), "choices-checkbox", 1);
}

}  // namespace
}  // namespace quorel::test
