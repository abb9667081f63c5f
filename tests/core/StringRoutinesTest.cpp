/*
 * Checks the text helpers for splitting, replacing, trimming, reading lines and converting to
 * native strings. All of them deliver through an argument: the split functions append to the
 * vector they get, while the others overwrite their string. The tests therefore start with "kept"
 * or "old" in the output to tell the two apart. SplitCases runs both split functions over one
 * table of texts.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/StringRoutines.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using Pieces = std::vector<std::string>;

// The two results differ only after a closing separator: "x,,y," has an empty fourth field, but
// splitString leaves that last empty piece out. Empty pieces elsewhere stay, and empty text gives
// one empty piece in both.
struct SplitCase {
    std::string text;
    std::string separator;
    Pieces fields;  // splitFields
    Pieces pieces;  // splitString
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, FieldsAndPieces) {
    const SplitCase& c = GetParam();
    Pieces fields{"kept"}, pieces{"kept"};
    splitFields(c.text, c.separator, fields);
    splitString(c.text, c.separator, pieces);
    Pieces expectedFields{"kept"}, expectedPieces{"kept"};
    expectedFields.insert(expectedFields.end(), c.fields.begin(), c.fields.end());
    expectedPieces.insert(expectedPieces.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(fields, expectedFields);
    EXPECT_EQ(pieces, expectedPieces);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitCases,
    ::testing::Values(SplitCase{"x,,y,", ",", {"x", "", "y", ""}, {"x", "", "y"}},
                      SplitCase{"", ",", {""}, {""}}, SplitCase{"abc", ",", {"abc"}, {"abc"}},
                      SplitCase{",", ",", {"", ""}, {""}}, SplitCase{",a", ",", {"", "a"}, {"", "a"}},
                      SplitCase{"a", "::", {"a"}, {"a"}},
                      SplitCase{"a::b::::c", "::", {"a", "b", "", "c"}, {"a", "b", "", "c"}},
                      SplitCase{"/dorvel/12/address_set/", "/", {"", "dorvel", "12", "address_set", ""},
                                {"", "dorvel", "12", "address_set"}}));

TEST(Split, EmptySeparatorGivesWholeTextAndAnError) {
    test::LogCapture capture;
    Pieces pieces;
    splitString("a;b", "", pieces);
    splitFields("c", "", pieces);
    // Each call still appends its whole text, so no input is lost, and each logs one error.
    EXPECT_EQ(pieces, (Pieces{"a;b", "c"}));
    EXPECT_EQ(capture.texts("E:").size(), 2u);
}

TEST(ReplaceAll, Replaces) {
    struct Case {
        const char* source;
        const char* search;
        const char* replacement;
        const char* result;
    };
    // Replaced text is not searched again. "aaaa" becomes "aa" and not "a", and the "&" inside
    // "&amp;" does not start an endless replacement.
    for (const Case& c : {Case{"a.b.c", ".", "::", "a::b::c"}, Case{"abc", "x", "y", "abc"},
                          Case{"aaaa", "aa", "a", "aa"}, Case{"..", ".", "", ""},
                          Case{"x&y", "&", "&amp;", "x&amp;y"}, Case{"", "a", "b", ""}}) {
        std::string out = "old";
        replaceAll(c.source, out, c.search, c.replacement);
        EXPECT_EQ(out, c.result) << c.source;
    }
}

TEST(ReplaceAll, EmptySearchKeepsSourceAndLogs) {
    test::LogCapture capture;
    std::string out = "old";
    replaceAll("abc", out, "", "x");
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

TEST(Trim, RemovesWhiteSpaceAtBothEnds) {
    // The bytes C2 A0, a no-break space in UTF-8, don't count as white space and stay.
    for (const auto& [text, result] : std::vector<std::pair<std::string, std::string>>{
             {" \tv \n", "v"}, {"", ""}, {" \r\n\v\f ", ""}, {"a b", "a b"}, {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}}) {
        std::string out = "old";
        trim(text, out);
        EXPECT_EQ(out, result);
    }
}

TEST(GetLine, AnyLineEndEndsALine) {
    std::istringstream in("x\r\ny\rz");
    std::string line = "old";
    Pieces lines;
    while (getLine(in, line)) lines.push_back(line);
    // CR LF counts as one line end, so no empty line appears between "x" and "y". The last line is
    // delivered without an end.
    EXPECT_EQ(lines, (Pieces{"x", "y", "z"}));
    // The call that returns false also clears the line, so no old text is left in it.
    EXPECT_TRUE(line.empty());
}

TEST(GetLine, EmptyLinesAreDelivered) {
    std::istringstream in("\n\r\r\na\n\r");
    std::string line;
    Pieces lines;
    while (getLine(in, line)) lines.push_back(line);
    // The ends are read as LF, CR, CR LF, LF and CR, which makes five lines. The closing CR does
    // not open a sixth.
    EXPECT_EQ(lines, (Pieces{"", "", "", "a", ""}));
}

TEST(GetLine, EmptyStreamGivesFalse) {
    std::istringstream in("");
    std::string line = "old";
    EXPECT_FALSE(getLine(in, line));
    EXPECT_TRUE(line.empty());
}

TEST(ToNativeString, ValidTextIsCopiedOtherTextKept) {
    const std::string longText(1024, 'a');
    // Lengths 1023 and 1024 lie on either side of a power of two, where a fixed buffer could cut
    // text short.
    const std::string nearlyLong(1023, 'b');
    // The length is given because the constructor from a plain C string would stop at the zero
    // byte. The conversion does stop there and yields "ab".
    const std::string withNul("ab\0cd", 5);
    for (const auto& [text, result] : std::vector<std::pair<std::string, std::string>>{
             {"/tmp/Gr\xC3\xBC\xC3\x9F" "e.dorvel", "/tmp/Gr\xC3\xBC\xC3\x9F" "e.dorvel"},
             {"", ""},
             {nearlyLong, nearlyLong},
             {longText, longText},
             {withNul, "ab"},
             {"bad\xFFtext", "bad\xFFtext"},
             {"\xE0\x80\xAF", "\xE0\x80\xAF"},   // overlong form: no valid UTF-8
             {"cut\xE2\x82", "cut\xE2\x82"}}) {  // sequence cut short
        std::string out = "old";
        toNativeString(text, out);
        EXPECT_EQ(out, result);
    }
}

}  // namespace
}  // namespace quorel
