#pragma once
// The window of a hosted VST2 plug-in without an editor of its own: under the two toolbars one
// row per shown parameter (name, slider, text box, the plug-in's display of the value) and a
// status line. Closing it only hides it; the module deletes it. Main thread, except the marks.

#include <map>

#include "gui/windows/VST2Window.h"

class wxScrolledWindow;
class Slider;
class TextBox;

namespace quorel {

class VSTGUIGeneric : public VST2Window {
public:
    VSTGUIGeneric(DorvelVST& module, const WindowPlacement& saved, wxWindow* parent);
    ~VSTGUIGeneric() override;

    // The rows fitted once they first show.
    void showWindow(bool show) override;
    // A slider's id gives its row's parameter, besides the toolbar's choices.
    Parameter* getParameterForControl(int controlId) override;

    void OnClose(wxCloseEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnRow(wxCommandEvent& event);

    // The row controls of a parameter id (null when it has no row).
    Slider* sliderOf(int32_t parameterId) const;
    TextBox* textBoxOf(int32_t parameterId) const;
    StaticText* displayOf(int32_t parameterId) const;
    std::string statusText() const;

protected:
    void showStatus(const std::string& text) override;
    bool quietLinks() const override { return false; }
    bool refreshRow(int32_t id, std::string& status) override;

private:
    void buildRows(wxScrolledWindow* panel, wxFlexGridSizer* grid);
    // Panel and frame to the rows' fitted size (the display's height at most).
    void fitToRows();
    // Slider, text box and display label of the parameter as it is now; its status text.
    std::string showRow(Parameter* parameter, int sliderId);
    std::string statusOf(Parameter* parameter);

    wxScrolledWindow* panel = nullptr;
    bool fittedShown = false;
    // Slider id -> parameter id and back; slider -> text box, text box -> slider; display labels.
    std::map<int32_t, int32_t> sliderParameter, parameterSlider, sliderText, textSlider, sliderDisplay, textDisplay;
};

}  // namespace quorel
