/*
 * Checks that Constant outputs one number, either typed in or chosen from a list of named
 * constants, and that the module's name follows the choice. Form 0 fills an audio block or a
 * single value, and form 1 sends an event when there is something new to send. Parameter edits,
 * OSC commands, new DSP settings and media pool callbacks can each change the number, and the
 * tests follow each route to getValue(), the "Value" parameter or the output. The last test
 * compares the lane kernel, which handles many modules in one call, with separate process() calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "engine/MediaPoolInterface.h"
#include "modules/control/Constant.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

class ConstantTest : public ::testing::Test {
protected:
    // Everything the module outputs agrees: block, one-sample step, "Value", and the discrete
    // form's event when the number changed.
    template <class A, class D>
    void expectOutputs(A& audio, D& events, double expected, bool changed) {
        audio.process();
        EXPECT_EQ(audio.out(0, blockLength), std::vector<double>(blockLength, expected));
        audio.processDiscrete();
        EXPECT_EQ(audio.outValue(0), expected);
        EXPECT_EQ(valueOf(audio, Constant::idValue), expected);
        events.runEvents();
        // ASSERT leaves only this helper, not the calling test, so a loop that calls it goes on
        // with its next row. It also protects the index below.
        ASSERT_EQ(events.eventsOut(0).size(), changed ? 1u : 0u);
        if (!changed) return;
        EXPECT_EQ(events.eventsOut(0)[0].value, expected);
        EXPECT_EQ(events.eventsOut(0)[0].sampleOffset, 0u);
    }
    Bench bench;
};

struct TypeCase {
    int32_t type;
    double value;  // under 44100 Hz, blocks of 64, FFT size 512, overlap 2, an empty pool
    // The name the module takes, which can differ from the text in the choice list: type 9 renames
    // it to "2Pi" while the list reads "2*Pi".
    const char* name;
};

// The rows run in order on the same two modules, so the order matters. The last row expects 2
// because the row before it left the overlap there, and types 15 and 16 send no event because the
// number is already 0.
const TypeCase typeCases[] = {
    {1, 44100, "Sample Rate"},
    {2, 1.0 / 44100, "1/Sample Rate"},
    {3, 22050, "Nyquist"},
    {4, 64, "Buffer Size"},
    {5, 1.0 / 64, "1/Buffer Size"},
    {6, 3.141592653589793, "Pi"},
    {7, 1.5707963267948966, "Pi/2"},
    {8, 0.7853981633974483, "Pi/4"},
    {9, 6.283185307179586, "2Pi"},
    {10, 1.0594630943592953, "12th root of 2"},
    {11, 0.9438743126816934, "1/12th root of 2"},
    {12, 2.718281828459045, "e"},
    {13, 256, "FFT Delay"},
    {14, 0, "Mediapool audio files"},
    {15, 0, "Mediapool MIDI files"},
    {16, 0, "Mediapool PVOC files"},
    {17, 512, "FFT Size"},
    {18, 2, "FFT Overlap"},
    // Back to "Value": the last named constant stays as the number.
    {0, 2, "2.0"},
};

TEST_F(ConstantTest, EachTypeOutputsItsNumberAndRenamesTheModule) {
    auto audio = bench.make<Constant>(0);
    auto events = bench.make<Constant>(1);
    // The first pull sends an event even though the number is still the default 0.
    expectOutputs(*audio, *events, 0.0, true);
    double previous = 0.0;
    for (const TypeCase& c : typeCases) {
        SCOPED_TRACE(c.name);
        const size_t renames = bench.renames();
        edit(*audio, Constant::idValueType, c.type);
        // Checked before the discrete module is edited, so the one added rename can only come from
        // the audio module.
        EXPECT_EQ(bench.renames(), renames + 1);
        EXPECT_EQ(bench.lastRename(), c.name);
        edit(*events, Constant::idValueType, c.type);
        expectOutputs(*audio, *events, c.value, c.value != previous);
        previous = c.value;
        EXPECT_EQ(audio->getValueType(), c.type);
    }
}

TEST_F(ConstantTest, FFTDelayTable) {
    const uint32_t overlaps[] = {1, 2, 4, 8, 16};
    // Rows are sizes from 512 to 16384, columns the overlaps above. The numbers do not follow one
    // formula: size - size / overlap fits 512 / 4 (512 - 128 = 384) but not 2048 / 2, where 2048
    // is expected and not 1024.
    const int32_t table[][5] = {
        {512, 256, 384, 448, 480},      {1024, 512, 768, 896, 960},     {2048, 2048, 1536, 1792, 1920},
        {4096, 4096, 4096, 3584, 3850}, {8192, 8192, 8192, 8192, 7680}, {16384, 16384, 16384, 16384, 16384},
    };
    for (size_t row = 0; row < 6; ++row)
        for (size_t column = 0; column < 5; ++column)
            EXPECT_EQ(Constant::fftDelay(512u << row, overlaps[column]), table[row][column])
                << (512u << row) << " / " << overlaps[column];
    // Here only the size is unlisted, and on the next line only the overlap, so each zero has a
    // single cause.
    for (uint32_t size : {32u, 64u, 256u, 32768u, 131072u}) EXPECT_EQ(Constant::fftDelay(size, 2), 0) << size;
    for (uint32_t overlap : {0u, 3u, 5u, 6u, 7u, 32u, 64u, 128u}) EXPECT_EQ(Constant::fftDelay(4096, overlap), 0);

    // Declared before the module and so destroyed after it, because init() is given a pointer to
    // it.
    DSPInfo settings(44100, 64, 4096, 16, 0, false);
    // Built without bench.make() so that init() receives these settings and not the bench's.
    auto module = std::make_unique<test::harness::Opened<Constant>>(0);
    module->setContext(&bench.context);
    ASSERT_TRUE(module->init(&bench.context, &settings));
    // Type 13 has to look up the size 4096 and overlap 16 from the settings, which is the fourth
    // row's last column.
    edit(*module, Constant::idValueType, 13);
    EXPECT_EQ(module->getValue(), 3850.0);
}

TEST_F(ConstantTest, ADSPChangeFollowsTheSettingsWithoutRenaming) {
    auto module = bench.make<Constant>(0);
    edit(*module, Constant::idValueType, 1);
    const size_t renames = bench.renames();
    DSPInfo faster(48000, 128, 1024, 4, 0, false);
    // A new sample rate changes the number while the type stays the same, so the name stays too.
    // The block length changes as well, which is why 128 samples are read below.
    module->setDSPInfo(&faster);
    EXPECT_EQ(module->getValue(), 48000.0);
    EXPECT_EQ(valueOf(*module, Constant::idValue), 48000.0);
    module->process();
    EXPECT_EQ(module->out(0, 128), std::vector<double>(128, 48000.0));
    EXPECT_EQ(bench.renames(), renames);

    edit(*module, Constant::idValueType, 6);  // a constant that does not follow the settings
    // Pi must survive a change of settings. This also leaves the module with settings that outlive
    // it, since faster is destroyed before the module.
    module->setDSPInfo(&bench.settings);
    EXPECT_EQ(module->getValue(), 3.141592653589793);
}

TEST_F(ConstantTest, TypedValuesRenameOnlyWhenTheyChangeAndNamedConstantsRefuseEdits) {
    auto module = bench.make<Constant>(0);
    struct Edit {
        double typed;
        const char* name;  // null: no rename
    };
    // Whole numbers are named with one decimal and 0.5 with six. 1e-7 would read as 0.000000 with
    // six decimals, so it gets an exponent. The second 0.5 changes nothing and must not rename.
    const Edit edits[] = {{440, "440.0"}, {0.5, "0.500000"}, {0.5, nullptr}, {1e12, "1000000000000.0"}, {1e-7, "9.9999999999999995e-08"}};
    for (const Edit& e : edits) {
        const size_t renames = bench.renames();
        edit(*module, Constant::idValue, e.typed);
        EXPECT_EQ(module->getValue(), e.typed);
        EXPECT_EQ(bench.renames(), renames + (e.name ? 1 : 0)) << e.typed;
        if (e.name) {
            EXPECT_EQ(bench.lastRename(), e.name);
        }
    }
    edit(*module, Constant::idValueType, 6);
    const size_t renames = bench.renames();
    // While a named constant is chosen, "Value" only displays it: the typed 2 is replaced by Pi
    // again, and no rename follows.
    edit(*module, Constant::idValue, 2.0);
    EXPECT_EQ(valueOf(*module, Constant::idValue), 3.141592653589793);
    EXPECT_EQ(module->getValue(), 3.141592653589793);
    EXPECT_EQ(bench.renames(), renames);
}

TEST_F(ConstantTest, ATypeOutsideTheTableOutputsZeroAndKeepsTheName) {
    auto module = bench.make<Constant>(0);
    // Starts from 7 so that the 0 expected below cannot be just the default number.
    edit(*module, Constant::idValue, 7);
    const size_t renames = bench.renames();
    // The edit has to arrive as 25: cut to the last type, 18, it would output the overlap, 2.
    edit(*module, Constant::idValueType, 25);
    EXPECT_EQ(module->getValue(), 0.0);
    EXPECT_EQ(bench.renames(), renames);
}

TEST_F(ConstantTest, TheAudioFormRewritesTheBlockOnlyWhenItsFirstSampleDiffers) {
    auto module = bench.make<Constant>(0);
    edit(*module, Constant::idValue, 2.5);
    module->process();
    // A mark away from sample 0. The module compares only the first sample, so a steady number
    // leaves the mark, while a rewrite would erase it.
    module->outBlock(0)[5] = -1.0;
    module->process();
    EXPECT_EQ(module->outBlock(0)[5], -1.0);  // steady: one comparison, no rewrite
    module->stop();                           // cleared buffers are refilled
    module->process();
    EXPECT_EQ(module->out(0, blockLength), std::vector<double>(blockLength, 2.5));
    // 0 and -0 compare equal as numbers, but a divisor or a sign downstream tells them apart.
    for (const double value : {0.0, -0.0, 0.0}) {
        edit(*module, Constant::idValue, value);
        module->process();
        // Compares sign bits because EXPECT_EQ treats 0.0 and -0.0 as equal. For the same reason
        // process() cannot decide on a rewrite with a plain == of the two numbers.
        for (const double sample : module->out(0, blockLength)) ASSERT_EQ(std::signbit(sample), std::signbit(value));
    }
}

TEST_F(ConstantTest, TheDiscreteFormSendsOnlyChangesAndAfterStopOrANewCable) {
    auto module = bench.make<Constant>(1);
    // Each call runs one round of events, so calling it twice in a row shows whether an unchanged
    // number stays quiet.
    auto sent = [&] {
        module->runEvents();
        return module->eventsOut(0).size();
    };
    EXPECT_EQ(sent(), 1u);  // the first pull
    EXPECT_EQ(sent(), 0u);
    edit(*module, Constant::idValue, 4);
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(sent(), 0u);
    module->stop();
    module->start();
    // The number is still 4, but stopping makes the module send it again.
    EXPECT_EQ(sent(), 1u);
    module->channelConnectionChanged(portOutput, 0, 0);  // a first cable: nothing to resend
    EXPECT_EQ(sent(), 0u);
    // The same call as the one that triggers a resend below, except for the port kind: changes on
    // the input side are ignored.
    module->channelConnectionChanged(portInput, 0, 1);
    EXPECT_EQ(sent(), 0u);
    // Once the last cable is gone, the unchanged number becomes due again, so a receiver connected
    // later does not have to wait for an edit.
    module->channelConnectionChanged(portOutput, 0, 1);  // the last cable went
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(module->eventsOut(0)[0].value, 4.0);
}

TEST_F(ConstantTest, Commands) {
    auto module = bench.make<Constant>(0);
    std::vector<std::string> names;
    module->getCommands(names);
    // Needed before size() - 2, which would wrap around to a huge index on a shorter list. The
    // module's own two commands come last in the list.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "constant_value_set");
    EXPECT_EQ(names.back(), "constant_type_set");
    std::string help;
    ASSERT_TRUE(module->getCommandHelp("constant_value_set", help));
    EXPECT_EQ(help, "Set the constant value :\n[float|int]");
    ASSERT_TRUE(module->getCommandHelp("constant_type_set", help));
    EXPECT_EQ(help, "Set the constant type :\n[int]");
    EXPECT_FALSE(module->getCommandHelp("comment_set", help));

    const std::string type = "/dorvel/Constant_0/constant_type_set";
    const std::string number = "/dorvel/Constant_0/constant_value_set";
    module->executeCommand(type, {intArgument(6)});
    EXPECT_EQ(module->getValue(), 3.141592653589793);
    EXPECT_EQ(bench.lastRename(), "Pi");
    const size_t renames = bench.renames();
    // 19 and -1 lie just outside the types 0 to 18, and a float or a string is refused even when
    // it reads as 2. Unlike the edit to type 25 above, a refused command leaves the type and the
    // number alone.
    for (const OSCArgument& refused : {intArgument(19), intArgument(-1), floatArgument(2.0f), stringArgument("2")})
        module->executeCommand(type, {refused});
    module->executeCommand(type, {});
    EXPECT_EQ(module->getValueType(), 6);
    module->executeCommand(number, {floatArgument(2.5f)});  // snaps back while Pi is chosen
    EXPECT_EQ(valueOf(*module, Constant::idValue), 3.141592653589793);
    EXPECT_EQ(bench.renames(), renames);

    // Back to type 0, as otherwise the number commands below would snap back to Pi.
    module->executeCommand(type, {intArgument(0)});
    struct ValueCase {
        OSCArgument argument;
        double value;
    };
    // The order matters: the unreadable string has to leave the 1.25 of the row before it. 0.1f is
    // widened to double without rounding, hence the long expected number.
    const ValueCase cases[] = {
        {floatArgument(2.5f), 2.5},
        {floatArgument(0.1f), 0.10000000149011612},
        {intArgument(3), 3.0},
        {stringArgument("1.25"), 1.25},
        {stringArgument("not a number"), 1.25},
    };
    for (const ValueCase& c : cases) {
        module->executeCommand(number, {c.argument});
        EXPECT_EQ(module->getValue(), c.value);
    }
    // The number was 1.25, so this is a real change and renames the module.
    module->executeCommand(number, {floatArgument(2.5f)});
    EXPECT_EQ(bench.lastRename(), "2.500000");
    module->process();
    EXPECT_EQ(module->outBlock(0)[blockLength - 1], 2.5);
}

// A media pool of our own: the pool itself belongs to the media subsystem.
class FakePool : public MediaPoolInterface {
public:
    bool load(const std::string&) override { return false; }
    bool unload(const std::string&) override { return false; }
    void addUser(int32_t kind, MediaPoolUser* user) override {
        auto& list = users[kind];
        // Adding the same user twice keeps one entry, so each file is reported to it once. The
        // pool only borrows the pointers, and users have to remove themselves before they are
        // destroyed.
        if (std::find(list.begin(), list.end(), user) == list.end()) list.push_back(user);
    }
    void removeUser(int32_t kind, MediaPoolUser* user) override { std::erase(users[kind], user); }
    int32_t fileCount(int32_t kind) const override { return counts[kind]; }
    void add(int32_t kind) {
        // The count changes before the users are told, so a user that calls fileCount() from the
        // callback sees the new number. The callback must not add or remove users of this kind, as
        // that would invalidate the loop's iterators.
        ++counts[kind];
        for (MediaPoolUser* user : users[kind]) user->fileAdded("/a/file", "file", kind);
    }
    void remove(int32_t kind) {
        --counts[kind];
        for (MediaPoolUser* user : users[kind]) user->fileRemoved("/a/file", "file", kind);
    }

    std::vector<MediaPoolUser*> users[MediaPoolUser::kindCount];
    // The counts of the three kinds differ, so a mix-up between kinds shows in the checks.
    int32_t counts[MediaPoolUser::kindCount] = {2, 0, 1};
};

// Global because the provider is a plain function without arguments, which leaves it no other way
// to reach the test's pool.
FakePool* fakePool = nullptr;
MediaPoolInterface* provideFakePool() { return fakePool; }

TEST_F(ConstantTest, MediaPoolCountsFollowTheFilesOfTheirKind) {
    FakePool pool;
    fakePool = &pool;
    // Has to be set before the module is made, since the module is already registered with the
    // pool right after bench.make().
    setMediaPoolProvider(provideFakePool);
    {
        auto module = bench.make<Constant>(0);
        // The module registers once for each kind, whatever type is chosen, so its counts stay
        // current before a file type is picked.
        for (const auto& list : pool.users) EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(module->getFileCount(MediaPoolUser::kindAudio), 2);
        EXPECT_EQ(module->getFileCount(MediaPoolUser::kindPhaseVocoder), 1);
        edit(*module, Constant::idValueType, 14);
        EXPECT_EQ(module->getValue(), 2.0);
        const size_t renames = bench.renames();
        pool.add(MediaPoolUser::kindAudio);
        EXPECT_EQ(module->getValue(), 3.0);
        EXPECT_EQ(valueOf(*module, Constant::idValue), 3.0);
        module->process();
        EXPECT_EQ(module->outBlock(0)[0], 3.0);
        pool.remove(MediaPoolUser::kindAudio);
        EXPECT_EQ(module->getValue(), 2.0);
        // The MIDI count rises, but type 14 outputs audio files, so the number stays 2. Type 15
        // shows the new MIDI file further down.
        pool.add(MediaPoolUser::kindMIDI);
        EXPECT_EQ(module->getValue(), 2.0);
        EXPECT_EQ(module->getFileCount(MediaPoolUser::kindMIDI), 1);
        module->fileAdded("/x", "x", 7);  // an unknown kind changes nothing
        EXPECT_EQ(bench.renames(), renames);
        edit(*module, Constant::idValueType, 15);
        EXPECT_EQ(module->getValue(), 1.0);
    }
    // The module was destroyed at the end of the inner block while the pool still existed, and has
    // to have removed itself from each list.
    for (const auto& list : pool.users) EXPECT_TRUE(list.empty());
    // The provider must not outlive the pool, because a module made later would be handed a
    // pointer to a destroyed object.
    setMediaPoolProvider(nullptr);
    fakePool = nullptr;

    auto alone = bench.make<Constant>(0);  // no pool: nothing to count
    edit(*alone, Constant::idValueType, 14);
    EXPECT_EQ(alone->getValue(), 0.0);
}

TEST_F(ConstantTest, FormsPortsParametersAndCapabilities) {
    auto audio = bench.make<Constant>(0);
    auto events = bench.make<Constant>(1);
    EXPECT_EQ(audio->getTypeId(), "com.quorel.Constant");
    EXPECT_EQ(events->getTypeId(), "com.quorel.discrete.Constant");
    EXPECT_EQ(audio->outputs()[0].name, "Sample Output Channel 1");
    EXPECT_EQ(events->outputs()[0].name, "Discrete Output Port 1");
    for (auto* module : {static_cast<Dorvel*>(audio.get()), static_cast<Dorvel*>(events.get())}) {
        EXPECT_EQ(module->getName(), "Constant");
        // Compares the complete flag set. Unlike Clip and Change, the discrete form carries
        // flagValueSignal too.
        EXPECT_EQ(module->getFlags(), Dorvel::defaultFlags | Dorvel::flagValueSignal);
        Parameter* type = module->getParameter(Constant::idValueType);
        Parameter* number = module->getParameter(Constant::idValue);
        ASSERT_NE(type, nullptr);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(type->getName(), "Value Type");
        // 19 choices match the types 0 to 18, and with them the hard maximum of 18 below.
        EXPECT_EQ(type->getChoices().size(), 19u);
        EXPECT_EQ(type->getChoices()[9], "2*Pi");
        EXPECT_EQ(type->getHardMax(), 18.0);
        EXPECT_EQ(number->getName(), "Value");
        EXPECT_EQ(number->getPrecision(), 9);
        EXPECT_EQ(number->getHardMax(), 3.4028234663852886e38);
        EXPECT_EQ(number->getUserMin(), -100000000.0);
        EXPECT_EQ(number->getPresetMax(), 100000000.0);
        for (Parameter* p : {type, number}) {
            EXPECT_TRUE(p->isListed());
            EXPECT_TRUE(p->isHostListed());
        }
    }
}

TEST_F(ConstantTest, BothFormsComeFromTheRegistryAndSurviveALayoutRoundTrip) {
    for (const char* type : {"com.quorel.Constant", "com.quorel.discrete.Constant"}) {
        // 0 keeps the stored 2.5, while with 6 the stored type has to win, so Pi comes back
        // although 2.5 was set first.
        for (int32_t chosen : {0, 6}) {
            test::harness::RoundTrip trip;
            Dorvel* loaded = trip.run(type, [&](Dorvel& module) {
                module.setParameter(Constant::idValue, "2.5");
                module.setParameter(Constant::idValueType, std::to_string(chosen));
                // Comes last so that no rename caused by the two settings before it can replace
                // "Mine".
                module.applyName("Mine");
            });
            ASSERT_NE(loaded, nullptr) << type;
            auto* constant = dynamic_cast<Constant*>(loaded);
            ASSERT_NE(constant, nullptr);
            EXPECT_EQ(constant->getValueType(), chosen);
            EXPECT_EQ(constant->getValue(), chosen == 0 ? 2.5 : 3.141592653589793);
            EXPECT_EQ(constant->getName(), "Mine");  // loading does not rename
            EXPECT_EQ(constant->isDiscreteForm(), std::string(type).find("discrete") != std::string::npos);
        }
    }
}

// The audio form's lane kernel leaves each member's block as its own process() does: steady
// numbers untouched (a mark planted in the block stays), changed ones rewritten, signed zeros
// and non-numbers as the one comparison takes them, cleared blocks refilled after a stop.
TEST_F(ConstantTest, LaneKernelLeavesEachBlockAsItsOwnProcess) {
    // Derives from Constant only to read laneKernel; the inherited constructors allow Peek(0) and
    // Peek(1) to be made directly.
    struct Peek : Constant {
        using Constant::Constant;
        LaneKernel kernel() const { return laneKernel; }
    };
    EXPECT_EQ(Peek(0).kernel(), &Constant::processLanes);
    EXPECT_EQ(Peek(1).kernel(), nullptr);  // the discrete form sends events
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One row per member and one column per block, with rows reused when there are more members.
    // They mix steady and changing numbers, a zero that changes only its sign, and NaN that
    // repeats, gives way to 2 and returns.
    const std::vector<std::vector<double>> values = {
        {1.0, 1.0, 1.0, 1.0}, {0.0, -0.0, -0.0, 0.0}, {nan, nan, 2.0, nan}, {3.0, 4.0, 4.0, -5.0},
        {-0.0, 0.0, 1e300, 1e300}};
    // One member, each row once, and rows reused. All three counts are odd, so a kernel that works
    // in pairs or larger even groups always has a remainder to handle.
    for (size_t count : {size_t{1}, size_t{5}, size_t{13}}) {
        std::vector<std::unique_ptr<Opened<Constant>>> lanes, alone;
        std::vector<Dorvel*> members;
        for (size_t i = 0; i < count; ++i) {
            lanes.push_back(bench.make<Constant>(0));
            alone.push_back(bench.make<Constant>(0));
            // Borrowed pointers; lanes owns the modules. They stay valid while lanes grows, since
            // only the unique_ptrs move.
            members.push_back(lanes.back().get());
        }
        for (size_t block = 0; block < 4; ++block) {
            for (size_t i = 0; i < count; ++i)
                for (auto* module : {lanes[i].get(), alone[i].get()}) {
                    edit(*module, Constant::idValue, values[i % values.size()][block]);
                    // In the third block every third member is stopped, in both sets, so one
                    // kernel call meets stopped and running members side by side.
                    if (block == 2 && i % 3 == 0) module->stop();
                    // Planted after the edit and the stop. A skipped rewrite keeps the mark and a
                    // rewrite removes it, so the comparison also shows whether both sides made the
                    // same choice.
                    module->outBlock(0)[5] = -1.0;
                }
            Constant::processLanes(members.data(), count);
            for (auto& module : alone) module->process();
            // The blocks are compared byte by byte, as == would reject equal NaN samples and
            // accept 0.0 for -0.0.
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(0, std::memcmp(lanes[i]->outBlock(0), alone[i]->outBlock(0), sizeof(double) * blockLength))
                    << count << " members, member " << i << ", block " << block;
        }
    }
}

}  // namespace
}  // namespace quorel
