/*
 * Decodes MIDI control changes into parameter values and runs the learn exchange between a polling
 * window and the audio thread. For each control change the channel and controller pick a
 * parameter, and the CC type stored at that index decides whether its value is set and announced
 * or its linked parameters are stepped. Both routes go through one hand-over object, and until
 * that is made they do nothing. Learning rests on two atomics, an armed flag and an id in which -1
 * means nothing learned. The CC parameters must be created before control changes have any effect;
 * their types are saved with the module as text.
 */
#include "devices/MIDIParamsSource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "modules/midi/shared/ControllerNames.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

namespace {

// The lock guards the vector: sources enter and leave the list under it, and allSources copies
// under it.
struct SourceList {
    std::mutex lock;
    std::vector<MIDIParamsSource*> sources;
};

SourceList& sourceList() {
    static SourceList* list = new SourceList;  // never destroyed: sources may outlive statics
    return *list;
}

// A whole decimal number with an optional sign and blanks around it; false for anything else.
bool readWholeNumber(const std::string& text, int64_t& out) {
    std::string piece;
    trim(text, piece);
    // At most 18 characters, sign included, keeps the number below 10^18, so strtoll cannot
    // overflow and needs no error check.
    if (piece.empty() || piece.size() > 18) return false;
    size_t at = piece[0] == '-' || piece[0] == '+' ? 1 : 0;
    // A lone sign has no digits and is refused.
    if (at == piece.size()) return false;
    for (size_t k = at; k < piece.size(); ++k)
        if (piece[k] < '0' || piece[k] > '9') return false;
    out = std::strtoll(piece.c_str(), nullptr, 10);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MIDIParamsSource

MIDIParamsSource::MIDIParamsSource() {
    SourceList& list = sourceList();
    std::lock_guard guard(list.lock);
    list.sources.push_back(this);
}

// The listeners are told before the source leaves the list. By now the derived parts are already
// destroyed, so a listener can use the pointer to recognise the source, but virtual calls through
// it reach only the versions of this class or its bases.
MIDIParamsSource::~MIDIParamsSource() {
    // A copy: a listener may remove itself while it is told.
    const std::vector<MIDIParamsSourceLifeListener*> told = lifeListeners;
    for (MIDIParamsSourceLifeListener* listener : told) listener->midiParamsSourceDestroyed(this);
    lifeListeners.clear();
    SourceList& list = sourceList();
    std::lock_guard guard(list.lock);
    list.sources.erase(std::remove(list.sources.begin(), list.sources.end(), this), list.sources.end());
}

void MIDIParamsSource::addLifeListener(MIDIParamsSourceLifeListener* listener) {
    if (listener != nullptr && std::find(lifeListeners.begin(), lifeListeners.end(), listener) == lifeListeners.end())
        lifeListeners.push_back(listener);
}

void MIDIParamsSource::removeLifeListener(MIDIParamsSourceLifeListener* listener) {
    auto found = std::find(lifeListeners.begin(), lifeListeners.end(), listener);
    if (found != lifeListeners.end()) lifeListeners.erase(found);
}

// Each learn round takes at least two calls: one arms, a later one collects. After a success
// learning is off again, so the next call starts a new round.
bool MIDIParamsSource::pollLearnedParameter(Parameter** out) {
    if (!learnArmed.load(std::memory_order_acquire)) {
        learnArmed.store(true, std::memory_order_release);
        return false;
    }
    // The exchange reads the id and resets it to -1 in one step, so the same id cannot be handed
    // out twice.
    const int32_t id = learnedParameterId.exchange(-1, std::memory_order_acq_rel);
    if (id == -1) return false;
    learnArmed.store(false, std::memory_order_release);
    if (out != nullptr) *out = getParameter(id);
    return true;
}

// Disarming comes before clearing. The other way round, an id recorded between the two stores
// would be left over and answer the next round.
void MIDIParamsSource::cancelLearn() {
    learnArmed.store(false, std::memory_order_release);
    learnedParameterId.store(-1, std::memory_order_release);
}

void MIDIParamsSource::learnParameterId(int32_t id) {
    if (learnArmed.load(std::memory_order_acquire)) learnedParameterId.store(id, std::memory_order_release);
}

// The compare-and-exchange succeeds only while the id is still -1, so the first message wins,
// whereas learnParameterId lets the last one win. The caller may act on the learned controller
// only when this returns true.
bool MIDIParamsSource::learnFirstParameterId(int32_t id) {
    if (!learnArmed.load(std::memory_order_acquire)) return false;
    int32_t none = -1;
    return learnedParameterId.compare_exchange_strong(none, id, std::memory_order_acq_rel);
}

void MIDIParamsSource::controllerArrived(Parameter* parameter) {
    if (parameter != nullptr) learnParameterId(parameter->getId());
}

// Changes of MIDI-driven parameters stop here and do not reach the base class. A negative id names
// no single parameter and is passed on.
void MIDIParamsSource::parameterChanged(int32_t id, Parameter* parameter) {
    if (id >= 0 && isMIDIDriven(id)) return;
    Dorvel::parameterChanged(id, parameter);
}

// The lock covers only the copy, so getUID runs without it. The result is a snapshot of plain
// pointers and does not keep the sources alive.
std::vector<MIDIParamsSource*> MIDIParamsSource::allSources() {
    SourceList& list = sourceList();
    std::vector<MIDIParamsSource*> sources;
    {
        std::lock_guard guard(list.lock);
        sources = list.sources;
    }
    std::sort(sources.begin(), sources.end(),
              [](MIDIParamsSource* a, MIDIParamsSource* b) { return a->getUID() < b->getUID(); });
    return sources;
}

// Slots and ids differ by firstId: with firstId 100, slot 5 stands for parameter 105. The
// publisher ignores the value it is handed, because the parameter already holds the current one.
void MIDIParamsSource::makeAnnouncer(int32_t firstId, int32_t count, const std::string& what) {
    std::vector<int32_t> ids(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) ids[static_cast<size_t>(k)] = firstId + k;
    announcer = std::make_unique<IdleHandOver>(*this, std::move(ids), what);
    announcer->enableSteps();
    // The audio thread set the value already: the announcement carries it along the links and
    // tells the owners, the module itself among them.
    announcer->setPublisher([this](size_t slot, double) {
        if (Parameter* parameter = getParameter(announcedFirstId + static_cast<int32_t>(slot)))
            fireParameterUpdate(parameter, true);
    });
    // The publisher reads this member when it runs, not when it is created, so setting it last is
    // enough as long as nothing is posted before this function returns.
    announcedFirstId = firstId;
}

void MIDIParamsSource::listenForAnnouncements() {
    if (announcer) announcer->listen(getContext());
}

// The parameter must have its new value before this call, since the value posted is read back from
// it. Its id must lie in the range given to makeAnnouncer, because the slot is computed without a
// check.
void MIDIParamsSource::announce(Parameter* parameter) {
    if (!announcer || parameter == nullptr) return;
    double value = 0.0;
    parameter->getValue(value);
    announcer->post(static_cast<size_t>(parameter->getId() - announcedFirstId), value);
}

void MIDIParamsSource::stepLinked(Parameter* parameter, int32_t steps) {
    if (!announcer || parameter == nullptr) return;
    announcer->postSteps(static_cast<size_t>(parameter->getId() - announcedFirstId), steps);
}

// ---------------------------------------------------------------------------------------------
// MIDICCSource

MIDICCSource::MIDICCSource() {
    for (auto& type : ccTypes) type.store(ccAbsolute7, std::memory_order_relaxed);
}

MIDICCSource::~MIDICCSource() = default;

void MIDICCSource::setLearnCCType(int32_t type) { learnCCType.store(type, std::memory_order_relaxed); }

// An index is channel * 128 + controller with the channel counted from 0, so controller 7 on the
// second channel is 135.
int32_t MIDICCSource::getCCTypeOf(int32_t index) const {
    if (index < 0 || index >= ccCount) return 0;
    return ccTypes[static_cast<size_t>(index)].load(std::memory_order_relaxed);
}

void MIDICCSource::setCCTypeOf(int32_t index, int32_t type) {
    if (index >= 0 && index < ccCount) ccTypes[static_cast<size_t>(index)].store(type, std::memory_order_relaxed);
}

// The mask keeps the name lookup within 128 entries. The channel comes in counted from 0 and is
// shown counted from 1.
std::string MIDICCSource::ccParameterName(int32_t channel, int32_t controller, const std::string& channelText) {
    char name[160];
    std::snprintf(name, sizeof name, "CC_%03d %s %s %02d", controller, controllerNames[controller & 0x7F],
                  channelText.c_str(), channel + 1);
    return name;
}

// The flag makes a second call do nothing, so the base id and the parameters stay as first made.
void MIDICCSource::createCCParameters(int32_t baseId) {
    if (ccParametersCreated) return;
    ccParametersCreated = true;
    ccBaseId = baseId;
    const std::string channelText = translate("Channel ");
    for (int32_t channel = 0; channel < 16; ++channel) {
        for (int32_t controller = 0; controller < 128; ++controller) {
            const int32_t index = channel * 128 + controller;
            auto* parameter = new Parameter(this, baseId + index, ccParameterName(channel, controller, channelText), 0,
                                            true, 0.0, 0.0, 1.0, 0.01, "", 0, Parameter::curveLinear, "");
            parameters.emplace(baseId + index, parameter);
            // This second table lets the audio thread reach a parameter by index without searching
            // the map.
            ccParameters[static_cast<size_t>(index)] = parameter;
            ccTypes[static_cast<size_t>(index)].store(ccAbsolute7, std::memory_order_relaxed);
        }
    }
    // The option's id follows directly after the CC range, so isMIDIDriven is false for it and its
    // changes reach the base class.
    assumeChannel1Id = baseId + ccCount;
    parameters.emplace(assumeChannel1Id,
                       new Parameter(this, assumeChannel1Id, translate("Assume Channel 1"), false, 2, true,
                                     Parameter::curveLinear));
    makeAnnouncer(baseId, ccCount, getTypeId());
}

void MIDICCSource::parameterChanged(int32_t id, Parameter* parameter) {
    MIDIParamsSource::parameterChanged(id, parameter);
    // Only the option itself or the id -1 refreshes the cached flag. The audio thread reads that
    // atomic and never has to look up the option.
    if (!ccParametersCreated || (id != -1 && id != assumeChannel1Id)) return;
    bool on = false;
    if (Parameter* option = getParameter(assumeChannel1Id)) option->getValue(on);
    assumeChannel1.store(on, std::memory_order_relaxed);
}

// The value is set first because announce reads it back from the parameter.
void MIDICCSource::setAbsolute(Parameter* parameter, float value) {
    setParameterValue(parameter, value);
    announce(parameter);
}

namespace {

bool isControlChange(const MIDIEvent& event) { return (event.status & 0xF0) == 0xB0; }

// Whether the message fits the CC type being learned (the values a controller of that kind
// sends when it is moved).
bool fitsLearnType(int32_t type, int32_t controller, int32_t value, const MIDIEvent* next) {
    switch (type) {
        case ccAbsolute7:
            return true;
        case ccRelativeTwosComplement:
            return value == 1 || value == 127;
        case ccRelativeBinaryOffset:
            return value == 63 || value == 65;
        case ccRelativeMSB:
            return value == 1 || value == 65;
        case ccAbsolute14:
            // The coarse controller must be 0 to 31 and its fine partner must be the very next
            // event of the block, for example 7 followed by 39. A coarse value that ends the block
            // does not fit.
            return controller <= 31 && next != nullptr && isControlChange(*next) &&
                   (next->data1 & 0x7F) == controller + 32;
        default:
            return false;
    }
}

}  // namespace

void MIDICCSource::processCCMessages(const std::vector<MIDIEvent>& events) {
    if (!ccParametersCreated) return;
    const bool folded = assumeChannel1.load(std::memory_order_relaxed);
    const size_t count = events.size();
    for (size_t k = 0; k < count; ++k) {
        const MIDIEvent& event = events[k];
        if (!isControlChange(event)) continue;
        const int32_t controller = event.data1 & 0x7F;
        const int32_t value = event.data2 & 0x7F;
        // Folding drops the channel, so controller 7 on any channel gives index 7.
        const int32_t index = folded ? controller : (event.status & 0x0F) * 128 + controller;
        Parameter* parameter = ccParameters[static_cast<size_t>(index)];
        const MIDIEvent* next = k + 1 < count ? &events[k + 1] : nullptr;

        if (isLearnArmed()) {
            const int32_t type = learnCCType.load(std::memory_order_relaxed);
            // The type is written only after this message has won the learn slot, so a controller
            // that was not learned keeps its type. The winning message only teaches: its value is
            // not applied.
            if (getLearnedParameterId() == -1 && fitsLearnType(type, controller, value, next) &&
                learnFirstParameterId(ccBaseId + index)) {
                ccTypes[static_cast<size_t>(index)].store(type, std::memory_order_relaxed);
                continue;
            }
            // While learning is armed, other control changes are read as plain 7-bit values
            // whatever their stored type.
            setAbsolute(parameter, static_cast<float>(value) * (1.0f / 127.0f));
            continue;
        }

        switch (ccTypes[static_cast<size_t>(index)].load(std::memory_order_relaxed)) {
            case ccAbsolute7:
                setAbsolute(parameter, static_cast<float>(value) * (1.0f / 127.0f));
                break;
            case ccRelativeTwosComplement:
                // Values above 63 count down from 128: 1 gives +1, 127 gives -1 and 126 gives -2.
                stepLinked(parameter, value <= 63 ? value : -(128 - value));
                break;
            case ccRelativeBinaryOffset:
                // 64 is the centre: 65 gives +1, 63 gives -1 and 64 itself gives 0.
                stepLinked(parameter, value <= 64 ? -(64 - value) : value - 64);
                break;
            case ccRelativeMSB:
                // Above 64 the excess is the number of steps down: 3 gives +3, 65 gives -1 and 67
                // gives -3.
                stepLinked(parameter, value <= 64 ? value : -(value - 64));
                break;
            case ccAbsolute14:
                // The fine value stays in the list: it is decoded next as its own controller.
                if (next != nullptr && isControlChange(*next) && (next->data1 & 0x7F) == controller + 32) {
                    // Coarse 64 and fine 0 make 8192, about 0.5; 127 and 127 make 16383, exactly
                    // the full range. Without the fine partner next in the block the parameter
                    // keeps its value.
                    const double fine = static_cast<double>((value << 7) | (next->data2 & 0x7F));
                    setParameterValue(parameter, fine * (1.0 / 16383.0));
                    announce(parameter);
                }
                break;
            default:
                break;
        }
    }
}

std::string MIDICCSource::ccTypesText() const {
    std::string text;
    for (int32_t index = 0; index < ccCount; ++index) {
        const int32_t type = getCCTypeOf(index);
        // Type 0 is the default set at construction, so leaving it out loses nothing for a new
        // module and keeps the text short.
        if (type == 0) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(index) + "," + std::to_string(type);
    }
    return text;
}

// The text is a flat list of pairs: "7,1,135,4" gives index 7 type 1 and index 135 type 4. A last
// piece without a partner is passed over and not counted as skipped.
void MIDICCSource::applyCCTypesText(const std::string& text) {
    std::vector<std::string> pieces;
    splitString(text, ",", pieces);
    size_t skipped = 0;
    for (size_t k = 0; k + 1 < pieces.size(); k += 2) {
        int64_t index = 0;
        int64_t type = 0;
        // The type only has to fit 32 bits so that the cast below keeps it. A number outside the
        // five CC types is stored too, and the decoder then ignores that controller.
        if (!readWholeNumber(pieces[k], index) || !readWholeNumber(pieces[k + 1], type) || index < 0 ||
            index >= ccCount || type < INT32_MIN || type > INT32_MAX) {
            ++skipped;
            continue;
        }
        setCCTypeOf(static_cast<int32_t>(index), static_cast<int32_t>(type));
    }
    if (skipped > 0)
        logError() << getName() << ": " << skipped << " entries of \"CCTypes\" are not a controller and a type; skipped";
}

void MIDICCSource::preSave() {
    MIDIParamsSource::preSave();
    const std::string text = ccTypesText();
    if (!text.empty()) setAttribute("CCTypes", text);
}

void MIDICCSource::postLoad() {
    MIDIParamsSource::postLoad();
    if (hasAttribute("CCTypes")) applyCCTypesText(getAttribute("CCTypes"));
}

}  // namespace quorel
