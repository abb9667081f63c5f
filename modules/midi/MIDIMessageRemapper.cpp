/*
 * Walks the input events in order and, by the choice held for each source kind, appends either the
 * event itself or a converted message to the output. The choices sit in targets, which
 * parameterChanged refills from the parameters and process reads for each event. A Writer built
 * per event does the converting and carries that event's channel and offset. A choice is a plain
 * index, so the name lists, the defaults and the case labels in process have to change together.
 * Only the note last struck for a program change is remembered from one event to the next.
 */
#include "modules/midi/MIDIMessageRemapper.h"

#include <algorithm>
#include <vector>

#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out 1
// 0 "Note"              choice, 0 "Note"
// 1 "CC"                choice, 1 "CC"
// 2 "Aftertouch"        choice, 2 "Aftertouch"
// 3 "Program Change"    choice, 0 "Program Change"
// 4 "Pitchbend"         choice, 2 "Pitchbend"
// 5 "Channel Pressure"  choice, 1 "Channel Pressure"

namespace {

// Notes, controllers and aftertouch list their choices in the same order, so one switch in process
// serves all three. Indexes 0 to 2 also equal the parameter ids of these three sources, which is
// how process recognises a source mapped to itself.
const char* const noteChoices[] = {"Note",
                                   "CC",
                                   "Aftertouch",
                                   "Note Number to Program Change",
                                   "Note Velocity to Program Change",
                                   "Note Number to Pitchbend",
                                   "Note Velocity to Pitchbend",
                                   "Note Number to Channel Pressure",
                                   "Note Velocity to Channel Pressure",
                                   "Note (Number and Velocity Swapped)"};
const char* const ccChoices[] = {"Note",
                                 "CC",
                                 "Aftertouch",
                                 "CC Number to Program Change",
                                 "CC Value to Program Change",
                                 "CC Number to Pitchbend",
                                 "CC Value to Pitchbend",
                                 "CC Number to Channel Pressure",
                                 "CC Value to Channel Pressure",
                                 "CC (Number and Value Swapped)"};
const char* const aftertouchChoices[] = {"Note",
                                         "CC",
                                         "Aftertouch",
                                         "Aftertouch Number to Program Change",
                                         "Aftertouch Value to Program Change",
                                         "Aftertouch Number to Pitchbend",
                                         "Aftertouch Value to Pitchbend",
                                         "Aftertouch Number to Channel Pressure",
                                         "Aftertouch Value to Channel Pressure",
                                         "Aftertouch (Number and Value Swapped)"};
// From here on the lists have orders of their own, and each has its own switch in process.
const char* const programChoices[] = {"Program Change", "Channel Pressure", "Pitchbend",
                                      "Note",           "Bank Select MSB",  "Bank Select LSB"};
const char* const bendChoices[] = {"Program Change", "Channel Pressure", "Pitchbend", "CC #0 7bit", "CC #0 14bit"};
const char* const pressureChoices[] = {"Program Change", "Channel Pressure", "Pitchbend"};

// Each default is the position of the source's own name in its list, so a new module passes
// channel messages through: "Pitchbend" stands at 2 in bendChoices, "Channel Pressure" at 1 in
// pressureChoices.
constexpr int32_t defaults[6] = {0, 1, 2, 0, 2, 1};

// What the module appends for one input event, on the event's channel and at its offset.
struct Writer {
    std::vector<MIDIEvent>& out;
    uint8_t channel;
    int32_t offset;

