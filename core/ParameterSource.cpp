#include "core/ParameterSource.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <new>

#include "base/PluginLog.h"
#include "core/OSCClientInterface.h"
#include "core/Parameter.h"
#include "core/VirtualParameter.h"

namespace quorel {

namespace {

// The pool refuses links that would close a cycle; this bound keeps a cycle made some other way
// from overflowing the stack of the calling (possibly a host's) thread.
constexpr int maxLinkDepth = 256;
thread_local int t_linkDepth = 0;

class LinkDepthGuard {
public:
    LinkDepthGuard() { ++t_linkDepth; }
    ~LinkDepthGuard() { --t_linkDepth; }
    LinkDepthGuard(const LinkDepthGuard&) = delete;
    LinkDepthGuard& operator=(const LinkDepthGuard&) = delete;
    bool tooDeep(Parameter* parameter) const {
        if (t_linkDepth <= maxLinkDepth) return false;
        logError() << "Parameter links nested deeper than " << maxLinkDepth << " at parameter " << parameter->getId()
                   << " (a link cycle?); the walk stops there";
        return true;
    }
};

std::vector<Parameter*> entriesOf(const std::multimap<int32_t, Parameter*>& relation, int32_t id) {
    std::vector<Parameter*> entries;
    auto range = relation.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) entries.push_back(it->second);
    return entries;
}

// The link targets of one parameter, copied before a walk visits them (an owner's reaction may
// change the links): in place for the usual few, so that a walk on the audio thread allocates
// nothing; on the heap only beyond that.
class TargetsCopy {
public:
    TargetsCopy(const std::multimap<int32_t, Parameter*>& relation, int32_t id) {
        auto range = relation.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) {
            if (count == inPlace) spilled.assign(kept, kept + inPlace);
            if (count >= inPlace)
                spilled.push_back(it->second);
            else
                kept[count] = it->second;
            ++count;
        }
    }
    Parameter* const* begin() const { return count > inPlace ? spilled.data() : kept; }
    Parameter* const* end() const { return begin() + count; }

private:
    static constexpr size_t inPlace = 16;
    Parameter* kept[inPlace];
    std::vector<Parameter*> spilled;
    size_t count = 0;
};

constexpr size_t touchedRoom = 64;

// Room made when the library loads for the touched lists of threads that have not walked yet: a
// host's audio thread may walk first inside a block, where it must not allocate. A thread takes
// room for a list while any is spare and gives it back when it ends; never freed, so that walks
// from static destructors may still take it.
class SpareRooms {
public:
    SpareRooms() {
        for (size_t k = 0; k < count; ++k) {
            rooms[k].reserve(touchedRoom);
            states[k].store(spare, std::memory_order_relaxed);
        }
    }
    // Swaps a spare room into list; false when none is spare.
    bool take(std::vector<Parameter*>& list) {
        for (size_t k = 0; k < count; ++k) {
            uint8_t state = spare;
            if (!states[k].compare_exchange_strong(state, taken, std::memory_order_acq_rel)) continue;
            list.swap(rooms[k]);
            return true;
        }
        return false;
    }
    // Keeps list's room for another thread, when a place is free for it.
    void giveBack(std::vector<Parameter*>& list) {
        for (size_t k = 0; k < count; ++k) {
            uint8_t state = taken;
            if (!states[k].compare_exchange_strong(state, filling, std::memory_order_acq_rel)) continue;
            list.clear();
            rooms[k].swap(list);
            states[k].store(spare, std::memory_order_release);
            return;
        }
    }

private:
    enum : uint8_t { spare, taken, filling };
    static constexpr size_t count = 64;
    std::vector<Parameter*> rooms[count];
    std::atomic<uint8_t> states[count];
};
SpareRooms* const g_spareRooms = new SpareRooms;

