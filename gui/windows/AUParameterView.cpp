/*
 * Shows one slider row per parameter of a hosted unit and, for panners, a round pad that sets
 * azimuth and distance. Slider and pad input is turned into parameter values and written through
 * the module, then refresh() reads the parameters back into the controls. build() and refresh()
 * call each other: a changed id list makes refresh() rebuild, and build() ends in a refresh that
 * fills in the values. loadAUGenericView() creates the view first and its observer last, so only
 * later size changes reach the editor window.
 */
#include "gui/windows/AUParameterView.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/Parameter.h"
#include "gui/windows/AUGUI.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/AudioUnitTypes.h"
#include "platform/ui/toolkit/ControlLooks.h"

namespace quorel {

namespace {

// Slider resolution: one step is a thousandth of the hard range, so 20 units for a range of 0 to
// 20000.
constexpr int sliderSteps = 1000;
constexpr int padSide = 120;

double valueOf(Parameter* parameter) {
    double value = 0.0;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

// Maps the hard range onto 0 to sliderSteps. With a range of -60 to 20, a value of 0 gives 60 / 80
// = 0.75 and position 750.
int positionOf(Parameter* parameter) {
    const double low = parameter->getHardMin(), high = parameter->getHardMax();
    // An empty range would divide by zero below. The negated test also catches bounds that are not
    // a number.
    if (!(high > low)) return 0;
    const double fraction = std::clamp((valueOf(parameter) - low) / (high - low), 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * sliderSteps));
}

std::string lowered(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so bytes above 127 of a UTF-8
    // name must pass as unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The panner's parameter whose name holds the word, or null.
Parameter* namedParameter(DorvelAU& module, const char* word) {
    std::vector<Parameter*> all;
    module.collectAllParameters(all);
    // The first match in collection order wins. Only the name is lowered, so the word must be
    // given in lower case.
    for (Parameter* parameter : all)
        if (parameter->getId() >= 0 && lowered(parameter->getName()).find(word) != std::string::npos) return parameter;
    return nullptr;
}

}  // namespace

bool usesPannerView(uint32_t componentType, uint32_t) { return componentType == auCode("aupn"); }

// Builds at once, so the view already has its final size when the constructor returns. The module
// is kept by reference and must outlive the view.
AUGenericView::AUGenericView(wxWindow* parent, DorvelAU& shown, bool panner)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "auview"),
      module(shown),
      pannerForm(panner) {
    build();
}

std::vector<int32_t> AUGenericView::parameterIds() const {
    std::vector<Parameter*> all;
    module.collectAllParameters(all);
    std::vector<int32_t> ids;
    for (Parameter* parameter : all)
        if (parameter->getId() >= 0) ids.push_back(parameter->getId());
    // Sorted so that refresh() compares the set of ids and does not rebuild because of a mere
    // change in order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void AUGenericView::build() {
    // This deletes the old sliders, labels and pad, so the pointers to them in rows and pad are
    // dropped right after.
    DestroyChildren();
    rows.clear();
    pad = nullptr;
    // Must be set before the refresh() below, which would otherwise see a difference and call
    // build() again without end.
    builtIds = parameterIds();
    auto* column = new wxBoxSizer(wxVERTICAL);
    if (pannerForm) {
        pad = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(padSide, padSide), wxNO_BORDER, "panpad");
        pad->SetMinSize(wxSize(padSide, padSide));
        pad->Bind(wxEVT_PAINT, &AUGenericView::onPadPaint, this);
        pad->Bind(wxEVT_LEFT_DOWN, &AUGenericView::onPadMouse, this);
        pad->Bind(wxEVT_MOTION, &AUGenericView::onPadMouse, this);
        column->Add(pad, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 6);
    }
    auto* grid = new wxFlexGridSizer(3, 2, 8);
    grid->AddGrowableCol(1);
    for (int32_t id : builtIds) {
        Parameter* parameter = module.getParameter(id);
        if (parameter == nullptr) continue;
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(parameter->getName())), 0, wxALIGN_CENTER_VERTICAL);
        auto* slider = new wxSlider(this, wxID_ANY, positionOf(parameter), 0, sliderSteps, wxDefaultPosition,
                                    wxSize(200, -1));
        ui::redrawAfterEachLayout(*slider);
        slider->Bind(wxEVT_SLIDER, &AUGenericView::onSlider, this);
        grid->Add(slider, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        auto* value = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(90, -1));
        grid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
        // NaN is unequal to every value, so the first refresh() fills in the slider and text of
        // each new row.
        rows.push_back({id, slider, value, std::nan("")});
    }
    if (rows.empty() && !pannerForm)
        grid->Add(new wxStaticText(this, wxID_ANY, "No parameters"), 0, wxALIGN_CENTER_VERTICAL);
    column->Add(grid, 1, wxEXPAND | wxALL, 8);
    // The true deletes the sizer left from an earlier build.
    SetSizer(column, true);
    refresh();
    // The view's own size: the observer takes the window along.
    SetSize(column->ComputeFittingClientSize(this));
    Layout();
}

