/*
 * Describes preferences as compile-time data (name, value kind, fallback) and declares the readers
 * that apply it. A caller passes a PreferenceKey to a reader, which starts from the key's default
 * and lets a stored value replace it. The caller must pick the reader that suits the kind, since
 * only preferenceOn looks at the kind at all. Composite keys are plain strings that carry neither
 * kind nor default, so whoever reads one supplies the fallback. The two pointer arrays list the
 * fixed keys for code that has to go through them.
 */
#pragma once
// Every preference key of the system, named once, with the default that its readers pre-load and
// how its value is read. Nothing else spells a key: readers and writers use these constants, and the
// few keys assembled at run time (frame geometry, host and device settings) are built by the
// functions below from the parts defined here. The constants exist before any code runs and never
// change (except bundleIdentifier, set once by the plug-in's constructor), so any thread reads them
// without a lock.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorel {

// The preference domain under which the store files every key.
inline constexpr std::string_view preferenceDomain = "com.quorel.dorvel";
// The plug-in's bundle identifier; the plug-in's constructor replaces it with its build's own.
// Not a preference domain.
extern std::string bundleIdentifier;
// Joins the parts of a composite key.
inline constexpr const char* preferenceKeySeparator = ".";
// The skin used when none is set.
inline constexpr const char* defaultSkinName = "default";

// Of these kinds, preferenceOn singles out nonZeroFlag and tests every other one for exactly 1.
// Choosing between the two flag kinds therefore decides what a stored 2 or -1 means: off for flag,
// on for nonZeroFlag.
enum class PreferenceKind : uint8_t {
    number,       // a signed 32-bit integer
    flag,         // on only when the stored number is exactly 1
    nonZeroFlag,  // on when the stored number is anything but 0
    text,         // a UTF-8 string of at most 2047 bytes
};

// An aggregate filled by position, so the order of the fields is part of every definition below.
// It holds bare pointers and owns nothing; the texts must outlive it, which string literals do.
struct PreferenceKey {
    const char* name;
    PreferenceKind kind;
    // Returned by readPreference as it stands when no number is stored; no range check is applied
    // to it there.
    int32_t defaultNumber = 0;    // number and flag kinds
    // Must not be null, because readPreferenceText builds a std::string from it. Keys of the other
    // kinds can leave it out.
    const char* defaultText = "";  // text kind
};