// The touched list of a walk: a reaction may start a walk of its own, so each nesting level on a
// thread has a list that keeps its room between walks (first taken from the spare rooms).
// A thread's kept lists end with the thread; walks after that (from later ends of the thread's)
// take lists of their own. t_keptGone has no destructor, so it stays readable until the end.
class TouchedList {
public:
    TouchedList() : level(t_level++) {
        list = level < keptLevels && !t_keptGone ? &kept().lists[level] : &own;
        list->clear();
        if (list->capacity() < touchedRoom && (list == &own || !g_spareRooms->take(*list))) list->reserve(touchedRoom);
    }
    ~TouchedList() {
        list->clear();
        --t_level;
    }
    TouchedList(const TouchedList&) = delete;
    TouchedList& operator=(const TouchedList&) = delete;
    std::vector<Parameter*>& get() { return *list; }

private:
    static constexpr size_t keptLevels = 8;
    struct Kept {
        std::vector<Parameter*> lists[keptLevels];
        ~Kept() {
            t_keptGone = true;
            for (auto& kept : lists)
                if (kept.capacity() >= touchedRoom) g_spareRooms->giveBack(kept);
        }
    };
    // The thread's kept lists, made at its first walk in room of the thread's own. Not a
    // thread_local object with a destructor: the C library registers those at their first use
    // under the dynamic loader's lock, which a library load anywhere in the process holds
    // throughout (an editor's toolkit opening), and a first walk inside a block would wait for it.
    // A thread-specific key's destructor ends them with the thread instead.
    static Kept& kept() {
        auto* made = reinterpret_cast<Kept*>(t_keptRoom);
        if (!t_keptMade) {
            new (made) Kept;
            t_keptMade = true;
            pthread_setspecific(keptEnd, made);
        }
        return *made;
    }
    static void endKept(void* made) { static_cast<Kept*>(made)->~Kept(); }
    static pthread_key_t makeKeptEnd() {
        pthread_key_t key{};
        pthread_key_create(&key, &endKept);
        return key;
    }
    static const pthread_key_t keptEnd;
    alignas(Kept) static inline thread_local unsigned char t_keptRoom[sizeof(Kept)];
    static thread_local bool t_keptMade;
    static thread_local bool t_keptGone;
    static thread_local size_t t_level;
    size_t level;
    std::vector<Parameter*>* list;
    std::vector<Parameter*> own;
};

const pthread_key_t TouchedList::keptEnd = TouchedList::makeKeptEnd();
thread_local bool TouchedList::t_keptMade = false;
thread_local bool TouchedList::t_keptGone = false;
thread_local size_t TouchedList::t_level = 0;

// Walks on a thread other than the instance's own against link edits on the instance's thread:
// a walk starts only while no edit is under way, and an edit waits for the walks in progress
// (microseconds). Sequentially consistent, so that of a walk and an edit starting together one
// always sees the other. The walking thread's own edits (a reaction) do not wait for themselves.
std::atomic<int32_t> g_foreignWalks{0};
std::atomic<int32_t> g_linkEdits{0};
thread_local bool t_walkingForeign = false;
thread_local bool t_callsOut = false;

// Whether a walk on this thread makes its OSC sends itself.
bool walkSendsToOSC() { return !t_walkingForeign || t_callsOut; }

class LinkEdit {
public:
    LinkEdit() : waits(!t_walkingForeign) {
        if (!waits) return;
        g_linkEdits.fetch_add(1);
        while (g_foreignWalks.load() != 0) sched_yield();
    }
    ~LinkEdit() {
        if (waits) g_linkEdits.fetch_sub(1);
    }
    LinkEdit(const LinkEdit&) = delete;
    LinkEdit& operator=(const LinkEdit&) = delete;

private:
    bool waits;
};

// Entries match by id and owner, so an entry for a replaced object of the same identity goes too.
void eraseMatching(std::multimap<int32_t, Parameter*>& relation, int32_t id, Parameter* parameter) {
    auto range = relation.equal_range(id);
    for (auto it = range.first; it != range.second;) {
        Parameter* entry = it->second;
        bool match = parameter ? entry && entry->getId() == parameter->getId() && entry->getOwner() == parameter->getOwner()
                               : entry == nullptr;
        it = match ? relation.erase(it) : std::next(it);
    }
}

bool usableLinkEntry(Parameter* target) {
    if (target && target->getOwner()) return true;
    logError() << "fireParameterUpdateQueued failed!";
    return false;
}

void appendFixed3(std::string& text, double value) {
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    text.append(digits, result.ec == std::errc() ? static_cast<size_t>(result.ptr - digits) : 0);
}

