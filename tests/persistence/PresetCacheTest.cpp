// The preset cache of a layout load: lookup by type, size and checksum together.

#include <gtest/gtest.h>

#include "persistence/PresetCache.h"

namespace quorel::test {
namespace {

// The one preset's name serves as a label, so a test can tell which of several entries a lookup
// returned.
PresetCacheEntry entry(const std::string& type, uint32_t size, int64_t checksum, const std::string& presetName) {
    PresetCacheEntry made;
    made.typeId = type;
    made.uncompressedSize = size;
    made.checksum = checksum;
    CachedPreset preset;
    preset.name = presetName;
    made.presets.push_back(preset);
    return made;
}

// Entries \"a\" and \"d\" have the same three keys. The lookup must return \"a\", yet both stay
// stored, which is why the size is 4 and not 3.
TEST(PresetCacheTest, FindsOnlyTheEntryWhoseThreeKeysAllMatchAndTheFirstOfEqualOnes) {
    PresetCache cache;
    cache.append(entry("com.quorel.A", 100, -5, "a"));
    cache.append(entry("com.quorel.A", 100, 7, "b"));
    cache.append(entry("com.quorel.B", 100, -5, "c"));
    cache.append(entry("com.quorel.A", 100, -5, "d"));

    // Stops the test on a miss, since the following lines dereference the result.
    ASSERT_NE(cache.find("com.quorel.A", 100, -5), nullptr);
    EXPECT_EQ(cache.find("com.quorel.A", 100, -5)->presets[0].name, "a");
    EXPECT_EQ(cache.find("com.quorel.A", 100, 7)->presets[0].name, "b");
    EXPECT_EQ(cache.find("com.quorel.B", 100, -5)->presets[0].name, "c");
    EXPECT_EQ(cache.find("com.quorel.A", 101, -5), nullptr);
    // Type B and checksum 7 both occur in the cache, but never in one entry, so matching the keys
    // separately would wrongly succeed.
    EXPECT_EQ(cache.find("com.quorel.B", 100, 7), nullptr);
    EXPECT_EQ(cache.find("", 0, 0), nullptr);
    EXPECT_EQ(cache.size(), 4u);

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find("com.quorel.A", 100, -5), nullptr);
}

}  // namespace
}  // namespace quorel::test
