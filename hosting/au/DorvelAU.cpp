// Construction, opening and bus configuration, DSP changes and destruction of the hosted
// Audio Unit module.

#include "hosting/au/DorvelAU.h"

#include <cstdlib>
#include <cstring>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "engine/DorvelInstance.h"
#include "hosting/au/AUEditor.h"
#include "platform/audiounit/PropertyList.h"

namespace quorel {

namespace {

// The text before the first ": " (all of it when there is none or it is shorter than two).
std::string companyOf(const std::string& name) {
    // "Acme: Reverb" gives "Acme". The colon must be followed by a space here, unlike in
    // getAUNameAndCompany, which splits at a bare colon.
    const size_t colon = name.find(": ");
    return name.size() < 2 || colon == std::string::npos ? name : name.substr(0, colon);
}

// Each code is written from its highest byte down, so the text reads like the four-character
// literal, as in "aufx ampf LSIX". Bytes outside printable ASCII become "?".
std::string componentCodesText(uint32_t type, uint32_t subtype, uint32_t manufacturer) {
    std::string text;
    for (const uint32_t code : {type, subtype, manufacturer}) {
        if (!text.empty()) text += ' ';
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto c = static_cast<char>((code >> shift) & 0xFF);
            text += c >= ' ' && c <= '~' ? c : '?';
        }
    }
    return text;
}


// The memory is zeroed, so the buffers start without data pointers. It comes from calloc and has
// to go back through std::free; null means out of memory and the callers check for it.
AudioBufferList* newBufferList(uint32_t buffers) {
    auto* list = static_cast<AudioBufferList*>(std::calloc(1, audioBufferListSize(buffers)));
    if (list != nullptr) list->mNumberBuffers = buffers;
    return list;
}

}  // namespace

DorvelAU::DorvelAU(const std::string& type, uint32_t componentTypeCode, uint32_t subtype, uint32_t manufacturer,
                   const std::string& displayName, int32_t ins, int32_t outs, AUFactory* owner)
    : HostedPluginDorvel(type, displayName, "", componentCodesText(componentTypeCode, subtype, manufacturer),
                         "AU: "),
      componentType(componentTypeCode),
      componentSubType(subtype),
      componentManufacturer(manufacturer),
      numIns(ins),
      numOuts(outs),
      factory(owner) {
    // A provisional count from the type entry; openUnit replaces it once the real bus layout is
    // known.
    audioOutputCount = static_cast<uint32_t>(outs > 0 ? outs : 0);
    uiKind = uiOwnEditor;
    // The module counts as inactive until openUnit has initialised the unit.
    active = false;
    parameters.emplace(idSendNotesOff, new Parameter(this, idSendNotesOff, translate("Send Notes Off On Processing Changes"),
                                                     true, 0, false, Parameter::curveLinear));
    // The choice must be made before openUnit registers its property listeners, which is where the
    // flag is read.
    if (componentType == auCode("aufx") && componentSubType == auCode("ampf") &&
        componentManufacturer == auCode("LSIX")) {
        logInfo() << "turning off parameter list changes for: " << displayName;
        noParameterListListener = true;
    }
    if (isSpeechUnit()) createSpeechParameters();
}

DorvelAU::~DorvelAU() {
    // Queued speech work refers to this object, so it is withdrawn before anything it could use is
    // torn down.
    if (isSpeechUnit())
        if (DSPWorkerThreadPool* pool = DSPWorkerThreadPool::existingInstance())
            if (WorkerThread* worker = pool->getWorkerThread()) worker->removeWork(this);
    if (DorvelContext* context = getContext(); context != nullptr && unitInitialized)
        context->removeNonGuiIdleListener(this);
    // The listener is registered for this object and its unit, so it goes while both still exist.
    if (eventListener != nullptr) AUListenerDispose(eventListener);
    // The editor and its view go before the unit they show.
    if (editor != nullptr) logInfo() << "about to dorvelReleaseCocoaView";
    // Kept in a local because editorClosed sets editor to null while the window goes.
    const bool hadEditor = editor != nullptr;
    closeUI();
    if (hadEditor) logInfo() << "back from dorvelReleaseCocoaView";
    if (audioUnit != nullptr) pluginWatch.entering("close");
    if (active && unitInitialized) {
        if (ParameterPool* pool = ParameterPool::existingInstance()) pool->unregisterSource(this);
        AudioUnitUninitialize(audioUnit);
    }
    // An opened unit is disposed also when its initialisation failed: it would stay open otherwise.
    if (audioUnit != nullptr) AudioComponentInstanceDispose(audioUnit);
    // The lists go after the unit, which has been given pointers to them for rendering.
    freeOutputBufferLists();
    std::free(midiProcessorList);
    plistRelease(userState);
}

