// The built-in module types, one row each, in registration order: type id, display name,
// menu path (palette folders each followed by a tab, then the entry's label), module class,
// stored constructor value types and values. The rows of a family (channel counts, variants)
// are written out one by one, as the family's naming gives them. A row names its class with
// MODULE_CLASS, whose header is included here.

#include <vector>

#include "devices/MIDIAftertouchToParams.h"
#include "devices/MIDICCToParams.h"
#include "devices/MIDICPToParam.h"
#include "devices/MIDINoteToParams.h"
#include "devices/MIDIRPNToParams.h"
#include "devices/QHIDToMIDI.h"
#include "modules/audio/ADSREnvelope.h"
#include "modules/audio/Accum.h"
#include "modules/audio/AllpassFilter.h"
#include "modules/audio/AllpassFilter2.h"
#include "modules/audio/AudioFileGranulator.h"
#include "modules/audio/AudioLevelMeter.h"
#include "modules/audio/AudioMatrix.h"
#include "modules/audio/AudioMatrix2.h"
#include "modules/audio/AudioMonitor.h"
#include "modules/audio/AudioStats.h"
#include "modules/audio/AudioSwitcher.h"
#include "modules/audio/AudioSwitcher2.h"
#include "modules/audio/AudioValueDisplay.h"
#include "modules/audio/BLITGenerator.h"
#include "modules/audio/BasicADSREnvelope.h"
#include "modules/audio/BasicCrossFader.h"
#include "modules/audio/BasicExpEnvelope.h"
#include "modules/audio/BasicFilter.h"
#include "modules/audio/BasicFrossCader.h"
#include "modules/audio/BasicSmoother.h"
#include "modules/audio/BiquadFilter.h"
#include "modules/audio/BufferGranulator.h"
#include "modules/audio/CSP5.h"
#include "modules/audio/CombFilter.h"
#include "modules/audio/CombFilter2.h"
#include "modules/audio/CrossFader.h"
#include "modules/audio/CrossoverFilter.h"
#include "modules/audio/Deconcrisseur.h"
#include "modules/audio/DelayLine.h"
#include "modules/audio/Dither.h"
#include "modules/audio/DorvelAR.h"
#include "modules/audio/DorvelRandom.h"
#include "modules/audio/Envelope.h"
#include "modules/audio/EnvelopeFollower.h"
#include "modules/audio/ExpEnvelope.h"
#include "modules/audio/FIR.h"
#include "modules/audio/FIRTable.h"
#include "modules/audio/FrossCader.h"
#include "modules/audio/Gain.h"
#include "modules/audio/Gate.h"
#include "modules/audio/GateTriggerDivider.h"
#include "modules/audio/GateTriggerSequencer.h"
#include "modules/audio/LadderFilter.h"
#include "modules/audio/MatrixMixer.h"
#include "modules/audio/MixerITUOut.h"
#include "modules/audio/MixerStereoOut.h"
#include "modules/audio/MixerStraightOut.h"
#include "modules/audio/MoogVCF.h"
#include "modules/audio/MultitapDelay.h"
#include "modules/audio/NoiseGenerator.h"
#include "modules/audio/OutputSelector.h"
#include "modules/audio/Pan.h"
#include "modules/audio/PulseGenerator.h"
#include "modules/audio/SampleAndHold.h"
#include "modules/audio/Sanitizer.h"
#include "modules/audio/Smoother.h"
#include "modules/audio/WaveFolder.h"
#include "modules/audio/WaveViewer.h"
#include "modules/control/AudioDummy.h"
#include "modules/control/BinaryLogicOperator.h"
#include "modules/control/BinaryOperator.h"
#include "modules/control/Change.h"
#include "modules/control/Clip.h"
#include "modules/control/Constant.h"
#include "modules/control/Counter.h"
#include "modules/control/DiscreteDummy.h"
#include "modules/control/DiscreteStack.h"
#include "modules/control/DorvelComment.h"
#include "modules/control/DorvelFunction.h"
#include "modules/control/DorvelValueList.h"
#include "modules/control/GateClock.h"
#include "modules/control/IndexedValueList.h"
#include "modules/control/InputSelector.h"
#include "modules/control/KeySender.h"
#include "modules/control/KeyStroke.h"
#include "modules/control/LFSR.h"
#include "modules/control/LogicGate.h"
#include "modules/control/LookupTable.h"
#include "modules/control/MIDIDummy.h"
#include "modules/control/MIDIInputSelector.h"
#include "modules/control/MIDIMap.h"
#include "modules/control/MIDIStack.h"
#include "modules/control/ParameterModulator.h"
#include "modules/control/SampleMap.h"
#include "modules/control/SampleStack.h"
#include "modules/control/StereoSqueezer.h"
#include "modules/control/SyncCreator.h"
#include "modules/control/SyncExtractor.h"
#include "modules/control/SyncToDINSync.h"
#include "modules/control/SyncToMIDI.h"
#include "modules/control/SyncTransport.h"
#include "modules/control/TimeDomainConvolver.h"
#include "modules/control/ToneGenerator.h"
#include "modules/control/Trigger.h"
#include "modules/control/TriggerClock.h"
#include "modules/control/TriggerToGate.h"
#include "modules/control/UnaryOperator.h"
#include "modules/control/UnitConverter.h"
#include "modules/control/Variable.h"
#include "modules/control/XY.h"
#include "modules/files/AudioBuffer.h"
#include "modules/files/AudioFileLooper.h"
#include "modules/files/AudioFileLooper2.h"
#include "modules/files/AudioFileOutput.h"
#include "modules/files/AudioFileStreamer.h"
#include "modules/files/BasicAudioBuffer.h"
#include "modules/files/BasicAudioBuffer2.h"
#include "modules/files/BasicAudioFilePlayer.h"
#include "modules/files/CheapoSampler.h"
#include "modules/midi/DiscreteConverters.h"
#include "modules/midi/DiscreteRouting.h"
#include "modules/midi/DorvelArpeggiator.h"
#include "modules/midi/DorvelClock.h"
#include "modules/midi/DorvelMIDIEcho.h"
#include "modules/midi/DorvelMIDIToFreqAmp.h"
#include "modules/midi/MIDIBendProgramConverters.h"
#include "modules/midi/MIDIBuffers.h"
#include "modules/midi/MIDICCConverters.h"
#include "modules/midi/MIDICCTypeRemapper.h"
#include "modules/midi/MIDIDelays.h"
#include "modules/midi/MIDIEventCounters.h"
#include "modules/midi/MIDIFileLooper.h"
#include "modules/midi/MIDIFilePlayer.h"
#include "modules/midi/MIDIFileRecorder.h"
#include "modules/midi/MIDIGateFilters.h"
#include "modules/midi/MIDIKeyFilters.h"
#include "modules/midi/MIDIKeySwitch.h"
#include "modules/midi/MIDIMatrices.h"
#include "modules/midi/MIDIMessageConverters.h"
#include "modules/midi/MIDIMessageFilters.h"
#include "modules/midi/MIDIMessageRemapper.h"
#include "modules/midi/MIDIMessageToPitchbend.h"
#include "modules/midi/MIDIMonitors.h"
#include "modules/midi/MIDIMultiCCConverters.h"
#include "modules/midi/MIDIMultiRemappers.h"
#include "modules/midi/MIDINoteConverters.h"
#include "modules/midi/MIDINoteDynamicFilter.h"
#include "modules/midi/MIDINoteOnToValueList.h"
#include "modules/midi/MIDINoteShuffler.h"
#include "modules/midi/MIDINoteTools.h"
#include "modules/midi/MIDINoteTransposers.h"
#include "modules/midi/MIDIOutputSelector.h"
#include "modules/midi/MIDIParticleArpegiator.h"
#include "modules/midi/MIDIPressureConverters.h"
#include "modules/midi/MIDIQuantizer.h"
#include "modules/midi/MIDISingleRemappers.h"
#include "modules/midi/MIDISplitters.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "modules/midi/MIDISwitchers.h"
#include "modules/midi/MIDIToSync.h"
#include "modules/midi/MIDIToValue.h"
#include "modules/midi/MIDIValueFilters.h"
#include "modules/midi/MIDIValueTableRemappers.h"
#include "modules/midi/MIDIValueTransposers.h"
#include "modules/midi/MIDIVelocityScaler.h"
#include "modules/midi/MatrixSequencer.h"
#include "modules/midi/ValueDisplays.h"
#include "modules/midi/VariablesMulti.h"
#include "modules/osc/OSCCreator.h"
#include "modules/osc/OSCExtractor.h"
#include "modules/osc/OSCMIDI.h"
#include "modules/spectral/BinValueModules.h"
#include "modules/spectral/FFT.h"
#include "modules/spectral/FrequencyInversion.h"
#include "modules/spectral/SpectralBinDelay.h"
#include "modules/spectral/SpectralBinaryOperator.h"
#include "modules/spectral/SpectralBreeder.h"
#include "modules/spectral/SpectralBuffer.h"
#include "modules/spectral/SpectralFileLooper.h"
#include "modules/spectral/SpectralFreeze.h"
#include "modules/spectral/SpectralGate.h"
#include "modules/spectral/SpectralGraph.h"
#include "modules/spectral/SpectralGraphAnalyzer.h"
#include "modules/spectral/SpectralGraphEditor.h"
#include "modules/spectral/SpectralLogicGate.h"
#include "modules/spectral/SpectralPitchModules.h"
#include "modules/spectral/SpectralResynthesizer.h"
#include "modules/spectral/SpectralScaler.h"
#include "modules/spectral/SpectralShifter.h"
#include "modules/spectral/SpectralStretcher.h"
#include "modules/spectral/SpectralSustain.h"
#include "modules/spectral/SpectralToNotes.h"
#include "modules/spectral/SpectralVariable.h"
#include "modules/spectral/iFFT.h"
#include "registry/CatalogueCreators.h"

