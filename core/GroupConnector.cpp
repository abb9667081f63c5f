// The connector modules that carry data across a group's boundary, by plain copies into
// buffers that exist already (no allocation while the event lists keep their capacity).

#include "core/GroupConnector.h"

#include <algorithm>
#include <cstring>

#include "core/DorvelGroup.h"

namespace quorel {

GroupConnector::GroupConnector(bool inputSide_, DorvelGroup* owner) : inputSide(inputSide_), group(owner) {
    typeId = "com.quorel.GroupConnector";
    typeName = "GroupConnector";
    uiKind = uiNone;
    applyName("GroupConnector");
}

GroupConnector::~GroupConnector() = default;

bool GroupConnector::init(DorvelContext* instance, DSPInfo* settings) {
    setContext(instance);
    dspInfo = settings;
    return true;
}

// Sets the counts only and makes no buffers. copyFeedToOutputs walks the spectral tables by
// numMagOut and numFreqOut, so a count raised without frames to match would index past the end of
// those tables.
void GroupConnector::setPortCounts(const uint32_t (&counts)[10]) {
    numSampleIn = counts[0];
    numSampleOut = counts[1];
    numMidiIn = counts[2];
    numMidiOut = counts[3];
    numDiscreteIn = counts[4];
    numDiscreteOut = counts[5];
    numFreqIn = counts[6];
    numFreqOut = counts[7];
    numMagIn = counts[8];
    numMagOut = counts[9];
}

// fed stays set after this early copy, so a process() later in the same cycle copies the same
// tables again instead of evaluating the group.
void GroupConnector::feedInputs(const ConnectorFeed& tables) {
    handOverInputs(tables);
    copyFeedToOutputs();
}

// Copies pointers and counts, not the data behind them, so the tables must stay alive and unmoved
// until process() or the last processDiscrete() of the cycle has read them. Clearing discreteFeed
// makes processDiscrete() step through the block by sampleCounter, which is not reset here.
void GroupConnector::handOverInputs(const ConnectorFeed& tables) {
    feed = tables;
    fed = true;
    discreteFeed = false;
}

void GroupConnector::handOverDiscreteInputs(const ConnectorFeed& tables) {
    feed = tables;
    fed = true;
    discreteFeed = true;
}

// With every table null, a copy made after this yields silence and empty lists, and an input-side
// process() turns to the group first because fed is false.
void GroupConnector::clearFeed() {
    feed = ConnectorFeed{};
    fed = false;
    discreteFeed = false;
}

namespace {

// Copies one set of spectral frames port by port; frames and bins the feed lacks read as zero.
void copyFrames(const std::vector<float*>& out, uint32_t ports, uint32_t frames, uint32_t bins,
                const float* const* in, uint32_t inPorts, uint32_t inFrames, uint32_t inBins) {
    const size_t copied = std::min(bins, inBins) * sizeof(float);
    for (uint32_t port = 0; port < ports; ++port) {
        for (uint32_t f = 0; f < frames; ++f) {
            // Each side is indexed with its own frames per port. With 4 frames here and 2 in the
            // feed, port 1 frame 1 is target 5 but source 3; frames 2 and 3 of that port find no
            // source and are zeroed.
            float* target = out[static_cast<size_t>(port) * frames + f];
            const float* source =
                in != nullptr && port < inPorts && f < inFrames ? in[static_cast<size_t>(port) * inFrames + f] : nullptr;
            if (source == nullptr) {
                std::memset(target, 0, bins * sizeof(float));
                continue;
            }
            std::memmove(target, source, copied);
            // With 5 bins here and 3 in the feed, bins 0 to 2 are copied and the last 2 cleared,
            // so nothing from an earlier cycle remains.
            if (inBins < bins) std::memset(target + inBins, 0, (bins - inBins) * sizeof(float));
        }
    }
}

}  // namespace

void GroupConnector::copyFeedToOutputs() {
    for (uint32_t i = 0; i < midiOutputs.size(); ++i) {
        if (feed.midi != nullptr && i < feed.midiCount)
            midiOutputs[i].assign(feed.midi[i].begin(), feed.midi[i].end());
        else
            midiOutputs[i].clear();
    }
    for (uint32_t i = 0; i < discreteOutputs.size(); ++i) {
        if (feed.discrete != nullptr && i < feed.discreteCount)
            discreteOutputs[i].assign(feed.discrete[i].begin(), feed.discrete[i].end());
        else
            discreteOutputs[i].clear();
    }
    // Events are copied before this return, so they get through even when there are no buffers to
    // fill.
    if (!hasBuffers()) return;

    // The shorter block decides: 64 samples fed into a block of 256 leave 192 to be zeroed, and a
    // longer feed is cut at portBlockSize.
    const uint32_t length = std::min(portBlockSize, feed.blockLength);
    for (uint32_t i = 0; i < m_sampleOut.size(); ++i) {
        double* target = m_sampleOut[i];
        const double* source = feed.samples != nullptr && i < feed.sampleCount ? feed.samples[i] : nullptr;
        if (source == nullptr) {
            std::memset(target, 0, portBlockSize * sizeof(double));
            continue;
        }
        std::memmove(target, source, length * sizeof(double));
        if (length < portBlockSize) std::memset(target + length, 0, (portBlockSize - length) * sizeof(double));
    }
    copyFrames(m_magnitudeOut, numMagOut, portFrames, portBins, feed.magnitudeFrames, feed.magnitudeCount,
               feed.framesPerPort, feed.binsPerFrame);
    copyFrames(m_frequencyOut, numFreqOut, portFrames, portBins, feed.frequencyFrames, feed.frequencyCount,
               feed.framesPerPort, feed.binsPerFrame);
}

void GroupConnector::process() {
    // Pulled from inside before the group ran in this cycle (an output-less member ticked by
    // the clock): evaluate the group first, which also brings its inputs in from outside.
    if (inputSide && group != nullptr && (!fed || feed.cycle != currentCycle)) {
        group->processAsSink(currentCycle, true);
        if (group->active && group->inputConnector == this) group->feedInputConnector(true);
        group->process();
    }
    copyFeedToOutputs();
    // The hand-over is used up here, though the pointers stay in feed.
    fed = false;
}

void GroupConnector::beginCycle() { sampleCounter = 0; }

void GroupConnector::endCycle() { sampleCounter = 0; }

void GroupConnector::processDiscrete() {
    if (discreteFeed) {
        for (uint32_t i = 0; i < midiOutputs.size(); ++i) {
            midiOutputs[i].clear();
            if (feed.midi != nullptr && i < feed.midiCount)
                midiOutputs[i].insert(midiOutputs[i].end(), feed.midi[i].begin(), feed.midi[i].end());
        }
        for (uint32_t i = 0; i < discreteOutputs.size(); ++i) {
            discreteOutputs[i].clear();
            if (feed.discrete != nullptr && i < feed.discreteCount)
                discreteOutputs[i].insert(discreteOutputs[i].end(), feed.discrete[i].begin(), feed.discrete[i].end());
        }
        // These are single values for the current sample, so neither sampleCounter nor blockLength
        // plays a part, and this path leaves the counter alone.
        for (uint32_t i = 0; i < sampleOutputValues.size(); ++i)
            sampleOutputValues[i] = feed.sampleValues != nullptr && i < feed.sampleCount ? feed.sampleValues[i] : 0.0;
        return;
    }

    // A block-rate feed read one sample at a time: only what happens at this sample.
    const uint32_t at = sampleCounter;
    for (uint32_t i = 0; i < midiOutputs.size(); ++i) {
        midiOutputs[i].clear();
        if (feed.midi == nullptr || i >= feed.midiCount) continue;
        // The whole list is scanned at each sample, which needs no sorting and keeps the order of
        // events sharing an offset. At sample 5 only events with offset 5 pass; one whose offset
        // is never reached in the cycle is not delivered.
        for (const MIDIEvent& event : feed.midi[i])
            if (event.sampleOffset == static_cast<int32_t>(at)) midiOutputs[i].push_back(event);
    }
    for (uint32_t i = 0; i < discreteOutputs.size(); ++i) {
        discreteOutputs[i].clear();
        if (feed.discrete == nullptr || i >= feed.discreteCount) continue;
        for (const DiscreteEvent& event : feed.discrete[i])
            if (event.sampleOffset == at) discreteOutputs[i].push_back(event);
    }
    for (uint32_t i = 0; i < sampleOutputValues.size(); ++i) {
        // Reading past the fed block gives 0.0 rather than running off the buffer.
        const bool inside = feed.samples != nullptr && i < feed.sampleCount && at < feed.blockLength &&
                            feed.samples[i] != nullptr;
        sampleOutputValues[i] = inside ? feed.samples[i][at] : 0.0;
    }
    // Advances once per call, after all ports have been read at the same position.
    ++sampleCounter;
}

}  // namespace quorel
