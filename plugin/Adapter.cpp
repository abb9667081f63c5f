#include "plugin/Adapter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "base/PluginLog.h"
#include "core/TickRounding.h"
#include "platform/vdsp/LineAligned.h"

namespace {

// Rings hold three maximum blocks, so that no run wraps. 0 when the size does not fit.
int32_t ringFramesFor(int32_t serverSize, int32_t hostSize) {
    const int64_t needed = 3 * static_cast<int64_t>(std::max(hostSize, serverSize));
    return needed > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(needed);
}

// Room reserved for the queues at creation, so that ordinary MIDI and transport traffic never
// allocates on the audio thread.
constexpr size_t reservedEvents = 512;
// Every host block is queued until run: host blocks of 32 samples under engine blocks of 2048.
constexpr size_t reservedSnapshots = 72;

int32_t clampOffset(int32_t offset, int32_t length) { return std::clamp(offset, 0, std::max(length - 1, 0)); }

template <typename T>
void copyOrSilence(const T* from, T* to, int32_t n) {
    if (n <= 0) return;
    if (from != nullptr)
        std::memcpy(to, from, static_cast<size_t>(n) * sizeof(T));
    else
        std::fill(to, to + n, T(0));
}

// Whether any input channel's n samples may share memory with any output channel's. The spans
// each list covers are compared first; where they meet (a host that allocates its buffers
// interleaved, or one processing in place), each pair of channels is compared while there are
// few, and beyond that the host counts as processing in place, which costs a copy and is never
// wrong.
template <typename T>
bool buffersOverlap(T** inputs, int32_t numIns, T** outputs, int32_t numOuts, int32_t n) {
    if (inputs == nullptr || outputs == nullptr) return false;
    const auto bytes = static_cast<uintptr_t>(n) * sizeof(T);
    auto span = [bytes](T** list, int32_t count, uintptr_t& low, uintptr_t& high) {
        low = UINTPTR_MAX;
        high = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (list[i] == nullptr) continue;
            const auto start = reinterpret_cast<uintptr_t>(list[i]);
            low = std::min(low, start);
            high = std::max(high, start + bytes);
        }
    };
    uintptr_t inLow, inHigh, outLow, outHigh;
    span(inputs, numIns, inLow, inHigh);
    span(outputs, numOuts, outLow, outHigh);
    if (!(inLow < outHigh && outLow < inHigh)) return false;
    constexpr int32_t pairsCompared = 256;
    if (static_cast<int64_t>(numIns) * numOuts > pairsCompared) return true;
    for (int32_t i = 0; i < numIns; ++i) {
        if (inputs[i] == nullptr) continue;
        const auto in = reinterpret_cast<uintptr_t>(inputs[i]);
        for (int32_t o = 0; o < numOuts; ++o) {
            if (outputs[o] == nullptr) continue;
            const auto out = reinterpret_cast<uintptr_t>(outputs[o]);
            if (in < out + bytes && out < in + bytes) return true;
        }
    }
    return false;
}

}  // namespace

template <typename T>
T** Adapter::allocateRings(int32_t channels, int32_t frames) {
    if (channels <= 0 || frames <= 0) return nullptr;
    T** rings = new (std::nothrow) T*[static_cast<size_t>(channels)];
    if (rings == nullptr) return nullptr;
    // Every channel on a cache line: the engine's conversions read and write them with 512-bit
    // loads and stores, which a split line slows by half.
    const size_t stride = quorel::vdsp::lineStride<T>(static_cast<size_t>(frames));
    T* block = quorel::vdsp::newLines<T>(static_cast<size_t>(channels) * stride);
    if (block == nullptr) {
        delete[] rings;
        return nullptr;
    }
    for (int32_t i = 0; i < channels; ++i) rings[i] = block + static_cast<size_t>(i) * stride;
    return rings;
}

template <typename T>
void Adapter::freeRings(T**& rings) {
    if (rings == nullptr) return;
    quorel::vdsp::deleteLines(rings[0]);
    delete[] rings;
    rings = nullptr;
}

