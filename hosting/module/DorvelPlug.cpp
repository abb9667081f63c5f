// The module-interface plug-in module: loading and the instance's set-up, parameters built from
// the plug-in's descriptions, the host callback, processing and the state kept in the layout.

#include "hosting/module/DorvelPlug.h"

#include <algorithm>
#include <cstring>

#include "base/PluginLog.h"
#include "core/CompressedBlob.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "hosting/vst2/VSTDLLCache.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/MediaPoolChoice.h"
#include "platform/vdsp/BlockKernels.h"
#include "platform/vst2/PluginBundle.h"

namespace quorel {

namespace {

constexpr const char* stateWho = "DorvelPlug::preSave";
constexpr const char* restoreWho = "DorvelPlug::postLoad";
// Descriptions and choice labels beyond these are taken as a damaged answer: they would ask
// for gigabytes of records.
constexpr int64_t maxParameters = 65536;
constexpr int64_t maxChoices = 65536;

// The display kinds of the description's unit field 0 to 9.
constexpr int32_t unitKinds[10] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 11};
// Indexed by the curve field of a description. curveOfField checks the range before it looks up an
// entry.
constexpr int32_t curves[4] = {Parameter::curveLinear, Parameter::curveQuadratic, Parameter::curveCubic,
                               Parameter::curveCubicGain};


// A text the plug-in wrote into a field, never read past the field.
std::string fieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The low 32 bits of a count slot; negative counts are none.
uint32_t countOf(int64_t slot) {
    // Only the low half of the slot counts. A slot of 0x100000002 gives 2, and 0xFFFFFFFF reads as
    // -1 and gives 0, so the buffers sized from these counts never see a negative number turned
    // into a huge one.
    const int32_t count = static_cast<int32_t>(slot);
    return count > 0 ? static_cast<uint32_t>(count) : 0u;
}

// The calls the log names before they are made; null for the frequent ones it leaves out.
const char* watchedCall(int32_t opcode) {
    // Opening, closing and loading do not pass through dispatch, so loadPlugin and the destructor
    // name those steps to the watch themselves.
    switch (opcode) {
    case plugActivate:
    case plugStart: return "resume";
    case plugStop: return "suspend";
    case plugSetState: return "set state";
    case plugGetState: return "get state";
    default: return nullptr;
    }
}

// Cuts the text to fit and always writes the closing zero: "hello" into 4 bytes becomes "hel" and
// the zero. The size must be at least 1, since size - 1 would wrap around for 0.
void copyText(char* target, size_t size, const std::string& text) {
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), length);
    target[length] = 0;
}

// The host's parameter calls pass a number through an untyped field of the number's own size.
template <typename Number>
Number readField(const void* field) {
    // Copied byte by byte because the field may not be aligned for the number. The caller of the
    // host callback must supply sizeof(Number) readable bytes.
    Number number{};
    std::memcpy(&number, field, sizeof(number));
    return number;
}

template <typename Number>
void writeValueField(const Parameter& parameter, void* field) {
    Number number{};
    parameter.getValue(number);
    std::memcpy(field, &number, sizeof(number));
}

}  // namespace

// Units 0 to 6 map to the same number, 7 to 8, 8 to 10 and 9 to 11. A unit outside the table
// becomes kind 0 instead of reading past it.
int32_t DorvelPlug::displayKindOfUnit(int32_t unit) { return unit >= 0 && unit < 10 ? unitKinds[unit] : 0; }

int32_t DorvelPlug::curveOfField(int32_t curve) {
    return curve >= 0 && curve < 4 ? curves[curve] : Parameter::curveLinear;
}

// Nothing of the plug-in is touched here; its code is loaded and its instance made in loadPlugin.
DorvelPlug::DorvelPlug(const std::string& type, const std::string& displayName, const std::string& path)
    : HostedPluginDorvel(type, displayName, "", path, "Plug: ") {}

// Takes the module down in an order that matters: first out of the lists that could still call it,
// then the instance, then the memory the instance was given pointers to, and the bundle near the
// end, because deleteInstanceProc is code inside it.
DorvelPlug::~DorvelPlug() {
    logInfo() << "plugin " << typeId << " dtor in";
    // Each flag is set in loadPlugin beside its registration, so a module whose loading stopped
    // half-way takes back just what it had added.
    if (DorvelContext* context = getContext()) {
        if (idleListener) context->removeNonGuiIdleListener(this);
        if (clockListener) context->removePostClockListener(this);
        if (sendsTimeFlag)
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(this);
    }
    if (ParameterPool* pool = ParameterPool::existingInstance()) pool->unregisterSource(this);
    if (instance != nullptr && deleteInstanceProc != nullptr) {
        pluginWatch.entering("close");
        deleteInstanceProc(instance);
    }
    // With the instance null, dispatch returns at once, so nothing further down can reach the
    // deleted plug-in through it. The file slots are emptied after this point because the plug-in
    // may hold pointers into their samples until its delete function returns.
    instance = nullptr;
    midiIn.clear();
    midiOut.clear();
    while (!fileSlots.empty()) dropSlot(fileSlots.begin()->first);
    if (poolListener)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::Audio, this);
    // Pairs with the acquire in loadPlugin. The pointer is null when loading failed and the bundle
    // was already given back there, which prevents a second release.
    if (bundle != nullptr) VSTDLLCache::instance()->release(bundlePath);
    freeAudioBuffers();
    logInfo() << "plugin " << typeId << " dtor out";
}

