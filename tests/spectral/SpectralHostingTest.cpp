// Where the spectral modules find their transform: the engine instance's, made anew at every
// DSP change, or the own transform of a group that runs at its own rate.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/DorvelGroup.h"
#include "engine/DSPAdapter.h"
#include "modules/spectral/FFT.h"
#include "modules/spectral/iFFT.h"
#include "platform/fft/FFTReal.h"
#include "registry/Factory.h"
#include "tests/core/GroupTestSupport.h"
#include "tests/engine/InstanceTestSupport.h"

namespace quorel {
namespace {

class SpectralInstanceTest : public test::InstanceFixture {};

TEST_F(SpectralInstanceTest, ModulesOfTheInstanceUseItsTransformThroughEveryChange) {
    DorvelInstance& instance = makeInstance(256);
    auto* fft = static_cast<FFT*>(Factory::instance()->newInstance(&instance, "com.quorel.FFT", ""));
    ASSERT_NE(fft, nullptr);
    ASSERT_TRUE(fft->init(&instance, instance.getDSPInfo()));
    instance.getRootGroup()->addDorvel(fft);
    EXPECT_TRUE(fft->isReady());
    for (int32_t size : {2048, 256, 32}) {
        instance.resetStaticDSP(44100, 32, size, 4, 0);
        EXPECT_EQ(fft->getDSPInfo(), instance.getDSPInfo());
        EXPECT_TRUE(fft->isReady()) << size;
        EXPECT_EQ(instance.getFFT()->getLength(), static_cast<uint32_t>(size));
    }
}

class SpectralGroupRateTest : public test::GroupFixture {};

// FFT and inverse FFT inside a group at twice the rate: the group's settings carry a transform
// of their own, which is all the modules can find here (the context is no engine instance).
TEST_F(SpectralGroupRateTest, AGroupAtItsOwnRateHasItsOwnTransform) {
    DSPInfo& outer = settings;  // 44100 Hz, blocks of 64
    auto* inner = new DorvelGroup(nullptr);
    inner->init(&context, &outer);
    inner->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* fft = new FFT();
    auto* ifft = new iFFT();
    for (Dorvel* module : {static_cast<Dorvel*>(fft), static_cast<Dorvel*>(ifft)}) {
        module->setContext(&context);
        ASSERT_TRUE(module->init(&context, &outer));
        inner->addDorvel(module);
    }
    EXPECT_FALSE(fft->isReady()) << "no instance and no transform of the settings' own";
    const std::string g = inner->getUID();
    ASSERT_TRUE(inner->linkDorvels(LinkInfo{g, 0, fft->getUID(), 0}, true));
    ASSERT_TRUE(inner->linkDorvels(LinkInfo{fft->getUID(), 0, ifft->getUID(), 0}, true));
    ASSERT_TRUE(inner->linkDorvels(LinkInfo{fft->getUID(), 1, ifft->getUID(), 1}, true));
    ASSERT_TRUE(inner->linkDorvels(LinkInfo{ifft->getUID(), 0, g, 0}, true));

    auto innerSettings = std::make_unique<DSPInfo>(88200, 128, 512, 2, 0, true);
    DSPAdapter adapter(&context, inner, innerSettings.get(), 1, 2.0);
    ASSERT_TRUE(adapter.init(&context, &outer));
    const DSPInfo* groupSettings = adapter.getInnerInfo();
    ASSERT_NE(groupSettings, nullptr);
    ASSERT_NE(groupSettings->fft, nullptr);
    EXPECT_EQ(fft->getDSPInfo(), groupSettings);
    EXPECT_TRUE(fft->isReady());
    EXPECT_TRUE(ifft->isReady());

    test::TestModule& source = module({.sampleOut = 1});
    int64_t n = 0;
    source.onProcess = [&n](test::TestModule& m) {
        for (uint32_t i = 0; i < m.blockSize(); ++i, ++n) m.out(0)[i] = 0.25 * std::sin(2.0 * 3.141592653589793 * 1000.0 * n / 44100.0);
    };
    test::link(source, 0, adapter, 0);
    double peak = 0.0;
    for (int64_t block = 0; block < 160; ++block) {
        const double* out = nullptr;
        adapter.getSampleOutput(adapter.getPort(portOutput, 0), block * 64, out);
        ASSERT_NE(out, nullptr);
        if (block >= 80)
            for (uint32_t i = 0; i < 64; ++i) peak = std::max(peak, std::fabs(out[i]));
    }
    // Hanning analysis halves the centre bin and puts a quarter into each neighbour; the bins
    // resynthesise in phase at the sine's frequency: about twice the input's level.
    EXPECT_GT(peak, 0.4);
    EXPECT_LT(peak, 0.6);
}

}  // namespace
}  // namespace quorel
