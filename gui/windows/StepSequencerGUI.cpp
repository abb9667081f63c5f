/*
 * Shows a grid of 128 notes by 32 steps with its row of controls, and a separate frame for editing
 * the playlist. Mouse input goes from the canvas to its StepGridModel, which leaves flags that the
 * canvas turns into a small repaint and a status text. Control events store a value in the
 * module's parameters and then announce it, while updateParameters brings the controls in line
 * with the module. Parameter values for channel, sequence and steps count from 1, list selections
 * and the module's channel and sequence indices from 0. The playlist frame edits through a grid
 * table and tells the panel whether it is open, so that the panel can delete it in time.
 */
#include "gui/windows/StepSequencerGUI.h"

#include <wx/bmpbuttn.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <filesystem>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "core/SystemProbe.h"
#include "gui/widgets/ImageFiles.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "modules/shared/Parameters.h"
#include "platform/ui/toolkit/ControlMetrics.h"

namespace quorel {

namespace {

using S = MIDIStepSequencer;

// Text from the module is taken as UTF-8; utf8_string() is the way back, so non-ASCII text
// survives the round trip whatever the locale.
wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// Without a window or a status bar the text is dropped, as SetStatusText needs an existing bar.
void setStatusField(ModuleWindow* window, const std::string& text) {
    if (window != nullptr && window->GetStatusBar() != nullptr) window->SetStatusText(wx(text), 0);
}

wxPoint toWx(const GridPoint& p) { return {p.x, p.y}; }

// The offset x, y is added by DrawPolygon, so one shape array serves all cells. The caller sets
// the brush for the fill and the pen for the outline beforehand.
template <size_t N>
void drawShape(wxDC& dc, const std::array<GridPoint, N>& shape, int x, int y) {
    wxPoint points[N];
    for (size_t k = 0; k < N; ++k) points[k] = toWx(shape[k]);
    dc.DrawPolygon(static_cast<int>(N), points, x, y, wxODDEVEN_RULE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The grid

wxBEGIN_EVENT_TABLE(SequencerCanvas, wxScrolledWindow)
    EVT_PAINT(SequencerCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(SequencerCanvas::OnEraseBackground)
    EVT_MOTION(SequencerCanvas::OnMouse)
    EVT_LEFT_DOWN(SequencerCanvas::OnMouse)
    EVT_LEFT_UP(SequencerCanvas::OnMouse)
    EVT_RIGHT_DOWN(SequencerCanvas::OnMouse)
    EVT_RIGHT_UP(SequencerCanvas::OnMouse)
    EVT_MIDDLE_DOWN(SequencerCanvas::OnMouse)
    EVT_MIDDLE_UP(SequencerCanvas::OnMouse)
wxEND_EVENT_TABLE()

wxFont noteLabelFont(wxDC& dc, int room) {
    // Steps down by half a point until the widest note name fits into room pixels. The search ends
    // once the size is 5 points or less, so in a very narrow margin the names can still be too
    // wide. The device context is left with the last measured font selected.
    wxFont font = *wxSMALL_FONT;
    // Text extents depend on the font selected in the device context, so the current candidate is
    // set before each measuring.
    const auto widest = [&] {
        dc.SetFont(font);
        wxCoord most = 0;
        for (const char* name : noteNames) most = std::max(most, dc.GetTextExtent(name).GetWidth());
        return most;
    };
    for (double points = font.GetFractionalPointSize(); widest() > room && points > 5.0;) {
        points -= 0.5;
        font.SetFractionalPointSize(points);
    }
    return font;
}

SequencerCanvas::SequencerCanvas(wxWindow* parent, MIDIStepSequencer& owner, ModuleWindow* window)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(28 + 32 * 16 + 20, 400), wxVSCROLL),
      module(owner),
      statusWindow(window),
      model(owner) {
    // One grey level per pen, made once here so that painting does not build pens for every line.
    for (size_t k = 0; k < pens.size(); ++k) {
        const uint8_t grey = StepGridModel::penGrey[k];
        pens[k] = wxPen(wxColour(grey, grey, grey), 1, wxPENSTYLE_SOLID);
    }
    // The tables are shared by all canvases and must exist before the first paint, which reads
    // noteNames and noteColours.
    if (!sharedTablesBuilt()) buildSharedTables();  // note names and colours
    int32_t show = 1;
    readConfigInt(pref::stepSequencerShowCursor.name, &show);
    model.showCursor = show != 0;
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    // 129 vertical units of 16 pixels give a virtual height of 2064; the horizontal count of 0
    // means no sideways scrolling. setZoom replaces these values.
    SetScrollbars(16, 16, 0, 129, 0, 0);
    if (DorvelContext* context = module.getContext()) context->addGuiIdleListener(this);
}

// The context holds a plain pointer to this canvas, so it has to be taken off the listeners before
// the canvas is gone.
SequencerCanvas::~SequencerCanvas() {
    if (DorvelContext* context = module.getContext()) context->removeGuiIdleListener(this);
}

// The model goes first, because the scroll unit and the number of units are read from it
// afterwards. The two trailing zeros put the view back to the top.
void SequencerCanvas::setZoom(int32_t level) {
    model.setZoom(level);
    SetScrollbars(model.cellWidth, 20, 0, model.verticalUnits(), 0, 0);
    Refresh(false);
}

// Called steadily by the context; the model decides from the elapsed time whether a repaint is
// due, so most of the drawing cost is avoided between its refreshes.
void SequencerCanvas::onGuiIdle(double elapsedMilliseconds) {
    if (model.onGuiIdle(elapsedMilliseconds)) Refresh(false);
}

// Paints back to front: background, labels, lines, notes, cursor. Row r stands for note 127 - r,
// so row 0 is note 127 at the top. first and last limit only the rows with their labels and notes;
// background and step lines are drawn over the full height and left to clipping.
void SequencerCanvas::drawGrid(wxDC& dc, int width, int height, bool withCursor, int first, int last) {
    const StepGridModel& m = model;
    const int steps = m.shownSteps();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(0, 0, width, height);
    // The label font is made at the first paint, since measuring needs a device context, and kept
    // from then on.
    const int left = m.leftMargin, top = m.topMargin, cw = m.cellWidth, rh = m.rowHeight;
    // The names start at x 2 and keep a pixel clear of the first step line.
    if (!labelFont.IsOk()) labelFont = noteLabelFont(dc, left - 3);
    dc.SetFont(labelFont);
    dc.SetTextForeground(wxColour("LIGHT GREY"));
    // Runs to last + 1 because each row draws only its top edge; the extra line closes the last
    // row. With 16 shown steps the bright part covers columns 0 to 15 and the dim part columns 16
    // to 31.
    for (int i = first; i <= last + 1; ++i) {
        const int y = top + i * rh;
        dc.SetPen(pens[StepGridModel::brightPen]);
        dc.DrawLine(left, y, left + steps * cw, y);
        dc.SetPen(pens[StepGridModel::inactiveBrightPen]);
        dc.DrawLine(left + steps * cw, y, left + 32 * cw, y);
    }
    for (int r = first; r <= last; ++r) dc.DrawText(noteNames[127 - r], 2, r * rh + rh / 2);
    // 32 columns need 33 lines; the pen depends on the line's index and on the number of steps in
    // use.
    for (int j = 0; j <= 32; ++j) {
        dc.SetPen(pens[StepGridModel::stepLinePen(j, steps)]);
        dc.DrawLine(left + j * cw, top, left + j * cw, top + 128 * rh);
    }
    for (int r = first; r <= last; ++r) {
        const int note = 127 - r;
        for (int s = 0; s < 32; ++s) {
            // A positive value begins a note. Zero is an empty cell, and negative cells belong to
            // a note begun further left, which has already drawn them.
            const int v = m.cellValue(s, r);
            if (v <= 0) continue;
            const auto& colour = noteColours[note];
            // Brightness grows with the cell's value: at v = 100 a colour part of 0.5 gives 2 *
            // 100 * 0.5 = 100.
            const wxColour shade(static_cast<unsigned char>(static_cast<int>(2 * v * colour[0])),
                                 static_cast<unsigned char>(static_cast<int>(2 * v * colour[1])),
                                 static_cast<unsigned char>(static_cast<int>(2 * v * colour[2])));
            dc.SetBrush(wxBrush(shade));
            dc.SetPen(wxPen(shade, 1));
            const int x = left + s * cw, y = top + r * rh + 1;
            // No negative cell follows, so the note is one step long. Testing for step 31 first
            // keeps cellValue from being asked for column 32.
            if (s == 31 || m.cellValue(s + 1, r) >= 0) {
                drawShape(dc, m.diamondShape, x, y);
                continue;
            }
            drawShape(dc, m.noteStartShape, x, y);
            // Counts the cells of -1 after the start; the cell behind that run takes the end
            // shape. For a start at step 4 with -1 at 5 and 6, k is 2: the middle begins at column
            // 5 and is two cells wide, the end lies at column 7, and s becomes 7 so that the loop
            // goes on at 8.
            int k = 0;
            while (s + 1 + k < 32 && m.cellValue(s + 1 + k, r) == -1) ++k;
            // The middle shape belongs to the model and is stretched for each note, so the width
            // has to be set right before it is drawn. With k = 0 it has no width.
            model.setMiddleWidth(k * cw);
            drawShape(dc, m.noteMiddleShape, left + (s + 1) * cw, y);
            drawShape(dc, m.noteEndShape, left + (s + 1 + k) * cw, y);
            s += 1 + k;
        }
    }
    // Drawn last so that it lies over the notes; the position is asked from the module at the
    // moment of painting.
    if (withCursor && m.showCursor) {
        dc.SetPen(wxPen(wxColour(0, 255, 0), 1));
        const int x = m.cursorX(module.getPositionInSequence());
        dc.DrawLine(x, 0, x, height);
    }
}

void SequencerCanvas::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so drawGrid can work in coordinates of the whole
    // virtual grid.
    DoPrepareDC(dc);
    const int width = GetClientSize().x == 0 ? 700 : GetClientSize().x;
    const int height = GetVirtualSize().y;
    // An edit repaints only the rows of its band (and the toolkit clips to it), without the cursor.
    const bool band = model.bandDirty;
    // Cleared before drawing, so that one edit gives one band paint and the next paint is a full
    // one again, with the cursor.
    model.bandDirty = false;
    if (!band) {
        drawGrid(dc, width, height, true);
        return;
    }
    // The update box is in window coordinates and must be unscrolled before a row can be computed
    // from it.
    const wxRect box = GetUpdateRegion().GetBox();
    const wxPoint from = CalcUnscrolledPosition(box.GetTopLeft());
    // With a row height of 16, a top margin of 8 and from.y = 200 this is (200 - 8) / 16 = row 12.
    // A box 48 pixels high adds 3 rows, and the two spare rows on either side give rows 10 to 17.
    // The max guards against division by zero, the clamps keep the rows inside the 128 notes.
    const int row = (from.y - model.topMargin) / std::max(model.rowHeight, 1);
    drawGrid(dc, width, height, false, std::clamp(row - 2, 0, 127),
             std::clamp(row + (box.height + model.rowHeight - 1) / std::max(model.rowHeight, 1) + 2, 0, 127));
}

// The model does no drawing itself; it only records what has changed. Each flag is cleared as it
// is served, so a later mouse event without a change neither repaints nor rewrites the status
// text.
void SequencerCanvas::afterEdit() {
    if (model.refreshAsked) {
        model.refreshAsked = false;
        const GridRect& r = model.refreshArea;
        RefreshRect(wxRect(r.x, r.y, r.width, r.height), false);
    }
    if (model.statusChanged) {
        model.statusChanged = false;
        setStatusField(statusWindow, model.status);
    }
}

void SequencerCanvas::OnMouse(wxMouseEvent& event) {
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    const wxPoint start = GetViewStart();
    // GetViewStart counts in scroll units: a start of 10 at 20 pixels per unit is 200 pixels. The
    // model gets the mouse position in window coordinates, so its scroll offset must be current
    // before any of the calls below.
    model.scrollX = start.x * unitX;
    model.scrollY = start.y * unitY;
    const int x = event.GetX(), y = event.GetY();
    // Presses and releases are tested before movement, so motion gets only events without a button
    // change. Movement is passed on with or without a button held.
    if (event.LeftDown()) {
        model.leftDown(x, y, event.ShiftDown());
    } else if (event.RightDown()) {
        model.rightDown(x, y);
    } else if (event.MiddleDown()) {
        model.middleDown(x, y);
    } else if (event.LeftUp() || event.RightUp() || event.MiddleUp()) {
        model.buttonUp();
    } else if (event.Dragging() || event.Moving()) {
        model.motion(x, y);
    }
    afterEdit();
    // Leaves the event to the default handling too, which among other things gives the window the
    // focus on a click.
    event.Skip();
}

// ---------------------------------------------------------------------------------------------
// The panel

MIDIStepSequencerGUI::MIDIStepSequencerGUI(MIDIStepSequencer& owner, ModuleWindow& container)
    : wxPanel(&container, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      module(owner),
      window(container) {
    applySkinBackground(this);
    // Reserves controlCount ids in all, one here and the rest in the loop; firstId lies one below
    // the first of them.
    firstId = window.takeControlId() - 1;
    for (int k = 1; k < controlCount; ++k) window.takeControlId();
    // Must precede the buttons, since wxWidgets can decode GIF images only once their handler is
    // registered.
    ensureImageHandlers();

    auto button = [&](Control which, const char* image) {
        return new wxBitmapButton(this, idOf(which), bundleGIF(image), wxDefaultPosition, wxDefaultSize,
                                  wxBU_AUTODRAW, wxDefaultValidator, "button");
    };
    playButton = button(play, "VCRPlay.gif");
    stopButton = button(stop, "VCRStop.gif");
    zoomInButton = button(zoomIn, "MagnifyPlus.gif");
    zoomOutButton = button(zoomOut, "MagnifyMinus.gif");
    wxBitmapButton* openButton = button(open, "Open.gif");
    wxBitmapButton* saveButton = button(save, "Save.gif");

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto spacer = [&](int width) { row->Add(width, 30, 0); };
    auto group = [&](int32_t id, wxWindow* control) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new StaticText(this, -1, wx(module.getParameter(id)->getName())));
        column->Add(control);
        row->Add(column, 0);
    };
    // Lists each whole number of the parameter's hard range. The selection is the value minus 1,
    // so value 16 selects index 15; this relies on a hard minimum of 1. The range must not be
    // empty, because the address of the first item is taken.
    auto choiceOf = [&](int32_t id, Control which) {
        Parameter* p = module.getParameter(id);
        wxArrayString items;
        for (int n = static_cast<int>(p->getHardMin()); n <= static_cast<int>(p->getHardMax()); ++n)
            items.Add(wxString::Format("%d", n));
        auto* choice = new Choice(this, idOf(which), wxSize(55, -1), static_cast<int>(items.size()), &items[0]);
        choice->SetSelection(intOf(p, 1) - 1);
        return choice;
    };
    row->Add(openButton, 0);
    row->Add(saveButton, 0);
    spacer(5);
    row->Add(zoomInButton, 0);
    row->Add(zoomOutButton, 0);
    spacer(5);
    row->Add(playButton, 0);
    row->Add(stopButton, 0);
    spacer(10);
    Parameter* tempo = module.getParameter(S::idBPM);
    bpmField = new TextBox(this, idOf(bpm), wx(tempoText()), wxSize(55, -1), wxTE_PROCESS_ENTER);
    bpmField->Enable(tempo->isEditable());
    group(S::idBPM, bpmField);
    spacer(5);
    stepsChoice = choiceOf(S::idSteps, steps);
    stepsChoice->Enable(module.getParameter(S::idSteps)->isEditable());
    group(S::idSteps, stepsChoice);
    spacer(5);
    channelChoice = choiceOf(S::idChannel, channel);
    group(S::idChannel, channelChoice);
    spacer(5);
    sequenceChoice = choiceOf(S::idSequence, sequence);
    group(S::idSequence, sequenceChoice);
    spacer(5);
    Parameter* mode = module.getParameter(S::idPlaylistMode);
    modeBox = new CheckBox(this, idOf(playlistMode), wx(mode->getName()));
    modeBox->listener = this;
    modeBox->SetValue(boolOf(mode));
    row->Add(modeBox, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new QButton(this, idOf(editPlayList), wx(translate("Edit PlayList")), false), 0, wxALIGN_CENTER_VERTICAL);
    // Called only when the mode is on: with false it could enable tempo and steps again and undo
    // the isEditable results above.
    if (modeBox->GetValue()) enableForMode(true);

    canvas = new SequencerCanvas(this, module, &window);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, wxLEFT, 5);
    column->Add(canvas, 1, wxEXPAND | wxALL, 2);
    SetSizerAndFit(column);

