// The hosted unit's parameters as module parameters, both ways, and the listener's events.

#include <cstring>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/DorvelGUI.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/PropertyList.h"

namespace quorel {

namespace {

// ASCII text of a property-list string, cut to limit bytes; false when it is not ASCII.
bool asciiText(const PlistObject* text, size_t limit, std::string& out) {
    // Rejects the whole text on a single non-ASCII character, even one beyond the cut, and leaves
    // out untouched when it returns false. Callers therefore choose their own substitute, such as
    // the " " in valueStrings.
    if (text == nullptr || !text->is(PlistObject::Kind::string)) return false;
    for (unsigned char c : text->text())
        if (c > 127) return false;
    out = text->text().substr(0, limit);
    return true;
}

// Gives the label shown after a value. Units without a label, such as indexed and boolean ones,
// end in the empty string, so the result is never null and can go straight to the Parameter
// constructor.
const char* unitText(AudioUnitParameterUnit unit) {
    switch (unit) {
    case kAudioUnitParameterUnit_Percent: return "%";
    case kAudioUnitParameterUnit_Seconds: return "s";
    case kAudioUnitParameterUnit_SampleFrames: return "sampleFrames";
    case kAudioUnitParameterUnit_Phase: return "degrees";
    case kAudioUnitParameterUnit_Rate: return "x";
    case kAudioUnitParameterUnit_Hertz: return "Hz";
    case kAudioUnitParameterUnit_Cents: return "cents";
    case kAudioUnitParameterUnit_RelativeSemiTones: return "semitones";
    case kAudioUnitParameterUnit_Decibels: return "dB";
    case kAudioUnitParameterUnit_Degrees: return "degrees";
    case kAudioUnitParameterUnit_Meters: return "m";
    case kAudioUnitParameterUnit_AbsoluteCents: return "cents";
    case kAudioUnitParameterUnit_Octaves: return "octaves";
    case kAudioUnitParameterUnit_BPM: return "bpm";
    case kAudioUnitParameterUnit_Beats: return "beats";
    case kAudioUnitParameterUnit_Milliseconds: return "ms";
    default: return "";
    }
}

// The comparison is exact and case-sensitive: "unused" matches, "Unused" does not. A match only
// unlists the parameter in rebuildParameters; it is still created, mapped and listened to.
bool hiddenName(const std::string& name) {
    return name.empty() || name == "reserved" || name == "hidden" || name == "n/a" || name == "unused" ||
           name == "unnamed";
}

// The value strings of an indexed parameter (ASCII, " " for one that is not); false when none.
bool valueStrings(AudioUnit unit, AudioUnitScope scope, AudioUnitParameterID id, std::vector<std::string>& out) {
    // Audio Unit convention for this property: the element argument carries the parameter id, not
    // an element number.
    CFArrayRef strings = nullptr;
    uint32_t size = sizeof(strings);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, scope, id, &strings, &size) != noErr ||
        strings == nullptr)
        return false;
    // Entries are appended without clearing out, so callers pass an empty vector. Each string
    // keeps its position, which is why an unusable one becomes " " instead of being skipped:
    // dropping entry 2 of 5 would shift entries 3 and 4 onto the wrong values.
    for (size_t i = 0; i < strings->count(); ++i) {
        std::string text;
        out.push_back(asciiText(strings->at(i), 511, text) ? text : std::string(" "));
    }
    // The array belongs to the caller after the property call. Its strings have been copied into
    // out by now, so nothing points into it any more.
    plistRelease(strings);
    return true;
}

}  // namespace