// The start of a queued walk along the links: the parameter is touched, unless there is none
// (logged) or the links nest too deep.
bool queuedWalkStarts(Parameter* parameter, std::vector<Parameter*>& touched, LinkDepthGuard& depth) {
    if (!parameter) {
        logError() << "fireParameterUpdateQueued failed!";
        return false;
    }
    touched.push_back(parameter);
    return !depth.tooDeep(parameter);
}

}  // namespace

ParameterSource::~ParameterSource() {
    const LinkEdit edit;
    linkTargets.clear();
    editableFollowers.clear();
    choiceFollowers.clear();
    std::map<int32_t, Parameter*> owned;
    owned.swap(parameters);
    for (auto& entry : owned) delete entry.second;
}

void ParameterSource::formatValue(Parameter* parameter, std::string& text) {
    if (!parameter) return;
    const int32_t curve = parameter->getCurve();
    if (curve == Parameter::curveCubicGain || curve == Parameter::curveDecibel) {
        float value = 0.0f;
        parameter->getValue(value);
        if (value <= 0.0f) {
            text = "-oo dB";
            return;
        }
        // Locale-free "%.3f": the process locale belongs to the host.
        text = value > 1.0001f ? "+" : "";
        appendFixed3(text, 20.0 * std::log10(value));
        text += " dB";
        return;
    }
    std::string display;
    parameter->getValue(display);
    text = display + " " + parameter->getUnit();
}

namespace {

// The edit done on the parameter; false when there is none.
template <typename Edit>
bool editParameter(Parameter* parameter, Edit edit) {
    if (!parameter) return false;
    edit(*parameter);
    return true;
}

template <typename Value>
bool setValueOf(Parameter* parameter, const Value& value) {
    return editParameter(parameter, [&](Parameter& p) { p.setValue(value); });
}

}  // namespace

bool ParameterSource::setParameter(int32_t id, const std::string& text) { return setValueOf(getParameter(id), text); }

bool ParameterSource::setParameterValue(Parameter* parameter, float value) { return setValueOf(parameter, value); }
bool ParameterSource::setParameterValue(Parameter* parameter, int32_t value) { return setValueOf(parameter, value); }
bool ParameterSource::setParameterValue(Parameter* parameter, double value) { return setValueOf(parameter, value); }
bool ParameterSource::setParameterValue(Parameter* parameter, const std::string& value) {
    return setValueOf(parameter, value);
}
bool ParameterSource::setParameterValue(Parameter* parameter, bool value) { return setValueOf(parameter, value); }

bool ParameterSource::setParameterFrom(Parameter* parameter, Parameter* from) {
    return editParameter(parameter, [&](Parameter& p) { p.copyFrom(from); });
}

bool ParameterSource::setParameterIncremented(Parameter* parameter, int32_t steps, double value) {
    return editParameter(parameter, [&](Parameter& p) { p.setIncrementedValue(steps, value); });
}

bool ParameterSource::setParameterDecremented(Parameter* parameter, int32_t steps, double value) {
    return editParameter(parameter, [&](Parameter& p) { p.setDecrementedValue(steps, value); });
}

void ParameterSource::setParameterEditable(Parameter* parameter, bool flag) {
    if (!parameter) return;
    parameter->setEditable(flag);
    for (Parameter* follower : entriesOf(editableFollowers, parameter->getId()))
        if (follower && follower->getOwner()) follower->getOwner()->setParameterEditable(follower, flag);
}

void ParameterSource::parameterChoicesChanged(Parameter* parameter) {
    if (!parameter) return;
    for (Parameter* follower : entriesOf(choiceFollowers, parameter->getId()))
        if (follower && follower->getOwner()) follower->getOwner()->parameterChoicesChanged(follower);
}

Parameter* ParameterSource::getParameter(int32_t id) {
    auto found = parameters.find(id);
    return found == parameters.end() ? nullptr : found->second;
}

void ParameterSource::addLinkTarget(int32_t id, Parameter* target) {
    const LinkEdit edit;
    linkTargets.emplace(id, target);
}

