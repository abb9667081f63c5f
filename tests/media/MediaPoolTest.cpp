/*
 * Exercises the media pool with real files on disk: load results, unique names, reference counts,
 * user notifications, file filters and access from a second thread. The fixture's helpers write a
 * small valid file of each kind and return its path, which is the key for the pool's calls. The
 * pool is one shared instance that the base fixture destroys and rebuilds around each test, so
 * counts and names start fresh.
 */
#include <sys/stat.h>

#include <thread>

#include "engine/MediaPoolInterface.h"
#include "media/MIDIFile.h"
#include "media/MediaServices.h"
#include "media/PVOCFile.h"
#include "media/QxAudioFile.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel {
namespace {

using test::MediaTest;

// Keeps the notifications as text in arrival order, "+" for added and "-" for removed, followed by
// kind, name and path. Both callbacks call back into the pool, so a pool that held a non-recursive
// lock while telling its users would hang here. Anything unexpected seen from inside a callback
// becomes an extra entry, which fails the exact comparison in the test.
class RecordingUser : public MediaPoolUser {
public:
    void fileAdded(const std::string& path, const std::string& name, int32_t kind) override {
        events.push_back("+" + std::to_string(kind) + " " + name + " " + path);
        // A user may look at the pool while it is told.
        if (MediaPool::instance()->findFile(path) == nullptr) events.push_back("missing");
    }
    void fileRemoved(const std::string& path, const std::string& name, int32_t kind) override {
        events.push_back("-" + std::to_string(kind) + " " + name + " " + path);
        MediaPool::instance()->addRef(path);  // must neither deadlock nor revive the file
        if (MediaPool::instance()->findFile(path) != nullptr) events.push_back("still there");
    }
    std::vector<std::string> events;
};

class MediaPoolTest : public MediaTest {
protected:
    MediaPool& pool() { return *MediaPool::instance(); }
    std::string wav(const std::string& name) {
        const std::string path = file(name);
        test::writeBytes(path, test::wav16(std::vector<int16_t>(100, 1000)));
        return path;
    }
    std::string mid(const std::string& name) {
        const std::string path = file(name);
        test::writeBytes(path, test::smfBytes());
        return path;
    }
    std::string pv(const std::string& name) {
        const std::string path = file(name);
        test::writeBytes(path, test::pvocBytes());
        return path;
    }
};

TEST_F(MediaPoolTest, LoadCodes) {
    const std::string audio = wav("a.wav");
    EXPECT_EQ(pool().load(file("none.wav")), MediaPool::notFound);
    EXPECT_EQ(pool().load(audio), MediaPool::loaded);
    EXPECT_EQ(pool().load(audio), MediaPool::alreadyPooled);
    // The pool compares paths as text, so "./a.wav" in the same folder becomes a second entry for
    // the same file. That is why the audio count below is 2.
    EXPECT_EQ(pool().load(file(".") + "/a.wav"), MediaPool::loaded);  // another spelling, another key
    test::writeBytes(file("notes.txt"), {'h', 'i'});
    EXPECT_EQ(pool().load(file("notes.txt")), MediaPool::notAudio);
    // The upper-case extension alone decides the kind; the content is looked at during the load,
    // which then fails and leaves the MIDI count at 0.
    test::writeBytes(file("bad.MID"), {'h', 'i'});
    EXPECT_EQ(pool().getFileKind(file("bad.MID")), MediaKind::MIDI);
    EXPECT_EQ(pool().load(file("bad.MID")), MediaPool::loadFailed);
    test::writeBytes(file("bad.pv"), {'h', 'i'});
    EXPECT_EQ(pool().load(file("bad.pv")), MediaPool::loadFailed);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(file("pipe.mid").c_str(), 0600), 0);
    EXPECT_EQ(pool().load(file("pipe.mid")), MediaPool::loadFailed);  // never blocks on the FIFO
    EXPECT_EQ(pool().fileCount(MediaKind::Audio), 2);
    EXPECT_EQ(pool().fileCount(MediaKind::MIDI), 0);
    EXPECT_NE(dynamic_cast<QxAudioFile*>(pool().findFile(audio)), nullptr);
}

TEST_F(MediaPoolTest, UTF8NamesLoadWithoutTheProcessLocale) {
    const std::string audio = wav("Kl\xC3\xA4nge \xE2\x98\x83.wav"), midi = mid("\xE6\x9B\xB2.MIDI");
    EXPECT_EQ(pool().load(audio), MediaPool::loaded);
    EXPECT_EQ(pool().load(midi), MediaPool::loaded);
    EXPECT_EQ(pool().getUniqueName(audio), "Kl\xC3\xA4nge \xE2\x98\x83.wav");
    EXPECT_NE(dynamic_cast<MIDIFile*>(pool().findFile(midi)), nullptr);
}

