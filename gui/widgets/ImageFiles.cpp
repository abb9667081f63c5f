/*
 * Decodes an image file in stages, with each check guarding the next: file size and kind, then the
 * decoder, then the pixel count. Each failure path logs and leaves the caller's image empty, so
 * the return value and image.IsOk() agree.
 */
#include "gui/widgets/ImageFiles.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <filesystem>

#include "base/PluginLog.h"

namespace quorel {

void ensureImageHandlers() {
    static bool added = false;
    if (added) return;
    added = true;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr || wxImage::FindHandler(wxBITMAP_TYPE_GIF) == nullptr)
        wxInitAllImageHandlers();
}

bool loadImageFile(const std::string& path, wxImage& image, const char* failureText, bool gifOnly) {
    image.Destroy();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file already fails in the size query; the second test turns away paths that exist
    // but aren't regular files.
    if (error || !std::filesystem::is_regular_file(path, error)) {
        logError() << failureText << path;
        return false;
    }
    if (size > maximumImageFileBytes) {
        logError() << "image file too large (" << static_cast<uint64_t>(size) << " bytes): " << path;
        logError() << failureText << path;
        return false;
    }
    ensureImageHandlers();
    wxLogNull quiet;  // the toolkit's own complaint would open a box; the log line says it
    wxFileInputStream file(wxString::FromUTF8(path));
    wxBufferedInputStream in(file);
    const bool read = file.IsOk() && image.LoadFile(in, gifOnly ? wxBITMAP_TYPE_GIF : wxBITMAP_TYPE_ANY);
    if (!read || !image.IsOk()) {
        image.Destroy();
        logError() << failureText << path;
        return false;
    }
    const unsigned long pixels = static_cast<unsigned long>(image.GetWidth()) * static_cast<unsigned long>(image.GetHeight());
    // The limit itself passes: 4096 x 4096 gives 16777216 pixels and is kept, while 4097 x 4096 is
    // dropped.
    if (pixels > maximumImagePixels) {
        logError() << "image too large (" << image.GetWidth() << "x" << image.GetHeight() << "): " << path;
        image.Destroy();
        return false;
    }
    return true;
}

}  // namespace quorel