void AUGenericView::refresh() {
    // build() ends with its own refresh, so nothing is left to do after it.
    if (parameterIds() != builtIds) {
        build();
        return;
    }
    for (Row& row : rows) {
        Parameter* parameter = module.getParameter(row.id);
        if (parameter == nullptr) continue;
        const double value = valueOf(parameter);
        if (value == row.shown) continue;
        row.shown = value;
        row.slider->SetValue(positionOf(parameter));
        std::string text;
        parameter->getValue(text);
        module.formatValue(parameter, text);
        row.value->SetLabel(wxString::FromUTF8(text));
    }
    if (pad != nullptr) pad->Refresh();
}

wxSlider* AUGenericView::sliderOf(int32_t id) const {
    for (const Row& row : rows)
        if (row.id == id) return row.slider;
    return nullptr;
}

// Inverse of positionOf(): position 250 in a range of -60 to 20 gives -60 + 0.25 * 80 = -40. An
// unknown id is ignored.
void AUGenericView::moveSlider(int32_t id, int position) {
    Parameter* parameter = module.getParameter(id);
    if (parameter == nullptr) return;
    const double fraction = static_cast<double>(std::clamp(position, 0, sliderSteps)) / sliderSteps;
    const double value = parameter->getHardMin() + fraction * (parameter->getHardMax() - parameter->getHardMin());
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
    // A parameter moved in the unit's view is what MIDI learn waits for.
    if (ParameterUpdateCallback* callback = module.getParameterUpdateCallback()) callback->parameterEdited(parameter);
    refresh();
}

void AUGenericView::onSlider(wxCommandEvent& event) {
    for (const Row& row : rows)
        if (row.slider == event.GetEventObject()) {
            moveSlider(row.id, row.slider->GetValue());
            // moveSlider() can rebuild the rows through refresh(), so the loop must not go on
            // after it.
            return;
        }
}

