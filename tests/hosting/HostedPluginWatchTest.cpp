// The log lines that name a hosted plug-in: the entry line before a call, and the idle side's
// line for a process call that has not returned, once per call.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/NamedObject.h"
#include "hosting/HostedPluginWatch.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

constexpr uint64_t second = 1000000000ull;

size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

TEST(HostedPluginWatch, TheEntryLineNamesTheModuleAsItIsNamedNow) {
    LogCapture log;
    NamedObject module("Reverb_1");
    const HostedPluginWatch watch(module, "/usr/lib/vst/reverb.so");
    watch.entering("open");
    module.setName("Hall");
    watch.entering("get state");
    EXPECT_EQ(log.texts("I:"),
              (std::vector<std::string>{"Entering plug-in \"Reverb_1\" (/usr/lib/vst/reverb.so): open",
                                        "Entering plug-in \"Hall\" (/usr/lib/vst/reverb.so): get state"}));
}

TEST(HostedPluginWatch, AStuckProcessCallIsNamedOnceAfterTheLimit) {
    LogCapture log;
    NamedObject module("Synth_0");
    HostedPluginWatch watch(module, "/p/synth.so");
    const std::string stuck = "Plug-in \"Synth_0\" has not returned from process for 5 s";
    const auto limit = static_cast<uint64_t>(HostedPluginWatch::stuckProcessSeconds * 1e9);

    // Nothing while no call runs, however late it is.
    watch.checkProcessAt(hostTimeNanos() + 100 * second);
    watch.processEntered();
    const uint64_t start = hostTimeNanos();
    watch.checkProcessAt(start + limit - second);
    EXPECT_EQ(countOf(log.texts("E:"), stuck), 0u) << "before the limit";
    for (uint64_t late : {limit + second, limit + 2 * second, limit + 60 * second}) watch.checkProcessAt(start + late);
    EXPECT_EQ(countOf(log.texts("E:"), stuck), 1u) << "one line for one stuck call";

    // The call returns; the next one that sticks is named again.
    watch.processLeft();
    watch.checkProcessAt(start + 120 * second);
    EXPECT_EQ(countOf(log.texts("E:"), stuck), 1u);
    {
        HostedPluginWatch::InProcess next(watch);
        const uint64_t again = hostTimeNanos();
        watch.checkProcessAt(again + limit + second);
        watch.checkProcessAt(again + limit + 2 * second);
    }
    EXPECT_EQ(countOf(log.texts("E:"), stuck), 2u);
    watch.checkProcessAt(hostTimeNanos() + 100 * second);
    EXPECT_EQ(countOf(log.texts("E:"), stuck), 2u) << "the scope marked the call as returned";
}

}  // namespace
}  // namespace quorel::test
