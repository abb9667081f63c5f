#include "gui/windows/ModulePanels.h"

#include "engine/PluginDeviceModule.h"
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
#include "gui/windows/MIDIGraphGUI.h"
#include "gui/windows/MIDIFilterGUI.h"
#include "gui/windows/MIDIRemapperGUI.h"
#include "gui/windows/MatrixGUI.h"
#include "gui/windows/MatrixMixerGUI.h"
#include "gui/windows/MatrixSequencerGUI.h"
#include "gui/windows/MixerGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/ParticleArpeggiatorGUI.h"
#include "gui/windows/StepSequencerGUI.h"
#include "gui/windows/SyncTransportGUI.h"
#include "gui/windows/TextPanels.h"
#include "gui/windows/ValueListPanels.h"
#include "gui/windows/SpectralGraphGUI.h"
#include "gui/windows/VariableGUI.h"
#include "gui/windows/VariablesMultiGUI.h"
#include "gui/windows/WaveViews.h"
#include "gui/windows/XYGUI.h"
#include "modules/audio/AudioLevelMeter.h"
#include "modules/audio/Envelope.h"
#include "modules/audio/WaveViewer.h"
#include "modules/audio/FIRTable.h"
#include "modules/audio/GateTriggerSequencer.h"
#include "modules/audio/Matrix2.h"
#include "modules/audio/MatrixMixer.h"
#include "modules/audio/Mixer.h"
#include "modules/control/Clip.h"
#include "modules/control/Counter.h"
#include "modules/control/DorvelComment.h"
#include "modules/control/KeyStroke.h"
#include "modules/control/LFSR.h"
#include "modules/control/LookupTable.h"
#include "modules/control/MapModule.h"
#include "modules/control/ParameterModulator.h"
#include "modules/control/SyncTransport.h"
#include "modules/control/Variable.h"
#include "modules/control/XY.h"
#include "modules/files/AudioFileLooper2.h"
#include "modules/files/AudioFileStreamer.h"
#include "modules/files/BasicAudioBuffer2.h"
#include "modules/midi/MIDIKeyFilters.h"
#include "modules/midi/MIDIMonitors.h"
#include "modules/midi/MatrixSequencer.h"
#include "modules/midi/VariablesMulti.h"
#include "modules/midi/MIDIMultiRemappers.h"
#include "modules/midi/MIDIValueTableRemappers.h"
#include "modules/midi/MIDIParticleArpegiator.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "modules/spectral/SpectralVariable.h"
#include "modules/spectral/SpectralBinDelay.h"
#include "modules/spectral/SpectralGraph.h"
#include "modules/spectral/SpectralGraphAnalyzer.h"
#include "modules/spectral/SpectralGraphEditor.h"

