// The Basic Audio Buffer: sizes, the guard copies, gate and position tests, clearing on the
// audio thread or the idle side, and resizing that keeps or loses the contents.

#include <memory>
#include <vector>

#include "modules/files/BasicAudioBuffer.h"
#include "modules/files/InterpolationKinds.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

using harness::Bench;
using Buffer = harness::Opened<BasicAudioBuffer>;

// Inputs: audio, play position, play gate, record gate, record position, clear.
struct Sample {
    double audio = 0, play = 0, playGate = 0, recordGate = 0, record = 0, clear = 0;
};

std::vector<double> run(Buffer& m, const std::vector<Sample>& block) {
    std::vector<std::vector<double>> in(6, std::vector<double>(64, 0.0));
    for (size_t i = 0; i < block.size(); ++i) {
        const Sample& s = block[i];
        const double v[] = {s.audio, s.play, s.playGate, s.recordGate, s.record, s.clear};
        for (int k = 0; k < 6; ++k) in[k][i] = v[k];
    }
    for (uint32_t k = 0; k < 6; ++k) m.feed(k, in[k]);
    m.process();
    return m.out(0, 64);
}

// Records value i + 1 at every index below `count`.
void fill(Buffer& m, uint32_t count) {
    for (uint32_t start = 0; start < count; start += 64) {
        std::vector<Sample> block;
        for (uint32_t i = start; i < start + 64 && i < count; ++i) block.push_back({i + 1.0, 0, 0, 1.0, double(i), 0});
        run(m, block);
    }
}

TEST(BasicAudioBufferTest, SizesGuardCopiesAndTheTestsAtTheEnds) {
    Bench bench(44100, 64);
    auto m = bench.make<BasicAudioBuffer>();
    EXPECT_EQ(m->length(), 220500u);
    harness::change(*m, BasicAudioBuffer::idSize, 1.0);
    m->onNonGuiIdle();
    const uint32_t n = m->length();
    ASSERT_EQ(n, 44u);
    fill(*m, n);
    for (uint32_t r = 0; r < BasicAudioBuffer::guard; ++r) EXPECT_EQ(m->element(n + r), r + 1.0);

    harness::change(*m, BasicAudioBuffer::idInterpolation, 5);
    const double nd = n;
    const struct {
        double position, gate, want;
    } plays[] = {{nd, 1.0, 0.0},         {-0.0001, 1.0, 0.0}, {3.0, 0.999, 0.0}, {3.0, 2.0, 0.0},
                 {3.0, 1.0, 4.0},        {0.0, 1.0, 3.0},  // six-point reads at 2 from below 2
                 {nd - 0.5, 1.0, 0.0}};
    for (const auto& p : plays) {
        const double got = run(*m, {{0, p.position, p.gate, 0, 0, 0}})[0];
        if (p.position == nd - 0.5) {
            std::vector<double> copy(n + BasicAudioBuffer::guard);
            for (uint32_t i = 0; i < copy.size(); ++i) copy[i] = m->element(i);
            EXPECT_EQ(got, interpolate(5, copy.data(), p.position)) << "reads the guard copies";
        } else {
            EXPECT_EQ(got, p.want) << p.position << " gate " << p.gate;
        }
    }
    // Record positions: -0.5 writes index 0, n writes nothing, 7 writes no guard copy.
    run(*m, {{-5.0, 0, 0, 1.0, -0.5, 0}, {-6.0, 0, 0, 1.0, nd, 0}, {-7.0, 0, 0, 1.0, 7.0, 0}});
    EXPECT_EQ(m->element(0), -5.0);
    EXPECT_EQ(m->element(n), -5.0);
    EXPECT_EQ(m->element(7), -7.0);
    // The read comes before the write of the same sample.
    EXPECT_EQ(run(*m, {{99.0, 10.0, 1.0, 1.0, 10.0, 0}})[0], 11.0);
    EXPECT_EQ(m->element(10), 99.0);
    EXPECT_EQ(m->out(1, 64)[0], nd);
}

TEST(BasicAudioBufferTest, ClearingAndResizing) {
    Bench bench(44100, 64);
    auto m = bench.make<BasicAudioBuffer>();
    harness::change(*m, BasicAudioBuffer::idSize, 2.0);
    m->onNonGuiIdle();
    const uint32_t n = m->length();
    fill(*m, n);
    // Idle-side clearing: silent from the next sample, recording goes on, then all zero.
    const std::vector<double> out = run(*m, {{0, 5.0, 1.0, 0, 0, 1.0}, {0, 5.0, 1.0, 0, 0, 0}, {42.0, 0, 0, 1.0, 3.0, 0}});
    EXPECT_EQ(out[0], 6.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(m->element(3), 42.0);
    m->onNonGuiIdle();
    for (uint32_t i = 0; i < n + BasicAudioBuffer::guard; ++i) ASSERT_EQ(m->element(i), 0.0) << i;

    // Immediate clearing happens inside the block.
    fill(*m, n);
    harness::change(*m, BasicAudioBuffer::idImmediateClear, 1.0);
    const std::vector<double> now = run(*m, {{0, 5.0, 1.0, 0, 0, 1.0}, {0, 5.0, 1.0, 0, 0, 0}});
    EXPECT_EQ(now[0], 6.0);
    EXPECT_EQ(now[1], 0.0);

    // Shrinking keeps the first samples; growing past the largest size so far (5000 ms at the
    // set-up) loses them.
    fill(*m, n);
    harness::change(*m, BasicAudioBuffer::idSize, 1.0);
    m->onNonGuiIdle();
    EXPECT_EQ(m->length(), 44u);
    harness::change(*m, BasicAudioBuffer::idSize, 2.0);
    m->onNonGuiIdle();
    EXPECT_EQ(m->length(), n);
    EXPECT_EQ(m->element(60), 61.0);
    harness::change(*m, BasicAudioBuffer::idSize, 5000.0);
    m->onNonGuiIdle();
    EXPECT_EQ(m->element(60), 61.0);
    harness::change(*m, BasicAudioBuffer::idSize, 6000.0);
    m->onNonGuiIdle();
    EXPECT_EQ(m->length(), 264600u);
    EXPECT_EQ(m->element(60), 0.0);
    // A size beyond the range (unclamped automation) returns to the size allocated.
    harness::change(*m, BasicAudioBuffer::idSize, 1.0);
    m->onNonGuiIdle();
    harness::edit(*m, BasicAudioBuffer::idSize, 1e9);
    m->onNonGuiIdle();
    EXPECT_EQ(harness::valueOf(*m, BasicAudioBuffer::idSize), 6000.0);
    m->onNonGuiIdle();
    EXPECT_EQ(m->length(), 264600u);
}

}  // namespace
}  // namespace quorel::test
