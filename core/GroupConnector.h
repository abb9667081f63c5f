#pragma once
// The inside face of a group's pins. The input connector has one output per group input (same
// kind, same order) and carries what arrives at the group; the output connector has one input
// per group output and gathers what leaves it. Owned by the group, never a member, never saved.
// Data crosses the group boundary by plain copies once per block (or per sample at the
// discrete rate). Audio thread, inside the group's evaluation; the fed tables are valid only
// for the cycle in which they were handed over.

#include <cstdint>
#include <vector>

#include "core/DiscreteEvent.h"
#include "core/Dorvel.h"
#include "core/MIDIEvent.h"

namespace quorel {

class DorvelGroup;

// What a group (or the rate adapter) hands its connector for one cycle; not owned. A missing
// table, or a port beyond its count, reads as silence or no events. Frame tables are
// port-major, framesPerPort pointers per port, like a module's own effective frame tables.
struct ConnectorFeed {
    int64_t cycle = 0;  // the cycle the tables belong to
    const double* const* samples = nullptr;  // one buffer of blockLength samples per port
    uint32_t sampleCount = 0;
    uint32_t blockLength = 0;
    const double* sampleValues = nullptr;  // discrete rate: one value per port (sampleCount)
    const std::vector<MIDIEvent>* midi = nullptr;
    uint32_t midiCount = 0;
    const std::vector<DiscreteEvent>* discrete = nullptr;
    uint32_t discreteCount = 0;
    const float* const* magnitudeFrames = nullptr;
    uint32_t magnitudeCount = 0;
    const float* const* frequencyFrames = nullptr;
    uint32_t frequencyCount = 0;
    uint32_t framesPerPort = 0;
    uint32_t binsPerFrame = 0;
};

class GroupConnector : public Dorvel {
    // The rate adapter drives the output connector's evaluation sample by sample.
    friend class DSPAdapter;
    // So does the polyphonic container, once per voice.
    friend class PolyphonicDorvel;

public:
    GroupConnector(bool inputSide, DorvelGroup* group);
    ~GroupConnector() override;

    void process() override;
    void beginCycle() override;
    void processDiscrete() override;
    void endCycle() override;
    // Stores the context and the settings only: the owning group creates the ports.
    bool init(DorvelContext* instance, DSPInfo* settings) override;

    // Counts in the group's order: sample in, sample out, MIDI in, MIDI out, discrete in,
    // discrete out, frequency in, frequency out, magnitude in, magnitude out. Before init.
    void setPortCounts(const uint32_t (&counts)[10]);

    // Hands the group's inputs over and copies them into the outputs at once, so modules that
    // read this connector while it is being evaluated already see this cycle's data.
    void feedInputs(const ConnectorFeed& feed);
    // Hands the inputs over without copying; the copy happens when the connector is evaluated.
    void handOverInputs(const ConnectorFeed& feed);
    // The group's discrete-rate step: values and lists for one sample.
    void handOverDiscreteInputs(const ConnectorFeed& feed);

    // Forgets the tables (the group re-created the ports they point into).
    void clearFeed();

    void setSampleCounter(uint32_t value) { sampleCounter = value; }
    uint32_t getSampleCounter() const { return sampleCounter; }
    bool isFed() const { return fed; }
    bool isDiscreteFeed() const { return discreteFeed; }
    bool isInputSide() const { return inputSide; }
    DorvelGroup* getGroup() const { return group; }

private:
    friend class DorvelGroup;

    void copyFeedToOutputs();

    bool inputSide;
    ConnectorFeed feed;
    bool fed = false;
    DorvelGroup* group;  // not owned: the owner
    uint32_t sampleCounter = 0;  // next sample of a block-rate feed read at the discrete rate
    bool discreteFeed = false;
};

}  // namespace quorel
