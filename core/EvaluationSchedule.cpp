// Building a compiled pull (idle side) and handing it to the audio thread. The walk itself is
// in DorvelEvaluation.cpp, beside the steps of the pull it repeats.

#include "core/EvaluationSchedule.h"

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
    for (const std::vector<Pull>& segment : segments)
        for (const Pull& pull : segment) schedule.pulls.push_back(pull);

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
    };
    std::vector<Frame> stack;
    auto enter = [&](Dorvel* module, Op op) {
        met.insert(module);
        Frame frame{module, steps.size(), 0, {}};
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
    // How a finished module closes its cycle, and the one cable it fed (null: a pull's) filled.
    auto finish = [&](Dorvel* finished, const CableEntry* cable, Dorvel* destination, size_t entryIndex) {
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
                    finish(finished, nullptr, nullptr, 0);
                return enterStep;
            }
            Frame& parent = stack.back();
            Dorvel* destination = parent.module;
            finish(finished, &parent.resolved[parent.next], destination, parent.next);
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

    // Failed guards of entries jump into the side steps, which come after the segments.
    const auto sideStart = static_cast<uint32_t>(steps.size());
    for (Step& entry : steps)
        if (entry.op == Op::enter) entry.jump += sideStart;
    steps.insert(steps.end(), side.begin(), side.end());

    // The walk fetches the state of a module a few steps before it reaches it: nothing to fetch
    // beyond the last step.
    for (size_t k = 0; k < prefetchSteps; ++k) steps.push_back(step(Op::end, nullptr));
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
    fill.output = finished.m_sampleOut[cable.sourceIndexInKind];
    if (!cable.summed) {
        fill.op = Op::closeFillSample;
    } else if (cable.indexInKind < destination.m_sampleIn.size() && cable.destinationPort != nullptr) {
        fill.op = Op::closeFillSum;
        fill.jump = static_cast<uint32_t>(sums.size());
        sums.push_back({destination.m_sampleIn[cable.indexInKind], cable.destinationPort, destination.portBlockSize});
    }
    return fill;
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
