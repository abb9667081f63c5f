/*
 * Records and plays up to 64 channels held in one block of memory, where channel c starts at c *
 * stride. The plain form moves its own play head around a loop and its own record head around the
 * whole buffer; the Ex form takes both positions from inputs. process() tries the lock once and
 * keeps it for the block, while onNonGuiIdle() does the resizing, the deferred clears and the
 * saving that other calls have flagged. Audio code reports new contents and moved cursors through
 * atomic flags, which onGuiIdle() turns into notifications.
 */
#include "modules/files/BasicAudioBuffer2.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "engine/FileSystem.h"
#include "media/MediaPath.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/audio/shared/Interpolation.h"
#include "modules/files/DateStamp.h"
#include "modules/files/InterpolationKinds.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/NetworkFileName.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// The names are shared by the help table and by the comparisons in executeCommand(), so the two
// cannot drift apart.
const char* const sizeCommand = "buffersize_set";
const char* const filenameCommand = "filename_set";
const char* const clearCommand = "buffer_clear";
const commands::Command ownCommands[] = {
    {sizeCommand, "Set the buffer size for recording (in ms) :\n[float|int]"},
    {filenameCommand, "Set the filename for recording:\n[string]"},
    {clearCommand, "Clear the buffer"},
};
constexpr int32_t controlFile = 7;
constexpr double defaultSizeMs = 5000.0;
constexpr uint32_t conversionFloats = 32768;

// A record position as an index: toward zero, and -1 (nothing recorded) for what no 32-bit
// integer holds.
inline int64_t indexOf(double x) {
    // The open bounds admit every value whose truncation fits: 2147483647.9 gives 2147483647 and
    // -0.5 gives 0. NaN fails the comparison and so gives -1 as well.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return -1;
    return static_cast<int32_t>(x);
}

}  // namespace

// Gives a cursor as a fraction of the buffer: a play head at 24000 of 240000 frames is 0.1. The
// activity factor is 1 or 0 as the last block left it, so a cursor whose head is idle returns to
// 0.
float BasicAudioBuffer2::innerAudioDataProvider::getMarkerPosition(uint32_t cursor) {
    const uint32_t frames = module.length();
    if (frames == 0) return 0.0f;
    if (cursor == 0)
        return static_cast<float>(module.playHead.load() / static_cast<double>(static_cast<float>(frames)) *
                                  module.playActivity.load());
    if (cursor == 1)
        return static_cast<float>(module.recordHead.load()) / static_cast<float>(frames) * module.recordActivity.load();
    return 0.0f;
}

// The audio ports come first and the control ports follow from index channelCount, which
// nameChannels() and both process functions rely on. Two channels in the Ex form make 2 + 5 = 7
// inputs and 2 + 3 = 5 outputs.
BasicAudioBuffer2::BasicAudioBuffer2(uint32_t channels, bool ex)
    : channelCount(std::clamp<uint32_t>(channels, 1, 64)), exForm(ex) {
    char id[64];
    std::snprintf(id, sizeof id, exForm ? "com.quorel.BasicAudioBuffer2Ex_%u" : "com.quorel.BasicAudioBuffer2_%u",
                  channelCount);
    typeId = id;
    typeName = "BasicAudioBuffer2";
    NamedObject::setName(translate(exForm ? "Basic Audio Buffer 2 Ex" : "Basic Audio Buffer 2"));
    numSampleIn = channelCount + (exForm ? 5 : 4);
    numSampleOut = channelCount + (exForm ? 3 : 1);
    flags &= ~flagRandomizeParameters;
    parameters.emplace(idSize, new Parameter(this, idSize, translate("Size in ms"), controlTextBox, true, defaultSizeMs,
                                             0.00001, 360000.0, 0.01, "", 6, Parameter::curveLinear, ""));
    parameters.emplace(idInterpolation, interpolation::makeParameter(this, idInterpolation, interpolation::spline4));
    // The point ranges start out as wide as a 32-bit integer allows; applyBufferSize() and
    // parameterChanged() lower the user maxima to the buffer's length.
    parameters.emplace(idInPoint, new Parameter(this, idInPoint, translate("In Point"), 0, controlSlider, true, "", 0,
                                                2147483646, Parameter::curveLinear));
    parameters.emplace(idOutPoint, new Parameter(this, idOutPoint, translate("Out Point"), 1, controlSlider, true, "",
                                                 1, 2147483647, Parameter::curveLinear));
    auto* file = new Parameter(this, idFile, translate("File"), "", controlFile, true, "", Parameter::curveLinear);
    file->setAttribute("fileOperation", "save");
    file->setAttribute("fileType", "audio");
    file->setAttribute("isDisabled", "1");
    parameters.emplace(idFile, file);
    auto* saveButton = new Parameter(this, idSave, translate("Save"), false, controlPushButton, true,
                                     Parameter::curveLinear);
    saveButton->setStrictBool(true);
    parameters.emplace(idSave, saveButton);
    parameters.emplace(idSaveMono, makeCheckBox(this, idSaveMono, "Save to mono files", false));
    parameters.emplace(idImmediateClear, makeCheckBox(this, idImmediateClear, "Immediate buffer clearing", false));
    parameters.emplace(idNeverOverwrite, makeCheckBox(this, idNeverOverwrite, "Never overwrite files", false));
}

