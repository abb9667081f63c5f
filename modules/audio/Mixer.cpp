/*
 * Mixes mono or stereo strips onto a bus with volume, mute, solo, pan and a main volume, and keeps
 * the strips' names. parameterChanged copies parameters into atomics and raises gainsChanged;
 * processBus then starts a ramp towards targets computed from those copies, or mixes whole blocks
 * with constant gains when no ramp is wanted. panGains has one entry per output and must be sized
 * by sizePanGains before any mixing. Names live in stripNames and are read from the attributes
 * once, guarded by namesLoaded; renames by command are posted as text and carried out in
 * handleCommand.
 */
#include "modules/audio/Mixer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/Angles.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

constexpr double plusTenDecibels = 3.1622776601683795;

const char* const stripNameCommand = "strip_name_set";
const commands::Command ownCommands[] = {
    {stripNameCommand, "Set the name for an input strip:\n strip number: [int] name: [string]"}};
const char* const setStripNamePrefix = "MIXER_setStripName_";
const char* const refreshPrefix = "UI_CONTAINED_MIXERGUI_StripNames_Refresh_";

// Cut to Mixer::shortText bytes, number included, so a long translated prefix can lose the number.
std::string numbered(const std::string& prefix, uint32_t n) {
    std::string text = prefix + std::to_string(n);
    if (text.size() > Mixer::shortText) text.resize(Mixer::shortText);
    return text;
}

Parameter* gainParameter(ParameterSource* owner, int32_t id, const std::string& name) {
    return new Parameter(owner, id, name, controlSlider, true, 1.0, 0.0, plusTenDecibels, 0.01, "dB", 3,
                         Parameter::curveCubicGain, "");
}

// Offered neither to the patch nor to the host, and left alone by Randomize and Mutate.
void disable(Parameter* parameter) {
    parameter->setListed(false);
    parameter->setHostListed(false);
    parameter->setLockedForRandom(true);
}

}  // namespace

// Out-of-range arguments are corrected: 0 strips become 1, more than maxOutputs become maxOutputs,
// and any width but 2 means mono.
Mixer::Mixer(unsigned strips, unsigned width, bool solo, bool pan, bool mainVolume)
    : stripCount(strips < 1 ? 1 : strips > maxOutputs ? maxOutputs : strips),
      channelsPerStrip(width == 2 ? 2 : 1),
      hasSolo(solo),
      hasPan(pan),
      hasMainVolume(mainVolume) {
    numSampleIn = stripCount * channelsPerStrip;
    numSampleOut = 0;
    // Four ids per strip and one for the main volume: offsets 0 to 3 are pan, mute, solo and
    // volume. With 8 strips the main volume is id 32 of 33.
    const size_t ids = 4 * stripCount + 1;
    // Atomics can be neither copied nor moved, so each vector is built at its final size and moved
    // in whole; resize would not compile.
    values = std::vector<std::atomic<float>>(ids);
    intValues = std::vector<std::atomic<int32_t>>(ids);
    panValues = std::vector<std::atomic<double>>(stripCount);
    gainCurrent.assign(stripCount, 0.0);
    gainStep.assign(stripCount, 0.0);

    for (uint32_t s = 0; s < stripCount; ++s) {
        const uint32_t n = s + 1;
        auto* panParameter = new Parameter(this, panId(s), numbered(translate("Pan Channel "), n), controlSlider, true,
                                           math::quarterPi, 0.0, math::halfPi, 0.01, "", 3, Parameter::curveLinear, "");
        auto* mute = new Parameter(this, muteId(s), numbered(translate("Mute Channel "), n), false, controlCheckBox, true,
                                   Parameter::curveLinear);
        auto* soloParameter = new Parameter(this, soloId(s), numbered(translate("Solo Channel "), n), false,
                                            controlCheckBox, true, Parameter::curveLinear);
        auto* volume = gainParameter(this, volumeId(s), numbered(translate("Volume Channel "), n));
        for (Parameter* p : {panParameter, mute, soloParameter, volume}) {
            p->setHostListed(true);
            parameters.emplace(p->getId(), p);
        }
        // Pan and solo parameters exist even in mixers without them and are only hidden, so the id
        // layout does not depend on the options.
        if (!hasPan) disable(panParameter);
        if (!hasSolo) disable(soloParameter);
    }
    auto* main = gainParameter(this, mainVolumeId(), translate("Main Volume"));
    main->setHostListed(true);
    if (!hasMainVolume) disable(main);
    parameters.emplace(mainVolumeId(), main);
}

