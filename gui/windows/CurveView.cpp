/*
 * Hosts a curve drawing made of layers: the frame holds the canvas and a status bar, and the
 * canvas turns wx events into calls on the layers of its LayerHost. Idle calls from the context
 * give the layers regular time, and slide mode is passed on to the owner's curve. Owner and
 * context are borrowed pointers that may be null. If they go away before the window, detach has to
 * be called first; it cuts both links and stops painting, presses and motion.
 */
#include "gui/windows/CurveView.h"

#include <wx/dcclient.h>
#include <wx/scrolbar.h>
#include <wx/statusbr.h>

#include <cstdio>

#include "core/DorvelContext.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

CurveViewFrame::CurveViewFrame(wxWindow* parent, CurveDB& store, CurveViewOwner* owner, DorvelContext* context)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxPoint(defaultX, defaultY), wxSize(defaultWidth, defaultHeight),
              oscwindow::frameStyle(true), "frame") {
    canvas = new CurveView(this, store, owner, context);
    wxStatusBar* status = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    applySkinBackground(status);
    // Keys reach the layers whichever of frame and canvas has the focus.
    Bind(wxEVT_KEY_DOWN, &CurveViewFrame::OnKeyDown, this);
    // Key events do not travel from the canvas to the frame, so each binds its own handlers and a
    // key reaches the layers once.
    Bind(wxEVT_KEY_UP, &CurveViewFrame::OnKeyUp, this);
}

void CurveViewFrame::OnKeyDown(wxKeyEvent& event) { canvas->keyEvent(event, true); }
void CurveViewFrame::OnKeyUp(wxKeyEvent& event) { canvas->keyEvent(event, false); }

CurveView::CurveView(CurveViewFrame* frame, CurveDB& store, CurveViewOwner* owner, DorvelContext* context)
    : wxWindow(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize(), 0, "panel"),
      store(store),
      owner(owner),
      frame(frame),
      context(context) {
    SetBackgroundColour(*wxWHITE);
    // With this style wx does not erase the background first, so the paint handler is responsible
    // for the whole area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The view owns this layer and the host merely lists it; the destructor deletes it.
    graphLayer = new TLLayerGraph(this);
    layerHost.layers.push_back(graphLayer);
    layerHost.createScrollBar();
    if (context != nullptr) context->addGuiIdleListener(this);
    Bind(wxEVT_PAINT, &CurveView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CurveView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CurveView::OnLeftUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &CurveView::OnLeave, this);
    Bind(wxEVT_MOTION, &CurveView::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &CurveView::OnDoubleClick, this);
    Bind(wxEVT_KEY_DOWN, &CurveView::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CurveView::OnKeyUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CurveView::OnWheel, this);
    Bind(wxEVT_SIZE, &CurveView::OnSize, this);
    Bind(wxEVT_SCROLL_TOP, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_BOTTOM, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_LINEUP, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_LINEDOWN, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_PAGEUP, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_PAGEDOWN, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_THUMBTRACK, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_THUMBRELEASE, &CurveView::OnScroll, this, LayerHost::scrollBarId);
    Bind(wxEVT_SCROLL_CHANGED, &CurveView::OnScroll, this, LayerHost::scrollBarId);
}

// The listener is removed while the context pointer is still known. With both pointers null, the
// destructor neither touches the context nor reports to the owner.
void CurveView::detach() {
    if (context != nullptr) context->removeGuiIdleListener(this);
    context = nullptr;
    owner = nullptr;
    detached = true;
}

// Undoes the links in order: no more idle calls, no mouse capture left on a dying window, then the
// notice to the owner. The host's list is emptied before the layer is deleted, so it never holds a
// dead pointer.
CurveView::~CurveView() {
    if (context != nullptr) context->removeGuiIdleListener(this);
    if (HasCapture()) ReleaseMouse();
    if (owner != nullptr) owner->curveViewClosed();
    layerHost.layers.clear();
    delete graphLayer;
}

// Adds up the time and lets the layers idle once the sum exceeds the limit, then starts again from
// zero. With a limit of 50, calls of 20 ms reach the layers on the third one, at 60.
void CurveView::onGuiIdle(double elapsedMilliseconds) {
    idleTime += elapsedMilliseconds;
    if (idleTime <= pollMilliseconds) return;
    idleTime = 0.0;
    layerHost.forEachLayer([&](TLLayer& layer) { layer.idle(elapsedMilliseconds); });
}

// wx stacks captures, so the test keeps this window at one level and a single release is enough.
void CurveView::captureMouse() {
    if (!HasCapture()) CaptureMouse();
}

void CurveView::releaseMouse() {
    if (HasCapture()) ReleaseMouse();
}

