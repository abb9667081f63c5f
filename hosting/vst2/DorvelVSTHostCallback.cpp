// The host callback every hosted and every probed VST2 plug-in receives: what the module answers
// once the effect record is attached to it (resvd1 holds the module), and the process-wide
// answers before that.

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "engine/DorvelInstance.h"
#include "engine/PluginHostInterface.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/DorvelVSTInternal.h"
#include "hosting/vst2/VSTOpcodeNames.h"
#include "hosting/vst2/VSTWindows.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

namespace {

// Guards loadingId and loadingPath, which setLoadingPlugin changes together and notReady reads.
// The debug flag is atomic instead, because the callback reads it on each call, including calls
// made on the audio path, where waiting for a lock would cost time.
std::mutex loadingLock;
int64_t loadingId = 0;
std::string loadingPath;  // kept in a static so the pointer handed out stays valid
std::atomic<bool> debugOn{false};
// One file chooser is served at a time.
bool returnPathAllocated = false;
// Together with the flag above, this records which memory fileSelector allocated.
// closeFileSelector frees only what these flags claim, so a buffer the plug-in supplied itself is
// left to the plug-in.
bool multiplePathsAllocated = false;
DorvelVST::FileChooser fileChooser;

constexpr const char* vendorName = "Quorel";
constexpr const char* productName = "Dorvel";
// Answered apart from the table because the reply depends on the state: before a module is
// attached it is refused with an error line, afterwards it switches on pinConnectionReporting,
// which pinConnected needs for real answers.
constexpr const char* pinTrick = "AudioMulch.dynamicAudioMasterPinConnected=true";

// The buffer must really hold room bytes, because strncpy fills the rest with zeros: "Quorel" with
// room 32 writes 6 characters and 26 zeros. Longer text is cut to room - 1 characters, and the
// last byte is set by hand because strncpy adds no terminator when the text fills its count. A
// null pointer writes nothing and still answers 1.
VstIntPtr copyText(void* ptr, const char* text, size_t room) {
    if (ptr == nullptr) return 1;
    auto* out = static_cast<char*>(ptr);
    std::strncpy(out, text, room - 1);
    out[room - 1] = 0;
    return 1;
}

// The capability table; the pin-connection entry is answered by the caller.
VstIntPtr capabilityAnswer(const char* text) {
    // Matched by exact, case-sensitive comparison; a null or unlisted text gets 0. Both notReady
    // and answer use this table, so a plug-in hears the same reply while it is being created and
    // once it is attached.
    static const char* const yes[] = {"sendVstEvents",        "sendVstMidiEvent",          "sendVstMidiEventWithPorts",
                                      "sendVstTimeInfo",      "receiveVstEvents",          "receiveVstMidiEvent",
                                      "receiveVstMidiEventWithPorts", "receiveVstTimeInfo", "reportConnectionChanges",
                                      "acceptIOChanges",      "sizeWindow",                "supplyIdle",
                                      "openFileSelector",     "closeFileSelector",         "shellCategory"};
    if (text == nullptr) return 0;
    for (const char* name : yes)
        if (std::strcmp(text, name) == 0) return 1;
    return 0;
}

void logCall(const std::string& who, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    LogLine line = logInfo();
    line << who << " opcode:" << opcode << " *" << hostOpcodeName(opcode) << "*  index:" << index
         << " value:" << static_cast<int64_t>(value) << " opt:" << opt;
    // Only for a capability question is ptr known to be text. The length is capped at 256, so a
    // string without a terminator cannot make the log read on without end.
    if (opcode == audioMasterCanDo && ptr != nullptr)
        line << " *" << std::string_view(static_cast<const char*>(ptr), strnlen(static_cast<const char*>(ptr), 256))
             << "*";
}

// Serves a request in both states, attached or not. It answers 1 only when a path was chosen and
// written into the record; an unknown command, a missing chooser, a cancelled dialog or an empty
// choice gives 0. Memory allocated here belongs to the host and is released by closeFileSelector,
// which needs the same record back.
VstIntPtr fileSelector(VstFileSelect* select) {
    if (select == nullptr) return 0;
    // Noted before the pointer is filled in: once returnPath is set, a host allocation can no
    // longer be told from a buffer the plug-in brought along.
    if (select->returnPath == nullptr) returnPathAllocated = true;
    if (select->command > kVstDirectorySelect || select->command < 0) return 0;
    std::vector<std::string> chosen;
    if (!fileChooser || !fileChooser(*select, chosen) || chosen.empty()) return 0;
    if (select->command == kVstMultipleFilesLoad) {
        multiplePathsAllocated = true;
        // One array of pointers plus one array per path, each with its terminator.
        // closeFileSelector walks them by nbReturnPath, so that count must match what is allocated
        // here.
        select->returnMultiplePaths = new char*[chosen.size()];
        for (size_t i = 0; i < chosen.size(); ++i) {
            select->returnMultiplePaths[i] = new char[chosen[i].size() + 1];
            std::memcpy(select->returnMultiplePaths[i], chosen[i].c_str(), chosen[i].size() + 1);
        }
        select->nbReturnPath = static_cast<VstInt32>(chosen.size());
        return 1;
    }
    const std::string& path = chosen.front();
    size_t copied = path.size();
    if (select->returnPath == nullptr) {
        select->returnPath = new char[path.size() + 1];
    } else {
        const size_t room = select->sizeReturnPath > 0 ? static_cast<size_t>(select->sizeReturnPath) : 0;
        // With no room not even the terminator fits, and room - 1 below would wrap round to a huge
        // unsigned number.
        if (room == 0) return 0;
        // Leaves one byte for the terminator: with room 8 a path of 13 characters is cut to 7. The
        // reported sizeReturnPath is then 7, the text length without the zero.
        copied = std::min(copied, room - 1);
    }
    std::memcpy(select->returnPath, path.data(), copied);
    select->returnPath[copied] = 0;
    select->sizeReturnPath = static_cast<VstInt32>(copied);
    select->nbReturnPath = 1;
    select->future[0] = 0;
    return 1;
}

// The multiple-path list and the single path exclude each other, as one selection fills only one
// of them. Freed pointers are set to null so a second close finds nothing to delete, and both
// flags are cleared even for a null record, ready for the next request.
VstIntPtr closeFileSelector(VstFileSelect* select) {
    if (select != nullptr) {
        if (multiplePathsAllocated && select->returnMultiplePaths != nullptr) {
            for (VstInt32 i = 0; i < select->nbReturnPath; ++i) delete[] select->returnMultiplePaths[i];
            delete[] select->returnMultiplePaths;
            select->returnMultiplePaths = nullptr;
        } else if (returnPathAllocated && select->returnPath != nullptr) {
            delete[] select->returnPath;
            select->returnPath = nullptr;
        }
    }
    returnPathAllocated = false;
    multiplePathsAllocated = false;
    return 1;
}

// Used while the effect record is null or its resvd1 is still empty, so it can rely on no module.
// The fixed rate of 44100 and block of 256 are the same values answer falls back to without
// dspInfo.
VstIntPtr notReady(VstInt32 opcode, void* ptr) {
    switch (opcode) {
        case audioMasterVersion: return kVstVersion;
        // A shell plug-in asks this during creation to learn which of its sub-plug-ins to build,
        // so setLoadingPlugin has to run before the plug-in's entry point is called.
        case audioMasterCurrentId: {
            std::lock_guard<std::mutex> guard(loadingLock);
            return static_cast<VstIntPtr>(loadingId);
        }
        case audioMasterIdle: return 1;
        // Tempo is passed as beats per minute times 10000, so this stands for 120, the module's
        // own starting tempo.
        case audioMasterTempoAt: return 1200000;
        case audioMasterGetNumAutomatableParameters: return 32760;
        case audioMasterGetParameterQuantization: return 1;
        case audioMasterGetSampleRate: return 44100;
        case audioMasterGetBlockSize:
        case audioMasterGetInputLatency:
        case audioMasterGetOutputLatency: return 256;
        case audioMasterWillReplaceOrAccumulate: return 1;
        case audioMasterGetCurrentProcessLevel: return kVstProcessLevelRealtime;
        case audioMasterGetAutomationState: return 1;
        case audioMasterGetVendorString: return copyText(ptr, vendorName, 32);
        case audioMasterGetProductString: return copyText(ptr, productName, 64);
        case audioMasterGetVendorVersion: return 1;
        case audioMasterCanDo:
            if (ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), pinTrick) == 0) {
                logError() << "ERROR AudioMulch.dynamicAMPinConnected=true asked when plugin is NOT yet init";
                return 0;
            }
            return capabilityAnswer(static_cast<const char*>(ptr));
        case audioMasterGetLanguage: return 1;
        case audioMasterGetDirectory: {
            std::lock_guard<std::mutex> guard(loadingLock);
            return reinterpret_cast<VstIntPtr>(loadingPath.c_str());
        }
        case audioMasterOpenFileSelector: return fileSelector(static_cast<VstFileSelect*>(ptr));
        case audioMasterCloseFileSelector: return closeFileSelector(static_cast<VstFileSelect*>(ptr));
        default: return 0;
    }
}

}  // namespace