// The idle registrations end first because onGuiIdle() uses dataProvider, and the provider goes
// while the heads and activities it reads through its module reference still exist.
BasicAudioBuffer2::~BasicAudioBuffer2() {
    if (idleContext != nullptr) {
        idleContext->removeNonGuiIdleListener(this);
        idleContext->removeGuiIdleListener(this);
    }
    dataProvider.reset();
}

void BasicAudioBuffer2::nameChannels() {
    const char* plainIn[] = {"Play Gate", "Playback speed multiplier", "Record Gate", "Clear Contents Trigger"};
    const char* exIn[] = {"Play Gate", "Playback position", "Record Gate", "Record position", "Clear Contents Trigger"};
    const char* exOut[] = {"Number of samples in buffer", "Loop in point", "Loop out point"};
    const size_t ins = exForm ? 5 : 4;
    // The bound on the port vectors matters when they hold fewer ports than the form asks for; the
    // names that have no port are skipped.
    for (size_t k = 0; k < ins && channelCount + k < inputPorts.size(); ++k)
        inputPorts[channelCount + k].name = translate(exForm ? exIn[k] : plainIn[k]);
    const size_t outs = exForm ? 3 : 1;
    for (size_t k = 0; k < outs && channelCount + k < outputPorts.size(); ++k)
        outputPorts[channelCount + k].name = translate(exOut[k]);
}

void BasicAudioBuffer2::initialize() {
    if (!dataProvider) dataProvider = std::make_unique<innerAudioDataProvider>(*this);
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
        idleContext->addGuiIdleListener(this);
    }
}

// Sleeps 10 ms between tries, so this is for the callers that may wait. process() must not use it
// and tries the lock once instead.
void BasicAudioBuffer2::takeLock() {
    while (!lock.tryLock()) usleep(10000);
}

void BasicAudioBuffer2::notifyDataChanged() {
    if (!dataProvider) return;
    dataProvider->notifyChanged();
}

