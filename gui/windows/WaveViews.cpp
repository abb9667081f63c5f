/*
 * Puts the waveform layer into windows: WaveInput passes a window's paint, mouse, key, wheel and
 * scroll events to the layer, and the views turn the layer's selection reports into something
 * their owner can use. WaveView hands them to its WaveViewParent, while WaveViewContained writes
 * them to parameters 2 and 3 of the buffer module. The panel works in two directions: control
 * events and selection changes set parameters and announce the edit, and updateParameters copies
 * parameter values back into the controls and the layer. Parameters and many controls may be
 * absent, so pointers are tested before use.
 */
#include "gui/windows/WaveViews.h"

#include <wx/dcclient.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "gui/widgets/FileSelectorPanel.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/OSCWindowShared.h"

namespace quorel {

namespace {

// A missing parameter gives an empty text, so callers can pass the result of getParameter straight
// in.
wxString textOf(Parameter* parameter) {
    std::string text;
    if (parameter != nullptr) parameter->getValue(text);
    return wxString::FromUTF8(text);
}

}  // namespace

// ---- Input shared by both views ------------------------------------------------------------

WaveInput::WaveInput(wxWindow& owner, TLLayerWaveParent* parent, bool selectionEnabled)
    : window(owner), layerHost(owner), wave(std::make_unique<TLLayerWave>(parent, selectionEnabled)) {
    // The host gets a plain pointer; the wave member remains the owner.
    layerHost.layers.push_back(wave.get());
}

// wxWidgets requires the capture to be given up before the window is destroyed, and the window
// part of the view still exists while this member is taken down. The list is emptied so the host
// keeps no pointer to the wave.
WaveInput::~WaveInput() {
    if (window.HasCapture()) window.ReleaseMouse();
    layerHost.layers.clear();
}

void WaveInput::mouse(wxMouseEvent& event, const std::function<void(TLLayer&, int, int)>& step) {
    const uint8_t bits = layerModifiersOf(event);
    layerHost.forEachLayer([&](TLLayer& layer) {
        // Set before the step, because the layer's mouse methods read the modifiers to tell a new
        // selection (shift) from an edge drag.
        layer.setModifiers(bits);
        step(layer, event.GetX(), event.GetY());
    });
}

void WaveInput::bind() {
    window.SetBackgroundColour(*wxWHITE);
    // With this style the system does not erase the background, which avoids flicker but leaves
    // the whole area to the paint handler.
    window.SetBackgroundStyle(wxBG_STYLE_PAINT);
    layerHost.createScrollBar();
    window.Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // The paint DC has to be created in the handler even when there is nothing to draw; on
        // Windows the area would otherwise stay invalid and paint events would keep coming.
        wxPaintDC dc(&window);
        layerHost.paint(dc);
    });
    window.Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { mouse(e, [](TLLayer& l, int x, int y) { l.mouseDown(x, y); }); });
    window.Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { mouse(e, [](TLLayer& l, int x, int y) { l.mouseUp(x, y); }); });
    window.Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { mouse(e, [](TLLayer& l, int x, int y) { l.mouseMovedTo(x, y); }); });
    window.Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        // Leaving the window with the mouse captured counts as letting go of the button, so a
        // selection or edge drag is finished and reported at that point.
        if (window.HasCapture()) mouse(e, [](TLLayer& l, int x, int y) { l.mouseUp(x, y); });
    });
    window.Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        layerHost.forEachLayer([&](TLLayer& l) { l.keyDown(e.GetKeyCode()); });
    });
    window.Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        layerHost.forEachLayer([&](TLLayer& l) { l.keyUp(e.GetKeyCode()); });
    });
    window.Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        const uint8_t bits = layerModifiersOf(e);
        layerHost.wheel(e, [&](TLLayer& l, bool up) {
            l.setModifiers(bits);
            if (up)
                l.wheelUp(e.GetX(), e.GetY());
            else
                l.wheelDown(e.GetX(), e.GetY());
        });
    });
    window.Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        layerHost.sized();
        // Skipped on so that the default size handling still runs after the host has adjusted
        // itself.
        e.Skip();
    });
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        window.Bind(type, [this](wxScrollEvent&) { layerHost.scrolled(); }, LayerHost::scrollBarId);
}

