/*
 * Keeps a multimap from integer index to MIDI events and plays it from trigger signals, sample by
 * sample. process() works on a sorted copy of the block's input and holds the lock for the whole
 * block, while saving, loading and size() take the same lock from outside. The map's nodes come
 * from a pool made for maps::capacity entries, which is also the limit that writing and loading
 * keep.
 */
#include "modules/control/MIDIMap.h"

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "modules/control/SampleMap.h"

namespace quorel {

namespace {

const char* const inputNames[MIDIMap::inputCount] = {"Read Index",  "Read Trigger",  "Write Index",      "Write Trigger",
                                                     "Clear Index", "Clear Trigger", "Clear All Trigger"};

// Room for one tree node: the stored pair plus eight pointers' worth for the links and bookkeeping
// around it.
constexpr size_t nodeSize = sizeof(std::pair<const int32_t, MIDIEvent>) + 8 * sizeof(void*);

}  // namespace

// The pool must be declared before entries: it has to exist when entries takes its address and to
// outlive the nodes.
MIDIMap::MIDIMap() : MapModule("DMM", "MIDIMap"), pool(nodeSize, maps::capacity), entries(&pool) {
    typeId = "com.quorel.MIDIMap";
    typeName = "MIDI Map";
    NamedObject::setName("MIDI Map");
    numSampleIn = inputCount;
    numMidiIn = 1;
    numSampleOut = 1;
    numMidiOut = 1;
    blockEvents.reserve(eventsPerBlock);
}

MIDIMap::~MIDIMap() = default;

void MIDIMap::nameChannels() {
    uint32_t sample = 0;
    for (ChannelInfo& port : inputPorts) {
        if (port.kind == portSample && sample < inputCount) port.name = translate(inputNames[sample++]);
        if (port.kind == portMIDI) port.name = translate("Write Event");
    }
    for (ChannelInfo& port : outputPorts) {
        if (port.kind == portSample) port.name = translate("Number of Elements");
        if (port.kind == portMIDI) port.name = translate("Event");
    }
}

void MIDIMap::reserveEvents() {
    for (auto& list : midiOutputs) list.reserve(eventsPerBlock);
}

void MIDIMap::initialize() { reserveEvents(); }

void MIDIMap::dspInfoChanged() { reserveEvents(); }

void MIDIMap::process() {
    if (sampleInputs.size() < inputCount || m_sampleOut.empty() || midiInputs.empty() || midiOutputs.empty()) return;
    // This block's events by offset, equal offsets in input order (an insertion sort: the list
    // comes sorted as a rule, and the copy never grows beyond what was reserved).
    blockEvents.clear();
    for (const MIDIEvent& event : midiInputs[0]) {
        if (blockEvents.size() >= blockEvents.capacity()) break;
        blockEvents.push_back(event);
        for (size_t j = blockEvents.size() - 1; j > 0 && blockEvents[j - 1].sampleOffset > blockEvents[j].sampleOffset; --j)
            std::swap(blockEvents[j - 1], blockEvents[j]);
    }
    // Never waits here: if another thread holds the lock, the block is given up whole and its
    // triggers do not act.
    if (!lock.tryLock()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    double* counts = m_sampleOut[0];
    size_t next = 0;
    // The order within a sample matters: read, write, clear one index, clear all, count. A read
    // and a write of the same index at one sample send the old events, and a write together with a
    // clear of everything gives a count of 0.
    for (uint32_t k = 0; k < portBlockSize; ++k) {
        auto fires = [&](uint32_t input) { return sampleInputs[input][k] == 1.0; };
        auto index = [&](uint32_t input) { return mapIndexOf(sampleInputs[input][k]); };
        if (fires(inReadTrigger) && !entries.empty()) {
            auto [first, last] = entries.equal_range(index(inReadIndex));
            for (auto it = first; it != last && out.size() < out.capacity(); ++it) {
                MIDIEvent copy = it->second;
                copy.sampleOffset = static_cast<int32_t>(k);
                out.push_back(copy);
            }
        }
        while (next < blockEvents.size() && blockEvents[next].sampleOffset < static_cast<int32_t>(k)) ++next;
        if (fires(inWriteTrigger)) {
            const int32_t at = index(inWriteIndex);
            for (size_t e = next; e < blockEvents.size() && blockEvents[e].sampleOffset == static_cast<int32_t>(k); ++e) {
                // A refusal is only counted here; contentsText() logs the total later, away from
                // the sample loop.
                if (entries.size() >= maps::capacity) {
                    refused.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                // Hinting at the upper bound puts the new event behind those already at this
                // index, so a read sends them in the order they were written.
                entries.emplace_hint(entries.upper_bound(at), at, blockEvents[e]);
            }
        }
        if (fires(inClearTrigger)) entries.erase(index(inClearIndex));
        if (fires(inClearAll)) entries.clear();
        counts[k] = static_cast<double>(entries.size());
    }
    lock.unlock();
}

size_t MIDIMap::size() {
    lockWaiting();
    const size_t n = entries.size();
    lock.unlock();
    return n;
}

void MIDIMap::contentsText(std::string& out) const {
    maps::writeMIDIText(entries, out);
    // The exchange sets the counter back to zero, so each refusal is reported once.
    if (const size_t n = const_cast<std::atomic<size_t>&>(refused).exchange(0))
        logError() << "MIDIMap, the map was full: " << n << " events refused";
}

void MIDIMap::takeContents(const std::string& text) {
    const std::multimap<int32_t, MIDIEvent> read = maps::readMIDIText(text);
    entries.clear();
    for (const auto& entry : read) {
        if (entries.size() >= maps::capacity) {
            logError() << "MIDIMap, the map holds at most " << maps::capacity << " events; the rest was dropped";
            break;
        }
        // The parsed entries come in key order, so the end is the right hint and equal indices
        // keep their order.
        entries.insert(entries.end(), entry);
    }
}

}  // namespace quorel
