// Building a compiled pull (idle side) and handing it to the audio thread. The walk itself is
// in DorvelEvaluation.cpp, beside the steps of the pull it repeats.

#include "core/EvaluationSchedule.h"

#include <unordered_set>

#include "core/Dorvel.h"

namespace quorel {

namespace {

// How many modules ahead the walk starts fetching a module's evaluation state.
constexpr size_t prefetchModules = 4;

}  // namespace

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

    struct Frame {
        Dorvel* module;
        size_t enterStep;
        size_t next;                       // the cable to take next
        std::vector<CableEntry> resolved;  // the module's cables as its own resolution sees them
    };
    std::vector<Frame> stack;
    auto enter = [&](Dorvel* module) {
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
        Step step;
        step.op = Op::enter;
        step.module = module;
        steps.push_back(step);
        stack.push_back(std::move(frame));
        ++schedule.inlinedCount;
    };
    // Walks the cables under one entered module; returns its enter step.
    auto walkFrom = [&](Dorvel* root) {
        enter(root);
        for (;;) {
            Frame& top = stack.back();
            if (top.next < top.resolved.size()) {
                const CableEntry& cable = top.resolved[top.next];
                if (cable.walkGetter && met.count(cable.source) == 0) {
                    enter(cable.source);
                    continue;
                }
                Step ask;
                ask.op = Op::fillAsked;
                ask.jump = static_cast<uint32_t>(steps.size() + 1);
                ask.module = top.module;
                ask.entry = &top.module->cables[top.next];
                steps.push_back(ask);
                ++top.next;
                continue;
            }
            Dorvel* finished = top.module;
            const size_t enterStep = top.enterStep;
            stack.pop_back();
            if (stack.empty()) {
                Step close;
                close.op = Op::close;
                close.module = finished;
                steps.push_back(close);
                return enterStep;
            }
            Frame& parent = stack.back();
            const CableEntry& cable = parent.resolved[parent.next];
            Dorvel& destination = *parent.module;
            Step close;
            close.module = finished;
            // Output buffers stay where createChannels put them until the wiring epoch changes.
            if (cable.kind == portSample && !cable.summed && cable.sourceIndexInKind < finished->m_sampleOut.size() &&
                finished->m_sampleOut[cable.sourceIndexInKind] != nullptr &&
                cable.indexInKind < destination.sampleInputs.size()) {
                close.op = Op::closeFillSample;
                close.input = &destination.sampleInputs[cable.indexInKind];
                close.output = finished->m_sampleOut[cable.sourceIndexInKind];
                steps.push_back(close);
            } else if (cable.kind == portSample && cable.summed &&
                       cable.sourceIndexInKind < finished->m_sampleOut.size() &&
                       finished->m_sampleOut[cable.sourceIndexInKind] != nullptr &&
                       cable.indexInKind < destination.m_sampleIn.size() && cable.destinationPort != nullptr) {
                close.op = Op::closeFillSum;
                close.jump = destination.portBlockSize;
                close.summed = cable.destinationPort;
                close.input = &destination.sampleInputs[cable.indexInKind];
                close.output = finished->m_sampleOut[cable.sourceIndexInKind];
                close.own = destination.m_sampleIn[cable.indexInKind];
                steps.push_back(close);
            } else {
                close.op = Op::close;
                steps.push_back(close);
                Step fill;
                fill.op = Op::fillWalked;
                fill.module = &destination;
                fill.entry = &destination.cables[parent.next];
                steps.push_back(fill);
            }
            Step ask;
            ask.op = Op::fillAsked;
            ask.jump = static_cast<uint32_t>(steps.size());
            ask.module = &destination;
            ask.entry = &destination.cables[parent.next];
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
            if (source == nullptr || pull->port == nullptr || pull->port->kind != portSample) continue;
            Step ask;
            ask.op = Op::pullAsked;
            ask.pull = pull;
            if (met.count(source) == 0 && Dorvel::pullsLikeBase(*source, portSample, false)) {
                const size_t enterStep = walkFrom(source);
                Step walked;
                walked.op = Op::pullWalked;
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
        Step end;
        end.op = Op::end;
        steps.push_back(end);
    }

    // Failed guards jump into the side steps, which come after the segments.
    const auto sideStart = static_cast<uint32_t>(steps.size());
    for (Step& step : steps)
        if (step.op == Op::enter) step.jump += sideStart;
    steps.insert(steps.end(), side.begin(), side.end());

    // Each entry fetches the evaluation state of the module entered a few entries later, each
    // finish that of the module finished a few finishes later.
    std::vector<size_t> enters, closes;
    for (size_t i = 0; i < sideStart; ++i) {
        if (steps[i].op == Op::enter) enters.push_back(i);
        if (steps[i].op == Op::close || steps[i].op == Op::closeFillSample || steps[i].op == Op::closeFillSum)
            closes.push_back(i);
    }
    for (const std::vector<size_t>* list : {&enters, &closes})
        for (size_t k = 0; k + prefetchModules < list->size(); ++k)
            steps[(*list)[k]].ahead = steps[(*list)[k + prefetchModules]].module;
    return made;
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
