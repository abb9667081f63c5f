/*
 * Draws spectral curves over a value axis and a frequency axis, and turns mouse strokes into bin
 * values. The base canvas holds the geometry and scale, and its paint handler draws the axes
 * before calling the derived canvas for its curves. Curve heights are stored as points for a fixed
 * reference height and scaled to the window only when drawn, so resizing needs no new points.
 * Mouse positions go the other way: pixel to axis unit to bin, and height to value. The derived
 * canvases differ in how many curves they hold and in what a press does; a drop target accepts a
 * curve dragged from a frozen display.
 */
#include "gui/windows/SpectralCanvases.h"

#include <wx/dcbuffer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/DSPInfo.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/SpectralGraphGUI.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/spectral/shared/GraphCurves.h"
#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

namespace {

// The lowest level the status line shows in dB; anything below reads "-oo".
constexpr double silentLevel = 1e-5;

// Shared by the drawn canvases: a press takes the mouse, a drag step draws, a release lets it go.
// False for the events a stroke does not use.
template <typename Canvas>
bool handleStroke(Canvas& canvas, wxMouseEvent& event) {
    if (event.LeftDown()) {
        // The capture is checked first because wxWidgets does not allow a window to take the mouse
        // twice, or to release it without holding it. The press itself draws nothing; drawing
        // starts with the first drag event.
        if (!canvas.HasCapture()) canvas.CaptureMouse();
        return true;
    }
    if (event.LeftUp()) {
        if (canvas.HasCapture()) canvas.ReleaseMouse();
        return true;
    }
    // Without the capture, the button went down somewhere else, and the motion is not a stroke on
    // this canvas.
    if (event.Dragging() && canvas.HasCapture()) {
        canvas.dragTo(event.GetX(), event.GetY());
        return true;
    }
    return false;
}

// Every mouse event (buttons, motion, enter, leave, wheel) to the canvas's handler.
template <typename Canvas>
void bindMouseEvents(Canvas& canvas, void (Canvas::*handler)(wxMouseEvent&)) {
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                      wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_MOTION,
                      wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL})
        canvas.Bind(type, handler, &canvas);
}

}  // namespace

// ---- Base --------------------------------------------------------------------------------------

BaseSpectralCanvas::BaseSpectralCanvas(wxWindow* parent, SpectralUsingGraph& graph, ModuleWindow& status)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(400, 310), wxHSCROLL, "panel"),
      module(graph),
      statusWindow(status),
      displayMaximum(graph.getRangeMax()),
      valueMaximum(graph.getMaxValue()),
      bins(std::max(0, graph.getNumBins())) {
    // One pixel per bin until the first size event sets the real width.
    graphWidth = bins;
    // A range that ends at exactly 1 is shown in decibels, any other on a linear scale. A derived
    // constructor may still override this.
    scaleKind = displayMaximum == 1.0f ? decibelScale : linearScale;
    // wxAutoBufferedPaintDC in OnPaint needs this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    applySkinBackground(this);
    EnableScrolling(true, false);
    // Scrolls sideways in steps of 10 pixels: 512 bins give (512 + 80) / 10 = 59 steps, or 590
    // pixels. Vertically there is nothing to scroll.
    SetScrollbars(10, 0, (bins + 80) / 10, 0);
    Bind(wxEVT_SIZE, &BaseSpectralCanvas::OnSize, this);
    Bind(wxEVT_PAINT, &BaseSpectralCanvas::OnPaint, this);
}

BaseSpectralCanvas::~BaseSpectralCanvas() {
    // A window must not be destroyed while it still holds the mouse.
    if (HasCapture()) ReleaseMouse();
}

