/*
 * Runs reads, writes and clears of the map through one routine, step(), which handles a single
 * sample. process() holds the lock for a whole block; in the one-sample mode beginCycle() takes
 * it, processDiscrete() works under it and endCycle() gives it back. The control side turns the
 * contents into text and back under the same lock. Writes refused by a full map are only counted
 * in step() and are logged when the text is next written.
 */
#include "modules/control/SampleMap.h"

#include "base/PluginLog.h"
#include "base/Translation.h"

namespace quorel {

int32_t mapIndexOf(double x) {
    // NaN fails both comparisons and lands on the lowest index with the out-of-range values. The
    // bounds are one step wider than the integer range because the cast truncates: 2147483647.9
    // still becomes 2147483647.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

namespace {

const char* const inputNames[SampleMap::inputCount] = {"Read Index",  "Read Trigger", "Write Index",
                                                       "Write Trigger", "Write Value", "Clear Index",
                                                       "Clear Trigger", "Clear All Trigger"};

// A node of the tree holds the pair, its colour and three links: this leaves room to spare.
constexpr size_t nodeSize = sizeof(std::pair<const int32_t, double>) + 8 * sizeof(void*);

}  // namespace

// The entries take their nodes from the pool, so the pool must be declared before them: it is then
// built first and destroyed last.
SampleMap::SampleMap() : MapModule("DSM", "SampleMap"), pool(nodeSize, maps::capacity), entries(&pool) {
    typeId = "com.quorel.SampleMap";
    typeName = "Map";
    NamedObject::setName("Map");
    numSampleIn = inputCount;
    numSampleOut = 2;
    flags |= flagValueSignal;
}

SampleMap::~SampleMap() = default;

void SampleMap::nameChannels() {
    for (uint32_t i = 0; i < inputCount && i < inputPorts.size(); ++i) inputPorts[i].name = translate(inputNames[i]);
    if (outputPorts.size() >= 2) {
        outputPorts[0].name = translate("Value");
        outputPorts[1].name = translate("Number of Elements");
    }
}

double SampleMap::step(const double* in, double& count) {
    double value = 0.0;
    // The order of the steps is fixed: read, write, clear one, clear all, count. A read in the
    // same sample as a write to its index returns the old value, and a write cleared in the same
    // sample leaves nothing. An index that is not found reads as 0.0.
    if (in[inReadTrigger] == 1.0 && !entries.empty()) {
        auto found = entries.find(mapIndexOf(in[inReadIndex]));
        if (found != entries.end()) value = found->second;
    }
    if (in[inWriteTrigger] == 1.0) {
        const int32_t index = mapIndexOf(in[inWriteIndex]);
        auto found = entries.find(index);
        // Overwriting needs no new node, so it works even when the map is full.
        if (found != entries.end())
            found->second = in[inWriteValue];
        else if (entries.size() < maps::capacity)
            entries.emplace(index, in[inWriteValue]);
        else
            refused.fetch_add(1, std::memory_order_relaxed);  // logged on the control side
    }
    if (in[inClearTrigger] == 1.0) entries.erase(mapIndexOf(in[inClearIndex]));
    if (in[inClearAll] == 1.0) entries.clear();
    count = static_cast<double>(entries.size());
    return value;
}

void SampleMap::process() {
    if (sampleInputs.size() < inputCount || m_sampleOut.size() < 2) return;
    if (!lock.tryLock()) return;
    double* values = m_sampleOut[0];
    double* counts = m_sampleOut[1];
    double in[inputCount];
    for (uint32_t k = 0; k < portBlockSize; ++k) {
        for (uint32_t i = 0; i < inputCount; ++i) in[i] = sampleInputs[i][k];
        values[k] = step(in, counts[k]);
    }
    lock.unlock();
}

void SampleMap::beginCycle() { cycleLocked = lock.tryLock(); }

void SampleMap::processDiscrete() {
    if (!cycleLocked || sampleInputValues.size() < inputCount || sampleOutputValues.size() < 2) return;
    sampleOutputValues[0] = step(sampleInputValues.data(), sampleOutputValues[1]);
}

void SampleMap::endCycle() {
    // Unlocks only what beginCycle() really obtained; after a failed try the lock belongs to
    // someone else.
    if (cycleLocked) lock.unlock();
    cycleLocked = false;
}

size_t SampleMap::size() {
    lockWaiting();
    const size_t n = entries.size();
    lock.unlock();
    return n;
}

// Reading and zeroing are one atomic operation, so a refusal counted at the same moment goes into
// this total or the next and is not lost.
size_t SampleMap::takeRefusedWrites() { return refused.exchange(0, std::memory_order_relaxed); }

void SampleMap::contentsText(std::string& out) const {
    maps::writeSampleText(entries, out);
    if (const size_t n = const_cast<SampleMap*>(this)->takeRefusedWrites())
        logError() << "SampleMap, the map was full: " << n << " writes refused";
}

void SampleMap::takeContents(const std::string& text) {
    // Parsed into a separate map before the old entries are cleared. That map is sorted by index,
    // so when there are too many entries the highest indexes are dropped.
    const std::map<int32_t, double> read = maps::readSampleText(text);
    entries.clear();
    for (const auto& entry : read) {
        if (entries.size() >= maps::capacity) {
            logError() << "SampleMap, the map holds at most " << maps::capacity << " entries; the rest was dropped";
            break;
        }
        entries.insert(entry);
    }
}

}  // namespace quorel
