/*
 * Checks the comment module, which holds a text and has no ports, and the static functions that
 * decide which addresses may be opened from it. The text is set by parameter or by command and
 * read back through the module, also after a trip through a saved layout. The address tests need
 * no module: they try the filter on a table, look at the log lines of refused addresses, and let
 * an accepted one reach a small script placed first on PATH.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/DorvelComment.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using namespace test::harness;

class DorvelCommentTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(DorvelCommentTest, ANewCommentIsAnEmptyTextWithoutPorts) {
    auto module = bench.make<DorvelComment>();
    EXPECT_EQ(module->getTypeId(), "com.quorel.Comment");
    EXPECT_EQ(module->getName(), "Comment");
    EXPECT_EQ(module->getComment(), "");
    EXPECT_TRUE(module->inputs().empty());
    EXPECT_TRUE(module->outputs().empty());
    // 224 is 128 + 64 + 32, so bits 8 and 16 are clear. The check of the listed parameters below
    // rests on this.
    EXPECT_EQ(module->getFlags(), 224u);
    Parameter* comment = module->getParameter(DorvelComment::idComment);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->getName(), "Comment: ");
    EXPECT_EQ(comment->getType(), Parameter::typeText);
    EXPECT_EQ(comment->getControlKind(), 5);
    EXPECT_TRUE(comment->isListed());
    EXPECT_TRUE(comment->isHostListed());
    // Without bits 8 and 16 only "Open UI" and "Preset Number" stand beside the text.
    std::vector<Parameter*> listed;
    module->collectParameters(listed);
    for (Parameter* p : listed)
        EXPECT_TRUE(p->getId() == DorvelComment::idComment || p->getId() == Dorvel::idOpenUI ||
                    p->getId() == Dorvel::idPresetNumber)
            << p->getName();
    // Nothing is compared after these calls: they only have to return on a module that has no
    // inputs or outputs to work on.
    module->process();
    module->processDiscrete();
}

TEST_F(DorvelCommentTest, CommentSetTakesOnlyAString) {
    auto module = bench.make<DorvelComment>();
    std::vector<std::string> names;
    module->getCommands(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "comment_set");
    std::string help;
    ASSERT_TRUE(module->getCommandHelp("comment_set", help));
    EXPECT_EQ(help, "Set the comment:\n[string]");

    module->executeCommand("/dorvel/Comment_0/comment_set", {stringArgument("two\nlines")});
    EXPECT_EQ(module->getComment(), "two\nlines");
    // An argument of the wrong type, or none, must leave the earlier text as it was, not clear it.
    module->executeCommand("/dorvel/Comment_0/comment_set", {intArgument(3)});
    module->executeCommand("/dorvel/Comment_0/comment_set", {});
    EXPECT_EQ(module->getComment(), "two\nlines");
}

struct AddressCase {
    const char* address;
    bool opens;
};

// To open, an address needs the scheme http or https in either case, then "://" and at least one
// more character. A space anywhere, even in front, or a byte outside ASCII refuses it.
const AddressCase addressCases[] = {
    {"http://example.org/", true},
    {"https://example.org/a?b=1&c=2", true},
    {"HTTPS://EXAMPLE.ORG", true},
    {"http://", false},
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"ftp://example.org/", false},
    {"mailto:someone@example.org", false},
    {"www.example.org", false},
    {"httpx://example.org", false},
    {"  http://example.org", false},
    {"http://example.org/a b", false},
    {"https://example.org/\xC3\xA9", false},
    {"", false},
};

TEST(DorvelCommentAddresses, OnlyWebAddressesOpen) {
    for (const AddressCase& c : addressCases) EXPECT_EQ(DorvelComment::isWebAddress(c.address), c.opens) << c.address;
}

TEST(DorvelCommentAddresses, AnyOtherAddressIsRefusedWithALogLine) {
    test::LogCapture capture;
    EXPECT_FALSE(DorvelComment::openAddress("file:///etc/passwd"));
    // The line break must come out as a question mark in the log. Written as it is, it would split
    // the message, and the text after it would look like an entry of its own.
    EXPECT_FALSE(DorvelComment::openAddress("javascript:x\nforged line"));
    const std::vector<std::string> lines = capture.texts("I:");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("refused: file:///etc/passwd"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("javascript:x?forged line"), std::string::npos) << lines[1];
}

// A stand-in URL handler first on PATH records what it was asked to open.
TEST(DorvelCommentAddresses, AWebAddressGoesToTheURLHandler) {
    test::TempFolder folder;
    const std::string script = folder.file("xdg-open");
    // The script writes to a temporary name and then renames it. The wait below looks only for the
    // final name, so it cannot read a half-written file.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << folder.file("url.tmp") << "'\nmv '"
                          << folder.file("url.tmp") << "' '" << folder.file("url") << "'\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string oldPath = path ? path : "";
    // The old folders stay behind the new one, since the script itself needs to find mv.
    setenv("PATH", (folder.str() + ":" + oldPath).c_str(), 1);
    EXPECT_TRUE(DorvelComment::openAddress("https://example.org/notes"));
    // The handler runs as a process of its own and may finish after openAddress has returned, so
    // the result is polled for, up to 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (access(folder.file("url").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    setenv("PATH", oldPath.c_str(), 1);
    std::stringstream opened;
    opened << std::ifstream(folder.file("url")).rdbuf();
    EXPECT_EQ(opened.str(), "https://example.org/notes");
}

TEST_F(DorvelCommentTest, ComesFromTheRegistryAndSurvivesALayoutRoundTrip) {
    // Leading and trailing blanks, a carriage return, a tab, quotes and markup characters are what
    // an XML file loses or changes unless they are escaped, so the text must come back byte for
    // byte.
    const std::string text = "  Line 1\r\nLine <2> &  \"quoted\"\ttab \n";
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.Comment", [&](Dorvel& module) {
        module.setParameterValue(module.getParameter(DorvelComment::idComment), text);
    });
    ASSERT_NE(loaded, nullptr);
    auto* comment = dynamic_cast<DorvelComment*>(loaded);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->getComment(), text);
}

}  // namespace
}  // namespace quorel