// Maps a value to a stored point, with 0 at the top and 1 at the bottom of the graph. The decibel
// scale spans 100 dB: 0.1 is -20 dB and gives 0.2, and anything at or below 0.00001 lands on the
// bottom. On the linear scale the value must already be normalised to 0 to 1. NaN is handled
// first, since clamping would not remove it, and goes to the top.
float BaseSpectralCanvas::pointOf(double v) const {
    double t = 0.0;
    if (std::isnan(v))
        t = 0.0;
    else if (inDecibels())
        t = v > 0.0 ? std::clamp(-0.2 * std::log10(v), 0.0, 1.0) : 1.0;
    else
        t = std::clamp(1.0 - v, 0.0, 1.0);
    const double h = graphHeight;
    // Rounds down to a whole screen pixel first and then to a whole reference unit, so the stored
    // point follows the height visible at the current window size.
    return static_cast<float>(std::trunc((std::trunc(h * t + top) - top) / (h / referenceHeight)) + top);
}

// Scales a stored point to the current graph height. The top offset is taken off before scaling
// and added back after, because it does not grow with the window.
int BaseSpectralCanvas::screenY(float point) const {
    return static_cast<int>(static_cast<double>(graphHeight) / referenceHeight * (std::trunc(point) - top)) + top;
}

double BaseSpectralCanvas::valueOfY(int y) const {
    y = std::clamp(y, top, graphHeight + top);
    if (inDecibels()) return std::pow(10.0, -5.0 * (y - top) / graphHeight);
    return (1.0 - static_cast<double>(y - top) / graphHeight) * valueMaximum;
}

float BaseSpectralCanvas::pointOfY(int y) const {
    return static_cast<float>(std::trunc((y - top) / (static_cast<double>(graphHeight) / referenceHeight)) + top);
}

// Turns an unscrolled x into a position on the frequency axis, counted in units from 0 to bins - 1
// across the graph. With 512 bins on 1024 pixels, 300 pixels right of the margin is unit 150. The
// product is formed in 64 bits so it cannot overflow. Results outside the range are possible, and
// callers check for them.
int32_t BaseSpectralCanvas::unitsOf(int x) const {
    if (graphWidth <= 0) return -1;
    return static_cast<int32_t>(static_cast<int64_t>(x - margin) * bins / graphWidth);
}

int32_t BaseSpectralCanvas::binOfUnits(int32_t units) const { return binOfUnit(units, bins); }

double BaseSpectralCanvas::tickFrequency(int i) const {
    const DSPInfo* info = module.getDSPInfo();
    // Without DSP info the Nyquist frequency counts as 0, and every tick then reads 0.
    const double nyquist = info != nullptr ? info->sampleRate / 2.0 : 0.0;
    const int ticks = bins / 64;
    // Up to 64 bins the axis shows one bin per unit, and its one tick sits at the Nyquist frequency.
    if (ticks <= 1 || nyquist <= 0.0) return nyquist * i / std::max(1, ticks);
    // The ticks are evenly spaced in octaves, from twice the bin width at tick 1 to the Nyquist
    // frequency at the last. With 24000 Hz and 512 bins there are 8 ticks: the first is 93.75 Hz,
    // the eighth 24000 Hz, and each step is 8/7 of an octave.
    const double e = std::log2(nyquist / bins) + 1.0;
    const double f = (std::log2(nyquist) - e) / (ticks - 1);
    return std::pow(2.0, e + (i - 1) * f);
}

void BaseSpectralCanvas::setStatus(const char* text) {
    // A window without a status bar simply shows nothing.
    if (wxStatusBar* bar = statusWindow.GetStatusBar()) bar->SetStatusText(wxString::FromUTF8(text), 0);
}

// Bins are counted from 1 in the status line; the frequency is the table's entry under that number.
int BaseSpectralCanvas::binLabel(char* text, size_t size, int32_t bin) const {
    const int used = std::snprintf(text, size, "(%d) %fHz: ", bin + 1, static_cast<double>(module.getBinFrequency(bin + 1)));
    // snprintf returns the length the full text would have had, or a negative number on failure.
    // Clamping keeps the caller's next write inside the buffer: 70 for a 64-byte buffer becomes
    // 63, which leaves room for the terminator only.
    return std::clamp(used, 0, static_cast<int>(size) - 1);
}