// Brings the memory, the frame count and the ranges of the loop points in line with the size
// parameter. initial tells that the loop points arrived together with the size and may be kept
// although the length changed.
void BasicAudioBuffer2::applyBufferSize(bool initial) {
    Parameter* size = getParameter(idSize);
    if (size == nullptr || dspInfo == nullptr) return;
    const double v = doubleOf(size, defaultSizeMs);
    if (!(v >= size->getHardMin() && v <= size->getHardMax())) {
        // Out of range (OSC and automation do not clamp): back to the size in use, or to the
        // default when nothing was allocated yet.
        setParameterValue(size, allocatedMs > 0.0 ? allocatedMs : defaultSizeMs);
        fireParameterUpdate(size, true);
        // With no block there is no size in use to return to, so the default just stored is
        // applied by a second pass, which finds it in range.
        if (!block) applyBufferSize(initial);
        return;
    }
    const double perMs = dspInfo->sampleRate * 0.001;
    const uint32_t before = n.load();
    // Only n moves here; stride stays, so the channels keep their places. At 48 kHz a 5000 ms
    // buffer has 240000 frames, and cutting it to 1000 ms leaves n at 48000. allocatedMs keeps the
    // larger size, so growing back to 5000 ms needs no new memory.
    if (block && v <= allocatedMs) {
        n.store(static_cast<uint32_t>(v * perMs), std::memory_order_relaxed);
    } else {
        const auto frames = static_cast<uint32_t>(static_cast<int32_t>(perMs * v));
        const size_t newStride = static_cast<size_t>(frames) + guard;
        // The trailing parentheses zero the memory, so a new buffer starts silent. A failed
        // allocation gives null and leaves before anything has changed.
        std::unique_ptr<double[]> fresh(new (std::nothrow) double[newStride * channelCount]());
        if (!fresh) {
            logError() << getName() << ": no memory for " << v << " ms; the buffer keeps its size";
            return;
        }
        takeLock();
        // block, stride and n describe one layout and change together under the lock, because
        // process() derives its channel pointers from them. The old block is freed at the end of
        // this scope, after the unlock.
        block.swap(fresh);
        stride = static_cast<uint32_t>(newStride);
        n.store(frames, std::memory_order_relaxed);
        allocatedMs = v;
        lock.unlock();
    }
    const uint32_t count = n.load();
    Parameter* in = getParameter(idInPoint);
    Parameter* out = getParameter(idOutPoint);
    if (in == nullptr || out == nullptr) return;
    // The in point stops one frame short of the out point's limit: 240000 frames allow 239998 for
    // in and 239999 for out.
    in->setUserMax(static_cast<double>(count) - 2.0);
    out->setUserMax(static_cast<double>(count) - 1.0);
    // Loop points that still fit are kept when the length did not change, and when a layout
    // brought them with its size: only a new length makes the loop span the whole buffer.
    const int32_t a = intOf(in, 0);
    const int32_t b = intOf(out, 1);
    // Either point may be the larger one, as applyLoopPoints() sorts them. With 240000 frames, 0
    // and 239999 fit, while 240000 does not.
    const bool fit = a >= 0 && b >= 0 && std::max(a, b) < static_cast<int64_t>(count);
    if (fit && (initial || count == before)) {
        applyLoopPoints();
        return;
    }
    setParameterValue(in, 0);
    setParameterValue(out, static_cast<int32_t>(count) - 1);
    fireParameterUpdate(out, true);
}

// Publishes the two points in ascending order, whichever parameter holds the smaller one. The
// integer pair serves writeFile() and the double pair serves the audio code.
void BasicAudioBuffer2::applyLoopPoints() {
    const int32_t a = intOf(getParameter(idInPoint), 0);
    const int32_t b = intOf(getParameter(idOutPoint), 1);
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    Parameter* out = getParameter(idOutPoint);
    const double userMax = out != nullptr ? out->getUserMax() : 0.0;
    if (lo < 0 && hi > userMax) logError() << getName() << " out of bound [" << lo << ";" << hi << "] " << userMax;
    // Equal points would make a loop of no length, so 100 and 100 become 100 to 101.
    const int64_t end = hi == lo ? hi + 1 : hi;
    loopStart.store(lo);
    loopEnd.store(end);
    loopIn.store(static_cast<double>(lo));
    loopOut.store(static_cast<double>(end));
}

// Clears the full stride of each channel, guard included, and not just the n frames in use; a
// shortened buffer that grows back therefore shows no old sound. The caller must hold the lock.
void BasicAudioBuffer2::clearAll() {
    if (block) std::fill_n(block.get(), static_cast<size_t>(stride) * channelCount, 0.0);
}

void BasicAudioBuffer2::dspInfoChanged() {
    takeLock();
    block.reset();
    n.store(0);
    allocatedMs = 0.0;
    lock.unlock();
    // The block is gone, so this call has to allocate at the new sample rate, and until it has
    // done so process() plays silence. n is 0 beforehand, which makes the new length count as a
    // change and resets the loop to the whole buffer.
    applyBufferSize(false);
    playHead.store(0.0);
    recordHead.store(0);
    notifyDataChanged();
}