// One flag per thread, so an editor call on the GUI thread is not mistaken for an audio call that
// runs at the same moment. Code in this callback tests it before logging, allocating or touching
// windows.
thread_local bool vst2detail::onAudioPath = false;

// Assigning the path may move or overwrite its text, which ends the life of a pointer handed out
// earlier for audioMasterGetDirectory.
void DorvelVST::setLoadingPlugin(int64_t id, const std::string& path) {
    std::lock_guard<std::mutex> guard(loadingLock);
    loadingId = id;
    loadingPath = path;
}

void DorvelVST::setDebugFlag(bool on) { debugOn.store(on); }

bool DorvelVST::debugFlag() { return debugOn.load(); }

void DorvelVST::setFileChooser(FileChooser chooser) { fileChooser = std::move(chooser); }

VstIntPtr DorvelVST::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    // The effect is null while the plug-in's entry point is still running, since the record does
    // not exist yet. Until the module stores itself in resvd1, calls go to notReady.
    auto* module = effect != nullptr ? reinterpret_cast<DorvelVST*>(effect->resvd1) : nullptr;
    // Logging allocates: never on the audio path.
    if (debugOn.load(std::memory_order_relaxed) && !vst2detail::onAudioPath)
        logCall(module != nullptr ? "*" + module->typeName + "*" : std::string("HOSTNOTREADY"), opcode, index, value,
                ptr, opt);
    // Number 5 is a gap in the VST 2 list, between the pin question (4) and the MIDI request (6).
    // The speaker arrangement opcode is the last one accepted.
    if (opcode < 0 || opcode == 5 || opcode > audioMasterGetInputSpeakerArrangement) {
        if (!vst2detail::onAudioPath) logError() << "VST Opcode unknown:" << opcode;
        return 0;
    }
    if (module == nullptr) return notReady(opcode, ptr);
    return module->answer(opcode, index, value, ptr, opt);
}

