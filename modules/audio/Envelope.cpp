/*
 * Plays a curve drawn as points, a map from time to value, in one of two forms. The basic form
 * reads up to four position inputs and looks each one up on the curve; the triggered form moves
 * its own position along the points after a trigger and adds an activity gate. Edits, saving and
 * loading change or read the map under a lock, which the audio code only tries to take, so it
 * never waits for an edit. The points are stored as a text attribute, which the preset methods
 * refresh or read back around the base class calls.
 */
#include "modules/audio/Envelope.h"

#include <unistd.h>

#include <iterator>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/ModulePreset.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "core/SyncSource.h"
#include "core/TransportInfo.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

namespace {

const char* const mapContentsKey = "mapContents";

}  // namespace

// Variant 1 selects the basic form for the life of the object. The two forms differ in ports and
// parameters, and optionFlag has a different meaning in each: zero output off the curve in the
// basic form, a reset to zero on retrigger in the other.
Envelope::Envelope(int variant) : basicForm(variant == 1) {
    if (basicForm) {
        typeId = "com.quorel.basic.GraphicalEnvelope_4";
        numSampleIn = positionCount;
        numSampleOut = positionCount;
        optionFlag = true;
        parameters.emplace(idOutputZeroPast, makeCheckBox(this, idOutputZeroPast, "Output 0 pass last point", true));
    } else {
        typeId = "com.quorel.GraphicalTriggeredEnvelope";
        numSampleIn = 1;
        numSampleOut = 2;
        parameters.emplace(idSpeed, audio::makeSlider(this, idSpeed, "Speed", 1.0, 0.01, 4.0, "x"));
        parameters.emplace(idForceToZero, makeCheckBox(this, idForceToZero, "Force back to zero on retrigger", false));
    }
    typeName = "Graphical Envelope";
    NamedObject::setName(typeName);
}

Envelope::~Envelope() {
    // The panel and its editor go while this module can still answer them.
    closeUI();
    // The context must not keep a pointer to a destroyed listener.
    if (DorvelContext* instance = getContext()) instance->removeNonGuiIdleListener(this);
}

void Envelope::initialize() {
    if (DorvelContext* instance = getContext()) {
        // Removing first keeps a repeated initialize() from registering this module twice.
        instance->removeNonGuiIdleListener(this);
        instance->addNonGuiIdleListener(this);
    }
}

void Envelope::nameChannels() {
    if (basicForm) {
        const char* const inputs[] = {"Envelope position #1", "Envelope position #2", "Envelope position #3",
                                      "Envelope position #4"};
        const char* const outputs[] = {"Envelope Output #1", "Envelope Output #2", "Envelope Output #3",
                                       "Envelope Output #4"};
        for (size_t i = 0; i < inputPorts.size() && i < positionCount; ++i) inputPorts[i].name = translate(inputs[i]);
        for (size_t i = 0; i < outputPorts.size() && i < positionCount; ++i)
            outputPorts[i].name = translate(outputs[i]);
        return;
    }
    if (!inputPorts.empty()) inputPorts[0].name = translate("Trigger Input");
    if (outputPorts.size() >= 2) {
        outputPorts[0].name = translate("Envelope Output");
        outputPorts[1].name = translate("Activity gate");
    }
}

void Envelope::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Id -1 means everything was replaced: the points are rebuilt from the attribute and each
    // setting is read again.
    if (id == -1) {
        postLoad();
        if (basicForm) {
            optionFlag.store(boolOf(getParameter(idOutputZeroPast)), std::memory_order_relaxed);
        } else {
            speed.store(doubleOf(getParameter(idSpeed), 1.0), std::memory_order_relaxed);
            optionFlag.store(boolOf(getParameter(idForceToZero)), std::memory_order_relaxed);
        }
    } else if (id == 0) {
        if (basicForm)
            optionFlag.store(boolOf(parameter), std::memory_order_relaxed);
        else
            speed.store(doubleOf(parameter, 1.0), std::memory_order_relaxed);
    } else if (id == 1 && !basicForm) {
        optionFlag.store(boolOf(parameter), std::memory_order_relaxed);
    }
}