// Without DSP info, as when a unit is opened outside a running engine, 44100 Hz stands in;
// dspInfoChanged sets the real rate later only on an active module with DSP info.
OSStatus DorvelAU::setBusFormat(AudioUnitScope scope, uint32_t bus, uint32_t channels) {
    const AudioStreamBasicDescription format = floatStreamFormat(dspInfo != nullptr ? dspInfo->sampleRate : 44100.0, channels);
    return AudioUnitSetProperty(audioUnit, kAudioUnitProperty_StreamFormat, scope, bus, &format, sizeof(format));
}

bool DorvelAU::loadPlugin() {
    if (!openUnit()) {
        // No pins of its own: the module stays silent and inactive.
        active = false;
        return false;
    }
    return true;
}

// The order of the steps matters. Bus counts, stream formats and the block size are settled before
// AudioUnitInitialize, because a unit allocates for them there and may refuse changes afterwards.
// Listeners, parameters, callbacks and presets follow, and the channels come last because their
// number depends on the buses and on the latency. A false result can leave the unit open; the
// destructor disposes of it.
bool DorvelAU::openUnit() {
    // Zero flags and a zero mask leave the three codes as the only criteria.
    const AudioComponentDescription wanted{componentType, componentSubType, componentManufacturer, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &wanted);
    if (component == nullptr) return false;
    CFStringRef name = nullptr;
    if (AudioComponentCopyName(component, &name) == noErr && name != nullptr) {
        companyName = companyOf(name->text().size() <= 255 ? name->text() : std::string());
        plistRelease(name);
        // Either the company text or the manufacturer code is enough, since one can be present
        // without the other.
        if (companyName == "Quorel" || componentManufacturer == auCode("-QU-")) {
            loadWithEventLoop = true;
            logInfo() << typeName << " will use load with eventloop";
        }
    }
    pluginWatch.entering("open");
    const OSStatus opened = AudioComponentInstanceNew(component, &audioUnit);
    if (componentType == auCode("aufx") && componentManufacturer == auCode("Knuf") &&
        componentSubType == auCode("CKSI")) {
        sir2 = true;
        logInfo() << "SIR2 detected";
    }
    if (opened != noErr || audioUnit == nullptr) {
        logError() << "Error: " << static_cast<int16_t>(opened) << " opening " << typeName;
        // A null audioUnit is what the destructor, start, setOffline and pluginRenamed test to
        // leave the unit alone.
        audioUnit = nullptr;
        return false;
    }
    logInfo() << "AU loaded " << typeName << " by " << companyName;

    // The size is both input and output of the property calls, so it is set again before each one.
    uint32_t size = 4;
    AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &numInputBuses, &size);
    size = 4;
    AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, &numOutputBuses, &size);
    if (numInputBuses > 1) logInfo() << typeName << " has " << numInputBuses << " input busses";
    if (numOutputBuses > 1) logInfo() << typeName << " has " << numOutputBuses << " output busses";
    uint8_t inputWritable = 0, outputWritable = 0;
    AudioUnitGetPropertyInfo(audioUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, nullptr, &inputWritable);
    AudioUnitGetPropertyInfo(audioUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, nullptr,
                             &outputWritable);
    if (inputWritable) logInfo() << typeName << " input busses count is writable";
    if (outputWritable) logInfo() << typeName << " output busses count is writable";

    // Channels per bus and pin counts, with the vendors' own bus layouts first.
    uint32_t sampleInputs = 0, sampleOutputs = 0;
    // Thirty-two outputs are asked for as 16 buses of 2 channels. If the unit refuses the bus
    // count, it goes back to one bus of 32; sampleOutputs is 32 in both layouts, so the pins stay
    // the same.
    if (componentManufacturer == auCode("-QU-") && numIns == 0 && outputWritable && numOuts == 32) {
        logInfo() << "looks like 32outs only work with 16 stereo buses...";
        outputBusChannels = 2;
        sampleOutputs = 32;
        numOutputBuses = 16;
        OSStatus status = AudioUnitSetProperty(audioUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0,
                                               &numOutputBuses, 4);
        if (status != noErr) {
            logError() << "didn't worked!: " << status;
            outputBusChannels = 32;
            numOutputBuses = 1;
            if (AudioUnitSetProperty(audioUnit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0,
                                     &numOutputBuses, 4) != noErr)
                logError() << "FIXME: what the heck is happening?!";
        }
    } else if (componentManufacturer == auCode("-EW-") && componentSubType == auCode("EwPl") && numOuts >= 3) {
        // Stereo pairs again: 16 outputs become 8 buses. With an odd number the division drops
        // one, so 7 gives 3 buses and setupBuses then arrives at 6 pins. The input counts are not
        // set here, whatever numIns says.
        outputBusChannels = 2;
        sampleOutputs = static_cast<uint32_t>(numOuts);
        numOutputBuses = static_cast<uint32_t>(numOuts) / 2;
        const OSStatus status = AudioUnitSetProperty(audioUnit, kAudioUnitProperty_ElementCount,
                                                     kAudioUnitScope_Output, 0, &numOutputBuses, 4);
        if (status != noErr) logError() << "-EW- didn't worked!: " << status;
    } else {
        // The type entry's count applies to each bus, not to their sum: a "2 out" entry on a unit
        // with 3 output buses makes setupBuses ask for 2 channels on each and arrive at 6 pins.
        inputBusChannels = sampleInputs = static_cast<uint32_t>(numIns > 0 ? numIns : 0);
        outputBusChannels = sampleOutputs = static_cast<uint32_t>(numOuts > 0 ? numOuts : 0);
    }

    if (componentType == auCode("aumf") || componentType == auCode("aumi") || componentType == auCode("aumu"))
        numMidiIn = 1;
    // A MIDI processor gets no audio pins and no buses. buildOutputBufferLists gives it a private
    // buffer list instead, so that it can still be rendered.
    if (componentType == auCode("aumi")) {
        numInputBuses = numOutputBuses = 0;
        sampleInputs = sampleOutputs = 0;
    }

    CFArrayRef outputNames = nullptr;
    size = sizeof(outputNames);
    if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_MIDIOutputCallbackInfo, kAudioUnitScope_Global, 0,
                             &outputNames, &size) == noErr) {
        if (outputNames == nullptr) {
            logError() << "return 0 array from kAudioUnitProperty_MIDIOutputCallbackInfo?!";
        } else {
            // Anything but an array counts as no MIDI outputs.
            const size_t n = outputNames->is(PlistObject::Kind::array) ? outputNames->count() : 0;
            numMidiOut = static_cast<uint32_t>(n);
            // For these two units the entries are not touched as strings at all; numbered names
            // such as "MIDI Out 0" take their place.
            const bool notStrings = componentManufacturer == auCode("-QU-") &&
                                    (componentSubType == auCode("Qu$H") || componentSubType == auCode("QuR6"));
            for (size_t j = 0; j < n; ++j) {
                if (notStrings) {
                    logInfo() << "that's not really a CFStringRef it seems";
                    midiOutNames.push_back("MIDI Out " + std::to_string(j));
                    continue;
                }
                const PlistObject* entry = outputNames->at(j);
                // An entry that is not a string adds no name, so midiOutNames can be shorter than
                // numMidiOut; nameChannels allows for that.
                if (entry != nullptr && entry->is(PlistObject::Kind::string))
                    midiOutNames.push_back(entry->text().substr(0, 511));
            }
            // The unit keeps this object's address as callback data, so the unit must not outlive
            // the module.
            const AUMIDIOutputCallbackStruct callback{&DorvelAU::midiOutputCallback, this};
            AudioUnitSetProperty(audioUnit, kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &callback,
                                 sizeof(callback));
            plistRelease(outputNames);
        }
    }

    // setupBuses may correct the pin count it is given, so the members are set from the counts
    // only after both calls.
    setupBuses(true, sampleInputs);
    setupBuses(false, sampleOutputs);
    // A flat copy of the map indexed by bus number, sized by the highest key. With entries for
    // buses 0 and 2 only, it has 3 places and the one for bus 1 keeps the default value.
    inputBusTable.assign(inputBuses.empty() ? 0 : inputBuses.rbegin()->first + 1, BusChannels{});
    for (const auto& [bus, channels] : inputBuses) inputBusTable[bus] = channels;
    numSampleIn = sampleInputs;
    numSampleOut = sampleOutputs;

    const uint32_t block = dspInfo != nullptr ? dspInfo->blockSize : 512;
    // This has to come before the initialisation: the value is the largest block the unit prepares
    // for. dspInfoChanged sets it again when the engine's block size changes.
    AudioUnitSetProperty(audioUnit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &block, 4);
    CFStringRef hostName = PlistObject::makeString("com.quorel.dorvel");
    const AUHostIdentifier host{hostName, {1, 0x80, 0x97, 0}};
    AudioUnitSetProperty(audioUnit, kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0, &host, sizeof(host));
    plistRelease(hostName);

    pluginWatch.entering("resume");
    const OSStatus initialised = AudioUnitInitialize(audioUnit);
    // The unit is open but cannot be used. Returning false here makes loadPlugin mark the module
    // inactive, and the missing unitInitialized keeps the destructor from uninitialising it.
    if (initialised != noErr) {
        logError() << typeName << " AudioUnitInitialize failed with : " << initialised;
        std::string text = typeName + translate(" failed to load ");
        text += initialised == kAudioUnitErr_Unauthorized ? translate("because it is not authorized")
                                                          : "Error: " + std::to_string(initialised);
        showMessage(text, MessageError);
        return false;
    }
    unitInitialized = true;
    active = true;
    if (dspInfo != nullptr && dspInfo->offline.load() != 0) applyOffline(true);

    // No run loop is given, so the notices wait until pluginIdle pumps the listener. The two
    // numbers are the notification interval and the value granularity in seconds.
    AUEventListenerCreate(&DorvelAU::eventListenerProc, nullptr, nullptr, nullptr, 0.1f, 0.01f, &eventListener);
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_PropertyChange;
    // One event record serves for all registrations; only its property part changes from call to
    // call, and the element is always 0.
    auto listenTo = [&](AudioUnitPropertyID id, AudioUnitScope scope) {
        event.mArgument.mProperty = {audioUnit, id, scope, 0};
        AUEventListenerAddEventType(eventListener, this, &event);
    };
    // The reading only finds out which of the two preset properties the unit knows. Just the
    // answer "invalid property" selects the older CurrentPreset; other errors leave PresentPreset
    // in use.
    AUPreset probe{};
    size = sizeof(probe);
    if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &probe, &size) ==
        kAudioUnitErr_InvalidProperty) {
        listenTo(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global);
    } else {
        // A successful reading hands over a reference to the name, which has to be released even
        // though the name is not used.
        plistRelease(probe.presetName);
        listenTo(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global);
    }
    if (!noParameterListListener) listenTo(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global);
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output,
                                 kAudioUnitScope_Group}) {
        listenTo(kAudioUnitProperty_ParameterInfo, scope);
        listenTo(kAudioUnitProperty_ParameterValueStrings, scope);
    }
    listenTo(kAudioUnitProperty_Latency, kAudioUnitScope_Global);
    listenTo(kAudioUnitProperty_TailTime, kAudioUnitScope_Global);

    // The constructor has already added the module's own parameters, so the log counts only what
    // comes on top of them.
    const size_t before = parameters.size();
    rebuildParameters(kAudioUnitScope_Global, 0, false);
    const size_t afterGlobal = parameters.size();
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output, kAudioUnitScope_Group})
        rebuildParameters(scope, 0, false);
    // The part scope is read once per output bus, with the bus number as the element.
    for (uint32_t element = 0; element < numOutputBuses; ++element) rebuildParameters(kAudioUnitScope_Part, element, false);
    if (parameters.size() > afterGlobal) {
        hasParametersOnOtherScopes = true;
        logInfo() << "has parameters on other scopes";
    }
    logInfo() << "has " << parameters.size() - before << " parameters";

    if (numSampleIn > 0 && numInputBuses > 0) {
        // Every input bus shares one callback, with this object as its data; the unit pulls its
        // input through it while it renders.
        const AURenderCallbackStruct callback{&DorvelAU::renderInputCallback, this};
        for (uint32_t bus = 0; bus < numInputBuses; ++bus)
            AudioUnitSetProperty(audioUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, bus, &callback,
                                 sizeof(callback));
    }
    // Only the sample time of the stamp is declared valid, so the unit ignores its other fields.
    timeStamp = AudioTimeStamp{};
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;

    // Units built against a smaller callback structure report that size and get just its first
    // part. If the size is unknown or larger than ours, exactly our structure is passed, so
    // nothing is read beyond its end.
    uint32_t callbackSize = 0;
    if (AudioUnitGetPropertyInfo(audioUnit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbackSize,
                                 nullptr) != noErr ||
        callbackSize > sizeof(HostCallbackInfo))
        callbackSize = sizeof(HostCallbackInfo);
    // The last place is empty because the second form of the transport callback is not offered.
    const HostCallbackInfo callbacks{this, &DorvelAU::getBeatAndTempo, &DorvelAU::getMusicalTimeLocation,
                                     &DorvelAU::getTransportState, nullptr};
    AudioUnitSetProperty(audioUnit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                         callbackSize);

    buildPresetList();
    // The settings go in after the parameters and the preset list have been built, so both exist
    // when the saved values arrive.
    applySettings(*this);

    readLatencyAndTail(true);
    // The count is taken before the latency pin is added. With 2 audio outputs and some latency,
    // audioOutputCount is 2 and numSampleOut 3, and pin 2 carries the latency. Buffers are built
    // for the first two only.
    audioOutputCount = numSampleOut;
    if (isSpeechUnit()) numMidiIn = 1;
    if (latencySamples > 0.0) {
        logInfo() << getName() << " adding an extra output for latency";
        ++numSampleOut;
    }
    // From here on the pin counts must be final, since the channels are made from them.
    if (!createChannels()) return false;
    // Room for what the unit sends in one block: the MIDI output callback runs on the audio thread.
    for (auto& list : midiOutputs) list.reserve(maxMIDIOutputEvents);
    buildOutputBufferLists();
    parameterChanged(idSendNotesOff, getParameter(idSendNotesOff));
    parameterChanged(-1, nullptr);
    if (DorvelContext* context = getContext()) context->addNonGuiIdleListener(this);
    return true;
}

