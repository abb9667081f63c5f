#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/control/LookupTable.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

constexpr int32_t kinds = 6;

void setKind(LookupTable& table, int32_t kind) { change(table, table.interpolationId(), kind); }

// Points set as a layout sets them: a full exchange, so the table takes the double values.
void setPoints(LookupTable& table, const std::vector<std::pair<int32_t, double>>& points) {
    for (auto [k, v] : points) table.setParameterValue(table.getParameter(k), v);
    table.parameterChanged(-1, nullptr);
}

TEST(LookupTable, ANewTableIsOneSinePeriodForEveryKind) {
    Bench rig;
    auto table = rig.make<LookupTable>(512);
    EXPECT_EQ(table->inputs()[0].name, "Index [0,511]");
    for (int32_t kind = 0; kind < kinds; ++kind) {
        setKind(*table, kind);
        for (int32_t x : {0, 1, 128, 300, 511}) EXPECT_EQ(table->lookup(x), std::sin(2.0 * M_PI * x / 512)) << kind;
        EXPECT_EQ(table->lookup(128.0), 1.0);
        EXPECT_EQ(table->lookup(512.0), table->cell(0)) << kind;
    }
    auto big = rig.make<LookupTable>(1024);
    EXPECT_EQ(big->getTypeId(), "com.quorel.LookupTable1024");
    EXPECT_EQ(big->inputs()[0].name, "Index[0,1023]");
}

TEST(LookupTable, KindsGiveThePartsNumbersToTheLastBit) {
    Bench rig;
    auto table = rig.make<LookupTable>(512);
    std::vector<std::pair<int32_t, double>> impulse;
    for (int32_t k = 0; k < 512; ++k) impulse.push_back({k, k == 10 ? 1.0 : 0.0});
    setPoints(*table, impulse);
    struct Case {
        int32_t kind;
        double x, expected;
    };
    const Case cases[] = {
        {2, 10.5, 0.5},
        {3, 10.5, 0.5625},
        {4, 10.5, 0.5625},
        {5, 10.5, 0.5859374876599759},
        {0, 10.9, 1.0},
        {1, 10.5, 0.0},  // half-way rounds up, to point 11
        {1, 9.5, 1.0},
    };
    for (const Case& c : cases) {
        setKind(*table, c.kind);
        EXPECT_EQ(table->lookup(c.x), c.expected) << c.kind << " " << c.x;
    }

    std::vector<std::pair<int32_t, double>> ramp;
    for (int32_t k = 0; k < 512; ++k) ramp.push_back({k, k / 1000.0});
    setPoints(*table, ramp);
    for (int32_t kind : {2, 3, 4}) {
        setKind(*table, kind);
        EXPECT_NEAR(table->lookup(100.25), 0.10025, 1e-15) << kind;
    }
    setKind(*table, 5);
    EXPECT_NE(table->lookup(100.25), table->lookup(100.0) + 0.00025);  // the single-precision 1/24
}

TEST(LookupTable, ReadsWrapAndEveryFiniteInputReadsPeriodically) {
    Bench rig;
    auto table = rig.make<LookupTable>(512);
    std::vector<std::pair<int32_t, double>> points;
    for (int32_t k = 0; k < 512; ++k) points.push_back({k, (k % 7) / 7.0});
    setPoints(*table, points);
    setKind(*table, 2);
    EXPECT_EQ(table->lookup(511.5), (table->cell(511) + table->cell(0)) / 2.0);

    struct Case {
        int32_t kind;
        double x;
        int32_t point;
    };
    for (const Case& c : {Case{1, 2.5, 3}, Case{1, -0.5, 0}, Case{1, -0.6, 511}, Case{0, -0.5, 0}, Case{0, -1.5, 511}}) {
        setKind(*table, c.kind);
        EXPECT_EQ(table->lookup(c.x), table->cell(c.point)) << c.kind << " " << c.x;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int32_t kind = 0; kind < kinds; ++kind) {
        setKind(*table, kind);
        for (double x : {nan, inf, -inf}) EXPECT_EQ(table->lookup(x), 0.0) << kind;
        // Far inputs read the table as their position within one period does.
        for (double x : {-3.25, -700.75, 2147483648.5, 1e12 + 0.25, -1e15 - 0.5, 1e300}) {
            const double period = 512.0;
            double within = std::fmod(x, period);
            if (within < 0.0) within += period;
            if (kind == 0) within = std::fmod(std::trunc(x), period) + (std::trunc(x) < 0 && std::fmod(std::trunc(x), period) != 0 ? period : 0.0);
            EXPECT_EQ(table->lookup(x), table->lookup(within)) << kind << " " << x;
        }
    }
}

TEST(LookupTable, PointChangesAndTheirPrecision) {
    Bench rig;
    auto table = rig.make<LookupTable>(1024);
    setKind(*table, 2);
    const double before = table->lookup(1023.5);
    change(*table, 5, 0.1);
    EXPECT_EQ(table->cell(5), static_cast<double>(0.1f));  // a single point at single precision
    change(*table, 0, 0.75);
    EXPECT_NE(table->lookup(1023.5), before);  // point 0 reaches across the wrap
    EXPECT_EQ(table->lookup(1023.5), (table->cell(1023) + 0.75) / 2.0);

    RoundTrip trip;
    Dorvel* loaded = roundTrip(trip, "com.quorel.LookupTable1024", {{5, 0.1}, {1024, 4.0}});
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<LookupTable*>(loaded)->cell(5), 0.1);  // a full refresh takes the double
}

TEST(LookupTable, BlockAndOneSampleFormsAgree) {
    Bench rig;
    auto table = rig.make<LookupTable>(512);
    Signal in(blockLength);
    for (uint32_t k = 0; k < blockLength; ++k) in[k] = -40.0 + 9.37 * k;
    for (int32_t kind = 0; kind < kinds; ++kind) {
        setKind(*table, kind);
        table->feed(0, in);
        table->process();
        const Signal block = table->out(0, blockLength);
        const Signal samples = runThroughSamples(*table, 1, blockLength, 1, [&](size_t, size_t n) { return in[n]; })[0];
        EXPECT_EQ(block, samples) << kind;
    }
}

}  // namespace
}  // namespace quorel
