/*
 * Tests the guard that stands between XML from outside and TinyXML. A scan of the raw text
 * estimates how deeply its elements nest, and parseOutsideXML refuses a text that is too deep
 * before the parser sees it. The tests therefore compare the scan with the depth of the tree
 * TinyXML really builds, under the encoding TinyXML would choose. The last test covers file
 * reading, which turns all line ends into line feeds.
 */
#include "base/OutsideXML.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

size_t parsedDepth(const std::string& text, TiXmlEncoding encoding) {
    TiXmlDocument document;
    // A UTF-8 lead byte can announce up to four bytes. With four more zeros after the text, a
    // parser that steps over a character cut off at the end still lands on a zero.
    std::string padded = text + std::string(4, '\0');
    // The result is not checked, since texts with unclosed elements also come here and the tree
    // built up to the error is what gets measured.
    document.Parse(padded.c_str(), nullptr, encoding);
    return xmlTreeDepth(document);
}

std::string repeated(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(XMLNestingDepth, CountsElementsAndStepsOverWhatHoldsNoElements) {
    struct Case {
        const char* text;
        size_t depth;
    };
    // Expected depths follow TinyXML, not strict XML. In "<a>1 < 2</a><b/>" the stray '<' runs to
    // the next '>' and takes the end tag with it, so b lands inside a and the depth is 2.
    const Case cases[] = {
        {"", 0},
        {"<a/>", 1},
        {"<a><b/><c>x</c></a>", 2},
        {"<a><b><c></c></b><d/></a>", 3},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\n\t<b/>\n</a>\n", 2},
        {"<!-- <x><y> --><a><!-- </a> --><b/></a>", 2},
        {"<a><![CDATA[<b><c></a>]]><d/></a>", 2},
        {"<a b=\"<c>\" d='>' e=\"</a>\"><f g=\"/>\"/></a>", 2},
        {"<!DOCTYPE a><a><?pi <b/> ?><c/></a>", 2},
        {"<a>1 < 2</a><b/>", 2},
        {"<a>x &lt;b&gt; &#60;c&#x3E;</a>", 1},
        {"<a><b c=\"1\"/><b c='2' /><b\td = \"3\"></b></a>", 2},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(xmlNestingDepth(item.text, TIXML_ENCODING_LEGACY), item.depth);
        EXPECT_EQ(xmlNestingDepth(item.text, TIXML_ENCODING_UTF8), item.depth);
        EXPECT_EQ(parsedDepth(item.text, TIXML_ENCODING_LEGACY), item.depth);
    }
}

// Texts that read one way by the XML rules and another by TinyXML's: the scan must never say less
// than the parser reaches, or a deep text gets through to it.
TEST(XMLNestingDepth, NeverSaysLessThanTheParserReaches) {
    constexpr size_t levels = 40;
    struct Case {
        const char* what;
        std::string head;
        std::string level;
        TiXmlEncoding encoding;
        size_t reaches = levels;  // what the parser reaches: all but one case hide the depth
    };
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    // Apart from the Latin-1 row, each repeat of a level leaves one more element open for the
    // parser, even where an end tag seems to close it. In "<a>&#x</a>x;" the reference runs to the
    // ';' and swallows the end tag. As UTF-8, 0xE0 announces three bytes and takes "</" with it;
    // as Latin-1 it is one character, so the elements close and stay siblings at depth 1.
    const Case cases[] = {
        {"plain", "", "<a>", TIXML_ENCODING_LEGACY},
        {"character reference over an end tag", "", "<a>&#x</a>x;", TIXML_ENCODING_LEGACY},
        {"decimal reference over an end tag", "", "<a>&#</a>#9;", TIXML_ENCODING_LEGACY},
        {"reference over a closing quote", "", "<a b=\"&#x\"></a>x;\">", TIXML_ENCODING_LEGACY},
        {"quote in a declaration", "", "<!x \"><a>", TIXML_ENCODING_LEGACY},
        {"quote in an instruction", "", "<?pi \"?><a>", TIXML_ENCODING_LEGACY},
        {"quote after a stray '<'", "", "<1 \"><a>", TIXML_ENCODING_LEGACY},
        {"comment", "", "<a><!-- </a> -->", TIXML_ENCODING_LEGACY},
        {"CDATA", "", "<a><![CDATA[</a>]]>", TIXML_ENCODING_LEGACY},
        {"quoted end tag", "", "<a b=\"</a>\">", TIXML_ENCODING_LEGACY},
        {"lead byte over an end tag", utf8, "<a>\xE0</a>", TIXML_ENCODING_UTF8},
        {"lead byte over a closing quote", utf8, "<a b=\"\xE0\"x\">", TIXML_ENCODING_UTF8},
        {"lead byte in Latin-1", latin1, "<a>\xE0</a>", TIXML_ENCODING_LEGACY, 1},
        {"byte order mark in a tag", "\xEF\xBB\xBF", "<a \xEF\xBB\xBF>", TIXML_ENCODING_UTF8},
        {"byte order mark before a name", utf8, "<\xEF\xBF\xBF a>", TIXML_ENCODING_UTF8},
        {"byte order mark as attribute name", "", "<a \xEF\xBB\xBF=\"1\">", TIXML_ENCODING_LEGACY},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string text = item.head + repeated(item.level, levels);
        EXPECT_EQ(outsideXMLEncoding(text), item.encoding);
        const size_t reached = parsedDepth(text, item.encoding);
        // Keeps the comparison below meaningful: if the parser stopped early, a scan that says too
        // little would pass unnoticed.
        EXPECT_EQ(reached, item.reaches);
        EXPECT_GE(xmlNestingDepth(text, item.encoding), reached) << "the parser reached " << reached;
    }
}

TEST(XMLNestingDepth, TheEncodingIsTheOneTinyXMLWouldFind) {
    struct Case {
        const char* text;
        TiXmlEncoding encoding;
    };
    // Without a byte order mark or declaration the answer is legacy; a declaration that names no
    // encoding means UTF-8.
    const Case cases[] = {
        {"<a/>", TIXML_ENCODING_LEGACY},
        {"\xEF\xBB\xBF<a/>", TIXML_ENCODING_UTF8},
        {"<?xml version=\"1.0\"?><a/>", TIXML_ENCODING_UTF8},
        {"  <?xml version=\"1.0\" encoding='utf-8'?><a/>", TIXML_ENCODING_UTF8},
        {"<?xml version=\"1.0\" encoding=\"UTF8\"?><a/>", TIXML_ENCODING_UTF8},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", TIXML_ENCODING_LEGACY},
    };
    for (const Case& item : cases) EXPECT_EQ(outsideXMLEncoding(item.text), item.encoding) << item.text;
}

TEST(ParseOutsideXML, ADeepTextIsRefusedUnparsedWithALogLine) {
    test::LogCapture log;
    const std::string deep = repeated("<a>", 50000);
    TiXmlDocument document;
    // Starts nonzero to show that a refusal resets it. The document must stay empty and free of
    // errors, which tells a refusal from a failed parse.
    size_t stop = 7;
    EXPECT_FALSE(parseOutsideXML(document, deep, "The test text", &stop));
    EXPECT_FALSE(document.Error());
    EXPECT_EQ(document.FirstChild(), nullptr);
    EXPECT_EQ(stop, 0u);
    bool logged = false;
    for (const std::string& line : log.texts())
        logged = logged || line.find("The test text: refused, its elements are nested deeper than 256 levels") !=
                               std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(ParseOutsideXML, TextAtTheLimitParsesAndTellsWhereTheParserStopped) {
    // Exactly maxXMLNesting levels are still accepted. The stop offset lies past the whitespace
    // after the last end tag, so the rest begins at "tail".
    const std::string text = repeated("<a>", maxXMLNesting) + repeated("</a>", maxXMLNesting) + "\n tail";
    TiXmlDocument document;
    size_t stop = 0;
    EXPECT_TRUE(parseOutsideXML(document, text, "The test text", &stop));
    EXPECT_EQ(xmlTreeDepth(document), maxXMLNesting);
    EXPECT_EQ(text.substr(stop), "tail");

    TiXmlDocument broken;
    EXPECT_FALSE(parseOutsideXML(broken, "<a><b></a>", "The test text"));
    EXPECT_TRUE(broken.Error());
}

TEST(ReadOutsideXMLFile, EveryLineEndBecomesOneLineFeed) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-outside-XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    const std::string path = folder + "/text.xml";
    // A carriage return and line feed pair counts as one line end, each of them alone as one too:
    // "\r\r\n\n\r" holds four. The row with a zero byte gives explicit lengths because a plain
    // literal would end there.
    const struct {
        std::string raw, read;
    } cases[] = {
        {"", ""},
        {"<a/>", "<a/>"},
        {"<a>\r\n</a>\r\n", "<a>\n</a>\n"},
        {"x\ry\rz", "x\ny\nz"},
        {"\r\r\n\n\r", "\n\n\n\n"},
        {"\n\r", "\n\n"},
        {"\rfirst", "\nfirst"},
        {std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
        {repeated("row\r\n", 1000), repeated("row\n", 1000)},
    };
    for (const auto& entry : cases) {
        // The temporary stream closes at the end of this statement, so the data is in the file
        // before it is read; binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << entry.raw;
        std::string text = "left over";
        EXPECT_TRUE(readOutsideXMLFile(path, text));
        EXPECT_EQ(text, entry.read) << entry.raw;
    }
    std::string text;
    EXPECT_FALSE(readOutsideXMLFile(folder + "/absent.xml", text));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorel
