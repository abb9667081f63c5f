/*
 * Loads a VST2 plug-in from a shared object, drives it block by block and records what it asks of
 * its host. load() must succeed before other calls reach a plug-in, and resume() is meant to come
 * before the process calls. A process call applies due transport cues, delivers queued MIDI,
 * renders, and then moves the transport on; callbacks made meanwhile arrive in answer(), which
 * reads that same transport. State travels as a chunk that holds a compressed layout text.
 * planBlocks() prepares block lengths and matching cues for a test to play.
 */
#include "tools/testhost/TestHost.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quorel {

namespace {

using PluginMain = AEffect* (*)(audioMasterCallback);

// The plug-in calls back from inside its entry point, before the host can set effect->user.
thread_local TestHost* constructingHost = nullptr;

constexpr uint32_t chunkMagic = 0x446F7243;  // "DorC" as a 32-bit word in the writer's order

// Cuts the text to fit and ends it with a zero: a capacity of 8 takes at most 7 characters. The
// capacity must be at least 1, because 0 - 1 would wrap to a huge size.
void copyText(char* target, size_t capacity, const std::string& text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

}  // namespace

template <typename T>
void ChannelBuffers<T>::Free::operator()(T* p) const {
    // The block comes from std::aligned_alloc, so it has to go back through std::free and not
    // through delete.
    std::free(p);
}

// Replaces the old block, so earlier samples are gone and channel pointers taken before the call
// are dead. With 100 float frames a channel needs 400 bytes, which rounds up to a stride of 448;
// two channels take 896.
template <typename T>
void ChannelBuffers<T>::resize(int32_t channels, int32_t frames) {
    // Each channel starts on a 64-byte boundary, as a host's own buffers would.
    const size_t stride = (static_cast<size_t>(std::max(frames, 1)) * sizeof(T) + 63) / 64 * 64;
    // Counting at least one channel and one frame keeps the size above zero, and the rounded
    // stride keeps it a multiple of 64, as aligned_alloc expects.
    const size_t bytes = stride * static_cast<size_t>(std::max(channels, 1));
    block.reset(static_cast<T*>(std::aligned_alloc(64, bytes)));
    std::memset(block.get(), 0, bytes);
    table.assign(static_cast<size_t>(channels), nullptr);
    for (int32_t c = 0; c < channels; ++c)
        table[static_cast<size_t>(c)] =
            reinterpret_cast<T*>(reinterpret_cast<char*>(block.get()) + stride * static_cast<size_t>(c));
    length = frames;
}

template <typename T>
void ChannelBuffers<T>::clear() {
    // Silences the frames asked for in resize(); the padding behind them is not touched.
    for (T* channel : table) std::fill(channel, channel + length, T(0));
}

// The member bodies live in this source file, so other files can link against just these two
// instantiations.
template class ChannelBuffers<float>;
template class ChannelBuffers<double>;

// The one C function handed to plug-ins. It finds its TestHost through effect->user, or through
// constructingHost while the entry point is still running and user is not set.
VstIntPtr testHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    TestHost* host = (effect != nullptr && effect->user != nullptr) ? static_cast<TestHost*>(effect->user)
                                                                    : constructingHost;
    // With no host to be found, the version question still gets a usable answer, since plug-ins
    // commonly give up on a 0 there.
    if (host == nullptr) return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->answer(effect, opcode, index, value, ptr, opt);
}

TestHost::TestHost() {
    hostCapabilities = {{"sendVstEvents", 1},    {"sendVstMidiEvent", 1},    {"sendVstTimeInfo", 1},
                        {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"supplyIdle", 1},
                        {"startStopProcess", 1}, {"sizeWindow", 1}};
    midiRecords.reserve(1024);
    // With the bridge forced, a live level gives the plug-in's process two block periods of wall
    // time per block, which an unpaced host on a loaded machine cannot promise: it renders offline.
    if (const char* bridge = std::getenv("DORVEL_BRIDGE"); bridge != nullptr && std::string(bridge) == "1")
        processLevel = kVstProcessLevelOffline;
}

// Closes the plug-in and its library, so an instance still loaded gets its effClose.
TestHost::~TestHost() { unload(); }

