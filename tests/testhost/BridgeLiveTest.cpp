// The bridge at the live level: the host's audio thread (at SCHED_FIFO where the system allows it,
// as JACK and ALSA hosts run it) is never held past a block's period, also while the plug-in's
// process is stopped: such a block is silence, and once the process runs again every block carries
// its own answer, never the late answer to an earlier one. The real stereo effect build, bridged
// (ctest runs these as Bridged.*), playing the pass-through patch paced as a live host plays.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/testhost/BridgeChildren.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
using Clock = std::chrono::steady_clock;

struct LiveCase {
    const char* name;
    int32_t frames;
    double sampleRate;  // a low one makes a long period of a block the patch runs without latency
    // Over the block's period, what a loaded machine may add to a call: generous, yet less than
    // a wait of two periods (and at least 10 ms) would add.
    double slackMs;
    bool needsRealTime;  // the slack holds only for a thread the scheduler does not put off
};
void PrintTo(const LiveCase& live, std::ostream* out) { *out << live.name; }

enum class Answer { own, silence, other };

struct Played {
    double ms = 0.0;
    Answer answer = Answer::other;
};

class BridgeLive : public ::testing::TestWithParam<LiveCase> {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_BRIDGE();
        ASSERT_NO_FATAL_FAILURE(loadBridgedEffect(host, child));
        std::string error;
        const int32_t frames = GetParam().frames;
        host.maxBlockSize = frames;
        host.sampleRate = GetParam().sampleRate;
        host.processLevel = kVstProcessLevelRealtime;
        host.resume(false);
        ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
        ASSERT_EQ(host.latency(), 0);
        in.resize(2, frames);
        out.resize(2, frames);
        period = std::chrono::duration<double, std::milli>(1000.0 * frames / host.sampleRate);
    }

    // Block `number` at its time by the audio's pace: its input is a level of its own, the output
    // starts out as no answer could leave it.
    Played play(int64_t number) {
        std::this_thread::sleep_until(due);
        due += std::chrono::duration_cast<Clock::duration>(period);
        const float level = static_cast<float>(1 + number % 4000) / 4096.0f;
        for (int32_t c = 0; c < 2; ++c) {
            std::fill(in.channel(c), in.channel(c) + in.frames(), level);
            std::fill(out.channel(c), out.channel(c) + out.frames(), -1.0f);
        }
        const auto called = Clock::now();
        host.processFloat(in.pointers(), out.pointers(), in.frames());
        Played played;
        played.ms = std::chrono::duration<double, std::milli>(Clock::now() - called).count();
        const auto all = [&](float value) {
            for (int32_t c = 0; c < 2; ++c)
                if (!std::all_of(out.channel(c), out.channel(c) + out.frames(), [&](float s) { return s == value; })) return false;
            return true;
        };
        played.answer = all(level) ? Answer::own : all(0.0f) ? Answer::silence : Answer::other;
        return played;
    }

    TestHost host;
    pid_t child = -1;
    ChannelBuffers<float> in, out;
    std::chrono::duration<double, std::milli> period{};
    Clock::time_point due;
};

