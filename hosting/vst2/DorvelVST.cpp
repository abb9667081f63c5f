// Construction, the load sequence, the guards around every call into the plug-in, DSP changes and
// destruction of the hosted VST2 module.

#include "hosting/vst2/DorvelVST.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "hosting/vst2/VSTDLLCache.h"
#include "hosting/vst2/VSTOpcodeNames.h"
#include "modules/shared/IdleHandOver.h"
#include "platform/vst2/PluginBundle.h"

namespace quorel {

namespace {

constexpr const char* quorelVendor1 = "Quorel Software Synthesis GmbH";
constexpr const char* quorelVendor2 = "Quorel GmbH";
// The order must match the capability indices: loadPlugin stores the answer to text i in
// capabilities[i], which is then read by name, for example as capabilities[sendVstTimeInfo].
constexpr const char* capabilityTexts[DorvelVST::capabilityCount] = {
    "sendVstEvents",    "sendVstMidiEvent",    "sendVstMidiEventWithPorts",    "sendVstTimeInfo",
    "receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEventWithPorts", "receiveVstTimeInfo"};

// Exact comparison, so a different case or a trailing space makes another vendor. A match changes
// how loadPlugin loads the plug-in and makes it discard a claimed sendVstTimeInfo.
bool isQuorelVendor(const std::string& vendor) { return vendor == quorelVendor1 || vendor == quorelVendor2; }

// Reads digits up to the first other character and gives 0 when there are none: "1234ab" becomes
// 1234, "" becomes 0.
int64_t leadingInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The calls the log names before they are made; null for the frequent ones it leaves out.
const char* watchedCall(VstInt32 opcode, VstIntPtr value) {
    switch (opcode) {
    case effOpen: return "open";
    case effClose: return "close";
    // One opcode serves both directions, so the value decides the name: 1 is logged as resume, 0
    // as suspend.
    case effMainsChanged: return value != 0 ? "resume" : "suspend";
    case effGetChunk: return "get state";
    case effSetChunk: return "set state";
    case effEditOpen: return "editor open";
    case effEditClose: return "editor close";
    default: return nullptr;
    }
}

}  // namespace

DorvelVST::DorvelVST(const std::string& type, const std::string& displayName, const std::string& vendorName,
                     const std::string& path)
    : HostedPluginDorvel(type, displayName, vendorName, path, "VST: ") {
    // Provisional: loadPlugin replaces it once the plug-in's flags and parameter count are known.
    uiKind = uiGeneric;
    setOwnSyncSource(this);
    setSyncOwner(this);
    // Room for what a plug-in sends in one block: the callback may run on the audio thread.
    collectedMIDI.reserve(maxEvents);
    // This switch belongs to the host side and exists before any plug-in is loaded; the plug-in's
    // own parameters are added by createPluginParameters.
    parameters.emplace(idSendNotesOff, new Parameter(this, idSendNotesOff, translate("Send Notes Off On Processing Changes"),
                                                     true, 0, true, Parameter::curveLinear));
}

DorvelVST::~DorvelVST() {
    logInfo() << getName() << " dtor in";
    if (DorvelContext* context = getContext()) {
        // Undoes the registrations of loadPlugin under the same conditions. The extra latency
        // output is already counted in numSampleOut both there and here, so the post-clock test
        // gives the same answer.
        if (capabilities[sendVstTimeInfo])
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(this);
        if (capabilities[sendVstTimeInfo] || numSampleOut + numMidiOut == 0) context->removePostClockListener(this);
        if (initialised) {
            context->removeNonGuiIdleListener(this);
            context->removeGuiIdleListener(this);
        }
    }
    // A plug-in that was never resumed is not suspended again.
    if (initialised && mainsOn) safeDispatch(effMainsChanged, 0, 0, nullptr);
    // The editor is closed while the effect still exists; after effClose no call may be made into
    // it.
    closeUI();
    if (initialised && effect != nullptr) {
        // Drops the pointer back to this object that loadPlugin stored, so a callback made during
        // effClose cannot reach a half-destroyed module through it.
        effect->resvd1 = 0;
        effect->resvd2 = 0;
        if (ParameterPool* pool = ParameterPool::existingInstance()) pool->unregisterSource(this);
        safeDispatch(effClose, 0, 0, nullptr);
        effect = nullptr;
    }
    // Released last, because dispatcherProc points into the bundle's code. The failure paths of
    // loadPlugin that release the bundle also null it, so it is not released twice.
    if (bundle != nullptr) VSTDLLCache::instance()->release(bundlePath);
    logInfo() << getName() << " dtor out";
}

void DorvelVST::setRequestedIOConfig(bool present, int32_t inputs, int32_t outputs) {
    hasIOConfig = present;
    // Without a requested configuration both counts are forced to 0, whatever the caller passed.
    configInputs = present ? inputs : 0;
    configOutputs = present ? outputs : 0;
}

// ---------------------------------------------------------------------------------------------
// Guards

VstIntPtr DorvelVST::safeDispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, bool rethrow,
                                  float opt) {
    // Makes calls before loading and after closing harmless: they answer 0, which a caller cannot
    // tell from a plug-in's own 0.
    if (effect == nullptr || dispatcherProc == nullptr) return 0;
    // Recorded before the call, so the log still names it if the plug-in never returns.
    if (const char* call = watchedCall(opcode, value)) pluginWatch.entering(call);
    try {
        return dispatcherProc(effect, opcode, index, value, ptr, opt);
    } catch (...) {
        std::ostringstream text;
        text << "crashed on " << effectOpcodeName(opcode) << " with " << index << " " << static_cast<int64_t>(value)
             << " " << ptr << " " << opt;
        reportProblem(text.str());
        // Callers that ask for it get a new std::runtime_error carrying the logged text, not the
        // exception the plug-in threw.
        if (rethrow) throw std::runtime_error(text.str());
        return 0;
    }
}