// Drops a plug-in loaded earlier, then loads the new one. On failure it returns false with the
// reason in error and leaves no library open.
bool TestHost::load(const std::string& path, std::string& error) {
    unload();
    // RTLD_NOW makes a missing symbol fail here with a message instead of at some later call;
    // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded after it.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown reason");
        return false;
    }
    auto entry = reinterpret_cast<PluginMain>(dlsym(library, "VSTPluginMain"));
    // Older VST2 plug-ins export their entry point as main.
    if (entry == nullptr) entry = reinterpret_cast<PluginMain>(dlsym(library, "main"));
    if (entry == nullptr) {
        error = path + " exports no VSTPluginMain";
        unload();
        return false;
    }
    constructingHost = this;
    AEffect* made = entry(&testHostCallback);
    constructingHost = nullptr;
    if (made == nullptr) {
        error = path + " made no effect";
        unload();
        return false;
    }
    if (made->magic != kEffectMagic) {
        error = path + " returned a record without the effect magic";
        // plugin is still null on these error paths, so unload() closes the library without
        // sending effClose to a record that failed the check.
        unload();
        return false;
    }
    plugin = made;
    // This must come before effOpen, because callbacks made during that call find the host through
    // user.
    plugin->user = this;
    position = 0;
    nextCue = 0;
    dispatch(effOpen);
    return true;
}

// The order matters: a running plug-in is stopped first, effClose lets it free itself, and the
// library goes last because the dispatcher's code is inside it. Calling it again does nothing, as
// both pointers are null by then.
void TestHost::unload() {
    if (plugin != nullptr) {
        if (isResumed) suspend();
        dispatch(effClose);
        plugin = nullptr;
    }
    if (library != nullptr) {
        dlclose(library);
        library = nullptr;
    }
}

// Without a plug-in this answers 0, which the callers here read as a refusal or an empty result.
VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (plugin == nullptr) return 0;
    return plugin->dispatcher(plugin, opcode, index, value, ptr, opt);
}

// Answers a callback and logs it for the tests to read. It can run inside the plug-in's entry
// point, when plugin is still null.
VstIntPtr TestHost::answer(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case audioMasterVersion:
        return hostVersion;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        automation.push_back({opcode, index, opt});
        return 1;
    case audioMasterIdle:
        ++idleRequests;
        return 1;
    case audioMasterCurrentId:
        return plugin != nullptr ? plugin->uniqueID : 0;
    case audioMasterWantMidi:
    case audioMasterNeedIdle:
        return 1;
    case audioMasterUpdateDisplay:
        // The tick is stored with the request so that updateDisplayCallsInOneTick() can group them
        // later.
        updateDisplayTicks.push_back(tick);
        return 1;
    case audioMasterGetTime:
        ++timeInfoRequests;
        // A host without time info hands back a null pointer; the request has been counted all the
        // same.
        if (!transport.provided) return 0;
        fillTimeInfo();
        // The plug-in gets the address of a member, which the next request overwrites.
        return reinterpret_cast<VstIntPtr>(&timeInfo);
    case audioMasterProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        if (events == nullptr) return 0;
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = events->list()[i];
            if (event == nullptr || event->type != kVstMidiType) continue;
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            midiFromPlugin.push_back({static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                                      static_cast<uint8_t>(midi->midiData[2]), midi->deltaFrames});
        }
        return 1;
    }
    case audioMasterIOChanged:
        ++ioChangedRequests;
        latencyAtIOChanged.push_back(latency());
        return 1;
    case audioMasterSizeWindow:
        // The plug-in passes the new width as index and the new height as value.
        ++sizeWindowRequests;
        sizeWindowSizes.push_back({index, static_cast<int32_t>(value)});
        if (onSizeWindow) onSizeWindow(index, static_cast<int32_t>(value));
        return 1;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize:
        return maxBlockSize;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
        return 0;
    case audioMasterGetCurrentProcessLevel:
        return processLevel;
    case audioMasterGetAutomationState:
        return 1;  // off
    case audioMasterGetVendorString:
        if (ptr == nullptr) return 0;
        copyText(static_cast<char*>(ptr), kVstMaxVendorStrLen, vendorString);
        return 1;
    case audioMasterGetProductString:
        if (ptr == nullptr) return 0;
        copyText(static_cast<char*>(ptr), kVstMaxProductStrLen, productString);
        return 1;
    case audioMasterGetVendorVersion:
        return vendorVersion;
    case audioMasterCanDo: {
        if (ptr == nullptr) return 0;
        const auto found = hostCapabilities.find(static_cast<const char*>(ptr));
        // A capability that is not in the map gets 0, the VST answer for "don't know".
        return found == hostCapabilities.end() ? 0 : found->second;
    }
    case audioMasterGetLanguage:
        return 1;  // English
    default:
        unknownOpcodes.push_back(opcode);
        return 0;
    }
}