    // OnZoom enables this button as soon as the level falls below 32.
    zoomInButton->Enable(false);
    stopButton->Enable(false);
    showTransport();

    // Enter and leaving the field both commit the text, so a value can be stored twice in a row;
    // the second time changes nothing in the value.
    for (Control which : {bpm}) {
        Bind(wxEVT_TEXT_ENTER, &MIDIStepSequencerGUI::OnControl, this, idOf(which));
        Bind(EVT_TEXTBOX_FOCUS_LOST, &MIDIStepSequencerGUI::OnControl, this, idOf(which));
    }
    for (Control which : {sequence, steps, channel}) Bind(wxEVT_CHOICE, &MIDIStepSequencerGUI::OnControl, this, idOf(which));
    Bind(wxEVT_CHECKBOX, &MIDIStepSequencerGUI::OnControl, this, idOf(playlistMode));
    // This QButton is bound through the menu event, unlike the bitmap buttons, which send
    // wxEVT_BUTTON.
    Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnControl, this, idOf(editPlayList));
    Bind(wxEVT_BUTTON, &MIDIStepSequencerGUI::manualLoad, this, idOf(open));
    Bind(wxEVT_BUTTON, &MIDIStepSequencerGUI::manualSave, this, idOf(save));
    for (Control which : {zoomIn, zoomOut}) Bind(wxEVT_BUTTON, &MIDIStepSequencerGUI::OnZoom, this, idOf(which));
    for (Control which : {play, stop}) Bind(wxEVT_BUTTON, &MIDIStepSequencerGUI::OnPlayStop, this, idOf(which));
}

