#include <gtest/gtest.h>

#include <sstream>

#include <tinyxml.h>

#include "persistence/SerializerBase.h"

namespace quorel {
namespace {

TEST(SerializerBaseTest, EscapesExactlyTheFourMarkupCharacters) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"1 < 2 & \"3\" > '4'", "1 &lt; 2 &amp; &quot;3&quot; &gt; '4'"},
        {"", ""},
        {"&lt;", "&amp;lt;"},
        {"tab\tnew\nline \xE9", "tab\tnew\nline \xE9"},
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

}  // namespace
}  // namespace quorel
