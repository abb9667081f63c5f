#include "media/AudioDataProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// A provider over plain vectors, one per channel; a channel may be made to have no data.
class VectorProvider : public AudioDataProvider {
public:
    explicit VectorProvider(std::vector<std::vector<double>> data) : channels(std::move(data)) {}
    uint32_t getNumFrames() override { return channels.empty() ? 0 : static_cast<uint32_t>(channels[0].size()); }
    uint32_t getNumChannels() override { return static_cast<uint32_t>(channels.size()); }
    const double* getChannelData(uint32_t c) override {
        return c < channels.size() && !missing ? channels[c].data() : nullptr;
    }
    std::vector<std::vector<double>> channels;
    bool missing = false;
};

struct Listener : AudioDataProviderListener {
    std::vector<uint32_t>* order = nullptr;
    uint32_t tag = 0;
    std::vector<uint32_t> kinds;
    void onAudioDataEvent(const AudioDataEvent& event) override {
        kinds.push_back(event.kind);
        if (order != nullptr) order->push_back(tag);
    }
};

std::vector<double> linear(size_t frames, double from, double to) {
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = from + (to - from) * static_cast<double>(i) / (frames - 1);
    return out;
}

TEST(PeaksModel, BlocksAndRemainderAroundMultiplesOf32) {
    struct Case {
        uint32_t frames, blocks, remainder;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{31, 0, 31}, Case{32, 1, 0}, Case{33, 1, 1}, Case{63, 1, 31},
                          Case{64, 2, 0}, Case{100, 3, 4}, Case{44100, 1378, 4}}) {
        std::vector<double> samples(c.frames, 0.1);
        auto model = buildPeaksModel(samples.data(), c.frames);
        EXPECT_EQ(model->numBlocks, c.blocks) << c.frames;
        EXPECT_EQ(model->remainderFrames, c.remainder) << c.frames;
        EXPECT_EQ(model->numFrames, c.frames);
        EXPECT_EQ(model->blockSize, 32u);
        // The dimensions no longer fit one frame more or less (unless the count of blocks and the
        // remainder stay the same, which they cannot).
        EXPECT_FALSE(computeMinMaxPeaks(*model, samples.data(), c.frames + 1));
        EXPECT_TRUE(computeMinMaxPeaks(*model, samples.data(), c.frames));
    }
}

TEST(PeaksModel, PairsKeepTheOrderInTimeAndClampToFullScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> block;
        int first, second;
    };
    std::vector<double> spike(32, 0.0);
    spike[5] = 3.0;
    spike[9] = -2.0;
    // Not-a-number never replaces an extreme: the block keeps the starting values, limited.
    std::vector<double> notANumber(32, nan);
    // The first occurrence of an extreme counts: the maximum at 2 (again at 30) before the
    // minimum at 15; and a minimum at 3 before a maximum at 7.
    std::vector<double> repeated(32, 0.0), minimumFirst(32, 0.0);
    repeated[2] = repeated[30] = 0.5;
    repeated[15] = -0.25;
    minimumFirst[3] = -0.5;
    minimumFirst[7] = 0.75;
    for (const Case& c : {Case{"fall", linear(32, 0.5, -0.5), 64, -63}, Case{"rise", linear(32, -0.5, 0.5), -63, 64},
                          Case{"constant", std::vector<double>(32, 0.25), 32, 32},
                          Case{"beyond full scale", spike, 127, -127}, Case{"not a number", notANumber, -127, 127},
                          Case{"repeated maximum", repeated, 64, -32}, Case{"minimum first", minimumFirst, -63, 95}}) {
        auto model = buildPeaksModel(c.block.data(), 32);
        EXPECT_EQ(model->pairs[0], c.first) << c.name;
        EXPECT_EQ(model->pairs[1], c.second) << c.name;
    }
    // Every position of either extreme, with a not-a-number beside them and infinities as
    // extremes: the order and values hold wherever in the block they fall.
    for (int high = 0; high < 32; ++high) {
        for (int low = 0; low < 32; ++low) {
            if (high == low) continue;
            std::vector<double> block(64, 0.1);
            block[high] = 0.9;
            block[low] = -0.7;
            block[32 + high] = std::numeric_limits<double>::infinity();
            block[32 + low] = -std::numeric_limits<double>::infinity();
            const int other = (high + low + 1) % 32;
            if (other != high && other != low) block[other] = block[32 + other] = nan;
            auto model = buildPeaksModel(block.data(), 64);
            const bool maximumFirst = high < low;
            EXPECT_EQ(model->pairs[0], maximumFirst ? 114 : -89) << high << " " << low;
            EXPECT_EQ(model->pairs[1], maximumFirst ? -89 : 114) << high << " " << low;
            EXPECT_EQ(model->pairs[2], maximumFirst ? 127 : -127) << high << " " << low;
            EXPECT_EQ(model->pairs[3], maximumFirst ? -127 : 127) << high << " " << low;
        }
    }
    // The remainder after the last block is not looked at.
    std::vector<double> tail(40, 0.0);
    tail[35] = 1.0;
    auto model = buildPeaksModel(tail.data(), 40);
    EXPECT_EQ(model->pairs[0], 0);
    EXPECT_EQ(model->pairs[1], 0);
}