// Resets the playback state only; the points stay.
void Envelope::start() {
    running = false;
    triggerPosition = 0.0;
    triggerValue = 0.0;
    for (auto& held : heldOutputs) held = 0.0;
}

// Appends one position in seconds per input, or 0 for each while the last processed sample had no
// input on the curve. The triggered form adds nothing.
void Envelope::getPlayPositions(std::vector<double>& positions) {
    if (!basicForm) return;
    for (uint32_t k = 0; k < numSampleIn && k < positionCount; ++k) positions.push_back(running ? double(playPositions[k]) : 0.0);
}

// ---- The point map (main thread) ------------------------------------------------------------

void Envelope::lockPatiently() {
    while (!lock.tryLock()) usleep(10000);
}

void Envelope::addPoint(double x, double y) {
    {
        ScopedLock held(lock);
        // A time can hold only one point, so a second one is refused and the first keeps its
        // value.
        if (points.count(x) != 0) {
            logError() << "Envelope::addPoint(" << x << "," << y << ") point already exist!";
            return;
        }
        // The negated test also reports NaN. The value is logged and stored as given.
        if (y > 1.0 || !(y >= 0.0)) logError() << "Envelope::addPoint(" << x << "," << y << ") OUT OF BOUNDS!";
        points.emplace(x, y);
    }
    // Posted after the lock is released, to keep short the time in which the audio thread finds it
    // taken.
    markPointsEdited();
}

void Envelope::deletePoint(double x) {
    {
        ScopedLock held(lock);
        if (points.erase(x) == 0) {
            logError() << "Envelope::deletePoint(" << x << ") point DOESNT exist!";
            return;
        }
    }
    markPointsEdited();
}

// The points are saved with the patch: a changed point is an edit.
void Envelope::markPointsEdited() {
    postInstanceEvent(InstanceEvent::modifiedMark);
}

// Writes time and value in turn, each followed by a semicolon, so two points give four numbers. It
// takes no lock itself: the caller must hold it, as preSave() does.
std::string Envelope::pointsText() const {
    std::string text;
    std::string number;
    for (const auto& [time, value] : points) {
        doubleToString(number, true, time);
        text += number;
        text += ';';
        doubleToString(number, true, value);
        text += number;
        text += ';';
    }
    return text;
}

void Envelope::preSave() {
    lockPatiently();
    const std::string text = pointsText();
    lock.unlock();
    // The text is complete by now, so the attribute is set without holding the lock.
    setAttribute(mapContentsKey, text);
}

// Pairs that do not read as numbers are skipped, a repeated time replaces the value, and a
// lone last piece is ignored.
void Envelope::postLoad() {
    Dorvel::postLoad();
    std::vector<std::string> pieces;
    // Splitting happens before the lock is taken. Without the attribute the list stays empty and
    // the map ends up empty too.
    if (hasAttribute(mapContentsKey)) splitString(getAttribute(mapContentsKey), ";", pieces);
    lockPatiently();
    points.clear();
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        double time = 0.0;
        double value = 0.0;
        if (QStringToDouble(pieces[i], time) && QStringToDouble(pieces[i + 1], value)) points[time] = value;
    }
    lock.unlock();
}

void Envelope::notifyEditor() {
    // recallPreset() raises the flag and the panel reloads here. The flag is cleared even when no
    // panel is open.
    if (editorRefresh && panel != nullptr) panel->reloadCurve();
    editorRefresh = false;
}

void Envelope::closeUI() {
    // Cleared before the base class closes the UI, so notifyEditor() cannot reach a panel that is
    // gone.
    panel = nullptr;
    Dorvel::closeUI();
}

// ---- Presets: the points travel as the attribute ---------------------------------------------

void Envelope::storeCurrentPreset() {
    // Brings the attribute up to date with the map before the base class stores the preset.
    preSave();
    Dorvel::storeCurrentPreset();
}

void Envelope::recallPreset(int32_t index) {
    Dorvel::recallPreset(index);
    // The base class must run first: postLoad() rebuilds the map from the attribute as it stands
    // after the recall.
    postLoad();
    editorRefresh = true;
}

void Envelope::copyPointsToPreset(size_t index) {
    if (index < presets.size()) presets[index]->attributes[mapContentsKey] = getAttribute(mapContentsKey);
}

