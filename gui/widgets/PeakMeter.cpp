#include "gui/widgets/PeakMeter.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/rawbmp.h>

#include "gui/widgets/ImageFiles.h"
#include "gui/windows/WindowHelpers.h"

namespace {

// The picture's rows in the pixel layout of a 24-bit bitmap, copied into a buffer of our own so
// no raw access to a toolkit bitmap stays open.
bool readPicture(const std::string& path, quorel::MeterPicture& picture) {
    wxImage image;
    if (!quorel::loadImageFile(path, image, "loading through stream failed! for: ", true)) return false;
    wxBitmap bitmap(image, 24);
    if (!bitmap.IsOk()) return false;
    wxNativePixelData data(bitmap);
    if (!data) return false;
    picture.width = bitmap.GetWidth();
    picture.height = bitmap.GetHeight();
    // Only the pixels of a row: the toolkit's last row may be shorter than its row stride.
    picture.bytesPerRow = static_cast<size_t>(picture.width) * sizeof(wxNativePixelFormat::ChannelType) *
                          wxNativePixelFormat::SizePixel;
    picture.pixels.resize(picture.bytesPerRow * static_cast<size_t>(picture.height));
    wxNativePixelData::Iterator rows(data);
    for (int row = 0; row < picture.height; ++row) {
        wxNativePixelData::Iterator at = rows;
        at.OffsetY(data, row);
        std::memcpy(picture.pixels.data() + picture.bytesPerRow * static_cast<size_t>(row), at.m_ptr, picture.bytesPerRow);
    }
    return true;
}

}  // namespace

wxBEGIN_EVENT_TABLE(PeakMeter, wxPanel)
    EVT_PAINT(PeakMeter::OnPaint)
wxEND_EVENT_TABLE()

PeakMeter::PeakMeter(wxWindow* parent, const std::string& litPath, const std::string& unlitPath)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    if (readPicture(litPath, m_lit) && readPicture(unlitPath, m_unlit)) {
        SetSize(m_unlit.width, m_unlit.height);
        SetInitialSize(wxSize(m_unlit.width, m_unlit.height));
        m_meterBitmap = std::make_unique<wxBitmap>(m_unlit.width, m_unlit.height, 24);
        if (!m_meterBitmap->IsOk()) m_meterBitmap.reset();
    }
    quorel::applySkinBackground(this);
}

void PeakMeter::setLevels(float level, float peak) {
    if (level == m_level) return;
    m_level = level;
    m_peak = peak;
    Refresh(false);
}

const wxBitmap* PeakMeter::composedBitmap() {
    if (!m_meterBitmap) return nullptr;
    wxNativePixelData data(*m_meterBitmap);
    if (!data) return nullptr;
    const int stride = data.GetRowStride();
    wxNativePixelData::Iterator origin(data);
    auto* first = reinterpret_cast<uint8_t*>(origin.m_ptr);
    if (stride < 0) return nullptr;  // rows bottom-up: not a layout this toolkit uses
    quorel::composeMeterRows(first, static_cast<size_t>(stride), m_meterBitmap->GetHeight(), m_lit, m_unlit, m_level,
                             m_peak, &m_peakCache);
    return m_meterBitmap.get();
}

void PeakMeter::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxBitmap* bitmap = composedBitmap();
    if (bitmap == nullptr) return;
    wxMemoryDC memory;
    memory.SelectObjectAsSource(*bitmap);
    dc.Blit(0, 0, bitmap->GetWidth(), bitmap->GetHeight(), &memory, 0, 0, wxCOPY, false);
    memory.SelectObject(wxNullBitmap);
}