// The frame's parent is the top-level window, not this panel, so it would outlive the panel and
// keep a dangling pointer to it. The flag is cleared by the frame's own destructor; testing it
// prevents a second delete of a frame the user has already closed.
MIDIStepSequencerGUI::~MIDIStepSequencerGUI() {
    if (playlistEditorOpen && playlistEditor != nullptr) delete playlistEditor;
}

// Answers for the playlist mode box alone; other ids give null.
Parameter* MIDIStepSequencerGUI::getParameterForControl(int controlId) {
    return controlId == idOf(playlistMode) ? module.getParameter(S::idPlaylistMode) : nullptr;
}

// Uses the module's own formatting, so that the field shows the same text after an edit, a
// rejected entry or an outside change.
std::string MIDIStepSequencerGUI::tempoText() const {
    std::string text;
    module.formatValue(module.getParameter(S::idBPM), text);
    return text;
}

void MIDIStepSequencerGUI::announce(int32_t id) { notifyParameterEdited(&module, module.getParameter(id)); }

// Reads the module's playing state, not the parameter, so it has to run after setPlaying.
void MIDIStepSequencerGUI::showTransport() {
    playButton->Enable(!module.isPlaying());
    stopButton->Enable(module.isPlaying());
}

// With a sync source, tempo and steps are left in the state they have, and only the channel list
// follows the mode.
void MIDIStepSequencerGUI::enableForMode(bool listMode) {
    if (module.getSyncSource() == nullptr) {
        bpmField->Enable(!listMode);
        stepsChoice->Enable(!listMode);
    }
    channelChoice->Enable(!listMode);
}

