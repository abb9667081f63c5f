#pragma once
// The base of the paired spectral modules: one class of code that runs on magnitude frames in
// one twin and on frequency frames in the other. Frames of a block are numbered 0 to
// frames() - 1, each holding bins() floats.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

enum class SpectralKind { magnitude, frequency };

class SpectralTwin : public Dorvel {
public:
    SpectralKind getSpectralKind() const { return kind; }

protected:
    explicit SpectralTwin(SpectralKind twinKind) : kind(twinKind) {}

    bool onMagnitudes() const { return kind == SpectralKind::magnitude; }
    // Ports of the twin's own kind.
    void setTwinPorts(uint32_t inputs, uint32_t outputs) {
        if (onMagnitudes()) {
            numMagIn = inputs;
            numMagOut = outputs;
        } else {
            numFreqIn = inputs;
            numFreqOut = outputs;
        }
    }
    const float* const* twinInput(uint32_t port) const {
        return onMagnitudes() ? magnitudeInputFrames(port) : frequencyInputFrames(port);
    }
    float* const* twinOutput(uint32_t port) const {
        return onMagnitudes() ? magnitudeOutputFrames(port) : frequencyOutputFrames(port);
    }

    // False while the port buffers are missing: process then writes nothing.
    bool framesReady() const { return buffersReady && portFrames > 0 && portBins > 0; }
    uint32_t frames() const { return portFrames; }
    uint32_t bins() const { return portBins; }

private:
    SpectralKind kind;
};

}  // namespace quorel
