#include <gtest/gtest.h>

#include <sstream>

#include <tinyxml.h>

#include "persistence/SerializerBase.h"

namespace quorel {
namespace {

TEST(SerializerBaseTest, EscapesTheFourMarkupCharactersAndAnAttributesTabsAndLineEnds) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"1 < 2 & \"3\" > '4'", "1 &lt; 2 &amp; &quot;3&quot; &gt; '4'"},
        {"", ""},
        {"&lt;", "&amp;lt;"},
        // A reader makes a raw tab or line end inside an attribute a space.
        {"tab\tnew\nline\rend \xE9", "tab&#9;new&#10;line&#13;end \xE9"},
    };
    for (const Case& c : cases) {
        std::string appended = "x";
        SerializerBase::escape(appended, c.text);
        EXPECT_EQ(appended, std::string("x") + c.escaped) << c.text;
        std::ostringstream out;
        SerializerBase::writeEscaped(out, c.text);
        EXPECT_EQ(out.str(), c.escaped) << c.text;
    }
}

// XML allows no control character but tab, line feed and carriage return, not even as a reference:
// every escape writes the others as U+FFFD, the character the layout reader makes of them.
TEST(SerializerBaseTest, ControlCharactersXMLDoesNotAllowAreWrittenAsU_FFFD) {
    const std::string text = std::string("a\x01" "b\x1F\x7F") + '\0' + "\x0B\tc";
    const std::string rest = "\x7F&#65533;&#65533;";
    const struct {
        const char* what;
        void (*escape)(std::string&, std::string_view);
        std::string escaped;
    } cases[] = {
        {"escape", SerializerBase::escape, "a&#65533;b&#65533;" + rest + "&#9;c"},
        {"escapeText", SerializerBase::escapeText, "a&#65533;b&#65533;" + rest + "&#9;c"},
        {"escapeLatin1", SerializerBase::escapeLatin1, "a&#65533;b&#65533;" + rest + "&#9;c"},
        {"escapeTextLatin1", SerializerBase::escapeTextLatin1, "a&#65533;b&#65533;" + rest + "&#9;c"},
    };
    for (const auto& c : cases) {
        std::string escaped;
        c.escape(escaped, text);
        EXPECT_EQ(escaped, c.escaped) << c.what;
    }
    std::ostringstream out;
    SerializerBase::writeEscaped(out, text);
    EXPECT_EQ(out.str(), cases[0].escaped);
}

TEST(SerializerBaseTest, ElementTextKeepsItsWhiteSpaceThroughACondensingRead) {
    struct Case {
        const char* text;
        const char* escaped;
        const char* read;  // the reader drops a text that is white space only
    };
    const Case cases[] = {
        {"a b", "a b", "a b"},
        {"line 1\nline <2>", "line 1&#10;line &lt;2&gt;", "line 1\nline <2>"},
        {" lead  two   three\t\r\nend ", "&#32;lead &#32;two &#32;&#32;three&#9;&#13;&#10;end&#32;",
         " lead  two   three\t\r\nend "},
        {" ", "&#32;", ""},
        {"", "", ""},
        // Latin-1 bytes stay as they are beside the references.
        {"caf\xE9  \xE9\n", "caf\xE9 &#32;\xE9&#10;", "caf\xE9  \xE9\n"},
    };
    // Layouts and presets declare ISO-8859-1; the references read back the same under it.
    for (const char* declaration : {"", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"}) {
        for (const Case& c : cases) {
            std::string escaped = "x";
            SerializerBase::escapeText(escaped, c.text);
            EXPECT_EQ(escaped, std::string("x") + c.escaped) << c.text;
            TiXmlDocument document;
            document.Parse((declaration + ("<p>" + escaped.substr(1) + "</p>")).c_str());
            ASSERT_NE(document.RootElement(), nullptr) << declaration;
            const char* read = document.RootElement()->GetText();
            EXPECT_EQ(std::string(read ? read : ""), c.read) << declaration;
        }
    }
}

TEST(SerializerBaseTest, Latin1ConversionRoundTripsAndLeavesWhatItCannotConvert) {
    std::string latin;
    SerializerBase::toLatin1(latin, "plain ASCII");
    EXPECT_EQ(latin, "plain ASCII");

    SerializerBase::toLatin1(latin, "caf\xC3\xA9 \xC3\x9F");
    EXPECT_EQ(latin, "caf\xE9 \xDF");
    std::string back;
    SerializerBase::fromLatin1(back, latin);
    EXPECT_EQ(back, "caf\xC3\xA9 \xC3\x9F");

    // The euro sign has no Latin-1 form; invalid UTF-8 neither.
    for (const char* text : {"price \xE2\x82\xAC 5", "broken \xC3"}) {
        SerializerBase::toLatin1(latin, text);
        EXPECT_EQ(latin, text);
    }

    const std::string longText(3000, 'a');
    SerializerBase::toLatin1(latin, longText);
    EXPECT_EQ(latin, longText);
    SerializerBase::fromLatin1(back, longText);
    EXPECT_EQ(back, longText);
    // 2047 bytes fit with the terminator; the two-byte UTF-8 form of 1100 x 0xE9 does not.
    const std::string limit(2047, 'b');
    SerializerBase::fromLatin1(back, limit);
    EXPECT_EQ(back, limit);
    const std::string grows(1100, '\xE9');
    SerializerBase::fromLatin1(back, grows);
    EXPECT_EQ(back, grows);
}

TEST(SerializerBaseTest, Latin1EscapingWritesReferencesForWhatLatin1Lacks) {
    const struct {
        const char* what;
        std::string text;
        std::string attribute;
        std::string elementText;
    } cases[] = {
        {"ASCII and markup", "a \"b\" <c> & d", "a &quot;b&quot; &lt;c&gt; &amp; d", "a &quot;b&quot; &lt;c&gt; &amp; d"},
        {"Latin-1", "caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF", "caf\xE9 \xFF"},
        {"the euro sign", "\xE2\x82\xAC" "5", "&#8364;5", "&#8364;5"},
        {"beyond the BMP", "\xF0\x9F\x98\x80", "&#128512;", "&#128512;"},
        {"white space kept in element text", " a\tb ", " a&#9;b ", "&#32;a&#9;b&#32;"},
        // Bytes that start no UTF-8 character stay as they are.
        {"a lone lead byte", "x\xC3", "x\xC3", "x\xC3"},
        {"an overlong form", "\xC0\xAF", "\xC0\xAF", "\xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string attribute;
        SerializerBase::escapeLatin1(attribute, c.text);
        EXPECT_EQ(attribute, c.attribute);
        std::string element;
        SerializerBase::escapeTextLatin1(element, c.text);
        EXPECT_EQ(element, c.elementText);
    }
}

TEST(SerializerBaseTest, LegacyTextTakesBackOnlyWhatOlderWritersLeftInUTF8) {
    const struct {
        const char* what;
        std::string read;  // as the tree holds it, in UTF-8
        std::string taken;
    } cases[] = {
        {"ASCII", "plain", "plain"},
        {"UTF-8 bytes read as Latin-1", "caf\xC3\x83\xC2\xA9 \xC3\xA2\xC2\x82\xC2\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"Latin-1 that is no UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"a character beyond Latin-1", "\xE2\x82\xAC \xC3\x83\xC2\xA9", "\xE2\x82\xAC \xC3\x83\xC2\xA9"},
        {"an emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(SerializerBase::legacyText(c.read), c.taken) << c.what;
}

}  // namespace
}  // namespace quorel