// Runs on whichever thread the plug-in calls from, audio thread included. Cases that log, post or
// resize must therefore check onAudioPath or go through noteProblem, which defers the report.
VstIntPtr DorvelVST::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case audioMasterAutomate: automate(index, opt); return 0;
        case audioMasterVersion: return kVstVersion;
        case audioMasterCurrentId: {
            // The uniqueID attribute wins over the type id. strtoll reads leading decimal digits
            // only, so a text that does not begin with a number gives 0.
            const std::string id = hasAttribute("uniqueID") ? getAttribute("uniqueID") : typeId;
            return static_cast<VstIntPtr>(std::strtoll(id.c_str(), nullptr, 10));
        }
        case audioMasterIdle:
            if (engine != nullptr && engine->hostLink != nullptr) engine->hostLink->hostIdle();
            return 1;
        case audioMasterPinConnected: return pinConnected(index, value);
        case audioMasterWantMidi: wantsMIDI = true; return 1;
        case audioMasterGetTime:
            // A plug-in that asks for time without having declared it is treated as a sync
            // follower from then on. The record's address is handed out only once timeInfoMade is
            // set; before that the answer is 0. The record stays the module's own.
            if (!capabilities[receiveVstTimeInfo]) startTimeInfo("wants vstTimeInfo, but no cando(receiveVstTimeInfo)");
            return timeInfoMade ? reinterpret_cast<VstIntPtr>(&timeInfo) : 0;
        case audioMasterProcessEvents: return receiveMIDI(static_cast<const VstEvents*>(ptr));
        case audioMasterSetTime:
            pluginTimeInfo = static_cast<VstTimeInfo*>(ptr);
            if (!capabilities[sendVstTimeInfo]) {
                noteProblem(vst2detail::problemSendsTimeWithoutCando);
                return 0;
            }
            if (ptr == nullptr) noteProblem(vst2detail::problemBadTimeInfo);
            return 1;
        case audioMasterTempoAt:
            if (!capabilities[receiveVstTimeInfo]) startTimeInfo("has requested tempo at");
            // The inverse of the scale the plug-in expects: 120 beats per minute gives 1200000.
            return static_cast<VstIntPtr>(tempo * 10000.0f);
        case audioMasterGetNumAutomatableParameters: return 32760;
        case audioMasterGetParameterQuantization: return 1;
        case audioMasterIOChanged: return ioChanged();
        case audioMasterNeedIdle:
            // Plug-ins may repeat this request often, so the log line appears once while the flag
            // below is simply set again.
            if (!needIdleLogged) {
                needIdleLogged = true;
                logInfo() << typeName << " by " << vendor << " needs fxIdle from now on";
            }
            needsIdle = 1;
            return 1;
        case audioMasterSizeWindow:
            // Windows belong to the GUI side, so a request made during the process call changes
            // nothing, yet it is still answered with 1.
            if (!vst2detail::onAudioPath) sizeWindowRequest(index, static_cast<int32_t>(value));
            return 1;
        case audioMasterGetSampleRate: return dspInfo != nullptr ? static_cast<VstIntPtr>(dspInfo->sampleRateInt) : 44100;
        case audioMasterGetBlockSize:
        case audioMasterGetInputLatency:
        case audioMasterGetOutputLatency: return dspInfo != nullptr ? static_cast<VstIntPtr>(dspInfo->blockSize) : 256;
        case audioMasterWillReplaceOrAccumulate: return 1;
        case audioMasterGetCurrentProcessLevel:
            // The offline flag can change from another thread while the plug-in asks. Relaxed
            // order is enough, because no other data is read on the strength of it.
            return dspInfo != nullptr && dspInfo->offline.load(std::memory_order_relaxed) != 0 ? kVstProcessLevelOffline
                                                                                               : kVstProcessLevelRealtime;
        case audioMasterGetAutomationState: return 1;
        case audioMasterGetVendorString: return copyText(ptr, vendorName, 32);
        case audioMasterGetProductString: return copyText(ptr, productName, 64);
        case audioMasterGetVendorVersion: return 1;
        case audioMasterVendorSpecific:
            // The request is recognised by the index and a zero value; ptr must then point to two
            // integers, the first parameter id and a signed count. Other vendor calls get 0.
            if (static_cast<VstInt32>(index) == kVendorSpecificParameterList && value == 0 && ptr != nullptr)
                return parameterListRequest(static_cast<const VstInt32*>(ptr));
            return 0;
        case audioMasterCanDo:
            if (ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), pinTrick) == 0) {
                pinConnectionReporting = true;
                logInfo() << "VST: " << typeName << " activates the dynamic pin-connection trick";
                return 1;
            }
            return capabilityAnswer(static_cast<const char*>(ptr));
        case audioMasterGetLanguage: return 1;
        // The pointer leads into the module's own string, so bundlePath must not change while the
        // plug-in is in use.
        case audioMasterGetDirectory: return reinterpret_cast<VstIntPtr>(bundlePath.c_str());
        case audioMasterUpdateDisplay: updateDisplay(); return 1;
        case audioMasterOpenFileSelector: return fileSelector(static_cast<VstFileSelect*>(ptr));
        case audioMasterCloseFileSelector: return closeFileSelector(static_cast<VstFileSelect*>(ptr));
        default: return 0;
    }
}