size_t Envelope::addPreset(bool readonly, bool initFromModule) {
    preSave();
    const size_t count = Dorvel::addPreset(readonly, initFromModule);
    // The first preset ever added receives the current points, and so does the active preset
    // unless it is read-only.
    if (count == 1) copyPointsToPreset(0);
    if (activePreset >= 0 && static_cast<size_t>(activePreset) < presets.size() &&
        !presets[static_cast<size_t>(activePreset)]->readonly)
        copyPointsToPreset(static_cast<size_t>(activePreset));
    return count;
}

void Envelope::copyPreset(size_t from, size_t to) {
    preSave();
    Dorvel::copyPreset(from, to);
}

// ---- Processing (audio thread) ---------------------------------------------------------------

// One search: the last point not after x is either on x or the previous neighbour.
bool Envelope::lookup(double x, double& value) const {
    const auto next = points.upper_bound(x);
    if (next == points.begin()) return false;
    const auto previous = std::prev(next);
    if (previous->first == x) {
        value = previous->second;
        return true;
    }
    if (next == points.end()) return false;
    const double span = next->first - previous->first;
    value = span == 0.0 ? next->second
                        : previous->second + (x - previous->first) * ((next->second - previous->second) / span);
    return true;
}

void Envelope::processBasic() {
    const bool zeroPastLast = optionFlag.load(std::memory_order_relaxed);
    const uint32_t count = numSampleIn < positionCount ? numSampleIn : positionCount;
    double current[positionCount];
    for (uint32_t k = 0; k < count; ++k) current[k] = zeroPastLast ? 0.0 : double(heldOutputs[k]);
    // While an edit holds the lock, the block is filled with a constant, 0 or the held value
    // according to the option, and the stored state is left as it was.
    if (!lock.tryLock()) {
        for (uint32_t k = 0; k < count; ++k) {
            double* out = sampleOutput(k);
            for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = current[k];
        }
        return;
    }
    const double period = 1.0 / dspInfo->sampleRate;
    // The display state of the last sample, published once the block is done.
    bool anyOnCurve = false;
    double positions[positionCount] = {};
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        anyOnCurve = false;
        for (double& position : positions) position = 0.0;
        for (uint32_t k = 0; k < count; ++k) {
            // Positions arrive in samples and point times are seconds: at 48000 Hz an input of
            // 24000 looks up 0.5.
            const double x = sampleInput(k)[i] * period;
            double value = 0.0;
            if (lookup(x, value)) {
                anyOnCurve = true;
                positions[k] = x;
                current[k] = value;
                sampleOutput(k)[i] = value;
            } else {
                // With the option off, an input that leaves the curve keeps the last value found
                // on it, across blocks too through heldOutputs.
                sampleOutput(k)[i] = zeroPastLast ? 0.0 : current[k];
            }
        }
    }
    lock.unlock();
    if (portBlockSize > 0) {
        running = anyOnCurve;
        for (uint32_t k = 0; k < positionCount; ++k) playPositions[k] = positions[k];
    }
    for (uint32_t k = 0; k < count; ++k) heldOutputs[k] = current[k];
}

// Holds triggerValue with the gate at 0 from the given sample on, so triggerValue must be stored
// before the call.
void Envelope::writeIdle(uint32_t from) {
    double* value = sampleOutput(0);
    double* gate = sampleOutput(1);
    const double held = triggerValue;
    for (uint32_t i = from; i < portBlockSize; ++i) {
        value[i] = held;
        gate[i] = 0.0;
    }
}