template float** Adapter::allocateRings<float>(int32_t, int32_t);
template double** Adapter::allocateRings<double>(int32_t, int32_t);
template void Adapter::freeRings<float>(float**&);
template void Adapter::freeRings<double>(double**&);

Adapter::Adapter(int32_t numIns, int32_t numOuts, int32_t serverSize, int32_t hostSize, bool doublePrecision)
    : m_numIns(numIns), m_numOuts(numOuts), m_serverSize(serverSize), m_hostSize(hostSize), m_double(doublePrecision) {
    m_ringSize = ringFramesFor(serverSize, hostSize);
    if (m_double) {
        m_inRingsDouble = allocateRings<double>(m_numIns, m_ringSize);
        m_outRingsDouble = allocateRings<double>(m_numOuts, m_ringSize);
    } else {
        m_inRings = allocateRings<float>(m_numIns, m_ringSize);
        m_outRings = allocateRings<float>(m_numOuts, m_ringSize);
    }
    allocateBlockPointers();
    m_midiInQueue.reserve(reservedEvents);
    m_midiOutQueue.reserve(reservedEvents);
    m_blockMidiIn.reserve(reservedEvents);
    m_blockMidiOut.reserve(reservedEvents);
    m_transportQueue.reserve(reservedSnapshots);
}

Adapter::Adapter(int32_t numIns, int32_t numOuts, int32_t serverSize, int32_t hostSize, AdapterListener* listener,
                 bool doublePrecision)
    : Adapter(numIns, numOuts, serverSize, hostSize, doublePrecision) {
    m_listener = listener;
    quorel::logInfo() << "Adapter::ctor alloc: " << m_ringSize;
    quorel::logInfo() << "Adapter::ctor i/o: " << m_numIns << "/" << m_numOuts;
}

Adapter::~Adapter() {
    quorel::logInfo() << "Adapter::dtor in";
    freeRings(m_inRings);
    freeRings(m_outRings);
    freeRings(m_inRingsDouble);
    freeRings(m_outRingsDouble);
    delete[] m_pieceLists;
    delete[] m_pieceListsDouble;
    quorel::logInfo() << "Adapter::dtor out";
}

void Adapter::allocateBlockPointers() {
    // Only the precision in use gets its lists; a run of the other precision stops early.
    const int32_t channels = m_numIns + m_numOuts;
    if (channels <= 0) return;
    const auto count = 2 * static_cast<size_t>(channels);
    if (m_double)
        m_pieceListsDouble = new (std::nothrow) double*[count]();
    else
        m_pieceLists = new (std::nothrow) float*[count]();
}

void Adapter::resetServerSize(int32_t serverSize) {
    if (serverSize == m_serverSize) return;
    // The re-blocking divides by the server size: a bad size must not reach it.
    const int32_t needed = serverSize > 0 ? ringFramesFor(serverSize, m_hostSize) : 0;
    if (needed == 0) {
        quorel::logError() << "Adapter::resetServerSize refused server size " << serverSize;
        return;
    }
    // A kept direct block is no output of the restarted re-blocking.
    silenceOutputStart(m_keptFrames);
    m_keptFrames = 0;
    forgetTransport();
    m_serverSize = serverSize;
    m_first = true;
    m_inFill = 0;
    m_outFill = 0;
    m_outDelay = 0;
    m_noLatency = false;
    if (needed <= m_ringSize) return;

    quorel::logInfo() << "Adapter::resetServerSize BAD BAD BAD CASE!";
    if (m_double) {
        freeRings(m_inRingsDouble);
        freeRings(m_outRingsDouble);
        m_inRingsDouble = allocateRings<double>(m_numIns, needed);
        m_outRingsDouble = allocateRings<double>(m_numOuts, needed);
    } else {
        freeRings(m_inRings);
        freeRings(m_outRings);
        m_inRings = allocateRings<float>(m_numIns, needed);
        m_outRings = allocateRings<float>(m_numOuts, needed);
    }
    m_ringSize = needed;
}

