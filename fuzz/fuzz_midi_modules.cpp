// Arbitrary event lists and parameter values through every MIDI filter and router type: any
// status and data bytes, offsets within the block, any sample on the value inputs (not a
// number, infinities, huge), parameters anywhere in (and beyond) their ranges. No byte may index
// a table out of bounds, no value may convert to an integer it cannot hold.
//
// Input: type selector, then records of 8 bytes: kind (0 event, 1 parameter, 2 sample value,
// 3 next block, 4 discrete value, 5 start), then its bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "fuzz/FuzzSupport.h"
#include "registry/Factory.h"

namespace {

using namespace quorel;

// The types of the MIDI modules; later MIDI modules add theirs here.
const char* const typeIds[] = {
    "com.quorel.MIDIAftertouchFilter", "com.quorel.MIDICCFilter", "com.quorel.MIDIPCFilter",
    "com.quorel.MidiNoteFilter", "com.quorel.MIDIChannelPressureFilter", "com.quorel.MidiChannelFilter",
    "com.quorel.MIDIAftertouchPressureFilter", "com.quorel.MIDICCValueFilter",
    "com.quorel.MIDIChannelPressurePressureFilter", "com.quorel.MIDINoteVelocityFilter",
    "com.quorel.MIDIPitchbendValueFilter", "com.quorel.MIDINoteFilterRange", "com.quorel.MIDISwitcher",
    "com.quorel.MIDISwitcher2", "com.quorel.MIDISwitcher2_32", "com.quorel.MIDISwitcher2_64",
    "com.quorel.MIDISwitcher2_128", "com.quorel.MidiSplitter", "com.quorel.MIDINoteSplitter",
    "com.quorel.MIDICCSplitter", "com.quorel.MIDINoteDynamicFilter", "com.quorel.MIDINoteCloser",
    "com.quorel.discrete.MIDINoteCloser", "com.quorel.MIDINoteLatch", "com.quorel.MIDICCLatch",
    "com.quorel.MIDIMatrix", "com.quorel.MIDIMatrix2_16", "com.quorel.MIDIMatrix2_32",
    "com.quorel.MIDIMatrix2_64", "com.quorel.MIDIMessageFilter", "com.quorel.MIDIMiscSysexFilter",
    "com.quorel.MIDIGate", "com.quorel.MIDIComparisonFilter", "com.quorel.MidiNoteShuffler",
    "com.quorel.MIDIOutputSelector_8", "com.quorel.MIDIOutputSelector_16", "com.quorel.MIDIOutputSelector_32",
    "com.quorel.MIDIOutputSelector_64", "com.quorel.MIDIOutputSelector_128",
    "com.quorel.MIDINoteRemapperMulti", "com.quorel.MIDIAftertouchRemapperMulti", "com.quorel.MIDICCRemapperMulti",
    "com.quorel.MIDIPCRemapperMulti", "com.quorel.MIDIChannelPressureRemapperMulti",
    "com.quorel.MIDIChannelRemapperMulti", "com.quorel.MIDITranspose", "com.quorel.BasicMIDINoteTranspose",
    "com.quorel.MIDICCCreator", "com.quorel.discrete.MIDICCCreator", "com.quorel.MIDICCExtractor",
    "com.quorel.discrete.MIDICCExtractor", "com.quorel.MIDIMessageRemapper",
    "com.quorel.MIDINoteCreator", "com.quorel.MIDINoteCreator2", "com.quorel.discrete.MIDINoteCreator2",
    "com.quorel.MIDIToSync", "com.quorel.Arpeggiator", "com.quorel.Arpeggiator.basic",
    "com.quorel.Arpeggiator.trigger", "com.quorel.MIDIEcho", "com.quorel.MIDIEcho.basic", "com.quorel.MIDIKeySwitch",
    "com.quorel.MIDIVoiceCounter", "com.quorel.discrete.MIDIVoiceCounter", "com.quorel.MIDITimeDelta",
    "com.quorel.discrete.MIDITimeDelta", "com.quorel.MIDIActivity", "com.quorel.discrete.MIDIActivity",
    "com.quorel.MIDIToValue", "com.quorel.Clock", "com.quorel.MIDIMonitor", "com.quorel.MIDIMonitor.Passthrough",
    "com.quorel.MIDIMonitor2", "com.quorel.MIDIMonitor2.Passthrough", "com.quorel.discrete.Monitor",
    "com.quorel.MIDI.ValueDisplay", "com.quorel.MIDI.ValueDisplay.Terminal", "com.quorel.discrete.ValueDisplay",
    "com.quorel.discrete.ValueDisplay.Terminal", "com.quorel.discrete.DiscreteToAudio",
    "com.quorel.discrete.AudioToDiscrete", "com.quorel.discrete.TimeDelta", "com.quorel.discrete.Activity",
    "com.quorel.DiscreteMatrix_8", "com.quorel.DiscreteBasicDelay", "com.quorel.MIDINoteNumberToParam",
    "com.quorel.MIDINoteNumberToParam1", "com.quorel.MIDIPCToParam", "com.quorel.MIDIPCToParam1",
    "com.quorel.MIDINoteVelocityToParams", "com.quorel.MIDINoteVelocityToParams1", "com.quorel.MIDINoteOnToValueList",
    "com.quorel.MIDINoteOnToValueList1", "com.quorel.MIDIMessageCreator", "com.quorel.discrete.MIDIMessageCreator",
    "com.quorel.MIDIMessageExtractor", "com.quorel.discrete.MIDIMessageExtractor", "com.quorel.MIDISysExMessageCreator_8",
    "com.quorel.MIDISysExMessageCreator_32", "com.quorel.MatrixSequencer_4", "com.quorel.MIDIMatrixSequencer_8",
    "com.quorel.VariablesMulti_8", "com.quorel.VariablesMulti2_96",
    "com.quorel.MIDIPitchbendCreator", "com.quorel.discrete.MIDIPitchbendCreator", "com.quorel.MIDIProgramChangeCreator",
    "com.quorel.discrete.MIDIProgramChangeCreator", "com.quorel.MIDIPitchbendExtractor",
    "com.quorel.discrete.MIDIPitchbendExtractor", "com.quorel.MIDIProgramChangeExtractor",
    "com.quorel.discrete.MIDIProgramChangeExtractor",
    "com.quorel.MIDINoteExtractor", "com.quorel.MIDINoteExtractor2", "com.quorel.discrete.MIDINoteExtractor2",
    "com.quorel.MIDICCTypeRemapper",
    "com.quorel.MIDIMessageRemapperToPitchbend", "com.quorel.MIDICCValueRemapper",
    "com.quorel.MIDINoteVelocityRemapper", "com.quorel.MIDINoteOffVelocityRemapper", "com.quorel.MIDICCValueScaler",
    "com.quorel.MIDINoteRemapper", "com.quorel.MIDICCRemapper", "com.quorel.MidiChannelRemapper",
    "com.quorel.MIDIBasicChannelRemapper", "com.quorel.MIDINoteOnToNoteOff", "com.quorel.MIDINoteOffToNoteOn",
    "com.quorel.MidiVelocityScaler", "com.quorel.MIDICCTransposer", "com.quorel.BasicMIDICCTransposer",
    "com.quorel.MIDIAftertouchTransposer", "com.quorel.BasicMIDIAftertouchTransposer", "com.quorel.MIDIPCTransposer",
    "com.quorel.MIDIBasicPCTransposer", "com.quorel.MIDICCCreatorMulti", "com.quorel.discrete.MIDICCCreatorMulti",
    "com.quorel.MIDICCExtractorMulti", "com.quorel.discrete.MIDICCExtractorMulti", "com.quorel.MIDIAftertouchCreator",
    "com.quorel.discrete.MIDIAftertouchCreator", "com.quorel.MIDIChannelPressureCreator",
    "com.quorel.discrete.MIDIChannelPressureCreator", "com.quorel.MIDIAftertouchExtractor",
    "com.quorel.discrete.MIDIAftertouchExtractor", "com.quorel.MIDIChannelPressureExtractor",
    "com.quorel.discrete.MIDIChannelPressureExtractor", "com.quorel.MIDIChannelExtractor",
    "com.quorel.discrete.MIDIChannelExtractor", "com.quorel.MIDIBuffer", "com.quorel.MIDISyncedBuffer",
    "com.quorel.MIDIDelay", "com.quorel.MIDIBasicDelay", "com.quorel.MIDISyncedDelay", "com.quorel.MIDIQuantizer",
    "com.quorel.MIDIQuantizer.basic"};
// Taken from the table itself, so an added id needs no second change. The selector is a single
// byte, so an entry past the 256th would never be picked, and any change of the count also changes
// which type an existing input selects.
constexpr size_t typeCount = sizeof typeIds / sizeof typeIds[0];
// The sample buffer, the module's settings and every offset modulo below share this value. An
// offset taken modulo 64 lies in 0 to 63, so it always falls inside the block.
constexpr uint32_t blockSize = 64;

// The protected port lists of any module.
struct Ports : Dorvel {
    // A derived class may name the protected members it inherits, but only through its own name,
    // hence &Ports:: and not &Dorvel::. The resulting pointers to members have the base class's
    // type, so they apply with .* to any module. No Ports object is ever made.
    static constexpr auto sampleIns = &Ports::sampleInputs;
    static constexpr auto midiIns = &Ports::midiInputs;
    static constexpr auto midiOuts = &Ports::midiOutputs;
    static constexpr auto discreteIns = &Ports::discreteInputs;
};

// Insertion sort in place. The strict comparison keeps events with equal offsets in the order they
// were queued: offsets 5, 2, 5 become 2, 5, 5 with the two fives not exchanged. Empty and
// one-element lists pass through untouched.
void sortByOffset(std::vector<MIDIEvent>& events) {
    for (size_t i = 1; i < events.size(); ++i)
        for (size_t j = i; j > 0 && events[j - 1].sampleOffset > events[j].sampleOffset; --j)
            std::swap(events[j - 1], events[j]);
}

}  // namespace