// Takes a parameter change from the plug-in along one of two paths. On the audio path the value
// goes into the slot for its index, and the idle side passes it on; on other threads it is set and
// announced at once. An index without a module parameter is ignored.
void DorvelVST::automate(VstInt32 index, float value) {
    Parameter* parameter = getParameter(index);
    if (parameter == nullptr) return;
    // A parameter moved in the plug-in's editor becomes the learn target (GUI thread only).
    if (learnListener != nullptr && !vst2detail::onAudioPath) learnListener->parameterTouched(parameter);
    if (vst2detail::onAudioPath) {
        // A parameter added after the load has no slot: counted, and logged on the idle side.
        if (automated != nullptr && index >= 0 && index < parameterCount)
            automated->post(static_cast<size_t>(index), static_cast<double>(value));
        else if (automated != nullptr)
            automated->countRefused();
        return;
    }
    setParameterValue(parameter, static_cast<double>(value));
    fireParameterUpdate(parameter, false);
}

// Setting the capability first makes this happen once: audioMasterGetTime and audioMasterTempoAt
// both test it and skip the call from then on.
void DorvelVST::startTimeInfo(const char* problem) {
    capabilities[receiveVstTimeInfo] = true;
    flags |= flagFollowsSync;
    // Lock-free: the window shows its sync choice from now on.
    markInPluginWindows(idSyncSource);
    if (vst2detail::onAudioPath) {
        // Reported, and the canvas told, from the idle side: the audio thread neither logs nor posts.
        noteProblem(problem[0] == 'w' ? vst2detail::problemWantsTime : vst2detail::problemTempoAt);
        return;
    }
    reportProblem(problem);
    announceSyncChange();
}