Mixer::~Mixer() = default;

// For 8 strips the type name ends in 08 and the object name in 8.
void Mixer::identify(const char* idStem, const char* nameStem) {
    char text[96];
    std::snprintf(text, sizeof text, "com.quorel.%s%u", idStem, stripCount);
    typeId = text;
    std::snprintf(text, sizeof text, "%s %02u", nameStem, stripCount);
    typeName = text;
    std::snprintf(text, sizeof text, "%s %u", nameStem, stripCount);
    NamedObject::setName(text);
}

// Every strip index below stripCount is read without a check while mixing, so this must have run
// after any change to the number of outputs. It also sets the pan gains to silence.
void Mixer::sizePanGains() {
    for (PanGains& pan : panGains) {
        pan.target.assign(stripCount, 0.0);
        pan.current.assign(stripCount, 0.0);
        pan.step.assign(stripCount, 0.0);
    }
}

std::string Mixer::cutText(std::string text, size_t room) {
    if (text.size() > room) text.resize(room);
    return text;
}

// ---- Strip names ------------------------------------------------------------------------------

void Mixer::renameStripInputs(uint32_t strip, const std::string& name) {
    for (uint32_t c = 0; c < channelsPerStrip; ++c) {
        const size_t port = static_cast<size_t>(strip) * channelsPerStrip + c;
        if (port < inputPorts.size()) inputPorts[port].name = name;
    }
}

void Mixer::setStripName(int32_t strip, const std::string& name) {
    if (strip < 0 || static_cast<uint32_t>(strip) >= stripCount) return;
    // A name given now is the module's own: a later first read must not replace it with the
    // (absent) saved names.
    namesLoaded = true;
    auto found = stripNames.find(strip);
    // Giving the same name again stops here, so it does not mark the patch as changed.
    if (found != stripNames.end() && found->second == name) return;
    stripNames[strip] = name;
    renameStripInputs(static_cast<uint32_t>(strip), name);
    // The names are saved with the patch: a new one is an edit.
    postInstanceEvent(InstanceEvent::modifiedMark);
}

void Mixer::getStripName(int32_t strip, std::string& text) {
    // The first reader may come before any load, so the saved names are fetched on demand.
    if (!namesLoaded) postLoad();
    auto found = stripNames.find(strip);
    if (found != stripNames.end()) {
        text = found->second;
        return;
    }
    // Strips count from 0 inside and from 1 in the default name: strip 0 reads "Strip 1". The
    // default is not stored and so never saved.
    text = numbered(translate("Strip "), static_cast<uint32_t>(strip + 1));
}

void Mixer::nameChannels() {
    for (const auto& [strip, name] : stripNames)
        if (strip >= 0) renameStripInputs(static_cast<uint32_t>(strip), name);
}

void Mixer::preSave() {
    for (const auto& [strip, name] : stripNames) setAttribute("StripName" + std::to_string(strip), name);
}

void Mixer::postLoad() {
    Dorvel::postLoad();
    // Once names are loaded or given, later calls leave them alone; recallPreset clears the flag
    // to force a new read.
    if (namesLoaded) return;
    nameChannels();
    stripNames.clear();
    for (uint32_t s = 0; s < stripCount; ++s) {
        const std::string key = "StripName" + std::to_string(s);
        // A strip without an attribute gets no entry, so getStripName falls back to the default
        // for it.
        if (!hasAttribute(key)) continue;
        stripNames[static_cast<int32_t>(s)] = getAttribute(key);
        renameStripInputs(s, stripNames[static_cast<int32_t>(s)]);
    }
    namesLoaded = true;
}

void Mixer::storeCurrentPreset() {
    // Puts the current names into the attributes before the base class stores the preset.
    preSave();
    Dorvel::storeCurrentPreset();
}

void Mixer::recallPreset(int32_t index) {
    Dorvel::recallPreset(index);
    // Without this postLoad would return early and the names from before the recall would stay.
    namesLoaded = false;
    postLoad();
    postCommand("UI_CONTAINED_MIXERGUI_StripNames_Refresh_All", "");
}

