// The polyphonic container's lockstep: the plan (idle side) and its run (audio thread: nothing
// allocates, locks or throws there).

#include "groups/VoiceLockstep.h"

#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"

namespace quorel {

namespace {

// The cables of a module as positions: the source's position in the voice's order (or -1), and
// both channels.
std::vector<int64_t> cableShape(const Dorvel& module, const std::unordered_map<const Dorvel*, int64_t>& positions) {
    std::vector<int64_t> shape;
    for (const CableEntry& cable : module.getCableEntries()) {
        const auto found = positions.find(cable.source);
        shape.push_back(found != positions.end() ? found->second : -1);
        shape.push_back(cable.destinationChannel);
        shape.push_back(cable.sourceChannel);
    }
    return shape;
}

}  // namespace

// A copy of one of the module's cables as its own resolution sees it (idle side: reads only).
CableEntry VoiceLockstep::resolved(Dorvel& module, const CableEntry& cable) {
    CableEntry copy;
    copy.source = cable.source;
    copy.destinationChannel = cable.destinationChannel;
    copy.sourceChannel = cable.sourceChannel;
    module.resolveEntry(copy);
    return copy;
}

// A voice's members in the order the pull from its output connector finishes them: cables in
// entry order, a source entered the first time it is met, its cables first; false where the
// lockstep cannot take the voice.
bool VoiceLockstep::pullOrder(DorvelGroup& voice, std::vector<Dorvel*>& order) {
    GroupConnector* const output = voice.getOutputConnector();
    if (output == nullptr) return false;
    struct Frame {
        Dorvel* module;
        size_t next;
        std::vector<CableEntry> resolved;  // as the module's own resolution sees its cables
    };
    std::vector<Frame> stack;
    std::unordered_set<const Dorvel*> met;
    std::unordered_set<const Dorvel*> open;
    auto enter = [&](Dorvel* module) {
        Frame frame{module, 0, {}};
        for (const CableEntry& cable : module->getCableEntries()) frame.resolved.push_back(resolved(*module, cable));
        met.insert(module);
        open.insert(module);
        stack.push_back(std::move(frame));
    };
    enter(output);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.resolved.size()) {
            Dorvel* finished = top.module;
            open.erase(finished);
            stack.pop_back();
            if (!stack.empty()) order.push_back(finished);
            continue;
        }
        const CableEntry& cable = top.resolved[top.next++];
        // A cable that carries nothing never asks its source.
        if (cable.source == nullptr || cable.sourcePort == nullptr || !cable.sameLayout) continue;
        Dorvel* source = cable.source;
        // A source with getters of its own may pull anything; one in its own evaluation (a loop)
        // hands out its previous block, which only the pull's own order gives.
        if (!cable.walkGetter || open.count(source) != 0) return false;
        if (met.count(source) != 0) continue;
        const bool ownInput = source == voice.getInputConnector();
        if (!ownInput && (dynamic_cast<DorvelGroup*>(source) != nullptr ||
                          dynamic_cast<GroupConnector*>(source) != nullptr || source->laneKernel == nullptr))
            return false;
        enter(source);
    }
    return true;
}

std::unique_ptr<VoiceLockstep> VoiceLockstep::build(const std::vector<DorvelGroup*>& voices) {
    if (voices.empty()) return nullptr;
    std::unique_ptr<VoiceLockstep> made(new VoiceLockstep());
    VoiceLockstep& plan = *made;
    // Read first: a change while the plan is made leaves it stale.
    plan.epoch = Dorvel::currentWiringEpoch();
    plan.voices = voices.size();
    std::vector<std::vector<int64_t>> shapeOfFirst;
    for (size_t k = 0; k < voices.size(); ++k) {
        std::vector<Dorvel*> order;
        if (voices[k] == nullptr || !pullOrder(*voices[k], order)) return nullptr;
        if (k == 0) {
            for (Dorvel* member : order)
                plan.kernels.push_back(member == voices[0]->getInputConnector() ? nullptr : member->laneKernel);
        } else if (order.size() != plan.kernels.size()) {
            return nullptr;
        }
        std::unordered_map<const Dorvel*, int64_t> positions;
        for (size_t p = 0; p < order.size(); ++p) positions.emplace(order[p], static_cast<int64_t>(p));
        positions.emplace(voices[k]->getInputConnector(), -2);
        // Each voice a copy of the first: like classes at like positions, wired alike.
        std::vector<const Dorvel*> shaped(order.begin(), order.end());
        shaped.push_back(voices[k]->getOutputConnector());
        for (size_t p = 0; p < shaped.size(); ++p) {
            const std::vector<int64_t> shape = cableShape(*shaped[p], positions);
            if (k == 0) {
                shapeOfFirst.push_back(shape);
                continue;
            }
            if (shape != shapeOfFirst[p]) return nullptr;
            if (p == order.size()) continue;
            const Dorvel& first = *plan.members[p];
            if (typeid(*shaped[p]) != typeid(first) || shaped[p]->laneKernel != first.laneKernel) return nullptr;
        }
        plan.members.insert(plan.members.end(), order.begin(), order.end());
        plan.outputs.push_back(voices[k]->getOutputConnector());
    }
    for (Dorvel* member : plan.members) plan.memberFills.push_back(fillsOf(*member, plan.fills, plan.midiFills));
    for (GroupConnector* output : plan.outputs)
        plan.outputFills.push_back(fillsOf(*output, plan.fills, plan.midiFills));
    plan.sounding.resize(voices.size());
    plan.lanes.resize(voices.size());
    return made;
}

