// The band-limited sets kept in a cache file: the first load makes and writes it, later loads map
// it; a file that fails its check is made again with one log line; where no file can be kept the
// sets are made in memory, with one log line. Whatever the way, the samples are those made here.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/control/shared/BandLimitedTables.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;

// The three sets as fillWaveTableSet makes them.
const std::vector<double>& madeSamples() {
    static const std::vector<double> all = [] {
        std::vector<double> samples(bandLimitedSetCount * bandLimitedSetSamples);
        for (int32_t s = 0; s < bandLimitedSetCount; ++s)
            fillWaveTableSet(makeWaveSpectrum(waveSpectrumSpec(s)), samples.data() + s * bandLimitedSetSamples);
        return samples;
    }();
    return all;
}

// Bit for bit (memcmp, so that -0 and NaN payloads count too).
void expectMadeSamples(const BandLimitedSets& sets) {
    for (int32_t s = 0; s < bandLimitedSetCount; ++s) {
        const WaveTableSet& set = *sets.set(s);
        ASSERT_EQ(set.numTables, bandLimitedTableCount);
        ASSERT_EQ(set.tableSize, bandLimitedTableSize);
        EXPECT_EQ(0, std::memcmp(set.samples, madeSamples().data() + s * bandLimitedSetSamples,
                                 bandLimitedSetSamples * sizeof(double)))
            << "set " << s;
    }
}

std::vector<std::string> linesWith(const test::LogCapture& log, const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : log.texts())
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

class BandLimitedCacheTest : public ::testing::Test {
protected:
    std::string file() const { return folder.file(bandLimitedCacheName); }
    // The file written by a first load, as a later process finds it.
    void makeFile() { ASSERT_TRUE(loadBandLimitedSets(folder.str())->isMapped()); }
    // A load of a file that fails its check for `reason`.
    void expectMadeAgain(const std::string& reason) {
        test::LogCapture log;
        const auto sets = loadBandLimitedSets(folder.str());
        EXPECT_TRUE(sets->isMapped());
        expectMadeSamples(*sets);
        const std::vector<std::string> lines = log.texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file() + " was unusable ("), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];

        EXPECT_TRUE(loadBandLimitedSets(folder.str())->isMapped());
        EXPECT_EQ(log.texts().size(), 1u) << "the file made again is taken as it is";
    }

    test::TempFolder folder;
};

TEST_F(BandLimitedCacheTest, FirstLoadMakesTheFileAndLaterLoadsMapItUnchanged) {
    test::LogCapture log;
    const auto first = loadBandLimitedSets(folder.str());
    EXPECT_TRUE(first->isMapped());
    expectMadeSamples(*first);
    EXPECT_EQ(linesWith(log, "made and kept in " + file()).size(), 1u);

    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    const auto later = loadBandLimitedSets(folder.str());
    EXPECT_TRUE(later->isMapped());
    expectMadeSamples(*later);
    for (int32_t s = 0; s < bandLimitedSetCount; ++s) later->prepareToRead(s);
    expectMadeSamples(*later);
    struct stat after {};
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the later load wrote the file again";
    EXPECT_EQ(log.texts().size(), 1u) << "a load that maps the file logs nothing";
}

// Each damage a file can have, from a torn write to one made by a build that computes other
// terms: the file is not taken, the tables are made again and the file replaced, and the log says
// so once with the reason.
TEST_F(BandLimitedCacheTest, DamagedFileIsMadeAgainAndTheLogSaysSoOnce) {
    struct Damage {
        const char* name;
        int64_t offset;  // the byte flipped; -1: none
        int64_t size;    // the file's new size; -1: as it is
        const char* reason;
    };
    const Damage damages[] = {
        {"magic", 0, -1, "not a file of these tables"},
        {"format version", 8, -1, "format version"},
        {"table count", 20, -1, "sizes unlike"},
        {"terms", 40, -1, "other harmonic terms"},
        {"a sample", 4096 + 7 * 32768 + 5, -1, "checksum mismatch"},
        {"the last sample", 4096 + 3 * 13107200 - 1, -1, "checksum mismatch"},
        {"cut in the samples", -1, 20000000, "truncated"},
        {"cut in the header", -1, 20, "truncated"},
        {"longer", -1, 4096 + 3 * 13107200 + 8, "longer than its sizes"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        makeFile();
        if (damage.offset >= 0) {
            std::fstream bytes(file(), std::ios::in | std::ios::out | std::ios::binary);
            bytes.seekg(damage.offset);
            const char was = static_cast<char>(bytes.get());
            bytes.seekp(damage.offset);
            bytes.put(static_cast<char>(was ^ 0x10));
        }
        if (damage.size >= 0) fs::resize_file(file(), static_cast<uintmax_t>(damage.size));

        expectMadeAgain(damage.reason);
    }
}

// No file can be kept (no cache folder, a folder that cannot be made, a path in the way that is
// not a file): the sets live in this process's memory, and the log says so once.
TEST_F(BandLimitedCacheTest, WhereNoFileCanBeKeptTheSetsAreMadeInMemory) {
    std::ofstream(folder.file("plain")) << "a file, not a folder";
    fs::create_directories(folder.file("taken/") + bandLimitedCacheName);
    const struct {
        std::string cacheFolder;
        const char* reason;
        bool somethingThere;  // in the cache file's place
    } cases[] = {
        {"", "no cache folder", false},
        {folder.file("plain/below"), "the folder cannot be made", false},
        {folder.file("taken"), "cannot be kept in", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cacheFolder);
        test::LogCapture log;
        const auto sets = loadBandLimitedSets(c.cacheFolder);
        EXPECT_FALSE(sets->isMapped());
        expectMadeSamples(*sets);
        const std::vector<std::string> lines = log.texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("made in this process's memory"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("unusable") != std::string::npos, c.somethingThere) << lines[0];
    }
}

}  // namespace
}  // namespace quorel
