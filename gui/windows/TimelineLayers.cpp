/*
 * Shows a curve of points (x, y) on a scrolling, zoomable axis and lets the mouse and keyboard
 * edit it. The layer mirrors the store's points in three maps, keyed by x, by id and by unscrolled
 * pixel column, and an edit has to keep these and the store in step. Mouse handlers turn a
 * position into an id through the pixel map, then change maps and store together. draw() runs
 * layout() first, which fixes height, scroll and width and refreshes the pixel positions that hit
 * tests and stroking read. idle() polls the playheads and raises the redraw flag, which draw()
 * clears.
 */
#include "gui/windows/TimelineLayers.h"

#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/NumberText.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/windows/GraphCommands.h"

namespace quorel {

// Packs the held keys into one mask, so Alt with Shift gives 0x03; mouseDown() tests such a mask
// for control or meta.
uint8_t layerModifiersOf(const wxKeyboardState& event) {
    return static_cast<uint8_t>((event.AltDown() ? layerModifiers::alt : 0) | (event.ShiftDown() ? layerModifiers::shift : 0) |
                                (event.ControlDown() ? layerModifiers::control : 0) |
                                (event.MetaDown() ? layerModifiers::meta : 0));
}

// Components must lie in 0..1, as nothing clamps them: 0.5 becomes 127.5 and rounds to 128, but
// 1.5 would become 383 and wrap to 127.
wxColour layerColour(double red, double green, double blue, double alpha) {
    auto byte = [](double v) { return static_cast<unsigned char>(std::lround(v * 255.0)); };
    return wxColour(byte(red), byte(green), byte(blue), byte(alpha));
}

namespace {

void strokeLine(wxGraphicsContext& gc, const TLLayerGraph::Line& line) {
    gc.StrokeLine(line.x1, line.y1, line.x2, line.y2);
}

// '=' and, below, '_' are accepted too, so that on layouts pairing them with '+' and '-' the key
// works with or without Shift.
bool isZoomInKey(int key) { return key == '+' || key == '=' || key == WXK_ADD || key == WXK_NUMPAD_ADD; }
bool isZoomOutKey(int key) { return key == '-' || key == '_' || key == WXK_SUBTRACT || key == WXK_NUMPAD_SUBTRACT; }

}  // namespace

// Points are mapped here with the default scale and height. Setting justLoaded makes the first
// layout() map them again with the host's real height.
TLLayerGraph::TLLayerGraph(TLLayerGraphParent* host) : TLLayer(host), store(host) {
    polyline.resize(polylineCapacityCount);
    for (const auto& [x, y] : store->getPoints()) addPointFromStore(x, y);
    justLoaded = true;
    lastPositions.reserve(8);
    scratchPositions.reserve(8);
}

// ---- Mapping -------------------------------------------------------------------------------

int TLLayerGraph::xToPixel(double x) const { return static_cast<int>(scale * x); }
// y runs upward while pixels run downward: at height 555, y = 1 gives row 0, y = 0 gives row 554,
// and y = 0.25 gives 415.5, cut to 415.
int TLLayerGraph::yToPixel(double y) const {
    return static_cast<int>((graphHeight - 1) - (graphHeight - 1) * y);
}
// Inverse of xToPixel() up to the fraction that one cuts off: at scale 128, x = 1.505 maps to
// column 192, which maps back to 1.5.
double TLLayerGraph::pixelToX(double px) const { return px / scale; }
double TLLayerGraph::pixelToY(double py) const { return (graphHeight - 1 - py) / (graphHeight - 1); }

// ---- The point model -----------------------------------------------------------------------

void TLLayerGraph::addPointFromStore(double x, double y) {
    // Ids start at 1 because the counter is raised first, which leaves 0 free to mean "no point"
    // in the hit tests. The pixel map holds one x per column, so of two points that fall on the
    // same column the one entered last is found there.
    const double px = xToPixel(x), py = yToPixel(y);
    const int64_t id = ++idCounter;
    records[x] = PointRecord{id, x, y, px, py};
    idIndex[id] = x;
    pixelIndex[px] = x;
    redraw = true;
}

// Adds to whatever the maps already hold; reload() empties them first.
void TLLayerGraph::loadFromStore() {
    for (const auto& [x, y] : store->getPoints()) addPointFromStore(x, y);
    justLoaded = true;
}

// The counter is not reset, so ids handed out before a reload do not come to name other points
// afterwards.
void TLLayerGraph::reload() {
    selection.clear();
    idIndex.clear();
    pixelIndex.clear();
    records.clear();
    loadFromStore();
    redraw = true;
}

// Recomputes the pixel positions from x and y after a change of scale or height. The flag makes
// repeated calls cheap, and the index is rebuilt from scratch because its keys are the old
// columns.
void TLLayerGraph::updatePixels() {
    if (!pixelsDirty) return;
    pixelIndex.clear();
    for (auto& [x, record] : records) {
        record.px = xToPixel(x);
        record.py = yToPixel(record.y);
        pixelIndex[record.px] = x;
    }
    pixelsDirty = false;
}

// The pointer leads into the map and holds until that record is erased, so callers that move or
// delete the point must copy what they need first. Null for an unknown id.
const TLLayerGraph::PointRecord* TLLayerGraph::recordOfId(int64_t id) const {
    auto found = idIndex.find(id);
    if (found == idIndex.end()) return nullptr;
    auto record = records.find(found->second);
    return record == records.end() ? nullptr : &record->second;
}

// px must be the exact unscrolled column of a point, with no tolerance; out is untouched when the
// result is false.
bool TLLayerGraph::getPointPixels(double px, std::pair<double, double>& out) const {
    auto found = pixelIndex.find(px);
    if (found == pixelIndex.end()) return false;
    auto record = records.find(found->second);
    if (record == records.end()) return false;
    out = {record->second.px, record->second.py};
    return true;
}

// Takes the three keys by value and clears the point from each map and from the store. The keys
// must belong to the same point, which deletePointAtX() ensures by reading them from its record.
void TLLayerGraph::removePoint(int64_t id, double x, double px) {
    records.erase(x);
    idIndex.erase(id);
    pixelIndex.erase(px);
    store->deletePoint(x);
}

// The lookup compares doubles exactly, so x has to be a key taken from the maps or the store, not
// a recomputed value. An unknown x changes nothing.
void TLLayerGraph::deletePointAtX(double x) {
    auto found = records.find(x);
    if (found == records.end()) return;
    const PointRecord record = found->second;
    removePoint(record.id, x, record.px);
}

void TLLayerGraph::deletePointAtPixel(double px) {
    auto found = pixelIndex.find(px);
    if (found != pixelIndex.end()) deletePointAtX(found->second);
}

void TLLayerGraph::deletePointById(int64_t id) {
    auto found = idIndex.find(id);
    if (found != idIndex.end()) deletePointAtX(found->second);
}

// Changes the height of a point in place. As x stays, the id and pixel maps remain valid, and the
// store is not written.
void TLLayerGraph::movePointAutomated(double x, double y) {
    auto found = records.find(x);
    if (found == records.end()) {
        logInfo() << " movePointAutomated() point not found at x = " << x;
        return;
    }
    found->second.y = y;
    found->second.py = yToPixel(y);
}

// ---- Hit tests -----------------------------------------------------------------------------

int64_t TLLayerGraph::pointAt(int px, int py) const {
    // px is a graph column in view, whereas the index holds unscrolled columns. With scrollX 100
    // and px 50 the centre is 150, so columns 147 to 153 are searched from the left and the first
    // point also within 3 rows of py wins.
    const double centre = px + scrollX;
    for (auto it = pixelIndex.lower_bound(centre - hitTolerance);
         it != pixelIndex.end() && it->first <= centre + hitTolerance; ++it) {
        auto record = records.find(it->second);
        if (record == records.end()) continue;
        if (record->second.py >= py - hitTolerance && record->second.py <= py + hitTolerance) return record->second.id;
    }
    return 0;
}

// No point has id 0, so excluding it excludes nothing.
int64_t TLLayerGraph::pointNearX(int px) const { return otherPointNearX(0, px); }

// Ignores the row: a point anywhere in the 7 columns around px counts, except the one named by id.
int64_t TLLayerGraph::otherPointNearX(int64_t id, int px) const {
    const double centre = px + scrollX;
    for (auto it = pixelIndex.lower_bound(centre - hitTolerance);
         it != pixelIndex.end() && it->first <= centre + hitTolerance; ++it) {
        auto record = records.find(it->second);
        if (record != records.end() && record->second.id != id) return record->second.id;
    }
    return 0;
}

// ---- Virtual width and zoom ----------------------------------------------------------------

void TLLayerGraph::setVirtualWidth(double width) {
    // The host is told only of a real change; layout() comes through here at every draw and would
    // otherwise have the scroll bar recomputed each time.
    if (width == virtualWidth) return;
    virtualWidth = width;
    virtualWidthInt = static_cast<int64_t>(width);
    layerHost->virtualSizeChanged();
}

// Leaves room for 10 units of x beyond the last point: with the last column at 640 and scale 128
// the width is 640 + 1280 = 1920.
void TLLayerGraph::recomputeVirtualWidth() {
    rightmostPixel = pixelIndex.empty() ? 0.0 : pixelIndex.rbegin()->first;
    setVirtualWidth(rightmostPixel + 10.0 * scale);
}

void TLLayerGraph::getVirtualSize(int& width, int& height) {
    width = static_cast<int>(virtualWidthInt + 10);
    height = 0;
}

void TLLayerGraph::getFocusPosition(int&, int&, int) {}

// Halves the pixels per unit of x, so the curve is drawn narrower. The scale starts at 128 and
// moves by factors of two; refusing below 2 keeps it at 1 or more, as 0 would break the division
// in pixelToX(). Nothing happens during a drag.
void TLLayerGraph::zoomIn() {
    if (dragged || scale < 2) return;
    scale /= 2;
    recomputeVirtualWidth();
    // The width just computed still rests on columns of the former scale; the next layout()
    // rebuilds the index and computes the width again.
    pixelsDirty = true;
    redraw = true;
}

// Doubles the pixels per unit of x, up to 8192: the step from 4096 is the last one allowed.
void TLLayerGraph::zoomOut() {
    if (dragged || scale > 8191) return;
    scale *= 2;
    recomputeVirtualWidth();
    pixelsDirty = true;
    redraw = true;
}

void TLLayerGraph::wheelUp(int, int) { zoomIn(); }
void TLLayerGraph::wheelDown(int, int) { zoomOut(); }

// ---- Idle poll -----------------------------------------------------------------------------

bool TLLayerGraph::playheadInView(double position) const {
    // visibleWidth is -1 until the first layout(), so before that no position counts as in view.
    const int column = xToPixel(position) - scrollX;
    return column >= 0 && column < visibleWidth;
}

// A moved playhead asks for a redraw if it is in view now or if the last draw showed one. The
// second test is what wipes a playhead that has just left the view.
void TLLayerGraph::idle(double) {
    if (store->hasMultiplePositions()) {
        severalPositions = true;
        // The buffer is a member, so polling reuses its memory instead of allocating each time.
        scratchPositions.clear();
        store->getPositions(scratchPositions);
        for (size_t i = 0; i < scratchPositions.size(); ++i) {
            const bool moved = i >= lastPositions.size() || scratchPositions[i] != lastPositions[i];
            if (moved && (playheadInView(scratchPositions[i]) || playheadVisible)) redraw = true;
        }
        lastPositions = scratchPositions;
        return;
    }
    const double position = store->getPosition();
    if (position != lastPosition) {
        lastPosition = position;
        if (playheadInView(position) || playheadVisible) redraw = true;
    }
}

// ---- Editing -------------------------------------------------------------------------------

void TLLayerGraph::keyDown(int keyCode) {
    if (keyCode == WXK_BACK || keyCode == WXK_DELETE)
        deleteSelectedPoints();
    else if (isZoomInKey(keyCode))
        zoomIn();
    else if (isZoomOutKey(keyCode))
        zoomOut();
}

void TLLayerGraph::deleteSelectedPoints() {
    // Run once and released: no undo history holds it.
    DeletePointsCommand command(this);
    command.Do();
    redraw = true;
}

// Starts a click or drag. Empty space gets a new point, unless one lies within 3 columns at
// another height; a hit selects the point, and with control or meta held toggles it in the
// selection.
void TLLayerGraph::mouseDown(int x, int y) {
    // Comes before the range check because mouseUp() releases the mouse whatever the position was.
    layerHost->captureMouse();
    // Read once per press, so a drag keeps one mode even if the setting changes midway.
    slideMode = store->getSlideMode();
    const int gx = x - leftMargin, gy = y - topMargin;
    if (gy < 0 || gx < 0 || gy >= graphHeight || gx >= visibleWidth) return;
    // Remembers where the press fell: mouseMovedTo() looks for the point to drag at this spot,
    // including a point added just below.
    lastGX = gx;
    lastGY = gy;
    const int64_t id = pointAt(gx, gy);
    if (id == 0) {
        if (pointNearX(gx) == 0) addPointAtPixel(gx, gy);
        return;
    }
    const PointRecord& record = *recordOfId(id);
    if (modifiers & (layerModifiers::control | layerModifiers::meta)) {
        // The selection is a set of pixel columns, not ids, so the code that moves a point also
        // drops its old column from the set.
        if (selection.count(record.px) != 0) {
            selection.erase(record.px);
            redraw = true;
            return;
        }
        selection.insert(record.px);
    } else {
        selection = {record.px};
    }
    store->showCoordinates(record.x, record.y);
    redraw = true;
}

void TLLayerGraph::addPointAtPixel(int gx, int gy) {
    // Column plus scroll gives the unscrolled pixel: with scrollX 100, gx 28 and scale 128, u is
    // 128 and x is 1.
    const double u = gx + scrollX;
    const double x = pixelToX(u), y = pixelToY(gy);
    const int64_t id = ++idCounter;
    if (u > rightmostPixel) {
        rightmostPixel = u;
        setVirtualWidth(u + 10.0 * scale);
    }
    // The record keeps the clicked pixels themselves; mapping y back through yToPixel() could land
    // one row off, since that cuts fractions.
    records[x] = PointRecord{id, x, y, u, static_cast<double>(gy)};
    idIndex[id] = x;
    pixelIndex[u] = x;
    redraw = true;
    store->addPoint(x, y);
    store->showCoordinates(x, y);
}

void TLLayerGraph::mouseUp(int, int) {
    // Lets zooming work again, which is refused while a point is being dragged.
    dragged = false;
    layerHost->releaseMouse();
}

// Continues a drag, provided both the dragging and the left button bits are set. The point in hand
// is not stored: it is found again at the last accepted position, which is why lastGX and lastGY
// must follow the point after each move.
void TLLayerGraph::mouseMovedTo(int x, int y) {
    if ((mouseState & mouseStates::dragging) == 0 || (mouseState & mouseStates::leftHeld) == 0) return;
    selection.clear();
    const int gx = x - leftMargin;
    if (gx < 0 || y < 0 || gx > visibleWidth || y >= graphHeight + 24) return;
    // A move of one pixel or less in both directions is ignored, so a slightly shaky click does
    // not shift the point.
    if (std::abs(gx - lastGX) <= 1 && std::abs(y - topMargin - lastGY) <= 1) return;
    // The pointer may stray into the margins; the row is then held in 0..graphHeight - 1, which
    // keeps y within 0..1.
    int gy = y - topMargin;
    if (y < topMargin) gy = 0;
    if (y - topMargin >= graphHeight) gy = graphHeight - 1;
    int64_t inHand = pendingDrag != 0 ? pendingDrag : pointAt(lastGX, lastGY);
    if (inHand == 0) return;
    const int64_t other = otherPointNearX(inHand, gx);
    if (slideMode) {
        slidePointTo(inHand, gx, gy);
    } else {
        // A dragged point removes the point it lands on.
        if (other != 0) deletePointById(other);
        dragPointTo(inHand, gx, gy);
        dragged = true;
    }
    lastGX = gx;
    lastGY = gy;
    pendingDrag = 0;
    redraw = true;
}

// Moves one point to a graph position in maps and store, keeping its id. The old entries go before
// the new ones are written, because a purely vertical drag reuses the same x and the same column.
void TLLayerGraph::dragPointTo(int64_t id, int gx, int gy) {
    auto found = idIndex.find(id);
    if (found == idIndex.end()) return;
    const double x0 = found->second;
    auto record = records.find(x0);
    if (record == records.end()) return;
    const double oldPx = std::trunc(record->second.px);
    records.erase(record);
    pixelIndex.erase(oldPx);
    selection.erase(oldPx);
    const double u = gx + scrollX;
    const double x = pixelToX(u), y = pixelToY(gy);
    // Deleting must come first: when x equals x0, the other order would remove the point just
    // added.
    store->deletePoint(x0);
    store->addPoint(x, y);
    store->showCoordinates(x, y);
    records[x] = PointRecord{id, x, y, u, static_cast<double>(gy)};
    idIndex[id] = x;
    pixelIndex[u] = x;
}

// Takes exact values instead of pixels and changes the layer's maps alone; the caller has to
// update the store, as repositionPoint() does.
void TLLayerGraph::movePointTo(int64_t id, double x, double y) {
    auto found = idIndex.find(id);
    if (found == idIndex.end()) return;
    auto record = records.find(found->second);
    if (record == records.end()) return;
    const double oldPx = std::trunc(record->second.px);
    records.erase(record);
    pixelIndex.erase(oldPx);
    selection.erase(oldPx);
    const double px = xToPixel(x), py = yToPixel(y);
    store->showCoordinates(x, y);
    records[x] = PointRecord{id, x, y, px, py};
    idIndex[id] = x;
    pixelIndex[px] = x;
}

// Half of a shift: it updates the id map, pixel map and selection and returns the new record, but
// leaves records and store to slidePointTo(). y is kept. The id must exist, since the lookup is
// dereferenced unchecked.
TLLayerGraph::PointRecord TLLayerGraph::shiftPoint(int64_t id, int delta) {
    const PointRecord r = *recordOfId(id);
    const double old = std::trunc(r.px);
    const double u = std::trunc(r.px + delta);
    pixelIndex.erase(old);
    selection.erase(old);
    const double x = pixelToX(u);
    idIndex[id] = x;
    pixelIndex[u] = x;
    return PointRecord{id, x, r.y, u, std::trunc(r.py)};
}

// Drags a point and carries all points to its right along by the same number of pixels, so their
// spacing is kept.
void TLLayerGraph::slidePointTo(int64_t id, int gx, int gy) {
    const PointRecord* dragged0 = recordOfId(id);
    if (dragged0 == nullptr) return;
    // x0 is copied now because the maps change below.
    const double x0 = dragged0->x;
    const int delta = static_cast<int>(gx + scrollX - dragged0->px);
    if (delta < 0) {
        // The points the dragged point passes over go.
        const double dx = pixelToX(delta);
        // Sliding left from column 256 to 192 at scale 128 gives delta -64 and dx -0.5, so points
        // from x = 1.4999 up to, not including, 2 are deleted. They are listed first, as deleting
        // while walking the map would invalidate the iterator.
        std::vector<double> passed;
        for (auto it = records.lower_bound(x0 + dx - 0.0001); it != records.end() && it->first < x0; ++it)
            passed.push_back(it->first);
        for (double x : passed) deletePointAtX(x);
    }
    std::vector<double> later;
    std::vector<PointRecord> shifted;
    // The small offset skips the dragged point itself, which dragPointTo() moves at the end.
    for (auto it = records.lower_bound(x0 + 0.0001); it != records.end(); ++it) later.push_back(it->first);
    for (double x : later) shifted.push_back(shiftPoint(records[x].id, delta));
    // Every old x goes before a new one is added, since a shifted point can land on a neighbour's
    // old x. With points at 3 and 4 moved by 1, adding 4 and then deleting the old 4 would lose a
    // point.
    for (double x : later) {
        store->deletePoint(x);
        records.erase(x);
    }
    for (const PointRecord& record : shifted) {
        store->addPoint(record.x, record.y);
        records[record.x] = record;
    }
    dragPointTo(id, gx, gy);
}

bool TLLayerGraph::repositionPoint(int64_t id, double x, double y) {
    const PointRecord* record = recordOfId(id);
    if (record == nullptr) return false;
    const double x0 = record->x, y0 = record->y;
    // An unchanged position counts as success without touching the store.
    if (x == x0 && y == y0) return true;
    // A point's own x is exempt, so changing y alone is not refused as a collision.
    if (x != x0 && records.count(x) != 0) return false;
    movePointTo(id, x, y);
    store->deletePoint(x0);
    store->addPoint(x, y);
    redraw = true;
    return true;
}

void TLLayerGraph::mouseDoubleClick(int x, int y) {
    const int gx = x - leftMargin, gy = y - topMargin;
    if (gy < 0 || gx < 0 || gy >= graphHeight || gx >= visibleWidth) return;
    const int64_t id = pointAt(gx, gy);
    if (id == 0) return;
    // A copy, because the modal dialog runs its own event loop and the maps may change while it is
    // open. Afterwards the point is looked up again by id.
    const PointRecord record = *recordOfId(id);
    std::string xText, yText;
    doubleToString(xText, false, record.x);
    doubleToString(yText, false, record.y);
    MultipleTextEntryDialog dialog(layerHost->dialogParent(), wxString::FromUTF8(translate("Reposition Point")),
                                   {wxString("x"), wxString("y")},
                                   {wxString::FromUTF8(xText), wxString::FromUTF8(yText)});
    if (dialog.ShowModal() != wxID_OK) return;
    double newX = 0.0, newY = 0.0;
    // Both entries must parse before anything moves, so one bad field leaves the point where it
    // was.
    if (!parseEntryDouble(dialog.getValues()[0].utf8_string(), newX) ||
        !parseEntryDouble(dialog.getValues()[1].utf8_string(), newY)) {
        showMessage(translate("The point was not moved: x and y must be numbers."), MessageError);
        return;
    }
    if (!repositionPoint(id, newX, newY))
        showMessage(translate("The point was not moved: another point lies at that x."), MessageError);
}

// ---- Drawing -------------------------------------------------------------------------------

void TLLayerGraph::layout(const wxRect& rect, int scroll) {
    // The 24 pixels are the 12 above the graph and 12 below it; a host height of 579 gives 555.
    // The 10 taken from the width are 5 on each side.
    const int h = rect.GetHeight() - 24;
    if (h != graphHeight || scroll != scrollX || justLoaded) {
        pixelsDirty = true;
        justLoaded = false;
    }
    // Height has to be set before updatePixels(), which maps y with it, and the width comes last
    // because it reads the rebuilt index. That last call can reach the host's virtualSizeChanged()
    // in the middle of a draw.
    graphHeight = h;
    scrollX = scroll;
    visibleWidth = rect.GetWidth() - 10;
    updatePixels();
    recomputeVirtualWidth();
}

std::vector<std::pair<TLLayerGraph::Line, unsigned>> TLLayerGraph::gridLines() const {
    std::vector<std::pair<Line, unsigned>> lines;
    const int64_t g = static_cast<int64_t>(scale) * gridStep;
    int64_t position = 0;
    // Rounds the scroll up to the next grid line: with scrollX 300 and g 128, (300 + 127) / 128 is
    // 3, so the first line is at 384, labelled 3 and drawn at view x 89.
    if (scrollX >= 1) position = (scrollX + g - 1) / g * g;
    for (; position < scrollX + visibleWidth; position += g) {
        const double x = static_cast<double>(position - scrollX + leftMargin);
        lines.push_back({Line{x, double(topMargin), x, double(graphHeight + topMargin)}, static_cast<unsigned>(position / g)});
    }
    return lines;
}

// Also records whether a playhead was in view, which idle() needs to decide on the next redraw;
// that is why it is not const.
std::vector<TLLayerGraph::Line> TLLayerGraph::playheadLines() {
    std::vector<Line> lines;
    auto add = [&](double position) {
        const int column = xToPixel(position) - scrollX;
        if (column < 0 || column >= visibleWidth) return false;
        const double x = column + leftMargin;
        lines.push_back(Line{x, double(topMargin), x, double(graphHeight + topMargin)});
        return true;
    };
    if (severalPositions) {
        playheadVisible = false;
        for (double position : lastPositions)
            if (add(position)) playheadVisible = true;
    } else {
        playheadVisible = add(lastPosition);
    }
    return lines;
}

// Finds where the segment from the last point left of the view to the next point crosses the left
// edge. False if there is no point on one of the two sides.
bool TLLayerGraph::leftSegment(Line& line) const {
    auto first = pixelIndex.lower_bound(scrollX);
    if (first == pixelIndex.end() || first == pixelIndex.begin()) return false;
    auto before = std::prev(first);
    const PointRecord& f = records.at(first->second);
    const PointRecord& l = records.at(before->second);
    // Interpolates the row at the edge. With scrollX 100, the left point at (60, 200) and the
    // right one at (140, 100), the row is 100 + 100 / 80 * 40 = 150, so the line runs from (5,
    // 162) to (45, 112).
    line = Line{double(leftMargin), f.py + topMargin + (l.py - f.py) / (f.px - l.px) * (f.px - scrollX),
                f.px - scrollX + leftMargin, f.py + topMargin};
    return true;
}

std::vector<TLLayerGraph::Dot> TLLayerGraph::pointDots() const {
    std::vector<Dot> dots;
    auto inView = pixelIndex.lower_bound(scrollX);
    if (inView == pixelIndex.end() || inView->first > scrollX + visibleWidth) return dots;
    // Runs on past the right edge, so the curve's segment that crosses that edge has an end point
    // to be drawn to.
    for (auto it = inView; it != pixelIndex.end(); ++it) {
        const PointRecord& record = records.at(it->second);
        dots.push_back(Dot{record.px - scrollX + leftMargin, record.py + topMargin, selection.count(it->first) != 0});
    }
    return dots;
}

// Layout is done even when no graphics context can be had, so the hit tests still match the host's
// size.
void TLLayerGraph::draw(wxDC& dc, const wxRect& rect, int scroll, int) {
    layout(rect, scroll);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (gc) drawGraph(*gc);
    redraw = false;
}

void TLLayerGraph::drawGraph(wxGraphicsContext& gc) {
    // Grows the vertex buffer with 100 to spare, so 150 points give room for 250 and the next few
    // additions need no new allocation.
    if (polylineCapacityCount < pixelIndex.size()) {
        logInfo() << "TLLayerGraph::drawGraph need bigger point array: " << pixelIndex.size();
        polylineCapacityCount = pixelIndex.empty() ? 0 : pixelIndex.size() + 100;
        polyline.assign(polylineCapacityCount, {0.0, 0.0});
    }
    updatePixels();
    drawGrid(gc);
    drawLeftSegment(gc);
    // Must precede drawPolyline(): it fills the vertices that the latter strokes.
    drawPoints(gc);
    drawPolyline(gc);
}

void TLLayerGraph::drawGrid(wxGraphicsContext& gc) {
    gc.SetPen(wxPen(layerColour(0, 0, 0, 0.5)));
    gc.SetFont(wxFont(10, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD), layerColour(0, 0, 0, 0.6));
    if (gridShown) {
        for (const auto& [line, label] : gridLines()) {
            strokeLine(gc, line);
            char text[16];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(label));
            double width = 0, height = 0, descent = 0, leading = 0;
            gc.GetTextExtent(text, &width, &height, &descent, &leading);
            // Height less descent is the distance from the text's top to its baseline, so the
            // labels share a baseline at view y 22.
            gc.DrawText(text, line.x1 + 2, 22 - (height - descent));
        }
    }
    gc.SetPen(wxPen(layerColour(0, 0, 1, 0.5)));
    for (const Line& line : playheadLines()) strokeLine(gc, line);
    const double right = visibleWidth + leftMargin;
    gc.SetPen(wxPen(layerColour(0, 0, 0, 0.25)));
    strokeLine(gc, Line{double(leftMargin), double(topMargin), right, double(topMargin)});
    strokeLine(gc, Line{double(leftMargin), double(graphHeight + topMargin), right, double(graphHeight + topMargin)});
    gc.SetPen(wxPen(layerColour(0, 0, 0, 0.15)));
    // Whole-number division: 555 / 2 is 277, the same row yToPixel() gives for y = 0.5.
    const double middle = graphHeight / 2 + topMargin;
    strokeLine(gc, Line{double(leftMargin), middle, right, middle});
}