// Creates one module parameter for each id the unit lists in this scope and element, and enters it
// in the maps that the two directions of value traffic use. It only adds: when a list changes,
// onPropertyChanged must first remove the old entries of the same scope and element.
void DorvelAU::rebuildParameters(AudioUnitScope scope, AudioUnitElement element, bool registerWithPool) {
    uint32_t size = 0;
    if (AudioUnitGetPropertyInfo(audioUnit, kAudioUnitProperty_ParameterList, scope, element, &size, nullptr) != noErr ||
        size < 4)
        return;
    // A parameter id takes 4 bytes, so a reported size of 40 gives 10 ids. The size is then
    // recomputed from the vector, so that the unit is never offered more room than was allocated.
    std::vector<AudioUnitParameterID> ids(size / 4);
    size = static_cast<uint32_t>(ids.size() * 4);
    if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ParameterList, scope, element, ids.data(), &size) != noErr)
        return;
    // The unit may return fewer bytes than it announced; shrinking keeps the zero-filled tail from
    // being taken for parameter ids.
    ids.resize(size / 4);
    for (AudioUnitParameterID auId : ids) {
        AudioUnitParameterInfo info{};
        uint32_t infoSize = sizeof(info);
        // An id without readable info is skipped before nextParameterId moves, so module ids stay
        // consecutive: if the third of four ids fails, the others still get 0, 1 and 2 when
        // counting starts at 0.
        if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ParameterInfo, scope, auId, &info, &infoSize) != noErr)
            continue;
        std::string name;
        // Part elements count from 0 but are shown from 1, so element 0 gives "Part 1 : ".
        if (scope == kAudioUnitScope_Part) name = "Part " + std::to_string(element + 1) + " : ";
        // Parameters in a clump take its name as a prefix: clump "Filter" and parameter "Cutoff"
        // give "Filter : Cutoff". This is an assignment, so a clump name that can be read replaces
        // the part prefix.
        if (info.flags & kAudioUnitParameterFlag_HasClump) {
            AudioUnitParameterNameInfo clump{info.clumpID, static_cast<int32_t>(kAudioUnitParameterName_Full), nullptr};
            uint32_t clumpSize = sizeof(clump);
            std::string text;
            if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ParameterClumpName, scope, 0, &clump, &clumpSize) ==
                    noErr &&
                asciiText(clump.outName, 1023, text))
                name = text + " : ";
            plistRelease(clump.outName);
        }
        if (info.flags & kAudioUnitParameterFlag_HasCFNameString) {
            std::string text;
            if (asciiText(info.cfNameString, 1023, text)) name += text;
            // The flag says that the unit handed over a reference with the name. Without it the
            // string still belongs to the unit and must not be released here. The text has already
            // been copied.
            if (info.flags & kAudioUnitParameterFlag_CFNameRelease) plistRelease(info.cfNameString);
        } else {
            // The fixed character array may be filled to its last byte with no terminator, so the
            // length is bounded by the array size.
            name += std::string(info.name, strnlen(info.name, sizeof(info.name)));
        }
        const int32_t id = nextParameterId;
        double minimum = info.minValue, maximum = info.maxValue;
        const double value = info.defaultValue;
        // These defaults describe a continuous linear parameter; the switch below changes only
        // what differs for indexed, boolean and MIDI-numbered units.
        int32_t kind = 1;
        double step = 0.01;
        uint16_t decimals = 3;
        int32_t curve = Parameter::curveLinear;
        std::vector<std::string> choices;
        switch (info.unit) {
        case kAudioUnitParameterUnit_Indexed:
            decimals = 0;
            // Value strings decide how an indexed parameter appears: with them it becomes a list
            // moving in whole steps, without them it keeps the continuous kind and shows no
            // decimals.
            if (valueStrings(audioUnit, scope, auId, choices)) {
                kind = 3;
                step = 1.0;
                curve = Parameter::curveIntegerSteps;
            } else {
                step = 6.0;
            }
            break;
        case kAudioUnitParameterUnit_Boolean:
            // The range is forced to 0 to 1 whatever limits the unit reported.
            kind = 2;
            minimum = 0.0;
            maximum = 1.0;
            break;
        case kAudioUnitParameterUnit_MIDINoteNumber:
        case kAudioUnitParameterUnit_MIDIController: decimals = 0; break;
        default: break;
        }
        // The module owns this object: the raw pointer stays in parameters until the ParameterList
        // case of onPropertyChanged erases and deletes it.
        auto* parameter = new Parameter(this, id, name, kind, true, value, minimum, maximum, step, unitText(info.unit),
                                        decimals, curve, "");
        parameter->setHostListed(true);
        if (!choices.empty()) parameter->setChoices(choices);
        parameters[id] = parameter;
        // Remembered so that formatValue asks the unit for text only where the unit said it can
        // provide it.
        if (info.flags & kAudioUnitParameterFlag_ValuesHaveStrings) idsWithValueStrings.insert(id);
        const AudioUnitParameter auParameter{audioUnit, auId, scope, element};
        // Keyed by scope, element and id: units reuse ids across scopes and elements.
        parameterByAUId.emplace(ParameterKey{scope, element, auId}, id);
        // The reverse of the map above: parameterChanged and formatValue go from module id to unit
        // parameter here, while moduleIdOf goes the other way for incoming events.
        auParameterById[id] = auParameter;
        // Subscribes to this one parameter with the module as the listening object, which is how
        // eventListenerProc gets its module back. The removal in onPropertyChanged must use the
        // same object and the same parameter address.
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        event.mArgument.mParameter = auParameter;
        AUEventListenerAddEventType(eventListener, this, &event);
        // Must come before the pool step below, which tests isListed.
        if (hiddenName(name)) parameter->setListed(false);
        if (registerWithPool && parameter->isListed())
            if (ParameterPool* pool = ParameterPool::existingInstance(); pool != nullptr && pool->isSourceRegistered(this))
                pool->addParameter(parameter);
        // Restores links saved when the previous parameter with this id was removed. It runs after
        // the new parameter is in parameters and, where applicable, in the pool, because this
        // parameter is itself looked up by id as one end of the link.
        if (auto saved = savedLinks.find(id); saved != savedLinks.end()) {
            for (const LinkRecord& link : saved->second) {
                // Links were saved as module UIDs and parameter ids because the old Parameter
                // objects are deleted by now, so both ends have to be looked up afresh. An end
                // that cannot be found costs only that link; the loop goes on.
                Dorvel* source = Dorvel::findByUID(link.sourceUID);
                Dorvel* target = Dorvel::findByUID(link.targetUID);
                if (source == nullptr || target == nullptr) {
                    logError() << "failed attempt to relinked parameters on AU parameter list change, dorvel src or tgt is 0";
                    continue;
                }
                Parameter* from = source->getParameter(link.sourceId);
                Parameter* to = target->getParameter(link.targetId);
                if (from == nullptr || to == nullptr) {
                    logError() << "failed attempt to relinked parameters on AU parameter list change, parameter src or tgt is 0";
                    continue;
                }
                ParameterPool* pool = ParameterPool::instance();
                if (!pool->linkParameters(from, to, nullptr, true))
                    logError() << "failed attempt to relinked parameters on AU parameter list change, linkParameters failed";
            }
            savedLinks.erase(saved);
        }
        ++nextParameterId;
    }
}

