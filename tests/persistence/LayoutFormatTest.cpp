/*
 * Checks the helpers that turn layout values into text and back: numbers, leading integers, the
 * words for modes and kinds, the Parameter element and the parse of a whole document. Tables of
 * cases go through a writer or reader and are compared with literals, so a change of spelling in
 * the file format fails here. Exact numbers and the Parameter element are also read back to prove
 * that nothing is lost on the way. The element readers work on TinyXML elements made in memory,
 * and the tests share no state.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "core/NumberText.h"
#include "persistence/LayoutFormat.h"

namespace quorel {
namespace {

// Range bounds are written exactly: the six-digit text where it reads back to the very value,
// otherwise the shortest text that does.
TEST(LayoutFormatTest, NumbersAreWrittenAsAClassicStreamWritesThem) {
    struct Case {
        double value;
        const char* text;
        const char* exactText;
    };
    // The third column differs from the second where six digits lose something. 2147483647 becomes
    // 2.14748e+09, which reads back as 2147480000, so the exact text keeps ten digits. The float
    // 0.1 widened to double is not the double 0.1, so its exact text is 0.10000000149011612.
    const Case cases[] = {{0.5, "0.5", "0.5"},
                          {44100, "44100", "44100"},
                          {1e6, "1e+06", "1e+06"},
                          {-1, "-1", "-1"},
                          {0.0000123456789, "1.23457e-05", "1.23456789e-05"},
                          {123456.7, "123457", "123456.7"},
                          {0, "0", "0"},
                          {1.0 / 3.0, "0.333333", "0.3333333333333333"},
                          {static_cast<float>(0.1f), "0.1", "0.10000000149011612"},
                          {2147483647, "2.14748e+09", "2147483647"},
                          {5.6234132519034912, "5.62341", "5.623413251903491"}};
    for (const Case& c : cases) {
        std::ostringstream out;
        writeNumber(out, c.value);
        EXPECT_EQ(out.str(), c.text);
        std::ostringstream exact;
        writeExactNumber(exact, c.value);
        EXPECT_EQ(exact.str(), c.exactText);
        // The comparison is bit-strict on purpose, with no tolerance: an exact text that comes
        // back one step off has failed.
        double back = 0.0;
        EXPECT_TRUE(QStringToDouble(exact.str(), back));
        EXPECT_EQ(back, c.value) << exact.str();
    }
    std::ostringstream integers;
    // The braces fix the integer type of the argument. Sent through a double with six digits, the
    // largest 64-bit value would come out as 1.84467e+19.
    writeNumber(integers, int32_t{-42});
    integers << ' ';
    writeNumber(integers, uint64_t{18446744073709551615ull});
    EXPECT_EQ(integers.str(), "-42 18446744073709551615");
}

TEST(LayoutFormatTest, IntegersAreReadFromTheLeadingDigitsAndSaturate) {
    // Leading blanks and a sign are skipped and reading ends at the first character that is no
    // digit, so " -12abc" gives -12 and a text without digits gives 0.
    EXPECT_EQ(parseLeadingInteger(" -12abc"), -12);
    EXPECT_EQ(parseLeadingInteger("abc"), 0);
    EXPECT_EQ(parseLeadingInteger("99999999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(parseLeadingInteger("-99999999999999999999999"), std::numeric_limits<int64_t>::min());
    // A negative number is held at 0 here; it does not wrap round to a huge unsigned one.
    EXPECT_EQ(parseLeadingUnsigned("-5"), 0u);
    EXPECT_EQ(parseLeadingUnsigned("+7"), 7u);

    TiXmlElement element("E");
    // 4294967296000 is 1000 times 2 to the 32nd, so simply cutting it to 32 bits would give 0. The
    // readers must compare with the range before they narrow.
    element.SetAttribute("big", "4294967296000");
    element.SetAttribute("low", "-4294967296000");
    element.SetAttribute("real", "1,5");
    element.SetAttribute("huge", "1e400");
    EXPECT_EQ(readInt(&element, "big", 0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(readInt(&element, "low", 0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(readUnsigned(&element, "big", 0), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(readInt(&element, "absent", 9), 9);
    // The 7 tells the two failures apart: a number that overflows sets the value to 0, while an
    // absent attribute leaves it alone. A caller's default thus survives just in the second case.
    double value = 7;
    EXPECT_TRUE(readDouble(&element, "real", value));
    EXPECT_DOUBLE_EQ(value, 1.5);
    EXPECT_FALSE(readDouble(&element, "huge", value));
    EXPECT_EQ(value, 0.0);
    value = 7;
    EXPECT_FALSE(readDouble(&element, "absent", value));
    EXPECT_EQ(value, 7.0);
}

TEST(LayoutFormatTest, WordsOfModesKindsAndWidgets) {
    // Two words read as mode 2 but one is written, so a layout that says bypass is saved as
    // passthrough. Case counts: "Mute" is not "mute" and falls back to 0, as a null word does.
    EXPECT_EQ(modeFromWord("bypass"), 2u);
    EXPECT_EQ(modeFromWord("passthrough"), 2u);
    EXPECT_EQ(modeFromWord("mute"), 1u);
    EXPECT_EQ(modeFromWord("Mute"), 0u);
    EXPECT_EQ(modeFromWord(nullptr), 0u);
    EXPECT_STREQ(modeWord(2), "passthrough");
    EXPECT_EQ(portKindFromWord("Magnitudes"), 2u);
    EXPECT_EQ(portKindFromWord(nullptr), 2u);
    EXPECT_EQ(portKindFromWord("discrete"), 4u);
    EXPECT_STREQ(portKindWord(3), "frequencies");
    EXPECT_STREQ(widgetKindWord(14), "knob");
    // A number without a word gives null, which a caller must test for before it streams the
    // result.
    EXPECT_EQ(widgetKindWord(7), nullptr);
    EXPECT_EQ(widgetKindFromWord("slidernotext"), 19);
    EXPECT_EQ(widgetKindFromWord("nonsense"), 0);
}

// Layouts and preset files write one Parameter element; only the bounds' number text differs.
TEST(LayoutFormatTest, AParameterElementIsWrittenAndReadBackTheSameWayForLayoutsAndPresets) {
    // The values are picked to show losses. 0.1 + 0.2 is 0.30000000000000004, which six digits
    // shorten to 0.3, while 1e6 has the same text both ways. The mutation factor is written with
    // six digits in either form.
    ParameterElement element;
    element.id = -7;
    element.userMin = 0.1 + 0.2;
    element.userMax = 1e6;
    element.lockedForRandom = true;
    element.mutationFactor = 1.0 / 3.0;
    // TinyXML condenses white space by default, so the leading blank, the second of two blanks and
    // the tab are written as references. The e with an accent fits Latin-1 and becomes one byte;
    // the euro sign does not and becomes &#8364;.
    element.value = " two  spaces\tand <\xc3\xa9 \xe2\x82\xac>";
    const struct {
        BoundsText bounds;
        const char* line;
    } cases[] = {
        {BoundsText::exact,
         "\t\t<Parameter id=\"-7\" userMin=\"0.30000000000000004\" userMax=\"1e+06\" lockedForRandom=\"true\" "
         "mutationFactor=\"0.333333\">&#32;two &#32;spaces&#9;and &lt;\xe9 &#8364;&gt;</Parameter>\n"},
        {BoundsText::sixDigits,
         "\t\t<Parameter id=\"-7\" userMin=\"0.3\" userMax=\"1e+06\" lockedForRandom=\"true\" "
         "mutationFactor=\"0.333333\">&#32;two &#32;spaces&#9;and &lt;\xe9 &#8364;&gt;</Parameter>\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        appendParameterElement(line, 2, element, c.bounds);
        EXPECT_EQ(line, c.line);

        TiXmlDocument document;
        ASSERT_TRUE(parseDocumentXML(document, line, "the line"));
        ASSERT_NE(document.RootElement(), nullptr) << line;
        const ParameterElementRead read = readParameterElement(*document.RootElement());
        EXPECT_TRUE(read.hasId);
        EXPECT_EQ(read.id, -7);
        EXPECT_EQ(read.userMin.valid, true);
        // The lower bound comes back equal for the exact text and must differ for the six-digit
        // one, which proves that the two forms were really used.
        EXPECT_EQ(read.userMin.value == element.userMin, c.bounds == BoundsText::exact) << line;
        EXPECT_EQ(read.userMax.value, 1e6);
        EXPECT_TRUE(read.hasLock && read.lockedForRandom);
        EXPECT_EQ(read.value, element.value);
    }
}

// Where the parse stopped is told in the bytes of the text as given, also when characters XML does not
// allow were replaced by references of another length before the parse: readers look there for text
// after the document.
TEST(LayoutFormatTest, TheParseStopsInTheGivenTextAfterCharactersAreReplaced) {
    // A reference to U+FFFD such as &#65533; takes 8 bytes where &#1; takes 4. A stop position
    // counted in the replaced text would be 8 bytes too far for the second case.
    const std::string declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    const struct {
        const char* what;
        std::string document;
        std::string value;  // of the attribute v, in UTF-8
    } cases[] = {
        {"nothing replaced", "<a v=\"x\"/>", "x"},
        {"a reference made longer", "<a v=\"&#1;&#2;\"/>", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a reference made shorter", "<a v=\"&#x00000000000000000001;\"/>", "\xEF\xBF\xBD"},
        {"a raw control byte", "<a v=\"\x02\"/>", "\xEF\xBF\xBD"},
        {"in Latin-1", declared + "<a v=\"\xE9&#xD800;\xE9\"/>", "\xC3\xA9\xEF\xBF\xBD\xC3\xA9"},
        {"references inside CDATA stay text", "<a v=\"&#1;\"><![CDATA[&#1;]]></a>", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The extra word has to leave the parse successful, and the stop must point at its first
        // letter.
        const std::string text = c.document + "trailing";
        TiXmlDocument document;
        size_t stop = 0;
        ASSERT_TRUE(parseDocumentXML(document, text, "the text", &stop));
        EXPECT_EQ(stop, c.document.size());
        ASSERT_NE(document.RootElement(), nullptr);
        ASSERT_NE(document.RootElement()->Attribute("v"), nullptr);
        EXPECT_EQ(std::string(document.RootElement()->Attribute("v")), c.value);
        // The CDATA case is the one with text inside; the other elements are empty and give null
        // here.
        if (const char* inside = document.RootElement()->GetText()) {
            EXPECT_STREQ(inside, "&#1;");
        }
    }
}

TEST(LayoutFormatTest, DamagedPartsOfAParameterElementAreToldApartFromAbsentOnes) {
    // The id is read more strictly than by parseLeadingInteger: "12abc" is no id instead of 12,
    // and 99999999999 is refused, not held to the 32-bit range, as either would name some other
    // parameter. A lock of "yes" is present but does not lock.
    const struct {
        const char* element;
        bool hasId;
        int32_t id;
        bool minPresent, minValid;
        bool hasLock, locked;
        const char* value;
    } cases[] = {
        {"<Parameter id=\" +12\" userMin=\"2\" lockedForRandom=\"yes\">v</Parameter>", true, 12, true, true, true, false, "v"},
        {"<Parameter id=\"12abc\" userMin=\"zz\">v</Parameter>", false, 0, true, false, false, false, "v"},
        {"<Parameter id=\"99999999999\" userMin=\"1e999\"/>", false, 0, true, false, false, false, ""},
        {"<Parameter userMax=\"1\"><Inner/></Parameter>", false, 0, false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        TiXmlDocument document;
        document.Parse(c.element);
        ASSERT_NE(document.RootElement(), nullptr);
        const ParameterElementRead read = readParameterElement(*document.RootElement());
        EXPECT_EQ(read.hasId, c.hasId);
        if (c.hasId) {
            EXPECT_EQ(read.id, c.id);
        }
        EXPECT_EQ(read.userMin.present, c.minPresent);
        EXPECT_EQ(read.userMin.valid, c.minValid);
        // Absent and unreadable bounds both leave 0, so the flags have to be asked before the
        // value is used.
        if (!c.minValid) {
            EXPECT_EQ(read.userMin.value, 0.0);
        }
        EXPECT_EQ(read.hasLock, c.hasLock);
        EXPECT_EQ(read.lockedForRandom, c.locked);
        EXPECT_EQ(read.value, c.value);
    }
}

}  // namespace
}  // namespace quorel