void BaseSpectralCanvas::showPointerInfo(int x, int y) {
    // Mouse events give window positions, while the axes and curves are laid out in unscrolled
    // coordinates.
    const wxPoint at = CalcUnscrolledPosition(wxPoint(x, y));
    const int32_t units = unitsOf(at.x);
    // Outside the graph the last status text is left standing.
    if (at.y < top || units < 0 || units >= bins || at.y > graphHeight + top) return;
    const int32_t bin = binOfUnits(units);
    const double v = module.getBinValue(bin);
    char text[64];
    const int used = binLabel(text, sizeof text, bin);
    char* rest = text + used;
    const size_t room = sizeof text - static_cast<size_t>(used);
    if (!inDecibels())
        std::snprintf(rest, room, "%f", v);
    else if (v >= silentLevel)
        std::snprintf(rest, room, "%fdB", 20.0 * std::log10(v));
    else
        std::snprintf(rest, room, "-oodB");
    setStatus(text);
}

// Works from the pointer height, not from the module, because dragStep calls it before the bin's
// new value is set. The caller has already clamped y to the graph.
void BaseSpectralCanvas::showDragInfo(int32_t bin, int y) {
    char text[64];
    const int used = binLabel(text, sizeof text, bin);
    char* rest = text + used;
    const size_t room = sizeof text - static_cast<size_t>(used);
    const double linear = (1.0 - static_cast<double>(y - top) / graphHeight) * displayMaximum;
    if (!inDecibels())
        std::snprintf(rest, room, "%f", linear);
    else if (linear >= 0.0001)
        std::snprintf(rest, room, "%fdB", -100.0 * (y - top) / graphHeight);
    else
        std::snprintf(rest, room, "-oodB");
    setStatus(text);
}

void BaseSpectralCanvas::OnSize(wxSizeEvent& event) {
    const wxSize client = GetClientSize();
    // At least one pixel per bin is kept, and a narrower window scrolls instead. The height never
    // drops below the reference height, which also keeps the divisions by graphHeight away from
    // zero.
    graphWidth = std::max(bins, client.GetWidth() - 2 * margin);
    graphHeight = std::max(referenceHeight, client.GetHeight() - 70);
    Refresh(true);
    // Lets wxScrolledWindow see the event too and adjust its scrollbars.
    event.Skip();
}

void BaseSpectralCanvas::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so everything below draws in unscrolled
    // coordinates, the same ones the mouse code uses.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetFont(*wxSMALL_FONT);
    dc.SetTextForeground(*wxBLACK);
    const int cw = dc.GetCharWidth();
    const int ch = dc.GetCharHeight();
    // The margin follows the font's character width and is shared: drawCurve places bins with it
    // and unitsOf subtracts it, so both must read the same member.
    margin = 7 * cw;
    const int h = graphHeight;
    // Half a character higher, so that each label is centred on the level it names.
    const int y0 = top - ch / 2;
    // The value axis.
    char label[32];
    if (inDecibels()) {
        dc.DrawText("  -oo -", 0, y0 + h);
        // Ten steps of 10 dB match the 100 dB span in pointOf: the -30 label sits three tenths of
        // the way down.
        for (int k = 9; k >= 1; --k) {
            std::snprintf(label, sizeof label, "  -%d -", 10 * k);
            dc.DrawText(label, 0, y0 + k * h / 10);
        }
        dc.DrawText("     0 -", 0, y0);
    } else {
        dc.DrawText("0.0 -", 0, y0 + h);
        for (int k = 1; k <= 4; ++k) {
            // Labels quarters of the range: a maximum of 2 gives 0.50, 1.00, 1.50 and 2.00, from
            // the bottom up.
            std::snprintf(label, sizeof label, "%.2f -", 0.25 * k * displayMaximum);
            dc.DrawText(label, 0, y0 + (4 - k) * h / 4);
        }
    }
    // The frequency axis: a tick and its frequency every 64 units.
    const int tickY = h + 50 - 2 * ch;
    const int labelY = h + 50 - ch;
    dc.DrawText("|", margin - cw / 10, tickY);
    dc.DrawText("0", margin - cw / 4, labelY);
    if (bins >= 64) {
        const int ticks = bins / 64;
        for (int i = 1; i <= ticks; ++i) {
            // Multiplying before dividing puts the last tick exactly at graphWidth, without adding
            // up rounding errors.
            const int x = i * graphWidth / ticks;
            dc.DrawText("|", margin - cw / 10 + x, tickY);
            std::snprintf(label, sizeof label, "%.2f", tickFrequency(i));
            // Centred under its tick, the last one kept inside the canvas.
            const int width = dc.GetTextExtent(label).GetWidth();
            const int right = std::max(GetVirtualSize().GetWidth(), GetClientSize().GetWidth()) - 2;
            dc.DrawText(label, std::min(x + margin - width / 2, right - width), labelY);
        }
    }
    // The derived canvas draws last, so its curves lie over the axis labels.
    drawGraph(dc);
}