namespace pref {

// Application
inline constexpr PreferenceKey applicationUseCocoaAtStartup{"Application.useCocoaAtStartup", PreferenceKind::number, 0};
// The 0 only fills the defaultNumber position, so that the next initializer lands in defaultText.
// The other text keys do the same.
inline constexpr PreferenceKey applicationBaseDir{"Application.baseDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationAudioDir{"Application.audioDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationMidiDir{"Application.midiDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationDmsdDir{"Application.dmsdDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationVstBanksDir{"Application.vstBanksDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationPvocDir{"Application.pvocDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationMediaDir{"Application.mediaDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationDorvelDir{"Application.dorvelDir", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey applicationFloatOnparent{"Application.floatOnparent", PreferenceKind::flag, 0};
inline constexpr PreferenceKey applicationUserLocale{"Application.userLocale", PreferenceKind::flag, 0};
// Starts on, and only a stored number other than 1 turns it off. Because the kind is flag, a
// stored 2 also reads as off in preferenceOn.
inline constexpr PreferenceKey applicationShowTips{"Application.showTips", PreferenceKind::flag, 1};
inline constexpr PreferenceKey applicationLastTip{"Application.lastTip", PreferenceKind::number, 0};
inline constexpr PreferenceKey applicationAutoProcess{"Application.autoProcess", PreferenceKind::flag, 0};
// Read it through readRefreshRate, which bounds the result: a stored 5 gives 10, a stored 90 gives
// 60, and the default 35 passes unchanged. readPreference would hand back the stored 5 or 90.
inline constexpr PreferenceKey applicationRefreshRate{"Application.refreshRate", PreferenceKind::number, 35};
// This literal repeats the text of defaultSkinName. The two are not tied together in code, so a
// change to one has to be made in the other.
inline constexpr PreferenceKey applicationSkinName{"Application.skinName", PreferenceKind::text, 0, "default"};
// A number, so the reader gets the stored value itself, whereas applicationAutosave below is a
// flag that preferenceOn reduces to on or off.
inline constexpr PreferenceKey applicationAutoSaveTime{"Application.autoSaveTime", PreferenceKind::number, 0};
inline constexpr PreferenceKey applicationKeepAutosaveSetting{"Application.keepAutosaveSetting", PreferenceKind::flag, 0};
inline constexpr PreferenceKey applicationAutosave{"Application.autosave", PreferenceKind::flag, 0};
inline constexpr PreferenceKey applicationRestartAudioOnResume{"Application.restartAudioOnResume", PreferenceKind::flag, 0};
inline constexpr PreferenceKey applicationClearMediapoolOnFileLoading{"Application.clearMediapoolOnFileLoading", PreferenceKind::flag, 0};
inline constexpr PreferenceKey applicationTimerMethod{"Application.timerMethod", PreferenceKind::number, 0};
inline constexpr PreferenceKey applicationNeverAskAboutChanges{"Application.neverAskAboutChanges", PreferenceKind::flag, 0};

// ReWireDevice
inline constexpr PreferenceKey reWireDeviceReWireMIDIPorts{"ReWireDevice.ReWireMIDIPorts", PreferenceKind::number, 1};
inline constexpr PreferenceKey reWireDeviceReWireMixedArch{"ReWireDevice.ReWireMixedArch", PreferenceKind::number, 0};
// A count rather than a switch: with nothing stored the reader gets 16. This is a fixed key,
// separate from the counts per device that reWireDeviceKey builds under the "ReWireDevices" group,
// whose name differs from this one by a final s.
inline constexpr PreferenceKey reWireDeviceReWireChannels{"ReWireDevice.ReWireChannels", PreferenceKind::number, 16};
inline constexpr PreferenceKey reWireDeviceReWireStereoChannels{"ReWireDevice.ReWireStereoChannels", PreferenceKind::flag, 0};
inline constexpr PreferenceKey reWireDeviceAlwaysUseAdapter{"ReWireDevice.AlwaysUseAdapter", PreferenceKind::flag, 0};
inline constexpr PreferenceKey reWireDeviceUseAlternateBridge{"ReWireDevice.useAlternateBridge", PreferenceKind::flag, 0};

// ReWireMixer
inline constexpr PreferenceKey reWireMixerEnabled{"ReWireMixer.enabled", PreferenceKind::nonZeroFlag, 1};

// AudioFilePlayer
inline constexpr PreferenceKey audioFilePlayerDisplaySRMismatchWarning{"AudioFilePlayer.displaySRMismatchWarning", PreferenceKind::flag, 1};

// DSP
inline constexpr PreferenceKey dspBypassControlPanel{"DSP.bypassControlPanel", PreferenceKind::number, 0};
inline constexpr PreferenceKey dspDitherAudioOutput{"DSP.ditherAudioOutput", PreferenceKind::number, 0};
// With a default of 0, readPreference returns 0 both when nothing is stored and when 0 is stored.
// A caller that must tell the two apart cannot do so through that reader. The same holds for the
// other number keys that default to 0.
inline constexpr PreferenceKey dspSampleRate{"DSP.sampleRate", PreferenceKind::number, 0};
inline constexpr PreferenceKey dspBufferSize{"DSP.bufferSize", PreferenceKind::number, 0};
// The FFT size, overlap and precision each have a counterpart in the Plugin group with the same
// default (512, 2 and 0). Keep the pairs equal if the plug-in and the application are to start out
// alike.
inline constexpr PreferenceKey dspFFTSize{"DSP.FFTSize", PreferenceKind::number, 512};
inline constexpr PreferenceKey dspFFTOverlap{"DSP.FFTOverlap", PreferenceKind::number, 2};
inline constexpr PreferenceKey dspFFTHigherPrecision{"DSP.FFTHigherPrecision", PreferenceKind::flag, 0};
inline constexpr PreferenceKey dspLargerBufferSizes{"DSP.largerBufferSizes", PreferenceKind::number, 0};
inline constexpr PreferenceKey dspAlwaysUseDeviceSampleRate{"DSP.alwaysUseDeviceSampleRate", PreferenceKind::flag, 0};
inline constexpr PreferenceKey dspAudioConverterComplexity{"DSP.audioConverterComplexity", PreferenceKind::number, 0};
inline constexpr PreferenceKey dspAudioConverterQuality{"DSP.audioConverterQuality", PreferenceKind::number, 0};
inline constexpr PreferenceKey dspCpuOverloadWarning{"DSP.cpuOverloadWarning", PreferenceKind::number, 100};
// Read it through readResamplerQuality, which forces the result into 0..10: a stored 12 gives 10,
// a stored -3 gives 0. The default 4 lies inside the range, so an unset key logs no correction.
inline constexpr PreferenceKey dspResamplerQuality{"DSP.resamplerQuality", PreferenceKind::number, 4};
inline constexpr PreferenceKey dspEnableConnectedIOOnly{"DSP.enableConnectedIOOnly", PreferenceKind::number, 0};
inline constexpr PreferenceKey dspUseOldResetDSP{"DSP.useOldResetDSP", PreferenceKind::flag, 0};

// MIDICCSources
inline constexpr PreferenceKey midiCCSourcesAdvancedCCTypes{"MIDICCSources.advancedCCTypes", PreferenceKind::flag, 0};

// AU
inline constexpr PreferenceKey auSortCompanyNames{"AU.sortCompanyNames", PreferenceKind::flag, 1};
inline constexpr PreferenceKey auBlacklisting{"AU.blacklisting", PreferenceKind::flag, 1};

// VST
inline constexpr PreferenceKey vstAlwaysScan{"VST.alwaysScan", PreferenceKind::number, 0};
inline constexpr PreferenceKey vstSortCompanyNames{"VST.sortCompanyNames", PreferenceKind::flag, 1};
inline constexpr PreferenceKey vstSortInternalNames{"VST.sortInternalNames", PreferenceKind::flag, 1};
// The default 2 is not 1, so preferenceOn reports off when nothing is stored, just as it does for
// a stored 0. readPreference still returns the 2, which keeps an unset key distinct from a stored
// 0 or 1.
inline constexpr PreferenceKey vstDebug{"VST.debug", PreferenceKind::flag, 2};
inline constexpr PreferenceKey vstPath{"VST.path", PreferenceKind::text, 0, ""};
// Independent of vstPath: readPreferenceText looks up one name only, so an unset value here does
// not fall back to the other path.
inline constexpr PreferenceKey vstPathX64{"VST.path_x64", PreferenceKind::text, 0, ""};

// OSC
inline constexpr PreferenceKey oscClient{"OSC.client", PreferenceKind::flag, 0};
inline constexpr PreferenceKey oscServer{"OSC.server", PreferenceKind::flag, 0};
inline constexpr PreferenceKey oscServers{"OSC.servers", PreferenceKind::text, 0, ""};
// Defaults to 0, unlike the plug-in's key below. Nothing in the readers treats 0 specially, so a
// caller receives it as the port number.
inline constexpr PreferenceKey oscServerPort{"OSC.serverPort", PreferenceKind::number, 0};
// If this key is read by readPluginPreference with oscServerPort as the second key, a stored
// application port is used when the plug-in has none, and 3211 results when neither is stored.
inline constexpr PreferenceKey oscServerPortPlugin{"OSC.serverPortPlugin", PreferenceKind::number, 3211};
// The incoming and outgoing directions are two separate flags, so one can be on while the other is
// off.
inline constexpr PreferenceKey oscNormalizeParameterValuesIn{"OSC.normalizeParameterValuesIn", PreferenceKind::flag, 0};
inline constexpr PreferenceKey oscNormalizeParameterValuesOut{"OSC.normalizeParameterValuesOut", PreferenceKind::flag, 0};
inline constexpr PreferenceKey oscAlternateTimestamps{"OSC.alternateTimestamps", PreferenceKind::flag, 0};
inline constexpr PreferenceKey oscUpdateOnLoad{"OSC.updateOnLoad", PreferenceKind::flag, 0};

// MainWindow
inline constexpr PreferenceKey mainWindowMaximized{"MainWindow.maximized", PreferenceKind::number, 0};
// Height comes before width here and in tableKeys; both are separate keys, so storing one leaves
// the other at its default.
inline constexpr PreferenceKey mainWindowPluginModeHeight{"MainWindow.pluginModeHeight", PreferenceKind::number, 600};
inline constexpr PreferenceKey mainWindowPluginModeWidth{"MainWindow.pluginModeWidth", PreferenceKind::number, 800};
inline constexpr PreferenceKey mainWindowOnlyShowFilename{"MainWindow.onlyShowFilename", PreferenceKind::flag, 0};
inline constexpr PreferenceKey mainWindowGhostMode{"MainWindow.ghostMode", PreferenceKind::number, 0};
inline constexpr PreferenceKey mainWindowGhostModeAlpha{"MainWindow.ghostModeAlpha", PreferenceKind::number, 0};
// On unless a number other than 1 is stored; an explicit 0 is the plain way to turn it off.
inline constexpr PreferenceKey mainWindowPluginAllowResize{"MainWindow.pluginAllowResize", PreferenceKind::flag, 1};

// GL
inline constexpr PreferenceKey glCableSteps{"GL.cableSteps", PreferenceKind::number, 30};
inline constexpr PreferenceKey glTimedRefresh{"GL.timedRefresh", PreferenceKind::flag, 0};
inline constexpr PreferenceKey glMaxFPS{"GL.maxFPS", PreferenceKind::number, 30};
// Separate from maxFPS though both default to 30; changing one has no effect on the other. Unlike
// the refresh rate, neither has a clamping reader here, so a caller receives whatever was stored.
inline constexpr PreferenceKey glMaxMouseFPS{"GL.maxMouseFPS", PreferenceKind::number, 30};
inline constexpr PreferenceKey glAccelerated{"GL.accelerated", PreferenceKind::number, 0};
inline constexpr PreferenceKey glFontSize{"GL.fontSize", PreferenceKind::number, 12};
inline constexpr PreferenceKey glItalicSize{"GL.italicSize", PreferenceKind::number, 12};
inline constexpr PreferenceKey glHudSize{"GL.hudSize", PreferenceKind::number, 12};
// On for every stored number but 0, so a 2 or a -1 keeps it on. Making this a plain flag would
// turn such stored values off.
inline constexpr PreferenceKey glAntialiasedlines{"GL.antialiasedlines", PreferenceKind::nonZeroFlag, 1};

// MIDI
inline constexpr PreferenceKey midiVirtualPorts{"MIDI.virtualPorts", PreferenceKind::number, 4};
inline constexpr PreferenceKey midiReduceJitter{"MIDI.reduceJitter", PreferenceKind::flag, 0};
inline constexpr PreferenceKey midiUseDisplayName{"MIDI.useDisplayName", PreferenceKind::flag, 0};
// Off until exactly 1 is stored, because flag and default 0 go together here.
inline constexpr PreferenceKey midiNeverSubstituteDevice{"MIDI.neverSubstituteDevice", PreferenceKind::flag, 0};
inline constexpr PreferenceKey midiRoundMIDIFilesToNextBar{"MIDI.roundMIDIFilesToNextBar", PreferenceKind::flag, 0};

// Palette
inline constexpr PreferenceKey paletteShown{"Palette.shown", PreferenceKind::nonZeroFlag, 1};

// Plugin
inline constexpr PreferenceKey pluginDSPFFTSize{"Plugin.DSP.FFTSize", PreferenceKind::number, 512};
// Passed first to readPluginPreference together with dspFFTOverlap, a stored value here wins, then
// a stored application value, then this 2.
inline constexpr PreferenceKey pluginDSPFFTOverlap{"Plugin.DSP.FFTOverlap", PreferenceKind::number, 2};
inline constexpr PreferenceKey pluginDSPFFTHigherPrecision{"Plugin.DSP.FFTHigherPrecision", PreferenceKind::flag, 0};
inline constexpr PreferenceKey pluginUINoFloatingWindows{"Plugin.UI.NoFloatingWindows", PreferenceKind::flag, 0};
inline constexpr PreferenceKey pluginUIMenubarGuard{"Plugin.UI.MenubarGuard", PreferenceKind::number, 0};
// The default is 1 while applicationAutoProcess defaults to 0. With both given to
// readPluginPreference, nothing stored yields 1, but an application value stored as 0 yields 0 as
// long as the plug-in key is unset.
inline constexpr PreferenceKey pluginAutoProcess{"Plugin.autoProcess", PreferenceKind::flag, 1};
// Off when unset, and on as soon as any number but 0 is stored.
inline constexpr PreferenceKey pluginReWireMixerVSTOverride{"Plugin.ReWireMixerVSTOverride", PreferenceKind::nonZeroFlag, 0};

// DiskIO
inline constexpr PreferenceKey diskIOWavex{"DiskIO.wavex", PreferenceKind::number, 1};
inline constexpr PreferenceKey diskIOPrefetch{"DiskIO.prefetch", PreferenceKind::number, 0};
inline constexpr PreferenceKey diskIOBufferSize{"DiskIO.bufferSize", PreferenceKind::number, 0};
inline constexpr PreferenceKey diskIOPreferredFormat{"DiskIO.preferredFormat", PreferenceKind::number, 0};

// Catalog
inline constexpr PreferenceKey catalogURL{"Catalog.URL", PreferenceKind::text, 0, ""};
// Scheme and host of the maker's update service (the version check).
inline constexpr PreferenceKey applicationUpdateServer{"Application.updateServer", PreferenceKind::text, 0,
                                                       "https://update.quorel.com"};

// StepSequencer
inline constexpr PreferenceKey stepSequencerShowCursor{"StepSequencer.showCursor", PreferenceKind::nonZeroFlag, 1};

// Parameter
inline constexpr PreferenceKey parameterPresetUsesIntegerScaling{"Parameter.presetUsesIntegerScaling", PreferenceKind::flag, 0};
// On by default, as is the next key, whereas the integer scaling above starts off. Changing a
// default here changes the behaviour of every installation that has not stored the key.
inline constexpr PreferenceKey parameterUseRoundBehavior{"Parameter.useRoundBehavior", PreferenceKind::flag, 1};
inline constexpr PreferenceKey parameterUseMutateOverRange{"Parameter.useMutateOverRange", PreferenceKind::flag, 1};

// AudioDevices
inline constexpr PreferenceKey audioDevicesUserDuplexes{"AudioDevices.userDuplexes", PreferenceKind::number, 0};
// These are numbers, not flags, so readPreference passes a stored 2 on as 2. preferenceOn accepts
// them as well and then counts only 1 as on.
inline constexpr PreferenceKey audioDevicesDisableASIO{"AudioDevices.disableASIO", PreferenceKind::number, 0};
inline constexpr PreferenceKey audioDevicesDisableMME{"AudioDevices.disableMME", PreferenceKind::number, 0};
inline constexpr PreferenceKey audioDevicesDisableDirectSound{"AudioDevices.disableDirectSound", PreferenceKind::number, 0};
inline constexpr PreferenceKey audioDevicesDisableWASAPI{"AudioDevices.disableWASAPI", PreferenceKind::number, 0};
inline constexpr PreferenceKey audioDevicesASIOForceFirstGreater{"AudioDevices.ASIOForceFirstGreater", PreferenceKind::number, 0};

// UI
inline constexpr PreferenceKey uiMouseWheelAsZoom{"UI.mouseWheelAsZoom", PreferenceKind::flag, 1};
inline constexpr PreferenceKey uiPreventIdleSleep{"UI.preventIdleSleep", PreferenceKind::flag, 0};
// Starts on while the idle sleep key above starts off; each reader falls back to its own key's
// default, not to one for the group.
inline constexpr PreferenceKey uiShowProgressDialogs{"UI.showProgressDialogs", PreferenceKind::flag, 1};
inline constexpr PreferenceKey uiHostedPluginWindowManualResize{"UI.hostedPluginWindowManualResize", PreferenceKind::flag, 0};

// XML
inline constexpr PreferenceKey xmlIgnoreErrors{"XML.ignoreErrors", PreferenceKind::flag, 0};

// Without group
inline constexpr PreferenceKey ungroupedReWireModeCheck{"ReWireModeCheck", PreferenceKind::number, 0};
inline constexpr PreferenceKey ungroupedDefaultLayout{"DefaultLayout", PreferenceKind::text, 0, ""};
// A different key from "DSP.sampleRate": the names are separate entries and no reader here
// connects them. The buffer size, FFT and OSC port keys below likewise stand beside their grouped
// namesakes.
inline constexpr PreferenceKey ungroupedSampleRate{"SampleRate", PreferenceKind::number, 0};
inline constexpr PreferenceKey ungroupedBufferSize{"BufferSize", PreferenceKind::number, 0};
// The default is 0 here but 512 for "DSP.FFTSize", so exchanging one constant for the other
// changes what an unset preference gives.
inline constexpr PreferenceKey ungroupedFFTSize{"FFTSize", PreferenceKind::number, 0};
inline constexpr PreferenceKey ungroupedFFTOverlap{"FFTOverlap", PreferenceKind::number, 0};
inline constexpr PreferenceKey ungroupedOSCServerPort{"OSCServerPort", PreferenceKind::number, 0};
inline constexpr PreferenceKey ungroupedMainWindowTitle{"MainWindowTitle", PreferenceKind::text, 0, ""};
inline constexpr PreferenceKey ungroupedCreateVirtualMIDIPorts{"CreateVirtualMIDIPorts", PreferenceKind::number, 0};
inline constexpr PreferenceKey ungroupedVirtualMIDIPortName{"VirtualMIDIPortName", PreferenceKind::text, 0, ""};
// Keys of this platform's own: servers open to the network and posting key events into the
// desktop are off until the user turns them on.
inline constexpr PreferenceKey oscServerEveryInterface{"OSC.serverEveryInterface", PreferenceKind::flag, 0};

// KeySender
inline constexpr PreferenceKey keySenderPostKeys{"KeySender.postKeys", PreferenceKind::flag, 0};
// The 123 keys above in table order, then the platform's own.
inline constexpr const PreferenceKey* tableKeys[] = {
    &applicationUseCocoaAtStartup,
    &applicationBaseDir,
    &applicationAudioDir,
    &applicationMidiDir,
    &applicationDmsdDir,
    &applicationVstBanksDir,
    &applicationPvocDir,
    &applicationMediaDir,
    &applicationDorvelDir,
    &applicationFloatOnparent,
    &applicationUserLocale,
    &applicationShowTips,
    &applicationLastTip,
    &applicationAutoProcess,
    &applicationRefreshRate,
    &applicationSkinName,
    &applicationAutoSaveTime,
    &applicationKeepAutosaveSetting,
    &applicationAutosave,
    &applicationRestartAudioOnResume,
    &applicationClearMediapoolOnFileLoading,
    &applicationTimerMethod,
    &applicationNeverAskAboutChanges,
    &reWireDeviceReWireMIDIPorts,
    &reWireDeviceReWireMixedArch,
    &reWireDeviceReWireChannels,
    &reWireDeviceReWireStereoChannels,
    &reWireDeviceAlwaysUseAdapter,
    &reWireDeviceUseAlternateBridge,
    &reWireMixerEnabled,
    &audioFilePlayerDisplaySRMismatchWarning,
    &dspBypassControlPanel,
    &dspDitherAudioOutput,
    &dspSampleRate,
    &dspBufferSize,
    &dspFFTSize,
    &dspFFTOverlap,
    &dspFFTHigherPrecision,
    &dspLargerBufferSizes,
    &dspAlwaysUseDeviceSampleRate,
    &dspAudioConverterComplexity,
    &dspAudioConverterQuality,
    &dspCpuOverloadWarning,
    &dspResamplerQuality,
    &dspEnableConnectedIOOnly,
    &dspUseOldResetDSP,
    &midiCCSourcesAdvancedCCTypes,
    &auSortCompanyNames,
    &auBlacklisting,
    &vstAlwaysScan,
    &vstSortCompanyNames,
    &vstSortInternalNames,
    &vstDebug,
    &vstPath,
    &vstPathX64,
    &oscClient,
    &oscServer,
    &oscServers,
    &oscServerPort,
    &oscServerPortPlugin,
    &oscNormalizeParameterValuesIn,
    &oscNormalizeParameterValuesOut,
    &oscAlternateTimestamps,
    &oscUpdateOnLoad,
    &mainWindowMaximized,
    &mainWindowPluginModeHeight,
    &mainWindowPluginModeWidth,
    &mainWindowOnlyShowFilename,
    &mainWindowGhostMode,
    &mainWindowGhostModeAlpha,
    &mainWindowPluginAllowResize,
    &glCableSteps,
    &glTimedRefresh,
    &glMaxFPS,
    &glMaxMouseFPS,
    &glAccelerated,
    &glFontSize,
    &glItalicSize,
    &glHudSize,
    &glAntialiasedlines,
    &midiVirtualPorts,
    &midiReduceJitter,
    &midiUseDisplayName,
    &midiNeverSubstituteDevice,
    &midiRoundMIDIFilesToNextBar,
    &paletteShown,
    &pluginDSPFFTSize,
    &pluginDSPFFTOverlap,
    &pluginDSPFFTHigherPrecision,
    &pluginUINoFloatingWindows,
    &pluginUIMenubarGuard,
    &pluginAutoProcess,
    &pluginReWireMixerVSTOverride,
    &diskIOWavex,
    &diskIOPrefetch,
    &diskIOBufferSize,
    &diskIOPreferredFormat,
    &catalogURL,
    &applicationUpdateServer,
    &stepSequencerShowCursor,
    &parameterPresetUsesIntegerScaling,
    &parameterUseRoundBehavior,
    &parameterUseMutateOverRange,
    &audioDevicesUserDuplexes,
    &audioDevicesDisableASIO,
    &audioDevicesDisableMME,
    &audioDevicesDisableDirectSound,
    &audioDevicesDisableWASAPI,
    &audioDevicesASIOForceFirstGreater,
    &uiMouseWheelAsZoom,
    &uiPreventIdleSleep,
    &uiShowProgressDialogs,
    &uiHostedPluginWindowManualResize,
    &xmlIgnoreErrors,
    &ungroupedReWireModeCheck,
    &ungroupedDefaultLayout,
    &ungroupedSampleRate,
    &ungroupedBufferSize,
    &ungroupedFFTSize,
    &ungroupedFFTOverlap,
    &ungroupedOSCServerPort,
    &ungroupedMainWindowTitle,
    &ungroupedCreateVirtualMIDIPorts,
    &ungroupedVirtualMIDIPortName};
// Kept apart from tableKeys, so code that must cover every fixed key has to go through both
// arrays. Neither fills itself: a new key has to be entered by hand. The constants are inline
// variables, so each pointer is the same address in every source file.
inline constexpr const PreferenceKey* platformKeys[] = {
    &oscServerEveryInterface,
    &keySenderPostKeys};

// Parts of the composite keys.
inline constexpr const char* vstHostsGroup = "VSTHosts";
// Passed to vstHostKey as the setting: product "Host" gives "VSTHosts.Host.adapterAlwaysOn". The
// notes at the line ends give kind and default, which the code does not enforce; the caller of the
// store must pre-load them.
inline constexpr const char* vstHostAdapterAlwaysOn = "adapterAlwaysOn";                     // flag, 0
// The default differs from its two neighbours, so a shared fallback for all host settings would be
// wrong for this one.
inline constexpr const char* vstHostUseInitialDelay = "useInitialDelay";                     // flag, 1
inline constexpr const char* vstHostDisableSetSpeakerArrangement = "disableSetSpeakerArrangement";  // flag, 0
// Starts with its own dot, unlike the parts around it, because vstDoublePrecisionKey appends it
// without the separator. Passing it through the usual joining would give two dots in a row.
inline constexpr const char* disableVSTDoublePrecisionSuffix = ".disablevstdoubleprecision";  // flag, 0
inline constexpr const char* reWireDevicesGroup = "ReWireDevices";
// The fallback is not a constant: the caller has to know the device's own channel count before it
// reads this setting.
inline constexpr const char* reWireDeviceAudioChannels = "AudioChannels";  // the device's count
inline constexpr const char* reWireDeviceMIDIChannels = "MIDIChannels";    // 2
inline constexpr const char* reWireDeviceAutoLaunch = "AutoLaunch";        // 1
// Shares its group name with the fixed key "MIDICCSources.advancedCCTypes". The two cannot
// collide, because a composite key ends in ".DefaultCCType": source "Knob" gives
// "MIDICCSources.Knob.DefaultCCType".
inline constexpr const char* midiCCSourcesGroup = "MIDICCSources";
inline constexpr const char* midiCCSourceDefaultCCType = "DefaultCCType";  // 0
// Fallback for the keys of frameGeometryKey. Being -1, it leaves a stored 0 distinguishable from a
// position or size that was never stored.
inline constexpr int32_t frameGeometryDefault = -1;

// The clamps of two readers.
inline constexpr int32_t refreshRateMinimum = 10;
// Inclusive: 60 passes and 61 becomes 60. The default of applicationRefreshRate must stay within
// these two limits, or an unset key would be clamped too.
inline constexpr int32_t refreshRateMaximum = 60;
inline constexpr int32_t resamplerQualityMinimum = 0;
// Also inclusive. The log texts in readResamplerQuality spell out 0 and 10 rather than using these
// constants, so they need the same edit when a limit moves.
inline constexpr int32_t resamplerQualityMaximum = 10;

}  // namespace pref

// Composite keys. The outside texts (frame, product, vendor, device and source names) go in as they
// are, whatever characters they hold: the store escapes what its file cannot carry.
// which: 'x', 'y', 'w' or 'h'.
std::string frameGeometryKey(const std::string& frameName, char which);
// The setting is one of the vstHost names above. It must not be null, since it is turned into a
// std::string; the same goes for the setting of reWireDeviceKey.
std::string vstHostKey(const std::string& hostProduct, const char* setting);
// The order matters: vendor first, then product. Swapped arguments compile just as well but name
// another entry, and the reader would then see only its fallback.
std::string vstDoublePrecisionKey(const std::string& vendor, const std::string& product);
// Device "Synth" with reWireDeviceMIDIChannels gives "ReWireDevices.Synth.MIDIChannels".
std::string reWireDeviceKey(const std::string& deviceName, const char* setting);
// Takes no setting because the group holds just one per source; the function adds that part
// itself.
std::string midiCCSourceTypeKey(const std::string& sourceName);

// Readers that pre-load the key's default. A number key gives its number; a flag key 1 when on and
// 0 when off by its kind's rule; text keys give their text.
int32_t readPreference(const PreferenceKey& key);
// Use this for switches. readPreference returns the stored number without applying the kind's
// rule, so a flag stored as 2 comes back as 2 there and as false here.
bool preferenceOn(const PreferenceKey& key);
// Returns a string of its own, so the caller may keep or change it without touching the key's
// literal.
std::string readPreferenceText(const PreferenceKey& key);
// The plug-in's own key first; the application's key only when the plug-in key holds no number.
int32_t readPluginPreference(const PreferenceKey& pluginKey, const PreferenceKey& applicationKey);
// The editor's GUI refresh in hertz, clamped into refreshRateMinimum..refreshRateMaximum.
int32_t readRefreshRate();
// The resampler quality, clamped into 0..10 (a correction is logged).
int32_t readResamplerQuality();

}  // namespace quorel
