#pragma once
// The VST 2.x extensions of the effect base: events, pins, speaker arrangements, precision,
// the property texts, and the host requests added in 2.x. Every text a host buffer receives is
// cut to the length the interface gives that buffer (copyHostString).
//
// The interface's text lengths (kVstMaxParamStrLen and the others) count characters: the host's
// buffer holds that many plus the terminating zero. Fixed-size fields inside records (pin labels)
// hold one character fewer than their size.

#include <cstddef>

#include "platform/vst2/AudioEffect.h"

// Copies at most maxCharacters characters of text into a host buffer and terminates it (so it
// writes at most maxCharacters + 1 bytes). Nothing when destination is null; null text is "".
void copyHostString(char* destination, const char* text, size_t maxCharacters);

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- Operations the host reaches ----------------------------------------------------------------
    virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
    virtual VstPlugCategory getPlugCategory();
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* /*input*/, VstSpeakerArrangement* /*output*/) { return false; }
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
    virtual bool setBypass(bool /*on*/) { return false; }
    virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(const char* /*text*/) { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    // The old per-effect idle call; 1 = keep calling.
    virtual VstInt32 fxIdle() { return 0; }
    // The old keyboard question: true = the editor wants the keystrokes.
    virtual bool keysRequired() { return false; }

    // ---- Host requests ------------------------------------------------------------------------------
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    // Ask the host; keep the current value when it answers 0 or less.
    virtual double updateSampleRate();
    virtual VstInt32 updateBlockSize();
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual VstInt32 getCurrentProcessLevel();
    virtual bool sendVstEventsToHost(VstEvents* events);
    // Each writes at most the interface's length for that text, terminated; "" when the host says nothing.
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual VstInt32 canHostDo(const char* text);
    // Old requests: idle calls wanted, MIDI wanted.
    virtual bool needIdle();
    virtual void wantEvents(VstInt32 filter = 1);

    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // ---- Speaker arrangements ---------------------------------------------------------------------
    // Records of any channel count (longer than the struct beyond eight); the speakers start zeroed
    // with undefined type. False when the memory is not there (then *arrangement is null).
    static bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 numChannels);
    static bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    // Replaces *to by a copy of from (type, count and every speaker). False, *to unchanged, when
    // from is null, its count negative or the memory missing.
    static bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);
};