// Expects one stored point per bin. The x position advances by axis unit, while the height comes
// from the bin that binOfUnits gives for that unit, so the curve follows the same axis as the
// pointer.
void BaseSpectralCanvas::drawCurve(wxDC& dc, const float* points) const {
    if (bins <= 0) return;
    const double step = static_cast<double>(graphWidth) / bins;
    // With a single bin the loop below draws no line, so this dot is all there is to see.
    dc.DrawPoint(margin, screenY(points[0]));
    int lastX = margin;
    int lastY = screenY(points[binOfUnits(0)]);
    for (int32_t i = 1; i < bins; ++i) {
        // Multiplied from a fractional step each time, so rounding does not build up towards the
        // right edge.
        const int x = margin + static_cast<int>(step * i);
        const int y = screenY(points[binOfUnits(i)]);
        dc.DrawLine(lastX, lastY, x, y);
        lastX = x;
        lastY = y;
    }
}

// Handles one step of a stroke. The step's own bin and the bins passed since the last step get
// their values, and the position is remembered for the next step. The stored points serve the
// drawing, while setBinValue changes the module.
void BaseSpectralCanvas::dragStep(float* points, int x, int y) {
    const wxPoint at = CalcUnscrolledPosition(wxPoint(x, y));
    const int32_t prevBin = binOfUnits(unitsOf(lastDragX));
    const int32_t units = unitsOf(at.x);
    // Leaving sideways does not move the remembered position, so a stroke that comes back joins on
    // from its last step inside the graph.
    if (units < 0 || units >= bins) return;
    const int32_t j = binOfUnits(units);
    // Dragging above or below the graph holds the bin at its highest or lowest level.
    const int yy = std::clamp(at.y, top, graphHeight + top);
    showDragInfo(j, yy);
    points[j] = pointOfY(yy);
    const auto setBin = [&](int32_t k, int height) { module.setBinValue(k, static_cast<float>(valueOfY(height))); };
    // A -1 in either means there is no earlier step, so the first step of a stroke sets its own
    // bin only.
    if (lastDragX != -1 && lastDragY != -1) {
        const int d = lastDragX - at.x;
        // A quick stroke passes bins between two steps: they follow the line between the two
        // heights, one slope step (whole pixels) per bin.
        if (d <= -2) {
            if (prevBin + 1 < j) {
                // Moving from x 100, y 50 to x 104, y 70 gives 20 / 4 = 5. With prevBin 10 and j
                // 14, bins 11, 12 and 13 get the heights 55, 60 and 65.
                const int step = (yy - lastDragY) / (at.x - lastDragX);
                for (int32_t k = prevBin + 1; k < j; ++k) {
                    const int yk = std::clamp(lastDragY + (k - prevBin) * step, top, graphHeight + top);
                    points[k] = pointOfY(yk);
                    setBin(k, yk);
                }
            }
        } else if (d >= 2) {
            if (j + 1 < prevBin) {
                // The mirror case for a leftward stroke: it counts up from the new bin j, so the
                // line starts at the new height yy.
                const int step = (lastDragY - yy) / (lastDragX - at.x);
                for (int32_t k = j + 1; k < prevBin; ++k) {
                    const int yk = std::clamp(yy + (k - j) * step, top, graphHeight + top);
                    points[k] = pointOfY(yk);
                    setBin(k, yk);
                }
            }
        } else {
            for (int32_t k = std::min(prevBin, j) + 1; k < std::max(prevBin, j); ++k) setBin(k, yy);
        }
    }
    setBin(j, yy);
    // Stored unscrolled, so scrolling in the middle of a stroke does not shift where the next step
    // joins.
    lastDragX = at.x;
    lastDragY = yy;
    Refresh(false);
}