void MIDIStepSequencerGUI::OnControl(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == idOf(bpm)) {
        Parameter* p = module.getParameter(S::idBPM);
        double value = 0.0;
        // Text that is no number or lies outside the user range leaves the parameter alone, and
        // the field goes back to the current tempo.
        if (QStringToDouble(bpmField->GetValue().utf8_string(), value) && value >= p->getUserMin() &&
            value <= p->getUserMax()) {
            module.setParameterValue(p, value);
            announce(S::idBPM);
        } else {
            bpmField->ChangeValue(wx(tempoText()));
        }
    } else if (id == idOf(sequence)) {
        // The fifth entry has selection 4: the parameter becomes 5 and index 4 is remembered for
        // the current channel, so that choosing this channel again later brings the same sequence
        // back.
        const int selection = sequenceChoice->GetSelection();
        module.setParameterValue(module.getParameter(S::idSequence), selection + 1);
        announce(S::idSequence);
        module.setSequenceOfChannel(intOf(module.getParameter(S::idChannel), 1) - 1, selection);
        canvas->Refresh(false);
    } else if (id == idOf(channel)) {
        const int selection = channelChoice->GetSelection();
        module.setParameterValue(module.getParameter(S::idChannel), selection + 1);
        announce(S::idChannel);
        // Each channel has its own sequence, so changing the channel changes the shown sequence
        // too. The channel parameter must be set before this, because updateParameters files an
        // incoming sequence under the channel that is current at that time.
        const int32_t shown = module.sequenceOfChannel(selection);
        Parameter* p = module.getParameter(S::idSequence);
        module.setParameterValue(p, shown + 1);
        module.fireParameterUpdate(p, true);
        sequenceChoice->SetSelection(shown);
        canvas->Refresh(false);
    } else if (id == idOf(steps)) {
        module.setParameterValue(module.getParameter(S::idSteps), stepsChoice->GetSelection() + 1);
        announce(S::idSteps);
        canvas->Refresh(false);
    } else if (id == idOf(playlistMode)) {
        module.setParameterValue(module.getParameter(S::idPlaylistMode), modeBox->GetValue());
        announce(S::idPlaylistMode);
        enableForMode(modeBox->GetValue());
    } else if (id == idOf(editPlayList)) {
        // Allows one editor per panel; the frame sets the flag in its constructor and clears it in
        // its destructor.
        if (playlistEditorOpen) return;
        playlistEditor = new PlayListGridFrame(this, module);
        playlistEditor->Show();
        playlistEditor->Raise();
    }
}

