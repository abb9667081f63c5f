/*
 * Turns 128 value inputs into controller messages, and controller messages back into 128 value
 * outputs, at audio rate or as discrete events. The creator goes through its connected inputs port
 * by port, compares each 7-bit value with the last one sent for that controller and appends the
 * changed ones to its MIDI output. As this groups the messages by controller, a final sort puts
 * them in time order. The extractor follows the incoming messages as they come and, at audio rate,
 * holds the controllers' values from block to block.
 */
#include "modules/midi/MIDIMultiCCConverters.h"

#include <algorithm>
#include <cstdio>

#include "core/MIDIMessages.h"
#include "modules/midi/shared/ValueMessages.h"

namespace quorel {

// CC Creator (Multi): 128 sample or discrete in "CC %3u Normalized Value [0, 1]"; MIDI out 1
// CC Extractor (Multi): MIDI in 1; 128 sample or discrete out "CC %3u Normalized Value Output [0, 1]"
// No window, no parameters.

namespace {

void nameValuePorts(std::vector<ChannelInfo>& ports, int32_t kind, const char* format) {
    for (uint32_t k = 0; k < 128; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, format, k);
        midi::namePort(ports, kind, k, name);
    }
}

// Messages of equal offset keep their order (controller order): an insertion sort, which needs
// no buffer; the list is at most the cap long.
void sortFrom(std::vector<MIDIEvent>& events, size_t first) {
    // Only the part from first on moves, so messages already in the list stay put. With controller
    // 1 at offsets 5 and 9 and controller 7 at 5, the last one passes the 9 and stops behind the
    // equal 5.
    for (size_t i = first + 1; i < events.size(); ++i)
        for (size_t j = i; j > first && events[j - 1].sampleOffset > events[j].sampleOffset; --j)
            std::swap(events[j - 1], events[j]);
}

}  // namespace

MIDICCCreatorMulti::MIDICCCreatorMulti(int form) : discreteForm(form == 0 ? 0 : 1) {
    typeId = discreteForm == 0 ? "com.quorel.MIDICCCreatorMulti" : "com.quorel.discrete.MIDICCCreatorMulti";
    typeName = "CC Creator (Multi)";
    NamedObject::setName("CC Creator (Multi)");
    if (discreteForm == 0)
        numSampleIn = 128;
    else
        numDiscreteIn = 128;
    numMidiOut = 1;
    uiKind = uiNone;
    flags &= ~flagRandomizeParameters;
    // No 7-bit value equals -1, so the discrete form sends even a first value of 0. The audio-rate
    // form starts from 0 and stays silent until an input's 7-bit value leaves 0.
    std::fill(std::begin(lastSentValues), std::end(lastSentValues), discreteForm == 0 ? 0 : -1);
}

MIDICCCreatorMulti::~MIDICCCreatorMulti() = default;

void MIDICCCreatorMulti::initialize() {
    std::fill(std::begin(lastSentValues), std::end(lastSentValues), discreteForm == 0 ? 0 : -1);
    maxMessagesPerBlock.store(4 * midi::messageCap(getDSPInfo()), std::memory_order_relaxed);
}

void MIDICCCreatorMulti::dspInfoChanged() {
    maxMessagesPerBlock.store(4 * midi::messageCap(getDSPInfo()), std::memory_order_relaxed);
}

void MIDICCCreatorMulti::nameChannels() {
    nameValuePorts(inputPorts, discreteForm == 0 ? portSample : portDiscrete, "CC %3u Normalized Value [0, 1]");
}

void MIDICCCreatorMulti::process() {
    if (midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const size_t first = out.size();
    const int32_t cap = maxMessagesPerBlock.load(std::memory_order_relaxed);
    int32_t count = 0;
    auto offer = [&](uint32_t k, double x, int32_t offset) {
        int32_t v = 0;
        // A message refused by the cap leaves lastSentValues alone, so at audio rate a value that
        // still differs is offered again by the next block's samples. Recording it here regardless
        // would lose the change for good.
        if (count >= cap || !midi::sevenBitClamped(x, v) || v == lastSentValues[k]) return;
        midi::appendController(out, 0, static_cast<uint8_t>(k), static_cast<uint8_t>(v), offset);
        lastSentValues[k] = v;
        ++count;
    };
    for (const ChannelInfo& port : inputPorts) {
        const uint32_t k = port.indexInKind;
        if (port.connectionCount <= 0 || k >= 128) continue;
        if (discreteForm == 0) {
            if (port.kind != portSample || k >= sampleInputs.size() || sampleInputs[k] == nullptr) continue;
            for (uint32_t i = 0; i < portBlockSize; ++i) offer(k, sampleInputs[k][i], static_cast<int32_t>(i));
        } else {
            if (port.kind != portDiscrete || k >= discreteInputs.size()) continue;
            for (const DiscreteEvent& event : discreteInputs[k])
                if (event.kind == DiscreteEvent::valueKind)
                    offer(k, event.value, midi::offsetInBlock(event.sampleOffset, portBlockSize));
        }
    }
    if (count > 0) sortFrom(out, first);
}

MIDICCExtractorMulti::MIDICCExtractorMulti(int form) : discreteForm(form == 0 ? 0 : 1) {
    typeId = discreteForm == 0 ? "com.quorel.MIDICCExtractorMulti" : "com.quorel.discrete.MIDICCExtractorMulti";
    typeName = "CC Extractor (Multi)";
    NamedObject::setName("CC Extractor (Multi)");
    numMidiIn = 1;
    if (discreteForm == 0)
        numSampleOut = 128;
    else
        numDiscreteOut = 128;
    uiKind = uiNone;
    flags &= ~flagRandomizeParameters;
}

MIDICCExtractorMulti::~MIDICCExtractorMulti() = default;

void MIDICCExtractorMulti::nameChannels() {
    nameValuePorts(outputPorts, discreteForm == 0 ? portSample : portDiscrete, "CC %3u Normalized Value Output [0, 1]");
}

void MIDICCExtractorMulti::process() {
    if (midiInputs.empty()) return;
    if (discreteForm != 0) {
        if (discreteOutputs.size() < 128) return;
        for (const MIDIEvent& event : midiInputs[0]) {
            if (midi::kindOf(event) != midi::controlChange) continue;
            // A negative offset is raised to 0 first, since the cast to unsigned would turn it
            // into a huge one. The value is data2 / 127, so 127 gives exactly 1.0 and 64 about
            // 0.504.
            discreteOutputs[midi::keyOf(event.data1)].push_back(
                DiscreteEvent::makeValue(static_cast<uint32_t>(std::max(event.sampleOffset, 0)),
                                         midi::keyOf(event.data2) / 127.0));
        }
        return;
    }
    if (m_sampleOut.size() < 128) return;
    midi::walkBlock(
        midiInputs[0], portBlockSize,
        [&](const MIDIEvent& event, size_t) {
            // Held for every controller, cable or not, so an output connected later starts with
            // the last value received.
            if (midi::kindOf(event) == midi::controlChange)
                heldValues[midi::keyOf(event.data1)] = midi::keyOf(event.data2) / 127.0;
        },
        [&](uint32_t start, uint32_t length) {
            // Only the outputs with a cable are written.
            for (const ChannelInfo& port : outputPorts) {
                const uint32_t k = port.indexInKind;
                if (port.kind != portSample || port.connectionCount <= 0 || k >= 128 || m_sampleOut[k] == nullptr)
                    continue;
                std::fill(m_sampleOut[k] + start, m_sampleOut[k] + start + length, heldValues[k]);
            }
        });
}

}  // namespace quorel
