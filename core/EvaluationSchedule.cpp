// Building a compiled pull (idle side) and handing it to the audio thread. The walk itself is
// in DorvelEvaluation.cpp, beside the steps of the pull it repeats.

#include "core/EvaluationSchedule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"

namespace quorel {

// The builder repeats the pull's walk over the cables without evaluating anything: a source
// the walk would evaluate in place (its getter and processCycle are the base's, and both ends
// share a layout) is entered, its cables first, the first time it is met; every other cable is
// a getter call, which at run time evaluates its source itself when it has to, exactly as the
// pull. A source met again is asked through its getter too: by then the walk has evaluated it
// (or it has been in progress, or cannot evaluate), so the getter only hands out, and the
// schedule never grows beyond one entry per module and one fill per cable.
std::unique_ptr<EvaluationSchedule> EvaluationSchedule::build(const std::vector<std::vector<Pull>>& segments) {
    std::unique_ptr<EvaluationSchedule> made(new EvaluationSchedule());
    EvaluationSchedule& schedule = *made;
    schedule.epoch = Dorvel::currentWiringEpoch();
    size_t pullCount = 0;
    for (const std::vector<Pull>& segment : segments) pullCount += segment.size();
    schedule.pulls.reserve(pullCount);  // the steps point into it
    for (const std::vector<Pull>& segment : segments) {
        for (const Pull& pull : segment) schedule.pulls.push_back(pull);
        schedule.pullCounts.push_back(static_cast<uint32_t>(segment.size()));
    }

    std::vector<Step>& steps = schedule.steps;
    std::vector<Step> side;  // what a failed guard runs instead, after all segments
    std::unordered_set<const Dorvel*> met;
    // Groups whose finish step runs the inside through a segment of its own, still to be made:
    // the finish step and the group.
    std::vector<std::pair<size_t, DorvelGroup*>> insides;

    auto step = [](Op op, Dorvel* module) {
        Step result;
        result.op = op;
        result.module = module;
        return result;
    };
    struct Frame {
        Dorvel* module;
        size_t enterStep;
        size_t next;                       // the cable to take next
        std::vector<CableEntry> resolved;  // the module's cables as its own resolution sees them
        bool plain;                        // reads its inputs in its own finish step and no later
    };
    std::vector<Frame> stack;
    std::vector<Use> uses;
    const std::unordered_set<const Dorvel*> settled = settledSources(schedule.pulls);
    // Outputs the segments pull are read after their modules finish.
    std::unordered_set<const ChannelInfo*> pulled;
    for (const Pull& pull : schedule.pulls) pulled.insert(pull.port);
    std::unordered_map<const Dorvel*, std::vector<size_t>> readBy;  // uses still open, by reader
    auto currentSegment = [&] { return static_cast<uint32_t>(schedule.segmentStarts.size() - 1); };
    auto enter = [&](Dorvel* module, Op op) {
        met.insert(module);
        Frame frame{module, steps.size(), 0, {},
                    op == Op::enter && dynamic_cast<DorvelGroup*>(module) == nullptr};
        frame.resolved.reserve(module->cables.size());
        for (const CableEntry& cable : module->cables) {
            CableEntry copy;
            copy.source = cable.source;
            copy.destinationChannel = cable.destinationChannel;
            copy.sourceChannel = cable.sourceChannel;
            module->resolveEntry(copy);
            frame.resolved.push_back(copy);
        }
        steps.push_back(step(op, module));
        stack.push_back(std::move(frame));
        ++schedule.inlinedCount;
    };
    // The finish of a module that writes outputs nothing else reads into the schedule's blocks,
    // fused with the fill of the cable it fed when that one reads such an output.
    auto finishReusing = [&](Dorvel* finished, const CableEntry* cable, Dorvel* destination, bool plainReader) {
        if (!finished->outputsRewritten || settled.count(finished) == 0 || !finished->buffersReady ||
            finished->sampleOutStorage == nullptr || finished->m_sampleOut.size() != finished->numSampleOut ||
            dynamic_cast<DorvelGroup*>(finished) != nullptr)
            return false;
        const bool fedSample = cable != nullptr && cable->kind == portSample && !cable->summed && cable->sameLayout &&
                               plainReader && cable->sourcePort != nullptr &&
                               cable->indexInKind < destination->sampleInputs.size();
        // One of several cables into an input, added into the input's own block in the finish
        // step itself: the output is read there and no later, whatever the reader does after.
        const bool fedSum = cable != nullptr && cable->kind == portSample && cable->summed && cable->sameLayout &&
                            cable->sourcePort != nullptr && cable->destinationPort != nullptr &&
                            cable->indexInKind < destination->sampleInputs.size() &&
                            cable->indexInKind < destination->m_sampleIn.size();
        Reuse reuse;
        reuse.outputs = finished->numSampleOut;
        reuse.samples = finished->portBlockSize;
        const size_t reuseIndex = schedule.reuses.size();
        for (const ChannelInfo& port : finished->getPorts(portOutput)) {
            if (port.kind != portSample || port.indexInKind >= finished->numSampleOut) continue;
            const bool fed = (fedSample || fedSum) && port.indexInKind == cable->sourceIndexInKind;
            const bool readAfter = port.connectionCount != 0 && !(fed && port.connectionCount == 1);
            if (readAfter || pulled.count(&port) != 0) continue;
            if (reuse.count == maxRedirects) break;
            double* own = ownBlock(*finished, port.indexInKind);
            const bool readLater = fed && fedSample;
            uses.push_back({currentSegment(), steps.size(), readLater ? SIZE_MAX : steps.size(), reuse.samples,
                            reuseIndex, reuse.count, fed, 0});
            if (readLater) readBy[destination].push_back(uses.size() - 1);
            if (port.connectionCount == 0 && port.indexInKind < 32) reuse.unread |= 1u << port.indexInKind;
            reuse.redirects[reuse.count++] = {port.indexInKind, nullptr, own};
        }
        if (reuse.count == 0) return false;
        Step close = step(Op::closeReused, finished);
        close.jump = static_cast<uint32_t>(reuseIndex);
        if (finished->scalesWhenSteady && reuse.outputs <= maxRedirects &&
            finished->sampleInputs.size() >= reuse.outputs)
            close.op = Op::closeScaled;
        if (fedSample || fedSum) {
            close.input = &destination->sampleInputs[cable->indexInKind];
            reuse.fedOwn = ownBlock(*finished, cable->sourceIndexInKind);
            reuse.fedReused = reuse.fedOwn;  // unless the output is redirected (set with the blocks)
        }
        if (fedSum) {
            close.op = Op::closeReusedSum;
            reuse.sum = static_cast<uint32_t>(schedule.sums.size());
            schedule.sums.push_back({destination->m_sampleIn[cable->indexInKind], cable->destinationPort,
                                     destination->portBlockSize});
        }
        schedule.reuses.push_back(reuse);
        steps.push_back(close);
        return true;
    };
    // The uses a module read end with its finish step.
    auto closeUses = [&](const Dorvel* finished) {
        auto found = readBy.find(finished);
        if (found == readBy.end()) return;
        for (size_t use : found->second) uses[use].last = steps.size() - 1;
        readBy.erase(found);
    };
    // How a finished module closes its cycle, and the one cable it fed (null: a pull's) filled.
    auto finish = [&](Dorvel* finished, const CableEntry* cable, Dorvel* destination, size_t entryIndex,
                      bool plainReader) {
        struct Closed {
            decltype(closeUses)& done;
            const Dorvel* module;
            ~Closed() { done(module); }
        } closed{closeUses, finished};
        if (finishReusing(finished, cable, destination, plainReader)) {
            if (cable == nullptr || steps.back().input != nullptr) return;  // filled by the step itself
            Step fill = step(Op::fillWalked, destination);
            fill.entry = &destination->cables[entryIndex];
            steps.push_back(fill);
            return;
        }
        if (DorvelGroup* group = compiledGroup(*finished)) {
            insides.emplace_back(steps.size(), group);
            steps.push_back(step(Op::closeGroup, finished));
        } else if (cable == nullptr) {
            steps.push_back(step(Op::close, finished));
            return;
        } else if (Step fast = schedule.fastFill(*finished, *cable, *destination); fast.op != Op::end) {
            steps.push_back(fast);
            return;
        } else {
            steps.push_back(step(Op::close, finished));
        }
        if (cable == nullptr) return;
        Step fill = step(Op::fillWalked, destination);
        fill.entry = &destination->cables[entryIndex];
        steps.push_back(fill);
    };
    // Walks the cables under one entered module (a sink: the group's output connector); returns
    // its enter step.
    auto walkFrom = [&](Dorvel* root, bool sink) {
        enter(root, sink ? Op::enterSink : Op::enter);
        for (;;) {
            Frame& top = stack.back();
            if (top.next < top.resolved.size()) {
                const CableEntry& cable = top.resolved[top.next];
                if (cable.walkGetter && met.count(cable.source) == 0) {
                    enter(cable.source, Op::enter);
                    continue;
                }
                Step ask = step(Op::fillAsked, top.module);
                ask.jump = static_cast<uint32_t>(steps.size() + 1);
                ask.entry = &top.module->cables[top.next];
                steps.push_back(ask);
                ++top.next;
                continue;
            }
            Dorvel* finished = top.module;
            const size_t enterStep = top.enterStep;
            stack.pop_back();
            if (stack.empty()) {
                if (sink)
                    steps.push_back(step(Op::closeSink, finished));
                else
                    finish(finished, nullptr, nullptr, 0, false);
                return enterStep;
            }
            Frame& parent = stack.back();
            Dorvel* destination = parent.module;
            finish(finished, &parent.resolved[parent.next], destination, parent.next, parent.plain);
            Step ask = step(Op::fillAsked, destination);
            ask.jump = static_cast<uint32_t>(steps.size());
            ask.entry = &destination->cables[parent.next];
            steps[enterStep].jump = static_cast<uint32_t>(side.size());
            side.push_back(ask);
            ++parent.next;
        }
    };

    for (size_t s = 0, p = 0; s < segments.size(); ++s) {
        schedule.segmentStarts.push_back(static_cast<uint32_t>(steps.size()));
        for (size_t k = 0; k < segments[s].size(); ++k, ++p) {
            const Pull* pull = &schedule.pulls[p];
            Dorvel* source = pull->source;
            if (source == nullptr || pull->port == nullptr) continue;
            const int32_t kind = pull->port->kind;
            if (kind != portSample && kind != portMIDI) continue;
            const bool midi = kind == portMIDI;
            Step ask = step(midi ? Op::pullMIDIAsked : Op::pullAsked, nullptr);
            ask.pull = pull;
            if (met.count(source) == 0 && Dorvel::pullsLikeBase(*source, kind, false)) {
                const size_t enterStep = walkFrom(source, false);
                Step walked = step(midi ? Op::pullMIDIWalked : Op::pullWalked, nullptr);
                walked.pull = pull;
                steps.push_back(walked);
                ask.jump = static_cast<uint32_t>(steps.size());
                steps[enterStep].jump = static_cast<uint32_t>(side.size());
                side.push_back(ask);
            } else {
                ask.jump = static_cast<uint32_t>(steps.size() + 1);
                steps.push_back(ask);
            }
        }
        steps.push_back(step(Op::end, nullptr));
    }
    // The inside of every group the walk finishes itself: its output connector as a sink, as the
    // group's process runs it; a failed guard ends the segment. Groups inside add their own.
    for (size_t g = 0; g < insides.size(); ++g) {
        const auto segment = static_cast<uint32_t>(schedule.segmentStarts.size());
        schedule.segmentStarts.push_back(static_cast<uint32_t>(steps.size()));
        steps[insides[g].first].jump = segment;
        const size_t enterStep = walkFrom(insides[g].second->getOutputConnector(), true);
        steps.push_back(step(Op::end, nullptr));
        steps[enterStep].jump = static_cast<uint32_t>(steps.size() - 1);
    }
    schedule.pullSegmentCount = segments.size();
    schedule.assignBlocks(uses);
    schedule.joinScaledRuns();

    // Failed guards of entries jump into the side steps, which come after the segments.
    const auto sideStart = static_cast<uint32_t>(steps.size());
    for (Step& entry : steps)
        if (entry.op == Op::enter) entry.jump += sideStart;
    steps.insert(steps.end(), side.begin(), side.end());
    steps.insert(steps.end(), static_cast<size_t>(lookAhead), step(Op::end, nullptr));
    schedule.deferRunEntries();
    schedule.fillFromFinished(sideStart);
    schedule.formLocksteps(sideStart);
    return made;
}

// A group whose process is the group's own and that has an output connector: its inside can be
// walked from the schedule.
DorvelGroup* EvaluationSchedule::compiledGroup(Dorvel& module) {
    auto* group = dynamic_cast<DorvelGroup*>(&module);
    if (group == nullptr || group->getOutputConnector() == nullptr || !DorvelGroup::processesLikeGroup(*group))
        return nullptr;
    return group;
}

// The finish of a source fused with the fill of its only cable into a sample input, or of one of
// several (op end: neither fits). Output buffers stay where createChannels put them until the
// wiring epoch changes.
EvaluationSchedule::Step EvaluationSchedule::fastFill(Dorvel& finished, const CableEntry& cable, Dorvel& destination) {
    Step fill;
    fill.module = &finished;
    const bool fromBuffer = cable.kind == portSample && cable.sourceIndexInKind < finished.m_sampleOut.size() &&
                            finished.m_sampleOut[cable.sourceIndexInKind] != nullptr &&
                            cable.indexInKind < destination.sampleInputs.size();
    if (!fromBuffer) return fill;
    fill.input = &destination.sampleInputs[cable.indexInKind];
    // A module that may write into an older schedule's blocks is read at its own block, which
    // stays put while that schedule runs.
    const size_t index = cable.sourceIndexInKind;
    fill.output = finished.outputsRewritten && finished.sampleOutStorage != nullptr ? ownBlock(finished, index)
                                                                                     : finished.m_sampleOut[index];
    if (!cable.summed) {
        fill.op = Op::closeFillSample;
    } else if (cable.indexInKind < destination.m_sampleIn.size() && cable.destinationPort != nullptr) {
        fill.op = Op::closeFillSum;
        fill.jump = static_cast<uint32_t>(sums.size());
        sums.push_back({destination.m_sampleIn[cable.indexInKind], cable.destinationPort, destination.portBlockSize});
    }
    return fill;
}

// The modules above the pulls whose evaluation order no run can change: whatever reads them reads
// them after they finished, never one block late. Where a module lies on a loop of cables, the
// loop is entered wherever the run first reaches it (a module asked from its own getter may
// reach it from anywhere), so a reader may find it in its evaluation and read its last block;
// a module above one whose getters or evaluation are its own (or a group's) may likewise be
// reached in an order no schedule sees. Such modules keep writing their own blocks. A module
// whose getters only hand out (the plug-in device's inputs) ends every path above.
std::unordered_set<const Dorvel*> EvaluationSchedule::settledSources(const std::vector<Pull>& pulls) {
    auto above = [](const Dorvel* module) -> const std::vector<CableEntry>& {
        static const std::vector<CableEntry> none;
        return module->gettersPullNothing ? none : module->cables;
    };
    auto opaque = [](const Dorvel* module) {
        if (module->gettersPullNothing) return false;
        if (dynamic_cast<const DorvelGroup*>(module) != nullptr) return true;
        if (dynamic_cast<const GroupConnector*>(module) != nullptr) return true;
        auto* editable = const_cast<Dorvel*>(module);
        return !Dorvel::pullsLikeBase(*editable, portSample, false) ||
               !Dorvel::pullsLikeBase(*editable, portMIDI, false);
    };
    // Tarjan's strongly connected components, without recursion: a component is complete only
    // after every component it reaches, so whether it is settled can be decided at once.
    struct Node {
        int index = -1;
        int low = 0;
        bool onStack = false;
        bool unsettled = false;
    };
    std::unordered_map<const Dorvel*, Node> nodes;
    std::vector<const Dorvel*> stack;
    struct Frame {
        const Dorvel* module;
        size_t next;
    };
    std::vector<Frame> walk;
    int counter = 0;
    std::unordered_set<const Dorvel*> settled;
    auto open = [&](const Dorvel* module) {
        Node& node = nodes[module];
        node.index = node.low = counter++;
        node.onStack = true;
        node.unsettled = opaque(module);
        stack.push_back(module);
        walk.push_back({module, 0});
    };
    for (const Pull& pull : pulls) {
        if (pull.source == nullptr || nodes.count(pull.source) != 0) continue;
        open(pull.source);
        while (!walk.empty()) {
            Frame& top = walk.back();
            const std::vector<CableEntry>& cables = above(top.module);
            if (top.next < cables.size()) {
                const Dorvel* source = cables[top.next++].source;
                if (source == nullptr) continue;
                auto found = nodes.find(source);
                if (found == nodes.end()) {
                    open(source);
                    continue;
                }
                Node& node = nodes[top.module];
                if (source == top.module) node.unsettled = true;  // cabled to itself
                if (found->second.onStack)
                    node.low = std::min(node.low, found->second.index);
                else
                    node.unsettled = node.unsettled || found->second.unsettled;
                continue;
            }
            const Dorvel* done = top.module;
            walk.pop_back();
            Node& node = nodes[done];
            if (!walk.empty()) {
                Node& parent = nodes[walk.back().module];
                parent.low = std::min(parent.low, node.low);
            }
            if (node.low != node.index) continue;
            // A component: more than one module is a loop.
            std::vector<const Dorvel*> component;
            bool unsettled = false;
            for (;;) {
                const Dorvel* member = stack.back();
                stack.pop_back();
                nodes[member].onStack = false;
                component.push_back(member);
                unsettled = unsettled || nodes[member].unsettled;
                if (member == done) break;
            }
            unsettled = unsettled || component.size() > 1;
            for (const Dorvel* member : component) {
                nodes[member].unsettled = unsettled;
                if (!unsettled) settled.insert(member);
            }
            // What reaches this component is unsettled when it is.
            if (unsettled && !walk.empty()) nodes[walk.back().module].unsettled = true;
        }
    }
    return settled;
}

// Each segment's uses share blocks where their spans do not meet: a scan in step order, which is
// the order the uses were made in. Segments never share blocks: a group's inside runs within
// its finish step in the segment outside.
void EvaluationSchedule::assignBlocks(std::vector<Use>& uses) {
    const size_t made = segmentStarts.size();
    std::vector<uint32_t> blockSamples;  // per block, the largest block of its uses
    for (uint32_t segment = 0; segment < made; ++segment) {
        std::vector<std::pair<size_t, size_t>> live;  // last step, block
        std::vector<size_t> spare;
        for (Use& use : uses) {
            if (use.segment != segment) continue;
            if (use.last == SIZE_MAX) use.last = use.first;
            for (size_t i = 0; i < live.size();) {
                if (live[i].first < use.first) {
                    spare.push_back(live[i].second);
                    live[i] = live.back();
                    live.pop_back();
                } else {
                    ++i;
                }
            }
            if (spare.empty()) {
                use.block = blockSamples.size();
                blockSamples.push_back(0);
            } else {
                use.block = spare.back();
                spare.pop_back();
            }
            blockSamples[use.block] = std::max(blockSamples[use.block], use.samples);
            live.emplace_back(use.last, use.block);
        }
    }
    for (uint32_t samples : blockSamples) {
        // Whole cache lines, so that the kernels' aligned paths apply and no block shares a line.
        const size_t bytes = (std::max<size_t>(samples, 1) * sizeof(double) + 63) / 64 * 64;
        auto* block = static_cast<double*>(std::aligned_alloc(64, bytes));
        if (block == nullptr) throw std::bad_alloc();
        std::memset(block, 0, bytes);
        blocks.emplace_back(block);
    }
    for (const Use& use : uses) {
        Reuse& reuse = reuses[use.reuse];
        reuse.redirects[use.redirect].block = blocks[use.block].get();
        if (use.fed) reuse.fedReused = blocks[use.block].get();
    }
    // A scaled output goes where the module's process would write it in the schedule's walk:
    // a redirected one into its block (or nowhere when nothing reads it), the others into their own.
    for (const Step& step : steps) {
        if (step.op != Op::closeScaled) continue;
        Reuse& reuse = reuses[step.jump];
        for (uint32_t c = 0; c < reuse.outputs; ++c) reuse.scaledInto[c] = ownBlock(*step.module, c);
        for (uint32_t r = 0; r < reuse.count; ++r) {
            const Redirect& redirect = reuse.redirects[r];
            const bool unread = redirect.port < 32 && ((reuse.unread >> redirect.port) & 1u) != 0;
            reuse.scaledInto[redirect.port] = unread ? nullptr : redirect.block;
        }
    }
}

// Scaled steps in a row where each module writes only its first output, into a block only the
// next one reads, as its first input, become runs.
void EvaluationSchedule::joinScaledRuns() {
    // Only the first output is written (the others are unread, or there are none).
    auto firstOnly = [](const Reuse& reuse) {
        for (uint32_t c = 1; c < maxRedirects; ++c)
            if (reuse.scaledInto[c] != nullptr) return false;
        return true;
    };
    auto feeds = [&](const Step& from, const Step& to) {
        if (to.op != Op::closeScaled) return false;
        const Reuse& a = reuses[from.jump];
        const Reuse& b = reuses[to.jump];
        // Redirected and fed: the next module is the output's one reader (an output also pulled,
        // or with other cables, stays in the module's own block and must be written).
        bool redirected = false;
        for (uint32_t r = 0; r < a.count; ++r) redirected = redirected || a.redirects[r].port == 0;
        return redirected && firstOnly(a) && firstOnly(b) && a.samples == b.samples && a.scaledInto[0] != nullptr &&
               a.scaledInto[0] == a.fedReused && !to.module->sampleInputs.empty() &&
               from.input == &to.module->sampleInputs[0];
    };
    for (size_t i = 0; i < steps.size();) {
        size_t last = i;
        if (steps[i].op == Op::closeScaled)
            while (last + 1 < steps.size() && feeds(steps[last], steps[last + 1])) ++last;
        if (last > i) {
            steps[i].op = Op::closeScaledRun;
            reuses[steps[i].jump].run = static_cast<uint32_t>(last - i + 1);
            reuses[steps[i].jump].firstScaling = static_cast<uint32_t>(scalings.size());
            for (size_t k = i; k <= last; ++k) {
                const Reuse& reuse = reuses[steps[k].jump];
                // The last one's output may feed nothing: its input to set is a slot of our own.
                const double** input = steps[k].input != nullptr ? steps[k].input : &unfed;
                scalings.push_back({steps[k].module, input, reuse.fedReused});
            }
        }
        i = last + 1;
    }
    // What the run's look ahead reads past the last run: any module will do.
    if (!scalings.empty()) scalings.insert(scalings.end(), static_cast<size_t>(lookAhead), scalings.back());
}

// A cable from a source asked through its getter that only hands out its block once the source
// has finished this cycle (a shared constant read by many modules, met again): where it has, the
// walk sets the input to that block itself, without the cable's entry and the getter; else it
// asks as before. Whether the source takes part and where its blocks lie change only with the
// wiring epoch; the side steps (guards failed) stay as they are.
void EvaluationSchedule::fillFromFinished(uint32_t sideStart) {
    for (uint32_t k = 0; k < sideStart; ++k) {
        Step& ask = steps[k];
        if (ask.op != Op::fillAsked || ask.jump != k + 1 || ask.entry == nullptr) continue;
        Dorvel& destination = *ask.module;
        // The entry as the destination resolves it when it opens its cycle.
        CableEntry cable;
        cable.source = ask.entry->source;
        cable.destinationChannel = ask.entry->destinationChannel;
        cable.sourceChannel = ask.entry->sourceChannel;
        destination.resolveEntry(cable);
        Dorvel* source = cable.source;
        if (source == nullptr || cable.sourcePort == nullptr || !cable.walkGetter || cable.kind != portSample ||
            cable.summed || !source->active || !source->buffersReady ||
            cable.sourceIndexInKind >= source->m_sampleOut.size() ||
            source->m_sampleOut[cable.sourceIndexInKind] == nullptr ||
            cable.indexInKind >= destination.sampleInputs.size())
            continue;
        Step fill;
        fill.op = Op::fillFinished;
        fill.jump = static_cast<uint32_t>(finishedAsks.size());
        fill.module = source;
        fill.input = &destination.sampleInputs[cable.indexInKind];
        // Where the getter hands out from: as for fastFill, a module that may write into an older
        // schedule's blocks at its own block.
        const size_t index = cable.sourceIndexInKind;
        fill.output = source->outputsRewritten && source->sampleOutStorage != nullptr ? ownBlock(*source, index)
                                                                                       : source->m_sampleOut[index];
        finishedAsks.push_back(ask);
        ask = fill;
    }
}

// A run's modules but its first are entered in a row, each from the next (the last one first),
// and each has no other cable. The pull opens them all before it evaluates what feeds the first
// one, and closes them in the run. Where nothing in between can look at them, their entries are
// left to the run, which opens each module just before it closes it. The guard of the last one
// is still decided where the row was, and so is the first one's: a module evaluates the ones
// before it first (each reads only the one before, and all of them take part: whether a module
// does, its buffers and its active flag, changes only with the wiring epoch), so where the first
// one is still to evaluate, none of them has been, and none can be in its evaluation; else the
// row is entered as it was. Each one's only reader is the next one, and each is settled (on no
// loop of cables, above no module that pulls in its own way), so once the row is passed nothing
// reaches one of them but through the last one, which the pull has not entered yet, or through
// a pull no cable shows from a getter of its own. In between may therefore only be entries and
// finishes of modules the walk evaluates itself: no module asked through its getter (which could
// pull anything) unless its getters pull nothing (a chain fed by the host's inputs), no group,
// sink or connector (whose process pulls).
void EvaluationSchedule::deferRunEntries() {
    std::unordered_map<const Dorvel*, size_t> entryOf;
    for (size_t k = 0; k < steps.size(); ++k)
        if (steps[k].op == Op::enter) entryOf.emplace(steps[k].module, k);
    auto quiet = [&](const Step& between, size_t row, size_t at) {
        switch (between.op) {
            case Op::fillAsked: {
                // A source whose getters never evaluate another module (the plug-in device's
                // host inputs), or one entered since the row, which is done or in its evaluation
                // by now (or its guard failed): its getter only hands out.
                if (between.entry->source != nullptr && between.entry->source->gettersPullNothing) return true;
                const auto source = entryOf.find(between.entry->source);
                return source != entryOf.end() && source->second >= row && source->second < at;
            }
            default: {
                // Modules the walk enters and finishes itself, and fills from them.
                const StepRole what = stepRole(between.op);
                const bool walked = (what == StepRole::entry && between.op != Op::enterSink) ||
                                    what == StepRole::plainFinish || between.op == Op::closeScaledRun ||
                                    between.op == Op::fillWalked;
                return walked && dynamic_cast<const DorvelGroup*>(between.module) == nullptr &&
                       dynamic_cast<const GroupConnector*>(between.module) == nullptr;
            }
        }
    };
    for (size_t r = 0; r < steps.size(); ++r) {
        if (steps[r].op != Op::closeScaledRun) continue;
        const Reuse& head = reuses[steps[r].jump];
        const Scaling* const members = scalings.data() + head.firstScaling;
        const size_t length = head.run;  // at least two
        const auto found = entryOf.find(members[length - 1].module);
        if (found == entryOf.end()) continue;
        const size_t row = found->second;
        // The row: the last module, the one before it, ..., the first, each its only cable's source.
        bool deferrable = row + length <= r;
        for (size_t j = 0; deferrable && j < length; ++j) {
            const Dorvel* member = members[length - 1 - j].module;
            deferrable = steps[row + j].op == Op::enter && steps[row + j].module == member &&
                         member->isActive() && member->buffersReady &&
                         (j == length - 1 || member->cables.size() == 1);
        }
        for (size_t k = row + length - 1; deferrable && k < r; ++k) deferrable = quiet(steps[k], row, k);
        if (!deferrable) continue;
        steps[row].op = Op::enterDeferring;
        steps[row].resume = static_cast<uint32_t>(row + length - 1);  // the first module's own entry
    }
}

void EvaluationSchedule::FreeBlock::operator()(double* block) const { std::free(block); }

bool EvaluationSchedule::reusesOutput(const Dorvel& module, uint32_t port) const {
    for (const Step& step : steps) {
        if ((step.op != Op::closeReused && step.op != Op::closeReusedSum && step.op != Op::closeScaled &&
             step.op != Op::closeScaledRun) ||
            step.module != &module)
            continue;
        const Reuse& reuse = reuses[step.jump];
        for (uint32_t r = 0; r < reuse.count; ++r)
            if (reuse.redirects[r].port == port) return true;
    }
    return false;
}

size_t EvaluationSchedule::getScaledCount() const {
    auto scaled = [](const Step& step) { return step.op == Op::closeScaled || step.op == Op::closeScaledRun; };
    return static_cast<size_t>(std::count_if(steps.begin(), steps.end(), scaled));
}

size_t EvaluationSchedule::getScaledInRunsCount() const {
    return scalings.empty() ? 0 : scalings.size() - static_cast<size_t>(lookAhead);
}

size_t EvaluationSchedule::getDeferringRunCount() const {
    return static_cast<size_t>(
        std::count_if(steps.begin(), steps.end(), [](const Step& step) { return step.op == Op::enterDeferring; }));
}

double* EvaluationSchedule::ownBlock(const Dorvel& module, size_t port) {
    return module.sampleOutStorage + port * module.portBlockSize;
}

bool EvaluationSchedule::isCurrent() const { return epoch == Dorvel::currentWiringEpoch(); }

// ---------------------------------------------------------------------------------------------
// The hand-over. The reader announces the schedule it is about to read and reads the current
// pointer again: once both agree, a writer that swaps after that sees the announcement before
// it frees anything (all sequentially consistent), and one that swapped before is seen by the
// second read.

ScheduleExchange::~ScheduleExchange() {
    delete current.load(std::memory_order_relaxed);
    for (EvaluationSchedule* old : retired) delete old;
}

const EvaluationSchedule* ScheduleExchange::acquire() {
    EvaluationSchedule* seen = current.load();
    for (;;) {
        held.store(seen);
        EvaluationSchedule* again = current.load();
        if (again == seen) return seen;
        seen = again;
    }
}

void ScheduleExchange::release() { held.store(nullptr, std::memory_order_release); }

void ScheduleExchange::publish(std::unique_ptr<EvaluationSchedule> next) {
    EvaluationSchedule* old = current.exchange(next.release());
    if (old != nullptr) retired.push_back(old);
    reclaim();
}

void ScheduleExchange::reclaim() {
    const EvaluationSchedule* reading = held.load();
    for (size_t i = 0; i < retired.size();) {
        if (retired[i] == reading) {
            ++i;
            continue;
        }
        delete retired[i];
        retired[i] = retired.back();
        retired.pop_back();
    }
}

}  // namespace quorel
