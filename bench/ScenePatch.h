/*
 * Builds a fixed, repeatable canvas: modules first, then a box for each, then the cables that
 * refer to the modules by their ids. The scene is filled through its own child list, which is also
 * what the cable count is read from. The rig and group must outlive the scene and modules that
 * point into them, and the member order sees to that.
 */
#pragma once
// A canvas scene of 500 boxes (two sample and one MIDI input, two sample outputs each) in a
// grid, chained by 1,000 cables, for the canvas benchmarks; fonts of fixed advances.

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/DorvelGroup.h"
#include "core/Skin.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/CanvasFont.h"
#include "gui/canvas/Scene.h"

namespace quorel::bench {

class FixedAdvance : public CanvasFont {
public:
    // Six units per byte of text, so "Module 12" measures 54 whatever fonts the machine has.
    float advance(const std::string& text) override { return 6.0f * static_cast<float>(text.size()); }
    void render(const std::string&) override {}
};

class Boxed : public Dorvel {
public:
    explicit Boxed(int i) {
        NamedObject::setName("Module " + std::to_string(i));
        numSampleIn = 2;
        numMidiIn = 1;
        numSampleOut = 2;
    }
    void process() override {}
};

struct ScenePatch {
    static constexpr int boxCount = 500;
    static constexpr int columns = 25;

    explicit ScenePatch(bool withCables = true) : group(nullptr) {
        Skin* skin = Skin::instance();
        // This changes the shared skin, and the spacing stays at 8 after the scene is gone.
        skin->m_connectorInSpacing = skin->m_connectorOutSpacing = 8;
        group.init(&rig.context, &rig.settings);
        scene = std::make_unique<Scene>(nullptr, &group);
        scene->font = std::make_unique<FixedAdvance>();
        for (int i = 0; i < boxCount; ++i) {
            modules.push_back(std::make_unique<Boxed>(i));
            modules.back()->init(&rig.context, &rig.settings);
            // 25 columns of 20 rows: box 26 sits in column 1, row 1, at x = -1380, y = 540.
            const float x = static_cast<float>((i % columns) * 120 - 1500);
            const float y = static_cast<float>(600 - (i / columns) * 60);
            Body* box = createBody(scene.get(), modules.back().get(), Point3{x, y, 0}, 100, 20);
            box->layoutIfNeeded();
            boxes.push_back(box);
        }
        // Each box's two outputs to the next box's two sample inputs.
        if (!withCables) return;
        for (int i = 0; i + 1 < boxCount; ++i)
            for (uint32_t port = 0; port < 2 && cableCount() < 1000; ++port)
                new Cable(scene.get(), LinkInfo{modules[i]->getUID(), port, modules[i + 1]->getUID(), port});
        // The chain has 499 neighbouring pairs with two cables each, 998 in all; the last two both
        // run from the first box to input 2 of the last, past its sample inputs. The loop ends
        // only because each new Cable adds itself to the scene's children.
        while (cableCount() < 1000)
            new Cable(scene.get(), LinkInfo{modules[0]->getUID(), 0, modules[boxCount - 1]->getUID(), 2});
    }
    // The scene goes first, while the modules and group it was built on still exist.
    ~ScenePatch() { scene.reset(); }
    // Valid only once all boxes exist and while the scene has no children but boxes and cables.
    int cableCount() const { return static_cast<int>(scene->getChildren().size()) - boxCount; }

    Rig rig;
    DorvelGroup group;
    std::vector<std::unique_ptr<Boxed>> modules;
    std::unique_ptr<Scene> scene;
    std::vector<Body*> boxes;
};

}  // namespace quorel::bench
