#pragma once
// Renders a region, a sequence of audio and silence segments laid out in quarter notes, into
// output blocks: each block's span is cut into pieces at segment boundaries (the region
// repeats), and each piece reads its file frames by plain interpolation or by a two-head
// overlap-add grain stretcher that can also shift the pitch. Jumps between segments fade.
//
// Threads: setRegion and setPosition run on the audio thread; the setters may run on any
// thread and take effect at the next block. Storage is made with the streamer: nothing here
// allocates, waits or frees.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quorel {

struct RegionSegment {
    static constexpr int32_t audio = 0;
    static constexpr int32_t silence = 2;

    int32_t kind = audio;
    double length = 0.0;  // quarter notes
    double start = 0.0;   // quarter notes
    const double* channel0 = nullptr;
    const double* channel1 = nullptr;  // null for a mono file
    double firstFrame = 0.0;
    double endFrame = 0.0;
    double rateRatio = 1.0;  // file rate / engine rate
    // Reads stay at or below this frame (the file's length), whatever the piece asks for.
    double lastReadable = 0.0;
};

struct RegionPiece {
    const RegionSegment* segment = nullptr;
    double start = 0.0;
    double length = 0.0;
    bool atRegionStart = false;
};

struct GrainStretcher {
    double grain = 800.0;
    double phaseStep = 3.14159265358979323846 * 0.00125;
    double halfGrain = 400.0;
    double phase1 = 0.0;
    double grainIndex = 0.0;
    double phase2 = -400.0;
    double pitchRatio = 1.0;
    double head1 = 0.0;
    double head2 = 0.0;
    bool fresh = true;
    float fadeGain = 1.0f;
    float fadeDecay = 1.0f;
    int32_t fadeMode = 0;

    void setGrain(int32_t g);
};

class AudioRegionStreamer {
public:
    static constexpr size_t pieceCount = 100;
    // Bars of at most 256 beats, each an audio and a silence segment, and a margin.
    static constexpr size_t segmentCapacity = 1024;
    // The largest grain: "Stretch Grain Size" goes up to 4000 samples.
    static constexpr int32_t maxGrain = 4002;

    explicit AudioRegionStreamer(double sampleRate);

    void setStretchType(int32_t type) { stretchType.store(type, std::memory_order_relaxed); }
    void setInterpolation(int32_t kind) { interpolation.store(kind, std::memory_order_relaxed); }
    void setPitch(float cents);
    void setGrainSize(int32_t g);

    // Audio thread: the region as a whole, segments in ascending start order (a segment whose
    // start equals the one before it is dropped, as are those beyond the capacity).
    void beginRegion() { building = 0; }
    void addSegment(const RegionSegment& segment);
    void endRegion();

    // Audio thread: renders [c, c + qb) of the region into `count` frames of the outputs
    // (out2 may be null). Returns the fractional frame carry of the last piece.
    double setPosition(double* out1, double* out2, uint32_t count, double qb, double c);

    double regionLength() const { return length; }
    size_t segmentCount() const { return segmentsInUse; }
    const RegionSegment& segment(size_t i) const { return segments[i]; }
    // Main side: logs a piece that started beyond its segment's end frame since the last call.
    void reportOverrun();
    // File frame at the start of the last audio piece rendered (any thread).
    double filePosition() const { return position.load(std::memory_order_relaxed); }
    // Tests: the pieces of the last setPosition and their restart modes.
    size_t lastPieceCount() const { return piecesInUse; }
    const RegionPiece& piece(size_t i) const { return pieces[i]; }
    int32_t pieceMode(size_t i) const { return pieceModes[i]; }
    const GrainStretcher& stretcher(size_t i) const { return stretchers[i]; }

private:
    void applySettings();
    void fillWindow();
    size_t findSegment(double c) const;
    void readSegment(const double* values, double* out, uint32_t n, double x, double s, double limit);
    void readStretched(GrainStretcher& st, const double* values, double* out, uint32_t n, int32_t restart, double x,
                       double s, double e, double q, double limit);

    std::atomic<int32_t> stretchType{0};
    std::atomic<int32_t> interpolation{0};
    std::atomic<float> pitchCents{0.0f};
    std::atomic<int32_t> grainSize{800};
    std::atomic<bool> regrain{false};
    std::atomic<bool> settingsChanged{false};
    int32_t activeStretch = 0;
    int32_t activeInterpolation = 0;
    double length = 0.0;
    std::array<RegionPiece, pieceCount> pieces{};
    std::array<int32_t, pieceCount> pieceModes{};
    size_t piecesInUse = 0;
    std::vector<RegionSegment> segments;  // capacity made once
    std::vector<RegionSegment> pending;   // the region being built
    size_t segmentsInUse = 0;
    size_t building = 0;
    GrainStretcher stretchers[2];
    const RegionSegment* lastSegment = nullptr;
    int32_t lastStretchType = 0;
    float fadeGain = 1.0f;
    float fadeDecay = 1.0f;
    int32_t restartMode = 0;
    std::atomic<double> position{0.0};
    std::atomic<bool> overrun{false};
    std::atomic<double> overrunSpan{0.0}, overrunPosition{0.0};
    // sin² of the window phase for each sample of a grain, made when the grain size changes.
    std::vector<float> window;
};

}  // namespace quorel