// The buses of one side: channels per bus as the type entry says, or (with 99999 channels or
// when a bus refuses) each bus's own channel count from the unit.
void DorvelAU::setupBuses(bool input, uint32_t& samplePins) {
    // On entry samplePins is the wished count, on return the count the buses really add up to. The
    // map tells for each bus its first pin and its number of channels.
    const AudioUnitScope scope = input ? kAudioUnitScope_Input : kAudioUnitScope_Output;
    const int32_t wanted = input ? numIns : numOuts;
    const uint32_t buses = input ? numInputBuses : numOutputBuses;
    const uint32_t perBus = input ? inputBusChannels : outputBusChannels;
    std::map<uint32_t, BusChannels>& map = input ? inputBuses : outputBuses;
    const char* side = input ? "input" : "output";
    bool secondCase = wanted == 99999;
    // A single bus takes all pins. A refused format is only logged here and the pins stay as
    // asked, without the fallback that several buses have.
    if (buses == 1 && wanted != 99999) {
        if (samplePins > 0) {
            map[0] = {0, samplePins};
            if (const OSStatus status = setBusFormat(scope, 0, samplePins); status != noErr)
                logError() << typeName << " Error setting " << side << " stream format: " << status;
        }
        return;
    }
    if (!secondCase) {
        samplePins = buses * perBus;
        for (uint32_t bus = 0; bus < buses; ++bus) {
            // Pins are numbered through the buses: with 2 channels per bus, bus 3 starts at pin 6.
            map[bus] = {bus * perBus, perBus};
            if (perBus == 0) continue;
            if (const OSStatus status = setBusFormat(scope, bus, perBus); status != noErr) {
                logError() << typeName << " Bus:" << bus << " Error setting " << side << " stream format: " << status;
                // One refusal switches the whole side to the second case, but the loop still
                // offers the format to the remaining buses.
                secondCase = true;
            }
        }
    }
    if (!secondCase) return;
    logInfo() << (input ? "multi in bus - second case" : "multi out bus - second case");
    // The entries of the first attempt are dropped, because their first pins assume equal buses.
    map.clear();
    uint32_t total = 0;
    for (uint32_t bus = 0; bus < buses; ++bus) {
        AudioStreamBasicDescription format{};
        // A bus whose format cannot be read gets no map entry and no pins. buildOutputBufferLists
        // later gives such an output bus an empty entry.
        if (!readBusFormat(scope, bus, format,
                           input ? "multiInbus fail case failed! for " : "multiOutbus fail case failed! for "))
            continue;
        const uint32_t n = format.mChannelsPerFrame;
        logInfo() << typeName << " Bus:" << bus << " channels: " << n;
        // The first pin is the running sum: buses of 2, 1 and 2 channels start at 0, 2 and 3, and
        // samplePins ends as 5.
        map[bus] = {total, n};
        total += n;
        // The channel count goes back unchanged; the call is there to give the bus the engine's
        // sample rate and the float format.
        if (const OSStatus status = setBusFormat(scope, bus, n); status != noErr)
            logError() << typeName << " Bus:" << bus << " fallback case Error setting " << side
                       << " stream format: " << status;
    }
    samplePins = total;
}

