#include "gui/canvas/CanvasFont.h"

#include <FTGL/ftgl.h>

#include "base/PluginLog.h"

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

float TextureFont::advance(const std::string& text) { return face ? face->Advance(text.c_str()) : 0.0f; }

void TextureFont::render(const std::string& text) {
    if (face) face->Render(text.c_str());
}

}  // namespace quorel