// The level moves in steps of 2. From 16, zooming out gives 14, which disables that button; from
// 30, zooming in gives 32, which disables the other. A request beyond a limit returns without
// touching the canvas.
void MIDIStepSequencerGUI::OnZoom(wxCommandEvent& event) {
    int32_t z = canvas->zoomLevel();
    if (event.GetId() == idOf(zoomIn) && z < 32) {
        z += 2;
    } else if (event.GetId() == idOf(zoomOut) && z >= 15) {
        z -= 2;
    } else {
        return;
    }
    canvas->setZoom(z);
    zoomInButton->Enable(z < 32);
    zoomOutButton->Enable(z > 14);
}

// Serves both buttons by inverting the play parameter, whichever was pressed; showTransport then
// leaves enabled only the one that fits the new state.
void MIDIStepSequencerGUI::OnPlayStop(wxCommandEvent&) {
    Parameter* p = module.getParameter(S::idPlay);
    const bool now = !boolOf(p);
    module.setParameterValue(p, now);
    module.setPlaying(now);
    announce(S::idPlay);
    showTransport();
}

void MIDIStepSequencerGUI::updateParameters(const std::set<int>& ids) {
    // Collected over all ids, so that several changes at once cause a single repaint.
    bool repaint = false;
    for (int id : ids) {
        switch (id) {
            case S::idBPM: {
                Parameter* p = module.getParameter(S::idBPM);
                bpmField->ChangeValue(wx(tempoText()));
                bpmField->Enable(p->isEditable());
                break;
            }
            case S::idSequence: {
                // Limits the value to the 64 sequences before it becomes an index: 0 turns into 1
                // and selects index 0.
                const int32_t s = std::clamp(intOf(module.getParameter(S::idSequence), 1), 1, 64);
                // A sequence change that arrives from outside is also remembered for the current
                // channel, as in OnControl.
                module.setSequenceOfChannel(intOf(module.getParameter(S::idChannel), 1) - 1, s - 1);
                sequenceChoice->SetSelection(s - 1);
                repaint = true;
                break;
            }
            case S::idSteps: {
                Parameter* p = module.getParameter(S::idSteps);
                stepsChoice->SetSelection(std::clamp(intOf(p, 32), 1, 32) - 1);
                stepsChoice->Enable(p->isEditable());
                repaint = true;
                break;
            }
            case S::idChannel: {
                Parameter* p = module.getParameter(S::idChannel);
                const int32_t c = std::clamp(intOf(p, 1), 1, 16);
                channelChoice->SetSelection(c - 1);
                // The list mode keeps the channel list disabled even when the parameter itself
                // could be edited.
                channelChoice->Enable(p->isEditable() && !modeBox->GetValue());
                Parameter* shown = module.getParameter(S::idSequence);
                // The channel parameter already holds the new channel here, so the sequence that
                // follows is stored under the right one.
                module.setParameterValue(shown, module.sequenceOfChannel(c - 1) + 1);
                module.fireParameterUpdate(shown, true);
                sequenceChoice->SetSelection(module.sequenceOfChannel(c - 1));
                repaint = true;
                break;
            }
            case S::idPlay: showTransport(); break;
            default: break;
        }
    }
    if (repaint) canvas->Refresh(false);
}

