// The step sequencer's saved state from outside: arbitrary attribute texts through postLoad (a
// first byte of 0), arbitrary bytes as a ".dmsd" sequence file (any other first byte). Whatever
// comes in, the channel assignment stays inside the bank, the playlist and its bounds stay
// usable, and the blocks played afterwards in both modes send only note events in range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/Parameter.h"
#include "fuzz/FuzzSupport.h"
#include "modules/midi/MIDIStepSequencer.h"

namespace {

using namespace quorel;

constexpr const char* attributeNames[] = {
    "sequences",          "sequencesCompressed", "sequencesCompressedSize", "sequencesSum",
    "seqsPlaying",        "seqsPlayingSum",      "playListStartEvent",      "playListEndEvent",
    "playListSize",       "defaultBPM",          "defaultNumSteps",         "playList"};

void check(MIDIStepSequencer& m) {
    for (int32_t c = 0; c < MIDIStepSequencer::channelCount; ++c)
        if (m.sequenceOfChannel(c) < 0 || m.sequenceOfChannel(c) >= MIDIStepSequencer::sequenceCount) std::abort();
    const uint32_t size = m.playListSize();
    if (size < 1 || size > MIDIStepSequencer::maxPlayListSize) std::abort();
    if (m.getPlayListStartEvent() >= size || m.getPlayListEndEvent() >= size) std::abort();
    for (bool listMode : {false, true}) {
        m.setParameterValue(m.getParameter(MIDIStepSequencer::idPlaylistMode), listMode);
        m.parameterChanged(MIDIStepSequencer::idPlaylistMode, m.getParameter(MIDIStepSequencer::idPlaylistMode));
        m.setPlaying(true);
        for (int block = 0; block < 40; ++block) {
            m.broadcastSyncInfo();
            for (const MIDIEvent& e : m.blockEvents())
                if ((e.status & 0xF0) != 0x90 || e.data1 > 127 || e.data2 > 127 || e.sampleOffset < 0 ||
                    e.sampleOffset >= 64)
                    std::abort();
        }
        m.setPlaying(false);
        m.broadcastSyncInfo();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    DorvelInstance& instance = fuzz::sharedInstance();
    auto m = std::make_unique<MIDIStepSequencer>();
    if (!m->init(&instance, instance.getDSPInfo())) return 0;
    if (data[0] == 0) {
        // The texts of the attributes in their order, each ended by a NUL.
        const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
        size_t from = 0;
        for (const char* name : attributeNames) {
            if (from > text.size()) break;
            const size_t end = std::min(text.find('\0', from), text.size());
            m->setAttribute(name, text.substr(from, end - from));
            from = end + 1;
        }
        m->postLoad();
    } else {
        m->loadSequenceBytes(data + 1, size - 1);
    }
    check(*m);
    return 0;
}
