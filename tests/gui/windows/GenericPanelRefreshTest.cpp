// The generic panel following its parameters on screen, with real modules under a heartbeat as the
// plug-in runs one: a value typed into a slider's box or drawn by Random moves the thumb at once,
// and the oscillator's "Band Limited" box is greyed exactly while the wave has no band-limited form.

#include <gtest/gtest.h>
#include <wx/timer.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/GuiIdleListener.h"
#include "core/Parameter.h"
#include "gui/widgets/ControlArithmetic.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GUIGeneric.h"
#include "core/InstanceEvent.h"
#include "modules/control/DorvelValueList.h"
#include "modules/control/IndexedValueList.h"
#include "modules/control/ToneGenerator.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/ModuleFaceSupport.h"

namespace quorel::test {
namespace {

class BeatenContext : public FakeContext {
public:
    DSPInfo* getDSPInfo() override { return &settings; }

private:
    DSPInfo settings{44100, 64, 512, 2, 0, false};
};

// Every 20 ms the worker's idle, then the GUI tick of the open module windows.
class Heartbeat : public wxTimer {
public:
    explicit Heartbeat(FakeContext& beaten) : context(beaten) { Start(20); }
    void Notify() override {
        context.notifyNonGuiIdleListeners();
        for (GuiIdleListener* listener : std::vector<GuiIdleListener*>(context.guiIdleListeners))
            listener->onGuiIdle(20.0);
    }

private:
    FakeContext& context;
};

// Where the slider's thumb is drawn: the middle of the longest run of its brightest pixels along
// its middle row, in pixels from its left edge; -1 on an empty image.
int thumbCentre(const wxImage& image) {
    if (!image.IsOk()) return -1;
    const int y = image.GetHeight() / 2;
    auto brightness = [&](int x) { return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y); };
    int brightest = 0;
    for (int x = 0; x < image.GetWidth(); ++x) brightest = std::max(brightest, brightness(x));
    int bestStart = -1, bestLength = 0;
    for (int x = 0, start = -1; x <= image.GetWidth(); ++x) {
        const bool bright = x < image.GetWidth() && brightness(x) >= brightest - 12;
        if (bright && start < 0) start = x;
        if (!bright && start >= 0) {
            if (x - start > bestLength) bestStart = start, bestLength = x - start;
            start = -1;
        }
    }
    return bestStart < 0 ? -1 : bestStart + bestLength / 2;
}

// The most colourful pixel of the image: max - min of its channels.
int strongestColour(const wxImage& image) {
    int strongest = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            strongest = std::max(strongest, std::max({r, g, b}) - std::min({r, g, b}));
        }
    return strongest;
}

class GenericPanelRefreshTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
    }
    void TearDown() override {
        beat.reset();
        if (module != nullptr) module->closeUI();
    }

    GUIGeneric* open(const std::string& type) {
        module.reset(Factory::instance()->newInstance(&context, type, ""));
        if (module == nullptr) return nullptr;
        module->init(&context, context.getDSPInfo());
        module->openUI(nullptr);
        window = windowOf(*module);
        if (window == nullptr) return nullptr;
        window->Move(40, 40);
        window->Raise();
        pump(300);
        beat = std::make_unique<Heartbeat>(context);
        return dynamic_cast<GUIGeneric*>(window->panel());
    }
    std::string status() const { return window->GetStatusBar()->GetStatusText(0).utf8_string(); }
    size_t edits() const { return context.count(InstanceEvent::modifiedMark); }
    QButton* presetsBarButton(int id) const {
        return dynamic_cast<QButton*>(wxWindow::FindWindowById(id, window->presetsBarControl()));
    }

    // The slider stands at the parameter's value: its own value, and its thumb on screen where a
    // fresh drawing puts it. Gives that thumb's place.
    int expectSliderAt(Slider* slider, Parameter* parameter, const std::string& step) {
        EXPECT_EQ(slider->GetValue(), sliderValueForPosition(parameter->toNormalized(), false)) << step;
        const wxImage shown = captureShown(slider);
        const wxImage fresh = captureWindow(slider);
        const int thumb = thumbCentre(fresh);
        EXPECT_NEAR(thumbCentre(shown), thumb, 2) << step << ": the screen keeps the thumb of an earlier value";
        saveScreenshot(shown, "generic_slider_" + std::to_string(shots++));
        return thumb;
    }

    BeatenContext context;
    std::unique_ptr<Dorvel> module;
    std::unique_ptr<Heartbeat> beat;
    ModuleWindow* window = nullptr;
    int shots = 0;
};

