#pragma once
// The texts of the patch canvas: a font that measures and draws one line. The canvas draws
// with texture fonts (FTGL over FreeType, from the skin's font files); layout code only asks
// for advances, so tests measure with fonts of fixed advances and need no GL context.

#include <memory>
#include <string>

class FTFont;

namespace quorel {

class CanvasFont {
public:
    virtual ~CanvasFont() = default;
    // The pen's advance over the text, in units of the font's point size (one unit a pixel).
    virtual float advance(const std::string& text) = 0;
    // Draws the text with its origin at the model-view's origin, baseline on y = 0, in the
    // current colour. The caller has enabled 2D texturing.
    virtual void render(const std::string& text) = 0;
};

// A texture font of one point size at 72 dots per inch. The canvas's GL context must be
// current for every call (glyphs become textures when first measured or drawn). A file that
// cannot be read makes a font that is logged once, measures 0 and draws nothing.
class TextureFont : public CanvasFont {
public:
    // The two texts begin the log lines of a file that cannot be read and of a refused size.
    TextureFont(const std::string& path, int pointSize, const char* loadError = "Unable to load font: ",
                const char* sizeError = "Unable to set font size");
    ~TextureFont() override;
    TextureFont(const TextureFont&) = delete;
    TextureFont& operator=(const TextureFont&) = delete;

    bool isLoaded() const { return face != nullptr; }
    const std::string& path() const { return file; }
    float advance(const std::string& text) override;
    void render(const std::string& text) override;

private:
    std::string file;
    std::unique_ptr<FTFont> face;  // null when the file or the size was refused
};

}  // namespace quorel
