#pragma once
// Sync modules under test: a source module whose sample outputs the test sets block by block,
// cabled into the module's inputs, and a follower that reads the module's record.

#include <array>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "core/ClockListener.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test::sync {

using harness::Bench;

// Sample outputs the test writes: each output holds one value for the block, or a whole block.
class Signals {
public:
    Signals(Bench& rig, uint32_t count) : source(std::make_unique<TestModule>(PortCounts{0, count})), blocks(count) {
        EXPECT_TRUE(source->init(&rig.context, &rig.settings));
        source->onProcess = [this](TestModule& m) {
            const uint32_t length = m.getDSPInfo()->blockSize;
            for (uint32_t i = 0; i < blocks.size(); ++i)
                for (uint32_t k = 0; k < length; ++k)
                    m.out(i)[k] = blocks[i].empty() ? 0.0 : blocks[i][k < blocks[i].size() ? k : blocks[i].size() - 1];
        };
    }
    void cableTo(Dorvel& module) {
        for (uint32_t i = 0; i < blocks.size(); ++i) link(*source, i, module, i);
    }
    void set(uint32_t output, double v) { blocks[output] = {v}; }
    void setBlock(uint32_t output, std::vector<double> block) { blocks[output] = std::move(block); }

private:
    std::unique_ptr<TestModule> source;
    std::vector<std::vector<double>> blocks;
};

// Runs whole blocks as the engine does: the post-clock tick after the block, then the sync
// source update at the start of the next one.
class Cycles {
public:
    explicit Cycles(uint32_t block) : block(block) {}
    void tick(ClockListener& module) {
        cycle += block;
        module.clockTick(cycle, ClockListener::postClockPhase);
    }

private:
    uint32_t block;
    int64_t cycle = 0;
};

}  // namespace quorel::test::sync

namespace quorel::test::sync {

// A source whose record the test writes, then hands to its followers.
struct FixedSource : SyncSource {
    std::string getSyncSourceUID() override { return "UID_fixed"; }
    void follow(SyncListener& listener) {
        listener.setSyncSource(this);
        EXPECT_TRUE(addListener(&listener));
        broadcastSyncInfo();
    }
    TransportInfo& record() { return getTransportInfo(); }
    // A playing record at the position, completed for a block as every source does.
    void playAt(double ppq, double tempo, uint32_t block, double rate, bool changed = false) {
        TransportInfo& r = getTransportInfo();
        r.reset();
        r.playing = 1;
        r.ppqPos = ppq;
        r.tempo = tempo;
        r.barStartPos = ppq >= 0.0 ? std::floor(ppq / 4.0) * 4.0 : 0.0;
        r.transportChanged = changed ? 1 : 0;
        r.validate(static_cast<int32_t>(block), "test", rate);
    }
};

}  // namespace quorel::test::sync