// Finds the longest run of equal neighbours, so it relies on ticks being logged in order: 3, 3, 5,
// 5, 5, 9 gives 3. An empty log gives 0.
int32_t TestHost::updateDisplayCallsInOneTick() const {
    int32_t most = 0;
    for (size_t i = 0; i < updateDisplayTicks.size();) {
        size_t j = i;
        while (j < updateDisplayTicks.size() && updateDisplayTicks[j] == updateDisplayTicks[i]) ++j;
        most = std::max(most, static_cast<int32_t>(j - i));
        i = j;
    }
    return most;
}

// Rate, block size and precision are set while the plug-in is still off, since VST2 plug-ins
// prepare their buffers when effMainsChanged switches them on. effStartProcess follows that.
void TestHost::resume(bool doublePrecision) {
    if (plugin == nullptr) return;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlockSize);
    dispatch(effSetProcessPrecision, 0, doublePrecision ? kVstProcessPrecision64 : kVstProcessPrecision32);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    isResumed = true;
}

// Mirrors resume(): processing stops before the plug-in is switched off.
void TestHost::suspend() {
    if (plugin == nullptr) return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    isResumed = false;
}

bool TestHost::setSpeakerArrangement(int32_t inputs, int32_t outputs) {
    // The record holds as many speakers as channels, however many that are.
    auto record = [](int32_t channels) {
        // The record is at least the full struct, so a plug-in may read the declared speakers even
        // for one channel; higher channel counts make it longer.
        const size_t bytes = std::max(sizeof(VstSpeakerArrangement),
                                      offsetof(VstSpeakerArrangement, speakers) +
                                          sizeof(VstSpeakerProperties) * static_cast<size_t>(std::max(channels, 0)));
        std::vector<uint8_t> storage(bytes, 0);
        auto* arrangement = reinterpret_cast<VstSpeakerArrangement*>(storage.data());
        arrangement->type = channels == 1 ? kSpeakerArrMono : channels == 2 ? kSpeakerArrStereo : kSpeakerArrUserDefined;
        arrangement->numChannels = channels;
        return storage;
    };
    std::vector<uint8_t> in = record(inputs);
    std::vector<uint8_t> out = record(outputs);
    // The input record travels as an integer in value and the output record in ptr. Both vectors
    // live until the plug-in has answered.
    return dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in.data()), out.data()) != 0;
}

// Builds the reply afresh from the transport, so nothing carries over from an earlier request.
void TestHost::fillTimeInfo() {
    timeInfo = VstTimeInfo{};
    timeInfo.samplePos = transport.samplePos;
    timeInfo.sampleRate = sampleRate;
    timeInfo.ppqPos = transport.ppqPos;
    // Rounds the reported position to whole ticks. At 960 ticks, 1.2349 quarters is 1185.504
    // ticks: cut reports 1185 / 960 = 1.234375 and nearest 1186 / 960, about 1.2354. The transport
    // keeps the exact value, so the rounding does not add up over blocks.
    const double ticks = ticksPerQuarter > 0 ? ticksPerQuarter : 1920.0;
    if (positionTicks == PositionTicks::cut) timeInfo.ppqPos = std::floor(transport.ppqPos * ticks) / ticks;
    if (positionTicks == PositionTicks::nearest) timeInfo.ppqPos = std::round(transport.ppqPos * ticks) / ticks;
    timeInfo.tempo = transport.tempo;
    timeInfo.barStartPos = transport.barStartPos;
    timeInfo.cycleStartPos = transport.cycleStartPos;
    timeInfo.cycleEndPos = transport.cycleEndPos;
    timeInfo.timeSigNumerator = transport.timeSigNumerator;
    timeInfo.timeSigDenominator = transport.timeSigDenominator;
    timeInfo.flags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    if (transport.playing) timeInfo.flags |= kVstTransportPlaying;
    if (transport.recording) timeInfo.flags |= kVstTransportRecording;
    if (transport.cycleActive) timeInfo.flags |= kVstTransportCycleActive | kVstCyclePosValid;
    // cueApplied lasts until afterBlock(), so the flag marks the one block that starts with the
    // new state.
    if ((flagsTransportChanges && cueApplied) || flagsEveryBlock) timeInfo.flags |= kVstTransportChanged;
}