    // The channel is or-ed into the low four bits of the status, so kind must come with those bits
    // clear. The offset is an argument because strike places its two events at different samples.
    void add(uint8_t kind, uint8_t data1, uint8_t data2, int32_t at) {
        out.push_back(midi::makeEvent(static_cast<uint8_t>(kind | channel), data1, data2, at));
    }
    void cc(uint8_t x, uint8_t y) { add(midi::controlChange, x, y, offset); }
    void at(uint8_t x, uint8_t y) { add(midi::polyPressure, x, y, offset); }
    // Program change and channel pressure carry one data byte in MIDI, so the second is filled
    // with 0.
    void pc(uint8_t x) { add(midi::programChange, x, 0, offset); }
    void cp(uint8_t x) { add(midi::channelPressure, x, 0, offset); }
    // A 7-bit value spread over the bend range: 0 gives 0, 64 gives 8256, 127 gives 16383.
    void pb(uint8_t x) {
        // x * 129 is x * 128 + x, so both data bytes come out equal to x: 64 gives 8256, which
        // splits into 64 and 64. The product stays far below the limit of exact integers in a
        // float, so the cast loses nothing.
        const auto k = static_cast<int32_t>(static_cast<float>(x) * 129.0f);
        add(midi::pitchBend, static_cast<uint8_t>(k & 0x7F), static_cast<uint8_t>(k >> 7), offset);
    }
    // A note-on struck anew: released one sample earlier (the strike moves to 1 at offset 0).
    void strike(uint8_t note, uint8_t velocity, uint8_t released) {
        // A note-on with velocity 0 counts as a release in MIDI. Two strikes for events at offset
        // 100 append the offsets 99, 100, 99, 100, so a reader of the output can't rely on rising
        // offsets.
        add(midi::noteOn, released, 0, offset > 0 ? offset - 1 : 0);
        add(midi::noteOn, note, velocity, offset > 0 ? offset : 1);
    }
    // A value of 0 becomes a plain release at the event's own offset; striking would turn it into
    // a release followed by a second one.
    void notePair(uint8_t x, uint8_t y) {
        if (y != 0)
            strike(x, y, x);
        else
            add(midi::noteOn, x, 0, offset);
    }
};

// The 7-bit value of a bend: w / 129 + 0.5 truncated (0 gives 0, 8192 gives 64, 16383 gives 127);
// bytes above 127 would give more, held to 127.
uint8_t bendTo7Bit(const MIDIEvent& event) {
    const int32_t w = (event.data2 << 7) | event.data1;
    // Undoes Writer::pb exactly: x * 129 divided by 129 gives x back, and the added 0.5 keeps a
    // tiny rounding error from dropping it to x - 1.
    const auto r = static_cast<int32_t>(w * (1.0 / 129.0) + 0.5);
    return static_cast<uint8_t>(std::min(r, 127));
}

}  // namespace

// The targets have no initialiser in the class, so they are filled here with the same defaults the
// parameters get; process then has valid choices before the first parameterChanged.
MIDIMessageRemapper::MIDIMessageRemapper() {
    typeId = "com.quorel.MIDIMessageRemapper";
    typeName = "Multi Message Remapper";
    NamedObject::setName("Multi Message Remapper");
    numMidiIn = 1;
    numMidiOut = 1;
    for (int32_t id = 0; id < 6; ++id) targets[id].store(defaults[id], std::memory_order_relaxed);
    parameters.emplace(idNote, makeChoice(this, idNote, "Note", noteChoices, defaults[idNote]));
    parameters.emplace(idCC, makeChoice(this, idCC, "CC", ccChoices, defaults[idCC]));
    parameters.emplace(idAftertouch,
                       makeChoice(this, idAftertouch, "Aftertouch", aftertouchChoices, defaults[idAftertouch]));
    parameters.emplace(idProgramChange, makeChoice(this, idProgramChange, "Program Change", programChoices,
                                                   defaults[idProgramChange]));
    parameters.emplace(idPitchbend, makeChoice(this, idPitchbend, "Pitchbend", bendChoices, defaults[idPitchbend]));
    parameters.emplace(idChannelPressure, makeChoice(this, idChannelPressure, "Channel Pressure", pressureChoices,
                                                     defaults[idChannelPressure]));
}

MIDIMessageRemapper::~MIDIMessageRemapper() = default;