// ---------------------------------------------------------------------------------------------
// Calls into the plug-in

void DorvelPlug::dispatch(int32_t opcode, void* p1, void* p2) {
    // Without an instance the call is dropped and the caller's variables keep the values they were
    // set to. Callers rely on this by starting them with the answer they want for silence: 0 for a
    // count, 1 for the number of columns.
    if (instance == nullptr || instance->dispatcher == nullptr) return;
    if (const char* call = watchedCall(opcode)) pluginWatch.entering(call);
    instance->dispatcher(instance, opcode, p1, p2);
}

// Hands back the slot as the plug-in left it; the callers narrow it, with countOf for ports and
// with a signed cast for parameters.
int64_t DorvelPlug::askCount(int32_t opcode) {
    int64_t slot = 0;
    dispatch(opcode, nullptr, &slot);
    return slot;
}

// The question travels in the second pointer and the answer comes back through the first, the
// reverse of askCount. An opcode the plug-in leaves unanswered yields 0, which callers take as no
// because they compare with 1.
int32_t DorvelPlug::canDo(int64_t code) {
    int32_t answer = 0;
    dispatch(plugCanDo, &answer, &code);
    return answer;
}

// Starts from an empty record, so without DSP information the plug-in receives zeros and not
// leftover stack contents.
void DorvelPlug::fillAudioContext(DorvelSdkAudioContext& context) const {
    context = DorvelSdkAudioContext{};
    if (dspInfo == nullptr) return;
    context.sampleRate = dspInfo->sampleRate;
    context.sampleRateInt = dspInfo->sampleRateInt;
    context.samplePeriod = dspInfo->samplePeriod;
    context.blockSize = dspInfo->blockSize;
    context.blockTime = dspInfo->blockTime;
    context.inverseBlockSize = dspInfo->inverseBlockSize;
    context.nyquist = dspInfo->nyquist;
    context.fadeLength = dspInfo->fadeLength;
    context.fftSize = dspInfo->fftSize;
    context.numBins = dspInfo->numBins;
    context.fftOverlap = dspInfo->fftOverlap;
    context.framesPerBlock = dspInfo->framesPerBlock;
    context.hasMMX = dspInfo->hasMMX;
    context.hasSSE = dspInfo->hasSSE;
    context.hasSSE2 = dspInfo->hasSSE2;
    context.hasSSE3 = dspInfo->hasSSE3;
}

// ---------------------------------------------------------------------------------------------
// Init