namespace quorel {

ContainedGUI* createModulePanel(Dorvel& module, ModuleWindow& window) {
    if (auto* meter = dynamic_cast<AudioLevelMeter*>(&module)) return new AudioLevelMeterGUI(*meter, &window);
    if (auto* lfsr = dynamic_cast<LFSR*>(&module)) return new LFSRGUI(*lfsr, window);
    if (auto* sequencer = dynamic_cast<GateTriggerSequencer*>(&module)) return new GateTriggerSeqGUI(*sequencer, window);
    if (auto* matrix = dynamic_cast<MatrixMixer*>(&module)) return new MatrixMixerGUI(*matrix, window);
    if (auto* mixer = dynamic_cast<Mixer*>(&module)) return new MixerGUI(*mixer, window);
    if (auto* crosspoints = dynamic_cast<Matrix2*>(&module)) return new MatrixGUI2(*crosspoints, window);
    if (auto* clip = dynamic_cast<Clip*>(&module)) return new ClipGUI(*clip, window);
    if (auto* counter = dynamic_cast<Counter*>(&module)) return new CounterGUI(*counter, window);
    // The spectral variables hold their value in parameter 0 as well; only its user range differs.
    if (dynamic_cast<Variable*>(&module) != nullptr || dynamic_cast<SpectralVariable*>(&module) != nullptr)
        return new VariableGUI(module, window);
    if (auto* pad = dynamic_cast<XY*>(&module)) return new XYGUI(*pad, window);
    // The per-bin graphs drawn by hand.
    if (auto* graph = dynamic_cast<SpectralGraph*>(&module)) return new SpectralGraphGUI(*graph, window);
    if (auto* delay = dynamic_cast<SpectralBinDelay*>(&module)) return new SpectralGraphGUI(*delay, window);
    if (auto* eq = dynamic_cast<SpectralGraphEditor*>(&module)) return new SpectralEditorGraphGUI(*eq, window);
    if (auto* analyzer = dynamic_cast<SpectralGraphAnalyzer*>(&module)) return new SpectralDisplayGraphGUI(*analyzer, window);
    if (auto* streamer = dynamic_cast<AudioFileStreamer*>(&module)) return new AudioFileStreamerGUI(*streamer, window);
    if (auto* looper = dynamic_cast<AudioFileLooper2*>(&module)) return new AudioFileLooper2GUI(*looper, window);
    if (dynamic_cast<DorvelComment*>(&module) != nullptr) return new CommentGUI(module, window);
    if (dynamic_cast<TextMonitor*>(&module) != nullptr) return new MIDIMonitorGUI(module, window);
    // Curve and waveform editors.
    if (auto* envelope = dynamic_cast<Envelope*>(&module)) return new EnvelopeGUI(*envelope, window);
    if (auto* viewer = dynamic_cast<WaveViewer*>(&module))
        return new WaveViewContained(window, viewer->getProvider(), viewer, nullptr, nullptr);
    if (auto* buffer = dynamic_cast<BasicAudioBuffer2*>(&module))
        return new WaveViewContained(window, buffer->provider(), buffer, buffer, buffer->provider());
    // The step sequencer and the particle arpeggiator.
    if (auto* steps = dynamic_cast<MIDIStepSequencer*>(&module)) return new MIDIStepSequencerGUI(*steps, window);
    if (auto* grid = dynamic_cast<MatrixSequencer*>(&module)) return new MatrixSequencerGUI(*grid, window);
    if (auto* bank = dynamic_cast<VariablesMulti*>(&module)) return new VariablesMultiGUI(*bank, window);
    if (auto* particles = dynamic_cast<MIDIParticleArpegiator*>(&module))
        return new MIDIParticleArpegiatorGUI(*particles, window);
    if (auto* filter = dynamic_cast<MIDIKeyFilter*>(&module))
        return new MIDIFilterGUI(window, *filter, static_cast<int>(filter->getKeyCount()), filter->optionId() >= 0 ? 1 : 0);
    if (auto* remapper = dynamic_cast<MIDIMultiRemapper*>(&module))
        return new MIDIRemapperGUI(window, *remapper, static_cast<int>(remapper->getEntryCount()),
                                   remapper->hasOctaveLink() ? 1 : 0);
    // The device's latency and tail parameters come with its latency settings.
    if (dynamic_cast<PluginDeviceModule*>(&module) != nullptr && module.getParameter(PluginDeviceGUI::idLatency))
        return new PluginDeviceGUI(module, window);
    // Table and curve editors, the maps' file buttons.
    if (auto* table = dynamic_cast<LookupTable*>(&module)) return new GraphGUI(*table, window);
    if (auto* fir = dynamic_cast<FIRTable*>(&module)) return new GraphGUI2(*fir, window, FIRTable::pointCount);
    if (dynamic_cast<MIDIValueTableRemapper*>(&module) != nullptr) return new MIDIGraphGUI(module, window);
    if (auto* map = dynamic_cast<MapModule*>(&module)) return new MapGUI(*map, window);
    // Transport, modulation and keys.
    if (auto* transport = dynamic_cast<SyncTransport*>(&module)) return new SyncTransportGUI(*transport, window);
    if (auto* modulator = dynamic_cast<ParameterModulator*>(&module)) return new ParameterModulatorGUI(*modulator, window);
    if (auto* keys = dynamic_cast<KeyStroke*>(&module)) return new KeyStrokeGUI(*keys, window);
    // By type: the panel needs only the two parameters, whatever class carries them.
    if (module.getTypeId().starts_with("com.quorel.MIDINoteOnToValueList") && module.getParameter(0) != nullptr &&
        module.getParameter(1) != nullptr)
        return new MIDINoteOnToValueListGUI(module, window);
    return new GUIGeneric(module, window);
}

}  // namespace quorel
