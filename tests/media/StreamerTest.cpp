#include <sndfile.h>

#include <chrono>
#include <thread>

#include "media/StreamedAudioFile.h"
#include "media/Streamer.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel {
namespace {

class StreamerTest : public test::MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        startStreamer();
    }
    void TearDown() override {
        stopStreamer();
        clearStreamer();
        MediaTest::TearDown();
    }
    Streamer& streamer() { return *Streamer::instance(); }

    // A 16-bit mono file whose frame f holds (f % 30000) - 15000.
    std::string ramp(const std::string& name, int64_t frames, int channels = 1) {
        std::vector<int16_t> samples;
        for (int64_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>((f % 30000) - 15000 + c));
        const std::string path = file(name);
        if (channels == 1) {
            test::writeBytes(path, test::wav16(samples));
        } else {
            SF_INFO info{};
            info.samplerate = 44100;
            info.channels = channels;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
            sf_writef_short(out, samples.data(), frames);
            sf_close(out);
        }
        return path;
    }
    static int16_t sample(const StreamBlock* block, uint32_t channel, uint32_t planeIndex, uint32_t stride) {
        int16_t value;
        std::memcpy(&value, block->data + channel * stride + planeIndex * 2, 2);
        return value;
    }
    static int16_t expected(int64_t frame, int channel = 0) { return static_cast<int16_t>((frame % 30000) - 15000 + channel); }

    template <typename F>
    static bool eventually(F condition) {
        for (int i = 0; i < 300; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(StreamerTest, OpeningPinsTheFirstAndLastBlocksWithTheLoopLeadIn) {
    const std::string path = ramp("long.wav", 110250);  // 2.5 s
    StreamedAudioFileRead read(path, 512);
    EXPECT_EQ(read.blockCount(), 3u);
    EXPECT_EQ(read.leadIn(), 8192u);
    EXPECT_EQ(read.bytesPerSample(), 2u);
    EXPECT_EQ(read.flags(), 0x66u);
    EXPECT_TRUE(streamer().isFileOpenedInRead(path));
    for (uint32_t i : {0u, 2u}) {
        EXPECT_EQ(read.slot(i).state.load(), StreamBlockSlot::BLOCK_LOADED);
        EXPECT_TRUE(read.slot(i).pinned.load());
    }
    EXPECT_EQ(read.slot(1).state.load(), StreamBlockSlot::BLOCK_NONE);
    const StreamBlock* last = read.slot(2).block.load();
    EXPECT_EQ(last->framesRead, 22050u);
    EXPECT_EQ(last->firstFrame, 88200u);
    EXPECT_EQ(sample(last, 0, 8192 + 100, read.planeStride()), expected(88300));
    // Block 0's lead-in is the file's last frames, though the last block is short.
    const StreamBlock* first = read.slot(0).block.load();
    for (uint32_t k : {0u, 4000u, 8191u})
        EXPECT_EQ(sample(first, 0, k, read.planeStride()), expected(110250 - 8192 + k)) << k;
    EXPECT_EQ(sample(first, 0, 8192, read.planeStride()), expected(0));

    test::LogCapture capture;
    StreamedAudioFileRead whole(ramp("three.wav", 3 * 44100), 512);
    EXPECT_EQ(whole.readBuffer(3 * 44100, false, false), nullptr);
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"StreamedAudioFileRead::readBuffer request out of bound!132300 id:3"});

    StreamedAudioFileRead one(ramp("one.wav", 1000), 512);
    EXPECT_EQ(one.blockCount(), 1u);
    EXPECT_EQ(sample(one.slot(0).block.load(), 0, 8191, one.planeStride()), 0);
}