// Without a context there is nobody to tell, and nothing is posted. Otherwise a redraw is
// requested first, then a command event carrying this module's UID, so the receiver knows which
// module changed. It posts events and so must stay off the audio path.
void DorvelVST::announceSyncChange() {
    DorvelContext* context = getContext();
    if (context == nullptr) return;
    context->pushEvent(InstanceEvent::redrawRequest, nullptr);
    InstanceEvent event(InstanceEvent::moduleCommand, getUID());
    event.setTexts("DOR_syncable_state_change", "");
    context->pushEvent(InstanceEvent::moduleCommand, &event);
}

// Copies the plug-in's outgoing MIDI into collectedMIDI, under midiOutLock. Without the declared
// sendVstMidiEvent capability everything is refused with 0; a null list is accepted as empty.
VstIntPtr DorvelVST::receiveMIDI(const VstEvents* events) {
    if (!capabilities[sendVstMidiEvent]) {
        noteProblem(vst2detail::problemMIDIWithoutCando);
        return 0;
    }
    if (events == nullptr) return 1;
    const int32_t block = dspInfo != nullptr ? static_cast<int32_t>(dspInfo->blockSize) : 256;
    const double rate = dspInfo != nullptr && dspInfo->sampleRate > 0.0 ? dspInfo->sampleRate : 44100.0;
    ScopedLock guard(midiOutLock);
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->list()[i];
        // Other event types, system exclusive among them, are skipped, because the cast below is
        // valid only for a MIDI record.
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        int32_t offset = midi->deltaFrames;
        if (offset < 0) {
            noteProblem(vst2detail::problemMIDIBefore);
            // Offsets are forced into the block: with 256 frames, -5 becomes 0 and 300 becomes
            // 255. The event is kept and the problem only noted.
            offset = 0;
        } else if (offset >= block) {
            noteProblem(vst2detail::problemMIDIAfter);
            offset = block - 1;
        }
        // Full: dropped rather than grown, since this may run on the audio thread.
        if (collectedMIDI.size() == collectedMIDI.capacity()) continue;
        MIDIEvent record;
        record.status = static_cast<uint8_t>(midi->midiData[0]);
        record.data1 = static_cast<uint8_t>(midi->midiData[1]);
        record.data2 = static_cast<uint8_t>(midi->midiData[2]);
        record.data3 = static_cast<uint8_t>(midi->midiData[3]);
        record.sampleOffset = offset;
        // Turns the frame offset into nanoseconds and adds it to the block's time: frame 128 at
        // 48000 Hz lies 2666666 ns after timeInfo.nanoSeconds, the fraction being cut off.
        record.reserved1 = static_cast<uint64_t>(timeInfo.nanoSeconds) + static_cast<uint64_t>(offset * 1.0e9 / rate);
        record.detune = static_cast<float>(midi->detune);
        collectedMIDI.push_back(record);
    }
    return 1;
}

