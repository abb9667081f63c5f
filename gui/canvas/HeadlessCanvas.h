#pragma once
// The canvas as the editing commands see it, without a window: a scene showing one group. For
// the tests and benchmarks that run commands headless; refreshes counts the redraw requests.

#include "engine/EditorInterfaces.h"
#include "gui/canvas/Scene.h"

namespace quorel {

class HeadlessCanvas : public PatchbayInterface {
public:
    HeadlessCanvas(DorvelInstance* instance, DorvelGroup* group) : scene(instance, group) {}
    void onPluginPinsChanged(Dorvel*, const int32_t (&)[4]) override {}
    void onDevicePinsChanged(Dorvel*, const int32_t (&)[4]) override {}
    void setGroup(DorvelGroup* group) override { scene.reset(group); }
    DorvelGroup* getGroup() override { return scene.getGroup(); }
    Scene* getScene() override { return &scene; }
    void refreshCanvas() override { ++refreshes; }
    Scene scene;
    int refreshes = 0;
};

}  // namespace quorel
