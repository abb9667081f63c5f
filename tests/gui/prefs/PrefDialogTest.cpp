/*
 * Drives the preferences dialog and checks what reaches the preference store, the application
 * object and the modules of an engine instance. A typical test writes stored values, opens the
 * dialog, changes controls on a page picked by index, and then applies or cancels. Stored values
 * must be written before the dialog is opened, because the rows take their state from the store at
 * that moment. Results are read back as raw stored numbers, log lines, journal entries of the
 * modules and globals such as cableSteps. The last two tests cover progress windows instead of
 * pages.
 */
#include "gui/prefs/PrefDialog.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <map>

#include "base/ProgressReport.h"
#include "core/DSPInfo.h"
#include "core/Preferences.h"
#include "core/Skin.h"
#include "groups/CatalogSerializer.h"
#include "gui/canvas/Patchbay.h"
#include "gui/prefs/PrefPanes.h"
#include "gui/widgets/ParameterControls.h"
#include "plugin/DorvelApp.h"
#include "registry/Factory.h"
#include "registry/FactoryListener.h"
#include "tests/engine/InstanceTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/registry/RegistryTestSupport.h"

namespace quorel {
namespace {

std::string resources() { return std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2"; }

// Each test: its own store, an engine instance with modules "a" and "b", the default skin of a real
// build plus a second skin, and an application object whose ReWire lock the test may lift.
class PrefDialogTest : public test::InstanceFixture {
protected:
    void SetUp() override {
        // GoogleTest still runs TearDown after a skip in SetUp. That works because app starts as
        // null and dialog as empty, so deleting and resetting them does nothing.
        if (!test::hasDisplay()) GTEST_SKIP() << "no X display";
        std::filesystem::create_directories(skinData.str() + "/Skins/Night");
        std::ofstream(skinData.str() + "/Skins/Night/skin") << "name=Night\n";
        // The skin object is shared by the whole process, so one left from earlier is dropped
        // before the roots change.
        Skin::destroy();
        Skin::setRoots(SkinRoots{resources(), {skinData.str(), "", ""}});
        app = createDorvelApp();
        // Both globals outlive a test, and applying the "Lines" style sets them to 1 and 1.0.
        // Resetting them together keeps the step size equal to one divided by the number of steps.
        cableSteps = defaultCableSteps;
        cableStepSize = 1.0f / defaultCableSteps;
    }
    void TearDown() override {
        dialog.reset();
        delete app;
        Skin::destroy();
        Skin::setRoots(SkinRoots{});
        test::shownMessages().clear();
    }

    // Replaces the current dialog, so a reference returned earlier dies with the next call or with
    // dialog.reset(). The pages read the store while they are built; reopening is how a test sees
    // stored changes.
    PrefDialog& open(DorvelInstance* instance = nullptr) {
        dialog = makePreferencesDialog(frame.frame(), instance, nullptr);
        return *dialog;
    }
    // Index is the position of the page in the notebook, from 0 for User Interface to 6 for MIDI.
    // A position past the end throws from at(), and the cast checks that the page has the expected
    // type.
    template <typename Pane>
    Pane& pane(size_t index) {
        auto* found = dynamic_cast<Pane*>(dialog->getPanes().at(index));
        EXPECT_NE(found, nullptr) << index;
        return *found;
    }
    // The key's stored number; nullopt when absent (or not a number).
    static std::optional<int32_t> stored(const PreferenceKey& key) {
        // Absence has to stay visible: a row that was left alone must store nothing, which differs
        // from storing its default.
        int32_t value = 0;
        return readConfigInt(key.name, &value) ? std::optional<int32_t>(value) : std::nullopt;
    }
    // Matches the entry's exact text, including case. SetSelection sends no wx event, so the store
    // is untouched until the pages are applied. A failed assertion leaves this helper but not the
    // calling test.
    static void pick(ChoicePrefField* field, const std::string& entry) {
        const int index = field->control->FindString(wxString::FromUTF8(entry), true);
        ASSERT_NE(index, wxNOT_FOUND) << entry;
        field->control->SetSelection(index);
    }
    static std::string shown(ChoicePrefField* field) { return field->getText(); }
    // Counts over the whole captured log, so tests take the number just before an action and
    // compare the difference.
    size_t flushes() const { return countLogged("flushConfig called"); }
    bool preferencesFileExists() const { return std::filesystem::exists(prefs.file()); }

    test::TempFolder skinData;
    test::TestFrame frame{wxSize(300, 200), "host"};
    DorvelApp* app = nullptr;
    // The dialog's wx parent is the test frame, and a parent window deletes its children. The
    // dialog must therefore go before the frame; TearDown does that, and declaring it last gives
    // the same order.
    std::unique_ptr<PrefDialog> dialog;
};

TEST_F(PrefDialogTest, TheSevenPagesShowTheDefaultsOfAnEmptyStore) {
    // Inside this test prefs is the dialog and hides the fixture's store of the same name.
    PrefDialog& prefs = open();
    std::vector<std::string> titles;
    for (size_t i = 0; i < prefs.getNotebook()->GetPageCount(); ++i)
        titles.push_back(prefs.getNotebook()->GetPageText(i).utf8_string());
    // The page order is part of the check, since the indices passed to pane() depend on it.
    EXPECT_EQ(titles, (std::vector<std::string>{"User Interface", "VST", "AU", "ReWire", "Disk I/O", "DSP", "MIDI"}));
    EXPECT_GE(prefs.GetPosition().y, 50);

    auto& ui = pane<UIPane>(0);
    EXPECT_TRUE(ui.showTips->isChecked());
    EXPECT_TRUE(ui.autoProcess->isChecked() == false);  // the fixture stores 0
    EXPECT_FALSE(ui.keepAutosave->isChecked());
    EXPECT_TRUE(ui.wheelZoom->isChecked());
    EXPECT_FALSE(ui.keySenderPostKeys->isChecked());
    EXPECT_EQ(shown(ui.skin), "default");
    EXPECT_EQ(ui.skin->control->GetCount(), 2u);
    EXPECT_EQ(shown(ui.cableStyle), "Curves");
    auto& vst = pane<VSTPane>(1);
    EXPECT_TRUE(vst.byCompany->isChecked());
    EXPECT_TRUE(vst.byInternalName->isChecked());
    EXPECT_FALSE(vst.manualResize->isChecked());
    EXPECT_TRUE(pane<AUPane>(2).byCompany->isChecked());
    EXPECT_EQ(shown(pane<DiskIOPane>(4).waveExtensible), "adaptive");
    EXPECT_EQ(shown(pane<DiskIOPane>(4).preferredFormat), "AIFF");
    auto& dsp = pane<DSPPane>(5);
    EXPECT_EQ(shown(dsp.fftSize), "512");
    EXPECT_EQ(shown(dsp.fftOverlap), "2");
    EXPECT_FALSE(dsp.higherPrecision->isChecked());
    // This row shows the inverse of its key dspUseOldResetDSP: an absent key gives a tick, a
    // stored 1 clears it, and clearing the box stores 1.
    EXPECT_TRUE(dsp.fasterDSPChanges->isChecked());
    auto& midi = pane<MIDIPane>(6);
    EXPECT_EQ(shown(midi.virtualPorts), "4");
    EXPECT_EQ(midi.virtualPorts->control->GetToolTipText(), "Number of virtual MIDI ports created by Dorvel");

    // Nothing touched: nothing written, nothing logged, no flush.
    const size_t before = flushes();
    // onApply takes a non-const reference, which a plain temporary cannot bind to. The
    // dereferenced pointer can, and its event lives until the call has returned.
    prefs.onApply(*std::make_unique<wxCommandEvent>());
    EXPECT_EQ(flushes(), before);
    EXPECT_FALSE(logged("Preferences.apply change detected", "I:"));
    EXPECT_FALSE(stored(pref::applicationShowTips).has_value());
    EXPECT_EQ(prefs.GetReturnCode(), wxID_OK);
}

// No skin folder at all: the skin row lists nothing, and a click on Apply with nothing touched
// writes no skin name.
TEST_F(PrefDialogTest, AnEmptySkinListWritesNoSkinName) {
    Skin::destroy();
    Skin::setRoots(SkinRoots{skinData.str() + "/none", {skinData.str() + "/none", "", ""}});
    PrefDialog& prefs = open();
    ASSERT_EQ(pane<UIPane>(0).skin->control->GetCount(), 0u);
    EXPECT_FALSE(pane<UIPane>(0).skin->hasChanged());
    prefs.Show();
    test::pump(50);
    const size_t before = flushes();
    // Apply carries the id wxID_OK. The real pointer click covers the route from the button to the
    // handler, which a direct onApply call would bypass.
    test::pointerClick(prefs.FindWindow(wxID_OK));
    EXPECT_FALSE(prefs.IsShown()) << "the click on Apply reached it";
    // The starting text is a marker: it is still there after the read if no skin name was stored.
    std::string skin = "unset";
    readConfigString(pref::applicationSkinName.name, &skin);
    EXPECT_EQ(skin, "unset");
    EXPECT_EQ(flushes(), before);
}

TEST_F(PrefDialogTest, StoredValuesAndUnknownValuesSelectTheirEntries) {
    // The size is stored under the general key and the overlap under the plugin key. Both must
    // show up, so the size row has to fall back to dspFFTSize while pluginDSPFFTSize is absent.
    writeConfigInt(pref::dspFFTSize.name, 2048);
    writeConfigInt(pref::pluginDSPFFTOverlap.name, 8);
    // The numbers 3 here, 12 for the cable steps and 7 for the format match no entry of their
    // rows, and neither does the skin "Missing". The fallback can differ from the default: absent
    // virtual ports show "4", but a stored 3 shows "0".
    writeConfigInt(pref::midiVirtualPorts.name, 3);
    writeConfigInt(pref::glCableSteps.name, 12);
    writeConfigString(pref::applicationSkinName.name, "Missing");
    writeConfigInt(pref::diskIOWavex.name, 2);
    writeConfigInt(pref::diskIOPreferredFormat.name, 7);
    writeConfigInt(pref::dspUseOldResetDSP.name, 1);
    writeConfigInt(pref::midiReduceJitter.name, 2);
    open();
    EXPECT_EQ(shown(pane<DSPPane>(5).fftSize), "2048");
    EXPECT_EQ(shown(pane<DSPPane>(5).fftOverlap), "8");
    EXPECT_FALSE(pane<DSPPane>(5).fasterDSPChanges->isChecked());
    EXPECT_EQ(shown(pane<MIDIPane>(6).virtualPorts), "0");
    EXPECT_FALSE(pane<MIDIPane>(6).reduceJitter->isChecked());
    EXPECT_EQ(shown(pane<UIPane>(0).cableStyle), "Curves");
    // "N" is byte 78 and "d" is byte 100, so "Night" comes before "default" here, although
    // "default" is what an absent key selects.
    EXPECT_EQ(shown(pane<UIPane>(0).skin), "Night");  // the first of the list: names sort by byte
    EXPECT_EQ(shown(pane<DiskIOPane>(4).waveExtensible), "always");
    EXPECT_EQ(shown(pane<DiskIOPane>(4).preferredFormat), "AIFF");

    // Unknown values stay as they are until the user picks an entry.
    dialog->applyPanes();
    // The row shows "0" while the store holds 3. Applying must not mistake that difference for a
    // choice by the user, or opening and applying would overwrite the stored number.
    EXPECT_EQ(stored(pref::midiVirtualPorts), 3);
    EXPECT_EQ(stored(pref::glCableSteps), 12);
    EXPECT_EQ(stored(pref::diskIOPreferredFormat), 7);
    std::string skin;
    readConfigString(pref::applicationSkinName.name, &skin);
    EXPECT_EQ(skin, "Missing");
    EXPECT_FALSE(logged("Preferences.apply change detected", "I:"));
}

// Each page filled and applied once: what each row writes, and one flush for all.
TEST_F(PrefDialogTest, ApplyWritesEveryChangedRowOfEveryPageAndFlushesOnce) {
    // The lock must be lifted before open(), because a locked page is built without its mixer
    // controls and leaves those pointers null.
    app->rewireLockedInPlugin = false;
    DorvelInstance& instance = makeInstance();
    PrefDialog& prefs = open(&instance);
    auto& ui = pane<UIPane>(0);
    ui.showTips->control->SetValue(false);
    ui.keepAutosave->control->SetValue(true);
    ui.floatingFrames->control->SetValue(true);
    ui.ccTypesOnLearn->control->SetValue(true);
    pick(ui.cableStyle, "Lines");
    pick(ui.skin, "Night");
    auto& vst = pane<VSTPane>(1);
    vst.byInternalName->control->SetValue(false);
    auto& au = pane<AUPane>(2);
    au.manualResize->control->SetValue(true);
    auto& rewire = pane<RewirePane>(3);
    ASSERT_NE(rewire.midiPorts, nullptr);
    rewire.mixerEnabled->control->SetValue(false);
    pick(rewire.midiPorts, "4");
    pick(rewire.channels, "48");
    rewire.alwaysUseAdapter->control->SetValue(true);
    auto& disk = pane<DiskIOPane>(4);
    pick(disk.waveExtensible, "never");
    pick(disk.preferredFormat, "WAVE");
    auto& dsp = pane<DSPPane>(5);
    pick(dsp.fftSize, "1024");
    pick(dsp.fftOverlap, "4");
    auto& midi = pane<MIDIPane>(6);
    pick(midi.virtualPorts, "16");
    midi.reduceJitter->control->SetValue(true);
    midi.roundMIDIFiles->control->SetValue(true);
    // Building the instance may already have added journal lines, so the list is emptied to make
    // the counts below belong to the apply alone.
    journal.clear();
    const size_t before = flushes();

    prefs.onApply(*std::make_unique<wxCommandEvent>());

    // Text entries are stored as codes and numeric ones as their number: "Lines" becomes 1,
    // "never" 0 and "WAVE" 1, while "1024" stays 1024. The map is keyed by the address of the
    // preference, whose order does not matter here.
    const std::map<const PreferenceKey*, int32_t> expected = {
        {&pref::applicationShowTips, 0},         {&pref::applicationKeepAutosaveSetting, 1},
        {&pref::applicationFloatOnparent, 1},    {&pref::midiCCSourcesAdvancedCCTypes, 1},
        {&pref::glCableSteps, 1},                {&pref::vstSortInternalNames, 0},
        {&pref::uiHostedPluginWindowManualResize, 1}, {&pref::reWireMixerEnabled, 0},
        {&pref::reWireDeviceReWireMIDIPorts, 4}, {&pref::reWireDeviceReWireChannels, 48},
        {&pref::reWireDeviceAlwaysUseAdapter, 1}, {&pref::diskIOWavex, 0},
        {&pref::diskIOPreferredFormat, 1},       {&pref::pluginDSPFFTSize, 1024},
        {&pref::pluginDSPFFTOverlap, 4},         {&pref::midiVirtualPorts, 16},
        {&pref::midiReduceJitter, 1},            {&pref::midiRoundMIDIFilesToNextBar, 1},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(stored(*key), value) << key->name;
    // These rows were on the applied pages but kept their opening state. dspFFTSize and
    // dspFFTOverlap are listed because the DSP page writes the plugin keys in their place.
    for (const PreferenceKey* untouched : {&pref::vstSortCompanyNames, &pref::dspFFTSize, &pref::dspFFTOverlap,
                                           &pref::pluginDSPFFTHigherPrecision, &pref::dspUseOldResetDSP,
                                           &pref::midiUseDisplayName, &pref::auSortCompanyNames})
        EXPECT_FALSE(stored(*untouched).has_value()) << untouched->name;
    std::string skin;
    readConfigString(pref::applicationSkinName.name, &skin);
    EXPECT_EQ(skin, "Night");
    EXPECT_EQ(Skin::instance()->m_name, "Night");
    // "Lines" draws a cable in one step, so the step size becomes 1/1.
    EXPECT_EQ(cableSteps, 1);
    EXPECT_FLOAT_EQ(cableStepSize, 1.0f);
    EXPECT_TRUE(app->manualPluginWindowResize);
    // Eighteen numbers and the skin name changed across seven pages, yet the store is flushed a
    // single time, after the count taken above.
    EXPECT_EQ(flushes(), before + 1);
    EXPECT_EQ(countLogged("Preferences.apply change detected"), 1u);
    EXPECT_TRUE(logged("Rewire.numMIDIPortsField modified to 4", "I:"));
    EXPECT_TRUE(logged("Rewire.numChannelsField modified to 48", "I:"));
    // One DSP reset for the size and overlap together, with the new FFT settings.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a: resetStaticDSP"), 1);
    EXPECT_EQ(instance.getDSPInfo()->fftSize, 1024u);
    EXPECT_EQ(instance.getDSPInfo()->fftOverlap, 4u);
    // The jitter change reaches the modules at once.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "a: applyConfig MIDI.reduceJitter=1"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b: applyConfig MIDI.reduceJitter=1"), journal.end());
}

// Key Sender modules type keys only once the user has ticked their row; unticking stops them.
TEST_F(PrefDialogTest, ClickingTheKeySenderRowTurnsKeyPostingOnAndOff) {
    // The second round depends on the first: round one finds no stored key and ticks the box,
    // storing 1; round two must open with the tick and clicks it away, storing 0.
    for (const int32_t wanted : {1, 0}) {
        PrefDialog& prefs = open();
        CheckBox* box = pane<UIPane>(0).keySenderPostKeys->control;
        EXPECT_EQ(box->GetValue(), wanted == 0) << "the row shows the stored state";
        prefs.Show();
        test::pump(100);
        const wxRect area = box->GetScreenRect();
        wxUIActionSimulator mouse;
        // Eight pixels in from the left edge at half height aims at the tick box itself, however
        // wide the label makes the control.
        mouse.MouseMove(area.GetLeft() + 8, area.GetTop() + area.GetHeight() / 2);
        test::pump(50);
        mouse.MouseClick();
        // A simulated click arrives through the window system some time later. The loop handles
        // events until the box has changed, and gives up after 50 rounds so that a lost click
        // fails instead of hanging.
        for (int i = 0; i < 50 && box->GetValue() != (wanted == 1); ++i) test::pump(20);
        ASSERT_EQ(box->GetValue(), wanted == 1) << "the click reached the check box";
        const size_t before = flushes();
        prefs.onApply(*std::make_unique<wxCommandEvent>());
        EXPECT_EQ(stored(pref::keySenderPostKeys), wanted);
        EXPECT_EQ(flushes(), before + 1);
        dialog.reset();
    }
}

TEST_F(PrefDialogTest, EscapeAndCancelWriteNothing) {
    PrefDialog& prefs = open();
    pane<UIPane>(0).showTips->control->SetValue(false);
    pick(pane<MIDIPane>(6).virtualPorts, "8");
    // wxKeyEvent has no constructor argument for the key, so the code is set through its public
    // member.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    prefs.onCharHook(escape);
    test::pump(50);
    EXPECT_EQ(prefs.GetReturnCode(), wxID_CANCEL);
    EXPECT_FALSE(stored(pref::applicationShowTips).has_value());
    EXPECT_FALSE(stored(pref::midiVirtualPorts).has_value());
    EXPECT_FALSE(logged("flushConfig called"));
}

TEST_F(PrefDialogTest, RowsThatWriteWithoutCountingAndRowsChangedBack) {
    PrefDialog& prefs = open();
    auto& ui = pane<UIPane>(0);
    // Changed and changed back: not a change.
    ui.showTips->control->SetValue(false);
    ui.showTips->control->SetValue(true);
    // The wheel row is stored like the others, but on its own it neither logs a change nor causes
    // a flush.
    ui.wheelZoom->control->SetValue(false);
    const size_t before = flushes();
    prefs.applyPanes();
    EXPECT_EQ(stored(pref::uiMouseWheelAsZoom), 0);
    EXPECT_FALSE(stored(pref::applicationShowTips).has_value());
    EXPECT_EQ(flushes(), before);
    EXPECT_FALSE(logged("Preferences.apply change detected", "I:"));
}

// The canvas of the instance takes the wheel, the cable style and the skin at once.
TEST_F(PrefDialogTest, TheCanvasTakesTheUserInterfaceChangesAtOnce) {
    // The attribute list must end in 0. The temporary vector lives until the full condition has
    // been evaluated, so the pointer from data() stays valid for the call.
    if (!wxGLCanvas::IsDisplaySupported(std::vector<int>{WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}.data()))
        GTEST_SKIP() << "no GLX visual";
    ASSERT_TRUE(Skin::instance()->load("default"));
    DorvelInstance& instance = makeInstance();
    auto* canvas = new Patchbay(&instance, instance.getRootGroup(), frame.panel(), wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    instance.patchbay = canvas;
    // A canvas that has not painted yet could be dirty for its own reasons. Waiting for the first
    // paint, and asserting a clean canvas further down, ties the later dirty flag to the apply.
    for (int i = 0; i < 50 && canvas->isFirstPaint(); ++i) test::pump(20);
    ASSERT_TRUE(canvas->isWheelZoom());
    // open() passes no canvas, so this test builds its dialog directly.
    dialog = makePreferencesDialog(frame.frame(), &instance, canvas);
    auto& ui = pane<UIPane>(0);
    ui.wheelZoom->control->SetValue(false);
    pick(ui.cableStyle, "Lines");
    pick(ui.skin, "Night");
    test::pump(100);
    ASSERT_FALSE(canvas->isDirty());
    dialog->applyPanes();
    EXPECT_FALSE(canvas->isWheelZoom());
    EXPECT_TRUE(canvas->isDirty());
    EXPECT_EQ(cableSteps, 1);
    EXPECT_EQ(Skin::instance()->m_name, "Night");
    // Pointers are released from the outside in: the dialog was given the canvas, the canvas holds
    // the group, and the instance points at the canvas. Destroying the canvas before these steps
    // would leave pointers to a window that is gone.
    dialog.reset();
    canvas->setGroup(nullptr);
    instance.patchbay = nullptr;
    canvas->Destroy();
    test::pump();
}

TEST_F(PrefDialogTest, RegionalOptionsTellTheUserOnceAndFasterDSPChangesAloneResetsNothing) {
    DorvelInstance& instance = makeInstance();
    open(&instance);
    pane<UIPane>(0).regionalOptions->control->SetValue(true);
    // Clearing the box stores 1 under dspUseOldResetDSP but must not reset the modules, unlike a
    // new FFT size or overlap.
    pane<DSPPane>(5).fasterDSPChanges->control->SetValue(false);
    journal.clear();
    test::shownMessages().clear();
    dialog->applyPanes();
    EXPECT_EQ(test::shownMessages(),
              (std::vector<std::string>{"The new regional settings will be activated the next time you run Dorvel"}));
    EXPECT_EQ(stored(pref::applicationUserLocale), 1);
    EXPECT_EQ(stored(pref::dspUseOldResetDSP), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a: resetStaticDSP"), 0);
}

TEST_F(PrefDialogTest, FFTSizeChangeWritesOnlyThePluginKey) {
    writeConfigInt(pref::dspFFTSize.name, 2048);
    open();
    // The row opens with 2048 taken from the general key. Picking 1024 goes to the plugin key, and
    // the general one keeps 2048.
    pick(pane<DSPPane>(5).fftSize, "1024");
    dialog->applyPanes();
    EXPECT_EQ(stored(pref::pluginDSPFFTSize), 1024);
    EXPECT_EQ(stored(pref::dspFFTSize), 2048);
}

TEST_F(PrefDialogTest, TheLockedReWireMixerShowsTwoLinesAndWritesNothing) {
    writeConfigInt(pref::reWireMixerEnabled.name, 2);
    open();
    auto& locked = pane<RewirePane>(3);
    EXPECT_EQ(locked.mixerEnabled, nullptr);
    // With its controls missing, the locked page must still accept apply() and report that nothing
    // changed.
    EXPECT_FALSE(locked.apply());
    dialog.reset();
    app->rewireLockedInPlugin = false;
    open();
    // 2 starts the mixer, but the box shows only an exact 1 ticked.
    EXPECT_FALSE(pane<RewirePane>(3).mixerEnabled->isChecked());
}

TEST_F(PrefDialogTest, ASortChangeRebuildsOnlyThatKindsPaletteWithoutAScan) {
    test::RegistryScope scope;
    // The hooks have to be in place before the registry is first asked for factories. They build
    // FakeFactory objects, which is what makes the downcast in the lambda below valid.
    scope.hooks().makeVSTFactory = [] { return static_cast<DorvelFactory*>(new test::FakeFactory({test::info("vst.A")}, "vst")); };
    scope.hooks().makeAUFactory = [] { return static_cast<DorvelFactory*>(new test::FakeFactory({test::info("au.A")}, "au")); };
    auto only = [&](FactoryKind kind) {
        std::vector<DorvelFactory*> found;
        scope.registry().getFactories(kind, found);
        EXPECT_EQ(found.size(), 1u);
        return static_cast<test::FakeFactory*>(found.at(0));
    };
    test::FakeFactory* vst = only(FactoryKind::vst2);
    test::FakeFactory* au = only(FactoryKind::audioUnit);
    test::RecordingListener listener;
    scope.registry().addListener(&listener);
    open();
    pane<VSTPane>(1).byInternalName->control->SetValue(false);
    dialog->applyPanes();
    EXPECT_EQ(vst->rebuilds, 1);
    EXPECT_EQ(vst->rescans, 0);
    EXPECT_EQ(au->rebuilds, 0);
    EXPECT_TRUE(scope.registry().findModuleInfo("vst.A").has_value());
    // A new dialog starts from the stored state, so the VST change already applied is no longer a
    // change and its rebuild count must stay at 1.
    dialog.reset();
    open();
    pane<AUPane>(2).byCompany->control->SetValue(false);
    dialog->applyPanes();
    EXPECT_EQ(vst->rebuilds, 1);
    EXPECT_EQ(au->rebuilds, 1);
    // The listener lives on this test's stack and must leave the registry before it goes out of
    // scope.
    scope.registry().removeListener(&listener);
}

TEST_F(PrefDialogTest, EachPageWritesTheSharedResizeKeyOnlyForItsOwnRow) {
    open();
    // The VST and AU pages each have a resize row for the same key. If the untouched VST row wrote
    // too, its 0 could replace the 1 from this page.
    pane<AUPane>(2).manualResize->control->SetValue(true);
    dialog->applyPanes();
    EXPECT_EQ(stored(pref::uiHostedPluginWindowManualResize), 1);
    EXPECT_TRUE(app->manualPluginWindowResize);
    EXPECT_FALSE(stored(pref::auSortCompanyNames).has_value());
}

// The editor's Edit menu item 1015 in a stand-in host frame opens the dialog; two pages are
// photographed for review.
TEST_F(PrefDialogTest, TheEditMenuItemOpensTheDialogAndTwoPagesArePhotographed) {
    wxFrame* host = frame.frame();
    auto* menus = new wxMenuBar;
    auto* edit = new wxMenu;
    edit->Append(1015, "Preferences");
    menus->Append(edit, "Edit");
    host->SetMenuBar(menus);
    DorvelInstance& instance = makeInstance();
    host->Bind(wxEVT_MENU, [&](wxCommandEvent&) { showPreferences(host, &instance, nullptr); }, 1015);
    std::vector<std::string> pages;
    bool ended = false;
    // showPreferences blocks until the dialog closes, so the code that works the dialog must be
    // registered before the menu event is sent. The assertion inside leaves only the callback,
    // which is why ended is checked afterwards.
    test::whenModalShown([&](wxWindow* window) {
        auto* shownDialog = dynamic_cast<PrefDialog*>(window);
        ASSERT_NE(shownDialog, nullptr);
        for (size_t page : {0u, 5u}) {
            shownDialog->getNotebook()->SetSelection(page);
            test::pump(300);
            pages.push_back(test::saveScreenshot(test::captureWindow(shownDialog),
                                                 page == 0 ? "prefs_user_interface" : "prefs_dsp", 1));
        }
        pick(dynamic_cast<MIDIPane*>(shownDialog->getPanes().at(6))->virtualPorts, "2");
        wxCommandEvent apply(wxEVT_BUTTON, wxID_OK);
        shownDialog->onApply(apply);
        ended = true;
    });
    wxCommandEvent item(wxEVT_MENU, 1015);
    // Returns once onApply, called from the callback, has closed the modal dialog.
    host->GetEventHandler()->ProcessEvent(item);
    EXPECT_TRUE(ended);
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(stored(pref::midiVirtualPorts), 2);
}

TEST_F(PrefDialogTest, TheProgressDialogCanBeAbortedAndHidesAtItsMaximum) {
    // The style asks only for hiding at the maximum, yet a Cancel button must exist, so the class
    // adds that itself. Without wxPD_AUTO_HIDE, wx would keep the window open at 3 until the user
    // closed it.
    ProgressListenerDialog progress("MediaPool loading...", "file 1", 3, wxPD_AUTO_HIDE, frame.frame());
    EXPECT_NE(progress.FindWindow(wxID_CANCEL), nullptr);
    EXPECT_TRUE(progress.Update(1, "file 2"));
    EXPECT_TRUE(progress.Update(3));
    test::pump(50);
    EXPECT_FALSE(progress.IsShown());
}

// The group factory's cache update shows its progress through the process's progress reports.
TEST_F(PrefDialogTest, TheGroupCacheUpdateShowsItsProgress) {
    const std::string first = dataFolder.str() + "/a.dgrp", second = dataFolder.str() + "/b.dgrp";
    // Both files declare the same group id, and two records are still expected, one per file.
    for (const std::string& path : {first, second})
        std::ofstream(path) << "<BoardLayout><DorvelGroup id=\"UID_1\" displayName=\"G\" type=\"t\"/></BoardLayout>\n";
    // Writes its lines into a list owned by the test, because the report itself is destroyed when
    // the update ends.
    struct Recorder : ProgressReport {
        explicit Recorder(std::vector<std::string>* seen) : seen(seen) {}
        bool update(int value, const std::string& message) override {
            seen->push_back(std::to_string(value) + " " + message);
            return true;
        }
        std::vector<std::string>* seen;
    };
    std::vector<std::string> seen;
    ProgressRequest asked;
    setProgressMaker([&](const ProgressRequest& request) -> std::unique_ptr<ProgressReport> {
        asked = request;
        return std::make_unique<Recorder>(&seen);
    });
    std::vector<CatalogEntry> records;
    CatalogSerializer::buildFromFiles(records, {first, second}, true, false);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(asked.title, "Updating groups cache");
    EXPECT_EQ(asked.maximum, 2);
    EXPECT_TRUE(asked.applicationModal);
    EXPECT_EQ(asked.width, 600);
    EXPECT_EQ(asked.height, 180);
    // The value is the number of files already finished: 0 before the first and 1 before the
    // second. The maximum of 2 is not reported.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 Processing: " + first, "1 Processing: " + second}));
    seen.clear();
    // With the third argument false the update runs without reporting progress.
    CatalogSerializer::buildFromFiles(records, {first}, false, false);
    EXPECT_TRUE(seen.empty());

    // The real window: a progress dialog of that size, gone when the report ends.
    installProgressDialogs();
    // The recording maker, whose lambda refers to locals of this test, has been replaced by now.
    // The request it captured is reused, so the window is built from what the cache update really
    // asked for.
    std::unique_ptr<ProgressReport> shown = openProgress(asked);
    ASSERT_NE(shown, nullptr);
    // The window opened last is at the end of the wx list of top-level windows.
    auto* window = dynamic_cast<wxGenericProgressDialog*>(wxTopLevelWindows.GetLast()->GetData());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Updating groups cache");
    EXPECT_EQ(window->GetSize(), wxSize(600, 180));
    EXPECT_TRUE(shown->update(1, "Processing: a"));
    shown.reset();
    app->showProgressDialogs = false;
    // With the switch off there is no report at all, so callers of openProgress must cope with
    // null.
    EXPECT_EQ(openProgress(asked), nullptr);
}

}  // namespace
}  // namespace quorel