namespace {

// The folder of the last sequence file when it still exists, else none.
wxString sequenceFolder() {
    std::string folder;
    readConfigString(pref::applicationDmsdDir.name, &folder);
    // The error_code form of is_directory gives false for a missing or unreadable path instead of
    // throwing.
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? wx(folder) : wxString();
}

// Returns an empty string on cancel, which the callers take as nothing to do. The folder is
// remembered only after a confirmed choice, and only saving asks before replacing a file.
std::string chosenPath(wxWindow* parent, bool saving) {
    wxFileDialog dialog(parent, wx(translate("Select a file")), sequenceFolder(), "",
                        wx(translate("Dorvel MIDISeq files (*.dmsd)|*.dmsd")),
                        saving ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : wxFD_OPEN, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK) return {};
    writeConfigString(pref::applicationDmsdDir.name, dialog.GetDirectory().utf8_string());
    return dialog.GetPath().utf8_string();
}

}  // namespace

void MIDIStepSequencerGUI::manualLoad(wxCommandEvent&) {
    const std::string path = chosenPath(GetParent(), false);
    if (!path.empty()) loadFrom(path);
}

void MIDIStepSequencerGUI::manualSave(wxCommandEvent&) {
    const std::string path = chosenPath(GetParent(), true);
    if (!path.empty()) saveTo(path);
}

// The canvas is redrawn after a failure as well, so it shows whatever the module then holds.
void MIDIStepSequencerGUI::loadFrom(const std::string& path) {
    std::string error;
    if (!module.loadSequenceFile(path, error)) module.reportError(error);
    canvas->Refresh(false);
}

void MIDIStepSequencerGUI::saveTo(const std::string& path) {
    std::string error;
    if (!module.saveSequenceFile(path, error)) module.reportError(error);
}

// ---------------------------------------------------------------------------------------------
// The playlist editor

wxString PlayListGrid::GetValue(int row, int col) { return wx(table.value(row, col)); }

void PlayListGrid::SetValue(int row, int col, const wxString& value) { table.setValue(row, col, value.utf8_string()); }

// The type depends on the row alone. wxGrid picks a cell's renderer and editor by this name.
wxString PlayListGrid::GetTypeName(int row, int) { return wx(table.typeName(row)); }

// Numbers are accepted beside strings, so the grid can use the long accessors for number cells.
bool PlayListGrid::CanGetValueAs(int, int, const wxString& typeName) {
    return typeName == wxGRID_VALUE_STRING || typeName == wxGRID_VALUE_NUMBER;
}

bool PlayListGrid::CanSetValueAs(int row, int col, const wxString& typeName) { return CanGetValueAs(row, col, typeName); }