bool DorvelAU::findAUParameter(int32_t id, AudioUnitParameter& out) const {
    auto found = auParameterById.find(id);
    // On failure out keeps its old content, so callers test the result before using it.
    if (found == auParameterById.end()) return false;
    out = found->second;
    return true;
}

int32_t DorvelAU::moduleIdOf(AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterID id) const {
    auto found = parameterByAUId.find(ParameterKey{scope, element, id});
    // -1 means unknown. Ids given to the unit's parameters start at 0, so callers can test for a
    // negative result.
    return found == parameterByAUId.end() ? -1 : found->second;
}

// Handles changes made on the module side. Ids from 0 up belong to the hosted unit and are
// forwarded to it; negative ids are the module's own controls and are handled in the switch.
void DorvelAU::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id >= 0) {
        AudioUnitParameter auParameter{};
        if (parameter == nullptr || !findAUParameter(id, auParameter)) return;
        double value = 0.0;
        parameter->getValue(value);
        // The module's own registration is the sender: its change does not come back to it.
        AUParameterSet(eventListener, this, &auParameter, static_cast<float>(value), 0);
        // Cleared on both routes by which a value changes, here and in onParameterValue.
        keepStoredClassInfo = false;
        return;
    }
    if (isSpeechUnit() && (id == -1 || (id <= idVoice && id >= idWordMode))) speechParameterChanged(id, parameter);
    switch (id) {
    case idSendNotesOff:
    case -1: {
        bool on = true;
        // The setting is read from the parameter itself, not from the argument, because id -1 also
        // arrives here and need not come with this parameter. If it does not exist, the value
        // stays true.
        if (Parameter* p = getParameter(idSendNotesOff)) p->getValue(on);
        sendNotesOff.store(on, std::memory_order_relaxed);
        if (!on) logInfo() << getName() << " explicitely won't send all notes off";
        break;
    }
    case idMode: {
        int32_t newMode = 0;
        if (parameter != nullptr) parameter->getValue(newMode);
        // Going to mute or bypass only raises a flag. process() consumes it at the next block, so
        // the MIDI messages leave from the audio thread, ahead of that block's events.
        if ((newMode == static_cast<int32_t>(modeMute) || newMode == static_cast<int32_t>(modeBypass)) &&
            sendNotesOff.load(std::memory_order_relaxed))
            notesOff.store(true, std::memory_order_relaxed);
        break;
    }
    case idPresetNumber: selectPreset(parameter); break;
    default: break;
    }
}

