/*
 * Draws a link between two modules as a curve from an output pin to an input pin, and tests the
 * mouse against that same curve. The link is stored as module uids and port numbers, from which
 * the scene finds the pins; the pin pointers can change or become null while the uids stay. While
 * attached, the cable is registered with both pins under its id, so a change of pin or id has to
 * update those entries too. Drawing and picking first check that both pins are there, since the
 * geometry is read straight from them.
 */
#include "gui/canvas/Cable.h"

#include <algorithm>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/CanvasTexts.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Scene.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

// Separate bits, so that one field remembers which of the three calls have already logged a
// missing pin: after render and hit it holds 3.
constexpr uint32_t reportedRender = 1;
constexpr uint32_t reportedHit = 2;
constexpr uint32_t reportedHitBox = 4;

}  // namespace

// The result of attach is not looked at here. A cable whose pins are not found still exists,
// invisible, with its uids recorded.
Cable::Cable(Scene* owner, const LinkInfo& record)
    : GLObject(owner, Point3{}),
      sourceUID(record.producerId),
      sourcePort(static_cast<int32_t>(record.producerChannel)),
      destinationUID(record.listenerId),
      destinationPort(static_cast<int32_t>(record.listenerChannel)),
      scene(owner) {
    nodeKindTag = NodeKind::cable;
    attach();
}

// Uses the given pins only when both are there, else looks them up by uid. On failure it returns
// before registering, so neither pin gets an entry and the cable is left invisible.
bool Cable::attach(Connector* from, Connector* to) {
    colour = RGBA{0.3f, 0.3f, 1.0f, 1.0f};
    if (from != nullptr && to != nullptr) {
        source = from;
        destination = to;
        sourceBody = from->getBox();
        destinationBody = to->getBox();
    } else {
        findPins();
    }
    if (!hasBothPins()) {
        visible = false;
        logError() << "Cable ctor src or dst is 0";
        return false;
    }
    // The pins were found under the uids: their modules are the cable's ends.
    Dorvel* destinationModule = destination->getModule();
    setContext(destinationModule != nullptr ? destinationModule->getContext() : source->getModule()->getContext());
    source->addCable(this);
    destination->addCable(this);
    // Has to come after the pins are set, because the colours are chosen by the source pin's kind.
    applySkin();
    if (scene != nullptr) scale = scene->backingScale;
    return true;
}

// Turns this object into the cable of another link without a new allocation. On the same two pins
// it only renames its entries; otherwise it leaves the old pins and attaches anew, and the result
// is that of attach.
bool Cable::reuseFor(const LinkInfo& record, Connector* from, Connector* to) {
    // On the pins it has: the colours of the source's kind stay, the pins keep their entries.
    const bool samePins = from != nullptr && from == source && to == destination;
    // Kept because takeFreshId replaces id, while the pins still hold the cable under the old
    // number until renumberCable.
    const int32_t oldId = id;
    if (!samePins) {
        // Must run before takeFreshId: the entry to remove is filed under the present id.
        if (source != nullptr) source->removeCable(id);
        if (destination != nullptr) destination->removeCable(id);
        source = destination = nullptr;
        sourceBody = destinationBody = nullptr;
        stipple = 0;
        scale = 1.0;
    }
    takeFreshId();
    selected = hover = marked = false;
    visible = dirty = true;
    // The cable now stands for another link, so a missing pin may be logged again.
    reported = 0;
    sourceUID = record.producerId;
    sourcePort = static_cast<int32_t>(record.producerChannel);
    destinationUID = record.listenerId;
    destinationPort = static_cast<int32_t>(record.listenerChannel);
    geometryChanged();
    if (!samePins) return attach(from, to);
    source->renumberCable(oldId, this);
    destination->renumberCable(oldId, this);
    return true;
}

// The scene and the pins were handed pointers to this cable, so it takes itself out of them before
// it goes.
Cable::~Cable() {
    if (scene != nullptr) scene->forgetTakenCable(this);
    if (source != nullptr) source->removeCable(id);
    if (destination != nullptr) destination->removeCable(id);
}