void Adapter::keepDirectOutput(float** outputs, int32_t sampleCount) {
    if (m_double) {
        m_keptFrames = 0;
        return;
    }
    keepBlock(outputs, sampleCount, m_outRings);
}

void Adapter::keepDirectOutput(double** outputs, int32_t sampleCount) {
    if (!m_double) {
        m_keptFrames = 0;
        return;
    }
    keepBlock(outputs, sampleCount, m_outRingsDouble);
}

template <typename T>
void Adapter::keepBlock(T** outputs, int32_t n, T** outRings) {
    const int32_t S = m_serverSize;
    if (n <= 0 || n > m_ringSize || (m_numOuts > 0 && outRings == nullptr)) {
        m_keptFrames = 0;
        return;
    }
    // A block shorter than the engine's goes after the end of what was kept before it, so that
    // the kept samples stay the last engine block's worth the host heard.
    const int32_t before = n < S ? std::min(m_keptFrames, S - n) : 0;
    for (int32_t ch = 0; ch < m_numOuts; ++ch) {
        if (before > 0) std::memmove(outRings[ch], outRings[ch] + m_keptFrames - before, static_cast<size_t>(before) * sizeof(T));
        copyOrSilence(outputs != nullptr ? outputs[ch] : nullptr, outRings[ch] + before, n);
    }
    m_keptFrames = before + n;
}

void Adapter::silenceOutputStart(int32_t frames) {
    if (frames <= 0) return;
    for (int32_t ch = 0; ch < m_numOuts; ++ch) {
        if (m_double && m_outRingsDouble != nullptr)
            std::fill(m_outRingsDouble[ch], m_outRingsDouble[ch] + frames, 0.0);
        else if (!m_double && m_outRings != nullptr)
            std::fill(m_outRings[ch], m_outRings[ch] + frames, 0.0f);
    }
}

void Adapter::dropQueuedOutput() {
    silenceOutputStart(std::min(std::max(m_outFill, m_keptFrames), m_ringSize));
    m_midiOutQueue.clear();
}

void Adapter::continueFromDirect(int32_t serverSize) {
    if (serverSize != m_serverSize) resetServerSize(serverSize);
    const int32_t S = m_serverSize;
    if (S <= 0) return;
    m_first = false;
    m_noLatency = false;
    m_inFill = 0;
    m_outFill = S;
    m_outDelay = 0;
    if (m_keptFrames != S) silenceOutputStart(S);
    m_keptFrames = 0;
    m_midiInQueue.clear();
    m_midiOutQueue.clear();
    // The transport goes on from the last direct block; without one it starts anew.
    const bool kept = m_directTransportKept;
    const int32_t keptLength = m_previousHostLength;
    const uint8_t keptPlaying = m_transport.playing;
    forgetTransport();
    if (kept) {
        m_previousHostLength = keptLength;
        m_transport.playing = keptPlaying;
    }
}

void Adapter::run(float** inputs, float** outputs, int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                  const quorel::TransportInfo& transport, std::vector<HostMidiEvent>& midiOut) {
    if (m_double) return;
    runBlocks(inputs, outputs, sampleCount, midiIn, transport, midiOut, m_inRings, m_outRings, m_pieceLists);
}

void Adapter::run(double** inputs, double** outputs, int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
              const quorel::TransportInfo& transport, std::vector<HostMidiEvent>& midiOut) {
    if (!m_double) return;
    runBlocks(inputs, outputs, sampleCount, midiIn, transport, midiOut, m_inRingsDouble, m_outRingsDouble,
              m_pieceListsDouble);
}