TEST_P(BridgeLive, AStoppedChildCostsSilenceWithinTheBlocksPeriodAndThenEachBlockHasItsOwnAnswer) {
    const LiveCase& live = GetParam();
    // Longer than the time a late block is waited for (100 ms, or two blocks' time).
    const auto stopped = std::max(std::chrono::duration<double, std::milli>(150.0), 4 * period);
    constexpr int64_t kept = 8;  // blocks of the child's own after it answers again
    std::vector<Played> before, during, after;
    int refused = 0;
    bool stoppedInTime = true;
    std::chrono::duration<double, std::milli> stopTook{};
    std::thread audio([&] {
        sched_param wanted{};
        wanted.sched_priority = 10;
        refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
        if (refused != 0 && live.needsRealTime) return;
        due = Clock::now();
        int64_t number = 0;
        for (int i = 0; i < 20; ++i) before.push_back(play(number++));
        ::kill(child, SIGSTOP);
        const auto stopAt = Clock::now();
        while (processState(child) != 'T' && Clock::now() - stopAt < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stoppedInTime = processState(child) == 'T';
        stopTook = Clock::now() - stopAt;
        due = Clock::now();
        for (const auto from = due; Clock::now() - from < stopped;) during.push_back(play(number++));
        ::kill(child, SIGCONT);
        const auto resumed = Clock::now();
        int64_t own = 0;
        while (own < kept && Clock::now() - resumed < std::chrono::seconds(2)) {
            after.push_back(play(number++));
            if (after.back().answer == Answer::own || own > 0) ++own;
        }
    });
    audio.join();
    if (refused != 0 && live.needsRealTime)
        GTEST_SKIP() << "the system refuses a real-time priority (" << std::strerror(refused)
                     << "), and at the normal priority a loaded machine may put off a call by more than the slack";
    ASSERT_TRUE(stoppedInTime) << "the child did not stop";

    const double limit = period.count() + live.slackMs;
    const auto longest = [](const std::vector<Played>& blocks) {
        double most = 0.0;
        for (const Played& p : blocks) most = std::max(most, p.ms);
        return most;
    };
    const auto count = [](const std::vector<Played>& blocks, Answer answer) {
        return std::count_if(blocks.begin(), blocks.end(), [&](const Played& p) { return p.answer == answer; });
    };
    // A block the child answers late is silence by design, and a loaded machine (or an instrumented
    // build) may make one late now and then: how many are lost is the benchmark's measure. What
    // must hold is that the child answers, and that no block ever carries another block's answer.
    EXPECT_GE(count(before, Answer::own), static_cast<long>(before.size()) / 2) << "the patch passes its input before the stop";
    EXPECT_EQ(count(before, Answer::other), 0) << "a block got another block's answer before the stop";
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(count(during, Answer::silence), static_cast<long>(during.size())) << "a block the stopped child could not answer is silence";
    EXPECT_LE(longest(during), limit) << "a call was held past its period (" << period.count() << " ms) while the child was stopped";
    EXPECT_LE(longest(after), limit) << "a call was held past its period (" << period.count() << " ms) after the child resumed";
    EXPECT_EQ(count(after, Answer::other), 0) << "a block got another block's answer";
    // Once it answers again, it answers the blocks after it.
    const auto first = std::find_if(after.begin(), after.end(), [](const Played& p) { return p.answer == Answer::own; });
    ASSERT_NE(first, after.end()) << "the child did not answer within 2 s of resuming";
    EXPECT_GE(std::count_if(first, after.end(), [](const Played& p) { return p.answer == Answer::own; }), kept / 2)
        << "blocks lost after the child answered again";
}

// The child's audio thread that watches for the blocks, kept from its CPU by a thread of a higher
// real-time priority there (as a loaded machine keeps a thread off its CPU for milliseconds now
// and then): the child's second audio thread, which the stand-in calls for a block not taken on
// soon after its post, answers the blocks meanwhile.
class BridgeLiveStandBy : public BridgeLive {};

TEST_P(BridgeLiveStandBy, BlocksTheWatchingThreadCannotTakeOnAreAnsweredByTheSecond) {
    const LiveCase& live = GetParam();
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one CPU: nothing to keep the watching thread from";
    pid_t watching = -1;
    for (const auto& [tid, name] : processThreads(child))
        if (name == "dorvel-audio") watching = tid;
    ASSERT_GT(watching, 0) << "the child's audio thread is not there";
    const auto keepOn = [](pid_t thread, int cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int each = 0; each < CPU_SETSIZE; ++each)
            if (cpu < 0 || each == cpu) CPU_SET(each, &set);
        return ::sched_setaffinity(thread, sizeof(set), &set) == 0;
    };

    std::vector<Played> kept;
    int refused = 0;
    std::atomic<bool> hogging{false}, done{false};
    std::thread audio([&] {
        sched_param wanted{};
        wanted.sched_priority = 10;
        refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
        if (refused != 0) return;
        due = Clock::now();
        int64_t number = 0;
        for (int i = 0; i < 20; ++i) play(number++);  // the child's threads take on the priority
        const int cpu = (::sched_getcpu() + 1) % static_cast<int>(std::thread::hardware_concurrency());
        keepOn(watching, cpu);
        std::thread hog([&] {
            keepOn(0, cpu);
            sched_param higher{};
            higher.sched_priority = 11;
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &higher) != 0) return;
            hogging = true;
            for (const auto until = Clock::now() + std::chrono::seconds(2); !done && Clock::now() < until;) {
            }
        });
        for (const auto until = Clock::now() + std::chrono::seconds(1); !hogging && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        due = Clock::now();
        // Short: the loop keeps the normal tasks of other processes from that CPU too.
        const auto held = std::chrono::duration<double, std::milli>(100.0);
        for (const auto from = due; hogging && Clock::now() - from < held;)
            kept.push_back(play(number++));
        done = true;
        hog.join();
        keepOn(watching, -1);
    });
    audio.join();
    if (refused != 0) GTEST_SKIP() << "the system refuses a real-time priority (" << std::strerror(refused) << ")";
    if (!hogging) GTEST_SKIP() << "the system refuses a real-time priority above the host's (SCHED_FIFO 11)";
    ASSERT_FALSE(kept.empty());

    const auto own = std::count_if(kept.begin(), kept.end(), [](const Played& p) { return p.answer == Answer::own; });
    const auto other = std::count_if(kept.begin(), kept.end(), [](const Played& p) { return p.answer == Answer::other; });
    double longest = 0.0;
    for (const Played& p : kept) longest = std::max(longest, p.ms);
    // A loaded machine may make one late now and then (silence); none may carry another's answer.
    EXPECT_GE(own, static_cast<long>(kept.size()) * 9 / 10) << "of " << kept.size() << " blocks";
    EXPECT_EQ(other, 0) << "a block got another block's answer";
    EXPECT_LE(longest, period.count() + live.slackMs) << "a call was held past its period";
}

INSTANTIATE_TEST_SUITE_P(BridgeLiveBlocks, BridgeLive,
                         ::testing::Values(LiveCase{"Of64", 64, 44100.0, 5.0, true}, LiveCase{"Of512At8kHz", 512, 8000.0, 40.0, false}),
                         [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

// One case: the second thread serves the same way whatever the block's length.
INSTANTIATE_TEST_SUITE_P(BridgeLiveBlocks, BridgeLiveStandBy, ::testing::Values(LiveCase{"Of64", 64, 44100.0, 5.0, true}),
                         [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

}  // namespace
