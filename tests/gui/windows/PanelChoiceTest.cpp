// Which panel a module's window holds: the panel of the module's class, else that of the class it
// derives from, else the one its type id names, else the generic panel.

#include <gtest/gtest.h>

#include <typeinfo>

#include "gui/windows/AudioFileLooper2GUI.h"
#include "gui/windows/AudioFileStreamerGUI.h"
#include "gui/windows/AudioLevelMeterGUI.h"
#include "gui/windows/BitGridPanels.h"
#include "gui/windows/BoundsPanels.h"
#include "gui/windows/ControlPanels.h"
#include "gui/windows/EnvelopeGUI.h"
#include "gui/windows/GUIGeneric.h"
#include "gui/windows/GraphGUI.h"
#include "gui/windows/GraphGUI2.h"
#include "gui/windows/MIDIFilePlayerGUI.h"
#include "gui/windows/MIDIFilterGUI.h"
#include "gui/windows/MIDIGraphGUI.h"
#include "gui/windows/MatrixGUI.h"
#include "gui/windows/MatrixMixerGUI.h"
#include "gui/windows/MatrixSequencerGUI.h"
#include "gui/windows/MixerGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/ParticleArpeggiatorGUI.h"
#include "gui/windows/SpectralGraphGUI.h"
#include "gui/windows/StepSequencerGUI.h"
#include "gui/windows/SyncTransportGUI.h"
#include "gui/windows/TextPanels.h"
#include "gui/windows/ValueListPanels.h"
#include "gui/windows/VariableGUI.h"
#include "gui/windows/VariablesMultiGUI.h"
#include "gui/windows/WaveViews.h"
#include "gui/windows/XYGUI.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

