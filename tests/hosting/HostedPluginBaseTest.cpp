// What every hosted plug-in module gets from its base, checked through the formats that keep a
// plug-in file: a file the cache listed but the disk no longer has.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst3/DorvelVST3.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Gives a VST2 and a VST3 module a path inside an empty temporary folder and checks how init
// refuses it. Both run through one loop, as each row's make function returns the common base
// class. After the refusal there has to be exactly one error message in the context's queue, no
// user interface and no spectral ports.
TEST(HostedPluginBase, APluginFileGoneFromTheDiskIsRefusedWithAMessage) {
    LogCapture log;
    TempFolder folder;
    struct Case {
        const char* format;
        std::function<HostedPluginDorvel*(const std::string& path)> make;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"VST2", [](const std::string& path) { return new DorvelVST("1", "Gone", "Vendor", path); }, "Gone.so",
         "Plugin found in VST cache but not on disk!\nPlease rescan your plugins and retry!"},
        {"VST3",
         [](const std::string& path) {
             return new DorvelVST3("{D0E1A000-1111-2222-3333-444400000009}", "Gone", "Vendor", path);
         },
         "Gone.vst3", "Plugin found in VST3 cache but not on disk!\nPlease rescan your plugins and retry!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        FakeContext context;
        DSPInfo settings{44100, 64, 512, 2, 0, false};
        // folder.file only forms the path; nothing is created there. The module is built without
        // complaint, and the missing file is noticed in init.
        std::unique_ptr<HostedPluginDorvel> module(c.make(folder.file(c.file)));
        EXPECT_FALSE(module->init(&context, &settings));
        ASSERT_EQ(context.events.size(), 1u);
        EXPECT_EQ(context.events[0].kind, InstanceEvent::errorMessage);
        // The text names the cache of the format concerned, so each row carries its own wording.
        EXPECT_STREQ(context.events[0].record.payload.text, c.message);
        EXPECT_EQ(module->getUIKind(), Dorvel::uiNone);
        for (int32_t direction : {portInput, portOutput})
            for (int32_t kind : {portMagnitude, portFrequency}) EXPECT_EQ(module->getPortCount(direction, kind), 0u);
    }
}

}  // namespace
}  // namespace quorel::test