void BasicAudioBuffer2::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idSize) {
        resizePending.store(true);
        // The points' ranges follow the new size at once; the memory follows on the idle side.
        Parameter* size = getParameter(idSize);
        const double v = doubleOf(size, defaultSizeMs);
        if (dspInfo != nullptr && size != nullptr && v >= size->getHardMin() && v <= size->getHardMax()) {
            // This is the same product and truncation as in applyBufferSize(), so the ranges set
            // now agree with those set after the allocation.
            const auto count = static_cast<double>(static_cast<int32_t>(dspInfo->sampleRate * 0.001 * v));
            if (Parameter* in = getParameter(idInPoint)) in->setUserMax(count - 2.0);
            if (Parameter* out = getParameter(idOutPoint)) out->setUserMax(count - 1.0);
        }
    }
    // An id of -1 applies every setting in this call, memory included; true keeps loop points that
    // came with the size.
    if (id == -1) applyBufferSize(true);
    if (id == idInterpolation || id == -1)
        interpolation.store(std::clamp(intOf(getParameter(idInterpolation), 4), 0, 5), std::memory_order_relaxed);
    if (id == idInPoint || id == idOutPoint || id == -1) applyLoopPoints();
    if (id == idFile || id == -1) {
        Parameter* file = getParameter(idFile);
        // Saving needs a file name, so the button stays disabled while the name is empty; save()
        // makes the same test again.
        setParameterEditable(getParameter(idSave), file != nullptr && !file->getStringValue().empty());
    }
    // Only the pressed state asks for a save, so releasing the button does not write a second
    // file. The writing itself waits for onNonGuiIdle().
    if (id == idSave && boolOf(getParameter(idSave))) saveRequested.store(true);
    if (id == idSaveMono || id == -1) saveToMono.store(boolOf(getParameter(idSaveMono)));
    if (id == idImmediateClear || id == -1) immediateClear.store(boolOf(getParameter(idImmediateClear)));
    if (id == idNeverOverwrite || id == -1) neverOverwrite.store(boolOf(getParameter(idNeverOverwrite)));
}

void BasicAudioBuffer2::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool BasicAudioBuffer2::getCommandHelp(const std::string& name, std::string& help) {
    // The inherited commands are asked first, and the own table is searched only when they do not
    // know the name.
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

// The size and file name commands end here, while a clear goes on to the inherited handler. A size
// is accepted as float or integer and any other argument type is ignored; its range is checked
// later, in applyBufferSize().
void BasicAudioBuffer2::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    if (command == sizeCommand) {
        if (arguments.empty()) return;
        const OSCArgument& a = arguments.front();
        Parameter* size = getParameter(idSize);
        if (a.type == OSCArgument::typeFloat)
            setParameterValue(size, static_cast<double>(a.floatValue));
        else if (a.type == OSCArgument::typeInt)
            setParameterValue(size, static_cast<double>(a.intValue));
        else
            return;
        fireParameterUpdate(size, true);
        return;
    }
    if (command == filenameCommand) {
        applyNetworkFileName(*this, getParameter(idFile), arguments);
        return;
    }
    if (command == clearCommand) {
        // An immediate clear runs in this call under the lock, and a block that process() starts
        // meanwhile is silent. Otherwise onNonGuiIdle() does it, and playback is muted until then.
        if (immediateClear.load()) {
            takeLock();
            clearAll();
            dataChanged.store(true);
            lock.unlock();
        } else {
            clearPending.store(true);
        }
    }
    Dorvel::executeCommand(address, arguments);
}

void BasicAudioBuffer2::onNonGuiIdle() {
    // The flag is taken before the work, so a size that changes during the resize sets it again
    // and is handled on the next idle call.
    if (resizePending.exchange(false)) {
        applyBufferSize(false);
        notifyDataChanged();
    }
    if (clearPending.load()) {
        takeLock();
        clearAll();
        dataChanged.store(true);
        lock.unlock();
        notifyDataChanged();
        // Lowered last, since process() mutes playback for as long as the flag is up; lowering it
        // earlier could let old contents through.
        clearPending.store(false);
    }
    // Saving comes last, so a resize or clear flagged before this call is already reflected in the
    // file.
    if (saveRequested.exchange(false)) save();
}

// Acts once at least 50 ms have added up: with calls 20 ms apart, the third one, at 60 ms, does
// the work. A content change goes first, and a pending cursor move then keeps its flag for the
// next round.
void BasicAudioBuffer2::onGuiIdle(double elapsedMilliseconds) {
    idleMs += elapsedMilliseconds;
    if (idleMs < 50.0) return;
    if (dataChanged.exchange(false)) {
        notifyDataChanged();
    } else if (cursorsChanged.exchange(false)) {
        if (dataProvider) dataProvider->notifyContext(AudioContextProviderListener::moved);
    }
    idleMs = 0.0;
}