void TestHost::beforeBlock(int32_t frames) {
    // Cues must be sorted by atSample. When several are due the last one wins, and a cue that
    // falls inside a block takes effect at the start of the next one.
    while (nextCue < transportCues.size() && transportCues[nextCue].atSample <= position) {
        transport = transportCues[nextCue].state;
        ++nextCue;
        cueApplied = true;
    }
    if (pendingMidi.empty()) return;
    // The events go over in one VstEvents record whose pointer table holds them all.
    midiRecords.assign(pendingMidi.size(), VstMidiEvent{});
    // VstEvents itself declares two pointers, so the storage is not made smaller than that.
    // midiRecords gets its final size before the loop takes addresses into it.
    eventsBlock.assign(offsetof(VstEvents, events) + sizeof(VstEvent*) * std::max<size_t>(pendingMidi.size(), 2), 0);
    auto* events = reinterpret_cast<VstEvents*>(eventsBlock.data());
    events->numEvents = static_cast<VstInt32>(pendingMidi.size());
    for (size_t i = 0; i < pendingMidi.size(); ++i) {
        VstMidiEvent& record = midiRecords[i];
        record.type = kVstMidiType;
        record.byteSize = kVstMidiEventByteSize;
        // Offsets are forced into the block: with 512 frames, 600 becomes 511 and -5 becomes 0.
        record.deltaFrames = std::clamp(pendingMidi[i].deltaFrames, 0, std::max(frames - 1, 0));
        record.midiData[0] = static_cast<char>(pendingMidi[i].status);
        record.midiData[1] = static_cast<char>(pendingMidi[i].data1);
        record.midiData[2] = static_cast<char>(pendingMidi[i].data2);
        events->list()[i] = reinterpret_cast<VstEvent*>(&record);
    }
    dispatch(effProcessEvents, 0, 0, events);
    pendingMidi.clear();
}

// Moves the clock on after rendering, so callbacks made during the block saw its start position.
// position counts rendered frames and ignores jumps, which is why cues are timed against it.
void TestHost::afterBlock(int32_t frames) {
    if (idleEveryBlock) {
        dispatch(effIdle);
        dispatch(effEditIdle);
    }
    position += frames;
    cueApplied = false;
    if (transport.playing || !stoppedStandsStill) transport.samplePos += frames;
    if (!transport.playing) return;
    const double seconds = static_cast<double>(frames) / sampleRate;
    // The tempo changes linearly over the block, so the distance uses the mean of start and end
    // tempo. One second from 120 with a ramp of 60 per second ends at 180 and covers 150 / 60 =
    // 2.5 quarters.
    const double rampedTempo = transport.tempo + transport.tempoRamp * seconds;
    transport.ppqPos += seconds * (transport.tempo + rampedTempo) / 2.0 / 60.0;
    if (rampedTempo > 0.0) transport.tempo = rampedTempo;
    // The overshoot is carried into the cycle: with a cycle from 4 to 8, a position of 8.25
    // becomes 4.25.
    if (transport.cycleActive && transport.cycleEndPos > transport.cycleStartPos &&
        transport.ppqPos >= transport.cycleEndPos)
        transport.ppqPos = transport.ppqPos - transport.cycleEndPos + transport.cycleStartPos;
    // 6/8 makes 4 * 6 / 8 = 3 quarters a bar, so position 7.5 lies in the bar that starts at 6.
    // Bars are counted from quarter 0 with the current signature.
    const double quartersPerBar =
        transport.timeSigDenominator > 0 ? 4.0 * transport.timeSigNumerator / transport.timeSigDenominator : 4.0;
    if (quartersPerBar > 0.0) transport.barStartPos = std::floor(transport.ppqPos / quartersPerBar) * quartersPerBar;
}

void TestHost::processFloat(float** inputs, float** outputs, int32_t frames) {
    if (plugin == nullptr) return;
    beforeBlock(frames);
    plugin->processReplacing(plugin, inputs, outputs, frames);
    afterBlock(frames);
}

void TestHost::processDouble(double** inputs, double** outputs, int32_t frames) {
    if (plugin == nullptr) return;
    beforeBlock(frames);
    plugin->processDoubleReplacing(plugin, inputs, outputs, frames);
    afterBlock(frames);
}