// ---- Drawn graph -------------------------------------------------------------------------------

GraphCanvas::GraphCanvas(wxWindow* parent, SpectralUsingGraph& graph, ModuleWindow& status)
    : BaseSpectralCanvas(parent, graph, status), points(static_cast<size_t>(bins), static_cast<float>(top)) {
    bindMouseEvents(*this, &GraphCanvas::OnMouse);
}

void GraphCanvas::setPoint(int32_t bin, double normalised) {
    // Bins outside the graph are ignored, so a caller need not check the range first.
    if (bin >= 0 && bin < bins) points[static_cast<size_t>(bin)] = pointOf(normalised);
}

void GraphCanvas::drawGraph(wxDC& dc) {
    dc.SetPen(*wxBLACK_PEN);
    drawCurve(dc, points.data());
}

// A release ends the stroke, so that the next press does not join it.
void GraphCanvas::OnMouse(wxMouseEvent& event) {
    if (event.LeftUp()) endStroke();
    // Moving is true only with no button held, so the pointer read-out does not overwrite the text
    // a drag has just set.
    if (!handleStroke(*this, event) && event.Moving()) showPointerInfo(event.GetX(), event.GetY());
    event.Skip();
}

// ---- Display -----------------------------------------------------------------------------------

DisplayGraphCanvas::DisplayGraphCanvas(wxWindow* parent, SpectralUsingGraph& graph, ModuleWindow& status,
                                       SpectralDisplayGraphGUI& owner)
    : BaseSpectralCanvas(parent, graph, status),
      panel(owner),
      channels(std::max(1, graph.getNumGraphs())),
      points(static_cast<size_t>(channels) * static_cast<size_t>(bins), static_cast<float>(top)),
      pens(static_cast<size_t>(channels), *wxRED_PEN) {
    bindMouseEvents(*this, &DisplayGraphCanvas::OnMouse);
}

void DisplayGraphCanvas::setPoint(int32_t index, double normalised) {
    // One index covers all channels, each a block of bins: with 512 bins, bin 3 of channel 1 is
    // index 515. setPoint is the writing side of the layout that drawGraph reads.
    if (index < 0 || static_cast<size_t>(index) >= points.size()) return;
    if (scaleKind != linearScale && scaleKind != decibelScale) return;
    points[static_cast<size_t>(index)] = pointOf(normalised);
}

void DisplayGraphCanvas::setPen(int32_t channel, const wxPen& pen) {
    if (channel >= 0 && channel < channels) pens[static_cast<size_t>(channel)] = pen;
}

void DisplayGraphCanvas::drawGraph(wxDC& dc) {
    for (int32_t c = 0; c < channels && bins > 0; ++c) {
        dc.SetPen(pens[static_cast<size_t>(c)]);
        drawCurve(dc, points.data() + static_cast<size_t>(c) * static_cast<size_t>(bins));
    }
}

// Takes the values from the module, not from the stored points, which are rounded to whole units.
// The caller owns the returned object.
wxCustomDataObject* DisplayGraphCanvas::makeCurveData() const {
    std::vector<float> values(static_cast<size_t>(bins));
    for (int32_t j = 0; j < bins; ++j) values[static_cast<size_t>(j)] = module.getBinValue(j);
    const std::string text = curveText(values);
    auto* data = new wxCustomDataObject(curveDataFormat());
    data->SetData(text.size(), text.data());
    return data;
}

void DisplayGraphCanvas::OnMouse(wxMouseEvent& event) {
    // Only a frozen display can be dragged out; on a running one a press starts nothing here.
    if (event.LeftDown() && panel.isFrozen()) {
        // wxDropSource does not own the data, so the pointer keeps it alive until DoDragDrop
        // returns and frees it afterwards.
        const std::unique_ptr<wxCustomDataObject> data(makeCurveData());
        wxDropSource source(*data, this);
        source.DoDragDrop(wxDrag_CopyOnly);
    } else if (event.Moving()) {
        showPointerInfo(event.GetX(), event.GetY());
    }
    event.Skip();
}

