// Arbitrary bytes as XML text: whenever the depth scan lets a text through to TinyXML, the tree the
// parser builds (stopped by an error or not) is no deeper than the scan said, in either encoding.
// A deeper tree is a text that would reach the parser's recursion unchecked.

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/OutsideXML.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (TiXmlEncoding encoding : {TIXML_ENCODING_LEGACY, TIXML_ENCODING_UTF8}) {
        const size_t scanned = quorel::xmlNestingDepth(text, encoding);
        if (scanned > quorel::maxXMLNesting) continue;
        std::string padded(text);
        padded.append(4, '\0');
        TiXmlDocument document;
        document.Parse(padded.c_str(), nullptr, encoding);
        if (quorel::xmlTreeDepth(document) > scanned) __builtin_trap();
    }
    return 0;
}