void DorvelAU::eventListenerProc(void*, void* object, const AudioUnitEvent* event, uint64_t, float value) {
    // This is the object passed when the events were registered, that is, the module.
    auto* module = static_cast<DorvelAU*>(object);
    if (module == nullptr || event == nullptr) return;
    if (event->mEventType == kAudioUnitEvent_PropertyChange) {
        const AudioUnitProperty& property = event->mArgument.mProperty;
        module->onPropertyChanged(property.mPropertyID, property.mScope, property.mElement);
    } else if (event->mEventType == kAudioUnitEvent_ParameterValueChange) {
        module->onParameterValue(event->mArgument.mParameter, value);
    }
}

// Handles changes made on the unit's side, such as in its own editor: it finds the module
// parameter, stores the value and informs the module's listeners. It does not call AUParameterSet,
// since the unit already has the value.
void DorvelAU::onParameterValue(const AudioUnitParameter& auParameter, float value) {
    const int32_t id = moduleIdOf(auParameter.mScope, auParameter.mElement, auParameter.mParameterID);
    if (id < 0) {
        logError() << getName() << " NOT FOUND!!!! paramId: " << auParameter.mParameterID;
        return;
    }
    Parameter* parameter = getParameter(id);
    if (parameter == nullptr) return;
    parameter->setValue(static_cast<double>(value));
    keepStoredClassInfo = false;
    fireParameterUpdate(parameter, false);
    if (parameterUpdateCallback != nullptr) parameterUpdateCallback->parameterEdited(parameter);
}