float DorvelVST::safeGetParameter(VstInt32 index) {
    // 0.0f stands for a missing effect, a thrown exception and a real value of zero alike.
    if (effect == nullptr || getParameterProc == nullptr) return 0.0f;
    try {
        return getParameterProc(effect, index);
    } catch (...) {
        reportProblem("crashed on getParameter " + std::to_string(index));
        return 0.0f;
    }
}

void DorvelVST::safeSetParameter(VstInt32 index, float value) {
    if (effect == nullptr || setParameterProc == nullptr) return;
    try {
        setParameterProc(effect, index, value);
    } catch (...) {
        std::ostringstream text;
        text << "crashed on setParameter " << index << " for val " << value;
        reportProblem(text.str());
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

bool DorvelVST::loadPlugin() {
    // Loading goes from bundle to entry point, acceptance check, rate and block size, channel
    // counts, capabilities, parameters, ports and finally listeners. Later steps use what earlier
    // ones stored, so the order matters. The id is still unknown here, hence the 0.
    setLoadingPlugin(0, bundlePath);
    if (bundleMissing(getContext(), "VST")) return false;
    if (isQuorelVendor(vendor)) {
        editKeyOpcodes = false;
        loadWithEventLoop = true;
        logInfo() << getName() << " will use load with eventloop";
        logInfo() << getName() << " will not get edit key opcodes";
    } else {
        loadWithEventLoop = false;
    }
    int64_t loadingId = leadingInteger(typeId);
    // An id saved with the module wins over the one in the type: with typeId "1234" and a saved
    // "5678", 5678 is loaded. It has to be read here because the attribute is overwritten after
    // the entry point returns.
    if (hasAttribute("uniqueID")) {
        const std::string saved = getAttribute("uniqueID");
        if (saved != typeId) loadingId = leadingInteger(saved);
    }
    // Must be settled before the entry point runs: in VST2 a shell bundle may ask the host from
    // inside it which plug-in to make, and at that moment no effect points back to this module
    // yet.
    setLoadingPlugin(loadingId, bundlePath);

    VSTDLLCache* cache = VSTDLLCache::instance();
    bundle = cache->acquire(bundlePath);
    if (bundle == nullptr) return false;
    // The shared object's own constructors run here, and its entry point just after.
    pluginWatch.entering("load");
    if (!bundle->loadExecutable()) {
        logError() << getName() << " cannot load " << bundlePath << ": " << bundle->getLoadError();
        cache->release(bundlePath);
        bundle = nullptr;
        return false;
    }
    // VSTPluginMain is the VST 2.4 entry name and "main" the older one. Which was found is
    // remembered, because a plug-in entered through "main" has to pass an extra check below.
    auto entry = reinterpret_cast<VstPluginEntry>(bundle->functionPointer("VSTPluginMain"));
    entry24 = entry != nullptr;
    if (entry == nullptr) entry = reinterpret_cast<VstPluginEntry>(bundle->functionPointer("main"));
    if (entry == nullptr) {
        cache->release(bundlePath);
        bundle = nullptr;
        return false;
    }
    AEffect* made = nullptr;
    try {
        made = entry(&DorvelVST::hostCallback);
    } catch (...) {
        reportProblem("crashed on VSTPluginMain");
        made = nullptr;
    }
    if (made == nullptr) {
        logError() << "VSTPluginMain returned 0?!?";
    } else {
        dispatcherProc = made->dispatcher;
        getParameterProc = made->getParameter;
        setParameterProc = made->setParameter;
        processAccumulating = made->process;
        processReplacing = made->processReplacing;
        processDouble = made->processDoubleReplacing;
        // From here on a callback that passes this effect can be traced to its module.
        made->resvd1 = reinterpret_cast<VstIntPtr>(this);
    }
    setAttribute("uniqueID", std::to_string(made != nullptr ? made->uniqueID : 0));
    // The plug-in's own editor comes first, then a generic one if there are parameters to show,
    // else none.
    uiKind = made == nullptr                        ? uiNone
             : (made->flags & effFlagsHasEditor)    ? uiOwnEditor
             : made->numParams > 0                  ? uiGeneric
                                                    : uiNone;
    // Set before the check, since safeDispatch answers 0 without an effect and the identification
    // calls would then fail.
    if (made != nullptr) effect = made;
    // The magic number is required in every case. Older entries must also answer effIdentify
    // properly or report at least kVstVersion; for VSTPluginMain neither question is asked.
    const bool accepted = made != nullptr && made->magic == kEffectMagic &&
                          (entry24 || safeDispatch(effIdentify, 0, 0, nullptr) == kEffectIdentify ||
                           safeDispatch(effGetVstVersion, 0, 0, nullptr) >= kVstVersion);
    if (!accepted) {
        logError() << "pEffect is 0 or not the kind we expect";
        if (made != nullptr) made->resvd1 = 0;
        effect = nullptr;
        cache->release(bundlePath);
        bundle = nullptr;
        return false;
    }

    logInfo() << "VST loaded " << typeName << " by " << vendor;
    // Without DSP information the plug-in starts with 44100 Hz and blocks of 256.
    const float rate = dspInfo != nullptr ? static_cast<float>(dspInfo->sampleRate) : 44100.0f;
    const VstIntPtr block = dspInfo != nullptr ? static_cast<VstIntPtr>(dspInfo->blockSize) : 256;
    safeDispatch(effOpen, 0, 0, nullptr);
    safeDispatch(effSetSampleRate, 0, 0, nullptr, false, rate);
    safeDispatch(effSetBlockSize, 0, block, nullptr);

    // processDouble survives only if the plug-in accepts 64-bit precision, sets the matching flag
    // and is not disabled in the preferences for this vendor and product.
    if (safeDispatch(effSetProcessPrecision, 0, kVstProcessPrecision64, nullptr) != 1) {
        processDouble = nullptr;
    } else if ((effect->flags & effFlagsCanDoubleReplacing) == 0) {
        processDouble = nullptr;
        logInfo() << "double precision processing disabled because !effFlagsCanDoubleReplacing";
    } else {
        char product[512] = {};
        safeDispatch(effGetProductString, 0, 0, product);
        // Guarantees a terminator even if the plug-in filled the whole buffer.
        product[sizeof(product) - 1] = 0;
        int32_t disabled = 0;
        if (readConfigInt(vstDoublePrecisionKey(vendor, product), &disabled) && disabled == 1) {
            processDouble = nullptr;
            logInfo() << "double precision processing disabled";
        }
    }
    // Gives the plug-in a usable time record before any clock has run: 120 BPM in 4/4. The flags
    // mark only nanoseconds, tempo and time signature as valid; positions stay unmarked.
    timeInfo = VstTimeInfo{};
    timeInfo.sampleRate = rate;
    timeInfo.nanoSeconds = static_cast<double>(hostTimeNanos());
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstNanosValid | kVstTempoValid | kVstTimeSigValid;
    tempo = 120.0f;
    timeInfoMade = true;

    // One resume and suspend with the final rate and block size, before the channels are
    // negotiated. The plug-in ends up suspended and mainsOn is not touched.
    safeDispatch(effMainsChanged, 0, 1, nullptr);
    safeDispatch(effMainsChanged, 0, 0, nullptr);

    uint32_t inputs = 0;
    uint32_t outputs = 0;
    negotiateChannels(inputs, outputs);
    // For this id from version 603 on, a negotiated output count that differs from the effect's
    // own is not relied on alone. With 2 negotiated and 8 declared, the module keeps 2 outputs and
    // 8 is remembered as the workaround count.
    if (effect->uniqueID == fourCharCode('P', 't', '6', 'q') && effect->version >= 603 &&
        static_cast<VstInt32>(outputs) != effect->numOutputs) {
        outputsWorkaround = true;
        outputsWorkaroundCount = effect->numOutputs;
        logError() << "enabling outputs workaround to prevent crash because SetSpeakerArrangement returns a false positive";
    }
    // The input counterpart, used only when fewer inputs were negotiated than the effect declares,
    // and never together with the outputs workaround.
    if (vendor == "FabFilter" && !outputsWorkaround && static_cast<VstInt32>(inputs) < effect->numInputs) {
        inputsWorkaround = true;
        inputsWorkaroundCount = effect->numInputs;
        logError() << "enabling inputs workaround to prevent crash because SetSpeakerArrangement returns true BUT I "
                      "STILL NEED MORE INPUTS THAN ACCEPTED!!";
    }
    numSampleIn = inputs;
    numSampleOut = outputs;

    const VstIntPtr vendorVersion = safeDispatch(effGetVendorVersion, 0, 0, nullptr);
    const VstIntPtr vstVersion = safeDispatch(effGetVstVersion, 0, 0, nullptr);
    tailSize = static_cast<int32_t>(safeDispatch(effGetTailSize, 0, 0, nullptr));
    {
        LogLine line = logInfo();
        line << "VSTPlugin(" << bundlePath << ") name(" << typeName << ") version(" << vendorVersion << ") loaded"
             << " using VST version " << vstVersion << " latency: " << effect->initialDelay;
        // In VST2 a tail size of 0 means unspecified and 1 means no tail, so only larger values
        // are worth logging.
        if (tailSize > 1) line << " tail size: " << tailSize;
    }
    latency = static_cast<float>(effect->initialDelay);
    if (typeName.find("Orsyth 2.") != std::string::npos) {
        alwaysSendEvents = true;
        logInfo() << "Enabling makes-me-sick-always-need-to-send-processEvents-even-when-theres-no-event-for-a-plugin-"
                     "that-i-wont-name workaround";
    }
    parameterCount = effect->numParams;
    logInfo() << " with " << parameterCount << " parameters";

    for (int i = 0; i < capabilityCount; ++i) {
        char text[64];
        // effCanDo takes a non-const pointer, so the plug-in gets a writable copy. Only a positive
        // answer counts: 0 (unknown) and -1 (no) both become false.
        std::snprintf(text, sizeof(text), "%s", capabilityTexts[i]);
        capabilities[i] = safeDispatch(effCanDo, 0, 0, text) > 0;
    }
    // A synth gets a MIDI input even if it does not claim to receive MIDI. The "WithPorts"
    // capabilities below then raise the count from 1 to 16.
    numMidiIn = capabilities[receiveVstMidiEvent] || (effect->flags & effFlagsIsSynth) ? 1 : 0;
    if (capabilities[sendVstMidiEvent]) {
        numMidiOut = 1;
        logInfo() << "CanDo - sendVstMidiEvent";
    }
    if (capabilities[sendVstMidiEventWithPorts]) numMidiOut = 16;
    if (capabilities[receiveVstMidiEventWithPorts]) numMidiIn = 16;
    if (capabilities[sendVstTimeInfo]) {
        if (isQuorelVendor(vendor) || vendor == "Plug and Mix") {
            // Clearing the capability, rather than just skipping the registration, also keeps the
            // later post-clock test and the destructor from treating this module as a sync source.
            capabilities[sendVstTimeInfo] = false;
            logInfo() << "can't really do sendVstTimeInfo so turning it off";
        } else {
            flags |= flagIsSyncSource;
            if (DorvelContext* context = getContext())
                if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->addSyncSource(this);
        }
    }
    if (capabilities[receiveVstTimeInfo]) flags |= flagFollowsSync;

    readProgramsAtLoad();

    midiStore.assign(maxEvents, VstMidiEvent{});
    eventList.numEvents = 0;
    safeDispatch(effKeysRequired, 0, 0, nullptr);
    // From here on dspInfoChanged acts, and the destructor closes the effect.
    initialised = true;
    // A count of 32767 is taken as uninitialised and treated as no parameters. Negative counts
    // also become 0, because the count is converted to size_t below, where -1 would turn into a
    // huge size.
    if (parameterCount == 0x7fff) {
        reportProblem("doesnt initialize variables and expect it to works?!");
        parameterCount = 0;
    }
    if (parameterCount < 0) parameterCount = 0;
    if (typeId.find("1836019532") == std::string::npos)
        for (const auto& [index, value] : pendingValues)
            if (index >= 0 && index < parameterCount) safeSetParameter(index, value);
    createPluginParameters();
    {
        // Plug-in parameter indices serve directly as ids: three parameters give 0, 1, 2.
        std::vector<int32_t> ids(static_cast<size_t>(parameterCount));
        for (VstInt32 index = 0; index < parameterCount; ++index) ids[static_cast<size_t>(index)] = index;
        automated = std::make_unique<IdleHandOver>(*this, std::move(ids), getName() + " automation");
    }

    applySettings(*this);
    value.clear();

    // Keeps the plug-in's own count before the latency port is added. With 2 outputs and a delay
    // of 64 samples, pluginOutputs is 2 and numSampleOut 3, and only outputs 0 and 1 are connected
    // below.
    pluginOutputs = numSampleOut;
    if (latency > 0.0f) {
        logInfo() << getName() << " adding an extra output for latency";
        ++numSampleOut;
    }
    // A module that wants MIDI gets one input even if the plug-in denied it. The port counts must
    // be final before createChannels.
    if (numMidiIn == 0 && wantsMIDI) {
        capabilities[receiveVstMidiEvent] = true;
        numMidiIn = 1;
    }
    if (!createChannels()) return false;
    buildExchangeBuffers();
    for (auto& list : midiOutputs) list.reserve(maxEvents);
    loaded = true;
    for (uint32_t i = 0; i < pluginOutputs; ++i) safeDispatch(effConnectOutput, static_cast<VstInt32>(i), 0, nullptr);
    for (uint32_t i = 0; i < numSampleIn; ++i) safeDispatch(effConnectInput, static_cast<VstInt32>(i), 0, nullptr);
    updatePinNames();

    if (DorvelContext* context = getContext()) {
        // Listeners are added only once everything they could use has been built.
        if (capabilities[sendVstTimeInfo] || numSampleOut + numMidiOut == 0) context->addPostClockListener(this);
        context->addNonGuiIdleListener(this);
        context->addGuiIdleListener(this);
    }
    // Run once by hand so that the switch takes effect with the value it has after the settings
    // were applied.
    parameterChanged(idSendNotesOff, getParameter(idSendNotesOff));
    return true;
}

void DorvelVST::dspInfoChanged() {
    // Before loading there is nothing to tell: loadPlugin reads the DSP information itself.
    if (!initialised || dspInfo == nullptr) return;
    ScopedLock guard(walkLock);
    // The new rate and block size reach a suspended plug-in; a running one is resumed again after.
    const bool running = mainsOn;
    if (running) safeDispatch(effMainsChanged, 0, 0, nullptr);
    safeDispatch(effSetSampleRate, 0, 0, nullptr, false, static_cast<float>(dspInfo->sampleRate));
    safeDispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(dspInfo->blockSize), nullptr);
    timeInfo.sampleRate = dspInfo->sampleRate;
    // The same resume and suspend cycle as at load, so the plug-in is suspended whether or not it
    // ran before; mainsOn is set to match.
    safeDispatch(effMainsChanged, 0, 1, nullptr);
    safeDispatch(effMainsChanged, 0, 0, nullptr);
    mainsOn = false;
    // The block size may have changed, so the buffers are rebuilt before the plug-in can run
    // again.
    buildExchangeBuffers();
    for (auto& list : midiOutputs) list.reserve(maxEvents);
    nameChannels();
    updatePinNames();
    // Only a plug-in that was running is resumed; the state was noted above because mainsOn has
    // been cleared since.
    if (running) resumePlugin();
}

}  // namespace quorel