long PlayListGrid::GetValueAsLong(int row, int col) { return static_cast<long>(table.valueAsLong(row, col)); }

void PlayListGrid::SetValueAsLong(int row, int col, long value) { table.setValueAsLong(row, col, value); }

wxString PlayListGrid::GetRowLabelValue(int row) { return wx(table.rowLabel(row)); }

wxString PlayListGrid::GetColLabelValue(int col) { return wx(PlayListTable::columnLabel(col)); }

// The attribute starts with one reference, held by this provider. It is reference counted, so the
// destructor releases it with DecRef and does not delete it.
MyGridCellAttrProvider::MyGridCellAttrProvider() : oddRowAttr(new wxGridCellAttr) {
    oddRowAttr->SetBackgroundColour(wxColour("LIGHT GREY"));
}

MyGridCellAttrProvider::~MyGridCellAttrProvider() { oddRowAttr->DecRef(); }

// The caller receives a reference that it will release, so each path must return an attribute with
// one reference to give away. Rows count from 0: row 0 keeps its look, row 1 is shaded.
wxGridCellAttr* MyGridCellAttrProvider::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) const {
    wxGridCellAttr* attr = wxGridCellAttrProvider::GetAttr(row, col, kind);
    if (row % 2 == 0) return attr;
    if (attr == nullptr) {
        oddRowAttr->IncRef();
        return oddRowAttr;
    }
    // A cell with a background of its own keeps it.
    if (attr->HasBackgroundColour()) return attr;
    // The attribute may be shared with other cells, so a copy is coloured. The reference to the
    // original is dropped because the copy is returned in its place.
    wxGridCellAttr* shaded = attr->Clone();
    attr->DecRef();
    shaded->SetBackgroundColour(wxColour("LIGHT GREY"));
    return shaded;
}

namespace {

long frameStyle() {
    int32_t noFloating = 0;
    readConfigInt(pref::pluginUINoFloatingWindows.name, &noFloating);
    long style = wxDEFAULT_FRAME_STYLE | wxFRAME_NO_TASKBAR;
    // Only the value 1 turns floating off. wxFRAME_FLOAT_ON_PARENT needs a parent window, which
    // the constructor supplies.
    if (noFloating != 1) style |= wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
    return style;
}

}  // namespace

PlayListGridFrame::PlayListGridFrame(MIDIStepSequencerGUI* owner, MIDIStepSequencer& sequencer)
    : wxFrame(wxGetTopLevelParent(owner), wxID_ANY, wx(translate("Playlist for ") + sequencer.getName()),
              wxDefaultPosition, wxSize(745, 500), frameStyle(), "frame"),
      panel(owner),
      module(sequencer) {
    panel->playlistEditorOpen = true;
    auto* content = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* layout = new wxFlexGridSizer(1, 5, 5);
    auto* controls = new wxFlexGridSizer(8, 5, 5);
    // A temporary table on the same module, used for the first field texts, because the grid's own
    // table is made further down.
    PlayListTable shown(module);
    // Inside the constructor this lambda hides the method field(id), which the handlers use to
    // find a text box again.
    auto field = [&](const char* label, int id, const std::string& text) {
        auto* group = new wxFlexGridSizer(1, 5, 5);
        group->Add(new StaticText(content, -1, wx(translate(label))), 0, wxALIGN_CENTER);
        group->Add(new TextBox(content, id, wx(text), wxSize(70, -1), wxTE_PROCESS_ENTER), 0, wxALIGN_CENTER);
        controls->Add(group, 0, wxALL, 5);
    };
    auto button = [&](const char* label, int id) {
        auto* b = new wxButton(content, id, wx(translate(label)));
        b->SetFont(*wxSMALL_FONT);
        controls->Add(b, 0, wxALIGN_CENTER);
    };
    field("PlayList Length", idLength, shown.lengthText());
    field("PlayList Start", idStart, shown.startText());
    field("PlayList End", idEnd, shown.endText());
    field("BPM", idBPM, shown.bpmText());
    button("Set BPM", idSetBPM);
    field("Num Steps", idSteps, shown.stepsText());
    button("Set Num Steps", idSetSteps);
    button("Reset Events", idReset);
    layout->Add(controls);

    grid = new wxGrid(content, wxID_ANY);
    table = new PlayListGrid(module);
    table->SetAttrProvider(new MyGridCellAttrProvider);
    // With true the grid owns the table, and the table owns its attribute provider, so neither is
    // deleted here; the table pointer is valid as long as the grid lives.
    grid->SetTable(table, true);
    grid->SetMargins(0, 0);
    grid->SetGridLineColour(wxColour("LIGHT GREY"));
    grid->SetRowLabelSize(wxGRID_AUTOSIZE);
    // The table is larger than the window: its bars must show before the pointer finds them.
    ui::keepScrollbarsShown(*grid);
    layout->Add(grid, 1, wxEXPAND);
    // Indices count from 0: row 1 is the grid, which takes the extra height, while the controls in
    // row 0 keep theirs.
    layout->AddGrowableRow(1);
    layout->AddGrowableCol(0);
    content->SetSizer(layout);
    // The grid scrolls: it asks for the controls' width and 350 pixels, not for all its columns.
    grid->SetMinSize(wxSize(controls->GetMinSize().x, 350));
    const wxSize best = layout->GetMinSize();
    // At least 745 pixels wide and 50 higher than the layout asks: a minimum of 600 by 480 gives
    // 745 by 530.
    SetClientSize(wxSize(std::max(best.x, 745), best.y + 50));

    CreateStatusBar(2);
    applySkinBackground(GetStatusBar());
    refreshTimer = std::make_unique<wxTimer>(this, idTimer);
    Bind(wxEVT_TIMER, &PlayListGridFrame::onTimer, this, idTimer);
    // BPM and Num Steps are absent here, as their text is applied only by the button beside each.
    for (int id : {idLength, idStart, idEnd}) {
        Bind(wxEVT_TEXT_ENTER, &PlayListGridFrame::onCommand, this, id);
        Bind(EVT_TEXTBOX_FOCUS_LOST, &PlayListGridFrame::onCommand, this, id);
    }
    for (int id : {idSetBPM, idSetSteps, idReset}) Bind(wxEVT_BUTTON, &PlayListGridFrame::onCommand, this, id);
    refreshTimer->Start(250, wxTIMER_CONTINUOUS);
    // Fills the status field at once instead of after the first 250 ms of the timer.
    showCurrentEvent();
}

