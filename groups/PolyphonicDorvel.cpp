// The polyphonic container: construction on a group, the copies of voice 0 and their links,
// the container operations of the editor's polyphony commands, block rendering, and where it
// differs from the plain relay to voice 0.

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
#include "engine/FileSystem.h"
#include "groups/VoiceLockstep.h"
#include "persistence/Selection.h"
#include "persistence/XMLSerializer.h"
#include "platform/vdsp/BlockKernels.h"

namespace quorel {

namespace {

// The voice template: voice 0 as a selection document, through a file of the temporary folder
// (in memory when there is none).
std::string writeTemplate(DorvelGroup& voice) {
    // Returns the document text that createVoices parses once for each copy. The text is empty
    // when the file could not be written or read back, and createVoices treats that as a failure.
    SelectionSerializer writer;
    const std::string folder = getTempFolder();
    if (folder.empty()) {
        std::ostringstream out;
        writer.saveGroupSelection(voice, out, true);
        return out.str();
    }
    std::string path = folder + "/polyXXXXXX";
    // mkstemp replaces the six X in place and creates the file, so the name is already taken when
    // the stream below opens it again.
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0) {
        logError() << "PolyphonicDorvel: no temporary file in " << folder << ": " << std::strerror(errno);
        std::ostringstream out;
        writer.saveGroupSelection(voice, out, true);
        return out.str();
    }
    // Only the name is needed from here on; leaving the descriptor open would leak one at each
    // call.
    close(descriptor);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        writer.saveGroupSelection(voice, out, true);
        // The stream is flushed and closed by the end of this block, before the file is read back.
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
    // The first placeholder takes the voice, the second the count: 2 and 8 give "Creating voice 2
    // of 8". A translation with fewer placeholders ends the loop early instead of failing.
    std::string text = translate("Creating voice %zu of %zu");
    for (size_t number : {voice, count}) {
        const size_t at = text.find("%zu");
        if (at == std::string::npos) break;
        text.replace(at, 3, std::to_string(number));
    }
    return text;
}

// The position of a word is the number the allocator keeps, and the word itself is what the layout
// stores. Reordering an array changes the meaning of the settings, and a renamed word in a stored
// layout reads back as the first entry.
const char* const protectionWords[] = {"none", "all", "lowest", "highest"};
const char* const priorityWords[] = {"arbitrary", "quietest", "closest", "oldest", "newest"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, copies, destruction

PolyphonicDorvel::PolyphonicDorvel(DorvelContext* instance, DorvelGroup* group, uint64_t polyphony) {
    // Slot 0 of voices is the group passed in, and the copies follow it, so a polyphony of 4 means
    // five entries. The constructor cannot return an error: it clears usable instead, and the
    // other methods test that.
    allocator.polyphony = polyphony;
    keepOpenUIParameter = true;
    setContext(instance);
    typeId = polyphonicTypeId;
    if (group == nullptr) {
        logError() << "PolyphonicDorvel: no group to polyphonise";
        usable = false;
        return;
    }

    // The links the group's parameters, and those of every module inside it, take part in.
    std::vector<Dorvel*> members{group};
    // Links are noted by owner UID and parameter id before the container takes over the group's
    // shape, then put back further down.
    collectMembers(*group, members);
    const std::vector<KeptLink> kept = linksOf(members);
    takeShapeOf(*group, true);
    voices.push_back(group);
    group->setPolyphonicWrapper(true, uid);
    group->setAdapter(true, uid);

    // The last audio output becomes the activity signal and is no longer offered outside. A group
    // with three outputs shows two, and numSampleOut, now 2, is the index at which finishVoice
    // reads the activity.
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

    if (ParameterPool* pool = ParameterPool::instance()) {
        // An end that sat on the group itself is moved to the container's parameter of the same
        // id; an end on another module is found again by UID. A link with an end that can no
        // longer be found is dropped.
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
    // After a failure voice 0 stays in the list, still owned here, but the container counts no
    // polyphony and is not usable.
    if (usable && polyphony > 0 && !createVoices(polyphony, progress.get())) {
        usable = false;
        allocator.polyphony = 0;
    }
}

// Appends count copies of voice 0, or none: a failure removes those made by this call and returns
// false. Nothing to do counts as success. Linking waits until all copies exist, so the rollback
// has no links to undo.
bool PolyphonicDorvel::createVoices(size_t count, ProgressReport* progress) {
    DorvelGroup* zero = voiceZero();
    if (zero == nullptr || count == 0) return true;
    const std::string text = writeTemplate(*zero);
    // The container may not have been through init yet when the constructor calls this, so voice
    // 0's settings stand in.
    DSPInfo* settings = dspInfo != nullptr ? dspInfo : zero->getDSPInfo();
    std::vector<DorvelGroup*> made;
    for (size_t i = 1; i <= count; ++i) {
        if (progress != nullptr) progress->update(static_cast<int>(i), creatingVoiceText(i, count));
        // Each copy is loaded into a short-lived group and then taken out of it, so the holder's
        // destruction at the end of the pass does not concern the copy.
        DorvelGroup holder(nullptr);
        holder.init(getContext(), settings);
        Dorvel* last = nullptr;
        SelectionSerializer reader;
        if (!text.empty()) reader.loadSelection(text, holder, getContext(), nullptr, true, &last, true);
        Dorvel* taken = last != nullptr ? holder.removeDorvel(last->getUID(), false, false) : nullptr;
        // What was loaded may be something other than a group; the cast is then null and the
        // object is deleted here, because the holder has already given it up.
        auto* copy = dynamic_cast<DorvelGroup*>(taken);
        if (copy == nullptr) {
            delete taken;
            // An empty template (or one the reader refused) gives no voice at all, never a voice
            // without its modules.
            logError() << "PolyphonicDorvel: voice " << i << " of " << getName() << " could not be made";
            showMessage(translate("Unable to create the voices of the polyphonic group") + ": " + getName(),
                        MessageError);
            // Only the copies from this call go. Voices that existed before remain, so
            // setPolyphony can still count the list afterwards.
            for (DorvelGroup* voice : made) {
                voices.erase(std::find(voices.begin(), voices.end(), voice));
                delete voice;
            }
            return false;
        }
        // A new copy starts bypassed; voiceStarted wakes it when the allocator gives it a note.
        copy->setSinksBypassed();
        copy->setParentGroup(getParentGroup());
        voices.push_back(copy);
        made.push_back(copy);
    }

    std::vector<Parameter*> gathered;
    zero->collectParameters(gathered);
    std::vector<Parameter*> host;
    zero->collectParametersForHost(host);
    // Host parameters with a valid id are added if the first collection missed them; the search
    // keeps a parameter from being linked twice.
    for (Parameter* parameter : host)
        if (parameter && parameter->getId() >= 0 && std::find(gathered.begin(), gathered.end(), parameter) == gathered.end())
            gathered.push_back(parameter);
    for (DorvelGroup* copy : made) {
        for (Parameter* parameter : gathered) {
            if (parameter == nullptr || parameter->getOwner() == nullptr) continue;
            const int32_t id = parameter->getId();
            // These four ids are neither copied nor linked, so a change to them on voice 0 does
            // not reach the copies through these links.
            if (id == idOpenUI || id == idPresetNumber || id == idMutate || id == idRandomize) continue;
            Parameter* theirs = copy->getParameter(id);
            if (theirs == nullptr) continue;
            // The present value is copied before the link is made, so the copy starts out equal to
            // voice 0 instead of waiting for the next change. Text parameters take their own path
            // because a double cannot carry them.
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

// Removes whatever stands at the end of the list. Callers shrink from the back, which keeps voice
// 0 at the front until last; with no reference, or when the last voice is the reference itself,
// the unlinking is skipped.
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
    // Deregistered before anything is freed, so no new idle call is sent to a container that is
    // being taken down.
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    std::lock_guard<std::mutex> guard(planning);
    // The plan was built over the voices and therefore goes before them.
    freeLockstep();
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
    copyGroupPortNames();
    // Only the first init with a context registers, so a second init does not add the listener
    // twice. The context is remembered because the destructor must deregister from the same one.
    if (idleContext == nullptr && instance != nullptr) {
        idleContext = instance;
        idleContext->addNonGuiIdleListener(this);
    }
    return true;
}

void PolyphonicDorvel::resetVoices() {
    // An unusable container keeps no records: it renders nothing and reads no activity output.
    if (!usable) {
        freeVoiceRecords();
        return;
    }
    // One record for each entry of voices, voice 0 included.
    allocator.reset(voices.size());
}

void PolyphonicDorvel::freeVoiceRecords() { allocator.clear(); }

// Grows or shrinks the list to the wanted number of copies. With 4 copies and 6 wanted,
// createVoices is asked for 2; with 2 wanted, two are taken off the end. The lock order is
// planning first, then mutex, and process only tries mutex, so it outputs silence meanwhile
// instead of waiting.
bool PolyphonicDorvel::setPolyphony(uint64_t polyphony) {
    if (!usable || voices.empty()) return false;
    std::lock_guard<std::mutex> guard(planning);
    if (!mutex.lock()) {
        logError() << "PolyphonicDorvel::setPolyphony: lock failed; " << getName() << " keeps its voices";
        return false;
    }
    bool done = true;
    DorvelGroup* zero = voiceZero();
    while (voices.size() - 1 > polyphony) removeLastVoice(zero);
    if (voices.size() - 1 < polyphony) done = createVoices(polyphony - (voices.size() - 1));
    // Counted from the list rather than taken from the argument, so a failed growth leaves the
    // number that really exists.
    allocator.polyphony = voices.size() - 1;
    resetVoices();
    freeLockstep();
    mutex.unlock();
    // Runs after the audio lock is released but still under planning: building a plan may take
    // time, and process can already render voice by voice.
    planLockstep();
    return done;
}

// Hands voice 0 back to the caller, who owns it from then on, and leaves the container without
// voices. The audio lock is not taken here, so the audio thread must already be kept out of
// process.
DorvelGroup* PolyphonicDorvel::unpolyphonize() {
    if (voices.empty()) return nullptr;
    std::lock_guard<std::mutex> guard(planning);
    freeLockstep();
    DorvelGroup* zero = voices.front();
    // Voice 0 leaves the list first, so the loop below deletes only copies while it still serves
    // as their reference.
    voices.erase(voices.begin());
    while (!voices.empty()) removeLastVoice(zero);
    allocator.polyphony = 0;
    zero->setPolyphonicWrapper(false, "");
    zero->setAdapter(false, "");
    freeVoiceRecords();
    return zero;
}

// ---------------------------------------------------------------------------------------------
// The lockstep plan

void PolyphonicDorvel::refreshLockstep() {
    // planLockstep expects planning to be held and does not take it itself. setPolyphony already
    // holds it and so calls planLockstep directly; a second lock of this mutex on the same thread
    // would hang.
    std::lock_guard<std::mutex> guard(planning);
    planLockstep();
}

// Under planning. A wiring the plan cannot take is not tried again until the wiring changes.
void PolyphonicDorvel::planLockstep() {
    // Frees the plan the audio thread has put aside. Emptying this slot also lets
    // takePendingLockstep accept another plan.
    delete retiredLockstep.exchange(nullptr);
    const uint64_t epoch = currentWiringEpoch();
    if (planned && plannedEpoch == epoch && plannedVoices == voices.size()) return;
    // Noted before the build, so a build that returns nothing counts as tried too. A new wiring
    // epoch or another number of voices starts the next attempt.
    planned = true;
    plannedEpoch = epoch;
    plannedVoices = voices.size();
    if (!usable) return;
    if (std::unique_ptr<VoiceLockstep> next = VoiceLockstep::build(voices))
        delete pendingLockstep.exchange(next.release());
}

// Under planning, with the audio thread out of process (under "POLY", the graph lock, or gone).
void PolyphonicDorvel::freeLockstep() {
    delete lockstep;
    lockstep = nullptr;
    delete pendingLockstep.exchange(nullptr);
    delete retiredLockstep.exchange(nullptr);
    // Forces the next planLockstep to build again even if epoch and voice count are unchanged.
    planned = false;
}

// ---------------------------------------------------------------------------------------------
// Block processing (audio thread: no allocation, no blocking lock, no logging)

void PolyphonicDorvel::voiceStarted(int32_t voice) {
    // A negative voice becomes a huge unsigned number and fails the comparison, so one test covers
    // both ends of the range.
    if (static_cast<size_t>(voice) < voices.size()) voices[voice]->setSinksProcessing();
}

void PolyphonicDorvel::silenceSampleOutputs() {
    for (double* out : m_sampleOut) std::memset(out, 0, portBlockSize * sizeof(double));
}

template <typename Event>
static void appendWithinRoom(std::vector<Event>& to, const std::vector<Event>& from) {
    // Only the capacity already reserved is used, because growing the vector would allocate on the
    // audio thread. With capacity 64 and 60 events present, 4 of 10 new ones are taken and the
    // rest dropped.
    const size_t room = to.capacity() - to.size();
    const size_t count = std::min(room, from.size());
    to.insert(to.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
}

void PolyphonicDorvel::renderVoice(size_t k) {
    // finishVoice uses the output connector without a test, so a voice without one must stop here.
    if (voices[k]->getOutputConnector() == nullptr) return;
    handOverVoiceInputs(k);
    finishVoice(k);
}

void PolyphonicDorvel::handOverVoiceInputs(size_t k) {
    DorvelGroup& voice = *voices[k];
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
}

// Completes the voice's output, through the plan when one is given and otherwise by pulling the
// connector, then adds it to the container's outputs. Because it adds, process must have silenced
// the outputs beforehand.
void PolyphonicDorvel::finishVoice(size_t k, const VoiceLockstep* plan) {
    DorvelGroup& voice = *voices[k];
    GroupConnector* output = voice.getOutputConnector();
    VoiceRecord& record = allocator.record(k);
    if (plan != nullptr)
        plan->finishOutput(k, currentCycle);
    else
        output->processAsSink(currentCycle, false);

    const uint32_t length = std::min(portBlockSize, output->portBlockSize);
    // numSampleOut already leaves out the activity channel, so that signal is not mixed into the
    // sound.
    const uint32_t mixed = std::min<uint32_t>(numSampleOut, static_cast<uint32_t>(output->sampleInputs.size()));
    for (uint32_t i = 0; i < mixed; ++i) {
        const double* from = output->sampleInputs[i];
        double* to = m_sampleOut[i];
        if (from == nullptr) continue;
        vdsp::addBlocks(to, from, to, length);
    }
    const size_t midi = std::min(midiOutputs.size(), output->midiInputs.size());
    for (size_t i = 0; i < midi; ++i) appendWithinRoom(midiOutputs[i], output->midiInputs[i]);
    const size_t discrete = std::min(discreteOutputs.size(), output->discreteInputs.size());
    for (size_t i = 0; i < discrete; ++i) appendWithinRoom(discreteOutputs[i], output->discreteInputs[i]);

    // Only a released voice may end here; a held note survives a silent activity output. The last
    // sample of the block decides, and it must be exactly zero: 0.0001 keeps the voice for another
    // block.
    if (record.state == VoiceAllocator::stateReleased && numSampleOut < output->sampleInputs.size() && length > 0) {
        const double* activity = output->sampleInputs[numSampleOut];
        const double last = activity != nullptr ? activity[length - 1] : 0.0;
        // NaN compares unequal to zero and would keep the voice occupied for good, so it is tested
        // separately. A missing activity channel pointer reads as 0.0 and also ends the voice.
        if (last == 0.0 || std::isnan(last)) {
            allocator.freeVoice(static_cast<int32_t>(k));
            voice.setSinksBypassed();
        }
    }
    // Comes after the event lists have been copied to the outputs above.
    output->resetInputEvents();
}

// Renders one block: route the notes to voices, clear the outputs, then let each voice that is not
// free add its part. If setPolyphony holds the lock, the block is silent, since the audio thread
// may not wait.
void PolyphonicDorvel::process() {
    if (!mutex.tryLock()) {
        silenceSampleOutputs();
        return;
    }
    // The records are made and freed under the lock (a new polyphony): looked at only inside it.
    if (!allocator.hasRecords()) {
        mutex.unlock();
        return;
    }
    allocator.beginBlock();
    if (!midiInputs.empty()) {
        const float nyquist = dspInfo != nullptr ? static_cast<float>(dspInfo->sampleRate * 0.5) : 0.0f;
        // All events of the first MIDI input are routed before any voice renders, so a voice
        // started in this block already sounds in it.
        for (const MIDIEvent& event : midiInputs[0]) allocator.route(event, currentCycle, nyquist, *this);
    }
    silenceSampleOutputs();
    for (auto& list : midiOutputs) list.clear();
    for (auto& list : discreteOutputs) list.clear();
    // The smaller of both counts keeps record and voice indices valid in the loops.
    const size_t count = std::min(allocator.getSlotCount(), voices.size());
    const bool mono = allocator.monoRetrigger();
    takePendingLockstep();
    // Either the plan renders all sounding voices or the loop does. A false result comes before
    // any inputs are handed over, so no voice is mixed twice.
    if (!renderInLockstep(count, mono)) {
        for (size_t k = 0; k < count; ++k) {
            // With mono retrigger, slot 1 is left out whatever its state; renderInLockstep applies
            // the same rule, and the two must stay alike.
            if (mono && k == 1) continue;
            if (allocator.record(k).state == VoiceAllocator::stateFree) continue;
            renderVoice(k);
        }
    }
    mutex.unlock();
}

// The idle side frees the plan replaced only after the audio thread has left it.
void PolyphonicDorvel::takePendingLockstep() {
    // While a retired plan still waits to be freed there is no room for a second one, so the new
    // plan stays pending until a later block.
    if (pendingLockstep.load(std::memory_order_acquire) == nullptr ||
        retiredLockstep.load(std::memory_order_acquire) != nullptr)
        return;
    VoiceLockstep* next = pendingLockstep.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr) return;
    // The old plan is passed on, not deleted, because freeing memory is not allowed on the audio
    // thread.
    retiredLockstep.store(lockstep, std::memory_order_release);
    lockstep = next;
}

// The same voices as the loop of process, in the same order at every step that reaches outside
// a voice: the hand-over, then the members position by position, then each voice's output
// connector and mix in voice order.
bool PolyphonicDorvel::renderInLockstep(size_t count, bool mono) {
    const VoiceLockstep* plan = lockstep;
    // A plan made for another wiring or voice count is refused, and process falls back to its
    // loop.
    if (plan == nullptr || !lockstepAllowed.load(std::memory_order_relaxed) || !plan->isCurrent(voices.size()))
        return false;
    // The list of slots lives in the plan, so no memory is needed here. With voices 0, 2 and 3
    // sounding, it holds 0, 2, 3 and listed is 3.
    size_t* const sounding = plan->soundingSlots();
    size_t listed = 0;
    for (size_t k = 0; k < count; ++k) {
        if (mono && k == 1) continue;
        if (allocator.record(k).state == VoiceAllocator::stateFree) continue;
        sounding[listed++] = k;
    }
    if (listed == 0 || !plan->admits(sounding, listed, currentCycle)) return false;
    for (size_t i = 0; i < listed; ++i) handOverVoiceInputs(sounding[i]);
    plan->run(sounding, listed, currentCycle);
    for (size_t i = 0; i < listed; ++i) finishVoice(sounding[i], plan);
    ++lockstepBlocks;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Settings words and the layout element

void PolyphonicDorvel::installLayoutElement() { XMLSerializer::addWrapperElement(layoutElement, &buildFromLayout); }

const char* PolyphonicDorvel::protectionWord(int32_t value) {
    // A number outside the table gives the first word, so the layout receives a valid word even
    // for a damaged setting.
    return value >= 0 && value < 4 ? protectionWords[value] : protectionWords[0];
}

const char* PolyphonicDorvel::priorityWord(int32_t value) {
    return value >= 0 && value < 5 ? priorityWords[value] : priorityWords[0];
}

int32_t PolyphonicDorvel::protectionFromWord(const char* word) {
    // A missing or unknown word reads as 0, the first entry, so a layout without the attribute
    // still loads.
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
// Where the container differs from the plain relay to voice 0: every voice follows the parent,
// runs and stops, and the container's own parameters tell its window.

void PolyphonicDorvel::setParentGroup(DorvelGroup* parent) {
    Dorvel::setParentGroup(parent);
    for (DorvelGroup* voice : voices) voice->setParentGroup(parent);
}

void PolyphonicDorvel::setUID(const std::string& newUID) {
    Dorvel::setUID(newUID);
    // Only voice 0 carries the wrapper's UID, as the constructor set it; without this it would go
    // on naming the old one.
    if (DorvelGroup* zero = voiceZero()) {
        zero->setPolyphonicWrapper(true, newUID);
        zero->setAdapter(true, newUID);
    }
}

void PolyphonicDorvel::start() {
    // The modules inside the voices are started one by one, in the copies as well as in voice 0.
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

void PolyphonicDorvel::setOffline() {
    for (DorvelGroup* voice : voices) {
        for (const auto& entry : voice->getMembers()) entry.second->setOffline();
        // The connectors are handled apart from the members, and a voice may lack either of them.
        if (voice->getInputConnector()) voice->getInputConnector()->setOffline();
        if (voice->getOutputConnector()) voice->getOutputConnector()->setOffline();
    }
}

bool PolyphonicDorvel::setDSPInfo(DSPInfo* settings) {
    if (!Dorvel::setDSPInfo(settings)) return false;
    // Copied again once the base has taken the settings, in the same order as in init.
    copyGroupPortNames();
    for (DorvelGroup* voice : voices)
        if (!voice->setDSPInfo(settings)) return false;
    return true;
}

void PolyphonicDorvel::writeLayoutAttributes(WrapperAttributeWriter& out) {
    out.text("displayName", getName());
    out.mode("processingMode", getMode());
    // Settings are written as words and read back through the matching FromWord functions;
    // polyphony is the number of copies, without voice 0.
    out.word("retrigger", allocator.retrigger ? "true" : "false");
    out.word("noteProtection", protectionWord(allocator.noteProtection));
    out.word("stealingPriority", priorityWord(allocator.stealingPriority));
    out.count("polyphony", allocator.polyphony);
}

bool PolyphonicDorvel::ownParameterSet(int32_t id, bool result) {
    (void)result;
    markParameterInWindow(id);
    return true;
}

bool PolyphonicDorvel::keepsUpdateOf(int32_t id) const { return isOwnId(id) || id == DorvelGroup::idSetAsCurrent; }

bool PolyphonicDorvel::setParameter(int32_t id, const std::string& text) {
    // The container's own ids, and all ids once voice 0 is gone, must exist in its own parameter
    // source; other ids are left to the wrapper class.
    if ((isOwnId(id) || voiceZero() == nullptr) && ParameterSource::getParameter(id) == nullptr) return false;
    return GroupWrapperDorvel::setParameter(id, text);
}

// Appends to list the links worth reporting outside: those of voice 0 and of the container,
// without the ones that end inside a voice. Entries already in list are kept.
void PolyphonicDorvel::getAllLinks(std::vector<ParameterLink>& list) {
    std::vector<ParameterLink> pairs;
    if (DorvelGroup* zero = voiceZero()) {
        zero->getAllLinks(pairs);
        // Drops a link if either end is one of these four parameters of voice 0 itself; the same
        // ids on modules inside it are not affected.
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
    // The follower's owner decides. A link from voice 0 to a copy, as createVoices makes them, is
    // dropped, while one from a module in voice 0 to a module outside the container stays.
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

}  // namespace quorel
