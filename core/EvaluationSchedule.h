#pragma once
// A compiled block-rate pull. The idle side works out, for a list of outputs to pull, the order
// in which pulling them visits the modules (cables in entry order, each module once, a module
// already in its own evaluation read as its previous block) and writes it down as a flat array
// of steps: enter a module, fill one input from one cable, finish a module, add a pulled output
// into a sum. The audio thread walks the array instead of recursing through the modules.
//
// Every step that decides something the idle side cannot know ahead (whether a module still has
// to evaluate in this cycle: the guard) decides it at run time, and where it fails the walk asks
// the source through its getter as the pull would. A source whose getters or processCycle are
// its own is always asked through its getter, so whatever it pulls it pulls itself. The result
// is the pull's, step for step; only the bookkeeping of the recursion is gone.
//
// Where nothing reads a module's output after the block (no cable, its one cable into a module
// the walk finishes later in the same segment, or one of several into an input, added in at the
// module's own finish), and the module's type allows it, the module writes that output into
// one of a few blocks the schedule owns, the way a patching environment reuses its signal
// buffers: a long chain, or many modules summed into one input, then works in a handful of
// cache-warm blocks instead of one block per module. Every module still reads exactly the inputs the pull
// gives it; the module's own block for such an output keeps what the module last wrote there
// outside the schedule's blocks (silence at first), which is what a loop closed later reads one
// block late at first, and what the consumers of the module read while it is inactive. A type
// whose steady block only scales each input into its output by one factor, and says so in the
// module base's fields for it (Gain does; any such type may), is scaled by the walk itself
// in such blocks, without its process or the redirection of its output table; such modules in a
// row, each the only reader of the one before, are scaled in one pass, and opened in that pass
// too where nothing the walk runs before it could look at them.
//
// A schedule is valid for one wiring epoch of the modules (ports, cables, connection counts
// and DSP settings): once anything changes it is stale, the caller pulls as before and the
// idle side builds a new one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/LaneKernel.h"

namespace quorel {

class Dorvel;
class DorvelGroup;
struct CableEntry;
struct ChannelInfo;
struct MIDIEvent;

class EvaluationSchedule {
public:
    // One output pulled as getSampleOutput (a sample port) or getMIDIOutput (a MIDI port) pulls
    // it: the source module and its port; other kinds are left out.
    struct Pull {
        Dorvel* source = nullptr;
        const ChannelInfo* port = nullptr;
    };

    // Idle side, on the thread that edits the graph (it reads ports and cables and writes
    // nothing of the modules). One segment per list; a segment runs its pulls in order.
    static std::unique_ptr<EvaluationSchedule> build(const std::vector<std::vector<Pull>>& segments);

    EvaluationSchedule(const EvaluationSchedule&) = delete;
    EvaluationSchedule& operator=(const EvaluationSchedule&) = delete;

    // Audio thread, with the graph lock held. Runs one segment for the cycle: every sample pull's
    // samples are added into sum over count samples (when sum is not null), the last one's
    // buffer is handed out through last (when not null; untouched when nothing was handed out),
    // and every MIDI pull's events are appended to midi (a segment with MIDI pulls needs it:
    // without, they are left out).
    void run(size_t segment, int64_t cycle, double* sum, uint32_t count, const double** last = nullptr,
             std::vector<MIDIEvent>* midi = nullptr) const;