void TLLayerGraph::drawLeftSegment(wxGraphicsContext& gc) {
    Line line{};
    if (!leftSegment(line)) return;
    gc.SetPen(wxPen(layerColour(1, 0, 0, 1)));
    strokeLine(gc, line);
}

void TLLayerGraph::drawPoints(wxGraphicsContext& gc) {
    const std::vector<Dot> dots = pointDots();
    polylineCount = 0;
    for (const Dot& dot : dots) {
        const wxColour colour = dot.selected ? layerColour(0, 0, 1, 1) : layerColour(1, 0, 0, 1);
        gc.SetPen(wxPen(colour));
        gc.SetBrush(wxBrush(colour));
        gc.DrawEllipse(dot.x - 5, dot.y - 5, 10, 10);
        // Stores the centres for drawPolyline(); the bound keeps the write inside the buffer.
        if (polylineCount < polyline.size()) polyline[polylineCount++] = {dot.x, dot.y};
    }
}

void TLLayerGraph::drawPolyline(wxGraphicsContext& gc) {
    // A single point has no line to draw.
    if (polylineCount < 2) return;
    gc.SetPen(wxPen(layerColour(1, 0, 0, 0.5)));
    std::vector<wxPoint2DDouble> points;
    points.reserve(polylineCount);
    for (size_t i = 0; i < polylineCount; ++i) points.emplace_back(polyline[i].first, polyline[i].second);
    gc.StrokeLines(polylineCount, points.data());
}

}  // namespace quorel