// The text in failure is the start of the log line, completed here with the bus number and the
// status. The format is to be used only when the result is true.
bool DorvelAU::readBusFormat(AudioUnitScope scope, uint32_t bus, AudioStreamBasicDescription& format,
                             const char* failure) {
    uint32_t size = sizeof(format);
    const OSStatus status = AudioUnitGetProperty(audioUnit, kAudioUnitProperty_StreamFormat, scope, bus, &format, &size);
    if (status != noErr) logError() << failure << bus << " : " << status;
    return status == noErr;
}

void DorvelAU::freeOutputBufferLists() {
    for (AudioBufferList* list : outputBufferLists) std::free(list);
    outputBufferLists.clear();
    outputBusTable.clear();
}

// Called at loading and again whenever the DSP settings change. The lists hold bare pointers into
// outputBlock, so resizing that vector makes them invalid; both are therefore always rebuilt
// together.
void DorvelAU::buildOutputBufferLists() {
    freeOutputBufferLists();
    const uint32_t block = dspInfo != nullptr ? dspInfo->blockSize : 0;
    outputBlock.assign(static_cast<size_t>(audioOutputCount) * block, 0.0f);
    // Made only once and zeroed by make_unique, so reports already made survive a change of the
    // DSP settings.
    if (!nullBufferMarks) nullBufferMarks = std::make_unique<std::atomic<uint8_t>[]>(audioOutputCount + 1);
    uint32_t channel = 0;
    for (uint32_t bus = 0; bus < numOutputBuses; ++bus) {
        auto found = outputBuses.find(bus);
        const uint32_t n = found != outputBuses.end() ? found->second.count : 0;
        // Every bus has its map entry from here on: process never inserts.
        if (found == outputBuses.end()) outputBuses[bus] = {0, 0};
        AudioBufferList* list = newBufferList(n);
        for (uint32_t k = 0; k < n && list != nullptr; ++k) {
            // Each channel owns one block of consecutive floats. With 2 channels per bus and 512
            // samples, the first channel of bus 1 starts at float 1024. A channel beyond the audio
            // outputs gets no memory.
            float* memory = channel + k < audioOutputCount ? outputBlock.data() + static_cast<size_t>(channel + k) * block
                                                           : nullptr;
            // One channel per buffer, with its size in bytes: 512 samples make 2048.
            list->mBuffers[k] = {1, block * 4, memory};
        }
        channel += n;
        // A list that could not be allocated is stored as null all the same, so that the index
        // stays the bus number, here and in outputBusTable.
        outputBufferLists.push_back(list);
        outputBusTable.push_back(outputBuses[bus]);
    }
    // The MIDI processor has no buses of ours, so its render list follows the format the unit
    // itself reports for output 0. If that cannot be read the format stays zero and the list has
    // no buffers. More than 64 channels are cut to 64.
    if (numOutputBuses == 0 && componentType == auCode("aumi")) {
        std::free(midiProcessorList);
        AudioStreamBasicDescription format{};
        uint32_t size = sizeof(format);
        AudioUnitGetProperty(audioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size);
        const uint32_t n = format.mChannelsPerFrame <= 64 ? format.mChannelsPerFrame : 64;
        midiProcessorBlock.assign(static_cast<size_t>(n) * block, 0.0f);
        midiProcessorList = newBufferList(n);
        for (uint32_t k = 0; k < n && midiProcessorList != nullptr; ++k)
            midiProcessorList->mBuffers[k] = {1, block * 4, midiProcessorBlock.data() + static_cast<size_t>(k) * block};
    }
}

