/*
 * Draws one port's pin, reacts to selection and hover, and keeps a map of the cables attached to
 * it. Cables and pin point at each other without owning, so the pin tells its cables when it goes,
 * and the map must follow any change of a cable's id. Hover is stored as a real change of position
 * and size, so growing and shrinking have to alternate strictly. A null box marks a pin of the
 * shown group, which swaps the port list its text comes from.
 */
#include "gui/canvas/Connector.h"

#include <GL/gl.h>

#include <array>
#include <string>

#include "core/Dorvel.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/CanvasTexts.h"

namespace quorel {

Connector::Connector(Body* parent, int32_t output, int32_t portKind, int32_t portIndex, int32_t indexInKind,
                     double pinWidth, double pinHeight, const Point3& place)
    : Connector(static_cast<GLObject*>(parent), parent->getModule(), output, portKind, portIndex, indexInKind,
                pinWidth, pinHeight, place) {
    // Set only after the delegated constructor, which leaves it null; that null is how group pins
    // are told from box pins.
    box = parent;
}

Connector::Connector(GLObject* scene, Dorvel* group, int32_t output, int32_t portKind, int32_t portIndex,
                     int32_t indexInKind, double pinWidth, double pinHeight, const Point3& place)
    : GLObject(scene, place),
      width(pinWidth),
      height(pinHeight),
      isOutput(output),
      kind(portKind),
      index(portIndex),
      kindIndex(indexInKind),
      module(group) {
    nodeKindTag = NodeKind::pin;
    if (module != nullptr) setContext(module->getContext());
    applySkin();
}

Connector::~Connector() {
    // The cables stay in the scene; they only lose this end.
    for (auto& [cableId, cable] : cables) cable->forgetPin(this);
    cables.clear();
}

void Connector::applySkin() {
    GLObject::applySkin();
    // The colour numbers of each port kind's keys, looked up once: boxes of many pins take the
    // skin often.
    struct PinColours {
        int32_t normal, hover, selected;
    };
    // Built on first use and shared by every pin. Its five entries match the range in which
    // portKindWord gives a word; a larger table would append a null pointer to the string.
    static const std::array<PinColours, 5> numbers = [] {
        std::array<PinColours, 5> table{};
        for (uint32_t each = 0; each < table.size(); ++each) {
            const std::string base = std::string("connector.") + portKindWord(each) + ".color";
            table[each] = {Skin::colourNumber(base), Skin::colourNumber(base + ".hover"),
                           Skin::colourNumber(base + ".selected")};
        }
        return table;
    }();
    // Kinds past the table are written as magnitudes.
    const PinColours& mine = numbers[kind >= 0 && kind < 5 ? kind : 2];
    const Skin* skin = Skin::instance();
    colour = skin->colourOf(mine.normal);
    hoverColour = skin->colourOf(mine.hover);
    selectedColour = skin->colourOf(mine.selected);
}

void Connector::setSelected(bool flag) {
    if (fixedToView) return;
    selected = flag;
    // The own flag is stored first and the parent is told only if it differs, so a parent that
    // hands the flag back down to its pins cannot start an endless exchange.
    if (parent != nullptr && parent->isSelected() != flag) parent->setSelected(flag);
    for (GLObject* child : children) child->setSelected(flag);
}

// Grows the pin evenly about its centre: with a delta of 2, a pin 10 wide at x 50 becomes 14 wide
// at x 48. The size moves only when the flag really changes, since a repeated true would otherwise
// grow it again. While litByCable is set, size and flag stay as they are and just the information
// line is handled.
void Connector::setHover(bool flag) {
    if (!litByCable) {
        const double delta = Skin::instance()->m_connectorHoverDelta;
        if (flag && !hover) {
            position.x = static_cast<float>(position.x - delta);
            position.y = static_cast<float>(position.y - delta);
            width += 2 * delta;
            height += 2 * delta;
        } else if (!flag && hover) {
            width -= 2 * delta;
            height -= 2 * delta;
            position.x = static_cast<float>(position.x + delta);
            position.y = static_cast<float>(position.y + delta);
        }
        hover = flag;
        dirty = true;
        geometryChanged();
    }
    writeInformation(flag);
}

void Connector::writeInformation(bool on) {
    if (instance == nullptr || instance->mainWindow == nullptr) return;
    if (!on)
        instance->mainWindow->setInformationText(std::string());
    else if (!quietHover)
        instance->mainWindow->setInformationText(portText());
}

std::string Connector::portText() const {
    if (module == nullptr) return portHoverText({}, index, kind, isOutput != 0);
    // Inside a group its inputs are sources (output pins) and its outputs destinations.
    const bool outputList = box != nullptr ? isOutput != 0 : isOutput == 0;
    return portHoverText(module->getPorts(outputList ? portOutput : portInput), index, kind, isOutput != 0);
}

void Connector::render(int mode) {
    GLObject::render(mode);
    const float x = position.x, y = position.y, z = position.z;
    const float right = x + static_cast<float>(width), top = y + static_cast<float>(height);
    drawRectangle(GL_QUADS, x, y, right, top, z);
    glLineWidth(static_cast<float>(0.4 * scale));
    glColor4f(outlineColour.red, outlineColour.green, outlineColour.blue, outlineColour.alpha);
    drawRectangle(GL_LINE_LOOP, x, y, right, top, z);
}

void Connector::draw(int mode, double) { render(mode); }

void Connector::hit(int x, int y, std::vector<GLObject*>& out) { hitExtent(x, y, width, height, out); }

bool Connector::hitReach(HitReach& out) const {
    out = {position.x, position.y, position.x + width, position.y + height};
    return childrenReach(out);
}

void Connector::hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out) {
    hitBoxExtent(x1, y1, x2, y2, width, height, out);
}

// Kind, port numbers, box and cables stay; identity, module, place and size are replaced. Hover is
// cleared directly, not through setHover(false), which would take the hover delta off the new
// size.
void Connector::takeOver(Dorvel* incoming, const Point3& place, double side) {
    takeFreshId();
    module = incoming;
    position = place;
    width = height = side;
    selected = hover = marked = false;
    litByCable = quietHover = false;
    dirty = true;
    // Same port, same kind: the colours the skin gave the pin stay right.
    setContext(module->getContext());
}

void Connector::addCable(Cable* cable) { cables[cable->getId()] = cable; }

void Connector::removeCable(int32_t cableId) {
    cables.erase(cableId);
    dropHoverQuietly();
}

void Connector::renumberCable(int32_t oldId, Cable* cable) {
    // The map's entry is moved to the new key rather than made again.
    auto entry = cables.extract(oldId);
    dropHoverQuietly();
    // An id the map did not hold gives an empty node, so the cable is simply added.
    if (entry.empty()) return addCable(cable);
    entry.key() = cable->getId();
    entry.mapped() = cable;
    cables.insert(std::move(entry));
}

// Pins fixed to the view keep their hover.
void Connector::dropHoverQuietly() {
    if (fixedToView) return;
    // Must be cleared before setHover, which would otherwise leave a grown pin at its hover size.
    litByCable = false;
    quietHover = true;
    setHover(false);
    litByCable = false;
    quietHover = false;
}

}  // namespace quorel