// ---- Commands ---------------------------------------------------------------------------------

void Mixer::postCommand(const std::string& command, const std::string& argument) {
    DorvelContext* instance = getContext();
    if (instance == nullptr) return;
    InstanceEvent event(InstanceEvent::moduleCommand, getUID());
    event.setTexts(command, argument);
    instance->pushEvent(InstanceEvent::moduleCommand, &event);
}

void Mixer::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool Mixer::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void Mixer::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != stripNameCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    // Accepts exactly an int and a string and ignores anything else without a message. The strip
    // number is checked here and again in handleCommand, which can receive the text from
    // elsewhere.
    if (arguments.size() != 2 || arguments[0].type != OSCArgument::typeInt ||
        arguments[1].type != OSCArgument::typeString)
        return;
    const int32_t strip = arguments[0].intValue;
    if (strip < 0 || static_cast<uint32_t>(strip) >= stripCount) return;
    // The rename is posted before the refresh, so that the panel redraws with the new name.
    postCommand(setStripNamePrefix + std::to_string(strip), arguments[1].stringValue);
    postCommand(refreshPrefix + std::to_string(strip), "");
}

bool Mixer::handleCommand(const std::string& command, const std::string& argument) {
    const bool handled = Dorvel::handleCommand(command, argument);
    const size_t prefixLength = std::strlen(setStripNamePrefix);
    if (command.size() <= 18 || command.compare(0, prefixLength, setStripNamePrefix) != 0) return handled;
    const long strip = std::strtol(command.c_str() + prefixLength, nullptr, 10);
    if (strip >= 0 && strip < static_cast<long>(stripCount)) setStripName(static_cast<int32_t>(strip), argument);
    // A command with the prefix counts as handled even when the strip number is out of range and
    // nothing is renamed.
    return true;
}

void Mixer::formatValue(Parameter* parameter, std::string& text) {
    const int32_t id = parameter != nullptr ? parameter->getId() : -1;
    // The main volume's id is a multiple of 4 too; the second test keeps it out. With 8 strips id
    // 32 gives 32 / 4 = 8, which is not below 8.
    if (id >= 0 && id % 4 == 0 && static_cast<uint32_t>(id / 4) < stripCount) {
        double value = 0.0;
        parameter->getValue(value);
        formatPan(text, value);
        return;
    }
    Dorvel::formatValue(parameter, text);
}

// ---- Parameters and settings ------------------------------------------------------------------

void Mixer::initialize() {
    meters.assign(numSampleOut < maxOutputs ? numSampleOut : maxOutputs, OutputMeter{});
    // Strip and main gains start from 0, so the first ramp after a start fades the mixer in.
    std::fill(gainCurrent.begin(), gainCurrent.end(), 0.0);
    std::fill(gainStep.begin(), gainStep.end(), 0.0);
    mainCurrent = mainStep = 0.0;
    dspInfoChanged();
}

void Mixer::dspInfoChanged() {
    if (dspInfo == nullptr) return;
    // mixVector writes a whole block into scratch, and processBus takes that path only when
    // scratch is long enough.
    scratch.assign(dspInfo->blockSize, 0.0);
    rampLength = routing::gainRampLength(dspInfo->sampleRate);
    // A ramp under way is not rescaled to the new length. Without a new gain change, the next
    // block on the ramp path has nothing left to ramp and goes straight to the targets.
    rampRemaining = 0;
}

// The pan angle is read in double precision in every pass (a float would move a centred pan off
// π/4, and its gains off 0.7071067811865476).
void Mixer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    const int32_t lastId = mainVolumeId();
    auto take = [&](int32_t i, Parameter* p) {
        if (p == nullptr) return;
        float value = 0.0f;
        int32_t intValue = 0;
        // Both forms are kept for every id because targetGain reads volumes as float but mute and
        // solo as integers.
        p->getValue(value);
        p->getValue(intValue);
        values[static_cast<size_t>(i)].store(value, std::memory_order_relaxed);
        intValues[static_cast<size_t>(i)].store(intValue, std::memory_order_relaxed);
        // Every fourth id is a pan; the strip test leaves out the main volume, whose id also
        // divides by 4.
        if (i % 4 == 0 && static_cast<uint32_t>(i / 4) < stripCount) {
            double pan = 0.0;
            p->getValue(pan);
            panValues[static_cast<size_t>(i / 4)].store(pan, std::memory_order_relaxed);
        }
    };
    if (id == -1) {
        for (int32_t i = 0; i <= lastId; ++i) take(i, getParameter(i));
    } else if (id >= 0 && id <= lastId) {
        take(id, parameter != nullptr ? parameter : getParameter(id));
    } else {
        return;
    }
    // Raised after the values are stored, so the acquiring exchange in processBus sees all of
    // them. Ids outside the mixer have returned above and start no ramp.
    gainsChanged.store(true, std::memory_order_release);
    rampActive.store(true, std::memory_order_release);
}

