// Point picking on the patch canvas: Scene::hit at 64 pointer positions over 500 boxes (with
// their pins) and 1,000 curved cables, against a plain loop testing the same boxes' and pins'
// rectangles at the same positions, in alternating rounds (goal: at most 2 times the loop);
// once with the cables, which the scene tests too and the loop does not, once without.

#include <benchmark/benchmark.h>

#include <random>

#include "bench/ScenePatch.h"
#include "gui/canvas/Connector.h"

namespace {

using namespace quorel;

struct Rect {
    float x, y, w, h;
};

PLAIN_LOOP_CLONES int plainHits(const std::vector<Rect>& rectangles, int qx, int qy, std::vector<const Rect*>& out) {
    out.clear();
    for (const Rect& r : rectangles)
        if (r.x <= qx && qx <= r.x + r.w && r.y <= qy && qy <= r.y + r.h) out.push_back(&r);
    return static_cast<int>(out.size());
}

void BM_SceneHit(benchmark::State& state) {
    bench::ScenePatch patch(state.range(0) != 0);
    std::vector<Rect> rectangles;
    for (Body* box : patch.boxes) {
        rectangles.push_back({box->getPosition().x, box->getPosition().y, static_cast<float>(box->getWidth()),
                              static_cast<float>(box->getHeight())});
        for (GLObject* child : box->getChildren())
            if (auto* pin = dynamic_cast<Connector*>(child))
                rectangles.push_back({pin->getPosition().x, pin->getPosition().y, static_cast<float>(pin->getWidth()),
                                      static_cast<float>(pin->getHeight())});
    }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> x(-1500, 1500), y(-600, 620);
    std::vector<std::pair<int, int>> queries;
    for (int i = 0; i < 64; ++i) queries.emplace_back(x(random), y(random));
    std::vector<GLObject*> hits;
    std::vector<const Rect*> plain;
    int found = 0;
    hits.reserve(64);
    plain.reserve(64);
    const auto [measured, reference] = bench::alternate(
        state, 4,
        [&] {
            for (const auto& [qx, qy] : queries) {
                hits.clear();
                patch.scene->hit(qx, qy, hits);
                found += static_cast<int>(hits.size());
            }
            benchmark::DoNotOptimize(found);
        },
        [&] {
            for (const auto& [qx, qy] : queries) found += plainHits(rectangles, qx, qy, plain);
            benchmark::DoNotOptimize(found);
        });
    state.counters["scene_us"] = measured / 64 * 1e-3;
    state.counters["plain_us"] = reference / 64 * 1e-3;
    state.counters["ratio"] = measured / reference;
}
// Argument 1: with the 1,000 cables; 0: the boxes and pins alone.
BENCHMARK(BM_SceneHit)->Arg(1)->Arg(0);

}  // namespace