TEST_F(StreamerTest, BlocksAreQueuedOncePrefetchedAndGivenBack) {
    const std::string path = ramp("six.wav", 6 * 44100, 2);
    // Closed through the disk thread, which may still hold requests of it.
    std::unique_ptr<StreamedAudioFileRead, void (*)(StreamedAudioFileRead*)> file(
        new StreamedAudioFileRead(path, 64), [](StreamedAudioFileRead* f) { IORequest::createCloseRequest(f, false); });
    StreamedAudioFileRead& read = *file;  // a lead-in of 1024 frames
    ASSERT_EQ(read.readBuffer(3 * 44100 + 5, false, false), nullptr);
    ASSERT_TRUE(eventually([&] { return read.slot(3).state.load() == StreamBlockSlot::BLOCK_LOADED; }));
    const StreamBlock* block = read.readBuffer(3 * 44100, false, false);
    ASSERT_NE(block, nullptr);
    // Block 2 was not in memory: the lead-in came from the file, every channel in its plane.
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(sample(block, c, 0, read.planeStride()), expected(3 * 44100 - 1024, c));
        EXPECT_EQ(sample(block, c, 1024, read.planeStride()), expected(3 * 44100, c));
    }
    // The hit queued block 4 once; block 5 is pinned from the open.
    ASSERT_TRUE(eventually([&] { return read.slot(4).state.load() == StreamBlockSlot::BLOCK_LOADED; }));
    const StreamBlock* next = read.slot(4).block.load();
    EXPECT_EQ(sample(next, 1, 0, read.planeStride()), expected(4 * 44100 - 1024, 1));  // lead-in from block 3 in memory

    // Given back, the block is freed by the disk thread.
    Streamer::returnBuffer(&read, 4, false);
    ASSERT_TRUE(eventually([&] { return read.slot(4).state.load() == StreamBlockSlot::BLOCK_NONE; }));
    // A pinned block stays, also when discarded.
    read.returnBuffer(0, true);
    EXPECT_EQ(read.slot(0).state.load(), StreamBlockSlot::BLOCK_LOADED);
    read.returnBuffer(3, true);
    EXPECT_EQ(read.slot(3).state.load(), StreamBlockSlot::BLOCK_NONE);
    EXPECT_EQ(read.slot(3).block.load(), nullptr);

    // A free given back before the block was handed out again frees nothing.
    ASSERT_NE(read.readBuffer(2 * 44100, true, false), nullptr);
    const uint64_t handOuts = read.slot(2).handOuts.load();
    ASSERT_NE(read.readBuffer(2 * 44100, false, false), nullptr);
    IORequest* stale = read.requests().take(IORequest::IO_FREE);
    stale->m_blockIndex = 2;
    stale->m_handOuts = handOuts;
    read.execute(stale);
    IORequest::release(stale);
    EXPECT_EQ(read.slot(2).state.load(), StreamBlockSlot::BLOCK_LOADED);
    file.reset();
    EXPECT_TRUE(eventually([&] { return !streamer().isFileOpenedInRead(path); }));
}

TEST_F(StreamerTest, ABlockAlreadyRequestedQueuesNothingMore) {
    ASSERT_TRUE(streamer().die());  // nothing carries the requests out: they stay requested
    auto* read = new StreamedAudioFileRead(ramp("four.wav", 4 * 44100), 512);
    EXPECT_EQ(read->readBuffer(44100, false, false), nullptr);
    EXPECT_EQ(read->requests().outstanding(), 1u);
    EXPECT_EQ(read->readBuffer(44100, false, false), nullptr);
    EXPECT_EQ(read->requests().outstanding(), 1u);
    EXPECT_EQ(read->slot(1).state.load(), StreamBlockSlot::BLOCK_REQUESTED);
    // Every request out: a further block is a miss, with nothing queued and the slot unrequested.
    while (IORequest* taken = read->requests().take(IORequest::IO_READ)) (void)taken;
    EXPECT_EQ(read->readBuffer(2 * 44100, false, false), nullptr);
    EXPECT_EQ(read->slot(2).state.load(), StreamBlockSlot::BLOCK_NONE);
    IORequest::createCloseRequest(read, false);  // at once: the disk thread is gone
}

TEST_F(StreamerTest, ClosingHandsTheFileToTheDiskThread) {
    const std::string path = ramp("closing.wav", 5 * 44100);
    auto* read = new StreamedAudioFileRead(path, 512);
    read->readBuffer(44100, false, false);
    // A closing file makes nothing more; asked here, before the close hands it to the disk
    // thread, which may delete it at once.
    read->setClosing();
    EXPECT_EQ(read->readBuffer(2 * 44100, false, false), nullptr);
    IORequest::createCloseRequest(read, false);
    ASSERT_TRUE(eventually([&] { return !streamer().isFileOpenedInRead(path); }));

    streamer().addFileToOpenReadList("/x");
    streamer().addFileToOpenReadList("/x");
    streamer().removeFileFromOpenReadList("/x");
    EXPECT_FALSE(streamer().isFileOpenedInRead("/x"));
}

