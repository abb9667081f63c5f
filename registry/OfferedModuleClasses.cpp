// The module classes that exist. A module class offers its catalogue rows with one line in
// the list below, `offer<DelayLine>("DelayLine"),`, and its header included here.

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

std::span<const ModuleClassEntry> offeredModuleClasses() {
    static const std::vector<ModuleClassEntry> classes = {
        offer<BinaryLogicOperator>("BinaryLogicOperator"),
        offer<Change>("Change"),
        offer<AudioDummy>("AudioDummy"),
        offer<MIDIDummy>("MIDIDummy"),
        offer<DiscreteDummy>("DiscreteDummy"),
        offer<StereoSqueezer>("StereoSqueezer"),
        offer<BinaryOperator>("BinaryOperator"),
        offer<UnaryOperator>("UnaryOperator"),
        offer<LFSR>("LFSR"),
        offer<Trigger>("Trigger"),
        offer<UnitConverter>("UnitConverter"),
        offer<Clip>("Clip"),
        offer<Counter>("Counter"),
        offer<DorvelComment>("DorvelComment"),
        offer<Constant>("Constant"),
        offer<DorvelFunction>("DorvelFunction"),
        offer<TimeDomainConvolver>("TimeDomainConvolver"),
        offer<TriggerToGate>("TriggerToGate"),
        offer<TriggerClock>("TriggerClock"),
        offer<GateClock>("GateClock"),
        offer<ToneGenerator>("ToneGenerator"),
        offer<DorvelValueList>("DorvelValueList"),
        offer<Variable>("Variable"),
        offer<XY>("XY"),
        offer<SyncCreator>("SyncCreator"),
        offer<SyncTransport>("SyncTransport"),
        offer<SyncExtractor>("SyncExtractor"),
        offer<SyncToMIDI>("SyncToMIDI"),
        offer<SyncToDINSync>("SyncToDINSync"),
        offer<ParameterModulator>("ParameterModulator"),
        offer<ParameterModulatorRelative>("ParameterModulatorRelative"),
        offer<SampleMap>("SampleMap"),
        offer<MIDIMap>("MIDIMap"),
        offer<LookupTable>("LookupTable"),
        offer<InputSelector>("InputSelector"),
        offer<MIDIInputSelector>("MIDIInputSelector"),
        offer<IndexedValueList>("IndexedValueList"),
        offer<LogicGate>("LogicGate"),
        offer<KeyStroke>("KeyStroke"),
        offer<KeySender>("KeySender"),
        offer<Gain>("Gain"),
        offer<Gate>("Gate"),
        offer<AudioMatrix>("AudioMatrix"),
        offer<AudioMatrix2>("AudioMatrix2"),
        offer<AudioSwitcher>("AudioSwitcher"),
        offer<AudioSwitcher2>("AudioSwitcher2"),
        offer<MatrixMixer>("MatrixMixer"),
        offer<WaveFolder>("WaveFolder"),
        offer<Deconcrisseur>("Deconcrisseur"),
        offer<Dither>("Dither"),
        offer<Sanitizer>("Sanitizer"),
        offer<BLITGenerator>("BLITGenerator"),
        offer<PulseGenerator>("PulseGenerator"),
        offer<DorvelRandom>("DorvelRandom"),
        offer<NoiseGenerator>("NoiseGenerator"),
        offer<SampleAndHold>("SampleAndHold"),
        offer<GateTriggerDivider>("GateTriggerDivider"),
        offer<GateTriggerSequencer>("GateTriggerSequencer"),
        offer<OutputSelector>("OutputSelector"),
        offer<SampleStack>("SampleStack"),
        offer<MIDIStack>("MIDIStack"),
        offer<DiscreteStack>("DiscreteStack"),
        offer<Filter>("Filter"),
        offer<BasicFilter>("BasicFilter"),
        offer<CombFilter>("CombFilter"),
        offer<CombFilter2>("CombFilter2"),
        offer<CrossoverFilter>("CrossoverFilter"),
        offer<MoogVCF>("MoogVCF"),
        offer<LadderFilter>("LadderFilter"),
        offer<FIR>("FIR"),
        offer<FIRTable>("FIRTable"),
        offer<AudioFileStreamer>("AudioFileStreamer"),
        offer<AudioFileOutput>("AudioFileOutput"),
        offer<BasicAudioFilePlayer>("BasicAudioFilePlayer"),
        offer<BasicAudioBuffer>("BasicAudioBuffer"),
        offer<AudioFileLooper2>("AudioFileLooper2"),
        offer<AudioFileLooper>("AudioFileLooper"),
        offer<CheapoSampler>("CheapoSampler"),
        offer<BasicAudioBuffer2>("BasicAudioBuffer2"),
        offer<AudioBuffer>("AudioBuffer"),
        offer<ADSREnvelope>("ADSREnvelope"),
        offer<AHDSREnvelope>("AHDSREnvelope"),
        offer<BasicADSREnvelope>("BasicADSREnvelope"),
        offer<BasicAHDSREnvelope>("BasicAHDSREnvelope"),
        offer<DorvelAR>("DorvelAR"),
        offer<ExpEnvelope>("ExpEnvelope"),
        offer<BasicExpEnvelope>("BasicExpEnvelope"),
        offer<Envelope>("Envelope"),
        offer<EnvelopeSynced>("EnvelopeSynced"),
        offer<EnvelopeFollower>("EnvelopeFollower"),
        offer<Smoother>("Smoother"),
        offer<BasicSmoother>("BasicSmoother"),
        offer<Accum>("Accum"),
        offer<AllpassFilter>("AllpassFilter"),
        offer<AllpassFilter2>("AllpassFilter2"),
        offer<WaveViewer>("WaveViewer"),
        offer<CrossFader>("CrossFader"),
        offer<FrossCader>("FrossCader"),
        offer<BasicCrossFader>("BasicCrossFader"),
        offer<BasicFrossCader>("BasicFrossCader"),
        offer<AudioMonitor>("AudioMonitor"),
        offer<AudioStats>("AudioStats"),
        offer<AudioLevelMeter>("AudioLevelMeter"),
        offer<AudioValueDisplay>("AudioValueDisplay"),
        offer<DelayLine>("DelayLine"),
        offer<Pan>("Pan"),
        offer<CSP5>("CSP5"),
        offer<MixerStereoOut>("MixerStereoOut"),
        offer<MixerITUOut>("MixerITUOut"),
        offer<MixerStraightOut>("MixerStraightOut"),
        offer<MultitapDelay>("MultitapDelay"),
        offer<BufferGranulator>("BufferGranulator"),
        offer<SEGranYouL8>("SEGranYouL8"),
        offer<FFT>("FFT"),
        offer<iFFT>("iFFT"),
        offer<SpectralGraph>("SpectralGraph"),
        offer<SpectralGraphEditor>("SpectralGraphEditor"),
        offer<SpectralGraphAnalyzer>("SpectralGraphAnalyzer"),
        offer<SpectralBinDelay>("SpectralBinDelay"),
        offer<SpectralFileLooper>("SpectralFileLooper"),
        offer<SpectralFreeze>("SpectralFreeze"),
        offer<SpectralResynthesizer>("SpectralResynthesizer"),
        offer<FrequencyValueDisplay>("FrequencyValueDisplay"),
        offer<MagnitudeValueDisplay>("MagnitudeValueDisplay"),
        offer<FrequencyValueExtractor>("FrequencyValueExtractor"),
        offer<MagnitudeValueExtractor>("MagnitudeValueExtractor"),
        offer<SpectralInverter>("SpectralInverter"),
        offer<SpectralCherizer>("SpectralCherizer"),
        offer<SpectralCrossFader>("SpectralCrossFader"),
        offer<SpectralToFreqAmp>("SpectralToFreqAmp"),
        offer<SpectralSustain>("SpectralSustain"),
        offer<SpectralToMIDI>("SpectralToMIDI"),
        offer<MagBinaryOperator>("MagBinaryOperator"),
        offer<FrequencyBinaryOperator>("FrequencyBinaryOperator"),
        offer<MagnitudeBreeder>("MagnitudeBreeder"),
        offer<FrequencyBreeder>("FrequencyBreeder"),
        offer<MagnitudeBuffer>("MagnitudeBuffer"),
        offer<FrequencyBuffer>("FrequencyBuffer"),
        offer<MagnitudeGate>("MagnitudeGate"),
        offer<FrequencyGate>("FrequencyGate"),
        offer<FrequencyInversion>("FrequencyInversion"),
        offer<MagnitudeLogicGate>("MagnitudeLogicGate"),
        offer<FrequencyLogicGate>("FrequencyLogicGate"),
        offer<MagnitudeScaler>("MagnitudeScaler"),
        offer<FrequencyScaler>("FrequencyScaler"),
        offer<MagnitudeVariable>("MagnitudeVariable"),
        offer<FrequencyVariable>("FrequencyVariable"),
        offer<MagnitudeShifter>("MagnitudeShifter"),
        offer<FrequencyShifter>("FrequencyShifter"),
        offer<MagnitudeStretcher>("MagnitudeStretcher"),
        offer<FrequencyStretcher>("FrequencyStretcher"),
        offer<MIDIAftertouchFilter>("MIDIAftertouchFilter"),
        offer<MIDICCFilter>("MIDICCFilter"),
        offer<MIDIPCFilter>("MIDIPCFilter"),
        offer<MIDINoteFilter>("MIDINoteFilter"),
        offer<MIDIChannelPressureFilter>("MIDIChannelPressureFilter"),
        offer<MIDIChannelFilter>("MIDIChannelFilter"),
        offer<MIDIAftertouchPressureFilter>("MIDIAftertouchPressureFilter"),
        offer<MIDICCValueFilter>("MIDICCValueFilter"),
        offer<MIDIChannelPressurePressureFilter>("MIDIChannelPressurePressureFilter"),
        offer<MIDINoteVelocityFilter>("MIDINoteVelocityFilter"),
        offer<MIDIPitchbendValueFilter>("MIDIPitchbendValueFilter"),
        offer<MIDINoteFilterRange>("MIDINoteFilterRange"),
        offer<MIDISwitcher>("MIDISwitcher"),
        offer<MIDISwitcher2>("MIDISwitcher2"),
        offer<MIDISplitter>("MIDISplitter"),
        offer<MIDINoteSplitter>("MIDINoteSplitter"),
        offer<MIDICCSplitter>("MIDICCSplitter"),
        offer<MIDINoteDynamicFilter>("MIDINoteDynamicFilter"),
        offer<MIDINoteCloser>("MIDINoteCloser"),
        offer<MIDINoteLatch>("MIDINoteLatch"),
        offer<MIDICCLatch>("MIDICCLatch"),
        offer<MIDIMatrix>("MIDIMatrix"),
        offer<MIDIMatrix2>("MIDIMatrix2"),
        offer<MIDIMessageFilter>("MIDIMessageFilter"),
        offer<MIDIMiscSysexFilter>("MIDIMiscSysexFilter"),
        offer<MIDIGate>("MIDIGate"),
        offer<MIDIComparisonFilter>("MIDIComparisonFilter"),
        offer<MIDINoteShuffler>("MIDINoteShuffler"),
        offer<MIDIOutputSelector>("MIDIOutputSelector"),
        offer<MIDINoteRemapperMulti>("MIDINoteRemapperMulti"),
        offer<MIDIAftertouchRemapperMulti>("MIDIAftertouchRemapperMulti"),
        offer<MIDICCRemapperMulti>("MIDICCRemapperMulti"),
        offer<MIDIPCRemapperMulti>("MIDIPCRemapperMulti"),
        offer<MIDIChannelPressureRemapperMulti>("MIDIChannelPressureRemapperMulti"),
        offer<MIDIChannelRemapperMulti>("MIDIChannelRemapperMulti"),
        offer<MIDITranspose>("MIDITranspose"),
        offer<BasicMIDINoteTranspose>("BasicMIDINoteTranspose"),
        offer<MIDICCCreator>("MIDICCCreator"),
        offer<MIDICCExtractor>("MIDICCExtractor"),
        offer<MIDIMessageRemapper>("MIDIMessageRemapper"),
        offer<DorvelMIDINoteCreator>("DorvelMIDINoteCreator"),
        offer<MIDINoteCreator2>("MIDINoteCreator2"),
        offer<MIDINoteExtractor2>("MIDINoteExtractor2"),
        offer<DorvelMIDIToFreqAmp>("DorvelMIDIToFreqAmp"),
        offer<MIDIToSync>("MIDIToSync"),
        offer<DorvelArpeggiator>("DorvelArpeggiator"),
        offer<DorvelMIDIEcho>("DorvelMIDIEcho"),
        offer<MIDIFilePlayer>("MIDIFilePlayer"),
        offer<MIDIFileLooper>("MIDIFileLooper"),
        offer<MIDIBuffer>("MIDIBuffer"),
        offer<MIDISyncedBuffer>("MIDISyncedBuffer"),
        offer<MIDIDelay>("MIDIDelay"),
        offer<MIDIBasicDelay>("MIDIBasicDelay"),
        offer<MIDISyncedDelay>("MIDISyncedDelay"),
        offer<MIDIQuantizer>("MIDIQuantizer"),
        offer<MIDIFileRecorder>("MIDIFileRecorder"),
        offer<MIDIStepSequencer>("MIDIStepSequencer"),
        offer<MIDIParticleArpegiator>("MIDIParticleArpegiator"),
        offer<MIDIKeySwitch>("MIDIKeySwitch"),
        offer<MIDIPitchbendCreator>("MIDIPitchbendCreator"),
        offer<MIDIProgramChangeCreator>("MIDIProgramChangeCreator"),
        offer<MIDIPitchbendExtractor>("MIDIPitchbendExtractor"),
        offer<MIDIProgramChangeExtractor>("MIDIProgramChangeExtractor"),
        offer<MIDIVoiceCounter>("MIDIVoiceCounter"),
        offer<MIDITimeDelta>("MIDITimeDelta"),
        offer<MIDIActivity>("MIDIActivity"),
        offer<MIDIToValue>("MIDIToValue"),
        offer<DorvelClock>("DorvelClock"),
        offer<MIDIMonitor>("MIDIMonitor"),
        offer<MIDIMonitor2>("MIDIMonitor2"),
        offer<DiscreteMonitor>("DiscreteMonitor"),
        offer<MIDIValueDisplay>("MIDIValueDisplay"),
        offer<DiscreteValueDisplay>("DiscreteValueDisplay"),
        offer<DiscreteToAudio>("DiscreteToAudio"),
        offer<AudioToDiscrete>("AudioToDiscrete"),
        offer<DiscreteTimeDelta>("DiscreteTimeDelta"),
        offer<DiscreteActivity>("DiscreteActivity"),
        offer<DiscreteMatrix>("DiscreteMatrix"),
        offer<DiscreteBasicDelay>("DiscreteBasicDelay"),
        offer<MIDINoteNumberToParam>("MIDINoteNumberToParam"),
        offer<MIDIPCToParam>("MIDIPCToParam"),
        offer<MIDINoteVelocityToParams>("MIDINoteVelocityToParams"),
        offer<MIDINoteOnToValueList>("MIDINoteOnToValueList"),
        offer<MIDIMessageCreator>("MIDIMessageCreator"),
        offer<MIDIMessageExtractor>("MIDIMessageExtractor"),
        offer<MIDISysExMessageCreator>("MIDISysExMessageCreator"),
        offer<MatrixSequencer>("MatrixSequencer"),
        offer<VariablesMulti>("VariablesMulti"),
        offer<MIDICCTypeRemapper>("MIDICCTypeRemapper"),
        offer<MIDIMessageRemapperToPitchbend>("MIDIMessageRemapperToPitchbend"),
        offer<MIDICCValueRemapper>("MIDICCValueRemapper"),
        offer<MIDINoteVelocityRemapper>("MIDINoteVelocityRemapper"),
        offer<MIDICCValueScaler>("MIDICCValueScaler"),
        offer<MIDINoteRemapper>("MIDINoteRemapper"),
        offer<MIDICCRemapper>("MIDICCRemapper"),
        offer<MIDIChannelRemapper>("MIDIChannelRemapper"),
        offer<MIDIBasicChannelRemapper>("MIDIBasicChannelRemapper"),
        offer<MIDINoteOffToNoteOn>("MIDINoteOffToNoteOn"),
        offer<MIDIVelocityScaler>("MIDIVelocityScaler"),
        offer<MIDICCTransposer>("MIDICCTransposer"),
        offer<BasicMIDICCTransposer>("BasicMIDICCTransposer"),
        offer<MIDIAftertouchTransposer>("MIDIAftertouchTransposer"),
        offer<BasicMIDIAftertouchTransposer>("BasicMIDIAftertouchTransposer"),
        offer<MIDIPCTransposer>("MIDIPCTransposer"),
        offer<MIDIBasicPCTransposer>("MIDIBasicPCTransposer"),
        offer<MIDICCCreatorMulti>("MIDICCCreatorMulti"),
        offer<MIDICCExtractorMulti>("MIDICCExtractorMulti"),
        offer<MIDIAftertouchCreator>("MIDIAftertouchCreator"),
        offer<MIDIChannelPressureCreator>("MIDIChannelPressureCreator"),
        offer<MIDIAftertouchExtractor>("MIDIAftertouchExtractor"),
        offer<MIDIChannelPressureExtractor>("MIDIChannelPressureExtractor"),
        offer<MIDIChannelExtractor>("MIDIChannelExtractor"),
        offer<OSCExtractor>("OSCExtractor"),
        offer<OSCExtractor2>("OSCExtractor2"),
        offer<OSCCreator>("OSCCreator"),
        offer<OSCCreator2>("OSCCreator2"),
        offer<OSCMIDI>("OSCMIDI"),
        offer<MIDICCToParams>("MIDICCToParams"),
        offer<MIDIRPNToParams>("MIDIRPNToParams"),
        offer<MIDINRPNToParams>("MIDINRPNToParams"),
        offer<MIDIAftertouchToParams>("MIDIAftertouchToParams"),
        offer<MIDICPToParam>("MIDICPToParam"),
        offer<QHIDToMIDI>("QHIDToMIDI"),
    };
    return classes;
}

}  // namespace quorel