TEST_F(MediaPoolTest, UniqueNamesCountUpUntilFree) {
    ::mkdir(file("x").c_str(), 0700);
    ::mkdir(file("y").c_str(), 0700);
    // Three files share one base name in different folders. The suffix goes after the extension
    // and counts up from 1 until a name is free.
    const std::string first = wav("loop.wav"), second = wav("x/loop.wav"), third = wav("y/loop.wav");
    for (const auto& path : {first, second, third}) ASSERT_EQ(pool().load(path), MediaPool::loaded);
    EXPECT_EQ(pool().getUniqueName(first), "loop.wav");
    EXPECT_EQ(pool().getUniqueName(second), "loop.wav_1");
    EXPECT_EQ(pool().getUniqueName(third), "loop.wav_2");
    // Compares addresses, not text: repeated calls must return a reference to the same stored
    // string, not to a fresh copy.
    EXPECT_EQ(&pool().getUniqueName(third), &pool().getUniqueName(third));
    EXPECT_EQ(pool().pathOfUniqueName("loop.wav_1"), second);
    EXPECT_EQ(pool().pathOfUniqueName("never.wav"), "");
    // Unloading frees the name "loop.wav_1", but the third file keeps "loop.wav_2", so names
    // already handed out stay valid.
    ASSERT_TRUE(pool().unload(second));
    EXPECT_EQ(pool().pathOfUniqueName("loop.wav_1"), "");
    EXPECT_EQ(pool().getUniqueName(third), "loop.wav_2");
}

TEST_F(MediaPoolTest, AFileInUseStaysUntilItsLastUserLetsGo) {
    RecordingUser user, other;
    pool().addUser(MediaKind::Audio, &user);
    pool().addUser(MediaKind::Audio, &user);  // listed once
    pool().addUser(MediaKind::MIDI, &other);
    const std::string path = wav("used.wav");
    ASSERT_EQ(pool().load(path), MediaPool::loaded);
    pool().addRef(path);
    // A refused unload must leave everything in place: the file, its path in the list and its
    // unique name. Dropping the last reference does not unload by itself; the caller has to ask
    // again.
    EXPECT_FALSE(pool().unload(path));
    EXPECT_NE(pool().findFile(path), nullptr);
    EXPECT_EQ(pool().getPaths(MediaKind::Audio), std::vector<std::string>{path});
    EXPECT_EQ(pool().pathOfUniqueName("used.wav"), path);
    pool().removeRef(path);
    EXPECT_TRUE(pool().unload(path));
    EXPECT_FALSE(pool().unload(path));
    EXPECT_EQ(pool().findFile(path), nullptr);
    EXPECT_EQ(user.events, (std::vector<std::string>{"+0 used.wav " + path, "-0 used.wav " + path}));
    EXPECT_TRUE(other.events.empty());

    test::LogCapture capture;
    // The user called addRef for this path while being told of the removal. The error shows that
    // the call left no count behind.
    pool().removeRef(path);
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"MediaPool::removeRef - can't find ref for: " + path});

    // A count below zero blocks the unload like a positive one.
    ASSERT_EQ(pool().load(path), MediaPool::loaded);
    pool().removeRef(path);
    EXPECT_EQ(pool().refCount(path), -1);
    EXPECT_FALSE(pool().unload(path));
    pool().removeUser(MediaKind::Audio, &user);
}

TEST_F(MediaPoolTest, AllFilesListAudioThenMIDIThenPVOC) {
    const std::string p = pv("s.pv"), m = mid("m.mid"), a = wav("a.wav");
    for (const auto& path : {p, m, a}) ASSERT_EQ(pool().load(path), MediaPool::loaded) << path;
    // The list is appended to, so the entry already there stays first. Files were loaded in the
    // reverse of the expected order, which shows that the kind decides the order and not the time
    // of loading.
    std::vector<std::string> all{"before"};
    pool().getAllFiles(all);
    EXPECT_EQ(all, (std::vector<std::string>{"before", a, m, p}));
    EXPECT_EQ(dynamic_cast<PVOCFile*>(pool().findFile(p))->m_numFrames, 1);
    EXPECT_EQ(dynamic_cast<MIDIFile*>(pool().findFile(m))->m_numBars, 1u);
}