    // The wiring this schedule was built for is still the modules' wiring.
    bool isCurrent() const;
    uint64_t getEpoch() const { return epoch; }
    // The segments of the pulls given to build (a group's inside has segments of its own after them).
    size_t getSegmentCount() const { return pullSegmentCount; }
    // How many pulls a segment was given.
    size_t getPullCount(size_t segment) const { return segment < pullCounts.size() ? pullCounts[segment] : 0; }
    // Modules the walk evaluates itself (the others are asked through their getters).
    size_t getInlinedCount() const { return inlinedCount; }
    // Whether the module writes its sample output port (index within the kind) into the
    // schedule's blocks, and how many blocks those outputs share.
    bool reusesOutput(const Dorvel& module, uint32_t port) const;
    size_t getReusedBlockCount() const { return blocks.size(); }
    // Modules whose steady blocks the walk scales itself, and those of them it scales in runs
    // (several in one pass).
    size_t getScaledCount() const;
    size_t getScaledInRunsCount() const;
    // Runs that open their modules themselves (all but the first), where the pull would have
    // entered them in a row before what feeds them.
    size_t getDeferringRunCount() const;
    // Like spans of modules run side by side (lockstep runs), and the modules they finish in
    // groups of one type through a lane kernel.
    size_t getLockstepCount() const { return locksteps.size(); }
    size_t getLanedModuleCount() const { return laneMembers.size(); }

private:
    enum class Op : uint8_t {
        enter,             // guard of module; failed: go to jump, else open its cycle
        enterDeferring,    // guard of module; failed: go to jump, else go on at resume (see deferRunEntries)
        close,             // finish module's cycle
        closeFillSample,   // finish module's cycle, then its only cable into a sample input
        closeFillSum,      // finish module's cycle, then one of several cables into a sample input
        closeReused,       // finish module's cycle in the schedule's blocks, then its only cable if any
        closeReusedSum,    // as closeReused, its only cable one of several into an input, added there
        closeScaled,       // as closeReused; a steady block of a scaling type scaled here, without its process
        closeScaledRun,    // the first of closeScaled steps in a row, each feeding the next: all of them
        closeGroup,        // finish a group's cycle, its inside walked through segment jump
        enterSink,         // a group's output connector as a sink: guard (failed: go to jump), open
        closeSink,         // finish the sink's cycle (its process does not run)
        fillWalked,        // destination's cable from a source just finished
        fillAsked,         // destination's cable, source asked through its getter; then jump
        fillFinished,      // as fillAsked, the source's block taken as is where it has finished this cycle
        pullWalked,        // the segment's pull from a source just finished
        pullAsked,         // the segment's pull through the source's getter; then jump
        pullMIDIWalked,    // as pullWalked, a MIDI port
        pullMIDIAsked,     // as pullAsked, a MIDI port
        lockstep,          // the first step of like spans run side by side (see formLocksteps); jump: the lockstep
        closeLanes,        // finish a lane group's members, the steady ones through their type's lane kernel
        resume,            // the end of a lockstep's steps: go on at jump
        end,
    };

    // 32 bytes: two to a cache line.
    struct Step {
        Op op = Op::end;
        // enter, enterSink, fillAsked, pull*: where to go on; closeGroup: the segment of the
        // inside; closeFillSum: the entry of sums; closeReused*, closeScaled: the entry of reuses;
        // fillFinished: the entry of finishedAsks
        uint32_t jump = 0;
        Dorvel* module = nullptr;  // entered or finished; for fills the destination (fillFinished: the source)
        union {
            const CableEntry* entry = nullptr;  // fillWalked, fillAsked: the destination's cable entry
            const Pull* pull;                   // pulls
            const double** input;               // closeFill*, closeReused*, closeScaled, fillFinished: the input to set
            uint32_t resume;                    // enterDeferring: the step to go on at
        };
        const double* output = nullptr;  // closeFill*, fillFinished: the source's output buffer
    };
    struct Redirect {
        uint32_t port = 0;       // index within the sample outputs
        double* block = nullptr;  // one of the schedule's blocks
        double* own = nullptr;    // the module's own block for the port
    };
    // The rest of a closeReused: the module's outputs redirected while it finishes (the first
    // few that qualify; the others stay in the module's own blocks).
    static constexpr uint32_t maxRedirects = 2;
    struct Reuse {
        uint32_t count = 0;
        uint32_t outputs = 0;  // the module's sample outputs when the schedule was made
        uint32_t samples = 0;  // its block
        uint32_t unread = 0;   // bits of the redirected outputs without a cable
        const double* fedOwn = nullptr;    // the cable's source block when nothing is redirected
        const double* fedReused = nullptr;  // and when it is
        Redirect redirects[maxRedirects];
        // closeScaled: where each output's samples go (null: unread).
        double* scaledInto[maxRedirects] = {};
        // closeScaledRun: the closeScaled steps of the run, this one included, and where their
        // scalings start.
        uint32_t run = 0;
        uint32_t firstScaling = 0;
        uint32_t sum = 0;  // closeReusedSum: the entry of sums
    };

    // What a run reads and writes of each of its modules, side by side in one array.
    struct Scaling {
        Dorvel* module = nullptr;
        const double** input = nullptr;  // the next module's first input (the last one's: unfed)
        const double* fed = nullptr;     // what it reads there
    };

    // The rest of a closeFillSum or closeReusedSum.
    struct Sum {
        double* own = nullptr;         // the input's own block, where the cables are summed
        ChannelInfo* port = nullptr;   // the input port (its filled flag)
        uint32_t count = 0;            // the block's samples
    };

    // A block a module writes into instead of its own: used from its finish step to the finish
    // step of the module that reads it (the same step when nothing reads it).
    struct Use {
        uint32_t segment;
        size_t first;
        size_t last;  // SIZE_MAX until the reader finishes
        uint32_t samples;
        size_t reuse;
        uint32_t redirect;  // within the reuse
        bool fed;           // the block is the reuse's fedReused
        size_t block;
    };

