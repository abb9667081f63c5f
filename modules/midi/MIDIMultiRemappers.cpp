/*
 * Rewrites one field of passing MIDI messages through a lookup table whose entries are edited as
 * module parameters. A parameter change arrives in parameterChanged, which clamps the value into
 * remapTable and, for keys with the octave link on, sets the same key in the other octaves through
 * their own parameters. On the audio side process picks the rewrite instance for the field, which
 * copies the input messages to the output in order and replaces the field where the kind matches.
 * The atomic table is what the two sides share.
 */
#include "modules/midi/MIDIMultiRemappers.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/ControllerNames.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out 1 (default names)
// ids 0 .. N - 1: the entries, choice 0 .. N - 1, value k; id 128: "Relative Octave Link" (note, aftertouch)
//
// | member           | rewritten        | N   | entry name              | choice text of v          | cache key              |
// | Note             | 0x80, 0x90 data1 | 128 | its choice text         | "%s Note:%3d"             | "MIDINotes"            |
// | Aftertouch       | 0xA0 data1       | 128 | its choice text         | "%s Aftertouch: %3d"      | "MIDIAftertouchs"      |
// | CC               | 0xB0 data1       | 128 | " CC#%3d" k             | " CC#%3d : %s"            | "MIDICCs"              |
// | PC               | 0xC0 data1       | 128 | " Program Change # %3d" | " Program Change #%3d"    | "MIDIPCs"              |
// | Channel Pressure | 0xD0 data1 < 16  | 16  | its choice text         | "Channel Pressure:%2d" v+1| "MIDIChannelPressures" |
// | Channel          | every status     | 16  | its choice text         | "Channel:%2d" v+1         | "MIDIChannels"         |

namespace {

std::string choiceText(MIDIMultiRemapper::Field field, uint32_t v) {
    char text[128];
    const int number = static_cast<int>(v);
    switch (field) {
        case MIDIMultiRemapper::Field::note:
            return midi::noteText("%s Note:%3d", v);
        case MIDIMultiRemapper::Field::aftertouch:
            return midi::noteText("%s Aftertouch: %3d", v);
        case MIDIMultiRemapper::Field::controller:
            // The mask keeps the index within 0 to 127 whatever v is; the number printed beside
            // the name is not masked.
            std::snprintf(text, sizeof text, " CC#%3d : %s", number, controllerNames[v & 0x7F]);
            return text;
        case MIDIMultiRemapper::Field::program:
            std::snprintf(text, sizeof text, " Program Change #%3d", number);
            return text;
        case MIDIMultiRemapper::Field::channelPressure:
            std::snprintf(text, sizeof text, "Channel Pressure:%2d", number + 1);
            return text;
        case MIDIMultiRemapper::Field::channel:
            break;
    }
    std::snprintf(text, sizeof text, "Channel:%2d", number + 1);
    return text;
}

std::string entryName(MIDIMultiRemapper::Field field, uint32_t k) {
    char text[64];
    if (field == MIDIMultiRemapper::Field::controller) {
        std::snprintf(text, sizeof text, " CC#%3d", static_cast<int>(k));
        return text;
    }
    // Needs a format of its own because it has one more space after the # than the choice text.
    if (field == MIDIMultiRemapper::Field::program) {
        std::snprintf(text, sizeof text, " Program Change # %3d", static_cast<int>(k));
        return text;
    }
    return choiceText(field, k);
}

// Depends on the field alone: the entries of one remapper are given identical choice lists, so
// they can share a key. Lists that differ must not get the same key.
const char* cacheKey(MIDIMultiRemapper::Field field) {
    switch (field) {
        case MIDIMultiRemapper::Field::note: return "MIDINotes";
        case MIDIMultiRemapper::Field::aftertouch: return "MIDIAftertouchs";
        case MIDIMultiRemapper::Field::controller: return "MIDICCs";
        case MIDIMultiRemapper::Field::program: return "MIDIPCs";
        case MIDIMultiRemapper::Field::channelPressure: return "MIDIChannelPressures";
        case MIDIMultiRemapper::Field::channel: break;
    }
    return "MIDIChannels";
}

}  // namespace