bool DorvelPlug::loadPlugin() {
    DorvelContext* context = getContext();
    // The record is filled before newInstance is called because the plug-in may call back from
    // inside it. During that call the instance member is still null, so anything the callback
    // sends through dispatch is dropped.
    host.callback = &DorvelPlug::hostCallback;
    host.context = this;

    VSTDLLCache* cache = VSTDLLCache::instance();
    bundle = cache->acquire(bundlePath);
    // The shared object's own constructors run here.
    if (bundle != nullptr) pluginWatch.entering("load");
    if (bundle != nullptr && bundle->loadExecutable()) {
        newInstanceProc = reinterpret_cast<DorvelSdkNewInstance>(bundle->functionPointer("newInstance"));
        deleteInstanceProc = reinterpret_cast<DorvelSdkDeleteInstance>(bundle->functionPointer("deleteInstance"));
    }
    // Both functions are required: an instance made without a delete function could never be given
    // back. Clearing the bundle after its release keeps the destructor from releasing it again.
    if (newInstanceProc == nullptr || deleteInstanceProc == nullptr) {
        if (bundle != nullptr) cache->release(bundlePath);
        bundle = nullptr;
        newInstanceProc = nullptr;
        deleteInstanceProc = nullptr;
        uiKind = uiNone;
        return false;
    }
    pluginWatch.entering("open");
    instance = newInstanceProc(typeId.c_str(), &host);
    // The bundle stays acquired on this path and the destructor releases it.
    if (instance == nullptr) {
        logError() << "newInstance failed for " << typeId;
        uiKind = uiNone;
        return false;
    }
    // The context goes out before the port counts are asked for, so a plug-in can let its answers
    // depend on the sample rate or block size.
    DorvelSdkAudioContext audioContext;
    fillAudioContext(audioContext);
    dispatch(plugSetAudioContext, &audioContext, nullptr);

    // These counts size the audio stores, the pointer lists and the MIDI records below. They are
    // read once here and dspInfoChanged reuses them, so a plug-in that later changes its mind
    // about its ports is not followed.
    numSampleIn = countOf(askCount(plugGetSampleInputs));
    numSampleOut = countOf(askCount(plugGetSampleOutputs));
    numMidiIn = countOf(askCount(plugGetMidiInputs));
    numMidiOut = countOf(askCount(plugGetMidiOutputs));
    numFreqIn = countOf(askCount(plugGetFrequencyInputs));
    numFreqOut = countOf(askCount(plugGetFrequencyOutputs));
    numMagIn = countOf(askCount(plugGetMagnitudeInputs));
    numMagOut = countOf(askCount(plugGetMagnitudeOutputs));
    if (!createChannels()) return false;
    makeAudioBuffers();
    midiIn.assign(numMidiIn, DorvelSdkMidiBuffer{});
    midiOut.assign(numMidiOut, DorvelSdkMidiBuffer{});
    // Room for a whole buffer per output: the block never allocates.
    for (auto& list : midiOutputs) list.reserve(maxMidiEvents);

    // One output of whichever kind keeps the module off the clock, since it is then pulled by what
    // follows it. With none at all, the post-clock tick has to drive it, and clockTick checks the
    // flag set here.
    if (numSampleOut + numMidiOut + numFreqOut + numMagOut == 0 && context != nullptr) {
        context->addPostClockListener(this);
        clockListener = true;
    }
    // Has to come before the stored settings are applied further down, which look their parameters
    // up by id.
    createParameters();

    // Starts at 1, so a plug-in that ignores the argument counts as willing; it must write 0 to
    // refuse. After a refusal the instance still exists and the destructor closes it.
    int32_t activated = 1;
    dispatch(plugActivate, &activated, nullptr);
    if (activated == 0) {
        setActive(false);
        return false;
    }

    applySettings(*this);
    // The kept texts are keyed by parameter id and can be applied only now that the parameters
    // exist. An id the plug-in no longer declares is skipped, and the map is emptied afterwards,
    // so its text is dropped.
    for (const auto& [id, text] : value) {
        if (Parameter* parameter = getParameter(id)) {
            std::string held = text;
            heldValues.hold(*parameter, held);
            setParameterValue(parameter, held);
            fireParameterUpdate(parameter, true);
        }
    }
    value.clear();

    if (canDo(dorvelCanReceiveTime) == 1) {
        receivesTimeFlag = true;
        flags |= flagFollowsSync;
    }
    if (canDo(dorvelCanSendTime) == 1) {
        flags |= flagIsSyncSource;
        if (context != nullptr)
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->addSyncSource(this);
        sendsTimeFlag = true;
        // Gives followers a usable record before the first processed block: 120 beats per minute
        // in 4/4 at the current sample rate, where a bare record would hold a tempo of zero. From
        // then on the plug-in writes into it during process.
        timeOut = DorvelSdkTimeInfo{};
        timeOut.sampleRate = dspInfo != nullptr ? dspInfo->sampleRate : 0.0;
        timeOut.tempo = 120.0;
        timeOut.timeSigNumerator = 4;
        timeOut.timeSigDenominator = 4;
        timeOut.endPosition = 999999;
    }
    // A module that follows a source and is one itself hands its followers the record of the
    // source it follows.
    if ((flags & flagIsSyncSource) && (flags & flagFollowsSync)) {
        setOwnSyncSource(this);
        setSyncOwner(this);
    }

    // Preset to 1, so a plug-in that does not know the question gets a single column.
    int64_t columns = 1;
    dispatch(plugGetNumColumns, nullptr, &columns);
    if (Parameter* numColumns = getParameter(idNumColumns)) {
        setParameterValue(numColumns, static_cast<int32_t>(columns));
        if (numColumns->isSaveable() && context != nullptr) context->pushEvent(InstanceEvent::modifiedMark, nullptr);
    }
    if (Parameter* fades = getParameter(idUseFades)) fades->getValue(useFades);
    // Tells the plug-in once about each of its own parameters, now that the stored values are in.
    // Negative ids belong to the module's standard parameters and are left out.
    for (const auto& [id, parameter] : parameters) {
        if (id < 0) continue;
        int64_t changed = id;
        dispatch(plugParameterChanged, nullptr, &changed);
    }
    // Added to the idle listeners last, so each failed return above leaves the module out of that
    // list and idleListener false.
    if (context != nullptr) {
        context->addNonGuiIdleListener(this);
        idleListener = true;
    }
    return true;
}

// Each direction has one continuous store and a list of pointers into it, one per port. With a
// block of 64 samples, port 2 starts at sample 128. The pointers are taken after both stores have
// their final size; resizing a store later without rebuilding its list would leave them dangling.
// The samples start as silence.
void DorvelPlug::makeAudioBuffers() {
    const size_t block = portBlockSize;
    audioInStore.assign(static_cast<size_t>(numSampleIn) * block, 0.0f);
    audioOutStore.assign(static_cast<size_t>(numSampleOut) * block, 0.0f);
    audioIn.assign(numSampleIn, nullptr);
    audioOut.assign(numSampleOut, nullptr);
    for (uint32_t i = 0; i < numSampleIn; ++i) audioIn[i] = audioInStore.data() + i * block;
    for (uint32_t i = 0; i < numSampleOut; ++i) audioOut[i] = audioOutStore.data() + i * block;
}

// Pointer lists and stores are emptied together so that no pointer outlives its samples. process
// passes null for an empty list.
void DorvelPlug::freeAudioBuffers() {
    audioIn.clear();
    audioOut.clear();
    audioInStore.clear();
    audioOutStore.clear();
}