void ParameterSource::removeLinkTarget(int32_t id, Parameter* target) {
    const LinkEdit edit;
    eraseMatching(linkTargets, id, target);
}
void ParameterSource::addEditableFollower(int32_t id, Parameter* parameter) { editableFollowers.emplace(id, parameter); }
void ParameterSource::removeEditableFollower(int32_t id, Parameter* parameter) {
    eraseMatching(editableFollowers, id, parameter);
}

void ParameterSource::getEditableFollowers(int32_t id, std::vector<Parameter*>& list) {
    for (Parameter* follower : entriesOf(editableFollowers, id)) list.push_back(follower);
}

void ParameterSource::addChoiceFollower(int32_t id, Parameter* parameter) { choiceFollowers.emplace(id, parameter); }
void ParameterSource::removeChoiceFollower(int32_t id, Parameter* parameter) {
    eraseMatching(choiceFollowers, id, parameter);
}

// ---------------------------------------------------------------------------------------------
// Carrying a change along the links

void ParameterSource::fireParameterUpdate(Parameter* parameter, bool notifySelf) {
    fireAlongLinks(parameter, notifySelf, true);
}

// Without echo: the changed parameter itself is not sent back to OSC (the change came from there).
void ParameterSource::fireParameterUpdateWithoutEcho(Parameter* parameter) { fireAlongLinks(parameter, true, false); }

void ParameterSource::fireAlongLinks(Parameter* parameter, bool notifySelf, bool echoToOSC) {
    if (!parameter) return;
    TouchedList list;
    std::vector<Parameter*>& touched = list.get();
    touched.push_back(parameter);
    for (Parameter* target : TargetsCopy(linkTargets, parameter->getId())) {
        if (!usableLinkEntry(target)) continue;
        target->getOwner()->setParameterFrom(target, parameter);
        target->getOwner()->fireParameterUpdateQueued(target, touched);
    }
    // OSC sends lock and allocate: a walk on the audio thread leaves them to the instance's.
    OSCClientInterface* osc = walkSendsToOSC() ? ensureOSCClient() : nullptr;
    for (size_t i = 0; i < touched.size(); ++i) {
        Parameter* changed = touched[i];
        ParameterSource* changedOwner = changed == parameter && !changed->getOwner() ? this : changed->getOwner();
        if ((changed != parameter || notifySelf) && changedOwner) changedOwner->parameterChanged(changed->getId(), changed);
        if (osc && (changed != parameter || echoToOSC)) osc->sendParameter(changed);
    }
}

void ParameterSource::fireParameterUpdateQueued(Parameter* parameter, std::vector<Parameter*>& touched) {
    LinkDepthGuard depth;
    if (!queuedWalkStarts(parameter, touched, depth)) return;
    for (Parameter* target : TargetsCopy(linkTargets, parameter->getId())) {
        if (!usableLinkEntry(target)) continue;
        target->getOwner()->setParameterFrom(target, parameter);
        target->getOwner()->fireParameterUpdateQueued(target, touched);
    }
}

ParameterSource::ForeignWalk::ForeignWalk(CallsOut calls) {
    g_foreignWalks.fetch_add(1);
    if (g_linkEdits.load() != 0) {
        g_foreignWalks.fetch_sub(1);
        return;
    }
    entered = true;
    outer = t_walkingForeign;
    outerCallsOut = t_callsOut;
    // A walk nested in one that leaves its calls out leaves them out too.
    t_callsOut = calls == makesCallsOut && (!outer || outerCallsOut);
    t_walkingForeign = true;
}

ParameterSource::ForeignWalk::~ForeignWalk() {
    if (!entered) return;
    t_walkingForeign = outer;
    t_callsOut = outerCallsOut;
    g_foreignWalks.fetch_sub(1);
}

bool ParameterSource::walkingForeign() { return t_walkingForeign; }

namespace {

void sendReachedToOSC(OSCClientInterface& osc, Parameter* parameter, std::vector<Parameter*>& sent) {
    if (parameter == nullptr || sent.size() > static_cast<size_t>(maxLinkDepth) ||
        std::find(sent.begin(), sent.end(), parameter) != sent.end())
        return;
    sent.push_back(parameter);
    osc.sendParameter(parameter);
    if (auto* proxy = dynamic_cast<VirtualParameter*>(parameter)) sendReachedToOSC(osc, proxy->getTarget(), sent);
    ParameterSource* owner = parameter->getOwner();
    if (owner == nullptr) return;
    std::vector<ParameterLink> links;
    owner->getLinks(parameter->getId(), links);
    for (const ParameterLink& link : links) sendReachedToOSC(osc, link.second, sent);
}

}  // namespace

