#pragma once
// The plug-in shell's host block adapter: host input waits in ring buffers until a whole engine
// block (the server size) is there, and engine output beyond the host block waits in rings of
// the same shape. An engine block reads and writes the host's own buffers where it lies in them
// (in two pieces where it spans what waited and the host block), so only what waits is copied.
// Each ring set is one zero-filled block of channels x m_ringSize samples with one pointer per
// channel into it, each channel starting on a cache line; a set is null when it has no channel
// or its allocation failed, and must then not be used.
//
// Threads: run() on the host's audio thread only; construction, resetServerSize and destruction
// on the main thread while the host does not process.

#include <cstdint>
#include <vector>

#include "core/TickRounding.h"
#include "core/TransportInfo.h"
#include "plugin/AdapterListener.h"
#include "plugin/HostMidiEvent.h"

class Adapter {
public:
    // The host's transport of one host block, with where that block sits in the input rings.
    struct TransportSnapshot {
        quorel::TransportInfo info;
        int32_t start = 0;      // position of the host block's first sample in the input rings
        int32_t remaining = 0;  // samples of that host block not yet run
        int32_t length = 0;     // samples of that host block
        // The host starts playing here, or its position does not go on from the block before:
        // the engine block holding this block's first sample begins at its position.
        bool jump = false;
    };

    // Allocates the rings of the precision in use, 3 x max(serverSize, hostSize) frames each.
    // Without a listener every engine block comes out silent.
    Adapter(int32_t numIns, int32_t numOuts, int32_t serverSize, int32_t hostSize, bool doublePrecision);
    Adapter(int32_t numIns, int32_t numOuts, int32_t serverSize, int32_t hostSize, AdapterListener* listener,
            bool doublePrecision);
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // A new engine block size: re-blocking starts again from empty, and the rings of the
    // precision in use grow when the new size needs more than m_ringSize frames. Main thread,
    // while the host does not process. A size of 0 or less is refused with an error line.
    void resetServerSize(int32_t serverSize);

    // One host block of sampleCount samples: collects it, runs every complete engine block
    // through the listener and pays sampleCount samples out (one engine block later). The
    // precision must be the adapter's: a run of the other precision writes nothing.
    void run(float** inputs, float** outputs, int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
             const quorel::TransportInfo& transport, std::vector<HostMidiEvent>& midiOut);
    void run(double** inputs, double** outputs, int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
             const quorel::TransportInfo& transport, std::vector<HostMidiEvent>& midiOut);

    bool isDouble() const { return m_double; }

    // While the plug-in runs directly on the host's buffers: keeps the last engine block's worth
    // of samples the host heard (the host block just written, after the end of the block before
    // where it is shorter) at the start of the output rings, so that a later continueFromDirect
    // can pay it out again. A block of the other precision keeps nothing. Audio thread.
    void keepDirectOutput(float** outputs, int32_t sampleCount);
    void keepDirectOutput(double** outputs, int32_t sampleCount);
    // The transport of the host block about to run directly: its change flag is set from what
    // the transport did since the block before (a start, a stop, a position that does not go
    // on), as under re-blocking, whatever the host flagged; it is kept so that re-blocking after
    // direct mode goes on from it instead of starting it anew. Audio thread.
    void takeDirectTransport(quorel::TransportInfo& transport, int32_t sampleCount);
    // Direct mode ends: re-blocking starts at serverSize with one engine block of latency whose
    // first block is the last kept engine block's worth (silence when none was kept), so the host hears
    // every engine block once, one engine block later from now on. Audio thread; no allocation
    // unless the server size changes.
    void continueFromDirect(int32_t serverSize);

    // The patch that made the output waiting in the rings is gone (a load replaced it): that
    // output and its MIDI, and a kept direct block, become silence; the stream's timing and the
    // latency stay. Main thread, while no process call runs.
    void dropQueuedOutput();

    template <typename T>
    static T** allocateRings(int32_t channels, int32_t frames);
    template <typename T>
    static void freeRings(T**& rings);

    float** m_inRings = nullptr;
    float** m_outRings = nullptr;
    // The pointer lists of an engine block's pieces: input heads and tails, then output heads and tails.
    float** m_pieceLists = nullptr;
    double** m_inRingsDouble = nullptr;
    double** m_outRingsDouble = nullptr;
    double** m_pieceListsDouble = nullptr;
    std::vector<HostMidiEvent> m_midiInQueue;   // offsets from the start of the input rings
    std::vector<HostMidiEvent> m_midiOutQueue;  // offsets from the start of the output rings
    std::vector<HostMidiEvent> m_blockMidiIn;   // offsets within the engine block being run
    std::vector<HostMidiEvent> m_blockMidiOut;
    std::vector<TransportSnapshot> m_transportQueue;
    quorel::TransportInfo m_transport;  // handed to the engine with each engine block
    // The host block before the newest queued one, to tell a jump from a continuation.
    quorel::TransportInfo m_previousHost;
    int32_t m_previousHostLength = 0;  // 0: none since creation or the last restart
    quorel::HostTickGrid m_hostTicks;  // the host's resolution, from the positions it reported
    // Samples the engine's transport runs ahead of the host's since the last start or jump: that
    // engine block began at the host's position of a sample that lay this far into it.
    int32_t m_transportLead = 0;
    bool m_directTransportKept = false;  // direct blocks have kept their transport since the last restart
    int32_t m_numIns = 0;
    int32_t m_numOuts = 0;
    int32_t m_serverSize = 0;  // engine block size, samples
    int32_t m_hostSize = 0;    // host maximum block size, samples
    bool m_first = true;       // the next run starts re-blocking afresh
    int32_t m_inFill = 0;      // samples waiting at the start of the input rings
    int32_t m_outFill = 0;     // samples ready at the start of the output rings
    int32_t m_outDelay = 0;
    bool m_noLatency = false;  // the next first run starts without the one-block output delay
    AdapterListener* m_listener = nullptr;  // not owned
    int32_t m_ringSize = 0;    // frames per channel of every ring
    bool m_double = false;     // the rings in use hold doubles
    int32_t m_keptFrames = 0;  // samples of the last direct block at the start of the output rings

private:
    template <typename T>
    void runBlocks(T** inputs, T** outputs, int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                   const quorel::TransportInfo& transport, std::vector<HostMidiEvent>& midiOut, T** inRings,
                   T** outRings, T** pieceLists);
    template <typename T>
    void keepBlock(T** outputs, int32_t sampleCount, T** outRings);
    // Zeroes the first frames of every output ring of the precision in use.
    void silenceOutputStart(int32_t frames);
    void queueTransport(const quorel::TransportInfo& transport, int32_t start, int32_t length);
    // Whether a playing host block goes on from the block before, within the host's resolution;
    // from a host counting in coarse ticks its position then becomes the one the engine follows.
    bool goesOn(quorel::TransportInfo& transport);
    void prepareTransport(int32_t blockStart, const quorel::TransportInfo& current);
    void forgetTransport();
    void allocateBlockPointers();
};