TEST(AudioDataProvider, HoldersShareOneModelAndRebuildAfterTheDataGrows) {
    VectorProvider provider({std::vector<double>(100, 0.5)});
    const PeaksModel* first = provider.getPeaksModel(0);
    const PeaksModel* second = provider.getPeaksModel(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(provider.scanCount(), 1u);
    EXPECT_EQ(provider.holdCount(0), 2);
    // The data grows: both release on kind 0 and acquire again on kind 1.
    provider.channels[0].assign(200, -0.5);
    provider.releasePeaksModel(0);
    provider.releasePeaksModel(0);
    const PeaksModel* rebuilt = provider.getPeaksModel(0);
    EXPECT_EQ(rebuilt->numBlocks, 6u);
    EXPECT_EQ(rebuilt->remainderFrames, 8u);
    EXPECT_EQ(rebuilt->pairs[0], -63);
    EXPECT_EQ(provider.getPeaksModel(0), rebuilt);
    EXPECT_EQ(provider.scanCount(), 2u);
    // A model still held while the data changed is handed out unchanged.
    provider.channels[0].assign(200, 0.25);
    EXPECT_EQ(provider.getPeaksModel(0)->pairs[0], -63);
    EXPECT_EQ(provider.scanCount(), 2u);
    EXPECT_EQ(provider.holdCount(0), 3);
}

TEST(AudioDataProvider, SlipsAreLoggedAndTolerated) {
    test::LogCapture log;
    VectorProvider provider({std::vector<double>(64, 0.5)});
    provider.releasePeaksModel(3);
    ASSERT_NE(provider.getPeaksModel(0), nullptr);
    provider.releasePeaksModel(0);
    provider.releasePeaksModel(0);
    EXPECT_EQ(provider.holdCount(0), 0);
    // The next acquisition refreshes the unheld model from the data.
    provider.channels[0].assign(64, -1.0);
    EXPECT_EQ(provider.getPeaksModel(0)->pairs[0], -127);
    EXPECT_EQ(provider.scanCount(), 2u);
    provider.missing = true;
    EXPECT_EQ(provider.getPeaksModel(1), nullptr);
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "AudioDataProvider::releasePeaksModel - invalid channel request: 3");
    EXPECT_EQ(errors[1], "AudioDataProvider::releasePeaksModel - ref count is below 0?!?");
    EXPECT_EQ(errors[2], "AudioDataProvider::getPeaksModel - no data for channel: 1");
}

TEST(AudioDataProvider, AProviderThatShrinksGrowsOrLosesItsDataBetweenEventsNeverHandsOutAStaleSize) {
    VectorProvider provider({std::vector<double>(320, 0.5)});
    for (uint32_t frames : {96u, 97u, 31u, 1000u, 0u, 320u}) {
        provider.channels[0].assign(frames, 0.5);
        const PeaksModel* model = provider.getPeaksModel(0);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->numFrames, frames);
        EXPECT_EQ(model->numBlocks, frames / 32);
        if (model->numBlocks > 0) {
            EXPECT_EQ(model->pairs[2 * model->numBlocks - 1], 64);
        }
        provider.releasePeaksModel(0);
    }
    // The data went away while the model was cached: a model without pairs, not stale ones.
    provider.missing = true;
    const PeaksModel* empty = provider.getPeaksModel(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->numBlocks, 0u);
    provider.releasePeaksModel(0);
}

TEST(AudioDataProvider, EventsGoInRegistrationOrderAndDestructionTellsEveryListener) {
    std::vector<uint32_t> order;
    Listener a, b, c;
    a.order = b.order = c.order = &order;
    a.tag = 1, b.tag = 2, c.tag = 3;
    {
        VectorProvider provider({std::vector<double>(64, 0.0)});
        provider.addListener(&a);
        provider.addListener(nullptr);
        provider.addListener(&b);
        provider.addListener(&c);
        provider.removeListener(&b);
        provider.removeListener(&b);
        provider.notifyChanged();
        EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 1, 3}));
        EXPECT_EQ(a.kinds, (std::vector<uint32_t>{0, 1}));
        order.clear();
        provider.getPeaksModel(0);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(a.kinds.back(), AudioDataProviderListener::gone);
    EXPECT_TRUE(b.kinds.empty());
}

}  // namespace
}  // namespace quorel