// Uses the older process entry, which adds to the outputs, so what they hold beforehand stays in
// the result. If the plug-in lacks it, the call returns before the transport moves or MIDI is
// sent.
void TestHost::processAccumulating(float** inputs, float** outputs, int32_t frames) {
    if (plugin == nullptr || plugin->process == nullptr) return;
    beforeBlock(frames);
    plugin->process(plugin, inputs, outputs, frames);
    afterBlock(frames);
}

// The plug-in owns the memory it points to, so the bytes are copied out before another call can
// change them.
std::vector<uint8_t> TestHost::getChunk() {
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool TestHost::setChunk(const std::vector<uint8_t>& chunk) {
    // The plug-in only reads the chunk during the call; a copy keeps the caller's const.
    std::vector<uint8_t> copy = chunk;
    return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.empty() ? nullptr : copy.data()) != 0;
}

// Chunk format: 4 bytes magic, 4 bytes length of the plain text, then the zlib stream. Both words
// are in the machine's own byte order, which unwrapLayout() expects too.
bool TestHost::wrapLayout(const std::string& layoutText, std::vector<uint8_t>& chunk) {
    uLongf bound = compressBound(static_cast<uLong>(layoutText.size()));
    chunk.assign(8 + bound, 0);
    if (compress(chunk.data() + 8, &bound, reinterpret_cast<const Bytef*>(layoutText.data()),
                 static_cast<uLong>(layoutText.size())) != Z_OK) {
        chunk.clear();
        return false;
    }
    const uint32_t magic = chunkMagic;
    const int32_t size = static_cast<int32_t>(layoutText.size());
    std::memcpy(chunk.data(), &magic, 4);
    std::memcpy(chunk.data() + 4, &size, 4);
    // compress() has replaced the upper bound with the real stream length, so the unused tail is
    // cut off here.
    chunk.resize(8 + bound);
    return true;
}

// Reverses wrapLayout(). A short chunk, a wrong magic, a length of zero or less, or a stream that
// does not unpack into the stated length gives an empty string.
std::string TestHost::unwrapLayout(const std::vector<uint8_t>& chunk) {
    if (chunk.size() <= 8) return {};
    uint32_t magic = 0;
    int32_t size = 0;
    std::memcpy(&magic, chunk.data(), 4);
    std::memcpy(&size, chunk.data() + 4, 4);
    if (magic != chunkMagic || size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    uLongf length = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &length, chunk.data() + 8,
                   static_cast<uLong>(chunk.size() - 8)) != Z_OK)
        return {};
    text.resize(length);
    return text;
}

// The file is created or emptied even when there is no layout to write; the result is then false.
bool TestHost::writeStateLayout(const std::string& path) {
    const std::string layout = unwrapLayout(getChunk());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << layout;
    return !layout.empty() && static_cast<bool>(out);
}

// Makes a layout with a single duplex plug-in device whose channels are linked straight back to
// themselves, channel 0 to 0, 1 to 1 and so on.
std::string TestHost::passThroughLayout(int32_t channels) {
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
         << "\t<DorvelGroup id=\"G_testhost\" displayName=\"Pass-through\">\n"
         << "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n";
    for (int32_t c = 0; c < channels; ++c)
        text << "\t\t<Link producerId=\"D_testhost\" producerChannel=\"" << c
             << "\" listenerId=\"D_testhost\" listenerChannel=\"" << c << "\"/>\n";
    text << "\t</DorvelGroup>\n</BoardLayout>\n";
    return text.str();
}

bool TestHost::setLayoutText(const std::string& layoutText, std::string& error) {
    std::vector<uint8_t> chunk;
    if (layoutText.empty() || !wrapLayout(layoutText, chunk)) {
        error = "cannot wrap the layout";
        return false;
    }
    if (!setChunk(chunk)) {
        error = "the plug-in refused the layout";
        return false;
    }
    return true;
}

bool TestHost::setLayoutFile(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read layout " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!setLayoutText(text, error)) {
        error += ": " + path;
        return false;
    }
    return true;
}

std::string TestHost::effectName() {
    char text[256] = {};
    dispatch(effGetEffectName, 0, 0, text);
    text[sizeof(text) - 1] = '\0';
    return text;
}

std::string TestHost::vendorOfPlugin() {
    char text[256] = {};
    dispatch(effGetVendorString, 0, 0, text);
    text[sizeof(text) - 1] = '\0';
    return text;
}

