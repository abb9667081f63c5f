#pragma once
// The windows that host one waveform layer: WaveView, the child window that fills a floating
// WaveViewFrame (opened by the generic panel's wave-view button, the media pool and the looper),
// and WaveViewContained, the module panel of the wave viewer and the audio buffer modules, which
// adds zoom buttons and the buffer's controls to the module window and writes the selection
// back into the buffer's in and out points. GUI thread.

#include <wx/frame.h>
#include <wx/panel.h>

#include <functional>
#include <memory>

#include "core/DorvelGUI.h"
#include "gui/windows/LayerHost.h"
#include "gui/windows/WaveLayer.h"
#include "modules/audio/shared/AudioContextProvider.h"

class CheckBox;
class Choice;
class TextBox;

namespace quorel {

class Dorvel;
class FileSelectorPanel;
class ModuleWindow;
class QButton;

// The module panel's waveform area: the scroll bar below and at least this many pixels for each
// channel's lane.
inline constexpr int minimumLaneHeight = 40;
inline constexpr int scrollBarHeight = 16;
int waveViewMinimumHeight(uint32_t channels);

// Routes a window's events to its layers: the input rules both views share.
class WaveInput {
public:
    WaveInput(wxWindow& window, TLLayerWaveParent* parent, bool selectionEnabled);
    ~WaveInput();
    void bind();
    TLLayerWave& layer() { return *wave; }
    LayerHost& host() { return layerHost; }
    void captureMouse();
    void releaseMouse();
    void setCursor(LayerCursor cursor);

private:
    void mouse(wxMouseEvent& event, const std::function<void(TLLayer&, int, int)>& step);

    wxWindow& window;
    LayerHost layerHost;
    std::unique_ptr<TLLayerWave> wave;
};

class WaveView : public wxWindow, public WaveViewBase, public TLLayerWaveParent {
public:
    WaveView(wxWindow* parent, WaveViewParent* owner, bool selectionEnabled);
    ~WaveView() override;

    TLLayerWave& layer() { return input.layer(); }
    LayerHost& host() { return input.host(); }
    // The owner goes first: the view no longer reports to it.
    void forgetOwner() { owner = nullptr; }

    void virtualSizeChanged() override { input.host().virtualSizeChanged(); }
    void captureMouse() override { input.captureMouse(); }
    void releaseMouse() override { input.releaseMouse(); }
    void setCursor(LayerCursor cursor) override { input.setCursor(cursor); }
    void selectionChanged(int64_t startFrame, int64_t endFrame) override;
    void refresh() override { Refresh(false); }

private:
    WaveViewParent* owner;
    WaveInput input;
};

class WaveViewFrame : public wxFrame {
public:
    static constexpr int defaultX = 200, defaultY = 200, defaultWidth = 500, defaultHeight = 250;

    WaveViewFrame(wxWindow* parent, WaveViewParent* owner, const wxPoint& position, const wxSize& size,
                  const wxString& title, int selectionEnabled);
    WaveView* view() const { return waveView; }

private:
    WaveView* waveView = nullptr;
};

class WaveViewContained : public wxPanel, public ContainedGUI, public WaveViewBase, public TLLayerWaveParent {
public:
    // The wave viewer passes (its window, its provider, itself, null, null); the audio buffer
    // (its window, its provider, itself, itself, the provider's context side).
    WaveViewContained(ModuleWindow& window, AudioDataProvider* provider, Dorvel* module, Dorvel* bufferModule,
                      AudioContextProvider* context);
    ~WaveViewContained() override;

    TLLayerWave& layer() { return input.layer(); }
    LayerHost& host() { return input.host(); }

    void virtualSizeChanged() override { input.host().virtualSizeChanged(); }
    void captureMouse() override { input.captureMouse(); }
    void releaseMouse() override { input.releaseMouse(); }
    void setCursor(LayerCursor cursor) override { input.setCursor(cursor); }
    // Writes the buffer module's in and out points.
    void selectionChanged(int64_t startFrame, int64_t endFrame) override;
    void refresh() override { Refresh(false); }
    void updateParameters(const std::set<int>& parameterIds) override;

    void OnZoomButton(wxCommandEvent& event);
    void OnControlCommand(wxCommandEvent& event);

    int zoomInId = 0, zoomOutId = 0, textId = 0, choiceId = 0, fileId = 0, sendId = 0, firstCheckId = 0,
        secondCheckId = 0;
    TextBox* textBox = nullptr;
    Choice* choice = nullptr;
    FileSelectorPanel* fileSelector = nullptr;
    QButton* sendButton = nullptr;
    CheckBox* firstCheck = nullptr;
    CheckBox* secondCheck = nullptr;

private:
    void edited(int32_t parameterId);
    int32_t intOf(int32_t parameterId) const;

    ModuleWindow& window;
    Dorvel* module;
    Dorvel* buffer;
    WaveInput input;
};

}  // namespace quorel
