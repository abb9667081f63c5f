#include "gui/canvas/CanvasFont.h"

#include <FTGL/ftgl.h>

#include "base/PluginLog.h"
#include "platform/cf/TextEncoding.h"

namespace quorel {

TextureFont::TextureFont(const std::string& path, int pointSize, const char* loadError, const char* sizeError)
    : file(path) {
    if (path.empty()) return;  // the skin found no font: this kind of text is not drawn
    auto loaded = std::make_unique<FTTextureFont>(path.c_str());
    if (loaded->Error() != 0) {
        logError() << loadError << path;
        return;
    }
    if (pointSize < 1 || !loaded->FaceSize(static_cast<unsigned int>(pointSize), 72)) {
        logError() << sizeError << " " << pointSize << " for " << path;
        return;
    }
    face = std::move(loaded);
}

TextureFont::~TextureFont() = default;

namespace {

// FTGL reads UTF-8; names from older layouts may be Latin-1 bytes.
template <typename Use>
auto asUTF8(const std::string& text, Use use) {
    if (cf::isValidUTF8(text)) return use(text.c_str());
    const std::string converted = cf::latin1ToUTF8(text);
    return use(converted.c_str());
}

}  // namespace

float TextureFont::advance(const std::string& text) {
    if (!face) return 0.0f;
    return asUTF8(text, [this](const char* utf8) { return face->Advance(utf8); });
}

void TextureFont::render(const std::string& text) {
    if (face) asUTF8(text, [this](const char* utf8) { face->Render(utf8); });
}

}  // namespace quorel