// Looks both ends up again from the uids and marks the geometry as changed only if a pin differs.
// The pins' cable entries are left alone; isVisible moves them.
void Cable::findPins() {
    if (scene == nullptr) return;
    Connector* const oldSource = source;
    Connector* const oldDestination = destination;
    source = scene->findPin(sourceUID, portOutput, sourcePort);
    destination = scene->findPin(destinationUID, portInput, destinationPort);
    if (source != oldSource || destination != oldDestination) geometryChanged();
    if (source != nullptr) sourceBody = source->getBox();
    if (destination != nullptr) destinationBody = destination->getBox();
}

// More than a query: it looks the pins up again, moves the cable's entries and may hide the cable.
// Nothing here turns visible back on, so a cable hidden for want of a pin stays hidden until
// something else, such as reuseFor, sets it.
bool Cable::isVisible() {
    Connector* oldSource = source;
    Connector* oldDestination = destination;
    findPins();
    // A rebuilt box has new pins: move this cable's entries over so both ends keep it.
    if (source != oldSource) {
        if (oldSource != nullptr) oldSource->removeCable(id);
        if (source != nullptr && visible) source->addCable(this);
    }
    if (destination != oldDestination) {
        if (oldDestination != nullptr) oldDestination->removeCable(id);
        if (destination != nullptr && visible) destination->addCable(this);
    }
    if (!hasBothPins()) visible = false;
    return visible;
}

// Drops the pointer without calling the pin back. Afterwards isVisible sees null as the old pin
// and makes no removeCable call on it. The box pointer goes too, since render asks the box for its
// module.
void Cable::forgetPin(const Connector* pin) {
    if (pin == source) {
        source = nullptr;
        sourceBody = nullptr;
    }
    if (pin == destination) {
        destination = nullptr;
        destinationBody = nullptr;
    }
}

// Without a source there is no kind to choose by, and the cable's own colours stay as they are.
void Cable::applySkin() {
    GLObject::applySkin();
    if (source == nullptr) return;
    // Each port kind's colour numbers and stipple key, worked out once: every cable of a box
    // takes the skin when it is made.
    struct CableSkin {
        int32_t normal, selected, hover;
        std::string stippleKey;
    };
    // Built on the first call and shared by all cables. It holds only numbers and keys; the
    // colours themselves are read from the current skin on each call.
    static const std::vector<CableSkin> kinds = [] {
        std::vector<CableSkin> table;
        for (uint32_t kind = 0; kind < 5; ++kind) {
            const std::string base = std::string("cable.") + portKindWord(kind);
            table.push_back({Skin::colourNumber(base + ".color"), Skin::colourNumber(base + ".color.selected"),
                             Skin::colourNumber(base + ".color.hover"), base + ".stipple"});
        }
        return table;
    }();
    // Kinds past the table are written as magnitudes.
    const int32_t kind = source->getKind();
    // Kinds outside 0 to 4 take entry 2, so kind 7 looks like kind 2 and the index stays inside
    // the table.
    const CableSkin& mine = kinds[kind >= 0 && kind < 5 ? static_cast<size_t>(kind) : 2];
    const Skin* skin = Skin::instance();
    colour = skin->colourOf(mine.normal);
    selectedColour = skin->colourOf(mine.selected);
    hoverColour = skin->colourOf(mine.hover);
    stipple = skin->stipple(mine.stippleKey);
}

// Passes the selection on to the children and lights the pins at both ends. An invisible cable
// only records the flag, and pins fixed to the view are left out.
void Cable::setSelected(bool flag) {
    selected = flag;
    if (!visible) return;
    for (GLObject* child : children) child->setSelected(flag);
    for (Connector* pin : {source, destination}) {
        if (pin == nullptr || pin->isFixedToView()) continue;
        // When deselecting, the lit mark is cleared before the hover is taken away; when
        // selecting, it is set after the hover.
        if (!flag) pin->setLitByCable(false);
        pin->setQuietHover(true);
        pin->setHover(flag);
        pin->setQuietHover(false);
        pin->setLitByCable(flag);
    }
}

// Shows both ends of the link in the main window's information text and empties it when the mouse
// leaves or a pin is missing. Without a main window only the flags change. An end without a module
// gets an empty name.
void Cable::setHover(bool flag) {
    hover = flag;
    dirty = true;
    if (instance == nullptr || instance->mainWindow == nullptr) return;
    if (!flag || !hasBothPins()) {
        instance->mainWindow->setInformationText(std::string());
        return;
    }
    const Dorvel* from = source->getModule();
    const Dorvel* to = destination->getModule();
    instance->mainWindow->setInformationText(cableHoverText(from ? from->getName() : std::string(), source->portText(),
                                                            to ? to->getName() : std::string(),
                                                            destination->portText()));
}