TEST_F(MediaPoolTest, FiltersFromLibsndfilesFormats) {
    std::string audio, midi, pvoc, all;
    pool().getAudioFilter(audio, false);
    EXPECT_NE(audio.find("WAV (Microsoft) (*.wav)|*.wav"), std::string::npos);
    // A search with rfind from position 0 can match only at the start, so this checks how the
    // filter begins.
    EXPECT_EQ(audio.rfind("AIFF (Apple/SGI) (*.aiff)|*.aiff|AU (Sun/NeXT) (*.au)|*.au|", 0), 0u);
    EXPECT_NE(audio.find("|AIFF (*.aif)|*.aif"), std::string::npos);
    pool().getMIDIFilter(midi, true);
    EXPECT_EQ(midi, "All Files|*.*|MIDI files (*.mid)|*.mid|MIDI files (*.midi)|*.midi");
    pool().getPVOCFilter(pvoc, false);
    EXPECT_EQ(pvoc, "PVOC files (*.pv)|*.pv");
    pool().getAllFilter(all);
    EXPECT_EQ(all, "All Files|*.*|" + audio + "|MIDI files (*.mid)|*.mid|MIDI files (*.midi)|*.midi|" + pvoc);
    EXPECT_EQ(pool().getFileKind("/a/b.FLAC"), MediaKind::Audio);

    // Rebuilds the pool and its filters with libsndfile unavailable, which leaves the one AIFF
    // entry. The old text in the string is replaced, unlike the list in getAllFiles.
    bind("", false);
    pool().getAudioFilter(audio, false);
    EXPECT_EQ(audio, "AIFF (*.aif)|*.aif");
    pool().getAudioFilter(audio, true);
    EXPECT_EQ(audio, "All Files|*.*|AIFF (*.aif)|*.aif");
}

TEST_F(MediaPoolTest, TheEnginesViewLoadsThroughThePool) {
    installMediaServices();
    MediaPoolInterface* service = ensureMediaPool();
    ASSERT_NE(service, nullptr);
    const std::string path = wav("e.wav");
    EXPECT_TRUE(service->load(path));
    EXPECT_TRUE(service->load(path));  // already pooled counts as success
    EXPECT_FALSE(service->load(file("none.wav")));
    EXPECT_EQ(service->fileCount(MediaPoolUser::kindAudio), 1);
    EXPECT_TRUE(service->unload(path));
    // The provider is global and would otherwise stay set for later tests.
    setMediaPoolProvider(nullptr);
}

// The audio thread takes and drops references and looks files up while the main side loads and
// unloads: nothing it sees is ever freed under it, and it never waits.
TEST_F(MediaPoolTest, AudioThreadReferencesRaceLoadsAndUnloads) {
    const std::string held = wav("held.wav"), churn = wav("churn.wav");
    ASSERT_EQ(pool().load(held), MediaPool::loaded);
    pool().addRef(held);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> lookups{0};
    std::thread audio([&] {
        while (!stop.load()) {
            // The reference comes first: addRef succeeds only while the file is pooled, and from
            // then on unload refuses, so the pointer stays valid until removeRef. Looking the file
            // up first would leave a gap in which it could be freed.
            if (pool().addRef(churn)) {
                auto* file = dynamic_cast<QxAudioFile*>(pool().findFile(churn));
                if (file == nullptr || file->getNumFrames() != 100u) std::abort();
                pool().removeRef(churn);
            }
            // No reference is taken here because the main thread holds one for the whole run.
            auto* kept = dynamic_cast<QxAudioFile*>(pool().findFile(held));
            if (kept == nullptr || kept->getChannelData(0)[99] == 0.0) std::abort();
            lookups.fetch_add(1);
        }
    });
    int unloaded = 0;
    // Runs at least 200 rounds, and on until there are 1000 lookups and one successful unload, so
    // that the threads really overlap. The cap of 1,000,000 ends the loop if that never happens.
    // An unload refused because of the other thread's reference is normal, and the next load then
    // finds the file still pooled.
    for (int i = 0; (i < 200 || lookups.load() < 1000 || unloaded == 0) && i < 1000000; ++i) {
        pool().load(churn);
        if (pool().unload(churn)) ++unloaded;
    }
    stop = true;
    audio.join();
    EXPECT_GT(unloaded, 0);
    EXPECT_GT(lookups.load(), 0);
    // Still the single reference taken at the start; the lookups must not have changed it.
    EXPECT_EQ(pool().refCount(held), 1);
}

}  // namespace
}  // namespace quorel