template <typename T>
void Adapter::runBlocks(T** inputs, T** outputs, int32_t n, const std::vector<HostMidiEvent>& midiIn,
                        const quorel::TransportInfo& transport, std::vector<HostMidiEvent>& midiOut, T** inRings,
                        T** outRings, T** pieceLists) {
    const int32_t S = m_serverSize;
    if (n <= 0 || S <= 0) return;
    // The rings hold three of the larger of the two block sizes; a longer host block would
    // run past them.
    const bool ringsMissing = (m_numIns > 0 && inRings == nullptr) || (m_numOuts > 0 && outRings == nullptr) ||
                              (m_numIns + m_numOuts > 0 && pieceLists == nullptr);
    if (ringsMissing || n > std::max(m_hostSize, S)) {
        silencePieces(BlockPieces<T>::whole(outputs, n, m_numOuts), n);
        return;
    }
    T** inHead = pieceLists;
    T** inTail = pieceLists + m_numIns;
    T** outHead = pieceLists + 2 * m_numIns;
    T** outTail = outHead + m_numOuts;
    auto hostIn = [&](int32_t ch) -> T* { return inputs != nullptr ? inputs[ch] : nullptr; };
    auto hostOut = [&](int32_t ch) -> T* { return outputs != nullptr ? outputs[ch] : nullptr; };

    // Positions count in two streams. Input: the rings' first sample is 0 and this host block
    // starts at c (what waited before it). Output: this host block's first sample is 0; below n a
    // position is in the host's buffers, from n on at position - n in the rings.
    const int32_t c = m_inFill;
    int32_t d = m_outFill;  // where the next engine block's output goes
    if (m_first) {
        d = m_noLatency ? 0 : S;
        m_first = false;
    }
    int32_t t = c + n;
    const int32_t k = t / S;

    // A host that processes in place hands the same memory for input and output: its input is
    // then taken into the rings before any output is written. Otherwise the engine blocks read
    // the host's input where it is.
    const bool inPlace = buffersOverlap(inputs, m_numIns, outputs, m_numOuts, n);
    if (inPlace)
        for (int32_t ch = 0; ch < m_numIns; ++ch) copyOrSilence(hostIn(ch), inRings[ch] + c, n);

    // 1. Pay out what is ready; what lies beyond this host block moves to the rings' start.
    const int32_t ready = std::min(d, n);
    for (int32_t ch = 0; ch < m_numOuts; ++ch) {
        if (T* out = hostOut(ch)) std::memcpy(out, outRings[ch], static_cast<size_t>(ready) * sizeof(T));
        if (d > n) std::memmove(outRings[ch], outRings[ch] + n, static_cast<size_t>(d - n) * sizeof(T));
    }
    // Where a block reaches the output at position p: the host's buffers, the rings, or both.
    auto placeOutput = [&](int32_t p) {
        const int32_t split = p >= n ? S : std::min(S, n - p);
        for (int32_t ch = 0; ch < m_numOuts; ++ch) {
            T* out = hostOut(ch);
            outHead[ch] = p >= n ? outRings[ch] + (p - n) : (out != nullptr ? out + p : nullptr);
            outTail[ch] = outRings[ch];
        }
        return BlockPieces<T>{outHead, outTail, split, m_numOuts};
    };
    if (d + k * S < n) {
        // Only a start without latency gets here, with a host block that is no multiple of the
        // engine block: the output would run dry. One block of silence restores the latency.
        silencePieces(placeOutput(d), S);
        d += S;
        quorel::logInfo() << "Adapter: host block of " << n << " is no multiple of " << S
                          << ", adding one engine block of latency";
    }

    // 2. Host MIDI, re-timed to the input stream.
    for (HostMidiEvent event : midiIn) {
        event.sampleOffset = clampOffset(event.sampleOffset, n) + c;
        m_midiInQueue.push_back(event);
    }

    // 3. The host block's transport.
    queueTransport(transport, c, n);

    // 4. Every complete engine block: the first may begin with what waited in the rings.
    for (int32_t i = 0; i < k; ++i) {
        const int32_t f = i * S;
        int32_t inSplit = S;
        for (int32_t ch = 0; ch < m_numIns; ++ch) {
            if (inPlace) {
                inHead[ch] = inRings[ch] + f;
            } else if (f < c) {  // only the first block, where input waited
                inHead[ch] = inRings[ch] + f;
                inTail[ch] = hostIn(ch);
                inSplit = c - f;
            } else {
                T* in = hostIn(ch);
                inHead[ch] = in != nullptr ? in + (f - c) : nullptr;
            }
        }
        const BlockPieces<T> inBlock{inHead, inTail, inSplit, m_numIns};
        const BlockPieces<T> outBlock = placeOutput(d);

        m_blockMidiIn.clear();
        size_t taken = 0;
        while (taken < m_midiInQueue.size() && m_midiInQueue[taken].sampleOffset - f < S) {
            HostMidiEvent event = m_midiInQueue[taken++];
            event.sampleOffset = std::max(event.sampleOffset - f, 0);
            m_blockMidiIn.push_back(event);
        }
        m_midiInQueue.erase(m_midiInQueue.begin(), m_midiInQueue.begin() + static_cast<ptrdiff_t>(taken));
        m_blockMidiOut.clear();

        prepareTransport(f, transport);
        m_transport.validate(S, "Adapter", m_transport.sampleRate);

        if (m_listener != nullptr)
            m_listener->duplexCallbackPieces(inBlock, outBlock, S, m_blockMidiIn, m_blockMidiOut, m_transport);
        else
            silencePieces(outBlock, S);

        for (HostMidiEvent event : m_blockMidiOut) {
            event.sampleOffset = clampOffset(event.sampleOffset, S) + d;
            m_midiOutQueue.push_back(event);
        }
        t -= S;
        d += S;
    }

    // 5. What remains of the input waits at the start of the rings.
    if (inPlace) {
        if (k >= 1 && t > 0)
            for (int32_t ch = 0; ch < m_numIns; ++ch)
                std::memmove(inRings[ch], inRings[ch] + k * S, static_cast<size_t>(t) * sizeof(T));
    } else if (k == 0) {
        for (int32_t ch = 0; ch < m_numIns; ++ch) copyOrSilence(hostIn(ch), inRings[ch] + c, n);
    } else if (t > 0) {
        for (int32_t ch = 0; ch < m_numIns; ++ch) {
            const T* in = hostIn(ch);
            copyOrSilence(in != nullptr ? in + (n - t) : nullptr, inRings[ch], t);
        }
    }
    if (k >= 1) {
        const int32_t consumed = k * S;
        for (HostMidiEvent& event : m_midiInQueue) event.sampleOffset -= consumed;
        for (TransportSnapshot& snapshot : m_transportQueue) snapshot.start -= consumed;
    }
    m_inFill = t;

    // 6. Engine MIDI that falls into this host block.
    size_t kept = 0;
    for (size_t i = 0; i < m_midiOutQueue.size(); ++i) {
        HostMidiEvent event = m_midiOutQueue[i];
        if (event.sampleOffset < n) {
            midiOut.push_back(event);
        } else {
            event.sampleOffset -= n;
            m_midiOutQueue[kept++] = event;
        }
    }
    m_midiOutQueue.resize(kept);
    m_outFill = d - n;
}