// True means a pin is missing and the caller has to stop, also when the message was already
// logged.
bool Cable::reportMissing(uint32_t callBit, const char* text) {
    if (hasBothPins()) return false;
    // Once per cable: the scene draws and picks every frame.
    if ((reported & callBit) == 0) {
        reported |= callBit;
        logError() << text;
    }
    return true;
}

// Reads both pins without a check, so callers go through reportMissing first.
ControlPoints Cable::controlPoints() const { return cableControlPoints(source->geometry(), destination->geometry()); }

void Cable::render(int mode) {
    if (reportMissing(reportedRender, "Cable::render has no src or dst!!!")) return;
    // Hidden cables are not skipped: an almost transparent colour is set and the curve is still
    // drawn.
    if (scene != nullptr && scene->cablesHidden) {
        const RGBA& fill = fillColour();
        glColor4f(fill.red, fill.green, fill.blue, 0.05f);
    }
    GLObject::render(mode);
    const ControlPoints points = controlPoints();
    // Four points of three floats: the map below has stride 3 and order 4, a cubic Bezier curve
    // over 0 to 1.
    GLfloat map[12];
    for (int i = 0; i < 4; ++i) {
        map[i * 3] = points[i].x;
        map[i * 3 + 1] = points[i].y;
        map[i * 3 + 2] = points[i].z;
    }
    glMap1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 4, map);
    glEnable(GL_MAP1_VERTEX_3);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, static_cast<GLushort>(stipple));
    glLineWidth(lineWidth());
    glBegin(GL_LINE_STRIP);
    // One inactive module at either end is enough to draw the whole cable in the defective colour,
    // as it is set before the first vertex.
    const bool inactive = (sourceBody != nullptr && !sourceBody->getModule()->isActive()) ||
                          (destinationBody != nullptr && !destinationBody->getModule()->isActive());
    if (inactive) glColor4f(defectiveColour.red, defectiveColour.green, defectiveColour.blue, 1.0f);
    const int32_t count = cableSteps;
    const float step = cableStepSize;
    // Includes both ends: n steps need n + 1 vertices.
    for (int32_t i = 0; i <= count; ++i) glEvalCoord1f(static_cast<float>(i) * step);
    glEnd();
    // Stippling is global GL state and would otherwise dash lines drawn later.
    glDisable(GL_LINE_STIPPLE);
}

// The base class runs before the pin check, so what it finds is kept even if a pin is missing.
void Cable::hit(int x, int y, std::vector<GLObject*>& out) {
    GLObject::hit(x, y, out);
    if (reportMissing(reportedHit, "Cable::hit has no src or dst!!!")) return;
    // Most cables are rejected by their reach before their curve is worked out.
    HitReach reach;
    curveReach(reach);
    if (!reach.contains(x, y)) return;
    if (cableHitsPoint(controlPoints(), x, y, cableSteps)) out.push_back(this);
}

// A cheap rectangle around the curve; a part of the curve outside it could not be picked by hit.
// Pins at (100, 300) and (400, 200), each 10 by 10, give a margin of 24, so x runs from 76 to 424
// and y from 56 to 444.
void Cable::curveReach(HitReach& out) const {
    const Point3& a = source->getPosition();
    const Point3& b = destination->getPosition();
    const double margin = 4.0 + std::max(source->getWidth(), destination->getWidth()) +
                          std::max(source->getHeight(), destination->getHeight());
    out = {std::min(a.x, b.x) - margin, std::min(a.y, b.y) - 120 - margin, std::max(a.x, b.x) + margin,
           std::max(a.y, b.y) + 120 + margin};
}

bool Cable::hitReach(HitReach& out) const {
    // Without both pins the full test runs, and says so in the log.
    if (source == nullptr || destination == nullptr) return false;
    curveReach(out);
    return childrenReach(out);
}

// Tests the curve with the same step count and size that render draws with, without the reach test
// that hit makes first.
void Cable::hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out) {
    GLObject::hitBox(x1, y1, x2, y2, out);
    if (reportMissing(reportedHitBox, "Cable::hitBox has no src or dst!!!")) return;
    if (cableHitsBox(controlPoints(), x1, y1, x2, y2, cableSteps, cableStepSize)) out.push_back(this);
}

}  // namespace quorel
