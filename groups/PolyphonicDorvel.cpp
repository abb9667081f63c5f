// The polyphonic container: construction on a group, the copies of voice 0 and their links,
// the container operations of the editor's polyphony commands, block rendering, and the relay of
// everything else to voice 0.

#include "groups/PolyphonicDorvel.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ProgressReport.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/VirtualParameter.h"
#include "engine/FileSystem.h"
#include "persistence/Selection.h"

namespace quorel {

namespace {

// The standard parameters that stay the container's own.
bool ownId(int32_t id) {
    return id == Dorvel::idOpenUI || id == Dorvel::idUseFades || id == Dorvel::idMutate ||
           id == Dorvel::idRandomize || id == Dorvel::idMode;
}

bool ownIdWithoutFades(int32_t id) { return id != Dorvel::idUseFades && ownId(id); }

bool ownParameter(const Parameter* parameter) { return parameter && ownIdWithoutFades(parameter->getId()); }

void dropOwned(std::vector<Parameter*>& list, const ParameterSource* owner, std::initializer_list<int32_t> ids) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](Parameter* parameter) {
                                  return parameter != nullptr && parameter->getOwner() == owner &&
                                         std::find(ids.begin(), ids.end(), parameter->getId()) != ids.end();
                              }),
               list.end());
}

void collectModules(const DorvelGroup& group, std::vector<Dorvel*>& out) {
    for (const auto& entry : group.getMembers()) {
        out.push_back(entry.second);
        if (auto* inner = dynamic_cast<DorvelGroup*>(entry.second)) collectModules(*inner, out);
    }
}

struct KeptLink {
    std::string leaderOwner;
    int32_t leaderId;
    std::string followerOwner;
    int32_t followerId;
    bool operator==(const KeptLink&) const = default;
};

// The links the group's parameters, and those of every module inside it, take part in.
std::vector<KeptLink> linksOf(DorvelGroup& group) {
    std::vector<KeptLink> kept;
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return kept;
    std::vector<Dorvel*> modules{&group};
    collectModules(group, modules);
    for (Dorvel* module : modules) {
        std::vector<ParameterLink> pairs;
        pool->findLinks(module, pairs);
        for (const auto& [leader, follower] : pairs) {
            if (!leader || !follower || !leader->getOwner() || !follower->getOwner()) continue;
            KeptLink link{leader->getOwner()->getSourceUID(), leader->getId(), follower->getOwner()->getSourceUID(),
                          follower->getId()};
            if (std::find(kept.begin(), kept.end(), link) == kept.end()) kept.push_back(link);
        }
    }
    return kept;
}

// The voice template: voice 0 as a selection document, through a file of the temporary folder
// (in memory when there is none).
std::string writeTemplate(DorvelGroup& voice) {
    SelectionSerializer writer;
    const std::string folder = getTempFolder();
    if (folder.empty()) {
        std::ostringstream out;
        writer.saveGroupSelection(voice, out, true);
        return out.str();
    }
    std::string path = folder + "/polyXXXXXX";
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0) {
        logError() << "PolyphonicDorvel: no temporary file in " << folder << ": " << std::strerror(errno);
        std::ostringstream out;
        writer.saveGroupSelection(voice, out, true);
        return out.str();
    }
    close(descriptor);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        writer.saveGroupSelection(voice, out, true);
        out.flush();
    }
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return text;
}

// "Creating voice %zu of %zu" as translated, with the two numbers put in.
std::string creatingVoiceText(size_t voice, size_t count) {
    std::string text = translate("Creating voice %zu of %zu");
    for (size_t number : {voice, count}) {
        const size_t at = text.find("%zu");
        if (at == std::string::npos) break;
        text.replace(at, 3, std::to_string(number));
    }
    return text;
}

