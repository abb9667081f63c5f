#pragma once
// The panel of the graphical envelopes: "Edit Envelope" opens the curve editor (one frame per
// module, raised when it is already open), "Slide Mode" sets the editor's slide option kept by
// the module, and a check box shows the module's option parameter. The editor frame is the
// panel's and goes with it; after a preset recall the module asks the open editor to reload.
// GUI thread.

#include <wx/panel.h>

#include "core/DorvelGUI.h"
#include "gui/windows/CurveView.h"
#include "modules/audio/shared/CurveDB.h"

class CheckBox;

namespace quorel {

class Envelope;
class ModuleWindow;
class QButton;

class EnvelopeGUI : public wxPanel, public ContainedGUI, public CurveEditorLink, public CurveViewOwner {
public:
    EnvelopeGUI(Envelope& module, ModuleWindow& window);
    ~EnvelopeGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void updateTitle(const std::string& newName) override;
    // CurveEditorLink: the open editor's layer reloads the module's points.
    void reloadCurve() override;
    // CurveViewOwner
    void curveViewClosed() override;
    CurveDB& moduleCurve() override;

    // Opens the editor, or raises it when open.
    void openEditor();
    CurveViewFrame* editorFrame() const { return frame; }
    bool isEditorOpen() const { return editorOpen; }
    int buttonId() const { return editId; }
    int slideId() const { return slideBoxId; }
    int optionId() const { return optionBoxId; }
    CheckBox* slideBox() const { return slide; }
    CheckBox* optionBox() const { return option; }

    void OnCommand(wxCommandEvent& event);

private:
    int32_t optionParameterId() const;

    Envelope& envelope;
    ModuleWindow& window;
    CurveViewFrame* frame = nullptr;
    int editId = 0, slideBoxId = 0, optionBoxId = 0;
    bool editorOpen = false;
    QButton* editButton = nullptr;
    CheckBox* slide = nullptr;
    CheckBox* option = nullptr;
};

}  // namespace quorel
