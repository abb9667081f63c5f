// The bridged plug-in's record as the stand-in hands it to the host: the host's copy changes only
// where the plug-in's did, and what changes the pins or the latency is told apart, since the host
// hears of that.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "plugin/BridgeProtocol.h"

namespace quorel::bridge {
namespace {

struct RecordChange {
    const char* name;
    std::function<void(RecordMirror&)> change;
    bool pinsOrLatency;
};

void PrintTo(const RecordChange& change, std::ostream* out) { *out << change.name; }

class BridgeRecord : public ::testing::TestWithParam<RecordChange> {};

TEST_P(BridgeRecord, TheHostsCopyTakesTheChangeAndSaysWhetherItsPinsOrLatencyMoved) {
    AEffect host{};
    host.numPrograms = 1;
    host.numParams = 64;
    host.numInputs = host.numOutputs = 2;
    host.flags = effFlagsCanReplacing;
    host.initialDelay = 512;
    host.uniqueID = 7;
    host.version = 1;
    host.ioRatio = 1.0f;
    RecordMirror plugin{};
    copyRecord(host, plugin);
    // The same record again: nothing changes, nothing to tell.
    AEffect before = host;
    EXPECT_FALSE(applyRecord(plugin, host));
    EXPECT_EQ(std::memcmp(&before, &host, sizeof(AEffect)), 0);

    GetParam().change(plugin);
    EXPECT_EQ(applyRecord(plugin, host), GetParam().pinsOrLatency);
    RecordMirror now{};
    copyRecord(host, now);
    EXPECT_EQ(std::memcmp(&now, &plugin, sizeof(RecordMirror)), 0) << "the host's copy is not the plug-in's record";
    EXPECT_FALSE(applyRecord(plugin, host)) << "told twice";
}

INSTANTIATE_TEST_SUITE_P(Changes, BridgeRecord,
                         ::testing::Values(RecordChange{"Inputs", [](RecordMirror& r) { r.numInputs = 4; }, true},
                                           RecordChange{"Outputs", [](RecordMirror& r) { r.numOutputs = 1; }, true},
                                           RecordChange{"Latency", [](RecordMirror& r) { r.initialDelay = 0; }, true},
                                           RecordChange{"Flags", [](RecordMirror& r) { r.flags |= effFlagsHasEditor; }, false},
                                           RecordChange{"Programs", [](RecordMirror& r) { r.numPrograms = 16; }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorel::bridge
