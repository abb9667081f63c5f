#pragma once
// The views of a hosted Audio Unit's editor. No unit here has a view of its own, so every unit
// gets the generic parameter view: one row per parameter of the unit (name, slider, value),
// with a position pad above the rows for panners. The view sizes itself to its rows; when that
// size changes (the unit's parameter list changed) its observer resizes the editor window
// around it and keeps it at the top left of the view panel. Main thread.

#include <wx/panel.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class wxSlider;
class wxStaticText;

namespace quorel {

class DorvelAU;
class Parameter;

// A panner (component type 'aupn', of any maker: the pad works on every panner's parameters)
// gets the panner form.
bool usesPannerView(uint32_t componentType, uint32_t componentManufacturer);

class AUGenericView : public wxPanel {
public:
    AUGenericView(wxWindow* parent, DorvelAU& module, bool panner);

    // Rebuilds the rows when the module's parameters changed, else shows changed values.
    void refresh();
    bool isPanner() const { return pannerForm; }
    size_t rowCount() const { return rows.size(); }
    // The slider of a parameter id, or null.
    wxSlider* sliderOf(int32_t id) const;
    // Sets the parameter from a slider position (0..1000), as a drag does.
    void moveSlider(int32_t id, int position);

private:
    struct Row {
        int32_t id;
        wxSlider* slider;
        wxStaticText* value;
        double shown;
    };
    void build();
    void onSlider(wxCommandEvent& event);
    void onPadMouse(wxMouseEvent& event);
    void onPadPaint(wxPaintEvent& event);
    std::vector<int32_t> parameterIds() const;

    DorvelAU& module;
    bool pannerForm;
    wxPanel* pad = nullptr;
    std::vector<Row> rows;
    std::vector<int32_t> builtIds;
};

// Follows the view's own size changes (the frame observer of the editor's view).
class AUViewObserver {
public:
    AUViewObserver(DorvelAU& module, wxWindow* view);
    ~AUViewObserver();
    wxWindow* getAUView() const { return view; }

private:
    void onSize(wxSizeEvent& event);

    DorvelAU& module;
    wxWindow* view;
    bool inNotif = false;
};

// Puts the generic view into the panel; its observer, or null without a panel. The size is the
// view's.
std::unique_ptr<AUViewObserver> loadAUGenericView(wxWindow* panel, DorvelAU& module, wxSize& size, bool panner);

}  // namespace quorel