void WaveInput::captureMouse() {
    // A press within reach of both selection edges can ask for the capture twice, and wxWidgets
    // expects one release per capture. The test keeps it to one.
    if (!window.HasCapture()) window.CaptureMouse();
}

void WaveInput::releaseMouse() {
    // Releasing a capture that is not held is an error in wxWidgets, and the capture may have
    // ended by other means before the button came up.
    if (window.HasCapture()) window.ReleaseMouse();
}

void WaveInput::setCursor(LayerCursor cursor) {
    window.SetCursor(wxCursor(cursor == LayerCursor::resizeHorizontal ? wxCURSOR_SIZEWE : wxCURSOR_ARROW));
}

// ---- The frame's view ----------------------------------------------------------------------

WaveView::WaveView(wxWindow* parent, WaveViewParent* viewOwner, bool selectionEnabled)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), parent->GetClientSize(), 0, "panel"),
      owner(viewOwner),
      input(*this, this, selectionEnabled) {
    input.bind();
}

WaveView::~WaveView() {
    // The owner is told while the view is being destroyed, so it should use the pointer to forget
    // the view, not to call into it.
    if (owner != nullptr) owner->waveViewDestroyed(this);
}

void WaveView::selectionChanged(int64_t startFrame, int64_t endFrame) {
    if (owner != nullptr) owner->waveSelectionChanged(this, startFrame, endFrame);
}

WaveViewFrame::WaveViewFrame(wxWindow* parent, WaveViewParent* owner, const wxPoint& position, const wxSize& size,
                             const wxString& title, int selectionEnabled)
    : wxFrame(parent, wxID_ANY, title, position, size, oscwindow::frameStyle(true), "frame") {
    // The frame is the parent window and deletes the view with itself, so there is no delete for
    // it here.
    waveView = new WaveView(this, owner, selectionEnabled != 0);
    // Passes the keyboard focus on to the view, where the zoom keys are handled.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { waveView->SetFocus(); });
}

// ---- The module panel ----------------------------------------------------------------------

int waveViewMinimumHeight(uint32_t channels) {
    // The channel count is capped at 64, which puts a ceiling on the height the panel can demand.
    return scrollBarHeight + static_cast<int>(std::min<uint32_t>(channels, 64)) * minimumLaneHeight;
}