TEST_F(GenericPanelRefreshTest, ATypedOrRandomValueMovesTheSliderAtOnce) {
    struct Case {
        const char* type;
        std::vector<std::string> typed;  // in the box's unit (decibels for the gain)
    };
    for (const Case& c : {Case{"com.quorel.CombFilter2", {"0.9", "0.1", "0.5"}}, Case{"com.quorel.Gain", {"6", "-20", "-6"}}}) {
        SCOPED_TRACE(c.type);
        GUIGeneric* panel = open(c.type);
        ASSERT_NE(panel, nullptr);
        Parameter* parameter = module->getParameter(0);
        auto* slider = dynamic_cast<Slider*>(panel->controlOf(0)->control);
        auto* box = dynamic_cast<TextBox*>(wxWindow::FindWindowById(panel->controlOf(0)->controlId + 1, window));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(box, nullptr);
        std::vector<int> thumbs;
        for (const std::string& text : c.typed) {
            const std::string before = status();
            keyInAndEnter(box, text);
            ASSERT_TRUE(pumpUntil([&] { return status() != before; })) << "Enter after " << text << " was not taken";
            pump(100);
            thumbs.push_back(expectSliderAt(slider, parameter, "typed " + text));
        }
        // Each typed value is drawn where it belongs: the first (highest) right of the last, the
        // second (lowest) left of both.
        EXPECT_GT(thumbs[0], thumbs[2]);
        EXPECT_LT(thumbs[1], thumbs[2]);

        auto* random = dynamic_cast<QButton*>(wxWindow::FindWindowById(windowIds::random, window->presetsBarControl()));
        ASSERT_NE(random, nullptr);
        for (int draw = 0; draw < 3; ++draw) {
            const std::string before = textOf(box);
            pointerClick(random);
            ASSERT_TRUE(pumpUntil([&] { return textOf(box) != before; })) << "Random drew no new value";
            pump(100);
            expectSliderAt(slider, parameter, "random " + textOf(box));
        }
        beat.reset();
        module->closeUI();
        module.reset();
    }
}

TEST_F(GenericPanelRefreshTest, BandLimitedIsGreyedExactlyWhileTheWaveHasNoBandLimitedForm) {
    GUIGeneric* panel = open("com.quorel.Oscillator");
    ASSERT_NE(panel, nullptr);
    Parameter* bandLimited = module->getParameter(ToneGenerator::idBandLimited);
    auto* box = dynamic_cast<CheckBox*>(panel->controlOf(ToneGenerator::idBandLimited)->control);
    auto* wave = dynamic_cast<Choice*>(panel->controlOf(ToneGenerator::idWaveType)->control);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->GetSelection(), ToneGenerator::sine);

    // Sine: the ticked box is greyed and a click leaves it as it is.
    EXPECT_FALSE(box->IsEnabled());
    pointerClick(box);
    pump(100);
    EXPECT_TRUE(boolOf(bandLimited));
    EXPECT_TRUE(box->GetValue());
    const wxImage greyed = captureShown(box);
    saveScreenshot(greyed, "band_limited_sine");

    // Saw: the pick says so at once (before a tick refreshes anything); then the box is enabled,
    // drawn in full colour, and a click clears it and says so at once.
    beat->Stop();
    pickChoice(wave, ToneGenerator::saw);
    EXPECT_EQ(status(), "Wave Type: Saw ");
    beat->Start(20);
    ASSERT_TRUE(pumpUntil([&] { return box->IsEnabled(); })) << "Saw leaves the box disabled";
    pump(100);
    const wxImage enabled = captureShown(box);
    saveScreenshot(enabled, "band_limited_saw");
    EXPECT_LT(strongestColour(greyed) * 3, strongestColour(enabled) * 2)
        << "the disabled ticked box is drawn as strongly as the enabled one";
    pointerClick(box);
    EXPECT_FALSE(boolOf(bandLimited));
    EXPECT_EQ(status(), "Band Limited: 0 ") << "the value, a blank and the unit (none)";

    // Back to Sine: greyed again, the value kept.
    pickChoice(wave, ToneGenerator::sine);
    ASSERT_TRUE(pumpUntil([&] { return !box->IsEnabled(); })) << "Sine leaves the box enabled";
    EXPECT_FALSE(boolOf(bandLimited));
    EXPECT_FALSE(box->GetValue());
}