// Clearing the flag lets the panel open a new editor and keeps its destructor from deleting this
// frame again.
PlayListGridFrame::~PlayListGridFrame() {
    if (panel != nullptr) panel->playlistEditorOpen = false;
    refreshTimer->Stop();
}

void PlayListGridFrame::onTimer(wxTimerEvent&) { showCurrentEvent(); }

void PlayListGridFrame::showCurrentEvent() { SetStatusText(wx(table->table.statusText()), 1); }

// A new length can move the start and end, so both are read back from the table after it is
// applied.
void PlayListGridFrame::showBounds() {
    field(idStart)->ChangeValue(wx(table->table.startText()));
    field(idEnd)->ChangeValue(wx(table->table.endText()));
}

void PlayListGridFrame::onCommand(wxCommandEvent& event) {
    PlayListTable& rules = table->table;
    switch (event.GetId()) {
        case idLength: {
            const std::string text = field(idLength)->GetValue().utf8_string();
            int64_t n = 0;
            if (PlayListTable::wholeNumber(text, n) && n == 0) return;  // the field keeps its text
            // wxGrid keeps its own column count and must be told of each change. From 8 to 12
            // columns, 4 are appended; from 12 to 8, 4 are deleted from position 8 on. An equal
            // count sends no message.
            int32_t old = 0;
            if (rules.applyLength(text, old)) {
                const int now = rules.columnCount();
                if (now > old) {
                    wxGridTableMessage message(table, wxGRIDTABLE_NOTIFY_COLS_APPENDED, now - old);
                    grid->ProcessTableMessage(message);
                } else if (now < old) {
                    wxGridTableMessage message(table, wxGRIDTABLE_NOTIFY_COLS_DELETED, now, old - now);
                    grid->ProcessTableMessage(message);
                }
            } else {
                field(idLength)->ChangeValue(wx(rules.lengthText()));
            }
            showBounds();
            return;
        }
        case idStart:
            // A refused entry is replaced by the value in force; an accepted one stays as typed.
            if (!rules.applyStart(field(idStart)->GetValue().utf8_string())) field(idStart)->ChangeValue(wx(rules.startText()));
            return;
        case idEnd:
            if (!rules.applyEnd(field(idEnd)->GetValue().utf8_string())) field(idEnd)->ChangeValue(wx(rules.endText()));
            return;
        case idSetBPM:
            // The values change behind the grid's back, so it has to be redrawn; a refused entry
            // only resets the field.
            if (rules.applyBPM(field(idBPM)->GetValue().utf8_string()))
                grid->ForceRefresh();
            else
                field(idBPM)->ChangeValue(wx(rules.bpmText()));
            return;
        case idSetSteps:
            if (rules.applySteps(field(idSteps)->GetValue().utf8_string()))
                grid->ForceRefresh();
            else
                field(idSteps)->ChangeValue(wx(rules.stepsText()));
            return;
        case idReset:
            rules.resetEvents();
            grid->ForceRefresh();
            return;
        default: return;
    }
}

}  // namespace quorel