// Opens the window of one module after another and compares the class of the panel inside with the
// one a table expects. Each row pairs a type id with a panel class; the bench makes a module from
// the id, openUI builds its window, and the panel is read from that window. The rows cover the
// ways a panel can be chosen, including the generic fallback, so a change to the choice rules
// shows up as a mismatch on a named type id.
TEST(PanelChoiceTest, EachTypeGetsThePanelOfItsClassOrOfTheClassItDerivesFrom) {
    REQUIRE_DISPLAY();
    // Comes before the first module is made or opened.
    setUpModuleWindows();
    struct Case {
        const char* typeId;
        // A reference, because type_info can't be copied; the object typeid yields lives until the
        // program ends, so the reference stays valid. Taking typeid of a class needs its full
        // definition, hence a header for each panel named in the table.
        const std::type_info& panel;
    };
    // Similar ids don't imply the same panel: AudioFileLooper2 has a panel of its own while
    // AudioFileLooper gets the generic one, and MIDIFilePlayer_1 and MIDIFileLooper_1 differ in
    // the same way. The spectral rows show both outcomes: SpectralBinDelay2 shares the panel of
    // SpectralGraph, but SpectralGraphEditor and SpectralGraphAnalyzer_2 each expect a different
    // one. Gain stands for a module that no rule matches.
    const Case cases[] = {
        {"com.quorel.MIDIFilePlayer_1", typeid(MIDIFilePlayerGUI)},
        {"com.quorel.MIDIFileLooper_1", typeid(GUIGeneric)},
        {"com.quorel.AudioLevelMeter", typeid(AudioLevelMeterGUI)},
        {"com.quorel.LFSR", typeid(LFSRGUI)},
        {"com.quorel.GateTriggerSequencer_32", typeid(GateTriggerSeqGUI)},
        {"com.quorel.MatrixMixer_4", typeid(MatrixMixerGUI)},
        // The mixers' classes derive from the mixer, the matrices' from the crosspoint matrix.
        {"com.quorel.StereoMixer8", typeid(MixerGUI)},
        {"com.quorel.MultiGain4", typeid(MixerGUI)},
        {"com.quorel.MonoITUMixer4", typeid(MixerGUI)},
        {"com.quorel.AudioMatrix2_16", typeid(MatrixGUI2)},
        {"com.quorel.MIDIMatrix", typeid(MatrixGUI2)},
        {"com.quorel.DiscreteMatrix_8", typeid(MatrixGUI2)},
        {"com.quorel.Clip", typeid(ClipGUI)},
        {"com.quorel.Counter", typeid(CounterGUI)},
        {"com.quorel.VariableInt", typeid(VariableGUI)},
        {"com.quorel.FrequencyVariable", typeid(VariableGUI)},
        {"com.quorel.MagnitudeVariable", typeid(VariableGUI)},
        {"com.quorel.XY", typeid(XYGUI)},
        {"com.quorel.SpectralGraph", typeid(SpectralGraphGUI)},
        {"com.quorel.SpectralBinDelay2", typeid(SpectralGraphGUI)},
        {"com.quorel.SpectralGraphEditor", typeid(SpectralEditorGraphGUI)},
        {"com.quorel.SpectralGraphAnalyzer_2", typeid(SpectralDisplayGraphGUI)},
        {"com.quorel.AudioFileInput_1", typeid(AudioFileStreamerGUI)},
        {"com.quorel.AudioFileLooper2", typeid(AudioFileLooper2GUI)},
        {"com.quorel.AudioFileLooper", typeid(GUIGeneric)},
        {"com.quorel.Comment", typeid(CommentGUI)},
        {"com.quorel.MIDIMonitor2", typeid(MIDIMonitorGUI)},
        {"com.quorel.discrete.Monitor", typeid(MIDIMonitorGUI)},
        {"com.quorel.GraphicalTriggeredEnvelope", typeid(EnvelopeGUI)},
        {"com.quorel.GraphicalTriggeredEnvelopeSynced", typeid(EnvelopeGUI)},
        {"com.quorel.WaveViewer_2", typeid(WaveViewContained)},
        {"com.quorel.BasicAudioBuffer2_1", typeid(WaveViewContained)},
        {"com.quorel.MidiStepSequencer", typeid(MIDIStepSequencerGUI)},
        {"com.quorel.MIDIMatrixSequencer_4", typeid(MatrixSequencerGUI)},
        {"com.quorel.VariablesMulti_8", typeid(VariablesMultiGUI)},
        {"com.quorel.MidiParticleArpegiator", typeid(MIDIParticleArpegiatorGUI)},
        {"com.quorel.MidiNoteFilter", typeid(MIDIFilterGUI)},
        {"com.quorel.MIDICCFilter", typeid(MIDIFilterGUI)},
        {"com.quorel.LookupTable", typeid(GraphGUI)},
        {"com.quorel.FIRTable", typeid(GraphGUI2)},
        {"com.quorel.MIDICCValueRemapper", typeid(MIDIGraphGUI)},
        {"com.quorel.MIDINoteVelocityRemapper", typeid(MIDIGraphGUI)},
        {"com.quorel.MIDIMap", typeid(MapGUI)},
        {"com.quorel.SampleMap", typeid(MapGUI)},
        {"com.quorel.SyncTransport", typeid(SyncTransportGUI)},
        {"com.quorel.ParameterModulator", typeid(ParameterModulatorGUI)},
        {"com.quorel.KeyStroke", typeid(KeyStrokeGUI)},
        // By type id: no class of its own has a row.
        {"com.quorel.MIDINoteOnToValueList", typeid(MIDINoteOnToValueListGUI)},
        {"com.quorel.MIDINoteOnToValueList1", typeid(MIDINoteOnToValueListGUI)},
        {"com.quorel.Gain", typeid(GUIGeneric)},
    };
    // One bench serves all rows, so it outlives every window opened in the loop.
    ModuleBench bench;
    for (const Case& c : cases) {
        Dorvel* module = bench.make(c.typeId);
        // The ASSERTs guard pointers that are dereferenced further down, so a null ends the whole
        // test; the type id in the message tells which row it was.
        ASSERT_NE(module, nullptr) << c.typeId;
        module->openUI(nullptr);
        ModuleWindow* window = windowOf(*module);
        ASSERT_NE(window, nullptr) << c.typeId;
        ASSERT_NE(window->panel(), nullptr) << c.typeId;
        // On a dereferenced pointer to a polymorphic class, typeid gives the object's actual
        // class. The match is exact: a panel merely derived from the expected class fails. EXPECT
        // lets the loop go on, so one run reports every row with a wrong panel.
        EXPECT_EQ(typeid(*window->panel()), c.panel) << c.typeId;
        // Each window is closed before the next row opens its own.
        module->closeUI();
    }
}

}  // namespace
}  // namespace quorel::test