// Solo goes before mute: once any strip is soloed, a soloed strip plays at its volume even if
// muted, and the rest get 0. Mute decides only when no solo is on or soloCounts is false.
double Mixer::targetGain(uint32_t strip, bool soloCounts) const {
    const double volume = static_cast<double>(values[4 * strip + 3].load(std::memory_order_relaxed));
    if (soloCounts) {
        bool anySolo = false;
        for (uint32_t t = 0; t < stripCount && !anySolo; ++t)
            anySolo = intValues[4 * t + 2].load(std::memory_order_relaxed) != 0;
        if (anySolo) return intValues[4 * strip + 2].load(std::memory_order_relaxed) != 0 ? volume : 0.0;
    }
    return intValues[4 * strip + 1].load(std::memory_order_relaxed) != 0 ? 0.0 : volume;
}

// ---- Bus mixing -------------------------------------------------------------------------------

void Mixer::startBusRamp() {
    // Set again because endBusRamp may have cleared it after parameterChanged raised it.
    rampActive.store(true, std::memory_order_relaxed);
    rampRemaining = rampLength;
    const double length = static_cast<double>(rampLength);
    // updatePanGains has to run before the pan steps below read pan.target.
    for (uint32_t s = 0; s < stripCount; ++s) updatePanGains(s);
    // The step covers what is missing from the gain reached so far: from 0.2 to 1.0 over 400
    // samples it is 0.002. A change during a ramp therefore bends it without a jump, and the full
    // length starts over.
    for (uint32_t s = 0; s < stripCount; ++s) gainStep[s] = (targetGain(s, true) - gainCurrent[s]) / length;
    for (PanGains& pan : panGains)
        for (uint32_t s = 0; s < stripCount; ++s) pan.step[s] = (pan.target[s] - pan.current[s]) / length;
    mainStep = (static_cast<double>(values[4 * stripCount].load(std::memory_order_relaxed)) - mainCurrent) / length;
}

// The gains land on their targets exactly, whatever the rounding of the steps.
void Mixer::endBusRamp() {
    rampActive.store(false, std::memory_order_relaxed);
    for (uint32_t s = 0; s < stripCount; ++s) gainCurrent[s] = targetGain(s, true);
    for (PanGains& pan : panGains) pan.current = pan.target;
    mainCurrent = static_cast<double>(values[4 * stripCount].load(std::memory_order_relaxed));
}

// Mixes samples from up to but not including to; from equal to to does nothing. With advance set,
// the gains take one step after each sample, so the first sample still plays at the old gain.
void Mixer::mixSamples(uint32_t from, uint32_t to, bool advance) {
    const uint32_t outputs = static_cast<uint32_t>(panGains.size());
    for (uint32_t j = from; j < to; ++j) {
        for (uint32_t k = 0; k < outputs; ++k) {
            const std::vector<double>& pan = panGains[k].current;
            double sum = 0.0;
            for (uint32_t s = 0; s < stripCount; ++s) {
                // A mono strip feeds every output and only its pan gains differ. A stereo strip
                // feeds output k from its own channel k: strip 3 and output 1 read input 7. Stereo
                // strips thus need no more than two outputs.
                const uint32_t input = channelsPerStrip == 1 ? s : 2 * s + k;
                sum += pan[s] * gainCurrent[s] * sampleInputs[input][j];
            }
            m_sampleOut[k][j] = mainCurrent * sum;
        }
        if (!advance) continue;
        for (uint32_t s = 0; s < stripCount; ++s) gainCurrent[s] += gainStep[s];
        for (PanGains& pan : panGains)
            for (uint32_t s = 0; s < stripCount; ++s) pan.current[s] += pan.step[s];
        mainCurrent += mainStep;
    }
}

