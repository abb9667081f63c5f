#pragma once
// An audio file read completely into memory as doubles, one buffer per channel with guard
// samples around it, plus the tempo, signature and loop information the file carries. Pooled
// files are read on the caller's thread and afterwards only read (audio thread, GUI), unlocked.
// The same class writes recordings through libsndfile.

#include <cstdint>
#include <memory>
#include <string>

#include "media/AudioDataProvider.h"
#include "media/AudioFileFactory.h"
#include "media/MediaFile.h"

namespace quorel {

class QxAudioFile : public MediaFile, public AudioDataProvider {
public:
    static constexpr int32_t maximumChannels = 64;
    static constexpr int32_t guardBefore = 2;
    static constexpr int32_t guardAfter = 39;
    static constexpr int64_t chunkFrames = 32768;
    static constexpr int64_t progressFrames = 196608;  // files this long show a progress window

    enum class ReadResult { loaded, cannotOpen, cancelled };

    explicit QxAudioFile(const std::string& path);
    ~QxAudioFile() override;

    bool getInfo(std::vector<MediaFileInfo>& rows) override;
    MediaKind getKind() const override { return MediaKind::Audio; }

    // Reads the whole file into memory (the pool's load).
    ReadResult read();

    uint32_t getNumFrames() const { return static_cast<uint32_t>(m_info.frames); }
    uint32_t getSampleRate() const { return static_cast<uint32_t>(m_info.sampleRate); }
    uint32_t getNumChannels() const;
    // The caller keeps `channel` below getNumChannels().
    const double* getChannelData(uint32_t channel) override { return m_channelData[channel]; }

    // The waveform views' side of the same counts.
    uint32_t getNumFrames() override { return static_cast<const QxAudioFile*>(this)->getNumFrames(); }
    uint32_t getNumChannels() override { return static_cast<const QxAudioFile*>(this)->getNumChannels(); }

    // Opens the path for writing: the container from the extension, `wavexMode` the
    // "DiskIO.wavex" preference (0 never, 1 adaptive, 2 always; -1 plain WAV).
    bool openForWrite(int32_t sampleRate, int32_t bitDepth, int32_t channels, int32_t wavexMode);
    // Interleaved float frames; false (logged) when not all were written.
    bool writeFrames(const float* frames, int64_t count);
    // Interleaved double frames; false (logged) when not all were written.
    bool writeFrames(const double* frames, int64_t count);
    // Ends a recording; false (logged) when the library reported an error, so the file is
    // not complete.
    bool closeAfterWrite();

    const std::string& path() const { return m_path; }

    std::string m_path;
    double* m_channelData[maximumChannels] = {};
    std::unique_ptr<double[]> m_channelBlocks;
    bool m_isOpen = false;
    AudioFileHandle* m_handle = nullptr;
    AudioFormatInfo m_info;
    int32_t m_timeSigNum = 4;
    int32_t m_timeSigDen = 4;
    double m_numBeats = 4.0;
    double m_bpm = 120.0;
    uint8_t m_rootKey = 255;
    bool m_isLoop = false;
    int32_t m_loopStart = 0;
    int32_t m_loopEnd = 1;

private:
    void readLoopInformation();
    ReadResult readSamples(int32_t keptChannels);
    void fillGuards(int32_t keptChannels);
    void closeHandle();
    bool writeFailed(int64_t written, int64_t count);
    int32_t m_keptChannels = 0;
    bool m_writeFailed = false;
};

}  // namespace quorel