    // Modules at one step position across the spans of a lockstep run: finished together, and
    // then each one's cable filled as its own finish step would.
    // A member that finishes in steady processing writes the outputs its own finish step wrote
    // into the schedule's blocks, but for an output read after its piece of the run, into blocks
    // of the lane groups' own, shared by every piece, so that a run works in a few cache-warm
    // blocks as the walk does.
    struct LaneMember {
        enum class Then : uint8_t { nothing, setInput, addIntoSum };
        Dorvel* module = nullptr;
        Then then = Then::nothing;
        uint8_t redirects = 0;
        // setInput from a type that declares uniformWhenSteady into a later member of the piece:
        // that reader's bit of the input, told after a steady finish (null reader: none).
        uint8_t uniformBit = 0;
        uint32_t sum = 0;                // addIntoSum: the entry of sums
        const double** input = nullptr;  // setInput, addIntoSum
        const double* output = nullptr;  // what goes there: the module's own block
        const double* steadyOutput = nullptr;  // and after a steady finish
        // The entries of the module's output table the redirects set (its table does not move
        // within a wiring epoch), so that a finish reads nothing of the module to find them.
        double** entries[maxRedirects] = {};
        double* blocks[maxRedirects] = {};
        double* own[maxRedirects] = {};
        Dorvel* uniformReader = nullptr;
    };
    // A cable into a lane member from a module outside its piece, finished before the piece.
    struct LaneHandOver {
        const double** input = nullptr;
        const double* output = nullptr;
    };
    // An output of a member written into a lane block while it finishes steady: every member's
    // of a group together, for a piece whose members are all steady.
    struct LaneRedirect {
        double** entry = nullptr;
        double* block = nullptr;
        double* own = nullptr;
    };
    struct LaneGroup {
        LaneKernel kernel = nullptr;
        uint32_t first = 0;           // in laneMembers and laneModules
        uint32_t count = 0;
        uint32_t firstHandOver = 0;   // in laneHandOvers: the cables handed over before the kernel
        uint32_t handOvers = 0;
        uint32_t firstRedirect = 0;   // in laneRedirects
        uint32_t redirects = 0;
        uint32_t lockstep = 0;        // the piece's, in locksteps
        // Where every member's only cable is one of several into one input, and the type adds
        // into a sum itself: its kernel for that, and the entry of sums (used when all are steady).
        LaneSumKernel sumKernel = nullptr;
        uint32_t sum = 0;
        // Where every member only sets one input, with no mark to give, the inputs it sets and
        // the blocks, one after another in laneInputs (steady finish only).
        bool onlySetsInputs = false;
        uint32_t firstInput = 0;
    };
    struct LaneInput {
        const double** input = nullptr;
        const double* block = nullptr;
    };
    struct Lockstep {
        Step original;              // the first span's entry, whose place the lockstep step took
        uint32_t transposed = 0;    // the run's steps side by side, ending in a resume
        uint32_t firstEntered = 0;  // in lockstepEntered: every module the spans enter
        uint32_t entered = 0;
        uint32_t firstFinished = 0;  // in lockstepFinished: what they read from outside, finished by then
        uint32_t finished = 0;
    };