// Runs inside process(), which already holds the lock, so clearAll() may be called directly.
// Setting recorded makes process() report the emptied buffer as changed contents.
void BasicAudioBuffer2::clearTrigger(uint32_t length, bool& recorded) {
    (void)length;
    if (immediateClear.load(std::memory_order_relaxed)) {
        clearAll();
        recorded = true;
    } else {
        clearPending.store(true, std::memory_order_relaxed);
    }
}

// Advances the play head on each sample, gate open or not, so a closed gate mutes the loop without
// stopping it. withKind() turns the interpolation kind into a compile-time constant, which keeps
// that choice out of the sample loop.
void BasicAudioBuffer2::processPlain(uint32_t L, uint32_t length, int32_t kind, bool& recorded, bool& played) {
    const uint32_t N = channelCount;
    const double* playGate = sampleInput(N);
    const double* speedIn = sampleInput(N + 1);
    const double* recordGate = sampleInput(N + 2);
    const double* clear = sampleInput(N + 3);
    double* count = sampleOutput(N);
    // An input with no connection means normal speed; a connected one that carries 0 holds the
    // head still.
    const bool speedConnected = inputPorts.size() > N + 1 && inputPorts[N + 1].connectionCount > 0;
    const double in = loopIn.load(std::memory_order_relaxed);
    const double out = loopOut.load(std::memory_order_relaxed);
    double head = playHead.load(std::memory_order_relaxed);
    int64_t rec = recordHead.load(std::memory_order_relaxed);
    double* data = block.get();
    withKind(kind, [&](auto K) {
        for (uint32_t k = 0; k < L; ++k) {
            const double speed = speedConnected ? speedIn[k] : 1.0;
            head += speed;
            // The distance past the edge is kept, so the loop does not drift. In a loop from 100
            // to 200, 200.5 going forward becomes 100.5, and 99.5 going backward becomes 199.5.
            if (speed < 0.0) {
                if (head < in) head = head - in + out;
                if (head > out) head = out;
            } else {
                if (head > out) head = head - out + in;
                if (head < in) head = in;
            }
            // A speed beyond the loop's length (or loop points moved away) leaves the head
            // outside the loop after the single wrap: it goes back in by the loop's length.
            if (!(head >= in && head <= out)) {
                // fmod keeps the sign of its first operand, hence the added span and the second
                // fmod. In a loop from 100 to 200, a head at -30 is -130 from the start, which
                // gives -30, then 70, and ends at 170. A head that is not finite, or a loop of no
                // length, goes to the in point.
                const double span = out - in;
                head = span > 0.0 && std::isfinite(head) ? in + std::fmod(std::fmod(head - in, span) + span, span) : in;
            }
            if (playGate[k] == 1.0 && !clearPending.load(std::memory_order_relaxed)) {
                // A pending restart replaces the position just advanced, so the first sample heard
                // is the loop's own edge: the in point, or the out point when the speed is
                // negative.
                if (restartPending) {
                    head = speed < 0.0 ? out : in;
                    restartPending = false;
                }
                // The loop lies inside the buffer while the points stay in their ranges; a read
                // never leaves the guard samples even when they do not.
                const double at = std::clamp(head, 0.0, static_cast<double>(length));
                for (uint32_t c = 0; c < N; ++c) sampleOutput(c)[k] = interpolateAs<K()>(data + c * stride, at);
                played = true;
            } else {
                for (uint32_t c = 0; c < N; ++c) sampleOutput(c)[k] = 0.0;
            }
            // Recording follows playing within the sample, so a head on the record position still
            // reads the older contents.
            if (recordGate[k] == 1.0) {
                // The record head runs over the whole buffer and ignores the loop. Testing before
                // the write also brings it back to 0 after the buffer has been shortened.
                if (rec >= length) rec = 0;
                for (uint32_t c = 0; c < N; ++c) {
                    double* y = data + c * stride;
                    const double x = sampleInput(c)[k];
                    // The first frames are repeated after the last one so that interpolation near
                    // the end reads on into the start: with 240000 frames, frame 2 is also written
                    // to 240002.
                    if (rec < static_cast<int64_t>(guard)) y[length + rec] = x;
                    y[rec] = x;
                }
                ++rec;
                recorded = true;
            }
            count[k] = length;
            // The clear is looked at last, so an immediate one also wipes what this sample has
            // just recorded.
            if (clear[k] == 1.0) clearTrigger(length, recorded);
        }
    });
    // The heads live in locals during the block and are stored once, for the next block and for
    // getMarkerPosition().
    playHead.store(head, std::memory_order_relaxed);
    recordHead.store(rec, std::memory_order_relaxed);
}