const char* const protectionWords[] = {"none", "all", "lowest", "highest"};
const char* const priorityWords[] = {"arbitrary", "quietest", "closest", "oldest", "newest"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, copies, destruction

PolyphonicDorvel::PolyphonicDorvel(DorvelContext* instance, DorvelGroup* group, uint64_t polyphony) {
    allocator.polyphony = polyphony;
    keepOpenUIParameter = true;
    setContext(instance);
    typeId = polyphonicTypeId;
    if (group == nullptr) {
        logError() << "PolyphonicDorvel: no group to polyphonise";
        usable = false;
        return;
    }

    const std::vector<KeptLink> kept = linksOf(*group);
    ParameterPool* pool = ParameterPool::instance();
    if (pool) pool->unregisterDorvel(group, false, true, false);

    typeName = group->getTypeName();
    for (int32_t direction : {portInput, portOutput}) {
        const bool output = direction == portOutput;
        for (const ChannelInfo& port : group->getPorts(direction)) {
            switch (port.kind) {
                case portSample: ++(output ? numSampleOut : numSampleIn); break;
                case portMIDI: ++(output ? numMidiOut : numMidiIn); break;
                case portDiscrete: ++(output ? numDiscreteOut : numDiscreteIn); break;
                case portMagnitude: ++(output ? numMagOut : numMagIn); break;
                case portFrequency: ++(output ? numFreqOut : numFreqIn); break;
                default: break;
            }
        }
    }
    uiKind = group->getUIKind();
    placements = group->getPlacements();
    voices.push_back(group);
    group->setPolyphonicWrapper(true, uid);
    group->setAdapter(true, uid);

    if (numSampleOut > 1) {
        --numSampleOut;
    } else {
        // Without an activity output no voice could ever be told silent again.
        logError() << "Group to polyphonise is wrong!";
        showMessage(translate("This group cannot be made polyphonic: it needs at least two audio outputs, the last "
                              "one telling when a voice has finished sounding."),
                    MessageError);
        usable = false;
    }

    if (pool) {
        for (const KeptLink& link : kept) {
            Dorvel* leader = findByUID(link.leaderOwner);
            Dorvel* follower = findByUID(link.followerOwner);
            Parameter* from = link.leaderOwner == group->getUID() ? getParameter(link.leaderId)
                              : leader ? leader->getParameter(link.leaderId) : nullptr;
            Parameter* to = link.followerOwner == group->getUID() ? getParameter(link.followerId)
                            : follower ? follower->getParameter(link.followerId) : nullptr;
            if (from && to) pool->linkParameters(from, to, nullptr, true);
        }
    }
    // Cloning a large group takes long enough for an open editor to look frozen.
    std::unique_ptr<ProgressReport> progress;
    if (usable && polyphony > 0 && instance != nullptr && instance->showsEditor())
        progress = openProgress({.title = "Polyphonize",
                                 .message = creatingVoiceText(0, polyphony),
                                 .maximum = static_cast<int>(polyphony),
                                 .applicationModal = true});
    if (usable && polyphony > 0 && !createVoices(polyphony, progress.get())) {
        usable = false;
        allocator.polyphony = 0;
    }
}

bool PolyphonicDorvel::createVoices(size_t count, ProgressReport* progress) {
    DorvelGroup* zero = voiceZero();
    if (zero == nullptr || count == 0) return true;
    const std::string text = writeTemplate(*zero);
    DSPInfo* settings = dspInfo != nullptr ? dspInfo : zero->getDSPInfo();
    std::vector<DorvelGroup*> made;
    for (size_t i = 1; i <= count; ++i) {
        if (progress != nullptr) progress->update(static_cast<int>(i), creatingVoiceText(i, count));
        DorvelGroup holder(nullptr);
        holder.init(getContext(), settings);
        Dorvel* last = nullptr;
        SelectionSerializer reader;
        if (!text.empty()) reader.loadSelection(text, holder, getContext(), nullptr, true, &last, true);
        Dorvel* taken = last != nullptr ? holder.removeDorvel(last->getUID(), false, false) : nullptr;
        auto* copy = dynamic_cast<DorvelGroup*>(taken);
        if (copy == nullptr) {
            delete taken;
            // An empty template (or one the reader refused) gives no voice at all, never a voice
            // without its modules.
            logError() << "PolyphonicDorvel: voice " << i << " of " << getName() << " could not be made";
            showMessage(translate("Unable to create the voices of the polyphonic group") + ": " + getName(),
                        MessageError);
            for (DorvelGroup* voice : made) {
                voices.erase(std::find(voices.begin(), voices.end(), voice));
                delete voice;
            }
            return false;
        }
        copy->setSinksBypassed();
        copy->setParentGroup(getParentGroup());
        voices.push_back(copy);
        made.push_back(copy);
    }

    std::vector<Parameter*> gathered;
    zero->collectParameters(gathered);
    std::vector<Parameter*> host;
    zero->collectParametersForHost(host);
    for (Parameter* parameter : host)
        if (parameter && parameter->getId() >= 0 && std::find(gathered.begin(), gathered.end(), parameter) == gathered.end())
            gathered.push_back(parameter);
    for (DorvelGroup* copy : made) {
        for (Parameter* parameter : gathered) {
            if (parameter == nullptr || parameter->getOwner() == nullptr) continue;
            const int32_t id = parameter->getId();
            if (id == idOpenUI || id == idPresetNumber || id == idMutate || id == idRandomize) continue;
            Parameter* theirs = copy->getParameter(id);
            if (theirs == nullptr) continue;
            if (parameter->getType() == Parameter::typeText) {
                std::string value;
                parameter->getValueText(value);
                theirs->setValue(value);
            } else {
                double value = 0.0;
                parameter->getValue(value);
                theirs->setValue(value);
            }
            parameter->getOwner()->addLinkTarget(id, theirs);
        }
    }
    return true;
}

void PolyphonicDorvel::removeLastVoice(DorvelGroup* reference) {
    if (voices.empty()) return;
    DorvelGroup* last = voices.back();
    if (last != reference && reference != nullptr) {
        std::vector<Parameter*> gathered;
        reference->collectParameters(gathered);
        for (Parameter* parameter : gathered) {
            if (parameter == nullptr || parameter->getOwner() == nullptr) continue;
            if (Parameter* theirs = last->getParameter(parameter->getId()))
                parameter->getOwner()->removeLinkTarget(parameter->getId(), theirs);
        }
    }
    voices.pop_back();
    delete last;
}

PolyphonicDorvel::~PolyphonicDorvel() {
    DorvelGroup* first = voiceZero();
    while (!voices.empty()) removeLastVoice(voices.size() > 1 ? first : nullptr);
    freeVoiceRecords();
}

bool PolyphonicDorvel::init(DorvelContext* instance, DSPInfo* settings) {
    setContext(instance);
    dspInfo = settings;
    resetVoices();
    if (!createChannels()) {
        logError() << "PolyphonicDorvel::init: no ports for " << getName();
        return false;
    }
    copyPortNames();
    return true;
}

void PolyphonicDorvel::copyPortNames() {
    DorvelGroup* zero = voiceZero();
    if (zero == nullptr) return;
    for (int32_t direction : {portInput, portOutput}) {
        std::vector<ChannelInfo>& own = direction == portOutput ? outputPorts : inputPorts;
        const std::vector<ChannelInfo>& theirs = zero->getPorts(direction);
        for (ChannelInfo& port : own) {
            for (const ChannelInfo& other : theirs) {
                if (other.kind == port.kind && other.indexInKind == port.indexInKind) {
                    port.name = other.name;
                    break;
                }
            }
        }
    }
}

void PolyphonicDorvel::resetVoices() {
    // An unusable container keeps no records: it renders nothing and reads no activity output.
    if (!usable) {
        freeVoiceRecords();
        return;
    }
    allocator.reset(voices.size());
}

void PolyphonicDorvel::freeVoiceRecords() { allocator.clear(); }

bool PolyphonicDorvel::setPolyphony(uint64_t polyphony) {
    if (!usable || voices.empty()) return false;
    if (!mutex.lock()) {
        logError() << "PolyphonicDorvel::setPolyphony: lock failed; " << getName() << " keeps its voices";
        return false;
    }
    bool done = true;
    DorvelGroup* zero = voiceZero();
    while (voices.size() - 1 > polyphony) removeLastVoice(zero);
    if (voices.size() - 1 < polyphony) done = createVoices(polyphony - (voices.size() - 1));
    allocator.polyphony = voices.size() - 1;
    resetVoices();
    mutex.unlock();
    return done;
}

DorvelGroup* PolyphonicDorvel::unpolyphonize() {
    if (voices.empty()) return nullptr;
    DorvelGroup* zero = voices.front();
    voices.erase(voices.begin());
    while (!voices.empty()) removeLastVoice(zero);
    allocator.polyphony = 0;
    zero->setPolyphonicWrapper(false, "");
    zero->setAdapter(false, "");
    freeVoiceRecords();
    return zero;
}

// ---------------------------------------------------------------------------------------------
// Block processing (audio thread: no allocation, no blocking lock, no logging)

void PolyphonicDorvel::voiceStarted(int32_t voice) {
    if (static_cast<size_t>(voice) < voices.size()) voices[voice]->setSinksProcessing();
}

void PolyphonicDorvel::silenceSampleOutputs() {
    for (double* out : m_sampleOut) std::memset(out, 0, portBlockSize * sizeof(double));
}

template <typename Event>
static void appendWithinRoom(std::vector<Event>& to, const std::vector<Event>& from) {
    const size_t room = to.capacity() - to.size();
    const size_t count = std::min(room, from.size());
    to.insert(to.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
}

void PolyphonicDorvel::renderVoice(size_t k) {
    DorvelGroup& voice = *voices[k];
    GroupConnector* output = voice.getOutputConnector();
    if (output == nullptr) return;
    VoiceRecord& record = allocator.record(k);
    if (GroupConnector* input = voice.getInputConnector()) {
        // Only the first MIDI input carries the voice's own list; no spectral frames are handed
        // over (the connector reads zeros there).
        ConnectorFeed feed;
        feed.cycle = currentCycle;
        feed.samples = sampleInputs.data();
        feed.sampleCount = static_cast<uint32_t>(sampleInputs.size());
        feed.blockLength = portBlockSize;
        feed.midi = &record.events;
        feed.midiCount = numMidiIn > 0 ? 1 : 0;
        feed.discrete = discreteInputs.data();
        feed.discreteCount = static_cast<uint32_t>(discreteInputs.size());
        input->handOverInputs(feed);
    }
    output->processAsSink(currentCycle, false);

    const uint32_t length = std::min(portBlockSize, output->portBlockSize);
    const uint32_t mixed = std::min<uint32_t>(numSampleOut, static_cast<uint32_t>(output->sampleInputs.size()));
    for (uint32_t i = 0; i < mixed; ++i) {
        const double* from = output->sampleInputs[i];
        double* to = m_sampleOut[i];
        if (from == nullptr) continue;
        for (uint32_t s = 0; s < length; ++s) to[s] += from[s];
    }
    const size_t midi = std::min(midiOutputs.size(), output->midiInputs.size());
    for (size_t i = 0; i < midi; ++i) appendWithinRoom(midiOutputs[i], output->midiInputs[i]);
    const size_t discrete = std::min(discreteOutputs.size(), output->discreteInputs.size());
    for (size_t i = 0; i < discrete; ++i) appendWithinRoom(discreteOutputs[i], output->discreteInputs[i]);

    if (record.state == VoiceAllocator::stateReleased && numSampleOut < output->sampleInputs.size() && length > 0) {
        const double* activity = output->sampleInputs[numSampleOut];
        const double last = activity != nullptr ? activity[length - 1] : 0.0;
        if (last == 0.0 || std::isnan(last)) {
            allocator.freeVoice(static_cast<int32_t>(k));
            voice.setSinksBypassed();
        }
    }
    output->resetInputEvents();
}

void PolyphonicDorvel::process() {
    if (!allocator.hasRecords()) return;
    if (!mutex.tryLock()) {
        silenceSampleOutputs();
        return;
    }
    allocator.beginBlock();
    if (!midiInputs.empty()) {
        const float nyquist = dspInfo != nullptr ? static_cast<float>(dspInfo->sampleRate * 0.5) : 0.0f;
        for (const MIDIEvent& event : midiInputs[0]) allocator.route(event, currentCycle, nyquist, *this);
    }
    silenceSampleOutputs();
    for (auto& list : midiOutputs) list.clear();
    for (auto& list : discreteOutputs) list.clear();
    const size_t count = std::min(allocator.getSlotCount(), voices.size());
    const bool mono = allocator.monoRetrigger();
    for (size_t k = 0; k < count; ++k) {
        if (mono && k == 1) continue;
        if (allocator.record(k).state == VoiceAllocator::stateFree) continue;
        renderVoice(k);
    }
    mutex.unlock();
}

// ---------------------------------------------------------------------------------------------
// Settings words

const char* PolyphonicDorvel::protectionWord(int32_t value) {
    return value >= 0 && value < 4 ? protectionWords[value] : protectionWords[0];
}

const char* PolyphonicDorvel::priorityWord(int32_t value) {
    return value >= 0 && value < 5 ? priorityWords[value] : priorityWords[0];
}

int32_t PolyphonicDorvel::protectionFromWord(const char* word) {
    if (word == nullptr) return 0;
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(word, protectionWords[i]) == 0) return i;
    return 0;
}

int32_t PolyphonicDorvel::priorityFromWord(const char* word) {
    if (word == nullptr) return 0;
    for (int32_t i = 0; i < 5; ++i)
        if (std::strcmp(word, priorityWords[i]) == 0) return i;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Operations relayed to voice 0 (or to every voice)

void PolyphonicDorvel::setParentGroup(DorvelGroup* parent) {
    Dorvel::setParentGroup(parent);
    for (DorvelGroup* voice : voices) voice->setParentGroup(parent);
}

void PolyphonicDorvel::setName(const std::string& newName) {
    Dorvel::setName(newName);
    if (DorvelGroup* zero = voiceZero()) zero->setName(newName);
}

void PolyphonicDorvel::applyName(const std::string& newName) {
    Dorvel::applyName(newName);
    if (DorvelGroup* zero = voiceZero()) zero->applyName(newName);
}

void PolyphonicDorvel::setUID(const std::string& newUID) {
    Dorvel::setUID(newUID);
    if (DorvelGroup* zero = voiceZero()) {
        zero->setPolyphonicWrapper(true, newUID);
        zero->setAdapter(true, newUID);
    }
}

std::string PolyphonicDorvel::getName() const {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getName() : Dorvel::getName();
}

WindowPlacement PolyphonicDorvel::getPlacement(size_t index) const {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getPlacement(index) : Dorvel::getPlacement(index);
}

void PolyphonicDorvel::setPlacement(const WindowPlacement& placement, size_t index) {
    if (DorvelGroup* zero = voiceZero())
        zero->setPlacement(placement, index);
    else
        Dorvel::setPlacement(placement, index);
}

void PolyphonicDorvel::addPlacement(const WindowPlacement& placement) {
    if (DorvelGroup* zero = voiceZero())
        zero->addPlacement(placement);
    else
        Dorvel::addPlacement(placement);
}

const std::vector<WindowPlacement>& PolyphonicDorvel::getPlacements() const {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getPlacements() : Dorvel::getPlacements();
}

void PolyphonicDorvel::setPlacements(const std::vector<WindowPlacement>& list) {
    if (DorvelGroup* zero = voiceZero())
        zero->setPlacements(list);
    else
        Dorvel::setPlacements(list);
}

int32_t PolyphonicDorvel::getUIKind() const {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getUIKind() : Dorvel::getUIKind();
}

void PolyphonicDorvel::setWindowPosition(const WindowPlacement& placement) {
    if (DorvelGroup* zero = voiceZero())
        zero->setWindowPosition(placement);
    else
        Dorvel::setWindowPosition(placement);
}

WindowPlacement PolyphonicDorvel::getWindowPosition() const {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getWindowPosition() : Dorvel::getWindowPosition();
}

// The group's own hooks run the module rule on the group and then on every member.
void PolyphonicDorvel::prepareSave() {
    if (DorvelGroup* zero = voiceZero()) zero->prepareSave();
}

void PolyphonicDorvel::completeLoad() {
    if (DorvelGroup* zero = voiceZero()) zero->completeLoad();
}

void PolyphonicDorvel::start() {
    for (DorvelGroup* voice : voices)
        for (const auto& entry : voice->getMembers()) entry.second->start();
}

void PolyphonicDorvel::stop() {
    clearChannels(true, portAllKinds);
    for (DorvelGroup* voice : voices) {
        voice->clearChannels(true, portAllKinds);
        for (const auto& entry : voice->getMembers()) entry.second->stop();
    }
}

void PolyphonicDorvel::setMode(uint32_t newMode, bool notify) {
    Dorvel::setMode(newMode, notify);
    if (DorvelGroup* zero = voiceZero()) zero->setMode(newMode, false);
}

void PolyphonicDorvel::setOffline() {
    for (DorvelGroup* voice : voices) {
        for (const auto& entry : voice->getMembers()) entry.second->setOffline();
        if (voice->getInputConnector()) voice->getInputConnector()->setOffline();
        if (voice->getOutputConnector()) voice->getOutputConnector()->setOffline();
    }
}

bool PolyphonicDorvel::setDSPInfo(DSPInfo* settings) {
    if (!Dorvel::setDSPInfo(settings)) return false;
    copyPortNames();
    for (DorvelGroup* voice : voices)
        if (!voice->setDSPInfo(settings)) return false;
    return true;
}

DorvelGUI* PolyphonicDorvel::getWindowGUI() {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getWindowGUI() : Dorvel::getWindowGUI();
}

void PolyphonicDorvel::openUI(wxWindow* parent) {
    if (DorvelGroup* zero = voiceZero()) zero->openUI(parent);
}

void PolyphonicDorvel::hideUI() {
    if (DorvelGroup* zero = voiceZero()) zero->hideUI();
}

void PolyphonicDorvel::closeUI() {
    if (DorvelGroup* zero = voiceZero()) zero->closeUI();
}

bool PolyphonicDorvel::hasFlags(uint32_t mask) {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->hasFlags(mask) : Dorvel::hasFlags(mask);
}

void PolyphonicDorvel::setAttribute(const std::string& name, const std::string& value) {
    if (DorvelGroup* zero = voiceZero())
        zero->setAttribute(name, value);
    else
        Dorvel::setAttribute(name, value);
}

std::string PolyphonicDorvel::getAttribute(const std::string& name) {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getAttribute(name) : Dorvel::getAttribute(name);
}

bool PolyphonicDorvel::hasAttribute(const std::string& name) const {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->hasAttribute(name) : Dorvel::hasAttribute(name);
}

void PolyphonicDorvel::getAttributeNames(std::vector<std::string>& names) const {
    if (DorvelGroup* zero = voiceZero())
        zero->getAttributeNames(names);
    else
        Dorvel::getAttributeNames(names);
}

// ---------------------------------------------------------------------------------------------
// Parameters: "Mode", "Use fades", "Randomize", "Mutate" and "Open UI" are the container's own;
// everything else (exposed parameters, presets, the preset number) is voice 0's.

void PolyphonicDorvel::markOwnParameter(int32_t id) {
    if (window != nullptr) window->markParameterChanged(id);
}

bool PolyphonicDorvel::setParameter(int32_t id, const std::string& text) {
    DorvelGroup* zero = voiceZero();
    if (ownId(id) || zero == nullptr) {
        if (ParameterSource::getParameter(id) == nullptr) return false;
        Dorvel::setParameter(id, text);
        markOwnParameter(id);
        return true;
    }
    return zero->setParameter(id, text);
}

#define POLY_RELAY_SETTER(call, ...)                                         \
    DorvelGroup* zero = voiceZero();                                          \
    if (parameter != nullptr && (ownId(parameter->getId()) || zero == nullptr)) { \
        Dorvel::call(parameter, __VA_ARGS__);                                 \
        markOwnParameter(parameter->getId());                                 \
        return true;                                                          \
    }                                                                         \
    return zero != nullptr && zero->call(parameter, __VA_ARGS__);

bool PolyphonicDorvel::setParameterValue(Parameter* parameter, float value) { POLY_RELAY_SETTER(setParameterValue, value) }
bool PolyphonicDorvel::setParameterValue(Parameter* parameter, int32_t value) { POLY_RELAY_SETTER(setParameterValue, value) }
bool PolyphonicDorvel::setParameterValue(Parameter* parameter, const std::string& value) {
    POLY_RELAY_SETTER(setParameterValue, value)
}
bool PolyphonicDorvel::setParameterValue(Parameter* parameter, bool value) { POLY_RELAY_SETTER(setParameterValue, value) }
bool PolyphonicDorvel::setParameterFrom(Parameter* parameter, Parameter* from) { POLY_RELAY_SETTER(setParameterFrom, from) }
bool PolyphonicDorvel::setParameterValue(Parameter* parameter, double value) { POLY_RELAY_SETTER(setParameterValue, value) }
bool PolyphonicDorvel::setParameterIncremented(Parameter* parameter, int32_t steps, double value) {
    POLY_RELAY_SETTER(setParameterIncremented, steps, value)
}
bool PolyphonicDorvel::setParameterDecremented(Parameter* parameter, int32_t steps, double value) {
    POLY_RELAY_SETTER(setParameterDecremented, steps, value)
}
#undef POLY_RELAY_SETTER

void PolyphonicDorvel::setParameterEditable(Parameter* parameter, bool flag) {
    DorvelGroup* zero = voiceZero();
    if (ownParameter(parameter) || zero == nullptr) {
        Dorvel::setParameterEditable(parameter, flag);
        if (parameter) markOwnParameter(parameter->getId());
    } else if (parameter != nullptr) {
        zero->setParameterEditable(parameter, flag);
    }
}

void PolyphonicDorvel::parameterChoicesChanged(Parameter* parameter) {
    if (DorvelGroup* zero = voiceZero())
        zero->parameterChoicesChanged(parameter);
    else
        Dorvel::parameterChoicesChanged(parameter);
}

void PolyphonicDorvel::randomize() {
    if (DorvelGroup* zero = voiceZero()) zero->randomize();
}

void PolyphonicDorvel::mutate() {
    if (DorvelGroup* zero = voiceZero()) zero->mutate();
}

Parameter* PolyphonicDorvel::getParameter(int32_t id) {
    DorvelGroup* zero = voiceZero();
    if (ownId(id) || zero == nullptr) return ParameterSource::getParameter(id);
    return zero->getParameter(id);
}

void PolyphonicDorvel::addLinkTarget(int32_t id, Parameter* target) {
    DorvelGroup* zero = voiceZero();
    if (ownIdWithoutFades(id) || zero == nullptr)
        ParameterSource::addLinkTarget(id, target);
    else
        zero->addLinkTarget(id, target);
}

void PolyphonicDorvel::removeLinkTarget(int32_t id, Parameter* target) {
    DorvelGroup* zero = voiceZero();
    if (ownIdWithoutFades(id) || zero == nullptr)
        ParameterSource::removeLinkTarget(id, target);
    else
        zero->removeLinkTarget(id, target);
}

void PolyphonicDorvel::fireParameterUpdate(Parameter* parameter, bool notifySelf) {
    DorvelGroup* zero = voiceZero();
    const bool own = parameter && (ownId(parameter->getId()) || parameter->getId() == DorvelGroup::idSetAsCurrent);
    if (own || zero == nullptr)
        ParameterSource::fireParameterUpdate(parameter, notifySelf);
    else
        zero->fireParameterUpdate(parameter, notifySelf);
}

void PolyphonicDorvel::formatValue(Parameter* parameter, std::string& text) {
    DorvelGroup* zero = voiceZero();
    if (ownParameter(parameter) || zero == nullptr) {
        ParameterSource::formatValue(parameter, text);
        return;
    }
    if (auto* proxy = dynamic_cast<VirtualParameter*>(parameter)) {
        Parameter* target = proxy->getTarget();
        if (target != nullptr && target->getOwner() != nullptr) {
            target->getOwner()->formatValue(target, text);
            return;
        }
    }
    zero->ParameterSource::formatValue(parameter, text);
}

void PolyphonicDorvel::collectParameters(std::vector<Parameter*>& list) {
    DorvelGroup* zero = voiceZero();
    if (zero == nullptr) {
        Dorvel::collectParameters(list);
        return;
    }
    std::vector<Parameter*> collected;
    zero->collectParameters(collected);
    dropOwned(collected, zero, {DorvelGroup::idSetAsCurrent, idOpenUI, idMutate, idRandomize, idMode});
    Dorvel::collectParameters(collected);
    dropOwned(collected, this, {idPresetNumber});
    list.insert(list.end(), collected.begin(), collected.end());
}

void PolyphonicDorvel::collectParametersForHost(std::vector<Parameter*>& list) {
    DorvelGroup* zero = voiceZero();
    if (zero == nullptr) {
        Dorvel::collectParametersForHost(list);
        return;
    }
    std::vector<Parameter*> collected;
    zero->collectParametersForHost(collected);
    dropOwned(collected, zero, {DorvelGroup::idSetAsCurrent, idOpenUI, idMutate, idRandomize, idMode});
    Dorvel::collectParametersForHost(collected);
    dropOwned(collected, this, {idPresetNumber});
    list.insert(list.end(), collected.begin(), collected.end());
}

void PolyphonicDorvel::collectAllParameters(std::vector<Parameter*>& list) {
    DorvelGroup* zero = voiceZero();
    if (zero == nullptr) {
        Dorvel::collectAllParameters(list);
        return;
    }
    std::vector<Parameter*> collected;
    zero->collectAllParameters(collected);
    dropOwned(collected, zero, {DorvelGroup::idSetAsCurrent, idOpenUI, idUseFades, idMutate, idRandomize, idMode});
    Dorvel::collectAllParameters(collected);
    dropOwned(collected, this, {idPresetNumber});
    list.insert(list.end(), collected.begin(), collected.end());
}

// The links between the voices are internal: never reported, never saved as parameter links.
void PolyphonicDorvel::getAllLinks(std::vector<ParameterLink>& list) {
    std::vector<ParameterLink> pairs;
    if (DorvelGroup* zero = voiceZero()) {
        zero->getAllLinks(pairs);
        auto standard = [zero](const Parameter* parameter) {
            if (parameter == nullptr || parameter->getOwner() != zero) return false;
            const int32_t id = parameter->getId();
            return id == idMode || id == idRandomize || id == idMutate || id == idOpenUI;
        };
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [&](const ParameterLink& pair) { return standard(pair.first) || standard(pair.second); }),
                    pairs.end());
    }
    ParameterSource::getAllLinks(pairs);
    auto internal = [this](const ParameterLink& pair) {
        if (pair.second == nullptr || pair.second->getOwner() == nullptr) return false;
        const std::string owner = pair.second->getOwner()->getSourceUID();
        for (DorvelGroup* voice : voices)
            if (voice->getUID() == owner || voice->containsUID(owner, true)) return true;
        return false;
    };
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), internal), pairs.end());
    list.insert(list.end(), pairs.begin(), pairs.end());
}