    EvaluationSchedule() = default;
    void assignBlocks(std::vector<Use>& uses);
    // A sample output's own block, where createChannels put it (the output table may point
    // elsewhere while a schedule runs the module).
    static double* ownBlock(const Dorvel& module, size_t port);
    static std::unordered_set<const Dorvel*> settledSources(const std::vector<Pull>& pulls);
    static DorvelGroup* compiledGroup(Dorvel& module);
    void finishGroup(DorvelGroup& group, uint32_t segment, int64_t cycle) const;
    [[gnu::always_inline]] static inline void addIntoSum(const Sum& into, const double** input, const double* samples);
    [[gnu::always_inline]] inline void closeReusing(const Step& step, int64_t cycle) const;
    [[gnu::always_inline]] inline bool steadyScaling(const Step& step) const;
    [[gnu::always_inline]] static inline bool steadyScaling(const Dorvel& module);
    [[gnu::always_inline]] inline void closeScaling(const Step& step, int64_t cycle) const;
    // A run of scalings (closeScaledRun), its loop built for each processor's registers.
    template <size_t width, bool fused>
    void scaleRunTiled(const Step* first, int64_t cycle) const;
    template <size_t width>
    void scaleRunWith(const Step* first, int64_t cycle) const;
    void scaleRunBaseline(const Step* first, int64_t cycle) const;
#if !defined(__SANITIZE_THREAD__)
    [[gnu::target("avx2")]] void scaleRunAVX2(const Step* first, int64_t cycle) const;
    [[gnu::target("avx512f")]] void scaleRunAVX512(const Step* first, int64_t cycle) const;
#endif
    // The one for the set platform/vdsp/LaneSet.h picks.
    void scaleRun(const Step* first, int64_t cycle) const;
    [[gnu::noinline]] void closeUnsteady(const Step& step, int64_t cycle) const;
    void joinScaledRuns();
    void fillFromFinished(uint32_t sideStart);
    void deferRunEntries();
    // Entries (of modules, sinks, deferred rows); finishes of one module by its own step; other
    // finishes (a run of scalings, a group, a sink); fills of a cable from a finished module.
    enum class StepRole { entry, plainFinish, finish, fill, other };
    static StepRole stepRole(Op op);
    void formLocksteps(uint32_t sideStart);
    bool openLockstep(uint32_t index, int64_t cycle) const;
    void closeLanes(const LaneGroup& group, int64_t cycle) const;
    void closeSteadyLanes(const LaneGroup& group, int64_t cycle) const;
    Step fastFill(Dorvel& finished, const CableEntry& cable, Dorvel& destination);

    // How many steps ahead the walk asks for the memory of a module; the steps end in as many
    // more of Op::end, so that a look ahead never leaves the array.
    static constexpr ptrdiff_t lookAhead = 16;
    std::vector<Step> steps;  // the segments' steps, each ending in Op::end, then the side steps
    std::vector<Sum> sums;
    std::vector<Step> finishedAsks;  // the fillAsked step each fillFinished replaced
    std::vector<Scaling> scalings;  // the runs', each run's together, then lookAhead more
    mutable const double* unfed = nullptr;  // where a run's last module sets a reader's input it has none of
    std::vector<Reuse> reuses;  // in step order, so each segment's are together
    struct FreeBlock {
        void operator()(double* block) const;
    };
    std::vector<std::unique_ptr<double, FreeBlock>> blocks;
    std::vector<uint32_t> segmentStarts;
    std::vector<Pull> pulls;  // every segment's pulls, in one array the steps point into
    size_t pullSegmentCount = 0;
    std::vector<uint32_t> pullCounts;  // per segment of the pulls
    std::vector<Lockstep> locksteps;
    std::vector<LaneGroup> laneGroups;
    std::vector<LaneMember> laneMembers;
    std::vector<Dorvel*> laneModules;  // each member's module, as its group's kernel takes them
    std::vector<LaneRedirect> laneRedirects;
    std::vector<LaneInput> laneInputs;
    std::vector<LaneHandOver> laneHandOvers;
    std::vector<Dorvel*> lockstepEntered;
    std::vector<const Dorvel*> lockstepFinished;
    mutable std::vector<Dorvel*> laneScratch;  // a lane group's steady members, sized when built
    mutable std::vector<uint8_t> laneSteady;   // per member of a lane group, whether it was
    // Per lockstep: whether its check found every module of the piece in steady processing.
    mutable std::vector<uint8_t> pieceSteady;
    std::vector<std::unique_ptr<double, FreeBlock>> laneBlocks;
    uint64_t epoch = 0;
    size_t inlinedCount = 0;
};

// Hands schedules from the idle side to the audio thread without a lock. There is one reader
// at a time (the audio thread, under the graph lock); a schedule it may still be reading is
// never freed.
class ScheduleExchange {
public:
    ScheduleExchange() = default;
    // The caller makes sure no reader is left.
    ~ScheduleExchange();
    ScheduleExchange(const ScheduleExchange&) = delete;
    ScheduleExchange& operator=(const ScheduleExchange&) = delete;

    // Audio thread: the current schedule (null when none), held until release.
    const EvaluationSchedule* acquire();
    void release();

    // Idle side: swaps the new schedule in (null withdraws the current one) and frees the
    // schedules the reader no longer holds.
    void publish(std::unique_ptr<EvaluationSchedule> next);
    // Idle side: frees retired schedules the reader no longer holds.
    void reclaim();
    // Idle side: the schedule published last.
    const EvaluationSchedule* published() const { return current.load(std::memory_order_acquire); }
    size_t retiredCount() const { return retired.size(); }

private:
    std::atomic<EvaluationSchedule*> current{nullptr};
    std::atomic<const EvaluationSchedule*> held{nullptr};
    std::vector<EvaluationSchedule*> retired;  // idle side only
};

}  // namespace quorel
