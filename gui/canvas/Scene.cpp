#include "gui/canvas/Scene.h"

#include <GL/gl.h>

#include <algorithm>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Skin.h"
#include "engine/DorvelInstance.h"
#include "engine/Preferences.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"

namespace quorel {

Scene::Scene(DorvelInstance* instanceOwner, DorvelGroup* shownGroup)
    : GLObject(nullptr, Point3{}), owner(instanceOwner), group(shownGroup) {
    setContext(instanceOwner);
    applySkin();
}

Scene::~Scene() = default;

GLObject* Scene::removeChild(GLObject* child) {
    if (GLObject::removeChild(child) == nullptr) return nullptr;
    if (auto* box = dynamic_cast<Body*>(child)) {
        const std::string uid = box->getModule()->getUID();
        const std::vector<GLObject*> copy = children;
        for (GLObject* node : copy) {
            auto* cable = dynamic_cast<Cable*>(node);
            if (cable == nullptr) continue;
            const LinkInfo link = cable->link();
            if (link.producerId == uid || link.listenerId == uid) GLObject::removeChild(cable);
        }
    }
    return child;
}

Connector* Scene::findConnector(const std::vector<GLObject*>& nodes, const std::string& uid, int32_t direction,
                                int32_t index) {
    const bool output = direction == portOutput;
    for (GLObject* node : nodes) {
        if (auto* pin = dynamic_cast<Connector*>(node)) {
            if (pin->getModule() != nullptr && pin->getModule()->getUID() == uid && pin->isOutputPin() == output &&
                pin->getIndex() == index)
                return pin;
        } else if (auto* box = dynamic_cast<Body*>(node)) {
            if (box->getModule()->getUID() != uid) continue;
            for (GLObject* child : box->getChildren()) {
                auto* boxPin = dynamic_cast<Connector*>(child);
                if (boxPin != nullptr && boxPin->isOutputPin() == output && boxPin->getIndex() == index) return boxPin;
            }
        }
    }
    return nullptr;
}

Cable* Scene::findCable(const LinkInfo& link) const {
    for (GLObject* node : children)
        if (auto* cable = dynamic_cast<Cable*>(node); cable != nullptr && cable->link() == link) return cable;
    return nullptr;
}

void Scene::findBodiesOf(const std::vector<GLObject*>& nodes, const Dorvel* module, std::vector<Body*>& out) {
    for (GLObject* node : nodes)
        if (auto* box = dynamic_cast<Body*>(node); box != nullptr && box->getModule() == module) out.push_back(box);
}

double Scene::getZoom() const { return group != nullptr ? group->getZoom() : 1.0; }

void Scene::initFonts() {
    int32_t fontSize = 12, italicSize = 12;
    readConfigInt("GL.fontSize", &fontSize);
    readConfigInt("GL.italicSize", &italicSize);
    const Skin* skin = Skin::instance();
    const std::string& italicPath = skin->m_groupsFont.empty() ? skin->m_normalFont : skin->m_groupsFont;
    auto make = [this](const std::string& path, double points) {
        return std::make_unique<TextureFont>(path, static_cast<int>(points * backingScale));
    };
    font = make(skin->m_normalFont, fontSize);
    italicFont = make(italicPath, italicSize);
    stateFont = make(skin->m_stateFont, 10);
    font2x = make(skin->m_normalFont, 2.0 * fontSize);
    italicFont2x = make(italicPath, 2.0 * italicSize);
    stateFont2x = make(skin->m_stateFont, 20);
}

void Scene::renderObjects() {
    const float zoom = static_cast<float>(getZoom());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(zoom, zoom, zoom);
    glTranslatef(position.x, position.y, 0.0f);
    double ratio = 1.0;
    if (zoomChanged) {
        ratio = getZoom() / previousZoom;
        zoomChanged = false;
    }
    renderTree(this, GL_RENDER, ratio);
    glTranslatef(-position.x, -position.y, 0.0f);
    setDirtyTree(this, false);
}

}  // namespace quorel
