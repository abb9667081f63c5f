#include "gui/widgets/SkinGraphics.h"

#include <GL/gl.h>
#include <wx/colour.h>
#include <wx/image.h>

#include <filesystem>
#include <vector>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Skin.h"
#include "gui/widgets/ImageFiles.h"

namespace quorel {

unsigned int g_muteTexture = 0;
unsigned int g_passthroughTexture = 0;

namespace {

bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

wxColour Skin::getColour(uint32_t number) const {
    const SkinColourBytes bytes = colourBytes(number);
    return wxColour(bytes.red, bytes.green, bytes.blue, wxALPHA_OPAQUE);
}

const wxImage& skinButtonImage(bool down) {
    struct Loaded {
        wxImage image;
        uint32_t loadCount = 0;
        std::string path;
    };
    static Loaded images[2];
    Loaded& entry = images[down ? 1 : 0];
    Skin* skin = Skin::instance();
    if (skin == nullptr) return entry.image;
    const std::string& path = down ? skin->m_buttonDownImagePath : skin->m_buttonUpImagePath;
    if (entry.loadCount != skin->loadCount || entry.path != path) {
        entry.loadCount = skin->loadCount;
        entry.path = path;
        entry.image.Destroy();
        if (!path.empty()) loadImageFile(path, entry.image, "loading through stream failed! for: ");
    }
    return entry.image;
}

std::string badgeImageProblem(int width, int height) {
    if (width <= 0 || height <= 0) return "Unable to load: ";
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) return "Image size not a power of 2: ";
    return {};
}

std::string loadTexture(const std::string& path, unsigned int& texture) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    wxImage image;
    loadImageFile(path, image, "loading through stream also failed! for: ");
    const std::string problem = badgeImageProblem(image.IsOk() ? image.GetWidth() : 0, image.IsOk() ? image.GetHeight() : 0);
    if (!problem.empty()) {
        const std::string text = translate(problem) + path;
        logError() << text;
        return text;
    }
    image = image.Mirror(false);  // the texture's first row is the image's bottom row
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const unsigned char* rgb = image.GetData();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (image.HasMask()) {
        const unsigned char r = image.GetMaskRed(), g = image.GetMaskGreen(), b = image.GetMaskBlue();
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
            const unsigned char* p = rgb + i * 3;
            rgba[i * 4] = p[0];
            rgba[i * 4 + 1] = p[1];
            rgba[i * 4 + 2] = p[2];
            rgba[i * 4 + 3] = (p[0] == r && p[1] == g && p[2] == b) ? 0 : 255;
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    }
    return {};
}

std::string Skin::loadStateImages() {
    struct Badge {
        const std::string& file;
        unsigned int& texture;
        const char* missing;
    };
    if (resourceSkinsMissing()) {
        // No badge file to look for: the textures stay without an image, as missing ones do, and
        // the user hears of the folder rather than of each file.
        for (unsigned int* texture : {&g_muteTexture, &g_passthroughTexture}) {
            GLuint name = 0;
            glGenTextures(1, &name);
            *texture = name;
        }
        return translate(missingSkinsNotice());
    }
    std::string first;
    for (const Badge& badge : {Badge{m_muteImage, g_muteTexture, "mutefile doesn't exist?: "},
                               Badge{m_passthroughImage, g_passthroughTexture, "ptfile doesn't exist?: "}}) {
        if (badge.file.empty()) {
            // A skin may name no badge image (an empty skin file): the badge has none, and no
            // file is looked for.
            GLuint name = 0;
            glGenTextures(1, &name);
            badge.texture = name;
            logInfo() << "Skin: no " << (&badge.texture == &g_muteTexture ? "mute" : "passthrough")
                      << " image named; the badge is drawn without one";
            continue;
        }
        std::string path = m_skinFolder + "/" + badge.file;
        if (!fileExists(path)) path = m_defaultPath + "/" + badge.file;
        if (!fileExists(path)) logError() << badge.missing << path;
        const std::string problem = loadTexture(path, badge.texture);
        if (first.empty()) first = problem;
    }
    return first;
}

}  // namespace quorel