void DorvelAU::onPropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    switch (id) {
    case kAudioUnitProperty_ParameterList: {
        logInfo() << getName() << " kAudioUnitProperty_ParameterList has changed for " << scope << "," << element;
        // 0xFFFFFFFF is -1 in the unsigned element type. It has to become 0 before the comparison
        // below, because the map keys hold real element numbers and none would match.
        if (element == 0xFFFFFFFFu) {
            logInfo() << getName() << "received -1, let's say it's 0?";
            element = 0;
        }
        // Removes only the parameters of the changed scope and element. The iterator advances
        // either by ++it or through the result of erase, never both.
        for (auto it = parameterByAUId.begin(); it != parameterByAUId.end();) {
            const auto& [key, moduleId] = *it;
            if (std::get<0>(key) != scope || std::get<1>(key) != element) {
                ++it;
                continue;
            }
            // Must happen while auParameterById still holds the entry, because the unsubscription
            // needs the full unit address.
            AudioUnitEvent event{};
            event.mEventType = kAudioUnitEvent_ParameterValueChange;
            event.mArgument.mParameter = auParameterById[moduleId];
            AUEventListenerRemoveEventType(eventListener, this, &event);
            if (Parameter* parameter = getParameter(moduleId)) {
                // Links are collected before removeParameter and delete, since afterwards neither
                // the pool nor the pointers can supply the ids at both ends.
                std::vector<ParameterLink> links;
                ParameterPool* pool = ParameterPool::existingInstance();
                if (pool != nullptr) pool->getLinks(parameter, links);
                for (const ParameterLink& link : links) {
                    Dorvel* from = link.first != nullptr ? link.first->getModule() : nullptr;
                    Dorvel* to = link.second != nullptr ? link.second->getModule() : nullptr;
                    if (from == nullptr || to == nullptr) continue;
                    savedLinks[moduleId].push_back({from->getUID(), link.first->getId(), to->getUID(), link.second->getId()});
                }
                if (pool != nullptr) pool->removeParameter(parameter);
                parameters.erase(moduleId);
                delete parameter;
            }
            idsWithValueStrings.erase(moduleId);
            auParameterById.erase(moduleId);
            // Has to be the last step: moduleId is a reference into this map node, and the
            // erasures above still read it.
            it = parameterByAUId.erase(it);
        }
        // Restarting at 0 gives a rebuilt list the same numbers as before, so a link saved under
        // id 5 is found again by the sixth parameter. When other scopes have parameters too,
        // counting continues so that new ids do not collide with theirs.
        if (!hasParametersOnOtherScopes) nextParameterId = 0;
        rebuildParameters(scope, element, true);
        // Drops entries that no rebuilt parameter claimed, for instance when the new list is
        // shorter, so that they cannot attach to an unrelated parameter at a later change.
        savedLinks.clear();
        break;
    }
    case kAudioUnitProperty_ParameterInfo: {
        logInfo() << getName() << " kAudioUnitProperty_ParameterInfo has changed for " << scope << "," << element;
        // For this property and the value strings below, the event's element field holds the
        // parameter id, so the lookup uses element 0.
        const int32_t moduleId = moduleIdOf(scope, 0, element);
        Parameter* parameter = moduleId >= 0 ? getParameter(moduleId) : nullptr;
        if (parameter == nullptr) break;
        AudioUnitParameterInfo info{};
        uint32_t size = sizeof(info);
        if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ParameterInfo, scope, element, &info, &size) != noErr)
            break;
        std::string name;
        if (info.flags & kAudioUnitParameterFlag_HasCFNameString) {
            if (!asciiText(info.cfNameString, 1023, name)) name = " ";
            if (info.flags & kAudioUnitParameterFlag_CFNameRelease) plistRelease(info.cfNameString);
        } else {
            name.assign(info.name, strnlen(info.name, sizeof(info.name)));
        }
        parameter->setName(name);
        parameter->setHardMin(info.minValue);
        parameter->setHardMax(info.maxValue);
        break;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
        logInfo() << getName() << " kAudioUnitProperty_ParameterValueStrings has changed for " << scope << "," << element;
        const int32_t moduleId = moduleIdOf(scope, 0, element);
        Parameter* parameter = moduleId >= 0 ? getParameter(moduleId) : nullptr;
        std::vector<std::string> choices;
        // The new strings are fetched before the old choices are cleared, so a failed query leaves
        // the parameter as it was.
        if (parameter == nullptr || !valueStrings(audioUnit, scope, element, choices)) break;
        parameter->clearChoices();
        parameter->setChoices(choices);
        break;
    }
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime: {
        double seconds = 0.0;
        uint32_t size = 8;
        if (AudioUnitGetProperty(audioUnit, id, kAudioUnitScope_Global, 0, &seconds, &size) != noErr) break;
        // The unit reports seconds and the module keeps samples: 0.01 s at 48000 Hz becomes 480.
        // The latency figure is what process() writes to the output after the audio channels.
        const double samples = seconds * (dspInfo != nullptr ? dspInfo->sampleRate : 44100.0);
        if (id == kAudioUnitProperty_Latency) {
            latencySamples = samples;
            logInfo() << getName() << " global latency changed to: " << samples << " samples";
        } else {
            tailSamples = samples;
            logInfo() << getName() << " tail changed to: " << samples << " samples";
        }
        break;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: presetChangedByUnit(id); break;
    default: break;
    }
}

void DorvelAU::formatValue(Parameter* parameter, std::string& text) {
    AudioUnitParameter auParameter{};
    if (parameter != nullptr && idsWithValueStrings.count(parameter->getId()) != 0 &&
        findAUParameter(parameter->getId(), auParameter)) {
        // A null value pointer asks the unit to translate the parameter's current value, so the
        // text follows the unit's state and not a number passed in.
        AudioUnitParameterStringFromValue request{auParameter.mParameterID, nullptr, nullptr};
        uint32_t size = sizeof(request);
        std::string answer;
        const bool found = AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ParameterStringFromValue,
                                                auParameter.mScope, auParameter.mElement, &request, &size) == noErr &&
                           asciiText(request.outString, 255, answer);
        // Released on both outcomes, since the unit may have supplied a string that asciiText then
        // rejected. The answer is a copy by now.
        plistRelease(request.outString);
        if (found) {
            text = answer;
            return;
        }
    }
    Dorvel::formatValue(parameter, text);
}

void DorvelAU::announceAnyParameter() {
    AudioUnitParameter any{audioUnit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    // With no listener and no object given as sender, no registration is left out of this notice.
    AUParameterListenerNotify(nullptr, nullptr, &any);
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        // kAUParameterListener_AnyParameter tells listeners that any value may have changed, so
        // they refresh everything. Event listeners are notified separately for each of these
        // scopes.
        event.mArgument.mParameter = {audioUnit, kAUParameterListener_AnyParameter, scope, 0};
        AUEventListenerNotify(eventListener, this, &event);
    }
}

}  // namespace quorel
