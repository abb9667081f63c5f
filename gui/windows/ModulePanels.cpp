#include "gui/windows/ModulePanels.h"

#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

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
#include "gui/windows/MIDIFilePlayerGUI.h"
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
#include "modules/midi/MIDIFilePlayer.h"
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

namespace {

using ModuleTest = bool (*)(const Dorvel& module);
using PanelMaker = ContainedGUI* (*)(Dorvel& module, ModuleWindow& window);

template <class Module>
bool isA(const Dorvel& module) {
    return dynamic_cast<const Module*>(&module) != nullptr;
}

// One module class and the panel its modules get, a module of a class derived from it included.
struct PanelRow {
    std::type_index moduleClass;
    ModuleTest derivesFrom;
    PanelMaker make;  // may make none: the module then goes on to the type id rule and the generic panel
};

// The panel takes the module as its class and the window.
template <class Module, class Panel>
PanelRow panel() {
    return {typeid(Module), &isA<Module>, [](Dorvel& module, ModuleWindow& window) -> ContainedGUI* {
                return new Panel(static_cast<Module&>(module), window);
            }};
}

// The panel is made some other way, by a lambda without captures.
template <class Module, class Make>
PanelRow panel(Make) {
    static_assert(std::is_convertible_v<Make, ContainedGUI* (*)(Module&, ModuleWindow&)>);
    return {typeid(Module), &isA<Module>, [](Dorvel& module, ModuleWindow& window) -> ContainedGUI* {
                return Make{}(static_cast<Module&>(module), window);
            }};
}

// No module class derives from two of these, so their order decides nothing.
const std::vector<PanelRow>& panelRows() {
    static const std::vector<PanelRow> rows = {
        panel<MIDIFilePlayer, MIDIFilePlayerGUI>(),
        panel<AudioLevelMeter>([](AudioLevelMeter& meter, ModuleWindow& window) -> ContainedGUI* {
            return new AudioLevelMeterGUI(meter, &window);
        }),
        panel<LFSR, LFSRGUI>(),
        panel<GateTriggerSequencer, GateTriggerSeqGUI>(),
        panel<MatrixMixer, MatrixMixerGUI>(),
        panel<Mixer, MixerGUI>(),
        panel<Matrix2, MatrixGUI2>(),
        panel<Clip, ClipGUI>(),
        panel<Counter, CounterGUI>(),
        // The spectral variables hold their value in parameter 0 as well; only its user range differs.
        panel<Variable, VariableGUI>(),
        panel<SpectralVariable, VariableGUI>(),
        panel<XY, XYGUI>(),
        // The per-bin graphs drawn by hand.
        panel<SpectralGraph, SpectralGraphGUI>(),
        panel<SpectralBinDelay, SpectralGraphGUI>(),
        panel<SpectralGraphEditor, SpectralEditorGraphGUI>(),
        panel<SpectralGraphAnalyzer, SpectralDisplayGraphGUI>(),
        panel<AudioFileStreamer, AudioFileStreamerGUI>(),
        panel<AudioFileLooper2, AudioFileLooper2GUI>(),
        panel<DorvelComment, CommentGUI>(),
        panel<TextMonitor, MIDIMonitorGUI>(),
        // Curve and waveform editors.
        panel<Envelope, EnvelopeGUI>(),
        panel<WaveViewer>([](WaveViewer& viewer, ModuleWindow& window) -> ContainedGUI* {
            return new WaveViewContained(window, viewer.getProvider(), &viewer, nullptr, nullptr);
        }),
        panel<BasicAudioBuffer2>([](BasicAudioBuffer2& buffer, ModuleWindow& window) -> ContainedGUI* {
            return new WaveViewContained(window, buffer.provider(), &buffer, &buffer, buffer.provider());
        }),
        // The step sequencer and the particle arpeggiator.
        panel<MIDIStepSequencer, MIDIStepSequencerGUI>(),
        panel<MatrixSequencer, MatrixSequencerGUI>(),
        panel<VariablesMulti, VariablesMultiGUI>(),
        panel<MIDIParticleArpegiator, MIDIParticleArpegiatorGUI>(),
        panel<MIDIKeyFilter>([](MIDIKeyFilter& filter, ModuleWindow& window) -> ContainedGUI* {
            return new MIDIFilterGUI(window, filter, static_cast<int>(filter.getKeyCount()),
                                     filter.optionId() >= 0 ? 1 : 0);
        }),
        panel<MIDIMultiRemapper>([](MIDIMultiRemapper& remapper, ModuleWindow& window) -> ContainedGUI* {
            return new MIDIRemapperGUI(window, remapper, static_cast<int>(remapper.getEntryCount()),
                                       remapper.hasOctaveLink() ? 1 : 0);
        }),
        // The device's latency and tail parameters come with its latency settings.
        panel<PluginDeviceModule>([](PluginDeviceModule& device, ModuleWindow& window) -> ContainedGUI* {
            return device.getParameter(PluginDeviceGUI::idLatency) ? new PluginDeviceGUI(device, window) : nullptr;
        }),
        // Table and curve editors, the maps' file buttons.
        panel<LookupTable, GraphGUI>(),
        panel<FIRTable>([](FIRTable& fir, ModuleWindow& window) -> ContainedGUI* {
            return new GraphGUI2(fir, window, FIRTable::pointCount);
        }),
        panel<MIDIValueTableRemapper, MIDIGraphGUI>(),
        panel<MapModule, MapGUI>(),
        // Transport, modulation and keys.
        panel<SyncTransport, SyncTransportGUI>(),
        panel<ParameterModulator, ParameterModulatorGUI>(),
        panel<KeyStroke, KeyStrokeGUI>(),
    };
    return rows;
}

// The row of a module's class: its own, else the one of the class it derives from; null for none.
// Looked up once per class and kept (GUI thread only).
const PanelRow* rowOf(const Dorvel& module) {
    static std::unordered_map<std::type_index, const PanelRow*> byClass = [] {
        std::unordered_map<std::type_index, const PanelRow*> own;
        for (const PanelRow& row : panelRows()) own.emplace(row.moduleClass, &row);
        return own;
    }();
    const std::type_index moduleClass = typeid(module);
    auto found = byClass.find(moduleClass);
    if (found != byClass.end()) return found->second;
    const PanelRow* base = nullptr;
    for (const PanelRow& row : panelRows())
        if (row.derivesFrom(module)) {
            base = &row;
            break;
        }
    byClass.emplace(moduleClass, base);
    return base;
}

}  // namespace

ContainedGUI* createModulePanel(Dorvel& module, ModuleWindow& window) {
    if (const PanelRow* row = rowOf(module))
        if (ContainedGUI* own = row->make(module, window)) return own;
    // By type: the panel needs only the two parameters, whatever class carries them.
    if (module.getTypeId().starts_with("com.quorel.MIDINoteOnToValueList") && module.getParameter(0) != nullptr &&
        module.getParameter(1) != nullptr)
        return new MIDINoteOnToValueListGUI(module, window);
    return new GUIGeneric(module, window);
}

}  // namespace quorel