template void Adapter::runBlocks<float>(float**, float**, int32_t, const std::vector<HostMidiEvent>&,
                                        const quorel::TransportInfo&, std::vector<HostMidiEvent>&, float**, float**,
                                        float**);
template void Adapter::runBlocks<double>(double**, double**, int32_t, const std::vector<HostMidiEvent>&,
                                         const quorel::TransportInfo&, std::vector<HostMidiEvent>&, double**,
                                         double**, double**);

void Adapter::forgetTransport() {
    // Queued positions refer to input that is gone: the next host block starts the transport anew.
    m_transportQueue.clear();
    m_previousHostLength = 0;
    m_transportLead = 0;
    m_transport.playing = 0;
    m_directTransportKept = false;
}

namespace {

// Whether the host block `next` goes on where the block before it (`previous`, `length` samples)
// ended: its musical position is the previous one advanced by that block, within a sample or two
// of the host's ticks (`slack`), or wrapped at the host's loop end; a host without musical
// positions keeps the same one. `expected` is then where the block before ended.
bool continues(const quorel::TransportInfo& previous, int32_t length, const quorel::TransportInfo& next, double slack,
               double& expected) {
    if (!previous.playing || length <= 0) return false;
    const double tolerance = std::max(std::fabs(previous.blockLengthPpq) / length, slack);
    expected = previous.ppqPos + previous.blockLengthPpq;
    if (std::fabs(next.ppqPos - expected) <= tolerance) return true;
    const bool looped = previous.cycleActive && previous.cycleEndPos > previous.cycleStartPos;
    const double wrapped = expected - previous.cycleEndPos + previous.cycleStartPos;
    if (looped && expected >= previous.cycleEndPos - tolerance && std::fabs(next.ppqPos - wrapped) <= tolerance) {
        expected = wrapped;
        return true;
    }
    expected = next.ppqPos;
    return next.ppqPos == previous.ppqPos && next.samplePos == previous.samplePos + length;
}

}  // namespace