// ---------------------------------------------------------------------------------------------
// Parameters

void DorvelPlug::createParameters() {
    // The same opcode is used twice: without a record array it asks for the number of parameters,
    // and with one it asks for the descriptions. An answer below 1, negative ones included, leaves
    // the module without parameters and without an editor.
    const int64_t asked = static_cast<int32_t>(askCount(plugGetParameterInfo));
    if (asked < 1) {
        uiKind = uiNone;
        return;
    }
    // The answer is refused as a whole and not cut down: 65536 parameters are made, while 65537
    // give none.
    if (asked > maxParameters) {
        logError() << "Dorvel SDK: " << typeId << " declares " << asked << " parameters; none are made";
        uiKind = uiNone;
        return;
    }
    std::vector<DorvelSdkParameterInfo> infos(static_cast<size_t>(asked));
    // Fields the plug-in does not write read as zero or as empty text. The exception is
    // marksModified, preset to 1 so that a plug-in that leaves it alone still gets saveable
    // parameters.
    for (DorvelSdkParameterInfo& info : infos) {
        std::memset(&info, 0, sizeof(info));
        info.marksModified = 1;
    }
    // On the way in this is the room in the array, on the way back the number filled. The smaller
    // of the two is used: with 10 records, an answer of 12 still reads 10, and -1 reads none.
    int64_t written = asked;
    dispatch(plugGetParameterInfo, infos.data(), &written);
    const int64_t count = std::min<int64_t>(asked, static_cast<int32_t>(written));
    for (int64_t i = 0; i < count; ++i) createParameter(infos[static_cast<size_t>(i)]);
}

// Turns one description into a parameter and files it under its id. Until the emplace near the end
// this function owns the new object; an unknown type returns before one is made.
void DorvelPlug::createParameter(const DorvelSdkParameterInfo& info) {
    const int32_t id = static_cast<int32_t>(info.id);
    const std::string name = fieldText(info.name, sizeof(info.name));
    const int32_t kind = displayKindOfUnit(info.unit);
    const bool listed = info.listed == 1;
    const bool marks = info.marksModified == 1;
    Parameter* made = nullptr;
    switch (info.type) {
        case dorvelParameterNumber: {
            const auto& number = info.u.number;
            // Clamped before narrowing, so that 70000 becomes 65535 and -1 becomes 0 instead of
            // wrapping to unrelated values.
            const auto precision = static_cast<uint16_t>(std::clamp(number.precision, 0, 65535));
            made = new Parameter(this, id, name, kind, listed, number.value, number.minimum, number.maximum,
                                 static_cast<double>(0.01f), fieldText(number.unitText, sizeof(number.unitText)),
                                 precision, curveOfField(number.curve), "");
            made->setHostListed(true);
            made->setSaveable(marks);
            break;
        }
        case dorvelParameterText:
            // Passes false where the number and switch cases pass the description's listed field,
            // so that field has no effect on a text.
            made = new Parameter(this, id, name, fieldText(info.u.text, sizeof(info.u.text)), kind, false, "",
                                 Parameter::curveLinear);
            made->setHostListed(true);
            made->setSaveable(marks);
            break;
        case dorvelParameterSwitch:
            made = new Parameter(this, id, name, info.u.switchValue.value == 1, kind, listed, Parameter::curveLinear);
            made->setHostListed(true);
            made->setSaveable(marks);
            made->setStrictBool(info.u.switchValue.strict == 1);
            break;
        case dorvelParameterChoice: {
            // The value is an index into the labels, so a count of 5 gives the range 0 to 4. A
            // count of 0 or less gives 0 to 0 and no labels, and the plug-in is not asked for
            // names.
            const int64_t choices = std::clamp<int64_t>(info.u.choice.count, 0, maxChoices);
            made = new Parameter(this, id, name, info.u.choice.selected, 3, true, "", 0,
                                 static_cast<int32_t>(std::max<int64_t>(choices - 1, 0)), Parameter::curveIntegerSteps);
            if (choices > 0) {
                // One flat, zeroed buffer with a fixed-size slot per label. The id goes in through
                // the second pointer. A slot the plug-in leaves alone becomes an empty label and
                // is not skipped, which keeps label numbers equal to parameter values.
                std::vector<char> slots(static_cast<size_t>(choices) * DORVEL_SDK_NAME_SIZE, 0);
                int64_t which = id;
                dispatch(plugGetChoiceNames, slots.data(), &which);
                std::vector<std::string> labels;
                labels.reserve(static_cast<size_t>(choices));
                for (int64_t i = 0; i < choices; ++i)
                    labels.push_back(fieldText(slots.data() + i * DORVEL_SDK_NAME_SIZE, DORVEL_SDK_NAME_SIZE));
                made->setChoices(labels);
            }
            break;
        }
        case dorvelParameterAudioFile:
            made = mediachoice::makeFileParameter(this, id, name.c_str());
            made->setName(name);
            break;
        default:
            logError() << "Dorvel SDK: unknown parameter type!!";
            return;
    }
    // The first parameter with an id wins. A later one with the same id is deleted, and returning
    // here also keeps the id from being listed twice among the audio file parameters.
    if (!parameters.emplace(id, made).second) {
        delete made;
        return;
    }
    if (info.type == dorvelParameterAudioFile) {
        audioFileIds.push_back(id);
        // One registration with the pool serves all the file parameters. The flag makes it happen
        // at the first of them and tells the destructor to undo it.
        if (!poolListener) {
            MediaPool::instance()->addUser(MediaKind::Audio, this);
            poolListener = true;
        }
    }
}