std::string TestHost::productOfPlugin() {
    char text[256] = {};
    dispatch(effGetProductString, 0, 0, text);
    text[sizeof(text) - 1] = '\0';
    return text;
}

std::string TestHost::parameterName(int32_t index) {
    // Hosts hand over short buffers; a larger one with a guard shows an overlong write.
    char text[256] = {};
    dispatch(effGetParamName, index, 0, text);
    text[sizeof(text) - 1] = '\0';
    return text;
}

// effCanDo takes a pointer to non-const, so it gets a copy. The plug-in's raw answer is returned:
// 1 for yes, -1 for no, 0 for unknown.
VstIntPtr TestHost::canDo(const std::string& text) {
    std::string copy = text;
    return dispatch(effCanDo, 0, 0, copy.data());
}

bool TestHost::pinProperties(bool input, int32_t index, VstPinProperties& properties) {
    properties = VstPinProperties{};
    return dispatch(input ? effGetInputProperties : effGetOutputProperties, index, 0, &properties) != 0;
}

// Splits total samples into blocks of at most maximum and lists the transport jumps that go with
// them. The first cue starts playback at 0; a total of 0 or less gives that cue and no blocks.
BlockPlan planBlocks(BlockPattern pattern, int32_t maximum, int64_t total, double sampleRate) {
    BlockPlan plan;
    const int32_t m = std::max(maximum, 1);
    auto playingAt = [&](double samplePos) {
        HostTransport state;
        state.playing = true;
        state.samplePos = samplePos;
        state.ppqPos = samplePos / sampleRate * state.tempo / 60.0;
        state.barStartPos = std::floor(state.ppqPos / 4.0) * 4.0;
        return state;
    };
    plan.cues.push_back({0, playingAt(0.0)});
    int64_t at = 0;
    auto add = [&](int64_t length) {
        // Needs at < total, or the upper limit would drop below 1 and break std::clamp. The loop
        // condition and the check in the locate case see to that.
        const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(length, 1, std::min<int64_t>(m, total - at)));
        plan.lengths.push_back(n);
        at += n;
    };
    // A loop of two and a half blocks, so that its ends never fall on a block boundary.
    const int64_t loopLength = std::max<int64_t>(5 * static_cast<int64_t>(m) / 2, 2);
    int64_t loopStart = 0;
    while (at < total) {
        const size_t index = plan.lengths.size();
        switch (pattern) {
        case BlockPattern::fullBlocks:
            add(m);
            break;
        case BlockPattern::oneShorterBlock:
            // The fourth block is three quarters long: with a maximum of 512 it has 384 samples.
            add(index == 3 ? std::max<int64_t>(3 * static_cast<int64_t>(m) / 4, 1) : m);
            break;
        case BlockPattern::locate:
            // With 512 the fourth cycle splits into 170 and 342 samples, and the cue sits between
            // them at 3 * 512 + 170 = 1706. The index is then 5, so this happens once.
            if (index == 3) {
                // The cycle ends at the locate point; the rest of it plays from the new position.
                add(std::max<int64_t>(m / 3, 1));
                plan.cues.push_back({at, playingAt(10.0 * sampleRate)});
                if (at < total) add(m - std::max<int64_t>(m / 3, 1));
            } else {
                add(m);
            }
            break;
        case BlockPattern::loopPoint: {
            const int64_t toLoopEnd = loopStart + loopLength - at;
            // The block is cut at the loop end so that the jump falls between two blocks. With 512
            // the loop is 1280 long and plays as 512, 512, 256, then a cue at 1280 goes back to
            // position 0.
            add(std::min<int64_t>(m, toLoopEnd));
            if (at == loopStart + loopLength) {
                loopStart = at;
                plan.cues.push_back({at, playingAt(0.0)});
            }
            break;
        }
        }
    }
    return plan;
}

// Reads the memory map of the whole process, so a library counts whoever loaded it.
std::string loadedToolkitLine() {
    std::ifstream maps("/proc/self/maps");
    bool gtk3 = false, guiObject = false;
    for (std::string line; std::getline(maps, line);) {
        gtk3 = gtk3 || line.find("/libgtk-3.so") != std::string::npos;
        guiObject = guiObject || line.find("/DorvelGUI.bundle") != std::string::npos;
    }
    return std::string("toolkit gtk3 ") + (gtk3 ? "1" : "0") + " gui object " + (guiObject ? "1" : "0");
}

}  // namespace quorel
