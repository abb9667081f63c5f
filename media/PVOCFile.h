#pragma once
// A phase-vocoder analysis file (Csound or SoundHack, either byte order) read into memory:
// magnitude and frequency of every bin of every frame. Read once, then only read (the spectral
// modules on the audio thread), unlocked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaFile.h"

namespace quorel {

class PVOCFile : public MediaFile {
public:
    static constexpr int32_t headerBytes = 56;
    static constexpr int32_t csoundMagic = 517730;
    static constexpr int32_t soundHackMagic = 1165124197;

    explicit PVOCFile(const std::string& path) : m_path(path) {}

    // False (logged) when the file cannot be opened or is not one this reader takes.
    bool read();
    bool getInfo(std::vector<MediaFileInfo>& rows) override;
    MediaKind getKind() const override { return MediaKind::PVOC; }

    // Bins per frame: m_fftSize / 2.
    int32_t binCount() const { return m_fftSize / 2; }

    std::string m_path;
    float m_sampleRate = 0.0f;
    int32_t m_numFrames = 0;
    int32_t m_fftSize = 0;
    std::vector<float*> m_magnitudes;   // m_numFrames frames of binCount() floats, divided by m_fftSize
    std::vector<float*> m_frequencies;  // the same bins' frequencies as stored

private:
    std::unique_ptr<float[]> magnitudeBlock;
    std::unique_ptr<float[]> frequencyBlock;
};

}  // namespace quorel