// ---- Magnitude EQ ------------------------------------------------------------------------------

EditorGraphCanvas::EditorGraphCanvas(wxWindow* parent, SpectralUsingGraph& graph, ModuleWindow& status)
    : BaseSpectralCanvas(parent, graph, status), points(3 * static_cast<size_t>(bins), static_cast<float>(top)) {
    // Set after the base constructor, which picks the scale from the range: this canvas uses
    // decibels whatever that range is.
    scaleKind = decibelScale;
    bindMouseEvents(*this, &EditorGraphCanvas::OnMouse);
}

void EditorGraphCanvas::setPoint(int32_t index, double value) {
    // The first two blocks of bins are the settable curves. The third holds their product and is
    // only ever computed below, so its indexes are refused here.
    if (index < 0 || index >= 2 * bins) return;
    points[static_cast<size_t>(index)] = pointOf(value);
    if (!inDecibels()) return;
    const int32_t bin = index % bins;
    // Both levels as their points show them, multiplied.
    const auto levelOf = [&](float point) {
        // Goes from stored point to screen pixel to level, the reverse of pointOf at the current
        // height.
        const double h = graphHeight;
        return std::pow(10.0, -5.0 * std::trunc((point - top) * h / referenceHeight) / h);
    };
    // Multiplying levels adds decibels: -20 dB (0.1) and -30 dB (about 0.0316) combine to -50 dB.
    // A sum below -100 dB lands on the bottom, because pointOf clamps it.
    const double product = levelOf(this->point(0, bin)) * levelOf(this->point(1, bin));
    points[2 * static_cast<size_t>(bins) + static_cast<size_t>(bin)] = pointOf(product);
}

void EditorGraphCanvas::drawGraph(wxDC& dc) {
    if (bins <= 0) return;
    dc.SetPen(*wxBLACK_PEN);
    drawCurve(dc, points.data());
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
    drawCurve(dc, points.data() + bins);
    // The product is drawn last and so stays visible where it crosses the two curves it comes
    // from.
    dc.SetPen(*wxGREY_PEN);
    drawCurve(dc, points.data() + 2 * static_cast<size_t>(bins));
}

void EditorGraphCanvas::OnMouse(wxMouseEvent& event) {
    // Forgets the last position, so the next press starts a new stroke and draws no line from the
    // old one.
    if (event.LeftUp()) endStroke();
    handleStroke(*this, event);
    event.Skip();
}

// ---- Drag and drop -----------------------------------------------------------------------------

wxDataFormat curveDataFormat() {
    // Created on the first call and then shared, so the drag source and the drop target name the
    // same format and recognise each other's data.
    static const wxDataFormat format("application/x-dorvel-curve");
    return format;
}

GraphDropTarget::GraphDropTarget(SpectralUsingGraph& graph)
    : module(graph), data(new wxCustomDataObject(curveDataFormat())) {
    // The drop target takes ownership of the data object; the data member is just a typed pointer
    // to it and must not be deleted separately.
    SetDataObject(data);
    SetDefaultAction(wxDragCopy);
}

wxDragResult GraphDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) {
    // GetData copies the dropped bytes into the data object, so it must succeed before anything is
    // read from it. An empty drop is refused.
    if (!GetData() || data->GetSize() < 1) return wxDragNone;
    // The length is given explicitly, because the dropped bytes need not end in a null character.
    const std::string_view text(static_cast<const char*>(data->GetData()), data->GetSize());
    return OnDropText(x, y, text) ? defaultResult : wxDragNone;
}

// The position is ignored: a curve applies to the whole graph wherever it lands. The result is
// true whatever the text holds.
bool GraphDropTarget::OnDropText(wxCoord, wxCoord, std::string_view text) {
    dropCurve(module, text);
    return true;
}

}  // namespace quorel
