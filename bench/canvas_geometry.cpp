// Picking on the patch canvas and laying out its boxes. Point hit tests of 1,000 curved cables
// against a plain loop over the same cables' precomputed polylines (31 points each, the drawn
// points), in alternating rounds of the same run (goal: at most 1.5 times the loop); and laying
// out 500 module boxes with their pins (construction and width from fixed advances).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchContext.h"
#include "bench/ScenePatch.h"
#include "core/Skin.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/CableGeometry.h"
#include "gui/canvas/CanvasFont.h"
#include "gui/canvas/Scene.h"

namespace {

using namespace quorel;

constexpr int cableCount = 1000;
constexpr int queryCount = 64;
// Both sides share this subdivision: cableHitsPoint receives it and makePatch samples with it, so
// a change keeps the two comparable.
constexpr int32_t segments = 30;

struct Patch {
    std::vector<ControlPoints> cables;
    std::vector<std::vector<Point3>> polylines;
    std::vector<std::pair<int, int>> queries;
};

// The fixed seed gives the same cables and queries on every run. Queries are drawn after all the
// cables from the same generator, so changing cableCount also moves the queries.
Patch makePatch() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(-800.0f, 800.0f), y(-400.0f, 400.0f);
    Patch patch;
    for (int i = 0; i < cableCount; ++i) {
        const float sx = x(random), sy = y(random);
        // The second pin lies up to 200 units to either side of the first (800 * 0.25) and up to
        // 200 lower in y (400 * 0.5), so cables stay short against the 1600 by 800 field.
        const ControlPoints points = cableControlPoints(PinGeometry{sx, sy, 8, 8, true},
                                                        PinGeometry{sx + x(random) * 0.25f, sy - std::fabs(y(random)) * 0.5f, 8, 8, false});
        patch.cables.push_back(points);
        std::vector<Point3> line;
        // The bound is inclusive and the division is in float: k = 0 gives 0 and k = 30 gives
        // exactly 1, so both ends of the curve are in the polyline.
        for (int32_t k = 0; k <= segments; ++k) line.push_back(bezierPoint(points, static_cast<float>(k) / segments));
        patch.polylines.push_back(std::move(line));
    }
    for (int i = 0; i < queryCount; ++i)
        patch.queries.emplace_back(static_cast<int>(x(random)), static_cast<int>(y(random)));
    return patch;
}

// Counts the lines that have at least one point within 4 units of the query on both axes. The
// break makes a line count once and ends its scan early, so a miss costs all 31 comparisons. Only
// the points are tested, not the spans between them.
PLAIN_LOOP_CLONES int plainHits(const std::vector<std::vector<Point3>>& polylines, int qx, int qy) {
    int hits = 0;
    const float px = static_cast<float>(qx), py = static_cast<float>(qy);
    for (const std::vector<Point3>& line : polylines) {
        for (const Point3& point : line) {
            if (std::fabs(point.x - px) <= 4.0f && std::fabs(point.y - py) <= 4.0f) {
                ++hits;
                break;
            }
        }
    }
    return hits;
}

void BM_CablePointHits(benchmark::State& state) {
    const Patch patch = makePatch();
    int found = 0;
    const auto [measured, reference] = bench::alternate(
        state, 4,
        [&] {
            for (const auto& [qx, qy] : patch.queries)
                for (const ControlPoints& cable : patch.cables) found += cableHitsPoint(cable, qx, qy, segments);
            benchmark::DoNotOptimize(found);
        },
        [&] {
            for (const auto& [qx, qy] : patch.queries) found += plainHits(patch.polylines, qx, qy);
            benchmark::DoNotOptimize(found);
        });
    // One pass makes 64 * 1,000 = 64,000 query and cable tests on either side, so both times take
    // the same divisor.
    const double tests = static_cast<double>(queryCount) * cableCount;
    state.counters["ns_per_cable"] = measured / tests;
    state.counters["plain_ns_per_cable"] = reference / tests;
    state.counters["ratio"] = measured / reference;
}
BENCHMARK(BM_CablePointHits);

void BM_LayOut500Boxes(benchmark::State& state) {
    bench::Rig rig;
    Skin* skin = Skin::instance();
    // This writes to the shared skin object, so the spacing stays set after the benchmark returns.
    skin->m_connectorInSpacing = skin->m_connectorOutSpacing = 8;
    std::vector<std::unique_ptr<bench::Boxed>> modules;
    // Modules are built once, outside the timed loop, and outlive every scene whose boxes refer to
    // them.
    for (int i = 0; i < 500; ++i) {
        modules.push_back(std::make_unique<bench::Boxed>(i));
        modules.back()->init(&rig.context, &rig.settings);
    }
    for (auto _ : state) {
        // A new scene per iteration starts without boxes. Its destruction at the end of the body
        // is timed too.
        Scene scene(nullptr, nullptr);
        scene.font = std::make_unique<bench::FixedAdvance>();
        float x = 0;
        for (const auto& module : modules) {
            Body* box = createBody(&scene, module.get(), Point3{x, 0, 0}, 100, 20);
            box->layoutIfNeeded();
            x += 120;
        }
        benchmark::DoNotOptimize(scene.getChildren().data());
    }
    // The count must match the number of modules. The flags turn it into time per box: an
    // iteration of 1 ms reads as 2 microseconds.
    state.counters["per_box"] = benchmark::Counter(500, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayOut500Boxes);

}  // namespace