// The unit answers in seconds and the module keeps samples: 0.01 s at 48000 Hz is 480. A property
// that cannot be read counts as 0.
void DorvelAU::readLatencyAndTail(bool log) {
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 44100.0;
    double seconds = 0.0;
    uint32_t size = 8;
    latencySamples = AudioUnitGetProperty(audioUnit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds,
                                          &size) == noErr
                         ? seconds * rate
                         : 0.0;
    seconds = 0.0;
    size = 8;
    tailSamples = AudioUnitGetProperty(audioUnit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &seconds,
                                       &size) == noErr
                      ? seconds * rate
                      : 0.0;
    if (!log) return;
    if (latencySamples > 0.0) logInfo() << getName() << " global latency is: " << latencySamples << " samples";
    if (tailSamples > 0.0) logInfo() << getName() << " tail time is: " << tailSamples << " samples";
}

void DorvelAU::nameChannels() {
    // The latency pin, if openUnit added one, sits directly behind the audio outputs, so
    // audioOutputCount is its index.
    if (audioOutputCount < numSampleOut && audioOutputCount < outputPorts.size())
        outputPorts[audioOutputCount].name = translate("Latency in samples");
    // k counts MIDI ports only, because midiOutNames has no places for the sample ports between
    // them. Ports beyond the list keep the name they have.
    size_t k = 0;
    for (ChannelInfo& port : outputPorts) {
        if (port.kind != portMIDI) continue;
        if (k < midiOutNames.size()) port.name = midiOutNames[k];
        ++k;
    }
}

