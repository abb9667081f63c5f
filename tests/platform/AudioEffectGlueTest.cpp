// The plug-in side of the VST 2.4 interface: how host opcodes reach the effect's operations,
// and that no exception unwinds into the host.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/vst2/AudioEffectX.h"

namespace {

// Drives an effect as a host would, through the dispatcher and function pointers of its AEffect,
// and checks what comes out on the plug-in side. The overrides of the effect write their arguments
// into a Calls object owned by the test, so the results stay readable after effClose has destroyed
// the effect. One test sends opcodes and compares the recorded arguments and answers; the other
// calls overrides that throw and reads the operation and message that reportException noted.
struct Calls {
    int resumes = 0, suspends = 0, destroyed = 0;
    bool chunkWasPreset = false;
    VstSpeakerArrangement* arrangementIn = nullptr;
    VstSpeakerArrangement* arrangementOut = nullptr;
    std::string reported;
    float rate = 0.0f;
    VstInt32 block = 0;
};

// Holds the test's Calls by reference, and even the destructor writes to it, so the Calls object
// must be declared first and outlive the effect.
class RecordingEffect : public AudioEffectX {
public:
    explicit RecordingEffect(Calls& calls) : AudioEffectX(nullptr, 0, 4), calls(calls) {}
    ~RecordingEffect() override { ++calls.destroyed; }

    void processReplacing(float**, float**, VstInt32) override { throw std::runtime_error("boom"); }
    // An int carries no message, unlike the runtime_error above, so this takes the path where
    // reportException gets a null text and records "?".
    void processDoubleReplacing(double**, double**, VstInt32) override { throw 42; }
    float getParameter(VstInt32) override { throw std::runtime_error("no value"); }
    void resume() override { ++calls.resumes; }
    void suspend() override { ++calls.suspends; }
    void setSampleRate(float r) override { calls.rate = r; }
    void setBlockSize(VstInt32 b) override { calls.block = b; }
    VstInt32 getChunk(void** data, bool isPreset) override {
        calls.chunkWasPreset = isPreset;
        *data = nullptr;
        // A size other than 0, so that the 0 expected for a null data pointer cannot have come
        // from here.
        return 7;
    }
    bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
        calls.arrangementIn = in;
        calls.arrangementOut = out;
        return true;
    }
    VstInt32 canDo(const char* text) override {
        // The one question that fails; any other text gets 1, which keeps the 0 for a null
        // question distinguishable from an answer given here.
        if (std::string(text) == "throw") throw std::logic_error("bad question");
        return 1;
    }
    bool keysRequired() override { return true; }
    void reportException(const char* operation, const char* what) override {
        calls.reported = std::string(operation) + ":" + (what ? what : "?");
    }

private:
    Calls& calls;
};

VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

TEST(AudioEffectGlueTest, OpcodesReachTheirOperations) {
    Calls calls;
    // No pointer to the effect is kept for deletion: effClose destroys it, and e must not be used
    // afterwards.
    AEffect* e = (new RecordingEffect(calls))->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(AudioEffect::fromEffect(e)->getAeffect(), e);

    dispatch(e, effMainsChanged, 0, 1);
    dispatch(e, effMainsChanged, 0, 0);
    EXPECT_EQ(calls.resumes, 1);
    EXPECT_EQ(calls.suspends, 1);

    // One opcode carries two settings: the block size travels in value and the rate in opt.
    dispatch(e, effSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f);
    EXPECT_EQ(calls.block, 256);
    EXPECT_EQ(calls.rate, 48000.0f);

    void* data = nullptr;
    EXPECT_EQ(dispatch(e, effGetChunk, 1, 0, &data), 7);
    EXPECT_TRUE(calls.chunkWasPreset);
    EXPECT_EQ(dispatch(e, effGetChunk, 0, 0, &data), 7);
    EXPECT_FALSE(calls.chunkWasPreset);
    EXPECT_EQ(dispatch(e, effGetChunk, 0, 0, nullptr), 0) << "no place for the pointer";

    VstSpeakerArrangement in{}, out{};
    EXPECT_EQ(dispatch(e, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
    EXPECT_EQ(calls.arrangementIn, &in) << "the input arrangement travels in value";
    EXPECT_EQ(calls.arrangementOut, &out);

    EXPECT_EQ(dispatch(e, effKeysRequired), 0) << "the old opcode's answer is inverted";
    EXPECT_EQ(dispatch(e, effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(e, effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(e, effIdentify), fourCharCode('N', 'v', 'E', 'f'));

    EXPECT_EQ(dispatch(e, effClose), 1);
    EXPECT_EQ(calls.destroyed, 1);
}

TEST(AudioEffectGlueTest, ExceptionsStopAtTheBoundary) {
    Calls calls;
    AEffect* e = (new RecordingEffect(calls))->getAeffect();
    // A null channel is enough, because the override throws before it touches any buffer.
    float* channels[1] = {nullptr};
    EXPECT_NO_THROW(e->processReplacing(e, channels, channels, 16));
    EXPECT_EQ(calls.reported, "processReplacing:boom");
    double* doubles[1] = {nullptr};
    EXPECT_NO_THROW(e->processDoubleReplacing(e, doubles, doubles, 16));
    EXPECT_EQ(calls.reported, "processDoubleReplacing:?");
    // After an exception the host still needs a number, and gets 0. The record holds just the
    // latest report, so it is checked after each call.
    EXPECT_EQ(e->getParameter(e, 0), 0.0f);
    EXPECT_EQ(calls.reported, "getParameter:no value");
    EXPECT_EQ(dispatch(e, effCanDo, 0, 0, const_cast<char*>("throw")), 0);
    EXPECT_EQ(calls.reported, "dispatcher:bad question");
    dispatch(e, effClose);
    EXPECT_EQ(calls.destroyed, 1);
}

}  // namespace