// Only where every cable is of those kinds or carries nothing (then its fill does nothing).
VoiceLockstep::Fills VoiceLockstep::fillsOf(Dorvel& module, std::vector<Fill>& into,
                                            std::vector<MIDIFill>& midiInto) {
    Fills result;
    result.first = static_cast<uint32_t>(into.size());
    result.firstMIDI = static_cast<uint32_t>(midiInto.size());
    auto refuse = [&] {
        into.resize(result.first);
        midiInto.resize(result.firstMIDI);
        return Fills{};
    };
    for (const CableEntry& cable : module.getCableEntries()) {
        const CableEntry entry = resolved(module, cable);
        if (entry.source == nullptr || entry.sourcePort == nullptr || !entry.sameLayout) continue;
        if (!entry.walkGetter) return refuse();
        if (entry.kind == portMIDI) {
            if (entry.sourceIndexInKind >= entry.source->midiOutputs.size() ||
                entry.indexInKind >= module.midiInputs.size())
                return refuse();
            midiInto.push_back({&module.midiInputs[entry.indexInKind],
                                &entry.source->midiOutputs[entry.sourceIndexInKind], entry.source});
            continue;
        }
        if (entry.kind != portSample || entry.summed || entry.sourceIndexInKind >= entry.source->m_sampleOut.size() ||
            entry.indexInKind >= module.sampleInputs.size() || entry.indexInKind >= module.m_sampleIn.size())
            return refuse();
        into.push_back({&module.sampleInputs[entry.indexInKind], &entry.source->m_sampleOut[entry.sourceIndexInKind],
                        module.m_sampleIn[entry.indexInKind]});
    }
    result.count = static_cast<uint32_t>(into.size()) - result.first;
    result.midiCount = static_cast<uint32_t>(midiInto.size()) - result.firstMIDI;
    result.pulls = false;
    return result;
}

void VoiceLockstep::take(const Fills& own) const {
    for (const Fill* fill = fills.data() + own.first, *end = fill + own.count; fill != end; ++fill) {
        const double* samples = *fill->output;
        *fill->input = samples != nullptr ? samples : fill->own;
    }
}

void VoiceLockstep::takeMIDI(Dorvel& module, const Fills& own) const {
    for (std::vector<MIDIEvent>& list : module.midiInputs) list.clear();
    for (const MIDIFill* fill = midiFills.data() + own.firstMIDI, *end = fill + own.midiCount; fill != end; ++fill)
        if (fill->source->active) fill->input->insert(fill->input->end(), fill->output->begin(), fill->output->end());
    for (std::vector<MIDIEvent>& list : module.midiInputs)
        if (list.size() > 1) Dorvel::sortMIDIByOffset(list);
}

bool VoiceLockstep::admits(const size_t* list, size_t count, int64_t cycle) const {
    const size_t positions = kernels.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t k = list[i];
        if (!stillToEvaluate(*outputs[k], cycle)) return false;
        Dorvel* const* voice = members.data() + k * positions;
        for (size_t p = 0; p < positions; ++p)
            if (!stillToEvaluate(*voice[p], cycle)) return false;
    }
    return true;
}

// Each member as the pull evaluates it: what it reads has finished already, so its cables only
// take what their sources hand out. One in steady processing without per-block event work opens
// and fills its inputs here and finishes with the others of its position in the kernel, with the
// bookkeeping the finish does around process; every other one evaluates whole.
void VoiceLockstep::run(const size_t* list, size_t count, int64_t cycle) const {
    const size_t positions = kernels.size();
    const uint64_t wiring = Dorvel::currentWiringEpoch();
    Dorvel** const taken = lanes.data();
    for (size_t p = 0; p < positions; ++p) {
        const LaneKernel kernel = kernels[p];
        size_t laneCount = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t at = list[i] * positions + p;
            Dorvel& module = *members[at];
            if (kernel != nullptr && steady(module)) {
                if (module.resolvedEpoch != wiring) module.resolveCables(wiring);
                const Fills& own = memberFills[at];
                // A note extractor's only work around its process is its MIDI input's.
                const bool midiOnly = module.blockWork == Dorvel::workMIDIInputs && !own.pulls;
                if (module.blockWork == 0 || midiOnly) {
                    module.inProgress = 1;
                    module.currentCycle = cycle;
                    module.effectiveMode = static_cast<int32_t>(Dorvel::modeProcessing);
                    module.muteCleared = false;
                    if (own.pulls) {
                        module.pullCables(cycle, false);
                    } else {
                        if (midiOnly) takeMIDI(module, own);
                        take(own);
                    }
                    taken[laneCount++] = &module;
                    continue;
                }
            }
            module.Dorvel::processCycle(cycle);
        }
        if (laneCount == 0) continue;
        kernel(taken, laneCount);
        for (size_t i = 0; i < laneCount; ++i) {
            taken[i]->lastCycle = cycle;
            taken[i]->inProgress = 0;
        }
    }
}

void VoiceLockstep::finishOutput(size_t k, int64_t cycle) const {
    GroupConnector& output = *outputs[k];
    const Fills& own = outputFills[k];
    if (!own.pulls && stillToEvaluate(output, cycle)) {
        const uint64_t wiring = Dorvel::currentWiringEpoch();
        if (output.resolvedEpoch != wiring) output.resolveCables(wiring);
        if (output.blockWork == 0 && !output.isMetering()) {
            output.inProgress = 1;
            output.currentCycle = cycle;
            take(own);
            output.lastCycle = cycle;
            output.inProgress = 0;
            return;
        }
    }
    output.processAsSink(cycle, false);
}

}  // namespace quorel