// Each input builds its own module, so no module state carries over from one input to the next,
// while the instance around it is shared by them all. The records then act in order as a small
// script: they queue events, change parameters or samples, and let blocks run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    DorvelInstance& instance = fuzz::sharedInstance();
    // The pointer owns the module, so each early return below also deletes it.
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, typeIds[data[0] % typeCount], ""));
    if (module == nullptr) return 0;
    module->setContext(&instance);
    DSPInfo settings(44100, static_cast<int32_t>(blockSize), 512, 2, 0, false);
    if (!module->init(&instance, &settings)) return 0;
    // Gathered once, after init. Parameter records index this list, so its pointers have to stay
    // valid until the input ends.
    std::vector<Parameter*> parameters;
    module->collectParameters(parameters);

    Dorvel& m = *module;
    std::vector<double> samples(blockSize, 0.0);
    // All value inputs read the same buffer, so one sample record changes every one of them. The
    // buffer is never resized, which keeps these pointers valid.
    for (const double*& input : m.*Ports::sampleIns) input = samples.data();
    // Records may queue MIDI events with offsets in any order, so the lists are sorted before the
    // module sees them. Outputs are emptied first so that they don't pile up from block to block,
    // and inputs afterwards so that no event is delivered twice. The samples are not reset: a
    // value set in one block lasts into the next.
    auto runBlock = [&] {
        for (auto& list : m.*Ports::midiIns) sortByOffset(list);
        for (auto& list : m.*Ports::midiOuts) list.clear();
        m.process();
        for (auto& list : m.*Ports::midiIns) list.clear();
        for (auto& list : m.*Ports::discreteIns) list.clear();
    };
    int blocks = 0;
    // Only whole records are read. With 20 bytes they start at 1 and 9, and the last 3 bytes are
    // ignored. At most 64 blocks run in this loop, plus the one after it.
    for (size_t at = 1; at + 8 <= size && blocks < 64; at += 8) {
        const uint8_t* r = data + at;
        switch (r[0] % 6) {
            case 0: {  // an event: port, status, data1, data2, extra, offset, detune byte
                auto& inputs = m.*Ports::midiIns;
                // Without a port the modulo below would divide by zero.
                if (inputs.empty()) break;
                MIDIEvent event;
                // Status and data bytes go in unmasked, so a status below 0x80 or data above 127
                // reaches the module too.
                event.status = r[2];
                event.data1 = r[3];
                event.data2 = r[4];
                event.data3 = r[5];
                event.sampleOffset = r[6] % blockSize;
                // Read as signed, in half steps: 0xFF gives -0.5, and the range is -64 to 63.5.
                event.detune = static_cast<float>(static_cast<int8_t>(r[7])) * 0.5f;
                inputs[r[1] % inputs.size()].push_back(event);
                break;
            }
            case 1: {  // a parameter set to a value from the bytes, the module told
                if (parameters.empty()) break;
                // Two bytes, low one first, so that lists longer than 256 can be reached: bytes 5
                // and 1 give 261, which in a list of 10 picks index 1.
                Parameter* p = parameters[(r[1] | r[2] << 8) % parameters.size()];
                int32_t raw = 0;
                // Copied because r + 3 need not be aligned for an int32_t. It uses bytes 3 to 6
                // and leaves byte 7 to choose the form.
                std::memcpy(&raw, r + 3, sizeof raw);
                // An odd byte passes the integer as it is, an even one a double in thousandths:
                // 1500 becomes 1.5. Neither is clamped here.
                if (r[7] & 1)
                    m.setParameterValue(p, raw);
                else
                    m.setParameterValue(p, static_cast<double>(raw) / 1000.0);
                m.fireParameterUpdate(p, true);
                break;
            }
            case 2: {  // a sample value from the remaining bytes, from an offset on
                double value = 0.0;
                // Only seven bytes are left for eight, so r[1] fills the last two, which on a
                // little-endian machine hold the sign and exponent. It also sets the start offset:
                // 0xFF makes a NaN from sample 63 on.
                uint8_t bytes[8] = {r[2], r[3], r[4], r[5], r[6], r[7], r[1], r[1]};
                std::memcpy(&value, bytes, sizeof value);
                // Samples before the offset keep their earlier values, so the signal can step in
                // the middle of a block.
                for (uint32_t k = r[1] % blockSize; k < blockSize; ++k) samples[k] = value;
                break;
            }
            case 3:
                runBlock();
                ++blocks;
                break;
            case 4: {  // a discrete value: port, offset, value byte
                auto& inputs = m.*Ports::discreteIns;
                if (inputs.empty()) break;
                // The signed byte counts quarters: 0xFE gives -0.5, and the range is -32 to 31.75.
                inputs[r[1] % inputs.size()].push_back(
                    DiscreteEvent::makeValue(r[2] % blockSize, static_cast<double>(static_cast<int8_t>(r[3])) / 4.0));
                break;
            }
            default:
                // Reached only by remainder 5. A start can come at any point, repeatedly, or not
                // at all before the first block.
                m.start();
                break;
        }
    }
    // Delivers what was queued after the last block record, and gives even an input of one byte a
    // block to process.
    runBlock();
    return 0;
}