// ---------------------------------------------------------------------------------------------
// Presets: all voice 0's

void PolyphonicDorvel::getPresetNames(std::vector<std::string>& names) {
    if (DorvelGroup* zero = voiceZero())
        zero->getPresetNames(names);
    else
        Dorvel::getPresetNames(names);
}

void PolyphonicDorvel::storePresetsAndState() {
    if (DorvelGroup* zero = voiceZero())
        zero->storePresetsAndState();
    else
        Dorvel::storePresetsAndState();
}

void PolyphonicDorvel::loadPresetsState() {
    if (DorvelGroup* zero = voiceZero())
        zero->loadPresetsState();
    else
        Dorvel::loadPresetsState();
}

size_t PolyphonicDorvel::addPreset(bool readonly, bool initFromModule) {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->addPreset(readonly, initFromModule) : Dorvel::addPreset(readonly, initFromModule);
}

void PolyphonicDorvel::resetPreset(size_t index) {
    if (DorvelGroup* zero = voiceZero())
        zero->resetPreset(index);
    else
        Dorvel::resetPreset(index);
}

void PolyphonicDorvel::copyPreset(size_t from, size_t to) {
    if (DorvelGroup* zero = voiceZero())
        zero->copyPreset(from, to);
    else
        Dorvel::copyPreset(from, to);
}