// The base class handles the change first, then the plug-in is told. Id -1 stands for a change to
// everything and sends one call for each of the plug-in's own parameters; 7 sends one call for 7;
// another negative id, such as -5, sends none.
void DorvelPlug::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (!usable()) return;
    if (id == -1) {
        for (const auto& [each, unused] : parameters) {
            (void)unused;
            if (each < 0) continue;
            int64_t changed = each;
            dispatch(plugParameterChanged, nullptr, &changed);
        }
    } else if (id >= 0) {
        int64_t changed = id;
        dispatch(plugParameterChanged, nullptr, &changed);
    }
}

void DorvelPlug::fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) {
    (void)path;
    // The choices hold unique names, not paths; openAudioFile turns such a name back into a path
    // through the pool.
    if (kind == kindAudio) updateFileChoices(uniqueName, true);
}

void DorvelPlug::fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) {
    (void)path;
    if (kind == kindAudio) updateFileChoices(uniqueName, false);
}

void DorvelPlug::updateFileChoices(const std::string& uniqueName, bool added) {
    for (int32_t id : audioFileIds) {
        Parameter* parameter = getParameter(id);
        if (parameter == nullptr) continue;
        if (added)
            parameter->addChoice(uniqueName);
        else
            parameter->removeChoice(uniqueName);
        parameterChoicesChanged(parameter);
    }
}

// ---------------------------------------------------------------------------------------------
// Ports and DSP changes

void DorvelPlug::nameChannels() {
    // Runs at the plug-in's request too, through hostUpdatePortNames, and not just when the host
    // wants names.
    if (!usable()) return;
    nameDirection(plugGetInputNames, inputPorts);
    nameDirection(plugGetOutputNames, outputPorts);
}

// Ports without a new name keep the one they have. With 4 ports and an answer of 2, ports 0 and 1
// are renamed, unless their text is empty, and ports 2 and 3 stay as they were. The count starts
// as the room available and is capped to it on return.
void DorvelPlug::nameDirection(int32_t opcode, std::vector<ChannelInfo>& ports) {
    const size_t count = ports.size();
    if (count == 0) return;
    std::vector<char> slots(count * DORVEL_SDK_NAME_SIZE, 0);
    int64_t written = static_cast<int64_t>(count);
    dispatch(opcode, slots.data(), &written);
    const size_t named = std::min<size_t>(count, countOf(written));
    for (size_t i = 0; i < named; ++i) {
        std::string name = fieldText(slots.data() + i * DORVEL_SDK_NAME_SIZE, DORVEL_SDK_NAME_SIZE);
        if (!name.empty()) ports[i].name = std::move(name);
    }
}

// Sends the new context, then activates the plug-in again. The activation gets no answer field
// here, unlike in loadPlugin, so the plug-in cannot refuse. The rebuilt audio buffers hold
// silence.
void DorvelPlug::dspInfoChanged() {
    if (instance == nullptr) return;
    DorvelSdkAudioContext audioContext;
    fillAudioContext(audioContext);
    dispatch(plugSetAudioContext, &audioContext, nullptr);
    dispatch(plugActivate, nullptr, nullptr);
    freeAudioBuffers();
    makeAudioBuffers();
    // collectMidiOutputs stops at a list's capacity, so the full room must be there before the
    // next block.
    for (auto& list : midiOutputs) list.reserve(maxMidiEvents);
}

void DorvelPlug::start() {
    if (usable()) dispatch(plugStart, nullptr, nullptr);
}

void DorvelPlug::stop() {
    // The channels are cleared whether or not the plug-in can be called.
    clearChannels(true, portAllKinds);
    if (usable()) dispatch(plugStop, nullptr, nullptr);
}

