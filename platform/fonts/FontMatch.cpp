#include "platform/fonts/FontMatch.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace quorel {

namespace {

bool readable(const FcChar8* file) { return file != nullptr && access(reinterpret_cast<const char*>(file), R_OK) == 0; }

}  // namespace

std::string matchFontFamily(const std::string& family) {
    if (!FcInit()) return {};
    std::string result;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &outcome)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && readable(file))
            result = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

std::string anyFontFile() {
    if (!FcInit()) return {};
    std::string result;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    if (pattern != nullptr && objects != nullptr) {
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < fonts->nfont && result.empty(); ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && readable(file))
                    result = reinterpret_cast<const char*>(file);
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (pattern != nullptr) FcPatternDestroy(pattern);
    return result;
}

}  // namespace quorel
