/*
 * Shows one module as a box on the canvas, with its pins as child objects, and writes every move
 * of the box back to the module's stored placement for that side. A module has either one box with
 * both rows of pins or two boxes, side 0 with the inputs and side 1 with the outputs; the number
 * of stored placements decides which pins a box makes. Skin colours are taken first and a module's
 * own colour is laid over them. The width is not worked out on construction but at the start of a
 * render, when the name, the mode or a pending layout calls for it.
 */
#include "gui/canvas/Body.h"

#include <algorithm>
#include <array>

#include <GL/gl.h>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/SyncSource.h"
#include "core/UnknownDorvel.h"
#include "engine/DSPAdapter.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/canvas/CanvasFont.h"
#include "gui/canvas/CanvasTexts.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Scene.h"
#include "gui/widgets/SkinGraphics.h"
#include "modules/files/DataRecorder.h"

namespace quorel {

namespace {

void glColour(const RGBA& c) { glColor4f(c.red, c.green, c.blue, c.alpha); }

}  // namespace

// A placement stored for this side wins over the place passed in; a box for side 1 of a module
// with only one placement keeps the passed place. The position has to be final before createPins,
// which computes each pin's place from it, and the pins have to exist before takeSkinAndKind,
// which hands the skin on to the children.
Body::Body(Scene* parentScene, Dorvel* shown, const Point3& place, int32_t boxSide, double boxWidth, double boxHeight)
    : GLObject(parentScene, place),
      width(boxWidth),
      height(boxHeight),
      module(shown),
      side(boxSide),
      cachedName(shown->getName()),
      scene(parentScene) {
    nodeKindTag = NodeKind::box;
    colour = RGBA{0.9f, 0.0f, 0.1f, 1.0f};
    setContext(module->getContext());
    const std::vector<WindowPlacement>& placements = module->getPlacements();
    if (placements.size() > static_cast<size_t>(side)) {
        position.x = placements[side].x;
        position.y = placements[side].y;
        geometryChanged();
    }
    createPins(scaleFactor());
    takeSkinAndKind();
}

// With withPins false only the box's own colours are read again and the children keep theirs. The
// module's colour comes last because applyBoxSkin writes topColour and bottomColour and would
// cover it. The cast pointers belong to the current module, so this must run again whenever module
// changes.
void Body::takeSkinAndKind(bool withPins) {
    needsLayout = true;
    if (withPins)
        applySkin();
    else
        applyBoxSkin();
    asGroup = dynamic_cast<DorvelGroup*>(module);
    asAdapter = dynamic_cast<DSPAdapter*>(module);
    asRecorder = dynamic_cast<DataRecorder*>(module);
    if (module->hasBodyColour()) {
        const float* c = module->getBodyColour();
        setColour(RGBA{c[0], c[1], c[2], c[3]});
    }
}

// Reuses the box and its pins for another module. No pin is made or removed and side stays, so the
// incoming module has to offer ports that match the existing pins. Unlike the constructor, this
// takes the place as given and does not look at the module's stored placements.
void Body::takeOver(Dorvel* incoming, const Point3& place, double boxWidth, double boxHeight) {
    takeFreshId();
    module = incoming;
    position = place;
    width = boxWidth;
    height = boxHeight;
    selected = hover = marked = false;
    dirty = true;
    cachedMode = 0;
    cachedName = module->getName();
    std::fill(std::begin(badgeText), std::end(badgeText), '\0');
    colour = RGBA{0.9f, 0.0f, 0.1f, 1.0f};
    // Cleared before takeSkinAndKind, which sets it again only if the incoming module has a colour
    // of its own.
    customColour = false;
    setContext(module->getContext());
    const Skin* skin = Skin::instance();
    const double s = scaleFactor();
    for (GLObject* child : children) {
        auto* pin = dynamic_cast<Connector*>(child);
        if (pin == nullptr) continue;
        // Uses the position and height assigned above; computed any earlier, the pins would land
        // around the old box.
        const PinPlace at = pin->isOutputPin()
                                ? outputPinPlace(position.x, position.y, pin->getIndex(), skin->m_connectorOutSpacing, s)
                                : inputPinPlace(position.x, position.y, height, pin->getIndex(),
                                                skin->m_connectorInSpacing, s);
        pin->takeOver(incoming, Point3{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f}, at.side);
    }
    takeSkinAndKind(false);
    geometryChanged();
}

double Body::scaleFactor() const { return scene != nullptr ? scene->backingScale : 1.0; }

// With fewer than two placements the box carries both rows; with two or more, side 0 makes only
// inputs and side 1 only outputs. Input places depend on the box's height and output places do
// not, so a changed height moves the input row alone.
void Body::createPins(double s) {
    const Skin* skin = Skin::instance();
    const size_t n = module->getPlacements().size();
    if (n < 2 || side == 0) {
        const std::vector<ChannelInfo>& ports = module->getPorts(portInput);
        for (size_t i = 0; i < ports.size(); ++i) {
            const PinPlace at = inputPinPlace(position.x, position.y, height, static_cast<int32_t>(i),
                                              skin->m_connectorInSpacing, s);
            auto* pin = new Connector(this, 0, ports[i].kind, static_cast<int32_t>(i),
                                      static_cast<int32_t>(ports[i].indexInKind), at.side, at.side,
                                      Point3{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f});
            pin->setScale(s);
        }
    }
    if (n < 2 || side == 1) {
        const std::vector<ChannelInfo>& ports = module->getPorts(portOutput);
        for (size_t i = 0; i < ports.size(); ++i) {
            const PinPlace at = outputPinPlace(position.x, position.y, static_cast<int32_t>(i),
                                               skin->m_connectorOutSpacing, s);
            auto* pin = new Connector(this, 1, ports[i].kind, static_cast<int32_t>(i),
                                      static_cast<int32_t>(ports[i].indexInKind), at.side, at.side,
                                      Point3{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f});
            pin->setScale(s);
        }
    }
}

void Body::applySkin() {
    applyBoxSkin();
    for (GLObject* child : children) child->applySkin();
}

void Body::applyBoxSkin() {
    applyOwnSkin();
    // The keys' colour numbers, looked up once: a patch of many boxes takes the skin often.
    static const std::array<int32_t, 7> numbers = {
        Skin::colourNumber("body.font.color"),       Skin::colourNumber("body.color.hover"),
        Skin::colourNumber("body.color.selected"),   Skin::colourNumber("body.color.top"),
        Skin::colourNumber("body.color.bottom"),     Skin::colourNumber("body.status.active.font.color"),
        Skin::colourNumber("body.status.inactive.font.color")};
    const Skin* skin = Skin::instance();
    // The indices follow the order of the list above; a key inserted in the middle shifts every
    // one after it.
    fontColour = skin->colourOf(numbers[0]);
    hoverColour = skin->colourOf(numbers[1]);
    selectedColour = skin->colourOf(numbers[2]);
    topColour = skin->colourOf(numbers[3]);
    bottomColour = skin->colourOf(numbers[4]);
    activeColour = skin->colourOf(numbers[5]);
    inactiveColour = skin->colourOf(numbers[6]);
}

void Body::setSelected(bool flag) {
    selected = flag;
    dirty = true;
    for (GLObject* child : children) child->setSelected(flag);
}

void Body::setHover(bool flag) {
    hover = flag;
    dirty = true;
    // The box is marked for redrawing even without a window; only the information text needs one.
    // Leaving the box sends an empty text.
    if (instance == nullptr || instance->mainWindow == nullptr) return;
    instance->mainWindow->setInformationText(flag ? bodyHoverText(module->getName(), module->getTypeName())
                                                  : std::string());
}

void Body::hit(int x, int y, std::vector<GLObject*>& out) {
    // The pins stand on the box's edges, at most a grown pin's side beyond them: a point
    // farther out meets neither the box nor a pin, and most of a patch is skipped here.
    // The rows may be wider than a box not laid out yet.
    const Skin* skin = Skin::instance();
    // The wider of the two spacings covers both rows. With spacings 20 and 16, a hover delta of 3
    // and scale 1, reach is 20 + 6 + 1 = 27.
    const double spacing = std::max(skin->m_connectorInSpacing, skin->m_connectorOutSpacing) * scaleFactor();
    const double reach = spacing + 2.0 * skin->m_connectorHoverDelta * scaleFactor() + 1.0;
    const auto pins = static_cast<double>(std::max(module->getPorts(portInput).size(), module->getPorts(portOutput).size()));
    // For example, spacing 20 and four pins in the longer row give 160, which holds even while
    // width is still 90.
    const double right = std::max(width, 2.0 * spacing * pins);
    if (x < position.x - reach || x > position.x + right + reach || y < position.y - reach ||
        y > position.y + height + reach)
        return;
    hitExtent(x, y, width, height, out);
}

// The rectangle starts as the box and is handed to childrenReach before the margin is added. On
// false, out has already been written, so its content counts only when the result is true.
bool Body::hitReach(HitReach& out) const {
    out = {position.x, position.y, position.x + width, position.y + height};
    if (!childrenReach(out)) return false;
    // Rounding of float places against integer points.
    out = {out.x1 - 1.0, out.y1 - 1.0, out.x2 + 1.0, out.y2 + 1.0};
    return true;
}

void Body::hitBox(int x1, int y1, int x2, int y2, std::vector<GLObject*>& out) {
    hitBoxExtent(x1, y1, x2, y2, width, height, out);
}

// Acts only where the two flags differ: a colour that has gone brings back the skin's, a colour
// that has appeared is taken. Where they agree the colours stay as they are.
void Body::updateColour() {
    if (customColour && !module->hasBodyColour()) {
        resetColour();
    } else if (!customColour && module->hasBodyColour()) {
        const float* c = module->getBodyColour();
        setColour(RGBA{c[0], c[1], c[2], c[3]});
    }
}

// Replaces the whole entry, with zero in its last two fields; movePlacement keeps those fields by
// editing the stored entry instead.
void Body::storePlacement(float x, float y) { module->setPlacement(WindowPlacement{x, y, 0.0f, 0.0f}, side); }

void Body::movePlacement(double dx, double dy) {
    // Without an entry for this side there is nothing to shift, so the current position is stored.
    // The callers run the base class's move first, which is why dx and dy are not added here;
    // calling this before the base move would store the old place.
    if (static_cast<size_t>(side) >= module->getPlacements().size()) {
        storePlacement(position.x, position.y);
        return;
    }
    WindowPlacement entry = module->getPlacement(side);
    entry.x = static_cast<float>(entry.x + dx);
    entry.y = static_cast<float>(entry.y + dy);
    module->setPlacement(entry, side);
}

void Body::translate(double dx, double dy, double dz) {
    GLObject::translate(dx, dy, dz);
    movePlacement(dx, dy);
}

void Body::translateTree(const Point3& offset) {
    GLObject::translateTree(offset);
    movePlacement(offset.x, offset.y);
}

void Body::setPosition(double x, double y, double z) {
    GLObject::setPosition(x, y, z);
    storePlacement(static_cast<float>(x), static_cast<float>(y));
}

void Body::moveTo(const Point3& point) {
    GLObject::moveTo(point);
    storePlacement(point.x, point.y);
}

void Body::setColour(const RGBA& custom) {
    const Skin* skin = Skin::instance();
    topColour = custom;
    // The reference colours are read from the skin rather than from the members, because topColour
    // has just been overwritten and bottomColour may still come from an earlier custom colour.
    bottomColour = customBottomColour(custom, skin->colour("body.color.top"), skin->colour("body.color.bottom"));
    customColour = true;
}

void Body::resetColour() {
    const Skin* skin = Skin::instance();
    topColour = skin->colour("body.color.top");
    bottomColour = skin->colour("body.color.bottom");
    customColour = false;
}

void Body::computeWidth() {
    geometryChanged();
    const Skin* skin = Skin::instance();
    // Without a scene or font the name counts as zero wide, leaving the width to the pin rows and
    // spacings.
    const float advance = scene != nullptr && scene->font ? scene->font->advance(module->getName()) : 0.0f;
    width = bodyWidth(module->getPorts(portInput).size(), module->getPorts(portOutput).size(),
                      skin->m_connectorInSpacing, skin->m_connectorOutSpacing, scaleFactor(), advance);
}

// Cheap enough for each render: the width is measured again only after a skin or module change, or
// when the mode or name differs from the cached one. The mode is not an input of the width, but
// its change still reaches geometryChanged through computeWidth.
void Body::layoutIfNeeded() {
    if (needsLayout) {
        computeWidth();
        needsLayout = false;
    }
    const int32_t mode = static_cast<int32_t>(module->getMode());
    const std::string& name = module->getName();
    if (mode != cachedMode || name != cachedName) computeWidth();
    cachedMode = mode;
    cachedName = name;
}

// Gathers the module's state and leaves the choice of badges to bodyBadges; the return value is
// the number of entries filled in out. Sync source and follower are tested separately, since a
// module can be both. A missing sync source leaves its serial at the default, and an adapter
// without inner info reports block size 0.
int32_t Body::badges(Badge (&out)[4]) {
    BadgeInputs in;
    if (module->hasFlags(Dorvel::flagIsSyncSource)) {
        in.isSyncSource = true;
        if (const SyncSource* own = module->getOwnSyncSource()) in.sourceSerial = own->getTransportInfo().serial;
    }
    if (module->hasFlags(Dorvel::flagFollowsSync)) {
        in.followsSync = true;
        if (SyncSource* followed = module->getSyncSource()) in.followedSerial = followed->getTransportInfo().serial;
    }
    if (asAdapter != nullptr) {
        in.adapter = true;
        in.resampling = asAdapter->isResampling();
        in.rateMultiplier = asAdapter->getRateMultiplier();
        const DSPInfo* inner = asAdapter->getInnerInfo();
        in.adapterBlockSize = inner != nullptr ? static_cast<int32_t>(inner->blockSize) : 0;
    }
    if (const auto* polyphonic = dynamic_cast<const PolyphonicDorvel*>(module)) {
        in.polyphonic = true;
        in.voices = static_cast<int32_t>(polyphonic->getPolyphony());
    }
    in.recording = asRecorder != nullptr && asRecorder->isRecording();
    return bodyBadges(in, scaleFactor(), out);
}

void Body::drawText(const std::string& text, CanvasFont* font, double dx, double dy) {
    if (font == nullptr || scene == nullptr) return;
    // Texturing only around texts that are drawn: each switch makes the software renderer
    // draw what it has gathered; render switches it off again.
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const double z = scene->getZoom();
    glPushMatrix();
    // Drops the view transform, so pan, position and offset are each multiplied by the zoom by
    // hand. At zoom 2 with pan 10, position 100 and dx 5, the text starts at 20 + 200 + 10 = 230.
    glLoadIdentity();
    glTranslatef(static_cast<float>(scene->panX() * z), static_cast<float>(scene->panY() * z), 0.0f);
    glTranslatef(static_cast<float>(position.x * z), static_cast<float>(position.y * z), 0.0f);
    glTranslatef(static_cast<float>(dx * z), static_cast<float>(dy * z), 0.0f);
    // The fonts passed in are the double-size ones, so half the zoom brings the glyphs to their
    // nominal size: 0.5 at zoom 1, 1.0 at zoom 2.
    const float half = static_cast<float>(0.5 * z);
    glScalef(half, half, half);
    font->render(text);
    glPopMatrix();
}

void Body::render(int mode) {
    // Must come before width is read below, or the box would be drawn with the width from before a
    // rename.
    layoutIfNeeded();
    GLObject::render(mode);
    const double s = scaleFactor();
    const float x = position.x, y = position.y, z = position.z;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float right = x + w, top = y + h;

    // Hover wins over selection and selection over the inactive colour, so an inactive box that is
    // selected shows the selected colour. Each of these is flat; only a plain active box gets the
    // gradient.
    if (hover || selected || !module->isActive()) {
        glColour(hover ? hoverColour : selected ? selectedColour : defectiveColour);
        drawRectangle(GL_QUADS, x, y, right, top, z);
    } else {
        glBegin(GL_QUADS);
        // The colour holds for the vertices that follow it: the two lower corners take the bottom
        // colour, the two upper ones the top colour, and GL blends between them.
        glColour(bottomColour);
        glVertex3f(x, y, z);
        glVertex3f(right, y, z);
        glColour(topColour);
        glVertex3f(right, top, z);
        glVertex3f(x, top, z);
        glEnd();
    }

    const uint32_t moduleMode = module->getMode();
    if (moduleMode != Dorvel::modeProcessing) {
        glEnable(GL_TEXTURE_2D);
        // Every mode other than processing and mute shows the passthrough icon, including one
        // added later. The icon stands right of the box, level with its top: for x 100 and w 80 it
        // spans 181 to 200.
        glBindTexture(GL_TEXTURE_2D, moduleMode == Dorvel::modeMute ? g_muteTexture : g_passthroughTexture);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(x + (w + 1.0f), y + (h - 20.0f), z);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(x + (w + 20.0f), y + (h - 20.0f), z);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(x + (w + 20.0f), top, z);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(x + (w + 1.0f), top, z);
        glEnd();
        glDisable(GL_TEXTURE_2D);  // the outline below is not textured
    }

    glLineWidth(static_cast<float>(0.7 * s));
    glColour(outlineColour);
    drawRectangle(GL_LINE_LOOP, x, y, right, top, z);

    // Box, icon and outline are drawn without a scene; the texts need its fonts, pan and zoom.
    if (scene == nullptr) return;
    glColour(fontColour);
    CanvasFont* nameFont = asGroup != nullptr ? scene->italicFont2x.get() : scene->font2x.get();
    drawText(module->getName(), nameFont, 5.0 * s, 5.0 * s);

    Badge list[4];
    const int32_t count = badges(list);
    for (int32_t i = 0; i < count; ++i) {
        const Badge& badge = list[i];
        // Copies the whole array, so badgeText must be at least as long as the badge's text.
        std::copy(std::begin(badge.text), std::end(badge.text), std::begin(badgeText));
        switch (badge.colour) {
            case BadgeColour::active: glColour(activeColour); break;
            case BadgeColour::inactive: glColour(inactiveColour); break;
            case BadgeColour::recording: glColor3f(1.0f, 0.0f, 0.0f); break;
        }
        // Measured with the single-size font, because the double-size one is drawn at half scale.
        // An advance of 23.7 is cut to 23 and gives an offset of -25, so the badge ends just left
        // of the box.
        const float advance = scene->stateFont ? scene->stateFont->advance(badgeText) : 0.0f;
        drawText(badgeText, scene->stateFont2x.get(), -2.0 - static_cast<int32_t>(advance), badge.yOffset);
    }
    glDisable(GL_TEXTURE_2D);
}

// A placeholder for an unknown type is also judged by the type id it stands for. For a module
// drawn as two boxes the input box is returned; the output box is handed to the parent only
// through its constructor.
Body* createBody(Scene* parent, Dorvel* module, const Point3& position, double width, double height) {
    const auto* placeholder = dynamic_cast<const UnknownDorvel*>(module);
    const std::string unknownType = placeholder != nullptr ? placeholder->getUnknownTypeId() : std::string();
    if (!drawsAsTwoBoxes(module->getTypeId(), unknownType))
        return new Body(parent, module, position, 0, width, height);

    std::vector<WindowPlacement> placements = module->getPlacements();
    // Both placements are stored before either box is built: the constructor reads its own side's
    // entry, and createPins needs a count of two to split the pins. Two placements that exist
    // already are kept, and then the passed position is not used.
    if (placements.size() < 2) {
        prepareDuplexPlacements(placements, position.x, position.y, static_cast<float>(width),
                                static_cast<float>(height));
        module->setPlacement(placements[0], 0);
        module->setPlacement(placements[1], 1);
    }
    auto* inputs = new Body(parent, module, position, 0, width, height);
    new Body(parent, module, position, 1, width, height);
    return inputs;
}

}  // namespace quorel