void ParameterSource::sendAlongLinksToOSC(Parameter* parameter) {
    OSCClientInterface* osc = ensureOSCClient();
    if (osc == nullptr || parameter == nullptr) return;
    std::vector<Parameter*> sent;
    sendReachedToOSC(*osc, parameter, sent);
}

void ParameterSource::stepLinkTargets(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched, bool up,
                                      bool queued) {
    for (Parameter* target : TargetsCopy(linkTargets, parameter->getId())) {
        if (!usableLinkEntry(target)) continue;
        ParameterSource* targetOwner = target->getOwner();
        auto* proxy = dynamic_cast<VirtualParameter*>(target);
        if (proxy && proxy->getTarget() == parameter) {
            // A group's proxy of this very parameter shows it: copy, do not step it twice.
            targetOwner->setParameterFrom(target, parameter);
            parameterChanged(parameter->getId(), parameter);
        } else if (up ? target->increment(steps) : target->decrement(steps)) {
            double value = 0.0;
            target->getValue(value);
            if (queued)
                targetOwner->setParameterValue(target, value);
            else if (up)
                targetOwner->setParameterIncremented(target, steps, value);
            else
                targetOwner->setParameterDecremented(target, steps, value);
        }
        if (up)
            targetOwner->incrementParameterQueued(target, steps, touched);
        else
            targetOwner->decrementParameterQueued(target, steps, touched);
    }
}

void ParameterSource::incrementParameter(Parameter* parameter, int32_t steps) { stepNow(parameter, steps, true); }

void ParameterSource::decrementParameter(Parameter* parameter, int32_t steps) { stepNow(parameter, steps, false); }

void ParameterSource::stepNow(Parameter* parameter, int32_t steps, bool up) {
    if (!parameter) return;
    OSCClientInterface* osc = walkSendsToOSC() ? ensureOSCClient() : nullptr;
    TouchedList list;
    std::vector<Parameter*>& touched = list.get();
    stepLinkTargets(parameter, steps, touched, up, false);
    for (Parameter* changed : touched) {
        changed->getOwner()->parameterChanged(changed->getId(), changed);
        if (osc) osc->sendParameter(changed);
    }
}

void ParameterSource::incrementParameterQueued(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched) {
    stepQueued(parameter, steps, touched, true);
}

void ParameterSource::decrementParameterQueued(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched) {
    stepQueued(parameter, steps, touched, false);
}

void ParameterSource::stepQueued(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched, bool up) {
    LinkDepthGuard depth;
    if (!queuedWalkStarts(parameter, touched, depth)) return;
    stepLinkTargets(parameter, steps, touched, up, true);
}

// ---------------------------------------------------------------------------------------------
// Listing

void ParameterSource::collectParameters(std::vector<Parameter*>& list) {
    // Once: the pool collects every module's parameters when a patch is registered and again
    // when it goes.
    list.reserve(list.size() + parameters.size());
    for (auto& entry : parameters)
        if (entry.second && entry.second->isListed()) list.push_back(entry.second);
}

void ParameterSource::collectParametersForHost(std::vector<Parameter*>& list) {
    for (auto& entry : parameters)
        if (entry.second && entry.second->isHostListed()) list.push_back(entry.second);
}

void ParameterSource::collectAllParameters(std::vector<Parameter*>& list) {
    for (auto& entry : parameters) list.push_back(entry.second);
}

void ParameterSource::getAllLinks(std::vector<ParameterLink>& list) {
    for (auto& entry : linkTargets) list.emplace_back(getParameter(entry.first), entry.second);
}

void ParameterSource::getLinks(int32_t id, std::vector<ParameterLink>& list) {
    for (Parameter* target : entriesOf(linkTargets, id)) list.emplace_back(getParameter(id), target);
}

bool ParameterSource::linksFromItself(int32_t id) const {
    (void)id;
    return false;
}

}  // namespace quorel