// The status line keeps the wave the user picked through the ticks after the pick, which grey or
// enable "Band Limited" for it: a control that only starts or stops taking input shows no new value.
TEST_F(GenericPanelRefreshTest, TheStatusLineNamesThePickedWaveAfterBandLimitedIsGreyedOrEnabled) {
    GUIGeneric* panel = open("com.quorel.Oscillator");
    ASSERT_NE(panel, nullptr);
    auto* box = dynamic_cast<CheckBox*>(panel->controlOf(ToneGenerator::idBandLimited)->control);
    auto* wave = dynamic_cast<Choice*>(panel->controlOf(ToneGenerator::idWaveType)->control);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(wave, nullptr);
    const struct {
        ToneGenerator::WaveType wave;
        const char* status;
        bool bandLimitedTakesInput;
    } picks[] = {
        {ToneGenerator::saw, "Wave Type: Saw ", true},
        {ToneGenerator::triangular, "Wave Type: Triangular ", true},
        {ToneGenerator::noise, "Wave Type: Noise ", false},
        {ToneGenerator::ramp, "Wave Type: Ramp ", false},
        {ToneGenerator::square, "Wave Type: Square ", true},
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.status);
        pickChoice(wave, pick.wave);
        ASSERT_TRUE(pumpUntil([&] { return box->IsEnabled() == pick.bandLimitedTakesInput; }));
        pump(200);  // ten more ticks
        EXPECT_EQ(status(), pick.status);
        saveScreenshot(captureShown(window), std::string("oscillator_status_") + wave->GetString(pick.wave).utf8_string(),
                       1);
    }
    // A click on the box still reports the box.
    pointerClick(box);
    pump(200);
    EXPECT_EQ(status(), "Band Limited: 0 ");
}

// Random and Mutate through the window's buttons: a draw that leaves every value as it was is no
// edit (no modified mark, which the host hears of), and after Random the status line names "Band
// Limited" only when its value changed (not for a draw that changed only the wave and greyed it).
TEST_F(GenericPanelRefreshTest, RandomAndMutateEditOnlyWhatTheyChange) {
    GUIGeneric* panel = open("com.quorel.Oscillator");
    ASSERT_NE(panel, nullptr);
    QButton* random = presetsBarButton(windowIds::random);
    QButton* mutate = presetsBarButton(windowIds::mutate);
    ASSERT_NE(random, nullptr);
    ASSERT_NE(mutate, nullptr);
    std::vector<Parameter*> all;
    module->collectAllParameters(all);
    std::vector<double> factors;
    for (Parameter* parameter : all) {
        factors.push_back(parameter->getMutationFactor());
        parameter->setMutationFactor(0.0);
    }
    const size_t before = edits();
    pointerClick(mutate);
    pump(200);
    EXPECT_EQ(edits(), before) << "a Mutate that moves nothing";
    for (size_t k = 0; k < all.size(); ++k) all[k]->setMutationFactor(factors[k]);

    Parameter* bandLimited = module->getParameter(ToneGenerator::idBandLimited);
    int otherNamed = 0;
    for (int draw = 0; draw < 12; ++draw) {
        std::string was, now;
        bandLimited->getValueText(was);
        const size_t drawnBefore = edits();
        pointerClick(random);
        pump(200);
        bandLimited->getValueText(now);
        EXPECT_GT(edits(), drawnBefore) << "a Random that drew new values";
        if (status().starts_with("Band Limited"))
            EXPECT_NE(now, was) << "the status line names Band Limited, which stayed " << now;
        else
            ++otherNamed;
    }
    EXPECT_GT(otherNamed, 0) << "every draw of Band Limited changed it";
}

// Shuffle of a list of one value gives the order it had: no edit, at each press. Of a longer list
// it is one.
TEST_F(GenericPanelRefreshTest, AShuffleThatKeepsTheOrderIsNoEdit) {
    const struct {
        const char* type;
        int32_t values, useShuffled, shuffle, shuffledVersion;
    } lists[] = {
        {"com.quorel.ValueList", DorvelValueList::idValues, DorvelValueList::idUseShuffled, DorvelValueList::idShuffle,
         DorvelValueList::idShuffledVersion},
        {"com.quorel.IndexedValueList", IndexedValueList::idValues, IndexedValueList::idUseShuffled,
         IndexedValueList::idShuffle, IndexedValueList::idShuffledVersion},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.type);
        GUIGeneric* panel = open(list.type);
        ASSERT_NE(panel, nullptr);
        auto set = [&](int32_t id, const std::string& text) {
            module->getParameter(id)->setValue(text);
            module->fireParameterUpdate(module->getParameter(id), true);
        };
        set(list.useShuffled, "1");
        set(list.values, "5;");
        pump(100);
        ASSERT_NE(panel->controlOf(list.shuffle), nullptr);
        wxWindow* shuffle = panel->controlOf(list.shuffle)->control;
        for (int press = 0; press < 3; ++press) {
            const size_t before = edits();
            pointerClick(shuffle);
            pump(100);
            EXPECT_EQ(edits(), before) << "one value shuffled, press " << press;
        }
        set(list.values, "1;2;3;4;5;6;7;8;9;10;");
        std::string order;
        module->getParameter(list.shuffledVersion)->getValueText(order);
        const size_t longer = edits();
        pointerClick(shuffle);
        pump(100);
        std::string shuffled;
        module->getParameter(list.shuffledVersion)->getValueText(shuffled);
        ASSERT_NE(shuffled, order);
        EXPECT_GT(edits(), longer) << "ten values shuffled";
        saveScreenshot(captureShown(window), std::string("shuffled_") + list.type, 1);
    }
}

}  // namespace
}  // namespace quorel::test