bool Adapter::goesOn(quorel::TransportInfo& transport) {
    if (!transport.playing) return false;
    m_hostTicks.see(transport.ppqPos);
    double expected = 0.0;
    if (!continues(m_previousHost, m_previousHostLength, transport, m_hostTicks.slack(), expected)) return false;
    if (!m_hostTicks.coarse()) return true;
    // A host counting in coarse ticks reports positions up to a tick away from the one its
    // transport passes: handed on as they are, a block would go on from the one before by a span
    // a tick too long or too short, which the readers of the transport take for a locate. The
    // engine gets where the block before ended instead, drawn a quarter of the way towards what
    // the host said, so that it follows the host (whose tempo may move inside its blocks) without
    // a step.
    transport.ppqPos = expected + (transport.ppqPos - expected) * 0.25;
    const double bar = transport.quarterNotesPerBar;
    if (bar > 0.0 && transport.ppqPos < transport.barStartPos) {
        if (transport.barStartPos - bar >= 0.0)
            transport.barStartPos -= bar;
        else
            transport.ppqPos = transport.barStartPos;
    } else if (bar > 0.0 && transport.ppqPos > transport.barStartPos + bar) {
        transport.barStartPos += bar;
    }
    return true;
}

void Adapter::takeDirectTransport(quorel::TransportInfo& transport, int32_t sampleCount) {
    const bool playing = transport.playing != 0;
    const bool wasPlaying = m_transport.playing != 0;
    const double reported = transport.ppqPos;
    const bool jumped = playing && !goesOn(transport);
    if (transport.ppqPos != reported) transport.validate(sampleCount, "DorvelVSTPlugin", transport.sampleRate);
    transport.transportChanged = jumped || playing != wasPlaying ? 1 : 0;
    m_previousHost = transport;
    m_previousHostLength = sampleCount;
    m_transport.playing = transport.playing;
    m_directTransportKept = true;
}

void Adapter::queueTransport(const quorel::TransportInfo& transport, int32_t start, int32_t length) {
    TransportSnapshot snapshot;
    snapshot.info = transport;
    snapshot.start = start;
    snapshot.remaining = length;
    snapshot.length = length;
    snapshot.jump = transport.playing && !goesOn(snapshot.info);
    const bool full = m_transportQueue.size() >= m_transportQueue.capacity();
    if (full && !m_transportQueue.empty() && m_transportQueue.back().start + m_transportQueue.back().length == start &&
        m_transportQueue.back().info.playing == transport.playing) {
        // Blocks far shorter than the engine's: rather than grow the queue on the audio thread,
        // the block before stands for this one too, its positions carried on at its own rate.
        TransportSnapshot& last = m_transportQueue.back();
        last.length += length;
        last.remaining += length;
        last.jump = last.jump || snapshot.jump;
    } else {
        m_transportQueue.push_back(snapshot);
    }
    m_previousHost = snapshot.info;
    m_previousHostLength = length;
}