// Sorts out what the plug-in changed: latency, tail or channel counts. It answers 1 when the
// change leads to applyLatencyOrIOChange, or when a first latency arrives before loading is
// finished, and 0 otherwise.
VstIntPtr DorvelVST::ioChanged() {
    if (effect == nullptr) return 0;
    const float oldLatency = latency;
    if (static_cast<float>(effect->initialDelay) != latency) {
        logInfo() << getName() << " IOChanged with latency: " << effect->initialDelay;
        latency = static_cast<float>(effect->initialDelay);
        // Only a step from no latency to some latency takes this route. Going from 0 to 64
        // bypasses the module and announces the change; going from 64 to 128 just stores the new
        // number and continues with the tail and channel checks.
        if (oldLatency == 0.0f && latency != 0.0f && numSampleOut == pluginOutputs) {
            if (!loaded) {
                logInfo() << "latency changed before we're ready!";
                return 1;
            }
            applyLatencyOrIOChange();
            return 1;
        }
    }
    const auto tail = static_cast<int32_t>(safeDispatch(effGetTailSize, 0, 0, nullptr));
    // In VST 2 an answer of 1 means "no tail", so it does not replace a stored length. A stored 0
    // is also left as it is.
    if (tailSize != 0 && tail != 1 && tail != tailSize) {
        logInfo() << getName() << " IOChanged with tailSize: " << tail;
        tailSize = tail;
    }
    const bool same = static_cast<VstInt32>(numSampleIn) == effect->numInputs &&
                      static_cast<VstInt32>(pluginOutputs) == effect->numOutputs;
    if (!loaded) {
        if (!same) logError() << getName() << " iochanged with diff i/o called before being ready!";
        return 0;
    }
    // Equal counts mean that at most the pin names differ, so these are read again and the running
    // module is not interrupted.
    if (same) {
        updatePinNames();
        return 0;
    }
    // Plug-ins carrying the host's own vendor name are exempt: their new channel counts are
    // neither logged nor acted upon here.
    if (vendor == vendorName) return 0;
    logInfo() << getName() << " Number of input channels changed old:" << numSampleIn << " new:" << effect->numInputs;
    logInfo() << getName() << " Number of output channels changed old:" << pluginOutputs
              << " new:" << effect->numOutputs;
    applyLatencyOrIOChange();
    return 1;
}

// Does not rebuild the buffers itself. It silences the outputs, bypasses the module and posts the
// old and new counts for others to act on. It reads the effect record, so the caller must have
// checked that one exists, as ioChanged does.
void DorvelVST::applyLatencyOrIOChange() {
    for (uint32_t i = 0; i < numSampleOut && i < m_sampleOut.size(); ++i)
        if (m_sampleOut[i] != nullptr && dspInfo != nullptr) std::memset(m_sampleOut[i], 0, dspInfo->blockBytes);
    useFades = false;
    // Bypass comes before the events, so the plug-in is already out of use when the channel change
    // is announced. It also takes effect when there is no context to receive them.
    setMode(modeBypass, true);
    DorvelContext* context = getContext();
    if (context == nullptr) return;
    context->pushEvent(InstanceEvent::redrawRequest, nullptr);
    InstanceEvent event(InstanceEvent::pluginPinsChanged, getUID());
    // Order of the values: old inputs, old outputs, new inputs, new outputs. Going from 2 in and 2
    // out to 4 in and 2 out sends 2, 2, 4, 2.
    event.payload.values[0] = static_cast<int32_t>(numSampleIn);
    event.payload.values[1] = static_cast<int32_t>(pluginOutputs);
    event.payload.values[2] = effect->numInputs;
    event.payload.values[3] = effect->numOutputs;
    context->pushEvent(InstanceEvent::pluginPinsChanged, &event);
}