MIDIMultiRemapper::MIDIMultiRemapper(Field which, const char* id, const char* name) : field(which) {
    typeId = id;
    typeName = name;
    NamedObject::setName(name);
    numMidiIn = 1;
    numMidiOut = 1;
    entryCount = field == Field::channelPressure || field == Field::channel ? 16 : 128;
    std::vector<std::string> choices;
    for (uint32_t v = 0; v < entryCount; ++v) choices.push_back(choiceText(field, v));
    const double top = static_cast<double>(entryCount) - 1.0;
    // All 128 places are filled even when there are only 16 entries, because entry() masks its
    // index to 0..127 and can reach each of them. The places without a parameter keep mapping to
    // themselves.
    for (uint32_t k = 0; k < 128; ++k) remapTable[k].store(static_cast<uint8_t>(k), std::memory_order_relaxed);
    for (uint32_t k = 0; k < entryCount; ++k) {
        const auto pid = static_cast<int32_t>(k);
        auto* parameter = new Parameter(this, pid, entryName(field, k), controlChoice, true, static_cast<double>(k),
                                        0.0, top, 1.0, "", 0, Parameter::curveLinear, "");
        parameter->setChoices(choices);
        parameter->setAttribute("useCachedChoice", "1");
        parameter->setAttribute("cachedChoiceName", cacheKey(field));
        parameters.emplace(pid, parameter);
    }
    // The link's id 128 comes right after the last entry id, 127; the two fields that have the
    // link both have 128 entries.
    if (hasOctaveLink())
        parameters.emplace(idOctaveLink, makeCheckBox(this, idOctaveLink, "Relative Octave Link", false));
}

MIDIMultiRemapper::~MIDIMultiRemapper() = default;

// A stored value outside the entry's range (a hand-edited layout, OSC) is held to it, so that a
// rewritten byte is always a valid data byte or channel.
void MIDIMultiRemapper::storeEntry(int32_t k) {
    // With 16 entries a stored 20 becomes 15, and a negative value becomes 0.
    const int32_t v = std::clamp(intOf(getParameter(k), k), 0, static_cast<int32_t>(entryCount) - 1);
    remapTable[k].store(static_cast<uint8_t>(v), std::memory_order_relaxed);
}

void MIDIMultiRemapper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 stands for a change of the whole set. The entries are then taken as they are,
    // without moving octaves, so a table saved with uneven octaves is not overwritten by the link.
    if (id == -1) {
        for (uint32_t k = 0; k < entryCount; ++k) storeEntry(static_cast<int32_t>(k));
        if (hasOctaveLink()) octaveLink = boolOf(getParameter(idOctaveLink));
    } else if (id >= 0 && id < static_cast<int32_t>(entryCount)) {
        // The entry has to be stored first, because propagateOctaves reads the new target from
        // remapTable.
        storeEntry(id);
        if (hasOctaveLink()) propagateOctaves(id);
    } else if (id == idOctaveLink && hasOctaveLink()) {
        octaveLink = boolOf(parameter);
    }
}

// Every other octave of key k gets the same interval; a target outside 0..127 leaves its entry.
// The entries' own updates come back here with linkInProgress set and move nothing further.
void MIDIMultiRemapper::propagateOctaves(int32_t k) {
    if (!octaveLink || linkInProgress) return;
    linkInProgress = true;
    const int32_t v = remapTable[k].load(std::memory_order_relaxed);
    auto move = [this](int32_t j, int32_t w) {
        Parameter* target = getParameter(j);
        if (target == nullptr) return;
        // The value is set before the update is fired, since the update leads back to storeEntry,
        // which reads it from the parameter.
        setParameterValue(target, w);
        fireParameterUpdate(target, true);
    };
    // With key 60 set to 55, key 48 gets 43 and key 12 gets 7, while key 0 would get -5 and keeps
    // its entry.
    for (int32_t j = k - 12; j >= 0; j -= 12) {
        const int32_t w = v - (k - j);
        if (w >= 0 && w <= 127) move(j, w);
    }
    // Going up, w cannot fall below v, so only the upper limit needs a test: with key 60 set to
    // 70, key 108 gets 118 and key 120, at 130, is left alone.
    for (int32_t j = k + 12; j <= 127; j += 12) {
        const int32_t w = v + (j - k);
        if (w <= 127) move(j, w);
    }
    linkInProgress = false;
}