// Builds the panel in one of several shapes. Without a buffer module there is no selection and no
// second toolbar; with a shown module there is a text box for its parameter 0. The layer gets its
// providers last, once the controls, the event bindings and the size are in place.
WaveViewContained::WaveViewContained(ModuleWindow& container, AudioDataProvider* provider, Dorvel* shown,
                                     Dorvel* bufferModule, AudioContextProvider* context)
    : wxPanel(&container, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      window(container),
      module(shown),
      buffer(bufferModule),
      input(*this, this, bufferModule != nullptr) {
    // The ids are taken before the controls are made, since both the constructors and the Bind
    // calls need them. The optional ones are taken just for the modules that are present.
    zoomInId = window.takeControlId();
    zoomOutId = window.takeControlId();
    if (module != nullptr) textId = window.takeControlId();
    if (buffer != nullptr) {
        choiceId = window.takeControlId();
        fileId = window.takeControlId();
        sendId = window.takeControlId();
        firstCheckId = window.takeControlId();
        secondCheckId = window.takeControlId();
    }
    if (QToolBar* bar = window.moduleBarControl()) {
        auto* plus = new QButton(bar, zoomInId, wxString::FromUTF8(translate("+")), false);
        auto* minus = new QButton(bar, zoomOutId, wxString::FromUTF8(translate("-")), false);
        bar->addTool(plus);
        bar->addTool(minus);
        plus->Bind(wxEVT_MENU, &WaveViewContained::OnZoomButton, this, zoomInId);
        minus->Bind(wxEVT_MENU, &WaveViewContained::OnZoomButton, this, zoomOutId);
    }
    wxFlexGridSizer* sizer = window.mainSizerControl();
    auto addBar = [&](QToolBar* bar) {
        if (sizer == nullptr) return;
        sizer->Add(bar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
        // The bar's size at this moment becomes its minimum, so a bar is added after its controls
        // have been put in.
        sizer->SetItemMinSize(bar, bar->GetSize());
    };
    if (module != nullptr || buffer != nullptr) {
        auto* first = new QToolBar(&window, -1, wxDefaultPosition, wxSize(20, 24));
        if (module != nullptr) {
            Parameter* size = module->getParameter(0);
            first->addTool(new StaticText(first, -1, size ? wxString::FromUTF8(size->getName()) : wxString()));
            textBox = new TextBox(first, textId, textOf(size), wxSize(120, -1), wxTE_PROCESS_ENTER);
            first->addTool(textBox);
            focusControl = textBox;
            textBox->Bind(wxEVT_TEXT_ENTER, &WaveViewContained::OnControlCommand, this, textId);
            // Losing the focus commits the text just as Enter does, so a typed value is not left
            // pending in the box.
            textBox->Bind(EVT_TEXTBOX_FOCUS_LOST, &WaveViewContained::OnControlCommand, this, textId);
        }
        // With a buffer the first bar still gets the interpolation choice, so it is added further
        // down instead.
        if (buffer == nullptr) addBar(first);
        if (buffer != nullptr) {
            Parameter* interpolation = buffer->getParameter(1);
            first->addTool(new StaticText(first, -1, interpolation ? wxString::FromUTF8(interpolation->getName()) : wxString()));
            choice = new Choice(first, choiceId, wxDefaultSize, 0, nullptr);
            if (interpolation != nullptr) {
                for (const std::string& text : interpolation->getChoices()) choice->Append(wxString::FromUTF8(text));
                // Stays at the first entry if the parameter yields no integer.
                int32_t selected = 0;
                interpolation->getValue(selected);
                choice->SetSelection(selected);
            }
            first->addTool(choice);
            choice->Bind(wxEVT_CHOICE, &WaveViewContained::OnControlCommand, this, choiceId);
            addBar(first);
            auto* second = new QToolBar(&window, -1, wxDefaultPosition, wxSize(20, 24));
            Parameter* file = buffer->getParameter(4);
            Parameter* save = buffer->getParameter(5);
            second->addTool(new StaticText(second, -1, file ? wxString::FromUTF8(file->getName()) : wxString()));
            // Without this parameter fileSelector keeps no control, which is why updateParameters
            // tests it.
            if (file != nullptr) {
                fileSelector = new FileSelectorPanel(second, fileId, file, true);
                second->addTool(fileSelector);
            }
            second->addTool(new StaticText(second, -1, save ? wxString::FromUTF8(save->getName()) : wxString()));
            sendButton = new QButton(second, sendId, wxString::FromUTF8(translate("Send command")), false);
            sendButton->Enable(save != nullptr && save->isEditable());
            second->addTool(sendButton);
            sendButton->Bind(wxEVT_MENU, &WaveViewContained::OnControlCommand, this, sendId);
            Parameter* mono = buffer->getParameter(6);
            Parameter* immediate = buffer->getParameter(7);
            firstCheck = new CheckBox(second, firstCheckId, mono ? wxString::FromUTF8(mono->getName()) : wxString());
            secondCheck = new CheckBox(second, secondCheckId, immediate ? wxString::FromUTF8(immediate->getName()) : wxString());
            bool on = false;
            if (mono != nullptr && mono->getValue(on)) firstCheck->SetValue(on);
            on = false;
            if (immediate != nullptr && immediate->getValue(on)) secondCheck->SetValue(on);
            second->addTool(firstCheck);
            second->addTool(secondCheck);
            firstCheck->Bind(wxEVT_CHECKBOX, &WaveViewContained::OnControlCommand, this, firstCheckId);
            secondCheck->Bind(wxEVT_CHECKBOX, &WaveViewContained::OnControlCommand, this, secondCheckId);
            addBar(second);
        }
    }
    // The window made the row after its own bars growable; the waveform's row comes after the
    // toolbars added here.
    if (sizer != nullptr) {
        // The item count serves as a row number, which assumes one column and that the panel is
        // the next item added. With four bars in the sizer, rows 0 to 3 stop growing and row 4
        // takes the spare height.
        const size_t panelRow = sizer->GetItemCount();
        for (size_t row = 0; row < panelRow; ++row)
            if (sizer->IsRowGrowable(row)) sizer->RemoveGrowableRow(row);
        sizer->AddGrowableRow(panelRow);
    }
    input.bind();
    // The selection is reported during a drag as well, so the buffer's parameters follow the mouse
    // and not just its release.
    layer().setNotify(true);
    const wxSize client = GetClientSize();
    // 0 by 0 and 20 by 20 are treated as sizes nobody chose; another size is kept.
    if (client == wxSize(0, 0) || client == wxSize(20, 20)) SetSize(500, 250);
    // Runs before the providers are set, so the host already knows the panel's size when the layer
    // reports its virtual size.
    host().sized();
    if (provider != nullptr) layer().setAudioDataProvider(provider);
    if (context != nullptr) layer().setAudioContextProvider(context);
    // Each channel's lane keeps a readable height, however many channels the buffer has.
    if (provider != nullptr) SetMinSize(wxSize(-1, waveViewMinimumHeight(provider->getNumChannels())));
}

// No explicit clean-up is needed: destroying the input member gives up the mouse capture, and the
// wave layer takes itself off its providers' listener lists.
WaveViewContained::~WaveViewContained() = default;

// Returns 0 for a missing buffer or parameter too, so a caller cannot tell those from a real 0.
int32_t WaveViewContained::intOf(int32_t parameterId) const {
    int32_t value = 0;
    if (buffer != nullptr)
        if (Parameter* parameter = buffer->getParameter(parameterId)) parameter->getValue(value);
    return value;
}

// Announces a value that has already been set. buffer must not be null; the callers test it
// beforehand.
void WaveViewContained::edited(int32_t parameterId) {
    if (Parameter* parameter = buffer->getParameter(parameterId)) notifyParameterEdited(buffer, parameter);
}

void WaveViewContained::selectionChanged(int64_t startFrame, int64_t endFrame) {
    if (buffer == nullptr) return;
    Parameter* in = buffer->getParameter(2);
    Parameter* out = buffer->getParameter(3);
    if (in == nullptr || out == nullptr) return;
    // Compared with the stored values, so that dragging one edge announces one parameter. With 100
    // and 500 stored, a report of 100 and 400 touches parameter 3 alone; if both or neither
    // differ, both are written.
    const bool startMoved = startFrame != intOf(2), endMoved = endFrame != intOf(3);
    if (startMoved && !endMoved) {
        in->setValue(static_cast<int32_t>(startFrame));
        edited(2);
    } else if (endMoved && !startMoved) {
        out->setValue(static_cast<int32_t>(endFrame));
        edited(3);
    } else {
        in->setValue(static_cast<int32_t>(startFrame));
        // Both values are in place before the first announcement, so whoever reacts to parameter 2
        // already finds the matching end.
        out->setValue(static_cast<int32_t>(endFrame));
        edited(2);
        edited(3);
    }
}

void WaveViewContained::OnZoomButton(wxCommandEvent& event) {
    const int key = event.GetId() == zoomOutId ? '-' : '+';
    // The buttons act as if the key had been typed, so the zoom limits in the layer's keyDown path
    // apply to them as well.
    host().forEachLayer([&](TLLayer& layer) { layer.keyDown(key); });
}

void WaveViewContained::OnControlCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    const wxEventType type = event.GetEventType();
    // Handled ahead of the buffer test, because the text box belongs to the shown module and also
    // exists in a panel without a buffer.
    if ((type == wxEVT_TEXT_ENTER || type == EVT_TEXTBOX_FOCUS_LOST) && id == textId && module != nullptr && textBox) {
        Parameter* size = module->getParameter(0);
        if (size == nullptr) return;
        double value = 0.0;
        // Text that is not a number or lies outside the user range is refused, and the box goes
        // back to the current value. The limits themselves are accepted.
        if (QStringToDouble(textBox->GetValue().utf8_string(), value) && value >= size->getUserMin() && value <= size->getUserMax()) {
            size->setValue(value);
            module->fireParameterUpdate(size, true);
        } else {
            textBox->ChangeValue(textOf(size));
        }
        return;
    }
    if (buffer == nullptr) return;
    if (type == wxEVT_CHOICE && id == choiceId) {
        if (Parameter* parameter = buffer->getParameter(1)) {
            parameter->setValue(static_cast<int32_t>(event.GetSelection()));
            edited(1);
        }
    } else if (type == wxEVT_MENU && id == sendId) {
        if (Parameter* parameter = buffer->getParameter(5)) {
            // The button has no state of its own; a press writes 1 and announces it.
            parameter->setValue(int32_t{1});
            edited(5);
        }
    } else if (type == wxEVT_CHECKBOX && (id == firstCheckId || id == secondCheckId)) {
        const int32_t target = id == firstCheckId ? 6 : 7;
        if (Parameter* parameter = buffer->getParameter(target)) {
            // The new state is taken from the event, and target picks parameter 6 or 7 by the box
            // that sent it.
            parameter->setValue(event.IsChecked());
            edited(target);
        }
    }
}

// The way back from parameters to controls. The setters used for the text, the choice and the
// check boxes send no events in wxWidgets, and setSelection does not report to the host, so an
// update is not echoed as a new edit.
void WaveViewContained::updateParameters(const std::set<int>& parameterIds) {
    // Without a buffer the text box is the one control that mirrors a parameter, so other ids are
    // ignored.
    if (buffer == nullptr) {
        if (parameterIds.count(0) != 0 && textBox != nullptr && module != nullptr)
            textBox->ChangeValue(textOf(module->getParameter(0)));
        return;
    }
    for (int id : parameterIds) {
        Parameter* parameter = buffer->getParameter(id);
        if (id == 0) {
            if (textBox != nullptr) textBox->ChangeValue(textOf(parameter));
        } else if (id == 1) {
            int32_t selected = 0;
            if (parameter != nullptr && parameter->getValue(selected) && choice != nullptr) choice->SetSelection(selected);
        } else if (id == 4) {
            std::string path;
            if (parameter != nullptr) path = parameter->getStringValue();
            if (fileSelector != nullptr) fileSelector->setFileName(path);
        } else if (id == 5) {
            // For this parameter it is the editable state that is mirrored, not the value.
            if (sendButton != nullptr && parameter != nullptr) sendButton->Enable(parameter->isEditable());
        } else if (id == 6 || id == 7) {
            bool on = false;
            CheckBox* box = id == 6 ? firstCheck : secondCheck;
            if (box != nullptr && parameter != nullptr && parameter->getValue(on)) box->SetValue(on);
        } else if (layer().hasData()) {
            // Gives the total frame count at whatever zoom, since the width shrinks as frames per
            // pixel grow. Frame 12000 of 48000 becomes 0.25.
            const double frames = layer().getVirtualWidth() * layer().getFramesPerPixel();
            if (frames > 0.0) layer().setSelection(intOf(2) / frames, intOf(3) / frames);
            // setSelection just stores the fractions; the repaint runs layout, which works out the
            // new edge pixels.
            Refresh(false);
        }
    }
}

}  // namespace quorel
