#pragma once
// Every XML text from outside (files, state chunks, the clipboard, caches, preset blobs) reaches
// TinyXML through here. TinyXML parses one level of elements per level of its own recursion, so a
// text nested deeper than anything the system writes is refused before the parser sees it.

#include <tinyxml.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quorel {

// The deepest text the system writes is a layout with groups nested inside groups: two elements
// per level of groups when an adapter wraps each, three more for a module's window geometry, so the
// 64 levels of groups the layout reader takes stay below 140. 256 leaves room to spare and keeps
// the parser's recursion far from the end of a thread's stack.
inline constexpr size_t maxXMLNesting = 256;

// How TinyXML reads the text when told to find out for itself (byte order mark, else the first
// declaration's encoding); legacy for anything else. The parse is then told this, so the depth
// scan and the parser read the text the same way.
TiXmlEncoding outsideXMLEncoding(std::string_view text);

// The deepest element nesting TinyXML reaches when it parses the text with this encoding (utf8 or
// legacy). Follows TinyXML's own reading, not the XML standard's: quoted values, comments, CDATA,
// declarations, entities and multi-byte characters are stepped over as the parser steps over them;
// where the parser would stop with an error, so does the scan. Linear in the text.
size_t xmlNestingDepth(std::string_view text, TiXmlEncoding encoding);

// The deepest element of a tree TinyXML built, whether or not it stopped with an error: how deep
// its recursion went. Not recursive itself.
size_t xmlTreeDepth(const TiXmlNode& document);

// Parses the text from outside into document after the nesting check: false, logged, with the
// document empty when the text is refused; false with the parser's error in document when it is
// not well-formed. stop, when given, receives the offset where the parser stopped (the text's size
// when it read to the end). An unknown encoding is found out as TinyXML would.
bool parseOutsideXML(TiXmlDocument& document, std::string_view text, std::string_view what, size_t* stop = nullptr,
                     TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN);
// The same for a text the caller owns, parsed where it lies rather than from a copy: text is
// lengthened for the parse and given back as it was.
bool parseOutsideXMLInPlace(TiXmlDocument& document, std::string& text, std::string_view what,
                            size_t* stop = nullptr, TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN);

// What the parser found wrong with a text it stopped on, for a log line or a message: the fault and
// where it is, or that the text holds no XML at all.
std::string xmlFaultText(const TiXmlDocument& document);

// The whole file with its line ends made line feeds, as TinyXML's own file loading reads it;
// false when it cannot be read or is larger than a gigabyte.
bool readOutsideXMLFile(const std::string& nativePath, std::string& text);

}  // namespace quorel