// The field is a template argument, so the choice of branch is made at compile time and not once
// per message. Messages of other kinds are passed on unchanged, and the copy keeps the offset and
// the remaining data.
template <MIDIMultiRemapper::Field F>
void MIDIMultiRemapper::rewrite() {
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        const uint8_t kind = midi::kindOf(event);
        if constexpr (F == Field::channel) {
            // Only the low four bits change: status 0x93 with entry 3 set to 9 becomes 0x99, still
            // a note-on.
            copy.status = static_cast<uint8_t>((event.status & 0xF0) | (entry(midi::channelOf(event)) & 0x0F));
        } else if constexpr (F == Field::note) {
            // Note-on and note-off use the same entry; were only one of them rewritten, the
            // note-off would name another key than the one sounding.
            if (kind == midi::noteOff || kind == midi::noteOn) copy.data1 = entry(event.data1);
        } else if constexpr (F == Field::aftertouch) {
            if (kind == midi::polyPressure) copy.data1 = entry(event.data1);
        } else if constexpr (F == Field::controller) {
            if (kind == midi::controlChange) copy.data1 = entry(event.data1);
        } else if constexpr (F == Field::program) {
            if (kind == midi::programChange) copy.data1 = entry(event.data1);
        } else {
            // Pressures 16 to 127 have no entry and pass as they came, as in the pressure filter.
            if (kind == midi::channelPressure && midi::keyOf(event.data1) < 16) copy.data1 = entry(event.data1);
        }
        out.push_back(copy);
    }
}

void MIDIMultiRemapper::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    switch (field) {
        case Field::note: return rewrite<Field::note>();
        case Field::aftertouch: return rewrite<Field::aftertouch>();
        case Field::controller: return rewrite<Field::controller>();
        case Field::program: return rewrite<Field::program>();
        case Field::channelPressure: return rewrite<Field::channelPressure>();
        case Field::channel: return rewrite<Field::channel>();
    }
}

void resetRemapTable(MIDIMultiRemapper& remapper) {
    for (uint32_t k = 0; k < remapper.getEntryCount(); ++k) {
        Parameter* parameter = remapper.getParameter(static_cast<int32_t>(k));
        // With the octave link on, setting entry 0 back to 0 also brings 12, 24 and so on up to
        // 120 back to themselves. The loop then finds these already in place and skips them, so
        // they are not announced twice.
        if (parameter == nullptr || intOf(parameter, -1) == static_cast<int32_t>(k)) continue;
        remapper.setParameterValue(parameter, static_cast<int32_t>(k));
        remapper.fireParameterUpdate(parameter, true);
    }
}

// This class and the five below only choose the field, the type id and the name; the number of
// entries, the texts and the octave link follow from the field.
MIDINoteRemapperMulti::MIDINoteRemapperMulti()
    : MIDIMultiRemapper(Field::note, "com.quorel.MIDINoteRemapperMulti", "Multi Note Remapper") {}

MIDIAftertouchRemapperMulti::MIDIAftertouchRemapperMulti()
    : MIDIMultiRemapper(Field::aftertouch, "com.quorel.MIDIAftertouchRemapperMulti", "Multi Aftertouch Remapper") {}

MIDICCRemapperMulti::MIDICCRemapperMulti()
    : MIDIMultiRemapper(Field::controller, "com.quorel.MIDICCRemapperMulti", "Multi CC Remapper") {}

MIDIPCRemapperMulti::MIDIPCRemapperMulti()
    : MIDIMultiRemapper(Field::program, "com.quorel.MIDIPCRemapperMulti", "Multi PC Remapper") {}

MIDIChannelPressureRemapperMulti::MIDIChannelPressureRemapperMulti()
    : MIDIMultiRemapper(Field::channelPressure, "com.quorel.MIDIChannelPressureRemapperMulti",
                        "Multi Channel Pressure Remapper") {}

MIDIChannelRemapperMulti::MIDIChannelRemapperMulti()
    : MIDIMultiRemapper(Field::channel, "com.quorel.MIDIChannelRemapperMulti", "Multi Channel Remapper") {}

}  // namespace quorel