// Azimuth around the listener in the middle (0 ahead, degrees clockwise), distance outwards.
void AUGenericView::onPadPaint(wxPaintEvent&) {
    wxPaintDC dc(pad);
    const wxSize size = pad->GetClientSize();
    // The margin of 4 keeps the circle inside the pad: a side of 120 gives centre 60 and radius
    // 56.
    const int cx = size.GetWidth() / 2, cy = size.GetHeight() / 2, radius = std::min(cx, cy) - 4;
    dc.SetBrush(wxBrush(wxColour(40, 44, 52)));
    dc.SetPen(wxPen(wxColour(150, 150, 160)));
    dc.DrawCircle(cx, cy, radius);
    dc.DrawLine(cx, cy - radius, cx, cy + radius);
    dc.DrawLine(cx - radius, cy, cx + radius, cy);
    double azimuth = 0.0, reach = 0.0;
    if (Parameter* angle = namedParameter(module, "azimuth")) azimuth = valueOf(angle);
    if (Parameter* distance = namedParameter(module, "distance")) {
        const double span = distance->getHardMax() - distance->getHardMin();
        reach = span > 0.0 ? (valueOf(distance) - distance->getHardMin()) / span : 0.0;
    }
    // Azimuth 90 at half reach on a 120 pad puts the dot at x = 60 + 28 = 88, y = 60. Cosine is
    // subtracted because window y grows downwards.
    const double radians = azimuth * M_PI / 180.0;
    const int x = cx + static_cast<int>(std::lround(std::sin(radians) * reach * radius));
    const int y = cy - static_cast<int>(std::lround(std::cos(radians) * reach * radius));
    dc.SetBrush(wxBrush(wxColour(240, 170, 40)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawCircle(x, y, 6);
}

void AUGenericView::onPadMouse(wxMouseEvent& event) {
    // Motion events also arrive with no button held, and those must not move the source.
    if (!event.LeftIsDown() && !event.LeftDown()) return;
    const wxSize size = pad->GetClientSize();
    // dy is flipped so that up is positive. With dx as first argument, atan2 below gives 0
    // straight up and 90 to the right.
    const double dx = event.GetX() - size.GetWidth() / 2.0, dy = size.GetHeight() / 2.0 - event.GetY();
    const double radius = std::min(size.GetWidth(), size.GetHeight()) / 2.0 - 4.0;
    auto set = [&](Parameter* parameter, double value) {
        if (parameter == nullptr) return;
        module.setParameterValue(parameter, std::clamp(value, parameter->getHardMin(), parameter->getHardMax()));
        module.fireParameterUpdate(parameter, true);
    };
    set(namedParameter(module, "azimuth"), std::atan2(dx, dy) * 180.0 / M_PI);
    // A point 28 pixels from the middle of a 120 pad is half the distance range. Points outside
    // the circle count as the full distance.
    if (Parameter* distance = namedParameter(module, "distance"))
        set(distance, distance->getHardMin() +
                          std::min(1.0, std::hypot(dx, dy) / radius) * (distance->getHardMax() - distance->getHardMin()));
    refresh();
}

// ---------------------------------------------------------------------------------------------

AUViewObserver::AUViewObserver(DorvelAU& owner, wxWindow* observed) : module(owner), view(observed) {
    view->Bind(wxEVT_SIZE, &AUViewObserver::onSize, this);
}

// Calls into the view, so the view must still exist when its observer is destroyed.
AUViewObserver::~AUViewObserver() { view->Unbind(wxEVT_SIZE, &AUViewObserver::onSize, this); }

void AUViewObserver::onSize(wxSizeEvent& event) {
    // Skipping lets the view's own size handling, which lays out its sizer, run as well.
    event.Skip();
    // Resizing the editor can change the view's size again, and such nested events are dropped.
    if (inNotif) return;
    inNotif = true;
    const wxSize size = event.GetSize();
    // Before the editor holds this observer (while it opens), a size change is not followed.
    if (auto* editor = dynamic_cast<AUGUI*>(module.getEditor()); editor != nullptr && editor->holdsView())
        editor->fitToViewSize(size.GetWidth(), size.GetHeight());
    view->Move(0, 0);
    view->Refresh();
    inNotif = false;
}

std::unique_ptr<AUViewObserver> loadAUGenericView(wxWindow* panel, DorvelAU& module, wxSize& size, bool panner) {
    // Set first so that the caller gets a zero size along with the null result when there is no
    // panel.
    size = wxSize(0, 0);
    if (panel == nullptr) return nullptr;
    // The panel owns the view as its child window. The observer only points to it.
    auto* view = new AUGenericView(panel, module, panner);
    size = view->GetSize();
    panel->SetSize(size);
    return std::make_unique<AUViewObserver>(module, view);
}

}  // namespace quorel