namespace quorel {

namespace {

// Static table from which the built-in types can be registered; it holds data only, and
// builtinCatalogue hands it out. One class often serves several types, told apart by the stored
// constructor values: MatrixSequencer with 8, 8 is the 8x8 sequencer, and with 8, 8, 1 the MIDI
// one. The type string has one letter per value, in the same order, so both must change together.
// Display names repeat, as "Trigger" does, so the type id tells rows apart. Padding such as " 9
// channels" before "10 channels" keeps numeric order when labels are sorted as text.
const CatalogueRow rows[] = {
    // Building Blocks
    {"com.quorel.DelayLine", "Delay Line", "Building Blocks\tDelay Line", MODULE_CLASS(DelayLine), "", {}},
    {"com.quorel.DelayLine2", "Delay Line 2", "Building Blocks\tDelay Line 2", MODULE_CLASS(DelayLine), "i", {1}},
    {"com.quorel.MultitapDelay", "Multi-tap Delay", "Building Blocks\tMulti-tap Delay", MODULE_CLASS(MultitapDelay), "", {}},
    {"com.quorel.Gate", "Gate", "Building Blocks\tGate", MODULE_CLASS(Gate), "", {}},
    {"com.quorel.GateClock", "Gate Clock", "Building Blocks\tGate Clock", MODULE_CLASS(GateClock), "", {}},
    {"com.quorel.SampleAndHold", "Sample and Hold", "Building Blocks\tSample and Hold", MODULE_CLASS(SampleAndHold), "", {}},
    {"com.quorel.SyncCreator", "Sync Creator", "Building Blocks\tSync Creator", MODULE_CLASS(SyncCreator), "", {}},
    {"com.quorel.SyncExtractor", "Sync Extractor", "Building Blocks\tSync Extractor", MODULE_CLASS(SyncExtractor), "", {}},
    {"com.quorel.Trigger", "Trigger", "Building Blocks\tTrigger", MODULE_CLASS(Trigger), "", {}},
    {"com.quorel.TriggerClock", "Trigger Clock", "Building Blocks\tTrigger Clock", MODULE_CLASS(TriggerClock), "", {}},
    {"com.quorel.TriggerToGate", "Trigger To Gate", "Building Blocks\tTrigger To Gate", MODULE_CLASS(TriggerToGate), "", {}},
    {"com.quorel.SampleStack", "Stack", "Building Blocks\tStack", MODULE_CLASS(SampleStack), "", {}},
    {"com.quorel.SampleMap", "Map", "Building Blocks\tMap", MODULE_CLASS(SampleMap), "", {}},
    {"com.quorel.Sanitizer", "Sanitizer", "Building Blocks\tSanitizer", MODULE_CLASS(Sanitizer), "", {}},
    {"com.quorel.Smoother", "Smoother", "Building Blocks\tSmoother", MODULE_CLASS(Smoother), "", {}},
    {"com.quorel.Smoother.basic", "Smoother (basic)", "Building Blocks\tSmoother (basic)", MODULE_CLASS(BasicSmoother), "", {}},
    {"com.quorel.GateTriggerDivider", "Gate/Trigger Divider", "Building Blocks\tGate/Trigger Divider", MODULE_CLASS(GateTriggerDivider), "", {}},
    {"com.quorel.GateTriggerSequencer_32", "Gate/Trigger Sequencer", "Building Blocks\tGate/Trigger Sequencer", MODULE_CLASS(GateTriggerSequencer), "i", {32}},

    // Building Blocks / Audio File
    {"com.quorel.BasicAudioBuffer", "Basic Audio Buffer", "Building Blocks\tAudio File\tBasic Audio Buffer", MODULE_CLASS(BasicAudioBuffer), "", {}},

    // Building Blocks / Audio File / Audio File Player
    {"com.quorel.BasicAudioFilePlayer", "Basic Audio File Player", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player", MODULE_CLASS(BasicAudioFilePlayer), "iu", {0, 2}},
    {"com.quorel.BasicAudioFilePlayer_4", "Basic Audio File Player 4 channels", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player 4 channels", MODULE_CLASS(BasicAudioFilePlayer), "iu", {0, 4}},
    {"com.quorel.BasicAudioFilePlayer_6", "Basic Audio File Player 6 channels", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player 6 channels", MODULE_CLASS(BasicAudioFilePlayer), "iu", {0, 6}},
    {"com.quorel.BasicAudioFilePlayer_8", "Basic Audio File Player 8 channels", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player 8 channels", MODULE_CLASS(BasicAudioFilePlayer), "iu", {0, 8}},
    {"com.quorel.BasicAudioFilePlayer2", "Basic Audio File Player 2", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player 2", MODULE_CLASS(BasicAudioFilePlayer), "iu", {1, 2}},
    {"com.quorel.BasicAudioFilePlayer2_4", "Basic Audio File Player 2 4 channels", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player 2 4 channels", MODULE_CLASS(BasicAudioFilePlayer), "iu", {1, 4}},
    {"com.quorel.BasicAudioFilePlayer2_6", "Basic Audio File Player 2 6 channels", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player 2 6 channels", MODULE_CLASS(BasicAudioFilePlayer), "iu", {1, 6}},
    {"com.quorel.BasicAudioFilePlayer2_8", "Basic Audio File Player 2 8 channels", "Building Blocks\tAudio File\tAudio File Player\tBasic Audio File Player 2 8 channels", MODULE_CLASS(BasicAudioFilePlayer), "iu", {1, 8}},

    // Building Blocks / Audio File / Basic Audio Buffer 2
    {"com.quorel.BasicAudioBuffer2_1", "Basic Audio Buffer 2 01", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tBasic Audio Buffer 2 01", MODULE_CLASS(BasicAudioBuffer2), "u", {1}},
    {"com.quorel.BasicAudioBuffer2_2", "Basic Audio Buffer 2 02", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tBasic Audio Buffer 2 02", MODULE_CLASS(BasicAudioBuffer2), "u", {2}},
    {"com.quorel.BasicAudioBuffer2_4", "Basic Audio Buffer 2 04", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tBasic Audio Buffer 2 04", MODULE_CLASS(BasicAudioBuffer2), "u", {4}},
    {"com.quorel.BasicAudioBuffer2_6", "Basic Audio Buffer 2 06", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tBasic Audio Buffer 2 06", MODULE_CLASS(BasicAudioBuffer2), "u", {6}},
    {"com.quorel.BasicAudioBuffer2_8", "Basic Audio Buffer 2 08", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tBasic Audio Buffer 2 08", MODULE_CLASS(BasicAudioBuffer2), "u", {8}},
    {"com.quorel.BasicAudioBuffer2_10", "Basic Audio Buffer 2 10", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tBasic Audio Buffer 2 10", MODULE_CLASS(BasicAudioBuffer2), "u", {10}},

    // Building Blocks / Audio File / Basic Audio Buffer 2 / Complex
    {"com.quorel.BasicAudioBuffer2Ex_1", "Basic Audio Buffer 2 Ex 01", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\tBasic Audio Buffer 2 Ex 01", MODULE_CLASS(BasicAudioBuffer2), "ub", {1, 1}},
    {"com.quorel.BasicAudioBuffer2Ex_2", "Basic Audio Buffer 2 Ex 02", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\tBasic Audio Buffer 2 Ex 02", MODULE_CLASS(BasicAudioBuffer2), "ub", {2, 1}},
    {"com.quorel.BasicAudioBuffer2Ex_4", "Basic Audio Buffer 2 Ex 04", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\tBasic Audio Buffer 2 Ex 04", MODULE_CLASS(BasicAudioBuffer2), "ub", {4, 1}},
    {"com.quorel.BasicAudioBuffer2Ex_6", "Basic Audio Buffer 2 Ex 06", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\tBasic Audio Buffer 2 Ex 06", MODULE_CLASS(BasicAudioBuffer2), "ub", {6, 1}},
    {"com.quorel.BasicAudioBuffer2Ex_8", "Basic Audio Buffer 2 Ex 08", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\tBasic Audio Buffer 2 Ex 08", MODULE_CLASS(BasicAudioBuffer2), "ub", {8, 1}},
    {"com.quorel.BasicAudioBuffer2Ex_10", "Basic Audio Buffer 2 Ex 10", "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\tBasic Audio Buffer 2 Ex 10", MODULE_CLASS(BasicAudioBuffer2), "ub", {10, 1}},

    // Building Blocks / Oscillators
    {"com.quorel.Oscillator", "Basic Oscillator", "Building Blocks\tOscillators\tBasic Oscillator", MODULE_CLASS(ToneGenerator), "", {}},
    {"com.quorel.Noise", "Noise", "Building Blocks\tOscillators\tNoise", MODULE_CLASS(NoiseGenerator), "", {}},
    {"com.quorel.Noise.trigger", "Noise (trigger)", "Building Blocks\tOscillators\tNoise (trigger)", MODULE_CLASS(NoiseGenerator), "i", {1}},
    {"com.quorel.Random", "Random", "Building Blocks\tOscillators\tRandom", MODULE_CLASS(DorvelRandom), "", {}},
    {"com.quorel.Pulse", "Pulse", "Building Blocks\tOscillators\tPulse", MODULE_CLASS(PulseGenerator), "", {}},
    {"com.quorel.BLIT", "BLIT", "Building Blocks\tOscillators\tBLIT", MODULE_CLASS(BLITGenerator), "", {}},

    // Building Blocks / Math
    {"com.quorel.BinaryOperator", "Binary Operator", "Building Blocks\tMath\tBinary Operator", MODULE_CLASS(BinaryOperator), "", {}},
    {"com.quorel.UnaryOperator", "Unary Operator", "Building Blocks\tMath\tUnary Operator", MODULE_CLASS(UnaryOperator), "", {}},
    {"com.quorel.Variable", "Variable", "Building Blocks\tMath\tVariable", MODULE_CLASS(Variable), "bi", {0, 0}},
    {"com.quorel.VariableInt", "Variable (Int)", "Building Blocks\tMath\tVariable (Int)", MODULE_CLASS(Variable), "bi", {1, 0}},
    {"com.quorel.Constant", "Constant", "Building Blocks\tMath\tConstant", MODULE_CLASS(Constant), "", {}},
    {"com.quorel.LogicGate", "Logic Gate", "Building Blocks\tMath\tLogic Gate", MODULE_CLASS(LogicGate), "", {}},
    {"com.quorel.BinaryLogicOperator", "Binary Logic Operator", "Building Blocks\tMath\tBinary Logic Operator", MODULE_CLASS(BinaryLogicOperator), "", {}},
    {"com.quorel.LFSR", "Linear Feedback Shift Register", "Building Blocks\tMath\tLinear Feedback Shift Register", MODULE_CLASS(LFSR), "", {}},
    {"com.quorel.UnitConverter", "Unit Converter", "Building Blocks\tMath\tUnit Converter", MODULE_CLASS(UnitConverter), "", {}},
    {"com.quorel.Counter", "Counter", "Building Blocks\tMath\tCounter", MODULE_CLASS(Counter), "", {}},
    {"com.quorel.Change", "Change", "Building Blocks\tMath\tChange", MODULE_CLASS(Change), "", {}},
    {"com.quorel.ValueList", "Value List", "Building Blocks\tMath\tValue List", MODULE_CLASS(DorvelValueList), "bi", {0, 0}},
    {"com.quorel.ValueList2", "Value List 2", "Building Blocks\tMath\tValue List 2", MODULE_CLASS(DorvelValueList), "bi", {1, 0}},
    {"com.quorel.Function", "Function", "Building Blocks\tMath\tFunction", MODULE_CLASS(DorvelFunction), "", {}},
    {"com.quorel.Clip", "Clip", "Building Blocks\tMath\tClip", MODULE_CLASS(Clip), "", {}},
    {"com.quorel.Accum", "Accum", "Building Blocks\tMath\tAccum", MODULE_CLASS(Accum), "", {}},
    {"com.quorel.RecursiveFunction", "Function (Recursive)", "Building Blocks\tMath\tFunction (Recursive)", MODULE_CLASS(DorvelFunction), "i", {1}},
    {"com.quorel.IndexedValueList", "Value List (Indexed)", "Building Blocks\tMath\tValue List (Indexed)", MODULE_CLASS(IndexedValueList), "", {}},
    {"com.quorel.LookupTable", "Lookup Table", "Building Blocks\tMath\tLookup Table", MODULE_CLASS(LookupTable), "", {}},
    {"com.quorel.LookupTable1024", "Lookup Table (1024)", "Building Blocks\tMath\tLookup Table (1024)", MODULE_CLASS(LookupTable), "i", {1024}},
    {"com.quorel.LookupTable2048", "Lookup Table (2048)", "Building Blocks\tMath\tLookup Table (2048)", MODULE_CLASS(LookupTable), "i", {2048}},
    {"com.quorel.LookupTable4096", "Lookup Table (4096)", "Building Blocks\tMath\tLookup Table (4096)", MODULE_CLASS(LookupTable), "i", {4096}},

    // Building Blocks / Mixing
    {"com.quorel.BasicCrossFader", "CrossFader", "Building Blocks\tMixing\tCrossFader", MODULE_CLASS(BasicCrossFader), "", {}},
    {"com.quorel.BasicFaderCross", "FaderCross", "Building Blocks\tMixing\tFaderCross", MODULE_CLASS(BasicFrossCader), "", {}},

    // Building Blocks / Discrete
    {"com.quorel.discrete.SyncExtractor", "Sync Extractor", "Building Blocks\tDiscrete\tSync Extractor", MODULE_CLASS(SyncExtractor), "i", {1}},
    {"com.quorel.discrete.Trigger", "Trigger", "Building Blocks\tDiscrete\tTrigger", MODULE_CLASS(Trigger), "i", {1}},
    {"com.quorel.discrete.DiscreteToAudio", "Discrete To Audio", "Building Blocks\tDiscrete\tDiscrete To Audio", MODULE_CLASS(DiscreteToAudio), "", {}},
    {"com.quorel.discrete.AudioToDiscrete", "Audio To Discrete", "Building Blocks\tDiscrete\tAudio To Discrete", MODULE_CLASS(AudioToDiscrete), "", {}},
    {"com.quorel.discrete.Activity", "Activity", "Building Blocks\tDiscrete\tActivity", MODULE_CLASS(DiscreteActivity), "", {}},
    {"com.quorel.discrete.TimeDelta", "Time Delta", "Building Blocks\tDiscrete\tTime Delta", MODULE_CLASS(DiscreteTimeDelta), "", {}},
    {"com.quorel.DiscreteBasicDelay", "Delay", "Building Blocks\tDiscrete\tDelay", MODULE_CLASS(DiscreteBasicDelay), "", {}},
    {"com.quorel.DiscreteStack", "Stack", "Building Blocks\tDiscrete\tStack", MODULE_CLASS(DiscreteStack), "", {}},

    // Building Blocks / Discrete / Math
    {"com.quorel.discrete.BinaryOperator", "Binary Operator", "Building Blocks\tDiscrete\tMath\tBinary Operator", MODULE_CLASS(BinaryOperator), "i", {1}},
    {"com.quorel.discrete.Change", "Change", "Building Blocks\tDiscrete\tMath\tChange", MODULE_CLASS(Change), "i", {1}},
    {"com.quorel.discrete.Clip", "Clip", "Building Blocks\tDiscrete\tMath\tClip", MODULE_CLASS(Clip), "i", {1}},
    {"com.quorel.discrete.Constant", "Constant", "Building Blocks\tDiscrete\tMath\tConstant", MODULE_CLASS(Constant), "i", {1}},
    {"com.quorel.discrete.UnitConverter", "Unit Converter", "Building Blocks\tDiscrete\tMath\tUnit Converter", MODULE_CLASS(UnitConverter), "i", {1}},
    {"com.quorel.discrete.UnaryOperator", "Unary Operator", "Building Blocks\tDiscrete\tMath\tUnary Operator", MODULE_CLASS(UnaryOperator), "i", {1}},
    {"com.quorel.discrete.Variable", "Variable", "Building Blocks\tDiscrete\tMath\tVariable", MODULE_CLASS(Variable), "bi", {0, 1}},
    {"com.quorel.discrete.VariableInt", "Variable  (Int)", "Building Blocks\tDiscrete\tMath\tVariable  (Int)", MODULE_CLASS(Variable), "bi", {1, 1}},
    {"com.quorel.discrete.BinaryLogicOperator", "Binary Logic Operator", "Building Blocks\tDiscrete\tMath\tBinary Logic Operator", MODULE_CLASS(BinaryLogicOperator), "i", {1}},
    {"com.quorel.discrete.ValueList", "Value List", "Building Blocks\tDiscrete\tMath\tValue List", MODULE_CLASS(DorvelValueList), "bi", {0, 1}},
    {"com.quorel.discrete.IndexedValueList", "Value List (Indexed)", "Building Blocks\tDiscrete\tMath\tValue List (Indexed)", MODULE_CLASS(IndexedValueList), "i", {1}},
    {"com.quorel.discrete.ValueList2", "Value List 2", "Building Blocks\tDiscrete\tMath\tValue List 2", MODULE_CLASS(DorvelValueList), "bi", {1, 1}},
    {"com.quorel.discrete.Counter", "Counter", "Building Blocks\tDiscrete\tMath\tCounter", MODULE_CLASS(Counter), "i", {1}},
    {"com.quorel.discrete.Function", "Function", "Building Blocks\tDiscrete\tMath\tFunction", MODULE_CLASS(DorvelFunction), "i", {2}},
    {"com.quorel.discrete.RecursiveFunction", "Function (Recursive)", "Building Blocks\tDiscrete\tMath\tFunction (Recursive)", MODULE_CLASS(DorvelFunction), "i", {3}},

    // Building Blocks / Discrete / MIDI
    {"com.quorel.discrete.MIDICCCreator", "CC Creator", "Building Blocks\tDiscrete\tMIDI\tCC Creator", MODULE_CLASS(MIDICCCreator), "i", {1}},
    {"com.quorel.discrete.MIDICCCreatorMulti", "CC Creator (Multi)", "Building Blocks\tDiscrete\tMIDI\tCC Creator (Multi)", MODULE_CLASS(MIDICCCreatorMulti), "i", {1}},
    {"com.quorel.discrete.MIDICCExtractor", "CC Extractor", "Building Blocks\tDiscrete\tMIDI\tCC Extractor", MODULE_CLASS(MIDICCExtractor), "i", {1}},
    {"com.quorel.discrete.MIDICCExtractorMulti", "CC Extractor (Multi)", "Building Blocks\tDiscrete\tMIDI\tCC Extractor (Multi)", MODULE_CLASS(MIDICCExtractorMulti), "i", {1}},
    {"com.quorel.discrete.MIDIChannelExtractor", "Channel Extractor", "Building Blocks\tDiscrete\tMIDI\tChannel Extractor", MODULE_CLASS(MIDIChannelExtractor), "i", {1}},
    {"com.quorel.discrete.MIDINoteCreator2", "Note Creator 2", "Building Blocks\tDiscrete\tMIDI\tNote Creator 2", MODULE_CLASS(MIDINoteCreator2), "i", {1}},
    {"com.quorel.discrete.MIDINoteExtractor2", "Note Extractor 2", "Building Blocks\tDiscrete\tMIDI\tNote Extractor 2", MODULE_CLASS(MIDINoteExtractor2), "i", {1}},
    {"com.quorel.discrete.MIDIAftertouchCreator", "Aftertouch Creator", "Building Blocks\tDiscrete\tMIDI\tAftertouch Creator", MODULE_CLASS(MIDIAftertouchCreator), "i", {1}},
    {"com.quorel.discrete.MIDIAftertouchExtractor", "Aftertouch Extractor", "Building Blocks\tDiscrete\tMIDI\tAftertouch Extractor", MODULE_CLASS(MIDIAftertouchExtractor), "i", {1}},
    {"com.quorel.discrete.MIDIChannelPressureCreator", "Channel Pressure Creator", "Building Blocks\tDiscrete\tMIDI\tChannel Pressure Creator", MODULE_CLASS(MIDIChannelPressureCreator), "i", {1}},
    {"com.quorel.discrete.MIDIChannelPressureExtractor", "Channel Pressure Extractor", "Building Blocks\tDiscrete\tMIDI\tChannel Pressure Extractor", MODULE_CLASS(MIDIChannelPressureExtractor), "i", {1}},
    {"com.quorel.discrete.MIDIMessageCreator", "Message Creator", "Building Blocks\tDiscrete\tMIDI\tMessage Creator", MODULE_CLASS(MIDIMessageCreator), "i", {1}},
    {"com.quorel.discrete.MIDIMessageExtractor", "Message Extractor", "Building Blocks\tDiscrete\tMIDI\tMessage Extractor", MODULE_CLASS(MIDIMessageExtractor), "i", {1}},
    {"com.quorel.discrete.MIDIPitchbendCreator", "Pitchbend Creator", "Building Blocks\tDiscrete\tMIDI\tPitchbend Creator", MODULE_CLASS(MIDIPitchbendCreator), "i", {1}},
    {"com.quorel.discrete.MIDIPitchbendExtractor", "Pitchbend Extractor", "Building Blocks\tDiscrete\tMIDI\tPitchbend Extractor", MODULE_CLASS(MIDIPitchbendExtractor), "i", {1}},
    {"com.quorel.discrete.MIDIProgramChangeCreator", "Program Change Creator", "Building Blocks\tDiscrete\tMIDI\tProgram Change Creator", MODULE_CLASS(MIDIProgramChangeCreator), "i", {1}},
    {"com.quorel.discrete.MIDIProgramChangeExtractor", "Program Change Extractor", "Building Blocks\tDiscrete\tMIDI\tProgram Change Extractor", MODULE_CLASS(MIDIProgramChangeExtractor), "i", {1}},
    {"com.quorel.discrete.MIDIVoiceCounter", "Voice Counter", "Building Blocks\tDiscrete\tMIDI\tVoice Counter", MODULE_CLASS(MIDIVoiceCounter), "i", {1}},
    {"com.quorel.discrete.MIDITimeDelta", "Time Delta", "Building Blocks\tDiscrete\tMIDI\tTime Delta", MODULE_CLASS(MIDITimeDelta), "i", {1}},
    {"com.quorel.discrete.MIDINoteCloser", "Note Closer", "Building Blocks\tDiscrete\tMIDI\tNote Closer", MODULE_CLASS(MIDINoteCloser), "i", {1}},
    {"com.quorel.discrete.MIDIActivity", "MIDI Activity", "Building Blocks\tDiscrete\tMIDI\tMIDI Activity", MODULE_CLASS(MIDIActivity), "i", {1}},

    // Building Blocks / Discrete / OSC
    {"com.quorel.discrete.OSCCreator", "OSC Creator", "Building Blocks\tDiscrete\tOSC\tOSC Creator", MODULE_CLASS(OSCCreator), "ui", {8, 1}},
    {"com.quorel.discrete.OSCCreator2", "OSC Creator 2", "Building Blocks\tDiscrete\tOSC\tOSC Creator 2", MODULE_CLASS(OSCCreator2), "ui", {8, 1}},
    {"com.quorel.discrete.OSCExtractor", "OSC Extractor", "Building Blocks\tDiscrete\tOSC\tOSC Extractor", MODULE_CLASS(OSCExtractor), "ui", {8, 1}},
    {"com.quorel.discrete.OSCExtractor2", "OSC Extractor 2", "Building Blocks\tDiscrete\tOSC\tOSC Extractor 2", MODULE_CLASS(OSCExtractor2), "ui", {8, 1}},

    // Building Blocks / Envelopes
    {"com.quorel.DorvelAR", "Attack Release", "Building Blocks\tEnvelopes\tAttack Release", MODULE_CLASS(DorvelAR), "", {}},
    {"com.quorel.ExpEnvelope", "Exponential", "Building Blocks\tEnvelopes\tExponential", MODULE_CLASS(ExpEnvelope), "", {}},
    {"com.quorel.BasicExpEnvelope", "Basic Exponential", "Building Blocks\tEnvelopes\tBasic Exponential", MODULE_CLASS(BasicExpEnvelope), "", {}},
    {"com.quorel.ADSREnvelope", "ADSR Envelope", "Building Blocks\tEnvelopes\tADSR Envelope", MODULE_CLASS(ADSREnvelope), "", {}},
    {"com.quorel.AHDSREnvelope", "AHDSR Envelope", "Building Blocks\tEnvelopes\tAHDSR Envelope", MODULE_CLASS(AHDSREnvelope), "", {}},
    {"com.quorel.EnvelopeFollower", "Envelope Follower", "Building Blocks\tEnvelopes\tEnvelope Follower", MODULE_CLASS(EnvelopeFollower), "", {}},
    {"com.quorel.BasicADSREnvelope", "Basic ADSR", "Building Blocks\tEnvelopes\tBasic ADSR", MODULE_CLASS(BasicADSREnvelope), "", {}},
    {"com.quorel.BasicAHDSREnvelope", "Basic AHDSR", "Building Blocks\tEnvelopes\tBasic AHDSR", MODULE_CLASS(BasicAHDSREnvelope), "", {}},
    {"com.quorel.GraphicalTriggeredEnvelope", "Graphical (Trigger)", "Building Blocks\tEnvelopes\tGraphical (Trigger)", MODULE_CLASS(Envelope), "", {}},
    {"com.quorel.basic.GraphicalEnvelope_4", "Graphical (basic)", "Building Blocks\tEnvelopes\tGraphical (basic)", MODULE_CLASS(Envelope), "i", {1}},
    {"com.quorel.GraphicalTriggeredEnvelopeSynced", "Synced Graphical (Trigger)", "Building Blocks\tEnvelopes\tSynced Graphical (Trigger)", MODULE_CLASS(EnvelopeSynced), "", {}},

    // Building Blocks / Filters
    {"com.quorel.FIR", "FIR", "Building Blocks\tFilters\tFIR", MODULE_CLASS(FIR), "", {}},
    {"com.quorel.FIRTable", "FIR Table", "Building Blocks\tFilters\tFIR Table", MODULE_CLASS(FIRTable), "", {}},
    {"com.quorel.BiquadFilter", "Biquad Filter", "Building Blocks\tFilters\tBiquad Filter", MODULE_CLASS(Filter), "", {}},
    {"com.quorel.CrossoverFilter", "Crossover Filter", "Building Blocks\tFilters\tCrossover Filter", MODULE_CLASS(CrossoverFilter), "", {}},
    {"com.quorel.CombFilter", "Comb Filter", "Building Blocks\tFilters\tComb Filter", MODULE_CLASS(CombFilter), "", {}},
    {"com.quorel.CombFilter2", "Comb Filter 2", "Building Blocks\tFilters\tComb Filter 2", MODULE_CLASS(CombFilter2), "", {}},
    {"com.quorel.AllpassFilter", "Allpass Filter", "Building Blocks\tFilters\tAllpass Filter", MODULE_CLASS(AllpassFilter), "", {}},
    {"com.quorel.AllpassFilter2", "Allpass Filter 2", "Building Blocks\tFilters\tAllpass Filter 2", MODULE_CLASS(AllpassFilter2), "", {}},
    {"com.quorel.BasicFilter", "Basic Filter", "Building Blocks\tFilters\tBasic Filter", MODULE_CLASS(BasicFilter), "", {}},
    {"com.quorel.LadderFilter", "Ladder Filter", "Building Blocks\tFilters\tLadder Filter", MODULE_CLASS(LadderFilter), "", {}},
    {"com.quorel.BasicMoogVCF", "Moog VCF", "Building Blocks\tFilters\tMoog VCF", MODULE_CLASS(MoogVCF), "b", {1}},

    // Building Blocks / OSC
    {"com.quorel.OSCCreator_1", "OSC Creator (01 channel)", "Building Blocks\tOSC\tOSC Creator (01 channel)", MODULE_CLASS(OSCCreator), "ui", {1, 0}},
    {"com.quorel.OSCCreator_2", "OSC Creator (02 channels)", "Building Blocks\tOSC\tOSC Creator (02 channels)", MODULE_CLASS(OSCCreator), "ui", {2, 0}},
    {"com.quorel.OSCCreator_4", "OSC Creator (04 channels)", "Building Blocks\tOSC\tOSC Creator (04 channels)", MODULE_CLASS(OSCCreator), "ui", {4, 0}},
    {"com.quorel.OSCCreator", "OSC Creator", "Building Blocks\tOSC\tOSC Creator", MODULE_CLASS(OSCCreator), "ui", {8, 0}},
    {"com.quorel.OSCCreator_16", "OSC Creator (16 channels)", "Building Blocks\tOSC\tOSC Creator (16 channels)", MODULE_CLASS(OSCCreator), "ui", {16, 0}},
    {"com.quorel.OSCCreator_32", "OSC Creator (32 channels)", "Building Blocks\tOSC\tOSC Creator (32 channels)", MODULE_CLASS(OSCCreator), "ui", {32, 0}},
    {"com.quorel.OSCCreator_64", "OSC Creator (64 channels)", "Building Blocks\tOSC\tOSC Creator (64 channels)", MODULE_CLASS(OSCCreator), "ui", {64, 0}},
    {"com.quorel.OSCCreator_128", "OSC Creator (128 channels)", "Building Blocks\tOSC\tOSC Creator (128 channels)", MODULE_CLASS(OSCCreator), "ui", {128, 0}},
    {"com.quorel.OSCCreator2_1", "OSC Creator 2 (01 channel)", "Building Blocks\tOSC\tOSC Creator 2 (01 channel)", MODULE_CLASS(OSCCreator2), "ui", {1, 0}},
    {"com.quorel.OSCCreator2_2", "OSC Creator 2 (02 channels)", "Building Blocks\tOSC\tOSC Creator 2 (02 channels)", MODULE_CLASS(OSCCreator2), "ui", {2, 0}},
    {"com.quorel.OSCCreator2_4", "OSC Creator 2 (04 channels)", "Building Blocks\tOSC\tOSC Creator 2 (04 channels)", MODULE_CLASS(OSCCreator2), "ui", {4, 0}},
    {"com.quorel.OSCCreator2", "OSC Creator 2", "Building Blocks\tOSC\tOSC Creator 2", MODULE_CLASS(OSCCreator2), "ui", {8, 0}},
    {"com.quorel.OSCCreator2_16", "OSC Creator 2 (16 channels)", "Building Blocks\tOSC\tOSC Creator 2 (16 channels)", MODULE_CLASS(OSCCreator2), "ui", {16, 0}},
    {"com.quorel.OSCCreator2_32", "OSC Creator 2 (32 channels)", "Building Blocks\tOSC\tOSC Creator 2 (32 channels)", MODULE_CLASS(OSCCreator2), "ui", {32, 0}},
    {"com.quorel.OSCExtractor_1", "OSC Extractor (01 channel)", "Building Blocks\tOSC\tOSC Extractor (01 channel)", MODULE_CLASS(OSCExtractor), "ui", {1, 0}},
    {"com.quorel.OSCExtractor_2", "OSC Extractor (02 channels)", "Building Blocks\tOSC\tOSC Extractor (02 channels)", MODULE_CLASS(OSCExtractor), "ui", {2, 0}},
    {"com.quorel.OSCExtractor_4", "OSC Extractor (04 channels)", "Building Blocks\tOSC\tOSC Extractor (04 channels)", MODULE_CLASS(OSCExtractor), "ui", {4, 0}},
    {"com.quorel.OSCExtractor", "OSC Extractor", "Building Blocks\tOSC\tOSC Extractor", MODULE_CLASS(OSCExtractor), "ui", {8, 0}},
    {"com.quorel.OSCExtractor_16", "OSC Extractor (16 channels)", "Building Blocks\tOSC\tOSC Extractor (16 channels)", MODULE_CLASS(OSCExtractor), "ui", {16, 0}},
    {"com.quorel.OSCExtractor_32", "OSC Extractor (32 channels)", "Building Blocks\tOSC\tOSC Extractor (32 channels)", MODULE_CLASS(OSCExtractor), "ui", {32, 0}},
    {"com.quorel.OSCExtractor_64", "OSC Extractor (64 channels)", "Building Blocks\tOSC\tOSC Extractor (64 channels)", MODULE_CLASS(OSCExtractor), "ui", {64, 0}},
    {"com.quorel.OSCExtractor_128", "OSC Extractor (128 channels)", "Building Blocks\tOSC\tOSC Extractor (128 channels)", MODULE_CLASS(OSCExtractor), "ui", {128, 0}},
    {"com.quorel.OSCExtractor2_1", "OSC Extractor 2 (01 channel)", "Building Blocks\tOSC\tOSC Extractor 2 (01 channel)", MODULE_CLASS(OSCExtractor2), "ui", {1, 0}},
    {"com.quorel.OSCExtractor2_2", "OSC Extractor 2 (02 channels)", "Building Blocks\tOSC\tOSC Extractor 2 (02 channels)", MODULE_CLASS(OSCExtractor2), "ui", {2, 0}},
    {"com.quorel.OSCExtractor2_4", "OSC Extractor 2 (04 channels)", "Building Blocks\tOSC\tOSC Extractor 2 (04 channels)", MODULE_CLASS(OSCExtractor2), "ui", {4, 0}},
    {"com.quorel.OSCExtractor2", "OSC Extractor 2", "Building Blocks\tOSC\tOSC Extractor 2", MODULE_CLASS(OSCExtractor2), "ui", {8, 0}},
    {"com.quorel.OSCExtractor2_16", "OSC Extractor 2 (16 channels)", "Building Blocks\tOSC\tOSC Extractor 2 (16 channels)", MODULE_CLASS(OSCExtractor2), "ui", {16, 0}},
    {"com.quorel.OSCExtractor2_32", "OSC Extractor 2 (32 channels)", "Building Blocks\tOSC\tOSC Extractor 2 (32 channels)", MODULE_CLASS(OSCExtractor2), "ui", {32, 0}},
    {"com.quorel.OSCMIDI", "OSC MIDI", "Building Blocks\tOSC\tOSC MIDI", MODULE_CLASS(OSCMIDI), "", {}},

    // Building Blocks / MIDI
    {"com.quorel.MIDINoteExtractor", "Note Extractor", "Building Blocks\tMIDI\tNote Extractor", MODULE_CLASS(DorvelMIDIToFreqAmp), "", {}},
    {"com.quorel.MIDINoteExtractor2", "Note Extractor 2", "Building Blocks\tMIDI\tNote Extractor 2", MODULE_CLASS(MIDINoteExtractor2), "", {}},
    {"com.quorel.MIDINoteCreator", "Note Creator", "Building Blocks\tMIDI\tNote Creator", MODULE_CLASS(DorvelMIDINoteCreator), "", {}},
    {"com.quorel.MIDINoteCreator2", "Note Creator 2", "Building Blocks\tMIDI\tNote Creator 2", MODULE_CLASS(MIDINoteCreator2), "", {}},
    {"com.quorel.MIDICCCreator", "CC Creator", "Building Blocks\tMIDI\tCC Creator", MODULE_CLASS(MIDICCCreator), "", {}},
    {"com.quorel.MIDICCCreatorMulti", "CC Creator (Multi)", "Building Blocks\tMIDI\tCC Creator (Multi)", MODULE_CLASS(MIDICCCreatorMulti), "", {}},
    {"com.quorel.MIDICCExtractor", "CC Extractor", "Building Blocks\tMIDI\tCC Extractor", MODULE_CLASS(MIDICCExtractor), "", {}},
    {"com.quorel.MIDICCExtractorMulti", "CC Extractor (Multi)", "Building Blocks\tMIDI\tCC Extractor (Multi)", MODULE_CLASS(MIDICCExtractorMulti), "", {}},
    {"com.quorel.MIDIChannelExtractor", "Channel Extractor", "Building Blocks\tMIDI\tChannel Extractor", MODULE_CLASS(MIDIChannelExtractor), "i", {0}},
    {"com.quorel.MIDIBasicChannelRemapper", "Basic Channel Remapper", "Building Blocks\tMIDI\tBasic Channel Remapper", MODULE_CLASS(MIDIBasicChannelRemapper), "", {}},
    {"com.quorel.MIDIProgramChangeCreator", "Program Change Creator", "Building Blocks\tMIDI\tProgram Change Creator", MODULE_CLASS(MIDIProgramChangeCreator), "", {}},
    {"com.quorel.MIDIProgramChangeExtractor", "Program Change Extractor", "Building Blocks\tMIDI\tProgram Change Extractor", MODULE_CLASS(MIDIProgramChangeExtractor), "", {}},
    {"com.quorel.MIDIPitchbendCreator", "Pitchbend Creator", "Building Blocks\tMIDI\tPitchbend Creator", MODULE_CLASS(MIDIPitchbendCreator), "", {}},
    {"com.quorel.MIDIPitchbendExtractor", "Pitchbend Extractor", "Building Blocks\tMIDI\tPitchbend Extractor", MODULE_CLASS(MIDIPitchbendExtractor), "", {}},
    {"com.quorel.MIDIAftertouchCreator", "Aftertouch Creator", "Building Blocks\tMIDI\tAftertouch Creator", MODULE_CLASS(MIDIAftertouchCreator), "", {}},
    {"com.quorel.MIDIMessageCreator", "Message Creator", "Building Blocks\tMIDI\tMessage Creator", MODULE_CLASS(MIDIMessageCreator), "", {}},
    {"com.quorel.MIDISysExMessageCreator_8", "SysEx Message Creator (08-byte)", "Building Blocks\tMIDI\tSysEx Message Creator (08-byte)", MODULE_CLASS(MIDISysExMessageCreator), "i", {8}},
    {"com.quorel.MIDISysExMessageCreator_16", "SysEx Message Creator (16-byte)", "Building Blocks\tMIDI\tSysEx Message Creator (16-byte)", MODULE_CLASS(MIDISysExMessageCreator), "i", {16}},
    {"com.quorel.MIDISysExMessageCreator_32", "SysEx Message Creator (32-byte)", "Building Blocks\tMIDI\tSysEx Message Creator (32-byte)", MODULE_CLASS(MIDISysExMessageCreator), "i", {32}},
    {"com.quorel.MIDIMessageExtractor", "Message Extractor", "Building Blocks\tMIDI\tMessage Extractor", MODULE_CLASS(MIDIMessageExtractor), "", {}},
    {"com.quorel.MIDIAftertouchExtractor", "Aftertouch Extractor", "Building Blocks\tMIDI\tAftertouch Extractor", MODULE_CLASS(MIDIAftertouchExtractor), "", {}},
    {"com.quorel.MIDIChannelPressureCreator", "Channel Pressure Creator", "Building Blocks\tMIDI\tChannel Pressure Creator", MODULE_CLASS(MIDIChannelPressureCreator), "", {}},
    {"com.quorel.MIDIChannelPressureExtractor", "Channel Pressure Extractor", "Building Blocks\tMIDI\tChannel Pressure Extractor", MODULE_CLASS(MIDIChannelPressureExtractor), "", {}},
    {"com.quorel.MIDIVoiceCounter", "Voice Counter", "Building Blocks\tMIDI\tVoice Counter", MODULE_CLASS(MIDIVoiceCounter), "", {}},
    {"com.quorel.MIDIStack", "Stack", "Building Blocks\tMIDI\tStack", MODULE_CLASS(MIDIStack), "", {}},
    {"com.quorel.MIDIMap", "Map", "Building Blocks\tMIDI\tMap", MODULE_CLASS(MIDIMap), "", {}},
    {"com.quorel.MIDITimeDelta", "Time Delta", "Building Blocks\tMIDI\tTime Delta", MODULE_CLASS(MIDITimeDelta), "", {}},
    {"com.quorel.MIDIActivity", "Activity", "Building Blocks\tMIDI\tActivity", MODULE_CLASS(MIDIActivity), "", {}},
    {"com.quorel.MIDINoteCloser", "Note Closer", "Building Blocks\tMIDI\tNote Closer", MODULE_CLASS(MIDINoteCloser), "", {}},
    {"com.quorel.MIDIGate", "Gate", "Building Blocks\tMIDI\tGate", MODULE_CLASS(MIDIGate), "", {}},
    {"com.quorel.MIDIBasicDelay", "Delay", "Building Blocks\tMIDI\tDelay", MODULE_CLASS(MIDIBasicDelay), "", {}},
    {"com.quorel.Arpeggiator.basic", "Arpeggiator", "Building Blocks\tMIDI\tArpeggiator", MODULE_CLASS(DorvelArpeggiator), "i", {1}},
    {"com.quorel.Arpeggiator.trigger", "Arpeggiator (Trigger)", "Building Blocks\tMIDI\tArpeggiator (Trigger)", MODULE_CLASS(DorvelArpeggiator), "i", {2}},
    {"com.quorel.MIDIQuantizer.basic", "MIDI Quantizer", "Building Blocks\tMIDI\tMIDI Quantizer", MODULE_CLASS(MIDIQuantizer), "b", {1}},
    {"com.quorel.MIDIEcho.basic", "MIDI Echo", "Building Blocks\tMIDI\tMIDI Echo", MODULE_CLASS(DorvelMIDIEcho), "b", {1}},

    // Building Blocks / MIDI / Transpose
    {"com.quorel.BasicMIDINoteTranspose", "Note Transpose", "Building Blocks\tMIDI\tTranspose\tNote Transpose", MODULE_CLASS(BasicMIDINoteTranspose), "", {}},
    {"com.quorel.BasicMIDICCTransposer", "CC Transpose", "Building Blocks\tMIDI\tTranspose\tCC Transpose", MODULE_CLASS(BasicMIDICCTransposer), "", {}},
    {"com.quorel.MIDIBasicPCTransposer", "Program Change Transpose", "Building Blocks\tMIDI\tTranspose\tProgram Change Transpose", MODULE_CLASS(MIDIBasicPCTransposer), "", {}},
    {"com.quorel.BasicMIDIAftertouchTransposer", "Aftertouch Transpose", "Building Blocks\tMIDI\tTranspose\tAftertouch Transpose", MODULE_CLASS(BasicMIDIAftertouchTransposer), "", {}},

    // Building Blocks / Monitoring / WaveViewer
    {"com.quorel.BasicWaveViewer_1", "WaveViewer 01", "Building Blocks\tMonitoring\tWaveViewer\tWaveViewer 01", MODULE_CLASS(WaveViewer), "ub", {1, 1}},
    {"com.quorel.BasicWaveViewer_2", "WaveViewer 02", "Building Blocks\tMonitoring\tWaveViewer\tWaveViewer 02", MODULE_CLASS(WaveViewer), "ub", {2, 1}},
    {"com.quorel.BasicWaveViewer_4", "WaveViewer 04", "Building Blocks\tMonitoring\tWaveViewer\tWaveViewer 04", MODULE_CLASS(WaveViewer), "ub", {4, 1}},
    {"com.quorel.BasicWaveViewer_6", "WaveViewer 06", "Building Blocks\tMonitoring\tWaveViewer\tWaveViewer 06", MODULE_CLASS(WaveViewer), "ub", {6, 1}},
    {"com.quorel.BasicWaveViewer_8", "WaveViewer 08", "Building Blocks\tMonitoring\tWaveViewer\tWaveViewer 08", MODULE_CLASS(WaveViewer), "ub", {8, 1}},
    {"com.quorel.BasicWaveViewer_10", "WaveViewer 10", "Building Blocks\tMonitoring\tWaveViewer\tWaveViewer 10", MODULE_CLASS(WaveViewer), "ub", {10, 1}},

    // MIDI
    {"com.quorel.MidiStepSequencer", "Step Sequencer", "MIDI\tStep Sequencer", MODULE_CLASS(MIDIStepSequencer), "", {}},
    {"com.quorel.MIDIToSync", "MIDI Clock To Sync", "MIDI\tMIDI Clock To Sync", MODULE_CLASS(MIDIToSync), "", {}},
    {"com.quorel.SyncToMIDI", "Sync To MIDI Clock", "MIDI\tSync To MIDI Clock", MODULE_CLASS(SyncToMIDI), "", {}},
    {"com.quorel.MidiParticleArpegiator", "Particle Arpeggiator", "MIDI\tParticle Arpeggiator", MODULE_CLASS(MIDIParticleArpegiator), "", {}},
    {"com.quorel.MidiNoteShuffler", "Note Shuffler", "MIDI\tNote Shuffler", MODULE_CLASS(MIDINoteShuffler), "", {}},
    {"com.quorel.MidiVelocityScaler", "Velocity Scaler", "MIDI\tVelocity Scaler", MODULE_CLASS(MIDIVelocityScaler), "", {}},
    {"com.quorel.MidiSplitter", "Splitter", "MIDI\tSplitter", MODULE_CLASS(MIDISplitter), "", {}},
    {"com.quorel.MIDIKeySwitch", "Key Switch", "MIDI\tKey Switch", MODULE_CLASS(MIDIKeySwitch), "", {}},
    {"com.quorel.MIDIToValue", "MIDI To Value", "MIDI\tMIDI To Value", MODULE_CLASS(MIDIToValue), "", {}},
    {"com.quorel.MIDICCValueScaler", "CC Value Scaler", "MIDI\tCC Value Scaler", MODULE_CLASS(MIDICCValueScaler), "", {}},
    {"com.quorel.MIDIDelay", "Delay", "MIDI\tDelay", MODULE_CLASS(MIDIDelay), "", {}},
    {"com.quorel.MIDISyncedDelay", "Delay (Synced)", "MIDI\tDelay (Synced)", MODULE_CLASS(MIDISyncedDelay), "", {}},
    {"com.quorel.MIDIBuffer", "Buffer", "MIDI\tBuffer", MODULE_CLASS(MIDIBuffer), "", {}},
    {"com.quorel.MIDISyncedBuffer", "Buffer (Synced)", "MIDI\tBuffer (Synced)", MODULE_CLASS(MIDISyncedBuffer), "", {}},
    {"com.quorel.MIDINoteLatch", "Note Latch", "MIDI\tNote Latch", MODULE_CLASS(MIDINoteLatch), "", {}},
    {"com.quorel.MIDICCLatch", "CC Latch", "MIDI\tCC Latch", MODULE_CLASS(MIDICCLatch), "", {}},
    {"com.quorel.Arpeggiator", "Arpeggiator ", "MIDI\tArpeggiator ", MODULE_CLASS(DorvelArpeggiator), "", {}},
    {"com.quorel.MIDIEcho", "MIDI Echo", "MIDI\tMIDI Echo", MODULE_CLASS(DorvelMIDIEcho), "", {}},
    {"com.quorel.MIDICCSplitter", "CC Splitter", "MIDI\tCC Splitter", MODULE_CLASS(MIDICCSplitter), "", {}},
    {"com.quorel.MIDINoteSplitter", "Note Splitter", "MIDI\tNote Splitter", MODULE_CLASS(MIDINoteSplitter), "", {}},
    {"com.quorel.MIDIQuantizer", "Quantizer", "MIDI\tQuantizer", MODULE_CLASS(MIDIQuantizer), "", {}},

    // MIDI / Modulation
    {"com.quorel.MIDINoteVelocityToParams", "Note Velocity To Params", "MIDI\tModulation\tNote Velocity To Params", MODULE_CLASS(MIDINoteVelocityToParams), "", {}},
    {"com.quorel.MIDINoteNumberToParam", "Note Number To Param", "MIDI\tModulation\tNote Number To Param", MODULE_CLASS(MIDINoteNumberToParam), "", {}},
    {"com.quorel.MIDINoteOnToValueList", "Note On To Value List", "MIDI\tModulation\tNote On To Value List", MODULE_CLASS(MIDINoteOnToValueList), "", {}},
    {"com.quorel.MIDICPToParam", "Channel Pressure To Param", "MIDI\tModulation\tChannel Pressure To Param", MODULE_CLASS(MIDICPToParam), "", {}},
    {"com.quorel.MIDIAftertouchToParams", "Aftertouch To Params", "MIDI\tModulation\tAftertouch To Params", MODULE_CLASS(MIDIAftertouchToParams), "", {}},
    {"com.quorel.MIDIPCToParam", "Program Change To Param", "MIDI\tModulation\tProgram Change To Param", MODULE_CLASS(MIDIPCToParam), "", {}},
    {"com.quorel.MIDICCToParams", "CC To Params", "MIDI\tModulation\tCC To Params", MODULE_CLASS(MIDICCToParams), "", {}},
    {"com.quorel.MIDIRPNToParams", "RPN To Params", "MIDI\tModulation\tRPN To Params", MODULE_CLASS(MIDIRPNToParams), "", {}},
    {"com.quorel.MIDINRPNToParams", "NRPN To Params", "MIDI\tModulation\tNRPN To Params", MODULE_CLASS(MIDINRPNToParams), "", {}},

    // MIDI / Modulation / Passthrough
    {"com.quorel.MIDINoteVelocityToParams1", "Note Velocity To Params (Passthrough)", "MIDI\tModulation\tPassthrough\tNote Velocity To Params (Passthrough)", MODULE_CLASS(MIDINoteVelocityToParams), "b", {1}},
    {"com.quorel.MIDINoteNumberToParam1", "Note Number To Param (Passthrough)", "MIDI\tModulation\tPassthrough\tNote Number To Param (Passthrough)", MODULE_CLASS(MIDINoteNumberToParam), "b", {1}},
    {"com.quorel.MIDINoteOnToValueList1", "Note On To Value List (Passthrough)", "MIDI\tModulation\tPassthrough\tNote On To Value List (Passthrough)", MODULE_CLASS(MIDINoteOnToValueList), "b", {1}},
    {"com.quorel.MIDICPToParam1", "Channel Pressure To Param (Passthrough)", "MIDI\tModulation\tPassthrough\tChannel Pressure To Param (Passthrough)", MODULE_CLASS(MIDICPToParam), "b", {1}},
    {"com.quorel.MIDIAftertouchToParams1", "Aftertouch To Params (Passthrough)", "MIDI\tModulation\tPassthrough\tAftertouch To Params (Passthrough)", MODULE_CLASS(MIDIAftertouchToParams), "b", {1}},
    {"com.quorel.MIDIPCToParam1", "Program Change To Param (Passthrough)", "MIDI\tModulation\tPassthrough\tProgram Change To Param (Passthrough)", MODULE_CLASS(MIDIPCToParam), "b", {1}},
    {"com.quorel.MIDICCToParams1", "CC To Params (Passthrough)", "MIDI\tModulation\tPassthrough\tCC To Params (Passthrough)", MODULE_CLASS(MIDICCToParams), "b", {1}},
    {"com.quorel.MIDIRPNToParams1", "RPN To Params (Passthrough)", "MIDI\tModulation\tPassthrough\tRPN To Params (Passthrough)", MODULE_CLASS(MIDIRPNToParams), "b", {1}},
    {"com.quorel.MIDINRPNToParams1", "NRPN To Params (Passthrough)", "MIDI\tModulation\tPassthrough\tNRPN To Params (Passthrough)", MODULE_CLASS(MIDINRPNToParams), "b", {1}},

    // MIDI / Transposers
    {"com.quorel.MIDITranspose", "Note Transposer", "MIDI\tTransposers\tNote Transposer", MODULE_CLASS(MIDITranspose), "", {}},
    {"com.quorel.MIDIPCTransposer", "Program Change Transposer", "MIDI\tTransposers\tProgram Change Transposer", MODULE_CLASS(MIDIPCTransposer), "", {}},
    {"com.quorel.MIDICCTransposer", "CC Transposer", "MIDI\tTransposers\tCC Transposer", MODULE_CLASS(MIDICCTransposer), "", {}},
    {"com.quorel.MIDIAftertouchTransposer", "Aftertouch Transposer", "MIDI\tTransposers\tAftertouch Transposer", MODULE_CLASS(MIDIAftertouchTransposer), "", {}},

    // MIDI File
    {"com.quorel.MIDIFilePlayer_1", "MIDI file player (merged tracks)", "MIDI File\tMIDI file player (merged tracks)", MODULE_CLASS(MIDIFilePlayer), "i", {1}},
    {"com.quorel.MIDIFilePlayer_32", "MIDI file player (separate 32 tracks)", "MIDI File\tMIDI file player (separate 32 tracks)", MODULE_CLASS(MIDIFilePlayer), "i", {32}},
    {"com.quorel.MIDIFilePlayer_64", "MIDI file player (separate 64 tracks)", "MIDI File\tMIDI file player (separate 64 tracks)", MODULE_CLASS(MIDIFilePlayer), "i", {64}},
    {"com.quorel.MIDIFileLooper_1", "MIDI file looper (merged)", "MIDI File\tMIDI file looper (merged)", MODULE_CLASS(MIDIFileLooper), "i", {1}},
    {"com.quorel.MIDIFileRecorder", "MIDI file recorder", "MIDI File\tMIDI file recorder", MODULE_CLASS(MIDIFileRecorder), "", {}},

    // MIDI / Remappers
    {"com.quorel.MidiChannelRemapper", "Channel Remapper", "MIDI\tRemappers\tChannel Remapper", MODULE_CLASS(MIDIChannelRemapper), "", {}},
    {"com.quorel.MIDINoteRemapper", "Note Remapper", "MIDI\tRemappers\tNote Remapper", MODULE_CLASS(MIDINoteRemapper), "", {}},
    {"com.quorel.MIDICCRemapper", "CC Remapper", "MIDI\tRemappers\tCC Remapper", MODULE_CLASS(MIDICCRemapper), "", {}},
    {"com.quorel.MIDIChannelRemapperMulti", "Channel Remapper (Multi)", "MIDI\tRemappers\tChannel Remapper (Multi)", MODULE_CLASS(MIDIChannelRemapperMulti), "", {}},
    {"com.quorel.MIDINoteRemapperMulti", "Note Remapper (Multi)", "MIDI\tRemappers\tNote Remapper (Multi)", MODULE_CLASS(MIDINoteRemapperMulti), "", {}},
    {"com.quorel.MIDICCRemapperMulti", "CC Remapper (Multi)", "MIDI\tRemappers\tCC Remapper (Multi)", MODULE_CLASS(MIDICCRemapperMulti), "", {}},
    {"com.quorel.MIDIPCRemapperMulti", "PC Remapper (Multi)", "MIDI\tRemappers\tPC Remapper (Multi)", MODULE_CLASS(MIDIPCRemapperMulti), "", {}},
    {"com.quorel.MIDIMessageRemapper", "Message Remapper (Multi)", "MIDI\tRemappers\tMessage Remapper (Multi)", MODULE_CLASS(MIDIMessageRemapper), "", {}},
    {"com.quorel.MIDIAftertouchRemapperMulti", "Aftertouch Remapper (Multi)", "MIDI\tRemappers\tAftertouch Remapper (Multi)", MODULE_CLASS(MIDIAftertouchRemapperMulti), "", {}},
    {"com.quorel.MIDIChannelPressureRemapperMulti", "Channel Pressure Remapper (Multi)", "MIDI\tRemappers\tChannel Pressure Remapper (Multi)", MODULE_CLASS(MIDIChannelPressureRemapperMulti), "", {}},
    {"com.quorel.MIDICCValueRemapper", "CC Value Remapper", "MIDI\tRemappers\tCC Value Remapper", MODULE_CLASS(MIDICCValueRemapper), "", {}},
    {"com.quorel.MIDINoteVelocityRemapper", "Note Velocity Remapper", "MIDI\tRemappers\tNote Velocity Remapper", MODULE_CLASS(MIDINoteVelocityRemapper), "", {}},
    {"com.quorel.MIDINoteOffVelocityRemapper", "Note Off Velocity Remapper", "MIDI\tRemappers\tNote Off Velocity Remapper", MODULE_CLASS(MIDINoteVelocityRemapper), "i", {1}},
    {"com.quorel.MIDINoteOffToNoteOn", "Note Off To Note On", "MIDI\tRemappers\tNote Off To Note On", MODULE_CLASS(MIDINoteOffToNoteOn), "", {}},
    {"com.quorel.MIDINoteOnToNoteOff", "Note On To Note Off", "MIDI\tRemappers\tNote On To Note Off", MODULE_CLASS(MIDINoteOffToNoteOn), "i", {1}},
    {"com.quorel.MIDICCTypeRemapper", "CC Type Remapper", "MIDI\tRemappers\tCC Type Remapper", MODULE_CLASS(MIDICCTypeRemapper), "", {}},
    {"com.quorel.MIDIMessageRemapperToPitchbend", "Message to Pitchbend", "MIDI\tRemappers\tMessage to Pitchbend", MODULE_CLASS(MIDIMessageRemapperToPitchbend), "", {}},

    // MIDI / Filters
    {"com.quorel.MidiNoteFilter", "Note Filter", "MIDI\tFilters\tNote Filter", MODULE_CLASS(MIDINoteFilter), "", {}},
    {"com.quorel.MIDINoteFilterRange", "Note Filter (Range)", "MIDI\tFilters\tNote Filter (Range)", MODULE_CLASS(MIDINoteFilterRange), "", {}},
    {"com.quorel.MIDINoteVelocityFilter", "Note Velocity Filter", "MIDI\tFilters\tNote Velocity Filter", MODULE_CLASS(MIDINoteVelocityFilter), "", {}},
    {"com.quorel.MIDICCFilter", "CC Filter", "MIDI\tFilters\tCC Filter", MODULE_CLASS(MIDICCFilter), "", {}},
    {"com.quorel.MIDICCValueFilter", "CC Value Filter", "MIDI\tFilters\tCC Value Filter", MODULE_CLASS(MIDICCValueFilter), "", {}},
    {"com.quorel.MidiChannelFilter", "Channel Filter", "MIDI\tFilters\tChannel Filter", MODULE_CLASS(MIDIChannelFilter), "", {}},
    {"com.quorel.MIDIMessageFilter", "Message Filter", "MIDI\tFilters\tMessage Filter", MODULE_CLASS(MIDIMessageFilter), "", {}},
    {"com.quorel.MIDIPCFilter", "PC Filter", "MIDI\tFilters\tPC Filter", MODULE_CLASS(MIDIPCFilter), "", {}},
    {"com.quorel.MIDIAftertouchFilter", "Aftertouch Filter", "MIDI\tFilters\tAftertouch Filter", MODULE_CLASS(MIDIAftertouchFilter), "", {}},
    {"com.quorel.MIDIAftertouchPressureFilter", "Aftertouch Pressure Filter", "MIDI\tFilters\tAftertouch Pressure Filter", MODULE_CLASS(MIDIAftertouchPressureFilter), "", {}},
    {"com.quorel.MIDIChannelPressureFilter", "Channel Pressure Filter", "MIDI\tFilters\tChannel Pressure Filter", MODULE_CLASS(MIDIChannelPressureFilter), "", {}},
    {"com.quorel.MIDIChannelPressurePressureFilter", "Channel Pressure Pressure Filter", "MIDI\tFilters\tChannel Pressure Pressure Filter", MODULE_CLASS(MIDIChannelPressurePressureFilter), "", {}},
    {"com.quorel.MIDIPitchbendValueFilter", "Pitchbend Value Filter", "MIDI\tFilters\tPitchbend Value Filter", MODULE_CLASS(MIDIPitchbendValueFilter), "", {}},
    {"com.quorel.MIDIMiscSysexFilter", "Misc Sysex Filter", "MIDI\tFilters\tMisc Sysex Filter", MODULE_CLASS(MIDIMiscSysexFilter), "", {}},
    {"com.quorel.MIDIComparisonFilter", "Comparison Filter", "MIDI\tFilters\tComparison Filter", MODULE_CLASS(MIDIComparisonFilter), "", {}},
    {"com.quorel.MIDINoteDynamicFilter", "Note Filter (Dynamic)", "MIDI\tFilters\tNote Filter (Dynamic)", MODULE_CLASS(MIDINoteDynamicFilter), "", {}},

    // Audio File
    {"com.quorel.AudioBuffer", "Audio Buffer", "Audio File\tAudio Buffer", MODULE_CLASS(AudioBuffer), "", {}},
    {"com.quorel.AudioFileLooper", "Quibbet Looper", "Audio File\tQuibbet Looper", MODULE_CLASS(AudioFileLooper), "", {}},
    {"com.quorel.AudioFileLooper2", "Looper", "Audio File\tLooper", MODULE_CLASS(AudioFileLooper2), "", {}},
    {"com.quorel.AudioFileGranulator", "Granulator", "Audio File\tGranulator", MODULE_CLASS(SEGranYouL8), "", {}},

    // Audio File / Recorder
    {"com.quorel.AudioFileOutput_1", " 1 channel", "Audio File\tRecorder\t 1 channel", MODULE_CLASS(AudioFileOutput), "u", {1}},
    {"com.quorel.AudioFileOutput_2", " 2 channels", "Audio File\tRecorder\t 2 channels", MODULE_CLASS(AudioFileOutput), "u", {2}},
    {"com.quorel.AudioFileOutput_3", " 3 channels", "Audio File\tRecorder\t 3 channels", MODULE_CLASS(AudioFileOutput), "u", {3}},
    {"com.quorel.AudioFileOutput_4", " 4 channels", "Audio File\tRecorder\t 4 channels", MODULE_CLASS(AudioFileOutput), "u", {4}},
    {"com.quorel.AudioFileOutput_5", " 5 channels", "Audio File\tRecorder\t 5 channels", MODULE_CLASS(AudioFileOutput), "u", {5}},
    {"com.quorel.AudioFileOutput_6", " 6 channels", "Audio File\tRecorder\t 6 channels", MODULE_CLASS(AudioFileOutput), "u", {6}},
    {"com.quorel.AudioFileOutput_7", " 7 channels", "Audio File\tRecorder\t 7 channels", MODULE_CLASS(AudioFileOutput), "u", {7}},
    {"com.quorel.AudioFileOutput_8", " 8 channels", "Audio File\tRecorder\t 8 channels", MODULE_CLASS(AudioFileOutput), "u", {8}},
    {"com.quorel.AudioFileOutput_9", " 9 channels", "Audio File\tRecorder\t 9 channels", MODULE_CLASS(AudioFileOutput), "u", {9}},
    {"com.quorel.AudioFileOutput_10", "10 channels", "Audio File\tRecorder\t10 channels", MODULE_CLASS(AudioFileOutput), "u", {10}},
    {"com.quorel.AudioFileOutput_11", "11 channels", "Audio File\tRecorder\t11 channels", MODULE_CLASS(AudioFileOutput), "u", {11}},
    {"com.quorel.AudioFileOutput_12", "12 channels", "Audio File\tRecorder\t12 channels", MODULE_CLASS(AudioFileOutput), "u", {12}},
    {"com.quorel.AudioFileOutput_13", "13 channels", "Audio File\tRecorder\t13 channels", MODULE_CLASS(AudioFileOutput), "u", {13}},
    {"com.quorel.AudioFileOutput_14", "14 channels", "Audio File\tRecorder\t14 channels", MODULE_CLASS(AudioFileOutput), "u", {14}},
    {"com.quorel.AudioFileOutput_15", "15 channels", "Audio File\tRecorder\t15 channels", MODULE_CLASS(AudioFileOutput), "u", {15}},
    {"com.quorel.AudioFileOutput_16", "16 channels", "Audio File\tRecorder\t16 channels", MODULE_CLASS(AudioFileOutput), "u", {16}},
    {"com.quorel.AudioFileOutput_17", "17 channels", "Audio File\tRecorder\t17 channels", MODULE_CLASS(AudioFileOutput), "u", {17}},
    {"com.quorel.AudioFileOutput_18", "18 channels", "Audio File\tRecorder\t18 channels", MODULE_CLASS(AudioFileOutput), "u", {18}},
    {"com.quorel.AudioFileOutput_19", "19 channels", "Audio File\tRecorder\t19 channels", MODULE_CLASS(AudioFileOutput), "u", {19}},
    {"com.quorel.AudioFileOutput_20", "20 channels", "Audio File\tRecorder\t20 channels", MODULE_CLASS(AudioFileOutput), "u", {20}},
    {"com.quorel.AudioFileOutput_21", "21 channels", "Audio File\tRecorder\t21 channels", MODULE_CLASS(AudioFileOutput), "u", {21}},
    {"com.quorel.AudioFileOutput_22", "22 channels", "Audio File\tRecorder\t22 channels", MODULE_CLASS(AudioFileOutput), "u", {22}},
    {"com.quorel.AudioFileOutput_23", "23 channels", "Audio File\tRecorder\t23 channels", MODULE_CLASS(AudioFileOutput), "u", {23}},
    {"com.quorel.AudioFileOutput_24", "24 channels", "Audio File\tRecorder\t24 channels", MODULE_CLASS(AudioFileOutput), "u", {24}},
    {"com.quorel.AudioFileOutput_25", "25 channels", "Audio File\tRecorder\t25 channels", MODULE_CLASS(AudioFileOutput), "u", {25}},
    {"com.quorel.AudioFileOutput_26", "26 channels", "Audio File\tRecorder\t26 channels", MODULE_CLASS(AudioFileOutput), "u", {26}},
    {"com.quorel.AudioFileOutput_27", "27 channels", "Audio File\tRecorder\t27 channels", MODULE_CLASS(AudioFileOutput), "u", {27}},
    {"com.quorel.AudioFileOutput_28", "28 channels", "Audio File\tRecorder\t28 channels", MODULE_CLASS(AudioFileOutput), "u", {28}},
    {"com.quorel.AudioFileOutput_29", "29 channels", "Audio File\tRecorder\t29 channels", MODULE_CLASS(AudioFileOutput), "u", {29}},
    {"com.quorel.AudioFileOutput_30", "30 channels", "Audio File\tRecorder\t30 channels", MODULE_CLASS(AudioFileOutput), "u", {30}},
    {"com.quorel.AudioFileOutput_31", "31 channels", "Audio File\tRecorder\t31 channels", MODULE_CLASS(AudioFileOutput), "u", {31}},
    {"com.quorel.AudioFileOutput_32", "32 channels", "Audio File\tRecorder\t32 channels", MODULE_CLASS(AudioFileOutput), "u", {32}},
    {"com.quorel.AudioFileOutput_36", "36 channels", "Audio File\tRecorder\t36 channels", MODULE_CLASS(AudioFileOutput), "u", {36}},
    {"com.quorel.AudioFileOutput_40", "40 channels", "Audio File\tRecorder\t40 channels", MODULE_CLASS(AudioFileOutput), "u", {40}},
    {"com.quorel.AudioFileOutput_44", "44 channels", "Audio File\tRecorder\t44 channels", MODULE_CLASS(AudioFileOutput), "u", {44}},
    {"com.quorel.AudioFileOutput_48", "48 channels", "Audio File\tRecorder\t48 channels", MODULE_CLASS(AudioFileOutput), "u", {48}},
    {"com.quorel.AudioFileOutput_49", "49 channels", "Audio File\tRecorder\t49 channels", MODULE_CLASS(AudioFileOutput), "u", {49}},
    {"com.quorel.AudioFileOutput_64", "64 channels", "Audio File\tRecorder\t64 channels", MODULE_CLASS(AudioFileOutput), "u", {64}},

    // Audio File / Player
    {"com.quorel.AudioFileInput_1", " 1 channel", "Audio File\tPlayer\t 1 channel", MODULE_CLASS(AudioFileStreamer), "u", {1}},
    {"com.quorel.AudioFileInput_2", " 2 channels", "Audio File\tPlayer\t 2 channels", MODULE_CLASS(AudioFileStreamer), "u", {2}},
    {"com.quorel.AudioFileInput_3", " 3 channels", "Audio File\tPlayer\t 3 channels", MODULE_CLASS(AudioFileStreamer), "u", {3}},
    {"com.quorel.AudioFileInput_4", " 4 channels", "Audio File\tPlayer\t 4 channels", MODULE_CLASS(AudioFileStreamer), "u", {4}},
    {"com.quorel.AudioFileInput_5", " 5 channels", "Audio File\tPlayer\t 5 channels", MODULE_CLASS(AudioFileStreamer), "u", {5}},
    {"com.quorel.AudioFileInput_6", " 6 channels", "Audio File\tPlayer\t 6 channels", MODULE_CLASS(AudioFileStreamer), "u", {6}},
    {"com.quorel.AudioFileInput_7", " 7 channels", "Audio File\tPlayer\t 7 channels", MODULE_CLASS(AudioFileStreamer), "u", {7}},
    {"com.quorel.AudioFileInput_8", " 8 channels", "Audio File\tPlayer\t 8 channels", MODULE_CLASS(AudioFileStreamer), "u", {8}},
    {"com.quorel.AudioFileInput_9", " 9 channels", "Audio File\tPlayer\t 9 channels", MODULE_CLASS(AudioFileStreamer), "u", {9}},
    {"com.quorel.AudioFileInput_10", "10 channels", "Audio File\tPlayer\t10 channels", MODULE_CLASS(AudioFileStreamer), "u", {10}},
    {"com.quorel.AudioFileInput_11", "11 channels", "Audio File\tPlayer\t11 channels", MODULE_CLASS(AudioFileStreamer), "u", {11}},
    {"com.quorel.AudioFileInput_12", "12 channels", "Audio File\tPlayer\t12 channels", MODULE_CLASS(AudioFileStreamer), "u", {12}},
    {"com.quorel.AudioFileInput_13", "13 channels", "Audio File\tPlayer\t13 channels", MODULE_CLASS(AudioFileStreamer), "u", {13}},
    {"com.quorel.AudioFileInput_14", "14 channels", "Audio File\tPlayer\t14 channels", MODULE_CLASS(AudioFileStreamer), "u", {14}},
    {"com.quorel.AudioFileInput_15", "15 channels", "Audio File\tPlayer\t15 channels", MODULE_CLASS(AudioFileStreamer), "u", {15}},
    {"com.quorel.AudioFileInput_16", "16 channels", "Audio File\tPlayer\t16 channels", MODULE_CLASS(AudioFileStreamer), "u", {16}},
    {"com.quorel.AudioFileInput_17", "17 channels", "Audio File\tPlayer\t17 channels", MODULE_CLASS(AudioFileStreamer), "u", {17}},
    {"com.quorel.AudioFileInput_18", "18 channels", "Audio File\tPlayer\t18 channels", MODULE_CLASS(AudioFileStreamer), "u", {18}},
    {"com.quorel.AudioFileInput_19", "19 channels", "Audio File\tPlayer\t19 channels", MODULE_CLASS(AudioFileStreamer), "u", {19}},
    {"com.quorel.AudioFileInput_20", "20 channels", "Audio File\tPlayer\t20 channels", MODULE_CLASS(AudioFileStreamer), "u", {20}},
    {"com.quorel.AudioFileInput_21", "21 channels", "Audio File\tPlayer\t21 channels", MODULE_CLASS(AudioFileStreamer), "u", {21}},
    {"com.quorel.AudioFileInput_22", "22 channels", "Audio File\tPlayer\t22 channels", MODULE_CLASS(AudioFileStreamer), "u", {22}},
    {"com.quorel.AudioFileInput_23", "23 channels", "Audio File\tPlayer\t23 channels", MODULE_CLASS(AudioFileStreamer), "u", {23}},
    {"com.quorel.AudioFileInput_24", "24 channels", "Audio File\tPlayer\t24 channels", MODULE_CLASS(AudioFileStreamer), "u", {24}},
    {"com.quorel.AudioFileInput_25", "25 channels", "Audio File\tPlayer\t25 channels", MODULE_CLASS(AudioFileStreamer), "u", {25}},
    {"com.quorel.AudioFileInput_26", "26 channels", "Audio File\tPlayer\t26 channels", MODULE_CLASS(AudioFileStreamer), "u", {26}},
    {"com.quorel.AudioFileInput_27", "27 channels", "Audio File\tPlayer\t27 channels", MODULE_CLASS(AudioFileStreamer), "u", {27}},
    {"com.quorel.AudioFileInput_28", "28 channels", "Audio File\tPlayer\t28 channels", MODULE_CLASS(AudioFileStreamer), "u", {28}},
    {"com.quorel.AudioFileInput_29", "29 channels", "Audio File\tPlayer\t29 channels", MODULE_CLASS(AudioFileStreamer), "u", {29}},
    {"com.quorel.AudioFileInput_30", "30 channels", "Audio File\tPlayer\t30 channels", MODULE_CLASS(AudioFileStreamer), "u", {30}},
    {"com.quorel.AudioFileInput_31", "31 channels", "Audio File\tPlayer\t31 channels", MODULE_CLASS(AudioFileStreamer), "u", {31}},
    {"com.quorel.AudioFileInput_32", "32 channels", "Audio File\tPlayer\t32 channels", MODULE_CLASS(AudioFileStreamer), "u", {32}},
    {"com.quorel.AudioFileInput_36", "36 channels", "Audio File\tPlayer\t36 channels", MODULE_CLASS(AudioFileStreamer), "u", {36}},
    {"com.quorel.AudioFileInput_40", "40 channels", "Audio File\tPlayer\t40 channels", MODULE_CLASS(AudioFileStreamer), "u", {40}},
    {"com.quorel.AudioFileInput_44", "44 channels", "Audio File\tPlayer\t44 channels", MODULE_CLASS(AudioFileStreamer), "u", {44}},
    {"com.quorel.AudioFileInput_48", "48 channels", "Audio File\tPlayer\t48 channels", MODULE_CLASS(AudioFileStreamer), "u", {48}},
    {"com.quorel.AudioFileInput_49", "49 channels", "Audio File\tPlayer\t49 channels", MODULE_CLASS(AudioFileStreamer), "u", {49}},
    {"com.quorel.AudioFileInput_64", "64 channels", "Audio File\tPlayer\t64 channels", MODULE_CLASS(AudioFileStreamer), "u", {64}},

    // Effects
    {"com.quorel.MoogVCF", "Moog VCF", "Effects\tMoog VCF", MODULE_CLASS(MoogVCF), "", {}},
    {"com.quorel.TimeDomainConvolver", "Time Domain Convolver", "Effects\tTime Domain Convolver", MODULE_CLASS(TimeDomainConvolver), "", {}},
    {"com.quorel.Deconcrisseur", "Deconcrisseur", "Effects\tDeconcrisseur", MODULE_CLASS(Deconcrisseur), "", {}},
    {"com.quorel.Dither", "Dither", "Effects\tDither", MODULE_CLASS(Dither), "", {}},
    {"com.quorel.BufferGranulator", "Buffer Granulator", "Effects\tBuffer Granulator", MODULE_CLASS(BufferGranulator), "", {}},

    // Instruments
    {"com.quorel.QuibbetSampler", "Quibbet Sampler", "Instruments\tQuibbet Sampler", MODULE_CLASS(CheapoSampler), "", {}},

    // Misc / Variables Multi
    {"com.quorel.VariablesMulti_8", "VariablesMulti 08", "Misc\tVariables Multi\tVariablesMulti 08", MODULE_CLASS(VariablesMulti), "ub", {8, 0}},
    {"com.quorel.VariablesMulti_16", "VariablesMulti 16", "Misc\tVariables Multi\tVariablesMulti 16", MODULE_CLASS(VariablesMulti), "ub", {16, 0}},
    {"com.quorel.VariablesMulti_32", "VariablesMulti 32", "Misc\tVariables Multi\tVariablesMulti 32", MODULE_CLASS(VariablesMulti), "ub", {32, 0}},
    {"com.quorel.VariablesMulti_64", "VariablesMulti 64", "Misc\tVariables Multi\tVariablesMulti 64", MODULE_CLASS(VariablesMulti), "ub", {64, 0}},
    {"com.quorel.VariablesMulti_96", "VariablesMulti 96", "Misc\tVariables Multi\tVariablesMulti 96", MODULE_CLASS(VariablesMulti), "ub", {96, 0}},
    {"com.quorel.VariablesMulti2_8", "Indexed VariablesMulti 08", "Misc\tVariables Multi\tIndexed VariablesMulti 08", MODULE_CLASS(VariablesMulti), "ub", {8, 1}},
    {"com.quorel.VariablesMulti2_16", "Indexed VariablesMulti 16", "Misc\tVariables Multi\tIndexed VariablesMulti 16", MODULE_CLASS(VariablesMulti), "ub", {16, 1}},
    {"com.quorel.VariablesMulti2_32", "Indexed VariablesMulti 32", "Misc\tVariables Multi\tIndexed VariablesMulti 32", MODULE_CLASS(VariablesMulti), "ub", {32, 1}},
    {"com.quorel.VariablesMulti2_64", "Indexed VariablesMulti 64", "Misc\tVariables Multi\tIndexed VariablesMulti 64", MODULE_CLASS(VariablesMulti), "ub", {64, 1}},
    {"com.quorel.VariablesMulti2_96", "Indexed VariablesMulti 96", "Misc\tVariables Multi\tIndexed VariablesMulti 96", MODULE_CLASS(VariablesMulti), "ub", {96, 1}},

    // Misc / Audio Dummy
    {"com.quorel.Dummy", "002 channels", "Misc\tAudio Dummy\t002 channels", MODULE_CLASS(AudioDummy), "u", {2}},
    {"com.quorel.Dummy_8", "008 channels", "Misc\tAudio Dummy\t008 channels", MODULE_CLASS(AudioDummy), "u", {8}},
    {"com.quorel.Dummy_16", "016 channels", "Misc\tAudio Dummy\t016 channels", MODULE_CLASS(AudioDummy), "u", {16}},
    {"com.quorel.Dummy_32", "032 channels", "Misc\tAudio Dummy\t032 channels", MODULE_CLASS(AudioDummy), "u", {32}},
    {"com.quorel.Dummy_64", "064 channels", "Misc\tAudio Dummy\t064 channels", MODULE_CLASS(AudioDummy), "u", {64}},
    {"com.quorel.Dummy_128", "128 channels", "Misc\tAudio Dummy\t128 channels", MODULE_CLASS(AudioDummy), "u", {128}},

    // Misc / Audio Dummy / Terminal
    {"com.quorel.DummyTerminal", "002 channels", "Misc\tAudio Dummy\tTerminal\t002 channels", MODULE_CLASS(AudioDummy), "ub", {2, 1}},
    {"com.quorel.DummyTerminal_8", "008 channels", "Misc\tAudio Dummy\tTerminal\t008 channels", MODULE_CLASS(AudioDummy), "ub", {8, 1}},
    {"com.quorel.DummyTerminal_16", "016 channels", "Misc\tAudio Dummy\tTerminal\t016 channels", MODULE_CLASS(AudioDummy), "ub", {16, 1}},
    {"com.quorel.DummyTerminal_32", "032 channels", "Misc\tAudio Dummy\tTerminal\t032 channels", MODULE_CLASS(AudioDummy), "ub", {32, 1}},
    {"com.quorel.DummyTerminal_64", "064 channels", "Misc\tAudio Dummy\tTerminal\t064 channels", MODULE_CLASS(AudioDummy), "ub", {64, 1}},
    {"com.quorel.DummyTerminal_128", "128 channels", "Misc\tAudio Dummy\tTerminal\t128 channels", MODULE_CLASS(AudioDummy), "ub", {128, 1}},

    // Misc
    {"com.quorel.MIDIDummy", "MIDI Dummy", "Misc\tMIDI Dummy", MODULE_CLASS(MIDIDummy), "", {}},
    {"com.quorel.MIDIDummyTerminal", "MIDI Dummy (Terminal)", "Misc\tMIDI Dummy (Terminal)", MODULE_CLASS(MIDIDummy), "b", {1}},
    {"com.quorel.QHIDToMIDI", "HID Data Extractor (MIDI)", "Misc\tHID Data Extractor (MIDI)", MODULE_CLASS(QHIDToMIDI), "", {}},
    {"com.quorel.KeyStroke", "Key Stroke", "Misc\tKey Stroke", MODULE_CLASS(KeyStroke), "", {}},
    {"com.quorel.KeySender", "Key Sender", "Misc\tKey Sender", MODULE_CLASS(KeySender), "", {}},
    {"com.quorel.XY", "XY", "Misc\tXY", MODULE_CLASS(XY), "", {}},
    {"com.quorel.SyncTransport", "Sync Transport", "Misc\tSync Transport", MODULE_CLASS(SyncTransport), "", {}},
    {"com.quorel.Clock", "Clock", "Misc\tClock", MODULE_CLASS(DorvelClock), "", {}},
    {"com.quorel.SyncToDINSync", "Sync to DIN Sync", "Misc\tSync to DIN Sync", MODULE_CLASS(SyncToDINSync), "", {}},
    {"com.quorel.MatrixSequencer_4", "Matrix Sequencer (4x4)", "Misc\tMatrix Sequencer (4x4)", MODULE_CLASS(MatrixSequencer), "", {}},
    {"com.quorel.MatrixSequencer_8", "Matrix Sequencer (8x8)", "Misc\tMatrix Sequencer (8x8)", MODULE_CLASS(MatrixSequencer), "uu", {8, 8}},
    {"com.quorel.MIDIMatrixSequencer_4", "MIDI Matrix Sequencer (4x4)", "Misc\tMIDI Matrix Sequencer (4x4)", MODULE_CLASS(MatrixSequencer), "uuu", {4, 4, 1}},
    {"com.quorel.MIDIMatrixSequencer_8", "MIDI Matrix Sequencer (8x8)", "Misc\tMIDI Matrix Sequencer (8x8)", MODULE_CLASS(MatrixSequencer), "uuu", {8, 8, 1}},
    {"com.quorel.WaveFolder", "Wave Folder", "Misc\tWave Folder", MODULE_CLASS(WaveFolder), "", {}},
    {"com.quorel.Comment", "Comment", "Misc\tComment", MODULE_CLASS(DorvelComment), "", {}},
    {"com.quorel.DiscreteDummy", "Discrete Dummy", "Misc\tDiscrete Dummy", MODULE_CLASS(DiscreteDummy), "", {}},
    {"com.quorel.DiscreteDummyTerminal", "Discrete Dummy (Terminal)", "Misc\tDiscrete Dummy (Terminal)", MODULE_CLASS(DiscreteDummy), "b", {1}},

    // Mixing
    {"com.quorel.Gain", "Gain", "Mixing\tGain", MODULE_CLASS(Gain), "", {}},
    {"com.quorel.GainUnlimited", "Gain (unlimited)", "Mixing\tGain (unlimited)", MODULE_CLASS(Gain), "b", {1}},
    {"com.quorel.Pan", "Pan", "Mixing\tPan", MODULE_CLASS(Pan), "", {}},
    {"com.quorel.StereoSqueezer", "Stereo Squeezer", "Mixing\tStereo Squeezer", MODULE_CLASS(StereoSqueezer), "", {}},
    {"com.quorel.CrossFader", "Cross Fader", "Mixing\tCross Fader", MODULE_CLASS(CrossFader), "", {}},
    {"com.quorel.FaderCross", "Fader Cross", "Mixing\tFader Cross", MODULE_CLASS(FrossCader), "", {}},
    {"com.quorel.MonoMixer4", "Mono Mixer 04", "Mixing\tMono Mixer 04", MODULE_CLASS(MixerStereoOut), "ss", {4, 1}},
    {"com.quorel.MonoMixer8", "Mono Mixer 08", "Mixing\tMono Mixer 08", MODULE_CLASS(MixerStereoOut), "ss", {8, 1}},
    {"com.quorel.MonoMixer16", "Mono Mixer 16", "Mixing\tMono Mixer 16", MODULE_CLASS(MixerStereoOut), "ss", {16, 1}},
    {"com.quorel.MonoMixer24", "Mono Mixer 24", "Mixing\tMono Mixer 24", MODULE_CLASS(MixerStereoOut), "ss", {24, 1}},
    {"com.quorel.MonoMixer32", "Mono Mixer 32", "Mixing\tMono Mixer 32", MODULE_CLASS(MixerStereoOut), "ss", {32, 1}},
    {"com.quorel.StereoMixer4", "Stereo Mixer 04", "Mixing\tStereo Mixer 04", MODULE_CLASS(MixerStereoOut), "ss", {4, 2}},
    {"com.quorel.StereoMixer8", "Stereo Mixer 08", "Mixing\tStereo Mixer 08", MODULE_CLASS(MixerStereoOut), "ss", {8, 2}},
    {"com.quorel.StereoMixer16", "Stereo Mixer 16", "Mixing\tStereo Mixer 16", MODULE_CLASS(MixerStereoOut), "ss", {16, 2}},
    {"com.quorel.StereoMixer24", "Stereo Mixer 24", "Mixing\tStereo Mixer 24", MODULE_CLASS(MixerStereoOut), "ss", {24, 2}},
    {"com.quorel.StereoMixer32", "Stereo Mixer 32", "Mixing\tStereo Mixer 32", MODULE_CLASS(MixerStereoOut), "ss", {32, 2}},

    // Mixing / Multi Gain
    {"com.quorel.MultiGain4", "Multi Gain 04", "Mixing\tMulti Gain\tMulti Gain 04", MODULE_CLASS(MixerStraightOut), "s", {4}},
    {"com.quorel.MultiGain8", "Multi Gain 08", "Mixing\tMulti Gain\tMulti Gain 08", MODULE_CLASS(MixerStraightOut), "s", {8}},
    {"com.quorel.MultiGain16", "Multi Gain 16", "Mixing\tMulti Gain\tMulti Gain 16", MODULE_CLASS(MixerStraightOut), "s", {16}},
    {"com.quorel.MultiGain24", "Multi Gain 24", "Mixing\tMulti Gain\tMulti Gain 24", MODULE_CLASS(MixerStraightOut), "s", {24}},
    {"com.quorel.MultiGain32", "Multi Gain 32", "Mixing\tMulti Gain\tMulti Gain 32", MODULE_CLASS(MixerStraightOut), "s", {32}},

    // Mixing / Surround
    {"com.quorel.CSP5", "Continuous Surround Panner", "Mixing\tSurround\tContinuous Surround Panner", MODULE_CLASS(CSP5), "", {}},
    {"com.quorel.MonoITUMixer4", "Mono ITU Mixer 04", "Mixing\tSurround\tMono ITU Mixer 04", MODULE_CLASS(MixerITUOut), "ss", {4, 1}},
    {"com.quorel.MonoITUMixer8", "Mono ITU Mixer 08", "Mixing\tSurround\tMono ITU Mixer 08", MODULE_CLASS(MixerITUOut), "ss", {8, 1}},
    {"com.quorel.MonoITUMixer16", "Mono ITU Mixer 16", "Mixing\tSurround\tMono ITU Mixer 16", MODULE_CLASS(MixerITUOut), "ss", {16, 1}},
    {"com.quorel.MonoITUMixer24", "Mono ITU Mixer 24", "Mixing\tSurround\tMono ITU Mixer 24", MODULE_CLASS(MixerITUOut), "ss", {24, 1}},
    {"com.quorel.MonoITUMixer32", "Mono ITU Mixer 32", "Mixing\tSurround\tMono ITU Mixer 32", MODULE_CLASS(MixerITUOut), "ss", {32, 1}},

    // Modulation
    {"com.quorel.ParameterModulator", "Parameter Modulator (Absolute)", "Modulation\t(Absolute)", MODULE_CLASS(ParameterModulator), "ub", {0, 0}},
    {"com.quorel.ParameterModulatorTrigger", "Parameter Modulator (Absolute) Trigger", "Modulation\t(Absolute) Trigger", MODULE_CLASS(ParameterModulator), "ub", {0, 1}},
    {"com.quorel.ParameterModulatorRelative", "Parameter Modulator (Relative)", "Modulation\t(Relative)", MODULE_CLASS(ParameterModulatorRelative), "ui", {0, 0}},
    {"com.quorel.ParameterModulator1", "Parameter Modulator Passthrough (Absolute)", "Modulation\tPassthrough (Absolute)", MODULE_CLASS(ParameterModulator), "ub", {1, 0}},
    {"com.quorel.ParameterModulator1Trigger", "Parameter Modulator Passthrough (Absolute) Trigger", "Modulation\tPassthrough (Absolute) Trigger", MODULE_CLASS(ParameterModulator), "ub", {1, 1}},
    {"com.quorel.ParameterModulatorRelative1", "Parameter Modulator Passthrough (Relative)", "Modulation\tPassthrough (Relative)", MODULE_CLASS(ParameterModulatorRelative), "ui", {1, 0}},

    // Modulation / Discrete
    {"com.quorel.discrete.ParameterModulator", "Parameter Modulator (Absolute)", "Modulation\tDiscrete\tParameter Modulator (Absolute)", MODULE_CLASS(ParameterModulator), "ubi", {0, 0, 1}},
    {"com.quorel.discrete.ParameterModulatorRelative", "Parameter Modulator (Relative)", "Modulation\tDiscrete\tParameter Modulator (Relative)", MODULE_CLASS(ParameterModulatorRelative), "ui", {0, 1}},
    {"com.quorel.discrete.ParameterModulator1", "Parameter Modulator Passthrough (Absolute)", "Modulation\tDiscrete\tParameter Modulator Passthrough (Absolute)", MODULE_CLASS(ParameterModulator), "ubi", {1, 0, 1}},
    {"com.quorel.discrete.ParameterModulatorRelative1", "Parameter Modulator Passthrough (Relative)", "Modulation\tDiscrete\tParameter Modulator Passthrough (Relative)", MODULE_CLASS(ParameterModulatorRelative), "ui", {1, 1}},

    // Monitoring
    {"com.quorel.AudioMonitor", "Audio Monitor", "Monitoring\tAudio Monitor", MODULE_CLASS(AudioMonitor), "", {}},
    {"com.quorel.AudioStats", "Audio Stats", "Monitoring\tAudio Stats", MODULE_CLASS(AudioStats), "", {}},
    {"com.quorel.AudioStats.passthrough", "Audio Stats (Passthrough)", "Monitoring\tAudio Stats (Passthrough)", MODULE_CLASS(AudioStats), "b", {1}},
    {"com.quorel.AudioLevelMeter", "Level Meter", "Monitoring\tLevel Meter", MODULE_CLASS(AudioLevelMeter), "", {}},
    {"com.quorel.MIDIMonitor", "MIDI Monitor", "Monitoring\tMIDI Monitor", MODULE_CLASS(MIDIMonitor), "", {}},
    {"com.quorel.MIDIMonitor2", "MIDI Monitor2", "Monitoring\tMIDI Monitor2", MODULE_CLASS(MIDIMonitor2), "", {}},
    {"com.quorel.MIDIMonitor.Passthrough", "MIDI Monitor (Passthrough)", "Monitoring\tMIDI Monitor (Passthrough)", MODULE_CLASS(MIDIMonitor), "i", {0}},
    {"com.quorel.MIDIMonitor2.Passthrough", "MIDI Monitor2 (Passthrough)", "Monitoring\tMIDI Monitor2 (Passthrough)", MODULE_CLASS(MIDIMonitor2), "i", {0}},
    {"com.quorel.AudioValueDisplay", "Audio Value Display", "Monitoring\tAudio Value Display", MODULE_CLASS(AudioValueDisplay), "i", {0}},
    {"com.quorel.AudioValueDisplay.Terminal", "Audio Value Display (Terminal)", "Monitoring\tAudio Value Display (Terminal)", MODULE_CLASS(AudioValueDisplay), "i", {1}},
    {"com.quorel.MIDI.ValueDisplay", "MIDI Value Display", "Monitoring\tMIDI Value Display", MODULE_CLASS(MIDIValueDisplay), "i", {0}},
    {"com.quorel.MIDI.ValueDisplay.Terminal", "MIDI Value Display (Terminal)", "Monitoring\tMIDI Value Display (Terminal)", MODULE_CLASS(MIDIValueDisplay), "i", {1}},
    {"com.quorel.discrete.Monitor", "Discrete Monitor", "Monitoring\tDiscrete Monitor", MODULE_CLASS(DiscreteMonitor), "", {}},
    {"com.quorel.discrete.ValueDisplay", "Discrete Value Display", "Monitoring\tDiscrete Value Display", MODULE_CLASS(DiscreteValueDisplay), "i", {0}},
    {"com.quorel.discrete.ValueDisplay.Terminal", "Discrete Value Display (Terminal)", "Monitoring\tDiscrete Value Display (Terminal)", MODULE_CLASS(DiscreteValueDisplay), "i", {1}},

    // Monitoring / Spectral
    {"com.quorel.FrequencyValueDisplay", "Frequency Value Display", "Monitoring\tSpectral\tFrequency Value Display", MODULE_CLASS(FrequencyValueDisplay), "i", {0}},
    {"com.quorel.FrequencyValueDisplay.Terminal", "Frequency Value Display (Terminal)", "Monitoring\tSpectral\tFrequency Value Display (Terminal)", MODULE_CLASS(FrequencyValueDisplay), "i", {1}},
    {"com.quorel.MagnitudeValueDisplay", "Magnitude Value Display", "Monitoring\tSpectral\tMagnitude Value Display", MODULE_CLASS(MagnitudeValueDisplay), "i", {0}},
    {"com.quorel.MagnitudeValueDisplay.Terminal", "Magnitude Value Display (Terminal)", "Monitoring\tSpectral\tMagnitude Value Display (Terminal)", MODULE_CLASS(MagnitudeValueDisplay), "i", {1}},
    {"com.quorel.FrequencyValueExtractor", "Frequency Value Extractor", "Monitoring\tSpectral\tFrequency Value Extractor", MODULE_CLASS(FrequencyValueExtractor), "i", {0}},
    {"com.quorel.FrequencyValueExtractor.Terminal", "Frequency Value Extractor (Terminal)", "Monitoring\tSpectral\tFrequency Value Extractor (Terminal)", MODULE_CLASS(FrequencyValueExtractor), "i", {1}},
    {"com.quorel.MagnitudeValueExtractor", "Magnitude Value Extractor", "Monitoring\tSpectral\tMagnitude Value Extractor", MODULE_CLASS(MagnitudeValueExtractor), "i", {0}},
    {"com.quorel.MagnitudeValueExtractor.Terminal", "Magnitude Value Extractor (Terminal)", "Monitoring\tSpectral\tMagnitude Value Extractor (Terminal)", MODULE_CLASS(MagnitudeValueExtractor), "i", {1}},

    // Monitoring / WaveViewer
    {"com.quorel.WaveViewer_1", "WaveViewer 01", "Monitoring\tWaveViewer\tWaveViewer 01", MODULE_CLASS(WaveViewer), "u", {1}},
    {"com.quorel.WaveViewer_2", "WaveViewer 02", "Monitoring\tWaveViewer\tWaveViewer 02", MODULE_CLASS(WaveViewer), "u", {2}},
    {"com.quorel.WaveViewer_4", "WaveViewer 04", "Monitoring\tWaveViewer\tWaveViewer 04", MODULE_CLASS(WaveViewer), "u", {4}},
    {"com.quorel.WaveViewer_6", "WaveViewer 06", "Monitoring\tWaveViewer\tWaveViewer 06", MODULE_CLASS(WaveViewer), "u", {6}},
    {"com.quorel.WaveViewer_8", "WaveViewer 08", "Monitoring\tWaveViewer\tWaveViewer 08", MODULE_CLASS(WaveViewer), "u", {8}},
    {"com.quorel.WaveViewer_10", "WaveViewer 10", "Monitoring\tWaveViewer\tWaveViewer 10", MODULE_CLASS(WaveViewer), "u", {10}},

    // Routing / Audio Switchers
    {"com.quorel.AudioSwitcher", "Audio Switcher", "Routing\tAudio Switchers\tAudio Switcher", MODULE_CLASS(AudioSwitcher), "", {}},
    {"com.quorel.AudioSwitcher2S_16", "Audio Switcher Stereo (16 outs)", "Routing\tAudio Switchers\tAudio Switcher Stereo (16 outs)", MODULE_CLASS(AudioSwitcher2), "ib", {16, 1}},
    {"com.quorel.AudioSwitcher2_32", "Audio Switcher (32 outs)", "Routing\tAudio Switchers\tAudio Switcher (32 outs)", MODULE_CLASS(AudioSwitcher2), "i", {32}},
    {"com.quorel.AudioSwitcher2S_32", "Audio Switcher Stereo (32 outs)", "Routing\tAudio Switchers\tAudio Switcher Stereo (32 outs)", MODULE_CLASS(AudioSwitcher2), "ib", {32, 1}},
    {"com.quorel.AudioSwitcher2_64", "Audio Switcher (64 outs)", "Routing\tAudio Switchers\tAudio Switcher (64 outs)", MODULE_CLASS(AudioSwitcher2), "i", {64}},
    {"com.quorel.AudioSwitcher2S_64", "Audio Switcher Stereo (64 outs)", "Routing\tAudio Switchers\tAudio Switcher Stereo (64 outs)", MODULE_CLASS(AudioSwitcher2), "ib", {64, 1}},
    {"com.quorel.AudioSwitcher2_128", "Audio Switcher (128 outs)", "Routing\tAudio Switchers\tAudio Switcher (128 outs)", MODULE_CLASS(AudioSwitcher2), "i", {128}},
    {"com.quorel.AudioSwitcher2S_128", "Audio Switcher Stereo (128 outs)", "Routing\tAudio Switchers\tAudio Switcher Stereo (128 outs)", MODULE_CLASS(AudioSwitcher2), "ib", {128, 1}},

    // Routing / Audio Matrices
    {"com.quorel.AudioMatrix", "Audio Matrix", "Routing\tAudio Matrices\tAudio Matrix", MODULE_CLASS(AudioMatrix), "", {}},
    {"com.quorel.AudioMatrix2S_8", "Audio Matrix Stereo (08)", "Routing\tAudio Matrices\tAudio Matrix Stereo (08)", MODULE_CLASS(AudioMatrix2), "ib", {8, 1}},
    {"com.quorel.AudioMatrix2_16", "Audio Matrix (16)", "Routing\tAudio Matrices\tAudio Matrix (16)", MODULE_CLASS(AudioMatrix2), "i", {16}},
    {"com.quorel.AudioMatrix2S_16", "Audio Matrix Stereo (16)", "Routing\tAudio Matrices\tAudio Matrix Stereo (16)", MODULE_CLASS(AudioMatrix2), "ib", {16, 1}},
    {"com.quorel.AudioMatrix2_32", "Audio Matrix (32)", "Routing\tAudio Matrices\tAudio Matrix (32)", MODULE_CLASS(AudioMatrix2), "i", {32}},
    {"com.quorel.AudioMatrix2S_32", "Audio Matrix Stereo (32)", "Routing\tAudio Matrices\tAudio Matrix Stereo (32)", MODULE_CLASS(AudioMatrix2), "ib", {32, 1}},
    {"com.quorel.AudioMatrix2_64", "Audio Matrix (64)", "Routing\tAudio Matrices\tAudio Matrix (64)", MODULE_CLASS(AudioMatrix2), "i", {64}},
    {"com.quorel.AudioMatrix2S_64", "Audio Matrix Stereo (64)", "Routing\tAudio Matrices\tAudio Matrix Stereo (64)", MODULE_CLASS(AudioMatrix2), "ib", {64, 1}},

    // Routing / Matrix Mixers
    {"com.quorel.MatrixMixerS_4", "Matrix Mixer Stereo (04)", "Routing\tMatrix Mixers\tMatrix Mixer Stereo (04)", MODULE_CLASS(MatrixMixer), "ub", {4, 1}},
    {"com.quorel.MatrixMixer_4", "Matrix Mixer Mono (04)", "Routing\tMatrix Mixers\tMatrix Mixer Mono (04)", MODULE_CLASS(MatrixMixer), "ub", {4, 0}},
    {"com.quorel.MatrixMixerS_8", "Matrix Mixer Stereo (08)", "Routing\tMatrix Mixers\tMatrix Mixer Stereo (08)", MODULE_CLASS(MatrixMixer), "ub", {8, 1}},
    {"com.quorel.MatrixMixer_8", "Matrix Mixer Mono (08)", "Routing\tMatrix Mixers\tMatrix Mixer Mono (08)", MODULE_CLASS(MatrixMixer), "ub", {8, 0}},
    {"com.quorel.MatrixMixerS_16", "Matrix Mixer Stereo (16)", "Routing\tMatrix Mixers\tMatrix Mixer Stereo (16)", MODULE_CLASS(MatrixMixer), "ub", {16, 1}},
    {"com.quorel.MatrixMixer_16", "Matrix Mixer Mono (16)", "Routing\tMatrix Mixers\tMatrix Mixer Mono (16)", MODULE_CLASS(MatrixMixer), "ub", {16, 0}},

    // Routing / MIDI Switchers
    {"com.quorel.MIDISwitcher", "MIDI Switcher", "Routing\tMIDI Switchers\tMIDI Switcher", MODULE_CLASS(MIDISwitcher), "", {}},
    {"com.quorel.MIDISwitcher2", "MIDI Switcher 2 ports", "Routing\tMIDI Switchers\tMIDI Switcher 2 ports", MODULE_CLASS(MIDISwitcher2), "", {}},
    {"com.quorel.MIDISwitcher2_32", "MIDI Switcher 2 ports (32 outs)", "Routing\tMIDI Switchers\tMIDI Switcher 2 ports (32 outs)", MODULE_CLASS(MIDISwitcher2), "u", {32}},
    {"com.quorel.MIDISwitcher2_64", "MIDI Switcher 2 ports (64 outs)", "Routing\tMIDI Switchers\tMIDI Switcher 2 ports (64 outs)", MODULE_CLASS(MIDISwitcher2), "u", {64}},
    {"com.quorel.MIDISwitcher2_128", "MIDI Switcher 2 ports (128 outs)", "Routing\tMIDI Switchers\tMIDI Switcher 2 ports (128 outs)", MODULE_CLASS(MIDISwitcher2), "u", {128}},

    // Routing / MIDI Matrices
    {"com.quorel.MIDIMatrix", "MIDI Matrix", "Routing\tMIDI Matrices\tMIDI Matrix", MODULE_CLASS(MIDIMatrix), "", {}},
    {"com.quorel.MIDIMatrix2_16", "MIDI Matrix (16)", "Routing\tMIDI Matrices\tMIDI Matrix (16)", MODULE_CLASS(MIDIMatrix2), "i", {16}},
    {"com.quorel.MIDIMatrix2_32", "MIDI Matrix (32)", "Routing\tMIDI Matrices\tMIDI Matrix (32)", MODULE_CLASS(MIDIMatrix2), "i", {32}},
    {"com.quorel.MIDIMatrix2_64", "MIDI Matrix (64)", "Routing\tMIDI Matrices\tMIDI Matrix (64)", MODULE_CLASS(MIDIMatrix2), "i", {64}},

    // Routing / Discrete Matrices
    {"com.quorel.DiscreteMatrix_8", "Discrete Matrix (8)", "Routing\tDiscrete Matrices\tDiscrete Matrix (8)", MODULE_CLASS(DiscreteMatrix), "i", {8}},
    {"com.quorel.DiscreteMatrix_16", "Discrete Matrix (16)", "Routing\tDiscrete Matrices\tDiscrete Matrix (16)", MODULE_CLASS(DiscreteMatrix), "i", {16}},
    {"com.quorel.DiscreteMatrix_32", "Discrete Matrix (32)", "Routing\tDiscrete Matrices\tDiscrete Matrix (32)", MODULE_CLASS(DiscreteMatrix), "i", {32}},
    {"com.quorel.DiscreteMatrix_64", "Discrete Matrix (64)", "Routing\tDiscrete Matrices\tDiscrete Matrix (64)", MODULE_CLASS(DiscreteMatrix), "i", {64}},

    // Routing / Audio Input Selectors
    {"com.quorel.InputSelector", "Input Selector", "Routing\tAudio Input Selectors\tInput Selector", MODULE_CLASS(InputSelector), "", {}},
    {"com.quorel.InputSelector_16", "Input Selector (16)", "Routing\tAudio Input Selectors\tInput Selector (16)", MODULE_CLASS(InputSelector), "ub", {16, 0}},
    {"com.quorel.InputSelector_32", "Input Selector (32)", "Routing\tAudio Input Selectors\tInput Selector (32)", MODULE_CLASS(InputSelector), "ub", {32, 0}},
    {"com.quorel.InputSelector_64", "Input Selector (64)", "Routing\tAudio Input Selectors\tInput Selector (64)", MODULE_CLASS(InputSelector), "ub", {64, 0}},
    {"com.quorel.InputSelectorS_8", "Input Selector Stereo (8)", "Routing\tAudio Input Selectors\tInput Selector Stereo (8)", MODULE_CLASS(InputSelector), "ub", {8, 1}},
    {"com.quorel.InputSelectorS_16", "Input Selector Stereo (16)", "Routing\tAudio Input Selectors\tInput Selector Stereo (16)", MODULE_CLASS(InputSelector), "ub", {16, 1}},
    {"com.quorel.InputSelectorS_32", "Input Selector Stereo (32)", "Routing\tAudio Input Selectors\tInput Selector Stereo (32)", MODULE_CLASS(InputSelector), "ub", {32, 1}},
    {"com.quorel.InputSelectorS_64", "Input Selector Stereo (64)", "Routing\tAudio Input Selectors\tInput Selector Stereo (64)", MODULE_CLASS(InputSelector), "ub", {64, 1}},

    // Routing / Audio Output Selectors
    {"com.quorel.OutputSelector", "Output Selector", "Routing\tAudio Output Selectors\tOutput Selector", MODULE_CLASS(OutputSelector), "", {}},
    {"com.quorel.OutputSelector_16", "Output Selector (16)", "Routing\tAudio Output Selectors\tOutput Selector (16)", MODULE_CLASS(OutputSelector), "ub", {16, 0}},
    {"com.quorel.OutputSelector_32", "Output Selector (32)", "Routing\tAudio Output Selectors\tOutput Selector (32)", MODULE_CLASS(OutputSelector), "ub", {32, 0}},
    {"com.quorel.OutputSelector_64", "Output Selector (64)", "Routing\tAudio Output Selectors\tOutput Selector (64)", MODULE_CLASS(OutputSelector), "ub", {64, 0}},
    {"com.quorel.OutputSelectorS_8", "Output Selector Stereo (8)", "Routing\tAudio Output Selectors\tOutput Selector Stereo (8)", MODULE_CLASS(OutputSelector), "ub", {8, 1}},
    {"com.quorel.OutputSelectorS_16", "Output Selector Stereo (16)", "Routing\tAudio Output Selectors\tOutput Selector Stereo (16)", MODULE_CLASS(OutputSelector), "ub", {16, 1}},
    {"com.quorel.OutputSelectorS_32", "Output Selector Stereo (32)", "Routing\tAudio Output Selectors\tOutput Selector Stereo (32)", MODULE_CLASS(OutputSelector), "ub", {32, 1}},
    {"com.quorel.OutputSelectorS_64", "Output Selector Stereo (64)", "Routing\tAudio Output Selectors\tOutput Selector Stereo (64)", MODULE_CLASS(OutputSelector), "ub", {64, 1}},

    // Routing / MIDI Input Selectors
    {"com.quorel.MIDIInputSelector_8", "MIDI Input Selector", "Routing\tMIDI Input Selectors\tMIDI Input Selector", MODULE_CLASS(MIDIInputSelector), "u", {8}},
    {"com.quorel.MIDIInputSelector_16", "MIDI Input Selector (16)", "Routing\tMIDI Input Selectors\tMIDI Input Selector (16)", MODULE_CLASS(MIDIInputSelector), "u", {16}},
    {"com.quorel.MIDIInputSelector_32", "MIDI Input Selector (32)", "Routing\tMIDI Input Selectors\tMIDI Input Selector (32)", MODULE_CLASS(MIDIInputSelector), "u", {32}},
    {"com.quorel.MIDIInputSelector_64", "MIDI Input Selector (64)", "Routing\tMIDI Input Selectors\tMIDI Input Selector (64)", MODULE_CLASS(MIDIInputSelector), "u", {64}},
    {"com.quorel.MIDIInputSelector_128", "MIDI Input Selector (128)", "Routing\tMIDI Input Selectors\tMIDI Input Selector (128)", MODULE_CLASS(MIDIInputSelector), "u", {128}},

    // Routing / MIDI Output Selectors
    {"com.quorel.MIDIOutputSelector_8", "MIDI Output Selector", "Routing\tMIDI Output Selectors\tMIDI Output Selector", MODULE_CLASS(MIDIOutputSelector), "u", {8}},
    {"com.quorel.MIDIOutputSelector_16", "MIDI Output Selector (16)", "Routing\tMIDI Output Selectors\tMIDI Output Selector (16)", MODULE_CLASS(MIDIOutputSelector), "u", {16}},
    {"com.quorel.MIDIOutputSelector_32", "MIDI Output Selector (32)", "Routing\tMIDI Output Selectors\tMIDI Output Selector (32)", MODULE_CLASS(MIDIOutputSelector), "u", {32}},
    {"com.quorel.MIDIOutputSelector_64", "MIDI Output Selector (64)", "Routing\tMIDI Output Selectors\tMIDI Output Selector (64)", MODULE_CLASS(MIDIOutputSelector), "u", {64}},
    {"com.quorel.MIDIOutputSelector_128", "MIDI Output Selector (128)", "Routing\tMIDI Output Selectors\tMIDI Output Selector (128)", MODULE_CLASS(MIDIOutputSelector), "u", {128}},

    // Spectral
    {"com.quorel.FFT", "FFT", "Spectral\tFFT", MODULE_CLASS(FFT), "", {}},
    {"com.quorel.iFFT", "iFFT", "Spectral\tiFFT", MODULE_CLASS(iFFT), "", {}},
    {"com.quorel.PitchScaler", "Pitch Scaler", "Spectral\tPitch Scaler", MODULE_CLASS(FrequencyScaler), "", {}},
    {"com.quorel.SpectralResynthesizer", "Resynthesizer", "Spectral\tResynthesizer", MODULE_CLASS(SpectralResynthesizer), "", {}},
    {"com.quorel.SpectralCrossFader", "CrossFader", "Spectral\tCrossFader", MODULE_CLASS(SpectralCrossFader), "", {}},
    {"com.quorel.SpectralToMidi", "Spectral To MIDI", "Spectral\tSpectral To MIDI", MODULE_CLASS(SpectralToMIDI), "", {}},
    {"com.quorel.SpectralCherizer", "Cherizer", "Spectral\tCherizer", MODULE_CLASS(SpectralCherizer), "", {}},
    {"com.quorel.SpectralGraphEditor", "Graph EQ", "Spectral\tGraph EQ", MODULE_CLASS(SpectralGraphEditor), "", {}},
    {"com.quorel.SpectralFreeze", "Freeze", "Spectral\tFreeze", MODULE_CLASS(SpectralFreeze), "", {}},
    {"com.quorel.SpectralFileLooper", "File Looper", "Spectral\tFile Looper", MODULE_CLASS(SpectralFileLooper), "", {}},
    {"com.quorel.SpectralGraph", "Graph", "Spectral\tGraph", MODULE_CLASS(SpectralGraph), "", {}},
    {"com.quorel.SpectralToFreqAmp", "Spectral To Loudest Freq/Amp", "Spectral\tSpectral To Loudest Freq/Amp", MODULE_CLASS(SpectralToFreqAmp), "", {}},
    {"com.quorel.SpectralBinDelay", "Bin Delay (wrong)", "Spectral\tBin Delay (wrong)", MODULE_CLASS(SpectralBinDelay), "b", {0}},
    {"com.quorel.SpectralBinDelay2", "Bin Delay", "Spectral\tBin Delay", MODULE_CLASS(SpectralBinDelay), "b", {1}},
    {"com.quorel.SpectralSustain", "Sustain", "Spectral\tSustain", MODULE_CLASS(SpectralSustain), "", {}},
    {"com.quorel.SpectralInverter", "Inverter", "Spectral\tInverter", MODULE_CLASS(SpectralInverter), "", {}},

    // Spectral / Graph Analyzer
    {"com.quorel.SpectralGraphAnalyzer_1", "1 channel", "Spectral\tGraph Analyzer\t1 channel", MODULE_CLASS(SpectralGraphAnalyzer), "i", {1}},
    {"com.quorel.SpectralGraphAnalyzer_2", "2 channels", "Spectral\tGraph Analyzer\t2 channels", MODULE_CLASS(SpectralGraphAnalyzer), "i", {2}},
    {"com.quorel.SpectralGraphAnalyzer_4", "4 channels", "Spectral\tGraph Analyzer\t4 channels", MODULE_CLASS(SpectralGraphAnalyzer), "i", {4}},

    // Spectral / Frequency
    {"com.quorel.FrequencyBinaryOperator", "Binary Operator", "Spectral\tFrequency\tBinary Operator", MODULE_CLASS(FrequencyBinaryOperator), "", {}},
    {"com.quorel.FrequencyGate", "Gate", "Spectral\tFrequency\tGate", MODULE_CLASS(FrequencyGate), "", {}},
    {"com.quorel.FrequencyBuffer", "Buffer", "Spectral\tFrequency\tBuffer", MODULE_CLASS(FrequencyBuffer), "", {}},
    {"com.quorel.FrequencyShifter", "Shifter", "Spectral\tFrequency\tShifter", MODULE_CLASS(FrequencyShifter), "", {}},
    {"com.quorel.FrequencyStretcher", "Stretcher", "Spectral\tFrequency\tStretcher", MODULE_CLASS(FrequencyStretcher), "", {}},
    {"com.quorel.FrequencyBreeder", "Breeder", "Spectral\tFrequency\tBreeder", MODULE_CLASS(FrequencyBreeder), "", {}},
    {"com.quorel.FrequencyInversion", "Inversion", "Spectral\tFrequency\tInversion", MODULE_CLASS(FrequencyInversion), "", {}},
    {"com.quorel.FrequencyLogicGate", "Logic Gate", "Spectral\tFrequency\tLogic Gate", MODULE_CLASS(FrequencyLogicGate), "", {}},
    {"com.quorel.FrequencyVariable", "Variable", "Spectral\tFrequency\tVariable", MODULE_CLASS(FrequencyVariable), "", {}},

    // Spectral / Magnitude
    {"com.quorel.MagBinaryOperator", "Binary Operator", "Spectral\tMagnitude\tBinary Operator", MODULE_CLASS(MagBinaryOperator), "", {}},
    {"com.quorel.MagnitudeGate", "Gate", "Spectral\tMagnitude\tGate", MODULE_CLASS(MagnitudeGate), "", {}},
    {"com.quorel.MagnitudeBuffer", "Buffer", "Spectral\tMagnitude\tBuffer", MODULE_CLASS(MagnitudeBuffer), "", {}},
    {"com.quorel.MagnitudeScaler", "Scaler", "Spectral\tMagnitude\tScaler", MODULE_CLASS(MagnitudeScaler), "", {}},
    {"com.quorel.MagnitudeShifter", "Shifter", "Spectral\tMagnitude\tShifter", MODULE_CLASS(MagnitudeShifter), "", {}},
    {"com.quorel.MagnitudeStretcher", "Stretcher", "Spectral\tMagnitude\tStretcher", MODULE_CLASS(MagnitudeStretcher), "", {}},
    {"com.quorel.MagnitudeBreeder", "Breeder", "Spectral\tMagnitude\tBreeder", MODULE_CLASS(MagnitudeBreeder), "", {}},
    {"com.quorel.MagnitudeLogicGate", "Logic Gate", "Spectral\tMagnitude\tLogic Gate", MODULE_CLASS(MagnitudeLogicGate), "", {}},
    {"com.quorel.MagnitudeVariable", "Variable", "Spectral\tMagnitude\tVariable", MODULE_CLASS(MagnitudeVariable), "", {}},
};

}  // namespace

// The table is private to this source, so this is how other code reaches it. The span is a
// read-only view that copies nothing: it stays usable as long as the static array exists, and its
// length comes from the array itself, so an added row needs no count to be updated. Rows come out
// in the order written above, not sorted by menu path; the folder comments in the table have no
// effect on it, and code that wants menu order has to sort for itself.
std::span<const CatalogueRow> builtinCatalogue() { return rows; }

}  // namespace quorel