void DorvelAU::dspInfoChanged() {
    if (!active || audioUnit == nullptr || dspInfo == nullptr) return;
    pluginWatch.entering("resume");
    // Stream formats and the largest block may not be changed on an initialised unit, so it is
    // taken down first and initialised again below.
    AudioUnitUninitialize(audioUnit);
    auto refresh = [&](AudioUnitScope scope, uint32_t buses, const char* readFailure, const char* setFailure) {
        for (uint32_t bus = 0; bus < buses; ++bus) {
            AudioStreamBasicDescription format{};
            if (!readBusFormat(scope, bus, format, readFailure)) continue;
            // Only the rate is replaced in the format just read, so the channel layout agreed at
            // loading stays as it is.
            format.mSampleRate = dspInfo->sampleRate;
            if (const OSStatus status = AudioUnitSetProperty(audioUnit, kAudioUnitProperty_StreamFormat, scope, bus,
                                                             &format, sizeof(format));
                status != noErr)
                logError() << typeName << "dspInfoChanged Bus:" << bus << setFailure << status;
        }
    };
    refresh(kAudioUnitScope_Input, numInputBuses, "dspInfoChanged-in bus fail case failed! for ",
            " fallback case Error setting input stream format: ");
    refresh(kAudioUnitScope_Output, numOutputBuses, "dspInfoChanged-out bus fail case failed! for ",
            " fallback case Error setting output stream format: ");
    const uint32_t block = dspInfo->blockSize;
    AudioUnitSetProperty(audioUnit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &block, 4);
    if (AudioUnitInitialize(audioUnit) != noErr) {
        logError() << typeName << " AudioUnitInitialize failed on dspInfoChanged";
        // The unit stays open but is no longer used: with active false, later calls return at the
        // first test of this method.
        unitInitialized = false;
        active = false;
        return;
    }
    // The offline flag, the latency and the buffers are all renewed here, because the new rate and
    // block size change the samples that a latency in seconds amounts to and the memory each
    // channel needs.
    if (dspInfo->offline.load() != 0) applyOffline(true);
    readLatencyAndTail(true);
    buildOutputBufferLists();
    for (auto& list : midiOutputs) list.reserve(maxMIDIOutputEvents);
}