// Every engine block carries the host's transport of one sample: its own first sample pushed on by
// the lead, so that an engine block in which the host starts or jumps begins at the host's new
// position, as a host block does in direct mode. The change flag marks that block and the first
// stopped one.
void Adapter::prepareTransport(int32_t f, const quorel::TransportInfo& current) {
    const int32_t S = m_serverSize;
    const bool wasPlaying = m_transport.playing != 0;
    bool jumped = false;
    // A host that plays on from where it stopped, or elsewhere but the very start, inside this
    // block: the block stays stopped, or shows the stop from its start where the host stopped
    // inside it too, and the next block plays from the host's position at its own first sample.
    // Stop and start so come in pairs, and the engine stays in step with the host.
    const TransportSnapshot* stop = nullptr;
    const TransportSnapshot* stopBefore = nullptr;
    const TransportSnapshot* deferred = nullptr;
    for (TransportSnapshot& snapshot : m_transportQueue) {
        if (snapshot.start >= f + S) break;
        if (wasPlaying && !snapshot.info.playing && snapshot.start >= f && stopBefore == nullptr) stopBefore = &snapshot;
        if (!snapshot.jump) continue;
        const bool stoppedBefore = !wasPlaying || stopBefore != nullptr;
        if (stoppedBefore && snapshot.start > f && snapshot.info.ppqPos != 0.0) {
            stop = stopBefore;
            deferred = &snapshot;
            break;
        }
        m_transportLead = std::max(snapshot.start - f, 0);
        snapshot.jump = false;
        jumped = true;
    }
    const int32_t p = f + m_transportLead;
    const TransportSnapshot* from = stop;
    for (const TransportSnapshot& snapshot : m_transportQueue) {
        if (stop != nullptr || &snapshot == deferred || snapshot.start > p) break;
        from = &snapshot;
    }
    quorel::TransportInfo& info = m_transport;
    if (from == nullptr) {
        // Only a host block that was never queued leaves a block without one.
        info.playing = 0;
        info.tempo = current.tempo;
        if (!(info.sampleRate > 0.0)) info.sampleRate = current.sampleRate;
    } else {
        const quorel::TransportInfo& host = from->info;
        const int32_t into = stop != nullptr ? 0 : p - from->start;
        const double quartersPerSample = from->length > 0 ? host.blockLengthPpq / from->length : 0.0;
        info.sampleRate = host.sampleRate;
        // A stopped transport stands still: only a playing one moves on inside its host block.
        info.samplePos = host.playing ? host.samplePos + into : host.samplePos;
        info.nanoSeconds = host.sampleRate > 0.0 ? host.nanoSeconds + into * 1e9 / host.sampleRate : host.nanoSeconds;
        info.ppqPos = host.playing ? host.ppqPos + into * quartersPerSample : host.ppqPos;
        info.tempo = host.tempo;
        info.timeSigNumerator = host.timeSigNumerator;
        info.timeSigDenominator = host.timeSigDenominator;
        info.quarterNotesPerBar = host.quarterNotesPerBar;
        info.barStartPos = host.barStartPos;
        const double bar = host.quarterNotesPerBar;
        if (bar > 0.0 && info.ppqPos >= info.barStartPos + bar)
            info.barStartPos += std::floor((info.ppqPos - info.barStartPos) / bar) * bar;
        info.cycleActive = host.cycleActive;
        info.cycleStartPos = host.cycleStartPos;
        info.cycleEndPos = host.cycleEndPos;
        info.samplesToNextClock = host.samplesToNextClock;
        info.smpteOffset = host.smpteOffset;
        info.smpteFrameRate = host.smpteFrameRate;
        info.playing = host.playing;
    }
    const bool playing = info.playing != 0;
    info.transportChanged = (playing && jumped) || playing != wasPlaying ? 1 : 0;

    // Host blocks wholly run are never read again: a later block reads at or after its own start.
    size_t kept = 0;
    for (size_t i = 0; i < m_transportQueue.size(); ++i) {
        TransportSnapshot snapshot = m_transportQueue[i];
        snapshot.remaining = std::max(snapshot.start + snapshot.length - (f + S), 0);
        if (snapshot.remaining > 0) m_transportQueue[kept++] = snapshot;
    }
    m_transportQueue.resize(kept);
}