void DorvelPlug::pluginIdle() {
    // process only raises a flag, which leaves the building and writing of the message to idle
    // time. The exchange lowers the flag on every idle call, while midiDropLogged limits the
    // message to one for the module's lifetime.
    if (midiDropped.exchange(false) && !midiDropLogged) {
        midiDropLogged = true;
        logError() << getName() << ": more than " << maxMidiEvents
                   << " MIDI events in one block on a port; the later ones were dropped";
    }
    if (usable()) dispatch(plugIdle, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Processing

void DorvelPlug::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    // Only a module without outputs is driven by the tick; the others are pulled.
    if (!clockListener || getMode() != modeProcessing) return;
    processAsSink(cycleId, true);
    process();
}

// The caller must have checked that getSyncInfo is not null, as process does.
void DorvelPlug::readTimeIn() {
    const TransportInfo* info = getSyncInfo();
    timeIn.samplePos = info->samplePos;
    timeIn.sampleRate = info->sampleRate;
    timeIn.nanoSeconds = info->nanoSeconds;
    timeIn.ppqPos = info->ppqPos;
    timeIn.tempo = info->tempo;
    timeIn.barStartPos = info->barStartPos;
    timeIn.cycleStartPos = info->cycleStartPos;
    timeIn.cycleEndPos = info->cycleEndPos;
    timeIn.timeSigNumerator = info->timeSigNumerator;
    timeIn.timeSigDenominator = info->timeSigDenominator;
    timeIn.samplesToNextClock = info->samplesToNextClock;
    // The plug-in's end position is carried in the transport's barStartOffset; broadcastSyncInfo
    // makes the same pairing in the other direction.
    timeIn.endPosition = info->barStartOffset;
    timeIn.playing = info->playing;
    timeIn.cycleActive = info->cycleActive;
    timeIn.transportChanged = info->transportChanged;
}

void DorvelPlug::process() {
    // The inputs arrive sorted by time: a buffer keeps the first events of the block.
    for (size_t i = 0; i < midiIn.size() && i < midiInputs.size(); ++i) {
        const std::vector<MIDIEvent>& events = midiInputs[i];
        const size_t count = std::min(events.size(), maxMidiEvents);
        // Both directions share this flag, and pluginIdle reports it.
        if (events.size() > maxMidiEvents) midiDropped.store(true, std::memory_order_relaxed);
        DorvelSdkMidiBuffer& buffer = midiIn[i];
        buffer.count = static_cast<int64_t>(count);
        for (size_t e = 0; e < count; ++e) {
            const MIDIEvent& from = events[e];
            buffer.events[e] = DorvelSdkMidiEvent{from.status, from.data1, from.data2, from.data3, from.sampleOffset,
                                                  from.detune};
        }
    }
    // Leaving here skips the output copies and the collecting of MIDI, so this call writes nothing
    // to the module's outputs.
    if (!usable() || instance->process == nullptr) return;

    // Stays null without a source, which lets the plug-in tell having no transport from a stopped
    // one.
    const DorvelSdkTimeInfo* timeInPointer = nullptr;
    if (getSyncSource() != nullptr && getSyncInfo() != nullptr) {
        readTimeIn();
        timeInPointer = &timeIn;
    }
    const size_t block = portBlockSize;
    // The module's ports carry wider samples than the plug-in takes, so each block is narrowed
    // into the float buffers before the call and widened from them after it.
    for (uint32_t port = 0; port < numSampleIn; ++port) vdsp::narrowSamples(sampleInput(port), audioIn[port], block);
    HostedPluginWatch::InProcess watched(pluginWatch);
    // Empty lists are passed as null explicitly, because data() of an empty vector need not be
    // null.
    instance->process(instance, audioIn.empty() ? nullptr : audioIn.data(), audioOut.empty() ? nullptr : audioOut.data(),
                      midiIn.empty() ? nullptr : midiIn.data(), midiOut.empty() ? nullptr : midiOut.data(),
                      frequencyInputs.empty() ? nullptr : frequencyInputs.data(),
                      m_frequencyOut.empty() ? nullptr : m_frequencyOut.data(),
                      magnitudeInputs.empty() ? nullptr : magnitudeInputs.data(),
                      m_magnitudeOut.empty() ? nullptr : m_magnitudeOut.data(), timeInPointer, &timeOut);
    for (uint32_t port = 0; port < numSampleOut; ++port) vdsp::widenSamples(audioOut[port], sampleOutput(port), block);
    // Only records the plug-in wrote in this block become events: a block it was not called
    // in repeats none of the last block's notes.
    collectMidiOutputs();
}

void DorvelPlug::collectMidiOutputs() {
    for (size_t i = 0; i < midiOut.size() && i < midiOutputs.size(); ++i) {
        const DorvelSdkMidiBuffer& buffer = midiOut[i];
        std::vector<MIDIEvent>& list = midiOutputs[i];
        // The count comes from the plug-in and is forced into the record's range before it is used
        // as an index limit: -3 reads no events.
        const size_t count = static_cast<size_t>(std::clamp<int64_t>(buffer.count, 0, maxMidiEvents));
        if (buffer.count > static_cast<int64_t>(maxMidiEvents)) midiDropped.store(true, std::memory_order_relaxed);
        // The second condition keeps push_back from ever growing the list, and so from allocating
        // in the audio block.
        for (size_t e = 0; e < count && list.size() < list.capacity(); ++e) {
            const DorvelSdkMidiEvent& from = buffer.events[e];
            MIDIEvent event;
            event.status = from.status;
            event.data1 = from.data1;
            event.data2 = from.data2;
            event.data3 = from.data3;
            event.sampleOffset = from.sampleOffset;
            event.detune = from.detune;
            list.push_back(event);
        }
        // The plug-in may write its events in any order; the sort restores the order by time that
        // process expects of incoming MIDI.
        sortMIDIByOffset(list);
    }
}

// Publishes what the plug-in last wrote into timeOut, or the preset from loadPlugin if it has
// written nothing yet. A module that sends no time leaves the transport record alone and just runs
// the base broadcast.
void DorvelPlug::broadcastSyncInfo() {
    if (instance != nullptr && sendsTimeFlag) {
        TransportInfo& info = getTransportInfo();
        info.samplePos = timeOut.samplePos;
        info.sampleRate = timeOut.sampleRate;
        info.nanoSeconds = timeOut.nanoSeconds;
        info.ppqPos = timeOut.ppqPos;
        info.tempo = timeOut.tempo;
        info.barStartPos = timeOut.barStartPos;
        info.cycleStartPos = timeOut.cycleStartPos;
        info.cycleEndPos = timeOut.cycleEndPos;
        info.timeSigNumerator = static_cast<int32_t>(timeOut.timeSigNumerator);
        info.timeSigDenominator = static_cast<int32_t>(timeOut.timeSigDenominator);
        info.samplesToNextClock = static_cast<int32_t>(timeOut.samplesToNextClock);
        info.barStartOffset = static_cast<int32_t>(timeOut.endPosition);
        info.playing = timeOut.playing;
        info.cycleActive = timeOut.cycleActive;
        info.transportChanged = timeOut.transportChanged;
    }
    SyncSource::broadcastSyncInfo();
}

// ---------------------------------------------------------------------------------------------
// State in the layout

void DorvelPlug::savePluginState() {
    if (!usable()) return;
    // The plug-in writes the address of its own memory here. The bytes are encoded before this
    // function returns and are not freed by it. If there is no state or encoding fails, nothing is
    // stored.
    const void* bytes = nullptr;
    int64_t length = 0;
    dispatch(plugGetState, &bytes, &length);
    if (length < 1 || bytes == nullptr) return;
    CompressedBlob blob;
    blob.hasChecksum = false;
    if (encodeBlob(bytes, static_cast<size_t>(length), blob, stateWho) != BlobResult::Ok) return;
    storeBlob(*this, moduleInterfaceBlob, blob);
}

void DorvelPlug::restorePluginState() {
    // All three attributes are needed to decode a state. If one is absent, as in a layout saved
    // before the plug-in had a state, this returns without a message.
    const std::string names[] = {std::string(moduleInterfaceBlob.text), std::string(moduleInterfaceBlob.size),
                                 std::string(moduleInterfaceBlob.compressedLength)};
    for (const std::string& name : names)
        if (!hasAttribute(name)) return;
    restoreState(getAttribute(names[0]), getAttribute(names[1]), getAttribute(names[2]));
}

bool DorvelPlug::restoreState(const std::string& text, const std::string& size, const std::string& compressedSize) {
    // The text limit checked below allows four characters per three compressed bytes plus one
    // spare group: a cap of 300 bytes would admit 404 characters.
    CompressedBlob blob;
    blob.text = text;
    // Must agree with savePluginState, which stores the state without a checksum.
    blob.hasChecksum = false;
    uint64_t compressed = 0;
    if (!parseBlobSize(size, blob.uncompressedSize) || !parseBlobSize(compressedSize, compressed)) {
        logError() << restoreWho << ": the state sizes \"" << size << "\" and \"" << compressedSize
                   << "\" are not numbers";
        return false;
    }
    // The compressed bytes must be what the text holds, and neither size beyond what a state
    // may take: checked before anything is allocated.
    if (compressed == 0 || compressed > maxCompressedStateBytes || blob.uncompressedSize == 0 ||
        blob.uncompressedSize > maxStateBytes || text.size() > 4 * (maxCompressedStateBytes / 3 + 1)) {
        logError() << restoreWho << ": state of " << blob.uncompressedSize << " bytes from " << compressed
                   << " compressed bytes refused";
        return false;
    }
    blob.compressedLength = static_cast<size_t>(compressed);
    std::vector<uint8_t> state;
    // Decoding finishes before the plug-in is called, so it is never handed a partly decoded
    // state.
    if (decodeBlob(blob, state, restoreWho) != BlobResult::Ok) return false;
    if (!usable()) return false;
    // The bytes live in a local vector that ends with this function, so the plug-in has to copy
    // whatever it wants to keep.
    int64_t length = static_cast<int64_t>(state.size());
    dispatch(plugSetState, state.data(), &length);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Host callback

int64_t DorvelPlug::hostCallback(DorvelSdkHost* record, int32_t opcode, int64_t index, void* ptr) {
    // The plug-in has just a plain function pointer to call; the context that loadPlugin put in
    // the record leads back to the module.
    if (record == nullptr || record->context == nullptr) return 0;
    return static_cast<DorvelPlug*>(record->context)->answer(opcode, index, ptr);
}

// Returns 1 for a request that was carried out and 0 for one that was not. The port name request
// is handled first because it needs no pointer, while the others are refused without one.
int64_t DorvelPlug::answer(int32_t opcode, int64_t index, void* ptr) {
    if (opcode == hostUpdatePortNames) {
        nameChannels();
        return 1;
    }
    if (ptr == nullptr || opcode < 0 || opcode > hostSetParameterRange) return 0;
    // For this opcode the index is a file slot chosen by the plug-in, not a parameter id, so it is
    // handled before the parameter lookup.
    if (opcode == hostOpenAudioFile) return openAudioFile(index, *static_cast<DorvelSdkAudioFile*>(ptr)) ? 1 : 0;
    if (opcode == hostRenameModule) {
        setName(fieldText(static_cast<const char*>(ptr), DORVEL_SDK_TEXT_SIZE));
        return 1;
    }
    const int32_t id = static_cast<int32_t>(index);
    Parameter* parameter = getParameter(id);
    if (parameter == nullptr) return 0;
    switch (opcode) {
        case hostGetParameterDouble:
            writeValueField<double>(*parameter, ptr);
            return 1;
        case hostGetParameterText: {
            std::string text;
            parameter->getValue(text);
            // The plug-in must provide DORVEL_SDK_TEXT_SIZE bytes; a longer text is cut.
            copyText(static_cast<char*>(ptr), DORVEL_SDK_TEXT_SIZE, text);
            return 1;
        }
        case hostGetParameterInt:
            writeValueField<int32_t>(*parameter, ptr);
            return 1;
        case hostSetParameterDouble:
            setParameterValue(parameter, readField<double>(ptr));
            break;
        case hostSetParameterText:
            setParameterValue(parameter, fieldText(static_cast<const char*>(ptr), DORVEL_SDK_TEXT_SIZE));
            break;
        case hostSetParameterInt:
            setParameterValue(parameter, readField<int32_t>(ptr));
            break;
        case hostSetParameterEnabled:
            setParameterEditable(parameter, readField<int32_t>(ptr) == 1);
            return 1;
        case hostSetParameterRange: {
            double range[2] = {};
            std::memcpy(range, ptr, sizeof(range));
            parameter->setUserMin(range[0]);
            parameter->setUserMax(range[1]);
            // The minimum is tried again once the new maximum stands. Going from 0..1 to 5..10, a
            // minimum of 5 may not hold while the maximum is still 1.
            if (parameter->getUserMin() != range[0]) parameter->setUserMin(range[0]);
            // Sets the present value once more under the new limits and fires the update with
            // true, even for the plug-in's own parameters, unlike the plain set requests below.
            double current = 0.0;
            parameter->getValue(current);
            setParameterValue(parameter, current);
            fireParameterUpdate(parameter, true);
            return 1;
        }
        default:
            return 0;
    }
    // A plug-in that sets its own parameter is not told of it again; a standard parameter it
    // sets reaches the module.
    fireParameterUpdate(parameter, id < 0);
    return 1;
}

// Looks the file up by unique name, copies its samples into the slot and points the record at the
// copies. The result fields are cleared first, so a failed request leaves an empty record and no
// old pointers.
bool DorvelPlug::openAudioFile(int64_t slot, DorvelSdkAudioFile& record) {
    const std::string name = fieldText(record.name, sizeof(record.name));
    std::memset(record.path, 0, sizeof(record.path));
    record.channels = 0;
    record.frames = 0;
    record.sampleRate = 0;
    std::fill(std::begin(record.channelData), std::end(record.channelData), nullptr);

    MediaPool* pool = MediaPool::existingInstance();
    const std::string path = pool != nullptr && !name.empty() ? pool->pathOfUniqueName(name) : std::string();
    QxAudioFile* audio = nullptr;
    if (!path.empty() && pool->getFileKind(path) == MediaKind::Audio)
        audio = dynamic_cast<QxAudioFile*>(pool->findFile(path));
    // The slot's earlier file goes even if the new one was not found, so an empty name works as a
    // way to free a slot. Pointers handed out for this slot before are invalid from here on.
    dropSlot(slot);
    if (audio == nullptr) return false;

    SlotData data;
    data.path = path;
    const uint32_t channels = audio->getNumChannels();
    const uint32_t frames = audio->getNumFrames();
    // The record has a fixed number of channel pointers, so further channels are not copied. A
    // channel without samples keeps its null pointer.
    const uint32_t shared = std::min<uint32_t>(channels, DORVEL_SDK_MAX_FILE_CHANNELS);
    data.channels.resize(shared);
    for (uint32_t c = 0; c < shared; ++c) {
        const double* samples = audio->getChannelData(c);
        if (samples == nullptr) continue;
        data.channels[c].assign(samples, samples + frames);
    }
    // Keeps the pool's reference for as long as the slot exists; dropSlot gives it back.
    pool->addRef(path);
    // Moved into the map before the pointers are taken, so that they refer to the stored copy and
    // stay good until the slot is dropped or replaced.
    SlotData& kept = fileSlots[slot] = std::move(data);
    copyText(record.path, sizeof(record.path), path);
    record.channels = channels;
    record.frames = frames;
    record.sampleRate = audio->getSampleRate();
    for (uint32_t c = 0; c < shared; ++c)
        if (!kept.channels[c].empty()) record.channelData[c] = kept.channels[c].data();
    return true;
}

// An unknown slot is ignored, which lets openAudioFile call this for a slot used for the first
// time. The reference is returned before the erase because the path lives in the erased entry.
void DorvelPlug::dropSlot(int64_t slot) {
    auto found = fileSlots.find(slot);
    if (found == fileSlots.end()) return;
    if (MediaPool* pool = MediaPool::existingInstance()) pool->removeRef(found->second.path);
    fileSlots.erase(found);
}

}  // namespace quorel
