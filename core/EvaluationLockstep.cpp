// Like spans of a compiled pull side by side. Where a module reads several cables whose sources
// are alike and independent (a mixer's voices: each an oscillator into a filter into a product),
// the walk would evaluate one voice after another, so that each filter's recursion and each
// oscillator's phase sums leave the processor's vector units idle. A lockstep run takes such
// spans of steps together: every module of the spans opened at once, then step by step across
// the spans, every finish of one position at once through the type's lane kernel, which runs
// several of them side by side in the processor's lanes. Each span's own steps keep their order,
// the spans read nothing of one another, and what they add into one input is added in the spans'
// order, so every block is the one the walk would give, to the bit.
//
// Only what the idle side cannot know stays to the audio thread: whether every module of the
// run is still to evaluate and every module it reads from outside has finished. Where not (a
// pull no cable shows got there first, a module is not ready), the walk takes the steps one
// span after another as they were.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <typeinfo>
#include <unordered_set>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/EvaluationSchedule.h"
#include "core/GroupConnector.h"

namespace quorel {

// What a step is to the spans of the walk and to runs of them.
EvaluationSchedule::StepRole EvaluationSchedule::stepRole(Op op) {
    switch (op) {
        case Op::enter:
        case Op::enterDeferring:
        case Op::enterSink:
            return StepRole::entry;
        case Op::close:
        case Op::closeFillSample:
        case Op::closeFillSum:
        case Op::closeReused:
        case Op::closeReusedSum:
        case Op::closeScaled:
            return StepRole::plainFinish;
        case Op::closeScaledRun:
        case Op::closeGroup:
        case Op::closeSink:
            return StepRole::finish;
        case Op::fillWalked:
        case Op::fillFinished:
            return StepRole::fill;
        default:
            return StepRole::other;
    }
}

namespace {

// Spans of fewer modules than this side by side are left to the walk: the lockstep's own check
// costs more than it saves.
constexpr size_t leastSpans = 2;
// Longer runs go in pieces of this many spans: a piece fills the kernels' registers several
// times over (the oscillators' four groups of the widest lanes), so that their chains of sums
// overlap, while its lane blocks, shared as the walk shares its blocks, stay few. Measured best
// of 8, 16, 24 and 32 on the mixed patch against Pure Data (8 was best before the lane blocks
// were shared).
constexpr size_t spansAtOnce = 32;
// What the kernels take in one pass: the biquads' two registers of four lanes (AVX2), the
// oscillators' least group of chained lanes. A piece of 28 ran its last four biquads in a pass
// of their own as long as a full one; pieces of 32 and 24 in place of 28 and 29 made the mixed
// patch of 200 voices 1.5 % faster.
constexpr size_t spansInPass = 8;

}  // namespace

void EvaluationSchedule::formLocksteps(uint32_t sideStart) {
    // Each entered module's span: from its entry to its finish, with the fill of its cable into
    // the module that entered it where that is a step of its own.
    struct Span {
        uint32_t start = 0;
        uint32_t end = 0;
        int64_t parent = -1;
    };
    std::vector<Span> spans;
    std::vector<size_t> open;
    for (uint32_t k = 0; k < sideStart; ++k) {
        const Step& step = steps[k];
        if (step.op == Op::end) {
            if (!open.empty()) return;  // not the shape the builder makes: leave the walk as it is
            continue;
        }
        const StepRole what = stepRole(step.op);
        if (what == StepRole::entry) {
            spans.push_back({k, 0, open.empty() ? -1 : static_cast<int64_t>(open.back())});
            open.push_back(spans.size() - 1);
            continue;
        }
        if (what != StepRole::plainFinish && what != StepRole::finish) continue;
        if (open.empty() || steps[spans[open.back()].start].module != step.module) return;
        Span& span = spans[open.back()];
        open.pop_back();
        span.end = k + 1;
        if (span.parent >= 0 && k + 1 < sideStart && steps[k + 1].op == Op::fillWalked &&
            steps[k + 1].module == steps[spans[static_cast<size_t>(span.parent)].start].module)
            span.end = k + 2;
    }
    if (!open.empty()) return;

    // A span may run side by side with others when it holds only modules that declare a lane
    // kernel, entered, filled and finished by the walk itself (nothing asked through a getter,
    // which could evaluate anything), and reads from outside only modules finished before it.
    auto member = [](const Step& step) {
        const Dorvel* module = step.module;
        return module->laneKernel != nullptr && dynamic_cast<const DorvelGroup*>(module) == nullptr &&
               dynamic_cast<const GroupConnector*>(module) == nullptr;
    };
    auto laneable = [&](const Span& span) {
        for (uint32_t k = span.start; k < span.end; ++k) {
            const Step& step = steps[k];
            const StepRole what = stepRole(step.op);
            if (what == StepRole::fill) continue;
            const bool plain = step.op == Op::enter || what == StepRole::plainFinish;
            if (!plain || !member(step)) return false;
        }
        return true;
    };
    // Alike: the same steps, position by position, on modules of one class, kernel and block size.
    auto alike = [&](const Span& a, const Span& b) {
        if (a.end - a.start != b.end - b.start) return false;
        for (uint32_t j = 0; j < a.end - a.start; ++j) {
            const Step& x = steps[a.start + j];
            const Step& y = steps[b.start + j];
            if (x.op != y.op) return false;
            if (x.op == Op::fillWalked || x.op == Op::fillFinished) continue;
            if (typeid(*x.module) != typeid(*y.module) || x.module->laneKernel != y.module->laneKernel ||
                x.module->portBlockSize != y.module->portBlockSize)
                return false;
        }
        return true;
    };
    auto modulesOf = [&](const Span& span, std::unordered_set<const Dorvel*>& into) {
        for (uint32_t k = span.start; k < span.end; ++k)
            if (steps[k].op == Op::enter) into.insert(steps[k].module);
    };
    // Whether a span reads a module of the run so far (then it depends on another span).
    auto readsFrom = [&](const Span& span, const std::unordered_set<const Dorvel*>& modules) {
        for (uint32_t k = span.start; k < span.end; ++k)
            if (steps[k].op == Op::fillFinished && modules.count(steps[k].module) != 0) return true;
        return false;
    };

    std::vector<std::vector<size_t>> children(spans.size());
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].parent >= 0) children[static_cast<size_t>(spans[i].parent)].push_back(i);
    std::vector<bool> covered(spans.size(), false);
    std::vector<std::vector<size_t>> runs;
    for (size_t p = 0; p < spans.size(); ++p) {
        if (covered[p]) continue;
        const std::vector<size_t>& list = children[p];
        for (size_t i = 0; i < list.size();) {
            std::vector<size_t> run{list[i]};
            std::unordered_set<const Dorvel*> modules;
            // Too few spans left for a run: none is looked through (a chain's spans hold all the
            // spans above them, so looking through each would take the square of its length).
            if (list.size() - i >= leastSpans && laneable(spans[list[i]])) {
                modulesOf(spans[list[i]], modules);
                while (i + run.size() < list.size()) {
                    const Span& next = spans[list[i + run.size()]];
                    const Span& last = spans[run.back()];
                    if (next.start != last.end || !alike(spans[run.front()], next) || !laneable(next) ||
                        readsFrom(next, modules))
                        break;
                    modulesOf(next, modules);
                    run.push_back(list[i + run.size()]);
                }
            }
            if (run.size() >= leastSpans) {
                for (size_t s = run.front(); s < spans.size() && spans[s].start < spans[run.back()].end; ++s)
                    covered[s] = true;
                // Pieces of about one size: a short last piece would leave its kernels' lanes
                // mostly empty (a few oscillators play their blocks alone). Where the run allows,
                // each is a whole number of kernel passes, the last taking what is left.
                const size_t pieces = (run.size() + spansAtOnce - 1) / spansAtOnce;
                const size_t passes = run.size() / spansInPass;
                for (size_t p = 0, from = 0; p < pieces; ++p) {
                    size_t size = (run.size() - from) / (pieces - p);
                    if (passes >= pieces) size = (passes / pieces + (p < passes % pieces ? 1 : 0)) * spansInPass;
                    if (p + 1 == pieces) size = run.size() - from;
                    runs.emplace_back(run.begin() + static_cast<ptrdiff_t>(from),
                                      run.begin() + static_cast<ptrdiff_t>(from + size));
                    from += size;
                }
            }
            i += run.size();
        }
    }
    if (runs.empty()) return;

    // The side-by-side steps go after the side steps, before the look ahead's ends.
    steps.resize(steps.size() - static_cast<size_t>(lookAhead));
    size_t widest = 0;
    // Each piece takes lane blocks from the first on, whole cache lines as the schedule's others.
    uint32_t largest = 1;
    for (const std::vector<size_t>& run : runs)
        for (uint32_t k = spans[run.front()].start; k < spans[run.back()].end; ++k)
            if (steps[k].op == Op::enter) largest = std::max(largest, steps[k].module->portBlockSize);
    const size_t blockBytes = (largest * sizeof(double) + 63) / 64 * 64;
    auto laneBlock = [&](size_t index) {
        while (laneBlocks.size() <= index) {
            auto* block = static_cast<double*>(std::aligned_alloc(64, blockBytes));
            if (block == nullptr) throw std::bad_alloc();
            std::memset(block, 0, blockBytes);
            laneBlocks.emplace_back(block);
        }
        return laneBlocks[index].get();
    };
    // The cable's destination among the span's modules: told when its source finished steady
    // that the block holds one number (the first eight inputs only), and cleared again at its
    // own finish, a later group of the piece.
    auto uniformReaderOf = [&](const Span& span, LaneMember& lane) {
        const std::less<const double* const*> before;
        for (uint32_t k = span.start; k < span.end; ++k) {
            if (steps[k].op != Op::enter) continue;
            Dorvel* reader = steps[k].module;
            const SampleInputTable& table = reader->sampleInputs;
            if (before(lane.input, table.data()) || !before(lane.input, table.data() + table.size())) continue;
            const auto port = static_cast<size_t>(lane.input - table.data());
            if (port < 8) {
                lane.uniformReader = reader;
                lane.uniformBit = static_cast<uint8_t>(1u << port);
            }
            return;
        }
    };
    for (const std::vector<size_t>& run : runs) {
        const Span& head = spans[run.front()];
        const uint32_t length = head.end - head.start;
        // The root's finish: its cable into the module that entered the span is read after the piece.
        const uint32_t rootFinish = length - (steps[head.end - 1].op == Op::fillWalked ? 2 : 1);
        // The walk shares its blocks among the first span's outputs where their uses do not
        // meet; every span of the piece shares its lane blocks the same way, each span in blocks
        // of its own: a block written again in the piece was read a few steps before, and is
        // still in the first-level cache. Each of the walk's blocks is a slot, a slot is as many
        // lane blocks as the piece has spans.
        std::vector<const double*> slots;
        auto slotOf = [&](const double* walked) {
            const auto found = std::find(slots.begin(), slots.end(), walked);
            if (found != slots.end()) return static_cast<size_t>(found - slots.begin());
            slots.push_back(walked);
            return slots.size() - 1;
        };
        Lockstep lockstep;
        lockstep.original = steps[head.start];
        lockstep.transposed = static_cast<uint32_t>(steps.size());
        lockstep.firstEntered = static_cast<uint32_t>(lockstepEntered.size());
        lockstep.firstFinished = static_cast<uint32_t>(lockstepFinished.size());
        std::unordered_set<const Dorvel*> inside;
        for (size_t s : run) modulesOf(spans[s], inside);
        std::unordered_set<const Dorvel*> outside;
        for (size_t s : run)
            for (uint32_t k = spans[s].start; k < spans[s].end; ++k) {
                const Step& step = steps[k];
                if (step.op == Op::enter) lockstepEntered.push_back(step.module);
                if (step.op == Op::fillFinished && inside.count(step.module) == 0 &&
                    outside.insert(step.module).second)
                    lockstepFinished.push_back(step.module);
            }
        lockstep.entered = static_cast<uint32_t>(lockstepEntered.size()) - lockstep.firstEntered;
        lockstep.finished = static_cast<uint32_t>(lockstepFinished.size()) - lockstep.firstFinished;
        widest = std::max(widest, run.size());

        // A cable from a module outside the piece, which the lockstep's check found finished,
        // only hands its block over: the next lane group does it before its kernel, in place of
        // a step of the walk's own for each.
        std::vector<Step> handOvers;
        for (uint32_t j = 0; j < length; ++j) {
            const Op op = steps[head.start + j].op;
            if (op == Op::fillWalked || op == Op::fillFinished) {
                for (size_t s : run) {
                    const Step& fill = steps[spans[s].start + j];
                    if (fill.op == Op::fillFinished && inside.count(fill.module) == 0)
                        handOvers.push_back(fill);
                    else
                        steps.push_back(fill);
                }
                continue;
            }
            // Entries: openLockstep opens every module of the piece at once.
            if (op == Op::enter) continue;
            LaneGroup group;
            group.first = static_cast<uint32_t>(laneMembers.size());
            group.count = static_cast<uint32_t>(run.size());
            group.firstHandOver = static_cast<uint32_t>(laneHandOvers.size());
            group.firstRedirect = static_cast<uint32_t>(laneRedirects.size());
            group.lockstep = static_cast<uint32_t>(locksteps.size());
            for (const Step& fill : handOvers) laneHandOvers.push_back({fill.input, fill.output});
            group.handOvers = static_cast<uint32_t>(handOvers.size());
            handOvers.clear();
            // Whether each member's first output goes into the same summed input as the first
            // member's, by that output's only cable (its finish redirects it, which it does only
            // for an output that nothing else reads).
            const auto feedsSumAlone = [&](const Step& step) {
                if (step.op != Op::closeReusedSum) return false;
                const Reuse& reuse = reuses[step.jump];
                if (reuse.fedOwn != ownBlock(*step.module, 0)) return false;
                for (uint32_t k = 0; k < reuse.count; ++k)
                    if (reuse.redirects[k].port == 0) return true;
                return false;
            };
            bool intoOneSum = steps[head.start + j].module->laneSumKernel != nullptr;
            for (size_t piece = 0; piece < run.size(); ++piece) {
                const size_t s = run[piece];
                const Step& step = steps[spans[s].start + j];
                const Step& firstStep = steps[head.start + j];
                intoOneSum = intoOneSum && feedsSumAlone(step) && step.input == firstStep.input &&
                             sums[reuses[step.jump].sum].own == sums[reuses[firstStep.jump].sum].own;
                LaneMember lane;
                lane.module = step.module;
                // A finish that wrote into the schedule's blocks or filled a cable writes the
                // module's own blocks here, and its cable reads them there.
                switch (step.op) {
                    case Op::closeFillSample:
                        lane.then = LaneMember::Then::setInput;
                        lane.input = step.input;
                        lane.output = step.output;
                        if (step.module->uniformWhenSteady) uniformReaderOf(spans[s], lane);
                        break;
                    case Op::closeFillSum:
                        lane.then = LaneMember::Then::addIntoSum;
                        lane.sum = step.jump;
                        lane.input = step.input;
                        lane.output = step.output;
                        break;
                    case Op::closeReused:
                    case Op::closeScaled:
                        if (step.input != nullptr) {
                            lane.then = LaneMember::Then::setInput;
                            lane.input = step.input;
                            lane.output = reuses[step.jump].fedOwn;
                        }
                        break;
                    case Op::closeReusedSum:
                        lane.then = LaneMember::Then::addIntoSum;
                        lane.sum = reuses[step.jump].sum;
                        lane.input = step.input;
                        lane.output = reuses[step.jump].fedOwn;
                        break;
                    default:
                        break;
                }
                lane.steadyOutput = lane.output;
                // The outputs the finish step wrote into the schedule's blocks, but the one the
                // module that entered the span reads after the piece: its block must last.
                const bool reusing = step.op == Op::closeReused || step.op == Op::closeReusedSum ||
                                     step.op == Op::closeScaled;
                const bool readAfter = j == rootFinish && lane.then == LaneMember::Then::setInput;
                if (reusing) {
                    const Reuse& reuse = reuses[step.jump];
                    const Reuse& first = reuses[steps[head.start + j].jump];
                    for (uint32_t k = 0; k < reuse.count; ++k) {
                        const Redirect& redirect = reuse.redirects[k];
                        if (readAfter && redirect.own == lane.output) continue;
                        // The first span's output of the same port; where that one was not
                        // redirected, a slot of this output's own.
                        size_t slot = slots.size();
                        for (uint32_t f = 0; f < first.count; ++f)
                            if (first.redirects[f].port == redirect.port && first.redirects[f].block != nullptr)
                                slot = slotOf(first.redirects[f].block);
                        if (slot == slots.size()) slots.push_back(nullptr);
                        double* block = laneBlock(slot * run.size() + piece);
                        lane.entries[lane.redirects] = &step.module->m_sampleOut[redirect.port];
                        lane.blocks[lane.redirects] = block;
                        lane.own[lane.redirects] = redirect.own;
                        if (redirect.own == lane.output) lane.steadyOutput = block;
                        ++lane.redirects;
                    }
                }
                for (uint8_t r = 0; r < lane.redirects; ++r)
                    laneRedirects.push_back({lane.entries[r], lane.blocks[r], lane.own[r]});
                laneMembers.push_back(lane);
                laneModules.push_back(lane.module);
            }
            group.redirects = static_cast<uint32_t>(laneRedirects.size()) - group.firstRedirect;
            if (intoOneSum) {
                group.sumKernel = steps[head.start + j].module->laneSumKernel;
                group.sum = reuses[steps[head.start + j].jump].sum;
                // The kernel writes no member's block into the sum's cable: where it writes one,
                // its own serves as well as a lane block.
                laneRedirects.resize(group.firstRedirect);
                group.redirects = 0;
            }
            const auto groupMembers = laneMembers.end() - static_cast<ptrdiff_t>(run.size());
            group.onlySetsInputs = std::all_of(groupMembers, laneMembers.end(), [](const LaneMember& m) {
                return m.then == LaneMember::Then::setInput && m.uniformReader == nullptr;
            });
            group.firstInput = static_cast<uint32_t>(laneInputs.size());
            if (group.onlySetsInputs)
                for (auto m = groupMembers; m != laneMembers.end(); ++m)
                    laneInputs.push_back({m->input, m->steadyOutput});
            Step together;
            together.module = steps[head.start + j].module;
            together.jump = static_cast<uint32_t>(laneGroups.size());
            together.op = Op::closeLanes;
            group.kernel = together.module->laneKernel;
            laneGroups.push_back(group);
            steps.push_back(together);
        }
        // None is left past the last finish (a span ends in its root's finish and its fill into
        // the module that entered it); if one were, it stays a step.
        steps.insert(steps.end(), handOvers.begin(), handOvers.end());
        Step resume;
        resume.op = Op::resume;
        resume.jump = spans[run.back()].end;
        steps.push_back(resume);

        Step start;
        start.op = Op::lockstep;
        start.module = lockstep.original.module;
        start.jump = static_cast<uint32_t>(locksteps.size());
        steps[head.start] = start;
        locksteps.push_back(lockstep);
    }
    steps.insert(steps.end(), static_cast<size_t>(lookAhead), Step{});
    laneScratch.assign(widest, nullptr);
    laneSteady.assign(widest, 0);
    pieceSteady.assign(locksteps.size(), 0);
}

}  // namespace quorel