// Every pass writes at least one sample, so the segment loop ends within the block. The block
// works on local copies of the shared position and value and publishes them when it ends.
void Envelope::processTriggered(double blockSpeed) {
    const double* trigger = sampleInput(0);
    const bool forceToZero = optionFlag.load(std::memory_order_relaxed);
    double position = triggerPosition;
    double current = triggerValue;
    bool isRunning = running;
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        if (trigger[i] != 1.0) continue;
        // Starts the position before 0 by the time of i samples, so that it reaches 0 at the
        // trigger's own sample: a trigger at sample 16 starts 16 samples early. With several
        // triggers in a block the last one sets the position.
        position = -(dspInfo->blockTime * blockSpeed * i * dspInfo->inverseBlockSize);
        isRunning = true;
        if (forceToZero) current = 0.0;
    }
    // The common exit when nothing is running, the lock is taken or the last point is passed. It
    // publishes position and value before writeIdle() reads the value back; the gate stays 0 until
    // the next trigger.
    auto stop = [&](uint32_t from) {
        triggerPosition = position;
        triggerValue = current;
        running = false;
        writeIdle(from);
    };
    if (!isRunning) {
        stop(0);
        return;
    }
    running = true;
    double* value = sampleOutput(0);
    double* gate = sampleOutput(1);
    const double rate = dspInfo->sampleRate;
    uint32_t done = 0;
    while (done < portBlockSize) {
        if (!lock.tryLock()) {
            stop(done);
            return;
        }
        // The search is strict, so a position exactly on a point moves on to the following one.
        const auto next = points.upper_bound(position);
        if (next == points.end()) {
            lock.unlock();
            stop(done);
            return;
        }
        // Copied while locked, because an edit may erase the point as soon as the lock is
        // released. The search runs again for each segment, so an edit is picked up at the next
        // one.
        const double nextTime = next->first;
        const double nextValue = next->second;
        lock.unlock();

        const uint32_t remaining = portBlockSize - done;
        const double distance = (nextTime - position) / blockSpeed * rate;  // samples
        // A point less than one sample away still takes one sample, which keeps the loop moving
        // through tightly packed points. The negation sends a NaN distance here as well.
        if (!(distance >= 1.0)) {
            value[done] = nextValue;
            gate[done] = 1.0;
            ++done;
            position = nextTime;
            current = nextValue;
            continue;
        }
        uint32_t count;
        double advance;
        // A speed of 0 makes the distance infinite: the rest of the block is filled, the step is 0
        // and neither position nor value moves.
        if (distance >= remaining) {
            count = remaining;
            advance = remaining * blockSpeed * (1.0 / rate);
        } else {
            count = static_cast<uint32_t>(distance);
            // The position covers the whole segment although count is rounded down. From 0 to 1
            // over 10.5 samples, ten steps reach about 0.952, and the next segment ramps on from
            // there without a jump. Should rounding leave the position just short of the point,
            // the one-sample branch above finishes it.
            advance = ((nextTime - position) / blockSpeed) * blockSpeed;
        }
        const double step = (nextValue - current) / distance;
        for (uint32_t i = 0; i < count; ++i) {
            // The value is written before it is advanced: from 0 to 1 over 4 samples gives 0,
            // 0.25, 0.5, 0.75, and 1 is carried into the next segment.
            value[done + i] = current;
            current += step;
            gate[done + i] = 1.0;
        }
        position += advance;
        done += count;
    }
    triggerPosition = position;
    triggerValue = current;
}

void Envelope::process() {
    if (dspInfo == nullptr || sampleInputs.size() < numSampleIn || m_sampleOut.size() < numSampleOut) return;
    if (basicForm)
        processBasic();
    else
        processTriggered(speed.load(std::memory_order_relaxed));
}

// Builds the triggered form with its ports and parameters, then replaces the identity set by the
// base constructor.
EnvelopeSynced::EnvelopeSynced() : Envelope(0) {
    typeId = "com.quorel.GraphicalTriggeredEnvelopeSynced";
    typeName = "Synced Graphical Envelope";
    NamedObject::setName(typeName);
    flags |= flagFollowsSync;
}

// Point times are beats: the block runs at "Speed" x tempo / 60 while the transport plays, and
// outputs silence without touching the state otherwise.
void EnvelopeSynced::process() {
    if (dspInfo == nullptr || sampleInputs.empty() || m_sampleOut.size() < 2) return;
    const TransportInfo* info = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    // While stopped the trigger input is not read, so a trigger arriving then has no effect, and a
    // running envelope resumes from its position when the transport plays again.
    if (info == nullptr || info->playing == 0) {
        for (uint32_t k = 0; k < 2; ++k) {
            double* out = sampleOutput(k);
            for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = 0.0;
        }
        return;
    }
    // At tempo 120 and speed 1 the factor is 2, so a point at beat 4 is reached after 2 seconds.
    processTriggered(getSpeed() * info->tempo / 60.0);
}

}  // namespace quorel