// Keeps no running head: each sample brings its own play and record positions. A play position
// outside the buffer gives silence, and a record position outside it writes nothing.
void BasicAudioBuffer2::processEx(uint32_t L, uint32_t length, int32_t kind, bool& recorded, bool& played) {
    const uint32_t N = channelCount;
    const double* playGate = sampleInput(N);
    const double* playPosition = sampleInput(N + 1);
    const double* recordGate = sampleInput(N + 2);
    const double* recordPosition = sampleInput(N + 3);
    const double* clear = sampleInput(N + 4);
    double* count = sampleOutput(N);
    double* inOut = sampleOutput(N + 1);
    double* outOut = sampleOutput(N + 2);
    const double in = loopIn.load(std::memory_order_relaxed);
    const double out = loopOut.load(std::memory_order_relaxed);
    double* data = block.get();
    // Both positions are declared outside the loop so that those of the last sample remain for the
    // cursors.
    double pos = 0.0;
    int64_t r = 0;
    withKind(kind, [&](auto K) {
        for (uint32_t k = 0; k < L; ++k) {
            pos = playPosition[k];
            r = indexOf(recordPosition[k]);
            if (pos >= 0.0 && pos < length && playGate[k] == 1.0 && !clearPending.load(std::memory_order_relaxed)) {
                for (uint32_t c = 0; c < N; ++c) sampleOutput(c)[k] = interpolateAs<K()>(data + c * stride, pos);
                played = true;
            } else {
                for (uint32_t c = 0; c < N; ++c) sampleOutput(c)[k] = 0.0;
            }
            if (r >= 0 && r < length && recordGate[k] == 1.0) {
                for (uint32_t c = 0; c < N; ++c) {
                    double* y = data + c * stride;
                    const double x = sampleInput(c)[k];
                    // The copies behind the end follow the first seven frames: with 48000 frames,
                    // a write to frame 6 also goes to 48006.
                    if (r <= 6) y[length + r] = x;
                    y[r] = x;
                }
                recorded = true;
            }
            count[k] = length;
            // The loop points are only reported here and do not limit playback; they were read
            // once, so they stay constant within a block.
            inOut[k] = in;
            outOut[k] = out;
            if (clear[k] == 1.0) clearTrigger(length, recorded);
        }
    });
    // A block of no samples must not replace the stored positions with the initial zeros.
    if (L > 0) {
        playHead.store(pos, std::memory_order_relaxed);
        recordHead.store(r, std::memory_order_relaxed);
    }
}

// The frame count and loop points are put out even when the buffer cannot be used, so modules
// reading them see no dropout; only the audio falls silent and both activities go to 0.
void BasicAudioBuffer2::process() {
    const uint32_t L = portBlockSize;
    const uint32_t N = channelCount;
    const bool locked = lock.tryLock();
    if (!locked || !block) {
        // Busy (a reallocation or a clear holds the lock), or no memory for a buffer.
        if (locked) lock.unlock();
        for (uint32_t c = 0; c < N; ++c) std::fill_n(sampleOutput(c), L, 0.0);
        std::fill_n(sampleOutput(N), L, static_cast<double>(n.load(std::memory_order_relaxed)));
        if (exForm) {
            std::fill_n(sampleOutput(N + 1), L, loopIn.load(std::memory_order_relaxed));
            std::fill_n(sampleOutput(N + 2), L, loopOut.load(std::memory_order_relaxed));
        }
        recordActivity.store(0.0f);
        playActivity.store(0.0f);
        return;
    }
    const uint32_t length = n.load(std::memory_order_relaxed);
    const int32_t kind = interpolation.load(std::memory_order_relaxed);
    bool recorded = false;
    bool played = false;
    if (exForm)
        processEx(L, length, kind, recorded, played);
    else
        processPlain(L, length, kind, recorded, played);
    // New contents and a moved cursor are flagged separately because onGuiIdle() sends a different
    // notification for each.
    if (recorded) dataChanged.store(true, std::memory_order_relaxed);
    recordActivity.store(recorded ? 1.0f : 0.0f, std::memory_order_relaxed);
    if (played) cursorsChanged.store(true, std::memory_order_relaxed);
    playActivity.store(played ? 1.0f : 0.0f, std::memory_order_relaxed);
    lock.unlock();
}