void MIDIMessageRemapper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 reloads all six choices. Values are read back through getParameter rather than
    // from the argument, so both cases take the same path.
    for (int32_t k = 0; k < 6; ++k)
        if (id == -1 || id == k) targets[k].store(intOf(getParameter(k), defaults[k]), std::memory_order_relaxed);
}

// Appends to the output without clearing it. The choices are loaded per event, so a change made
// during a block can apply to its later events.
void MIDIMessageRemapper::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        const uint8_t kind = midi::kindOf(event);
        Writer w{out, midi::channelOf(event), event.sampleOffset};
        const uint8_t n = midi::keyOf(event.data1);
        switch (kind) {
            case midi::noteOff:
            case midi::noteOn:
            case midi::controlChange:
            case midi::polyPressure: {
                // A note-off counts as value 0 and its release velocity is dropped: a note-off for
                // note 60 sent to "CC" becomes controller 60 with value 0.
                const uint8_t v = kind == midi::noteOff ? 0 : midi::keyOf(event.data2);
                const int32_t id = kind == midi::controlChange ? idCC : kind == midi::polyPressure ? idAftertouch : idNote;
                const int32_t target = targets[id].load(std::memory_order_relaxed);
                // The source's own kind at its own index passes unchanged.
                if (target == id) {
                    out.push_back(event);
                    break;
                }
                // An index without a case appends nothing, so the event is dropped.
                switch (target) {
                    case 0: w.notePair(n, v); break;
                    case 1: w.cc(n, v); break;
                    case 2: w.at(n, v); break;
                    case 3: w.pc(n); break;
                    case 4: w.pc(v); break;
                    case 5: w.pb(n); break;
                    case 6: w.pb(v); break;
                    case 7: w.cp(n); break;
                    case 8: w.cp(v); break;
                    // The two bytes trade places: controller 7 with value 100 becomes controller
                    // 100 with value 7.
                    case 9:
                        if (id == idNote)
                            w.notePair(v, n);
                        else if (id == idCC)
                            w.cc(v, n);
                        else
                            w.at(v, n);
                        break;
                    default: break;
                }
                break;
            }
            case midi::programChange:
                switch (targets[idProgramChange].load(std::memory_order_relaxed)) {
                    case 0: out.push_back(event); break;
                    case 1: w.cp(n); break;
                    case 2: w.pb(n); break;
                    case 3:
                        // A program change has no matching end message, so its note is held until
                        // the next one releases it. Program 5 and then 9 strikes note 5, later
                        // releases 5 and strikes 9; the very first has nothing to release and
                        // keeps its own offset.
                        if (lastProgramNote >= 0)
                            w.strike(n, 127, static_cast<uint8_t>(lastProgramNote));
                        else
                            w.add(midi::noteOn, n, 127, w.offset);
                        // Stored only after the strike, which still needs the previous note.
                        lastProgramNote = n;
                        break;
                    case 4: w.cc(0, n); break;
                    case 5: w.cc(32, n); break;
                    default: break;
                }
                break;
            case midi::pitchBend:
                switch (targets[idPitchbend].load(std::memory_order_relaxed)) {
                    case 0: w.pc(bendTo7Bit(event)); break;
                    case 1: w.cp(bendTo7Bit(event)); break;
                    case 2: out.push_back(event); break;
                    case 3: w.cc(0, bendTo7Bit(event)); break;
                    case 4:
                        // Controllers 0 and 32 are the high and low halves of one 14-bit value in
                        // MIDI, so the bend's bytes go over unscaled: 8192 becomes 64 on
                        // controller 0 and 0 on controller 32.
                        w.cc(0, event.data2);
                        w.cc(32, event.data1);
                        break;
                    default: break;
                }
                break;
            case midi::channelPressure:
                switch (targets[idChannelPressure].load(std::memory_order_relaxed)) {
                    case 0: w.pc(n); break;
                    case 1: out.push_back(event); break;
                    case 2: w.pb(n); break;
                    default: break;
                }
                break;
            default:
                break;  // system messages and stray bytes: no conversion
        }
    }
}

}  // namespace quorel
