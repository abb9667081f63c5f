#pragma once
// The vertical level meter of the audio windows, drawn from a lit and an unlit picture of the
// same size ("peakOn.gif", "peakOff.gif"). Owners measure, hold and release levels and hand
// them over on their GUI ticks; a repaint copies whole rows and transfers one bitmap. GUI thread.

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <memory>
#include <string>

#include "gui/widgets/PeakMeterRows.h"

class PeakMeter : public wxPanel {
public:
    PeakMeter(wxWindow* parent, const std::string& litPath, const std::string& unlitPath);
    ~PeakMeter() override = default;

    // Stores both and repaints only when the level differs from the shown one.
    void setLevels(float level, float peak);
    void OnPaint(wxPaintEvent& event);

    bool isComplete() const { return m_meterBitmap != nullptr; }
    float level() const { return m_level; }
    float peak() const { return m_peak; }
    // Composes the current rows into the meter bitmap (what a paint shows).
    const wxBitmap* composedBitmap();

private:
    std::unique_ptr<wxBitmap> m_meterBitmap;
    quorel::MeterPicture m_lit;
    quorel::MeterPicture m_unlit;
    quorel::MeterPeakCache m_peakCache;
    float m_level = 0.0f;
    float m_peak = 0.0f;
    wxDECLARE_EVENT_TABLE();
};
