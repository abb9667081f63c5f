/*
 * Builds the C record a host calls and carries each call through it to a virtual method of the
 * object. A call enters a static glue function, which recovers the object from the record, runs
 * the virtual inside guarded and turns an exception into a zero answer. Opcodes go on through the
 * virtual dispatcher, under a lock if the subclass names one; sample and parameter calls take no
 * lock here. Requests the other way go through callHost, which hands the host the same record.
 */
#include "platform/vst2/AudioEffect.h"

#include <cstring>
#include <exception>
#include <type_traits>

void prepareEffectRecord(AEffect& record, void* object, const EffectEntries& entries) {
    // Clearing comes first, since it would wipe any field set before it; the record must stay
    // plain data for this.
    std::memset(&record, 0, sizeof(record));
    record.magic = kEffectMagic;
    record.dispatcher = entries.dispatcher;
    record.process = entries.process;
    record.setParameter = entries.setParameter;
    record.getParameter = entries.getParameter;
    record.processReplacing = entries.processReplacing;
    record.processDoubleReplacing = entries.processDoubleReplacing;
    record.ioRatio = 1.0f;
    record.object = object;
}

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
    // `this` becomes a void* as an AudioEffect*, the very type fromEffect casts back to, so the
    // round trip also holds for a subclass with several bases.
    prepareEffectRecord(cEffect, this,
                        {dispatchEffectClass, processClass, setParameterClass, getParameterClass, processClassReplacing,
                         processClassDoubleReplacing});
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.version = 1;
}

// The subclass part is already gone when this runs, so an editor's destructor must not count on
// the effect's overrides.
AudioEffect::~AudioEffect() {
    delete editor;
    editor = nullptr;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    // Without this test, setting the current editor again would delete it and keep the dead
    // pointer.
    if (newEditor == editor) return;
    delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // The range is checked on the wide value, before the cast narrows it: with 8 programs, 0
        // to 7 pass, while -1 and 8 are ignored.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (ptr) setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr) getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr) getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor && ptr) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effIdentify: return fourCharCode('N', 'v', 'E', 'f');
    case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk: return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}

VstInt32 AudioEffect::getMasterVersion() {
    const VstIntPtr version = callHost(audioMasterVersion);
    // An answer of 0, which callHost also gives without a host callback, counts as version 1.
    return version == 0 ? 1 : static_cast<VstInt32>(version);
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // The object takes the value first, so a host that reads the parameter back during the
    // automate call can find the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// ---- Glue from the record's function pointers to the object --------------------------------------
// No exception may unwind into the host: each entry catches, reports and answers 0.

namespace {

// The last line is reached only after a catch: it answers with a value-initialised result, such as
// 0, 0.0f or a null lock pointer, and is compiled out for void calls. reportException runs outside
// the try, so an override must not throw.
template <typename Call>
auto guarded(AudioEffect* effect, const char* operation, Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& error) {
        effect->reportException(operation, error.what());
    } catch (...) {
        effect->reportException(operation, nullptr);
    }
    if constexpr (!std::is_void_v<decltype(call())>) return decltype(call())();
}

}  // namespace

VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt) {
    AudioEffect* effect = fromEffect(e);
    if (effect == nullptr) return 0;
    // Declared outside the effClose branch, so the unlock comes on return, after the object is
    // deleted: the mutex must outlive the effect and cannot be its member.
    std::unique_lock<std::recursive_mutex> held;
    if (std::recursive_mutex* lock = guarded(effect, "hostCallLock", [&] { return effect->hostCallLock(opcode); }))
        held = std::unique_lock<std::recursive_mutex>(*lock);
    // The dispatcher runs close() while the subclass is still whole. The deletion follows even if
    // close() threw, and the effect is not touched after it.
    if (opcode == effClose) {
        // The host gives the effect up: the record dies with the object.
        guarded(effect, "close", [&] { return effect->dispatcher(opcode, index, value, ptr, opt); });
        // Nothing is reported from here, because reportException belongs to the object being
        // destroyed.
        try {
            delete effect;
        } catch (...) {
        }
        return 1;
    }
    return guarded(effect, "dispatcher", [&] { return effect->dispatcher(opcode, index, value, ptr, opt); });
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    AudioEffect* effect = fromEffect(e);
    return effect ? guarded(effect, "getParameter", [&] { return effect->getParameter(index); }) : 0.0f;
}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    if (AudioEffect* effect = fromEffect(e))
        guarded(effect, "setParameter", [&] { effect->setParameter(index, value); });
}

void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = fromEffect(e))
        guarded(effect, "process", [&] { effect->process(inputs, outputs, sampleFrames); });
}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = fromEffect(e))
        guarded(effect, "processReplacing", [&] { effect->processReplacing(inputs, outputs, sampleFrames); });
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames) {
    if (AudioEffect* effect = fromEffect(e))
        guarded(effect, "processDoubleReplacing",
                [&] { effect->processDoubleReplacing(inputs, outputs, sampleFrames); });
}