void DorvelAU::start() {
    if (audioUnit != nullptr) {
        pluginWatch.entering("resume");
        // A reset drops what the unit still holds from before, such as reverb tails and delay
        // lines, and leaves its parameters alone.
        AudioUnitReset(audioUnit, kAudioUnitScope_Global, 0);
    }
    // Clearing the marks lets pluginIdle report a missing buffer once more after each start.
    if (nullBufferMarks)
        for (uint32_t pin = 0; pin < audioOutputCount; ++pin) nullBufferMarks[pin].store(0);
}

void DorvelAU::stop() {
    Dorvel::stop();
    clearChannels(true, 5);
    // Only the request is recorded here; no note is sent to the unit from this method.
    notesOff.store(true, std::memory_order_relaxed);
}

void DorvelAU::setOffline() {
    if (audioUnit == nullptr || dspInfo == nullptr) return;
    const bool flag = dspInfo->offline.load() != 0;
    // The unit is called only on a real change, measured against the flag last applied.
    if (flag != offlineRender) applyOffline(flag);
}

// The flag follows the host's even when the unit refuses it, so the set is not retried.
void DorvelAU::applyOffline(bool flag) {
    const uint32_t value = flag ? 1u : 0u;
    // Only this one error is logged; a unit that does not know the property is an ordinary case
    // and passes silently.
    if (AudioUnitSetProperty(audioUnit, kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &value, 4) ==
        kAudioUnitErr_Initialized)
        logError() << "kAudioUnitProperty_OfflineRender failed for: " << typeName;
    offlineRender = flag;
}

DorvelGUI* DorvelAU::pluginWindowGUI() { return editor != nullptr ? &editor->gui() : nullptr; }

void DorvelAU::openEditor(wxWindow* parent) {
    auto create = auEditorFactory().create;
    // One editor at a time: a second call leaves the open one as it is.
    if (editor != nullptr) return;
    // Such a unit's view waits for its samples, which only its saved state points it to: a state
    // not yet taken (or refused earlier in this load) goes in before the view is made.
    DorvelContext* context = getContext();
    // Restricted to this vendor, to a module that still carries a "ClassInfo" attribute and to a
    // layout that is being opened.
    if ((companyName == "East West" || componentManufacturer == auCode("-EW-")) && hasAttribute("ClassInfo") &&
        context != nullptr && context->opensLayout()) {
        logInfo() << "AU: Forcing load of data prior to showing UI because if samples have moved this will "
                     "condition.wait infinitely -> bar below 50,000 feet!";
        postLoad();
    }
    if (create == nullptr) return;
    pluginWatch.entering("editor open");
    editor = create(*this, parent);
    if (editor == nullptr) return;
    // The listener is part of the editor, so editorClosed has to remove it before the editor is
    // forgotten.
    if (context != nullptr) context->addGuiIdleListener(&editor->idleListener());
    if (!presetLabelByIndex.empty()) {
        editor->setPresetLabels(presetLabelByIndex);
        int32_t index = 0;
        // Without a selector parameter the index stays 0 and the first preset is shown.
        if (Parameter* selector = getParameter(idPresetNumber)) selector->getValue(index);
        // The flag marks the selection as coming from the program. It returns to its former value
        // instead of false, so a preset change that is already under way keeps its mark.
        const bool wasSetting = settingPreset;
        settingPreset = true;
        editor->selectPreset(index);
        settingPreset = wasSetting;
    }
    editor->placeAndShow();
}