// Writes the loop, not the whole buffer, as 32-bit samples for channels firstChannel up to
// firstChannel + channels - 1. Both loop ends are included: 0 to 47999 makes 48000 frames. Returns
// false when opening, a write or the closing failed.
bool BasicAudioBuffer2::writeFile(const std::string& path, uint32_t firstChannel, uint32_t channels, int32_t mode) {
    QxAudioFile file(path);
    const auto rate = static_cast<int32_t>(dspInfo->sampleRate);
    if (!file.openForWrite(rate, 32, static_cast<int32_t>(channels), mode)) {
        logError() << getName() << ": can not save the buffer to " << path;
        return false;
    }
    // The loop's frames, inclusive, kept inside the channel arrays.
    const int64_t first = std::max<int64_t>(0, loopStart.load());
    const int64_t last = std::min<int64_t>(loopEnd.load(), static_cast<int64_t>(stride) - 1);
    std::vector<float> buffer(conversionFloats, 0.0f);
    // The scratch buffer is counted in floats, so the frames per write depend on the channels:
    // 32768 / 2 = 16384 for stereo.
    const int64_t chunk = std::max<int64_t>(1, conversionFloats / channels);
    bool written = true;
    for (int64_t f = first; f <= last; f += chunk) {
        // The last write takes what is left: 48000 stereo frames go out as 16384, 16384 and 15232.
        const int64_t count = std::min(chunk, last - f + 1);
        for (int64_t i = 0; i < count; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                buffer[static_cast<size_t>(i * channels + c)] =
                    static_cast<float>(block[(firstChannel + c) * static_cast<size_t>(stride) + static_cast<size_t>(f + i)]);
        // The call stands before the && so that later chunks are still written after a failure,
        // while one failure keeps the result false. The close below works the same way and runs in
        // either case.
        written = file.writeFrames(buffer.data(), count) && written;
    }
    written = file.closeAfterWrite() && written;
    if (!written) logError() << getName() << ": the buffer was not saved completely to " << path;
    return written;
}

// Builds numbered file names from the File parameter and writes either one file with all channels
// or one file per channel. Without a name, a block or a sample rate source it returns and the
// counter stays.
void BasicAudioBuffer2::save() {
    Parameter* fileParameter = getParameter(idFile);
    const std::string text = fileParameter != nullptr ? fileParameter->getStringValue() : std::string();
    if (text.empty() || !block || dspInfo == nullptr) return;
    // The extension is looked for in the last path component only.
    const size_t slash = text.rfind('/');
    const size_t dot = text.rfind('.');
    // A dot inside a folder name does not count: /a.b/take has no extension and gets wav, while
    // /a.b/take.aif splits into /a.b/take and aif.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasExtension ? text.substr(0, dot) : text;
    const std::string extension = hasExtension ? text.substr(dot + 1) : "wav";
    int32_t mode = readPreference(pref::diskIOWavex);
    char counter[32];
    // The number is padded to four digits and grows beyond them when needed: with the counter at
    // 3, take.wav becomes take_0003.wav, and its channel 1 as a mono file becomes take_0003_1.wav.
    std::snprintf(counter, sizeof counter, "_%04llu", static_cast<unsigned long long>(saveCounter));
    const bool unique = neverOverwrite.load();
    auto nameFor = [&](const std::string& middle) {
        std::string path = base + counter + middle + "." + extension;
        // The date stamp is added only when overwriting is ruled out and the numbered name is
        // already taken.
        if (unique && pathExists(path)) path = base + counter + middle + "_" + datestamp::now() + "." + extension;
        return path;
    };
    auto saveOne = [&](const std::string& path, uint32_t first, uint32_t channels) {
        // A file that was not written whole stays out of the media pool.
        if (writeFile(path, first, channels, mode)) MediaPool::instance()->load(path);
    };
    if (!saveToMono.load()) {
        saveOne(nameFor(""), 0, channelCount);
    } else {
        for (uint32_t c = 0; c < channelCount; ++c) saveOne(nameFor("_" + std::to_string(c)), c, 1);
    }
    // Moves on once per save, even after a failed write, so the mono files of one save share a
    // number.
    ++saveCounter;
}

}  // namespace quorel