void CurveView::setCursor(LayerCursor cursor) {
    SetCursor(wxCursor(cursor == LayerCursor::resizeHorizontal ? wxCURSOR_SIZEWE : wxCURSOR_ARROW));
}

void CurveView::showCoordinates(double x, double y) {
    // Holds 30 characters and the terminator; snprintf cuts a longer text. With 1234567.5 for both
    // values the text would need 35 characters and ends in "y: 1234567.5".
    char text[31];
    std::snprintf(text, sizeof text, "x: %f y: %f", x, y);
    lastStatus = text;
    // Setting the status text can cause a paint at once; while the flag is set, OnPaint does not
    // call into the layers.
    paintingSuppressed = true;
    if (wxStatusBar* status = frame->GetStatusBar()) status->SetStatusText(wxString::FromUTF8(text), 0);
    paintingSuppressed = false;
}

void CurveView::setSlideMode(bool flag) {
    if (owner != nullptr) owner->moduleCurve().setSlideMode(flag);
}

// Reads as off when there is no owner, and setSlideMode then does nothing.
bool CurveView::getSlideMode() { return owner != nullptr && owner->moduleCurve().getSlideMode(); }

void CurveView::OnPaint(wxPaintEvent&) {
    // Created even when nothing is drawn, since a paint handler must make a wxPaintDC to mark the
    // area as painted; otherwise the system may keep asking.
    wxPaintDC dc(this);
    if (paintingSuppressed || detached) return;
    layerHost.paint(dc);
}

// The modifiers are set before mouseDown so the layer sees the keys held at the press. The mouse
// state follows, so during mouseDown the layer still has the earlier one.
void CurveView::OnLeftDown(wxMouseEvent& event) {
    if (detached) return;
    const uint8_t bits = layerModifiersOf(event);
    layerHost.forEachLayer([&](TLLayer& layer) {
        layer.setModifiers(bits);
        layer.mouseDown(event.GetX(), event.GetY());
        layer.setMouseState(mouseStates::leftHeld);
    });
    frame->SetFocus();
}

// Here mouseUp comes before setModifiers, so a layer finishes the gesture with the modifiers it
// had before the release.
void CurveView::OnLeftUp(wxMouseEvent& event) {
    const uint8_t bits = layerModifiersOf(event);
    layerHost.forEachLayer([&](TLLayer& layer) {
        layer.mouseUp(event.GetX(), event.GetY());
        layer.setModifiers(bits);
        layer.setMouseState(mouseStates::leftReleased);
    });
    frame->SetFocus();
}

// Leaving while the mouse is captured counts as a release, so a drag ends at that point; without
// capture nothing happens.
void CurveView::OnLeave(wxMouseEvent& event) {
    if (HasCapture()) OnLeftUp(event);
}

void CurveView::OnMotion(wxMouseEvent& event) {
    if (detached) return;
    // The state is set after the move: the first motion after a press still carries the press.
    uint32_t state = mouseStates::motion;
    // A left drag gives motion, dragging and leftHeld together; a drag with another button gives
    // the first two.
    if (event.ButtonIsDown(wxMOUSE_BTN_ANY)) state |= mouseStates::dragging;
    if (event.LeftIsDown()) state |= mouseStates::leftHeld;
    layerHost.forEachLayer([&](TLLayer& layer) {
        layer.mouseMovedTo(event.GetX(), event.GetY());
        layer.setMouseState(state);
    });
}

void CurveView::OnDoubleClick(wxMouseEvent& event) {
    layerHost.forEachLayer([&](TLLayer& layer) { layer.mouseDoubleClick(event.GetX(), event.GetY()); });
}

// The frame's handlers call this too, so the layers get the same key codes whichever window has
// the focus.
void CurveView::keyEvent(wxKeyEvent& event, bool down) {
    const int key = event.GetKeyCode();
    layerHost.forEachLayer([&](TLLayer& layer) {
        if (down)
            layer.keyDown(key);
        else
            layer.keyUp(key);
    });
}

// The host decides the direction and calls back with the layer; this function adds the mouse
// position.
void CurveView::OnWheel(wxMouseEvent& event) {
    layerHost.wheel(event, [&](TLLayer& layer, bool up) {
        if (up)
            layer.wheelUp(event.GetX(), event.GetY());
        else
            layer.wheelDown(event.GetX(), event.GetY());
    });
}

// Skip lets wx continue its own size handling after the host has adjusted.
void CurveView::OnSize(wxSizeEvent& event) {
    layerHost.sized();
    event.Skip();
}

// All the scroll events bound in the constructor end here, and the event itself is not passed on
// to the host.
void CurveView::OnScroll(wxScrollEvent&) { layerHost.scrolled(); }

}  // namespace quorel