void DorvelAU::editorClosed() {
    Parameter* open = getParameter(idOpenUI);
    // The value changes first and is announced only at the end, when the editor is already
    // forgotten; followers then find the parameter and the pointer in agreement.
    if (open != nullptr) setParameterValue(open, false);
    if (editor != nullptr) {
        if (DorvelContext* context = getContext()) context->removeGuiIdleListener(&editor->idleListener());
    }
    // Forgotten before the announcement: what the followers do must not reach a window that is
    // being destroyed.
    editor = nullptr;
    parameterUpdateCallback = nullptr;
    if (open != nullptr) fireParameterUpdate(open, true);
}

void DorvelAU::closeUI() {
    if (Parameter* open = getParameter(idOpenUI)) {
        bool shown = false;
        open->getValue(shown);
        // Announced only if the parameter still says open, so a second close brings no further
        // notice.
        if (shown) {
            setParameterValue(open, false);
            fireParameterUpdate(open, true);
        }
    }
    // The member is read after the announcement above, which may itself have led to the editor
    // being closed, and a local copy is used because destroying the window sets the member to
    // null.
    if (AUEditor* closing = editor) {
        pluginWatch.entering("editor close");
        closing->destroyEditor();
    }
}

void DorvelAU::markInPluginWindows(int32_t id) {
    // Only negative ids are passed on to the editor.
    if (editor != nullptr && id < 0) editor->markParameterChanged(id);
}

void DorvelAU::pluginRenamed(const std::string& newName) {
    if (editor != nullptr) editor->retitle(newName);
    if (audioUnit == nullptr) return;
    CFStringRef name = PlistObject::makeString(newName);
    // As with other string properties, the unit gets the address of the reference; our own
    // reference is released right after the call.
    AudioUnitSetProperty(audioUnit, kAudioUnitProperty_ContextName, kAudioUnitScope_Global, 0, &name, sizeof(name));
    plistRelease(name);
}

void DorvelAU::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    // Changes of direction 1 are not counted, nor are ports other than sample ports below;
    // connectedAudioInputs covers the rest.
    if (direction == 1) return;
    const ChannelInfo* port = getPort(direction, channelId);
    if (port == nullptr || port->kind != portSample) return;
    if (change == 0) {
        connectedAudioInputs.fetch_add(1, std::memory_order_relaxed);
    } else {
        int32_t count = connectedAudioInputs.load(std::memory_order_relaxed);
        // The count never falls below 0, even if more disconnections than connections arrive. A
        // failed exchange loads the current count, and the loop tests it again before the next
        // try.
        while (count > 0 && !connectedAudioInputs.compare_exchange_weak(count, count - 1)) {
        }
    }
}

void DorvelAU::pluginIdle() {
    // The notices openUnit registered for are delivered here, so eventListenerProc runs within
    // this idle call.
    if (eventListener != nullptr) AUEventListenerPump(eventListener);
    // The flag is read and cleared in one step before the marks are searched, so a buffer that
    // goes missing during the search raises it again for the next idle call. A mark of 1 means
    // seen and 2 means logged, which gives one log line per pin until start sets the marks back to
    // 0.
    if (nullBufferSeen.exchange(false) && nullBufferMarks) {
        for (const auto& [bus, channels] : outputBuses)
            for (uint32_t j = 0; j < channels.count; ++j) {
                const uint32_t pin = channels.first + j;
                if (pin < audioOutputCount && nullBufferMarks[pin].load() == 1) {
                    nullBufferMarks[pin].store(2);
                    logError() << typeName << " Buffer " << bus << "." << j << " is 0";
                }
            }
    }
    // Cleared before the work is queued, so a request that arrives meanwhile is served at the next
    // idle call.
    if (speechWorkPending.exchange(false, std::memory_order_acquire)) queueSpeechWork();
    if (syncAnnouncePending.exchange(false)) {
        // The flag is set before the events go out, so those who react to them already find the
        // new state.
        flags |= flagFollowsSync;
        if (DorvelContext* context = getContext()) {
            context->pushEvent(InstanceEvent::redrawRequest, nullptr);
            InstanceEvent event(InstanceEvent::moduleCommand, getUID());
            event.setTexts("DOR_syncable_state_change", "");
            context->pushEvent(InstanceEvent::moduleCommand, &event);
        }
    }
}

}  // namespace quorel