// Constant gains: strip by strip on whole blocks, four samples at a time (the path is only taken
// for block sizes that are multiples of 4): each input times its pan gain into the scratch
// block, times its strip gain accumulated into the output, the main gain last.
void Mixer::mixVector() {
    const uint32_t length = portBlockSize;
    // __restrict promises the compiler that scratch, input and output do not overlap; sharing a
    // buffer between them would break the result.
    double* __restrict work = scratch.data();
    for (uint32_t k = 0; k < panGains.size(); ++k) {
        double* __restrict out = m_sampleOut[k];
        // The strips below add to the output, so it has to start from zero in every block.
        std::memset(out, 0, length * sizeof(double));
        for (uint32_t s = 0; s < stripCount; ++s) {
            const double* __restrict x = sampleInputs[channelsPerStrip == 1 ? s : 2 * s + k];
            // Reads target where mixSamples reads current; endBusRamp has made the two equal by
            // the time a ramp is over.
            const double pan = panGains[k].target[s];
            const double gain = gainCurrent[s];
            // Each turn touches j to j + 3, so a length of 6 would reach index 7; processBus lets
            // only multiples of 4 in here.
            for (uint32_t j = 0; j < length; j += 4) {
                work[j] = x[j] * pan;
                work[j + 1] = x[j + 1] * pan;
                work[j + 2] = x[j + 2] * pan;
                work[j + 3] = x[j + 3] * pan;
            }
            for (uint32_t j = 0; j < length; j += 4) {
                out[j] += work[j] * gain;
                out[j + 1] += work[j + 1] * gain;
                out[j + 2] += work[j + 2] * gain;
                out[j + 3] += work[j + 3] * gain;
            }
        }
        const double main = mainCurrent;
        for (uint32_t j = 0; j < length; j += 4) {
            out[j] *= main;
            out[j + 1] *= main;
            out[j + 2] *= main;
            out[j + 3] *= main;
        }
    }
}

void Mixer::processBus() {
    // With too few ports nothing is written, and the meters are not updated either.
    if (m_sampleOut.size() < panGains.size() || sampleInputs.size() < numSampleIn) return;
    const uint32_t length = portBlockSize;
    const bool vector = dspInfo != nullptr && dspInfo->useVectorOps && !rampWanted() &&
                        length % 4 == 0 && scratch.size() >= length;
    if (vector) {
        mixVector();
    } else {
        // The exchange clears the flag before startBusRamp reads the values, so a change arriving
        // meanwhile raises it again and starts another ramp in the next block.
        if (gainsChanged.exchange(false, std::memory_order_acq_rel)) startBusRamp();
        // With 100 ramp samples left and blocks of 64, the first block ramps throughout and leaves
        // 36; the second ramps 36 samples, lands on the targets and plays the other 28 at constant
        // gain.
        const uint32_t m = length < rampRemaining ? length : rampRemaining;
        rampRemaining -= m;
        mixSamples(0, m, true);
        // Also true when no ramp was running: m is then 0, and the whole block is mixed with gains
        // freshly set to their targets.
        if (rampRemaining == 0) {
            endBusRamp();
            mixSamples(m, length, false);
        }
    }
    updateMeters();
}

// ---- Meters -----------------------------------------------------------------------------------

bool Mixer::metersWanted() const { return isWindowShown(); }

void Mixer::updateMeters() {
    // The meters cost nothing while the window is hidden, and they stand still at their last
    // values until it is shown again.
    if (!metersWanted() || dspInfo == nullptr) return;
    const uint32_t length = portBlockSize;
    // The exponent follows the block's duration, so the fall does not depend on block size: 480
    // samples at 48000 Hz give 0.5 to the power 0.1, about 0.933, and ten such blocks halve the
    // value.
    const double decay = std::pow(0.5, 10.0 * length / dspInfo->sampleRate);  // halves every 0.1 s
    // meters is sized in initialize and capped at maxOutputs, so both bounds are needed; outputs
    // beyond the cap have no meter.
    for (size_t k = 0; k < meters.size() && k < m_sampleOut.size(); ++k)
        meterBlock(meters[k], m_sampleOut[k], length, decay, dspInfo->blockTime);
}

}  // namespace quorel