VstIntPtr DorvelVST::parameterListRequest(const VstInt32* request) {
    // Parameters change only on the instance's thread: the request waits there.
    postModuleCommand(vst2detail::parameterListCommand,
                      std::to_string(request[0]) + " " + std::to_string(request[1]));
    return 1;
}

// The sign of count selects the action: positive adds ids from first upwards, negative removes as
// many, and 0 does nothing. It must run on the instance's thread because it changes the parameter
// map.
void DorvelVST::applyParameterList(int32_t first, int32_t count) {
    if (count > 0) {
        const auto vstVersion = static_cast<VstInt32>(safeDispatch(effGetVstVersion, 0, 0, nullptr));
        const int64_t end = std::min<int64_t>(int64_t(first) + count, int64_t(first) + vst2detail::maxParameters);
        for (int64_t id = first; id < end; ++id) {
            // Existing ids are kept with their values, so a repeated or overlapping request
            // creates only the missing ones.
            if (getParameter(static_cast<int32_t>(id)) != nullptr) continue;
            Parameter* parameter = makePluginParameter(static_cast<VstInt32>(id), vstVersion);
            if (ParameterPool* pool = ParameterPool::existingInstance()) pool->addParameter(parameter);
        }
    } else if (count < 0) {
        // Subtracting the negative count gives the end: first 100 with count -8 yields 108, so ids
        // 100 to 107 go. Ids below 1 are never removed, which protects the module's own negative
        // ids such as idSendNotesOff.
        const int64_t end = int64_t(first) - count;
        for (int64_t id = std::max<int64_t>(first, 1); id < end && id <= INT32_MAX; ++id) {
            auto found = parameters.find(static_cast<int32_t>(id));
            if (found == parameters.end()) continue;
            // The pool has to let go of the parameter before it is deleted, or it would keep a
            // pointer to freed memory. The map entry is erased last, through the iterator already
            // found.
            if (ParameterPool* pool = ParameterPool::existingInstance()) pool->removeParameter(found->second);
            delete found->second;
            parameters.erase(found);
        }
    }
}

// The answer is inverted, as VST 2 defines it: 0 means connected, 1 means not connected. A value
// of 1 asks about an output, 0 about an input.
VstIntPtr DorvelVST::pinConnected(VstInt32 index, VstIntPtr value) {
    const bool output = value == 1;
    // With a requested I/O configuration only the channel count decides: with 2 outputs, indexes 0
    // and 1 count as connected and index 2 does not. Actual patch connections are not looked at.
    if (hasIOConfig) {
        if (value != 0 && value != 1) return 1;
        const uint32_t limit = output ? pluginOutputs : numSampleIn;
        return index >= 0 && static_cast<uint32_t>(index) < limit ? 0 : 1;
    }
    // Unless the plug-in has activated the pin trick and the module is active, each pin is
    // reported as connected, so the plug-in does not switch off channels on incomplete knowledge.
    if (!pinConnectionReporting || !isActive()) return 0;
    if (value != 0 && value != 1) return 0;
    const uint32_t limit = output ? pluginOutputs : numSampleIn;
    if (index < 0 || static_cast<uint32_t>(index) >= limit) {
        if (!vst2detail::onAudioPath)
            reportProblem("SHOULD NOT ASK FOR idx:" + std::to_string(index) + " val:" + std::to_string(value));
        return 0;
    }
    // Ports of other kinds share this list, so the match uses the index within the sample ports,
    // not the position in the list. If no port matches, the pin counts as connected.
    for (const ChannelInfo& port : getPorts(output ? 1 : 0))
        if (port.kind == portSample && port.indexInKind == static_cast<uint32_t>(index))
            return port.connectionCount == 0 ? 1 : 0;
    return 0;
}

// Only sets an atomic flag, with no lock or allocation, so the plug-in may call it from any
// thread. Several calls before the flag is taken up merge into one refresh.
void DorvelVST::updateDisplay() { displayRefreshPending.store(true); }

}  // namespace quorel