size_t PolyphonicDorvel::removePreset(size_t index) {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->removePreset(index) : Dorvel::removePreset(index);
}

void PolyphonicDorvel::renamePreset(size_t index, const std::string& newName) {
    if (DorvelGroup* zero = voiceZero())
        zero->renamePreset(index, newName);
    else
        Dorvel::renamePreset(index, newName);
}

void PolyphonicDorvel::reorderPresets(const std::vector<size_t>& order, const std::map<size_t, bool>& readonlyFlags) {
    if (DorvelGroup* zero = voiceZero())
        zero->reorderPresets(order, readonlyFlags);
    else
        Dorvel::reorderPresets(order, readonlyFlags);
}

std::vector<ModulePreset*>& PolyphonicDorvel::getPresets() {
    DorvelGroup* zero = voiceZero();
    return zero ? zero->getPresets() : Dorvel::getPresets();
}

void PolyphonicDorvel::setPresetParameter(size_t index, int32_t id, Parameter* parameter, const std::string& valueText,
                                          bool lockedForRandom, double userMin, double userMax,
                                          double mutationFactor) {
    if (DorvelGroup* zero = voiceZero())
        zero->setPresetParameter(index, id, parameter, valueText, lockedForRandom, userMin, userMax, mutationFactor);
    else
        Dorvel::setPresetParameter(index, id, parameter, valueText, lockedForRandom, userMin, userMax, mutationFactor);
}

void PolyphonicDorvel::setParameterSettingsInPresets(int32_t id, bool lockedForRandom, double userMin, double userMax,
                                                     double mutationFactor) {
    if (DorvelGroup* zero = voiceZero())
        zero->setParameterSettingsInPresets(id, lockedForRandom, userMin, userMax, mutationFactor);
    else
        Dorvel::setParameterSettingsInPresets(id, lockedForRandom, userMin, userMax, mutationFactor);
}

void PolyphonicDorvel::setPresetAttribute(size_t index, const std::string& name, const std::string& value) {
    if (DorvelGroup* zero = voiceZero())
        zero->setPresetAttribute(index, name, value);
    else
        Dorvel::setPresetAttribute(index, name, value);
}

void PolyphonicDorvel::clearPresets() {
    if (DorvelGroup* zero = voiceZero())
        zero->clearPresets();
    else
        Dorvel::clearPresets();
}

}  // namespace quorel
