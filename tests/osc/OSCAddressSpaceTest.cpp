/*
 * Tests the matching of address patterns, the collecting of handlers from a tree of containers and
 * the replacing of characters in names. dispatchOSC() only fills an array of calls; dispatched()
 * then runs them in array order, and recordA() notes each by the text in its user data. The
 * dispatch tests therefore compare the order of running as well as which handlers ran.
 */
#include "osc/OSCAddressSpace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorel {
namespace {

TEST(OSCPatternMatch, Rules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // {ab,a}b against ab needs a second try: the choice ab takes the whole name and leaves b
    // unmatched, so a must be tried as well. Reversed ranges count as ordered ones, unclosed
    // brackets and braces match nothing, and a stray closing one does not even match itself.
    const Case cases[] = {
        {"Cut_Off", "Cut_Off", true},     {"Cut_Off", "Cut_Of", false},   {"C?t_Off", "Cut_Off", true},
        {"*", "", true},                  {"*", "anything", true},        {"*Off", "Cut_Off", true},
        {"C*f", "Cut_Off", true},         {"C*x", "Cut_Off", false},      {"[a-c]x", "bx", true},
        {"[c-a]x", "bx", true},           {"[!a-c]x", "bx", false},       {"[!a-c]x", "dx", true},
        {"[abc]", "c", true},             {"[abc", "a", false},           {"{Cut_Off,Mode}", "Mode", true},
        {"{Cut_Off,Mode}", "Cut", false}, {"{a,}b", "b", true},           {"x{a,b", "xa", false},
        {"\\*", "*", true},               {"\\*", "a", false},            {"a]", "a]", false},
        {"a}", "a}", false},              {"?", "", false},               {"**a**", "bba", true},
        {"{ab,a}b", "ab", true},          {"\\", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchOSCPattern(c.pattern, std::strlen(c.pattern), c.name), c.matches)
            << c.pattern << " vs " << c.name;
}

// Both patterns need at least 3000 characters, so these short names cannot match. Trying every way
// to share the name among the stars or choices grows exponentially. No time limit is checked here,
// so such a search would show as a test that does not end.
TEST(OSCPatternMatch, HostilePatternsEndQuickly) {
    std::string stars;
    for (int i = 0; i < 3000; ++i) stars += "*a";
    stars += "b";
    EXPECT_FALSE(matchOSCPattern(stars.data(), stars.size(), std::string(200, 'a')));
    std::string braces;
    for (int i = 0; i < 3000; ++i) braces += "{a,aa}";
    EXPECT_FALSE(matchOSCPattern(braces.data(), braces.size(), std::string(100, 'a') + "b"));
}

std::vector<std::string> fired;

void recordA(const char*, void* data, size_t, const uint8_t*, OSCTimeTag, const sockaddr_in*) {
    fired.push_back(static_cast<const char*>(data));
}

std::vector<std::string> dispatched(const OSCContainer& root, const std::string& address) {
    OSCHandlerCall calls[maxOSCHandlerCalls];
    // The leading slash is left out of what is passed, so an address given here must begin with
    // one.
    size_t count = dispatchOSC(root, address.data() + 1, address.size() - 1, calls);
    fired.clear();
    for (size_t i = 0; i < count; ++i) calls[i].handler(address.c_str(), calls[i].userData, 0, nullptr, {}, nullptr);
    return fired;
}

TEST(OSCDispatch, PatternsReachLeavesInReverseOrderOfFinding) {
    OSCContainer root;
    OSCContainer* gain = root.addChild("Gain_1");
    OSCContainer* other = root.addChild("Other");
    root.addChild("Empty");
    gain->setMethod("Mode", recordA, (void*)"gain/Mode");
    gain->setMethod("Cut_Off", recordA, (void*)"gain/Cut_Off");
    other->setMethod("Cut_Off", recordA, (void*)"other/Cut_Off");
    // This adds a second handler to the same leaf; the first one stays.
    other->appendHandler("Cut_Off", recordA, (void*)"other/Cut_Off#2");

    EXPECT_EQ(dispatched(root, "/*/Cut_Off"),
              (std::vector<std::string>{"other/Cut_Off#2", "other/Cut_Off", "gain/Cut_Off"}));
    // Handlers are found in name order, Cut_Off before Mode although Mode was added first, and
    // then run in reverse.
    EXPECT_EQ(dispatched(root, "/Gain_1/{Cut_Off,Mode}"), (std::vector<std::string>{"gain/Mode", "gain/Cut_Off"}));
    EXPECT_TRUE(dispatched(root, "/Gain_1/Cut_Off/extra").empty());
    EXPECT_TRUE(dispatched(root, "/Gain_1").empty());  // a container is no leaf

    gain->renameMethod("Cut_Off", "Cutoff");
    EXPECT_TRUE(dispatched(root, "/Gain_1/Cut_Off").empty());
    EXPECT_EQ(dispatched(root, "/Gain_1/Cutoff"), (std::vector<std::string>{"gain/Cut_Off"}));
    // The renamed leaf keeps its place in this list, which is in the order of adding.
    EXPECT_EQ(gain->methodNames, (std::vector<std::string>{"Mode", "Cutoff"}));

    EXPECT_EQ(root.addChild("a/b"), nullptr);
    EXPECT_FALSE(gain->setMethod("x/y", recordA, nullptr));
}

TEST(OSCDispatch, AtMostAHundredHandlers) {
    OSCContainer root;
    std::vector<std::string> names;
    // All names are made before the first c_str() is taken; a later push_back could move the
    // strings and leave the pointers dangling. Numbers of equal length make name order the same as
    // number order.
    for (int i = 0; i < 150; ++i) names.push_back("p" + std::to_string(1000 + i));
    for (const std::string& name : names) root.setMethod(name, recordA, (void*)name.c_str());
    auto result = dispatched(root, "/p*");
    ASSERT_EQ(result.size(), maxOSCHandlerCalls);
    EXPECT_EQ(result.front(), "p1099");  // the first hundred in name order, run last found first
    EXPECT_EQ(result.back(), "p1000");
}

TEST(OSCNaming, ReplacedCharacters) {
    EXPECT_EQ(replaceOSCNameCharacters("Gain#1"), "Gain_1");
    EXPECT_EQ(replaceOSCNameCharacters("a b*c,d/e?f[g]h{i}j"), "a_b_c_d_e_f_g_h_i_j");
    // The bytes of a UTF-8 letter, the hyphen and 0x7f stay as they are.
    EXPECT_EQ(replaceOSCNameCharacters("Grün-\x7f"), "Grün-\x7f");
}

}  // namespace
}  // namespace quorel