TEST_F(StreamerTest, RecordingsFillTwoSecondBuffers) {
    const std::string path = file("rec.wav");
    StreamedAudioFileWrite* write = Streamer::openWrite(path, 0, 0, 44100, 16, 1, false);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->capacity(), 88200u);
    EXPECT_TRUE(streamer().isFileOpenedInWrite(path));
    EXPECT_THROW(StreamedAudioFileRead(path, 512), AudioFileException);

    std::vector<float> block(512);
    std::vector<float> all;
    for (int call = 0; call < 400; ++call) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(((call * 512 + i) % 1000) / 2000.0);
        all.insert(all.end(), block.begin(), block.end());
        write->write(block.data(), block.size(), false);
        if (call == 171) {
            EXPECT_EQ(write->used(), 88064u);
        }
        if (call == 172) {
            EXPECT_EQ(write->used(), 512u);
        }
    }
    // Recording runs in real time; the test feeds faster, so it lets the disk catch up.
    ASSERT_TRUE(eventually([&] { return write->outstandingRequests() <= 1; }));
    // One call of more than a buffer holds is split.
    std::vector<float> big(200000, 0.25f);
    write->write(big.data(), big.size(), false);
    all.insert(all.end(), big.begin(), big.end());
    EXPECT_EQ(write->lostSamples(), 0u);
    IORequest::createCloseRequest(write, false);
    ASSERT_TRUE(eventually([&] { return !streamer().isFileOpenedInWrite(path); }));

    SF_INFO info{};
    SNDFILE* back = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(all.size()));
    std::vector<float> read(all.size());
    sf_readf_float(back, read.data(), info.frames);
    sf_close(back);
    for (size_t i = 0; i < all.size(); i += 1013) EXPECT_NEAR(read[i], all[i], 1.0 / 16384) << i;

    // Appending adds after the last frame.
    StreamedAudioFileWrite* more = Streamer::openWrite(path, 0, 0, 44100, 16, 1, true);
    more->write(big.data(), 1000, true);
    IORequest::createCloseRequest(more, true);
    SF_INFO after{};
    back = sf_open(path.c_str(), SFM_READ, &after);
    sf_close(back);
    EXPECT_EQ(after.frames, info.frames + 1000);

    EXPECT_THROW(Streamer::openWrite(file("none/x.wav"), 0, 0, 44100, 16, 1, false), AudioFileException);
}

TEST_F(StreamerTest, DieFinishesEveryQueuedRequest) {
    const std::string path = file("die.wav");
    StreamedAudioFileWrite* write = Streamer::openWrite(path, 3, 0, 48000, 24, 2, false);
    std::vector<float> samples(48000 * 2 * 2, 0.5f);
    write->write(samples.data(), samples.size(), false);
    write->write(samples.data(), samples.size(), false);
    IORequest::createCloseRequest(write, false);
    ASSERT_TRUE(streamer().die());
    EXPECT_FALSE(streamer().isFileOpenedInWrite(path));
    EXPECT_EQ(streamer().busyHistorySize(), 0u);
    EXPECT_EQ(streamer().diskLoad(), 0.0);
    SF_INFO info{};
    SNDFILE* back = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(back, nullptr);
    sf_close(back);
    EXPECT_EQ(info.frames, 192000);
    EXPECT_EQ(info.format, SF_FORMAT_W64 | SF_FORMAT_PCM_24);

    // With the disk thread gone, buffers run out: the samples are lost and the recording fails.
    StreamedAudioFileWrite* stuck = Streamer::openWrite(file("stuck.wav"), 0, 0, 8000, 16, 1, false);
    std::vector<float> second(16000, 0.1f);
    for (int i = 0; i < 8; ++i) stuck->write(second.data(), second.size(), false);
    EXPECT_GT(stuck->lostSamples(), 0u);
    EXPECT_TRUE(stuck->failed());
    IORequest::createCloseRequest(stuck, false);  // closes at once: nobody would carry it out
}

TEST_F(StreamerTest, AnIdleWindowMeasuresNoLoad) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_GE(streamer().diskLoad(), 0.0);
    EXPECT_LT(streamer().diskLoad(), 25.0);
}

}  // namespace
}  // namespace quorel
