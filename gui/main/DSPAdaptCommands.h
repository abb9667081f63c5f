#pragma once
// Wrapping a group in a DSP adapter (one sample per block, or the outer rate and block size
// times a ratio) and taking the adapter away again. The adapter takes the group's place in its
// parent: its box stands where the group's stood and the cables move between the two by port
// index (an output cable only where the adapter's output has the group's kind).

#include <cstdint>
#include <string>
#include <vector>

#include "core/LinkInfo.h"
#include "gui/main/CommandBase.h"

namespace quorel {

class DSPAdapter;
class DSPInfo;

// Adapt and unadapt, the two steps both commands are made of.
class DSPAdaptCommandBase : public CommandBase {
public:
    DSPAdaptCommandBase(const std::string& name, DorvelGroup* parent, DorvelGroup* group, DorvelInstance* instance,
                        bool resampling, double ratio);

    const std::string& getGroupUID() const { return groupUID; }
    const std::string& getAdapterUID() const { return adapterUID; }

    // The rate and block size the adapter asks for under the parent's settings: resampling,
    // both times the ratio (truncated toward zero); otherwise the parent's rate with a block of
    // one sample.
    struct Rates {
        int32_t sampleRate;
        int32_t blockSize;
    };
    static Rates requestedRates(const DSPInfo& parent, bool resampling, double ratio);
    // Those as a settings record (the FFT values copied); the caller owns it.
    static DSPInfo* adapterSettings(const DSPInfo& parent, bool resampling, double ratio);

protected:
    // False, with no change, when the group or the parent is missing.
    bool adapt();
    bool unadapt();

    std::string parentUID;
    std::string groupUID;
    std::string adapterUID;
    std::vector<LinkInfo> links;
    // Parameter links between the group (or its members) and modules outside it, which the
    // pool drops while the group changes hands.
    std::vector<SavedParameterLink> parameterLinks;
    bool resampling;
    double ratio;
};

// "DSP Adapt": the group wrapped; undo unwraps it and re-makes the cables it had.
class DSPAdaptCommand : public DSPAdaptCommandBase {
public:
    DSPAdaptCommand(DorvelGroup* parent, DorvelGroup* group, DorvelInstance* instance, bool resampling, double ratio);
    bool doCommand() override;
    bool undoCommand() override;
};

// "DSP Unadapt": the adapter replaced by the group it wraps; undo wraps the same group again
// with the former mode and ratio.
class DSPUnAdaptCommand : public DSPAdaptCommandBase {
public:
    DSPUnAdaptCommand(DorvelGroup* parent, DSPAdapter* adapter, DorvelInstance* instance, bool resampling,
                      double ratio);
    bool doCommand() override;
    bool undoCommand() override;
};

// The names of the group's members that cannot run one sample at a time, one a line, after
// the refusal text; empty when every member can.
std::string oneSampleRefusal(const DorvelGroup& group);

// Whether the group has only sample and MIDI ports (all a resampling adapter can carry).
bool resamplingAdaptable(const Dorvel& group);

}  // namespace quorel
