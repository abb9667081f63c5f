// The test host program tells how it is used when asked, and only then succeeds without a plug-in.

#include <gtest/gtest.h>

#include <string>

#include "tests/testhost/PluginBuilds.h"

namespace {

using quorel::test::runCommand;

TEST(TestHostProgram, PrintsItsUsageWhenAskedAndOnABadArgument) {
    struct Case {
        const char* arguments;
        int status;
    };
    for (const Case& c : {Case{"--help", 0}, Case{"-h", 0}, Case{"--plugin x.so --output o.wav --help", 0},
                          Case{"--no-such-option", 2}, Case{"", 2}}) {
        SCOPED_TRACE(c.arguments);
        std::string text;
        EXPECT_EQ(runCommand(std::string("'") + DORVEL_TESTHOST_PROGRAM + "' " + c.arguments, text), c.status);
        EXPECT_NE(text.find("usage: dorvel-testhost --plugin BUILD.so"), std::string::npos) << text;
        EXPECT_NE(text.find("--editor --plugin BUILD.so"), std::string::npos) << text;
        EXPECT_EQ(text.find("unknown argument: --help"), std::string::npos) << text;
    }
}

}  // namespace
